/*
 * Turns an image file into bytes that glTF can hold. PNG and JPEG files pass through with their
 * bytes unchanged; the pixels of other kinds are encoded as PNG by stb_image_write, whose callback
 * collects the output in memory. Failures come back as text in the result, with Ok left false.
 */
#include "images.h"

#include <new>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace meshpeek::gltf {

namespace {

struct PngOutput {
  std::vector<uint8_t> Bytes;
  // Carries a failed allocation past the C encoder, which an exception must not cross.
  bool OutOfMemory = false;
};

// Called from C code: must not throw.
void AppendToOutput(void* context, void* data, int size) {
  auto* out = static_cast<PngOutput*>(context);
  if (out->OutOfMemory) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  try {
    out->Bytes.insert(out->Bytes.end(), p, p + size);
  } catch (const std::bad_alloc&) {
    out->OutOfMemory = true;
  }
}

}  // namespace

ImageFile LoadImageFile(const std::string& path, const meshpeek::images::ImageLimits& limits,
                        meshpeek::images::DecodeAllowance* allowance) {
  ImageFile image;
  meshpeek::images::ImageRead read = meshpeek::images::ReadImageFile(path, limits, 0, true, allowance);
  if (!read.Ok) {
    image.Error = read.Error;
    return image;
  }
  if (read.Kind != meshpeek::images::ImageKind::Other) {
    image.Ok = true;
    image.MimeType = read.Kind == meshpeek::images::ImageKind::Png ? "image/png" : "image/jpeg";
    image.Bytes = std::move(read.Bytes);
    return image;
  }
  // Frees the source file's bytes before encoding; clear() would keep their capacity allocated.
  read.Bytes = std::vector<uint8_t>();
  // Writing the PNG takes about as much again as the pixels (filtered
  // rows, compressed output).
  meshpeek::images::AllowanceShare share(allowance, 2 * uint64_t(read.Pixels.size()));
  PngOutput out;
  // Rows are tightly packed: 100 pixels of 3 channels give a stride of 300 bytes.
  int ok = stbi_write_png_to_func(AppendToOutput, &out, read.Width, read.Height, read.Channels, read.Pixels.data(),
                                  read.Width * read.Channels);
  // The encoder cannot see a failed append, so its return value alone is not enough.
  if (ok == 0 || out.OutOfMemory) {
    image.Error = out.OutOfMemory ? "needs more memory than there is to be written as PNG" : "cannot be written as PNG";
    return image;
  }
  image.Ok = true;
  image.Converted = true;
  image.MimeType = "image/png";
  image.Bytes = std::move(out.Bytes);
  return image;
}

}  // namespace meshpeek::gltf
