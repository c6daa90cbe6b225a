/*
 * Reads one image file under byte, pixel and memory limits, decodes it whole, and gives back
 * either the result or a one-line refusal. ReadImageFile opens the file and passes the descriptor
 * to ReadOpened, which checks the file's status and then its header before it allocates room for
 * the contents. Only then does it take an AllowanceShare, read the bytes, check a PNG's chunks and
 * decode. Calls on several threads meet in the DecodeAllowance, whose count is changed under its
 * mutex. ParseLimit stands apart and turns command-line text into a limit.
 */
#include "image_policy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

// Our own copy of the decoder, its functions private to this file: the
// tools may link another copy (Debian's libstb) beside it.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>

namespace meshpeek::images {

namespace {

// Closes the descriptor on every way out of ReadImageFile, an exception included; -1 means there
// is nothing to close.
struct OpenFile {
  int Fd = -1;
  ~OpenFile() {
    if (Fd >= 0) ::close(Fd);
  }
};

// stb_image's reading callbacks over a file descriptor: the header is read
// without reading the whole file.
struct HeaderReader {
  int Fd;
  // Set by a failed read or seek as well as by the real end, so that the decoder stops asking for
  // more.
  bool AtEnd = false;
};

int ReadSome(void* user, char* data, int size) {
  auto* r = static_cast<HeaderReader*>(user);
  for (;;) {
    ssize_t got = ::read(r->Fd, data, size_t(size));
    // A signal that interrupts the read is no end of file: the read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) r->AtEnd = true;
    return got > 0 ? int(got) : 0;
  }
}

void SkipSome(void* user, int n) {
  auto* r = static_cast<HeaderReader*>(user);
  // A relative seek also serves a negative n, with which stb_image steps back. Seeking past the
  // end of a regular file succeeds, and the next read then finds the end.
  if (::lseek(r->Fd, n, SEEK_CUR) < 0) r->AtEnd = true;
}

int AtEnd(void* user) { return static_cast<HeaderReader*>(user)->AtEnd ? 1 : 0; }

// Reads by absolute offset, so the file position that the header callbacks moved does not matter.
// False when a read fails or the file has become shorter than `size`; bytes added since then are
// not read.
bool ReadAll(int fd, uint64_t size, std::vector<uint8_t>& bytes) {
  bytes.resize(size_t(size));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The CRC-32 that PNG uses, taken a byte at a time through a table built on the first call; the
// language makes that initialisation happen once even with several threads.
uint32_t Crc32(const uint8_t* data, size_t size) {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Bits leave at the low end: for n = 0x80 seven plain shifts give 1, and the eighth step
      // yields 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The chunks of a PNG: IHDR first (13 bytes), at least one IDAT, IEND,
// each within the file and with its checksum. "" when sound, else what is
// wrong.
std::string PngChunkProblem(const std::vector<uint8_t>& bytes) {
  size_t pos = sizeof kPngSignature;
  bool first = true, data = false;
  // A chunk takes 12 bytes besides its data: length, type and checksum, 4 each. The header chunk
  // at 8 with 13 bytes of data thus puts the next chunk at 33.
  while (pos + 12 <= bytes.size()) {
    uint32_t length = BigEndian32(&bytes[pos]);
    // The loop condition keeps this subtraction from going below zero, and no sum with an
    // unchecked length is formed that could wrap.
    if (length > bytes.size() - pos - 12) return "a chunk runs past the end of the file";
    const uint8_t* type = &bytes[pos + 4];
    // The checksum covers the type and the data but not the length, hence 4 + length bytes from
    // the type on.
    if (Crc32(type, 4 + size_t(length)) != BigEndian32(type + 4 + length)) return "a chunk's checksum is wrong";
    if (first && (std::memcmp(type, "IHDR", 4) != 0 || length != 13)) return "it does not begin with its header chunk";
    first = false;
    if (std::memcmp(type, "IDAT", 4) == 0) data = true;
    // The walk ends here, so bytes after the end chunk are not looked at.
    if (std::memcmp(type, "IEND", 4) == 0) return data ? "" : "it holds no image data";
    pos += 12 + size_t(length);
  }
  return "it ends before its end chunk";
}

ImageKind KindOf(const std::vector<uint8_t>& bytes) {
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0) return ImageKind::Png;
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return ImageKind::Jpeg;
  return ImageKind::Other;
}

// The width and height of a PNG's header chunk, when the file begins with one.
bool PngHeader(int fd, uint32_t& width, uint32_t& height) {
  // Signature 8 bytes, chunk length 4, type 4, width 4, height 4: 24 in all, with the width at 16
  // and the height at 20.
  uint8_t start[24];
  if (::pread(fd, start, sizeof start, 0) != ssize_t(sizeof start)) return false;
  if (std::memcmp(start, kPngSignature, 8) != 0 || BigEndian32(start + 8) != 13 || std::memcmp(start + 12, "IHDR", 4) != 0)
    return false;
  width = BigEndian32(start + 16);
  height = BigEndian32(start + 20);
  return true;
}

std::string PixelCapText(uint64_t width, uint64_t height, uint64_t cap) {
  return "declares " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the cap of " +
         std::to_string(cap) + " (--max-image-pixels)";
}

std::string Reason() {
  const char* reason = stbi_failure_reason();
  return reason != nullptr ? reason : "unknown";
}

// The part after opening: `image.Error` set when refused.
void ReadOpened(int fd, const ImageLimits& limits, int channels, bool keepPixels, DecodeAllowance* allowance,
                ImageRead& image) {
  struct stat status;
  if (::fstat(fd, &status) != 0) {
    image.Error = std::string("cannot be examined (") + std::strerror(errno) + ")";
    return;
  }
  if (!S_ISREG(status.st_mode)) {
    image.Error = "is not a regular file";
    return;
  }
  uint64_t size = uint64_t(status.st_size);
  if (size > limits.MaxBytes) {
    image.Error = "is " + std::to_string(size) + " bytes, more than the cap of " + std::to_string(limits.MaxBytes) +
                  " (--max-image-bytes)";
    return;
  }
  // The decoder takes the length as an int, and MaxBytes may be set higher than an int can hold.
  if (size > uint64_t(INT_MAX)) {
    image.Error = "is too large for the decoder";
    return;
  }
  // stb_image refuses a PNG header of more than 2^30 bytes of pixels with
  // no more than "corrupt": the cap is told first.
  uint32_t pngWidth = 0, pngHeight = 0;
  // The product is taken in 64 bits; in 32 bits 65536 x 65536 would wrap to 0 and pass the cap.
  if (PngHeader(fd, pngWidth, pngHeight) && uint64_t(pngWidth) * pngHeight > limits.MaxPixels) {
    image.Error = PixelCapText(pngWidth, pngHeight, limits.MaxPixels);
    return;
  }
  int width = 0, height = 0, stored = 0;
  HeaderReader header{fd};
  stbi_io_callbacks callbacks{ReadSome, SkipSome, AtEnd};
  if (stbi_info_from_callbacks(&callbacks, &header, &width, &height, &stored) == 0 || width <= 0 || height <= 0) {
    image.Error = "is not an image that can be read (" + Reason() + ")";
    return;
  }
  uint64_t pixels = uint64_t(width) * uint64_t(height);
  if (pixels > limits.MaxPixels) {
    image.Error = PixelCapText(uint64_t(width), uint64_t(height), limits.MaxPixels);
    return;
  }
  // Waits here until the memory is free, before the file's bytes are allocated. For 4096 x 4096
  // pixels the share is the file's size plus 256 MiB. It is declared before `freed`, so the
  // decoder's buffer is released before the share is given back.
  AllowanceShare share(allowance, size + kDecodeBytesPerPixel * pixels);
  if (!ReadAll(fd, size, image.Bytes)) {
    image.Error = "cannot be read whole";
    return;
  }
  image.Kind = KindOf(image.Bytes);
  if (image.Kind == ImageKind::Png) {
    std::string problem = PngChunkProblem(image.Bytes);
    if (!problem.empty()) {
      image.Error = "is a broken PNG: " + problem;
      return;
    }
  }
  int decodedWidth = 0, decodedHeight = 0, decodedChannels = 0;
  stbi_uc* decoded = stbi_load_from_memory(image.Bytes.data(), int(image.Bytes.size()), &decodedWidth, &decodedHeight,
                                           &decodedChannels, channels);
  if (decoded == nullptr) {
    image.Error = "cannot be decoded (" + Reason() + ")";
    return;
  }
  // Frees the decoder's buffer on each return below, and also when copying the pixels runs out of
  // memory.
  struct Freed {
    stbi_uc* Pixels;
    ~Freed() { stbi_image_free(Pixels); }
  } freed{decoded};
  // The copy below takes its length from the header's size, so the decoded buffer must have just
  // that size; the file could also have changed between the two reads.
  if (decodedWidth != width || decodedHeight != height) {
    image.Error = "decodes to another size than its header declares";
    return;
  }
  image.Width = width;
  image.Height = height;
  // stb_image reports the channels the file stores even when asked for another number, so a
  // requested number takes precedence.
  image.Channels = channels != 0 ? channels : decodedChannels;
  if (keepPixels) image.Pixels.assign(decoded, decoded + size_t(pixels) * size_t(image.Channels));
  image.Ok = true;
}

}  // namespace

AllowanceShare::AllowanceShare(DecodeAllowance* allowance, uint64_t bytes) : Allowance(allowance), Bytes(bytes) {
  if (Allowance == nullptr) return;
  std::unique_lock<std::mutex> hold(Allowance->Lock);
  // The test for zero lets in a request larger than Total, which could otherwise never be met.
  // While it runs, InUse exceeds Total and the others wait.
  Allowance->Returned.wait(hold, [&] { return Allowance->InUse == 0 || Allowance->InUse + Bytes <= Allowance->Total; });
  Allowance->InUse += Bytes;
}

AllowanceShare::~AllowanceShare() {
  if (Allowance == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(Allowance->Lock);
    Allowance->InUse -= Bytes;
  }
  // Wakes all waiters, since they want different amounts: a single one woken might still not fit
  // while another would.
  Allowance->Returned.notify_all();
}

ImageRead ReadImageFile(const std::string& path, const ImageLimits& limits, int channels, bool keepPixels,
                        DecodeAllowance* allowance) {
  ImageRead image;
  if (channels < 0 || channels > 4) {
    image.Error = "asked for in an impossible number of channels";
    return image;
  }
  OpenFile file;
  // Not through a link (the lookup gives a link's target), and without
  // waiting for a writer to a FIFO or for a device.
  file.Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (file.Fd < 0) {
    // With O_NOFOLLOW, opening a symbolic link fails with ELOOP, which gets its own wording.
    image.Error = errno == ELOOP ? "is a symbolic link" : std::string("cannot be opened (") + std::strerror(errno) + ")";
    return image;
  }
  try {
    ReadOpened(file.Fd, limits, channels, keepPixels, allowance, image);
  } catch (const std::bad_alloc&) {
    // Starting afresh frees what was already read before the message is built.
    image = ImageRead();
    image.Error = "needs more memory than there is";
  }
  // A refused image keeps its Error but no contents; assigning new vectors gives the memory back,
  // which clear() would not.
  if (!image.Ok) {
    image.Bytes = std::vector<uint8_t>();
    image.Pixels = std::vector<uint8_t>();
  }
  return image;
}

bool ParseLimit(const std::string& text, uint64_t& value) {
  if (text.empty() || text.size() > 24) return false;
  uint64_t number = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Stops before the next digit could wrap: at the largest number let through, ten times it plus
    // 9 still fits in 64 bits.
    if (number > (UINT64_MAX - 9) / 10) return false;
    number = number * 10 + uint64_t(text[i] - '0');
  }
  if (i == 0) return false;
  int shift = 0;
  // Exactly one character may follow the digits. "128M" stops at i = 3, takes shift 20 and gives
  // 134217728; "128MB" is refused.
  if (i + 1 == text.size()) {
    char suffix = text[i];
    shift = suffix == 'K' || suffix == 'k' ? 10 : suffix == 'M' || suffix == 'm' ? 20 : suffix == 'G' || suffix == 'g' ? 30 : -1;
    if (shift < 0) return false;
  } else if (i != text.size()) {
    return false;
  }
  // Zero is no limit, and a number whose high bits the shift would push out is refused. `value` is
  // written only on success.
  if (number == 0 || number > (UINT64_MAX >> shift)) return false;
  value = number << shift;
  return true;
}

}  // namespace meshpeek::images
