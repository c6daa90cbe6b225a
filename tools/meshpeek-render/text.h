// Text on images: a TrueType font found on the system at run time, drawn
// with stb_truetype.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render.h"

namespace meshpeek::render {

struct Font;  // a loaded font file; immutable once loaded, shareable between threads

struct FontDeleter {
  void operator()(Font* font) const;
};
using FontHandle = std::unique_ptr<Font, FontDeleter>;

// Loads the first font that works of: the file named by the environment
// variable MESHPEEK_RENDER_FONT when set (and then only it), else the
// system's DejaVu Sans (Debian's fonts-dejavu-core) or a few common
// alternatives. nullptr when none can be loaded; `tried` then lists the
// paths looked at.
FontHandle LoadSystemFont(std::string& tried);

// The width in pixels of `text` (UTF-8, invalid bytes read as Latin-1) at a
// line height of `pixels`.
int TextWidth(const Font& font, float pixels, const std::string& text);

// Draws `text` in `colour`, its line's top at row `top`, starting at column
// `left`, clipped to the image.
void DrawText(Image& image, const Font& font, float pixels, int left, int top, const std::string& text,
              const uint8_t colour[3]);

// `text` cut so that it fits in `width` pixels, "..." marking the cut.
std::string FitText(const Font& font, float pixels, const std::string& text, int width);

// `text` broken at spaces into lines of at most `width` pixels (a word
// longer than that is cut).
std::vector<std::string> WrapText(const Font& font, float pixels, const std::string& text, int width);

}  // namespace meshpeek::render
