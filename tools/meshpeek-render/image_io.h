// PNG files out (libpng, with text chunks). Texture images come in under
// the tools' image policy (tools/images).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "render.h"

namespace meshpeek::render {

// One tEXt chunk: a keyword (1 to 79 Latin-1 characters) and its text.
using TextChunk = std::pair<std::string, std::string>;

// Writes `image` as an 8-bit RGB PNG at `path`, with `text` as tEXt chunks
// before the image data, by the tools' safe writer (output_file.h: "-" is
// standard output, a device or FIFO is written directly, a file replaced
// only once whole). On failure returns false with the cause in `error`
// (strerror's text where the system gave one).
bool WritePng(const std::string& path, const Image& image, const std::vector<TextChunk>& text, std::string& error);

}  // namespace meshpeek::render
