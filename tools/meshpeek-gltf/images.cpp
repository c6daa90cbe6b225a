/*
 * Loads an image file into memory in a form glTF accepts. The file is read whole, then judged by
 * its leading bytes rather than its extension: PNG and JPEG pass through untouched, while anything
 * else is decoded by stb_image and encoded again as PNG in memory. Failures come back inside the
 * result, with Ok left false and Error filled, so callers test Ok before using Bytes.
 */
#include "images.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace gltf {

namespace {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  uint8_t block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
  // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
  // before fclose.
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) error = "cannot be read";
  return !failed;
}

bool StartsWith(const std::vector<uint8_t>& bytes, const uint8_t* magic, size_t size) {
  return bytes.size() >= size && std::memcmp(bytes.data(), magic, size) == 0;
}

void AppendToVector(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

}  // namespace

ImageFile LoadImageFile(const std::string& path) {
  ImageFile image;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, image.Error)) return image;
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static const uint8_t kJpeg[3] = {0xFF, 0xD8, 0xFF};
  if (StartsWith(bytes, kPng, sizeof kPng) || StartsWith(bytes, kJpeg, sizeof kJpeg)) {
    image.Ok = true;
    image.MimeType = bytes[0] == 0x89 ? "image/png" : "image/jpeg";
    image.Bytes = std::move(bytes);
    return image;
  }
  // stb_image takes the length as an int, and a larger size would not survive the cast below.
  if (bytes.size() > 0x7FFFFFFF) {
    image.Error = "too large to convert";
    return image;
  }
  int width = 0, height = 0, channels = 0;
  // The final 0 keeps the image's own channel count, so rows are width * channels bytes apart, the
  // stride given to the PNG writer.
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 0);
  if (pixels == nullptr) {
    image.Error = std::string("cannot be decoded (") + stbi_failure_reason() + ")";
    return image;
  }
  int ok = stbi_write_png_to_func(AppendToVector, &image.Bytes, width, height, channels, pixels, width * channels);
  stbi_image_free(pixels);
  if (ok == 0) {
    image.Error = "cannot be written as PNG";
    image.Bytes.clear();
    return image;
  }
  image.Ok = true;
  image.Converted = true;
  image.MimeType = "image/png";
  return image;
}

}  // namespace gltf
