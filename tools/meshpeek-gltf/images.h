// Image files for glTF, read under the tools' image policy (image_policy.h):
// PNG and JPEG that decode whole are taken as they are, every other kind
// that stb_image reads (TGA, BMP, GIF, PSD, ...) is converted to PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_policy.h"

namespace meshpeek::gltf {

struct ImageFile {
  bool Ok = false;
  bool Converted = false;   // decoded and written anew as PNG
  std::string MimeType;     // image/png or image/jpeg
  std::vector<uint8_t> Bytes;
  std::string Error;        // why not Ok: what the policy refused, or why it cannot be written
};

// Reads the image at `path` under `limits`, decoding within `allowance`
// (shared by the threads reading images at once), and makes it fit for
// glTF. Never throws.
ImageFile LoadImageFile(const std::string& path, const meshpeek::images::ImageLimits& limits,
                        meshpeek::images::DecodeAllowance* allowance);

}  // namespace meshpeek::gltf
