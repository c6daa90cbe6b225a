// Image files for glTF: PNG and JPEG are taken as they are, every other kind
// that stb_image reads (TGA, BMP, GIF, PSD, ...) is converted to PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gltf {

struct ImageFile {
  bool Ok = false;
  bool Converted = false;   // decoded and written anew as PNG
  std::string MimeType;     // image/png or image/jpeg
  std::vector<uint8_t> Bytes;
  std::string Error;        // why not Ok
};

// Reads the image at `path` and makes it fit for glTF.
ImageFile LoadImageFile(const std::string& path);

}  // namespace gltf
