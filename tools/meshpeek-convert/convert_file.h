// One input file converted to one output, as meshpeek-convert does it for
// each of its inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert_options.h"
#include "formats.h"

namespace meshpeek::convert {

struct Outcome {
  // 0 converted; 6 converted from a damaged file (what was read, with the
  // loader's warnings); 1 not loaded, not written, or damaged with Strict.
  int Status = 0;
  std::string Messages;  // lines for standard error, each "meshpeek-convert: ..." (warnings, errors)
  Report Written;        // what was written and left out, when something was
  bool Quiet = false;    // the output stopped because its reader went away (| head): nothing to tell
};

struct FileRequest {
  std::string Input;   // a .3DS file or a glTF model (.glb, .gltf), or "-" for standard input
  std::string Output;  // the output file, or "-" (a streaming format)
  const Format* As = nullptr;
  bool Strict = false;  // a damaged file is not converted
  bool OneLoad = true;  // the only load running: the loader's I/O threads pay
};

// Whether `input` is a glTF model (.glb or .gltf by its ending in any case;
// standard input by its first bytes: "glTF" or a JSON object).
bool IsGltfInput(const std::string& input, const uint8_t* standardInput, size_t size);

// Loads `request.Input` (a .3DS file, or a glTF model imported as a scene)
// with its whole scene and writes it as `request.As`
// (textures looked for beside the input and in the options' folders).
// Never throws but for want of memory.
Outcome ConvertModelFile(const FileRequest& request, const ConvertOptions& options, NameRegistry& names,
                         meshpeek::images::DecodeAllowance* allowance);

}  // namespace meshpeek::convert
