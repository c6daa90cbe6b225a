// The one policy both tools read texture images under.
//
// A texture file comes with an untrusted model: it may be no file at all (a
// FIFO, a device), far larger than any map, declare more pixels than its
// bytes could hold, or be broken. Before anything is decoded, the file is
// opened without following a symbolic link, must be a regular file of at
// most ImageLimits::MaxBytes, and its header must declare at most
// ImageLimits::MaxPixels; decoding then takes its share of a
// DecodeAllowance, so that images read on several threads at once stay
// within one bound together. An image is fit for use only when stb_image
// decodes it whole (and a PNG also holds its chunks from IHDR to IEND with
// right checksums), so a broken file never reaches a glTF document or a
// picture. Failing for want of memory is a refusal like the others.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace meshpeek::images {

struct ImageLimits {
  uint64_t MaxBytes = uint64_t(128) << 20;  // the file's size
  uint64_t MaxPixels = uint64_t(1) << 24;   // width × height the header declares (4096 × 4096)
};

// What decoding an image of one pixel may take at most, in bytes: stb_image
// holds a 16-bit RGBA image's inflated rows and its output at once (8 + 8).
constexpr uint64_t kDecodeBytesPerPixel = 16;

// The decoding memory images read at once may take together. Shared by the
// threads that read images; an image that alone needs more than Total waits
// until nothing else is decoding.
struct DecodeAllowance {
  explicit DecodeAllowance(uint64_t total) : Total(total) {}
  uint64_t Total;
  uint64_t InUse = 0;
  std::mutex Lock;
  std::condition_variable Returned;
};

// Holds `bytes` of `allowance` (nullptr: none) from construction to
// destruction; construction waits until they are free.
struct AllowanceShare {
  AllowanceShare(DecodeAllowance* allowance, uint64_t bytes);
  ~AllowanceShare();
  AllowanceShare(const AllowanceShare&) = delete;
  AllowanceShare& operator=(const AllowanceShare&) = delete;
  DecodeAllowance* Allowance;
  uint64_t Bytes;
};

// 512 MiB: the default limits' largest image (128 MiB of file, 4096 × 4096
// pixels decoded) fits, with room for smaller ones beside it.
constexpr uint64_t kDefaultDecodeAllowance = uint64_t(512) << 20;

enum class ImageKind : uint8_t { Png, Jpeg, Other };

struct ImageRead {
  bool Ok = false;
  std::string Error;           // when not Ok: why, one line of English ("is not a regular file", ...)
  ImageKind Kind = ImageKind::Other;
  std::vector<uint8_t> Bytes;  // the file as read
  int Width = 0, Height = 0;
  int Channels = 0;            // of Pixels
  std::vector<uint8_t> Pixels; // rows top first, Channels bytes a pixel; empty when not asked for
};

// Reads and decodes the image file at `path` under `limits` (see the top of
// this file), taking its decoding memory from `allowance` (nullptr: no
// sharing). `channels` 1 to 4 asks for the pixels in that many channels, 0
// for those the file stores; `keepPixels` false drops them once decoded
// (the decoding only proves the file sound). Never throws; never blocks on
// a FIFO or device; never reads more than MaxBytes.
ImageRead ReadImageFile(const std::string& path, const ImageLimits& limits, int channels, bool keepPixels,
                        DecodeAllowance* allowance);

// Parses a command-line value for a limit: a positive whole number, with an
// optional suffix K, M or G (powers of 1024). False when it is not one.
bool ParseLimit(const std::string& text, uint64_t& value);

}  // namespace meshpeek::images
