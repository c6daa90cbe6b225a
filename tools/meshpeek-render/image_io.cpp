#include "image_io.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "output_file.h"

namespace meshpeek::render {

namespace {

// libpng reports errors by longjmp to the setjmp of the function that
// drives it; that function holds only plain data, so nothing is skipped.
struct PngFailure {
  char message[200];
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng's bytes go to the output file; a write that fails stops libpng
// (the output keeps its errno).
void WriteToOutput(png_structp png, png_bytep data, size_t size) {
  auto* out = static_cast<meshpeek::tools::OutputFile*>(png_get_io_ptr(png));
  if (!meshpeek::tools::WriteOutput(*out, data, size)) png_error(png, "write failed");
}

void FlushNothing(png_structp) {}

// Returns 0 on success, ENOMEM, or -1 for a libpng failure (described in
// `failure`; out.Errno tells when a write failed).
int EncodePng(meshpeek::tools::OutputFile& out, const Image& image, const png_text* texts, int textCount, PngFailure* failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, OnPngError, OnPngWarning);
  if (png == nullptr) return ENOMEM;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return ENOMEM;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return -1;
  }
  png_set_write_fn(png, &out, WriteToOutput, FlushNothing);
  // Fast settings: rendered images are flat areas that compress well anyway.
  png_set_compression_level(png, 3);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
  png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_text(png, info, texts, textCount);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, &image.rgb[size_t(y) * size_t(image.width) * 3]);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return 0;
}

}  // namespace

bool WritePng(const std::string& path, const Image& image, const std::vector<TextChunk>& text, std::string& error) {
  std::vector<png_text> texts(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    std::memset(&texts[i], 0, sizeof texts[i]);
    texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[i].key = const_cast<char*>(text[i].first.c_str());
    texts[i].text = const_cast<char*>(text[i].second.c_str());
    texts[i].text_length = text[i].second.size();
  }
  meshpeek::tools::OutputFile out;
  PngFailure failure{};
  int code = meshpeek::tools::OpenOutput(out, path) ? EncodePng(out, image, texts.data(), int(texts.size()), &failure) : 0;
  std::string ignored;  // the caller names the file itself
  if (code == 0 && meshpeek::tools::CloseOutput(out, ignored)) return true;
  meshpeek::tools::AbandonOutput(out);
  error = out.Errno != 0 ? std::strerror(out.Errno) : code == -1 ? failure.message : std::strerror(code);
  return false;
}

}  // namespace meshpeek::render
