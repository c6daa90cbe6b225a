// The image policy on files made here by the test's own writers (PNG with
// stored deflate blocks, TGA, hostile headers), compared with the pixels
// the test wrote. Memory is checked in child processes under a small
// address-space limit (not under AddressSanitizer, which reserves far more).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "image_policy.h"

#if defined(__SANITIZE_ADDRESS__)
#define MESHPEEK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The call sits in an #if of its own because a preprocessor that lacks __has_feature could not
// parse it on the #elif line.
#define MESHPEEK_TEST_ASAN 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The ASSERT macros need a function returning void, and a failed one leaves only this function:
// the caller runs on with the failure recorded.
void Write(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  ASSERT_EQ(std::fclose(f), 0);
}

// Most significant byte first, as PNG wants its numbers: 100000 (0x000186A0) is appended as 00 01
// 86 A0.
void Big32(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}

uint32_t Crc(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // The subtraction makes a mask of all ones when the low bit is set and of zeros otherwise, so
    // the polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

void PngChunk(Bytes& png, const char* type, const Bytes& data) {
  Big32(png, uint32_t(data.size()));
  // Taken after the length is written, since a PNG chunk's checksum covers its type and data but
  // not its length.
  size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  Big32(png, Crc(&png[start], png.size() - start));
}

Bytes Ihdr(uint32_t width, uint32_t height) {
  Bytes h;
  Big32(h, width);
  Big32(h, height);
  h.insert(h.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  return h;
}

const Bytes kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// An 8-bit RGB PNG: rows with filter 0 in one stored deflate block.
Bytes Png(int width, int height, const Bytes& rgb) {
  Bytes raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + 3 * width * y, rgb.begin() + 3 * width * (y + 1));
  }
  // Two bytes of zlib header, one marking a final stored block, then the length and its
  // complement, low byte first. For 3 x 2 pixels raw holds 2 * (1 + 9) = 20 bytes, giving 14 00 EB
  // FF. The length has 16 bits, so raw must stay within 65,535 bytes.
  Bytes z = {0x78, 0x01, 0x01, uint8_t(raw.size()), uint8_t(raw.size() >> 8), uint8_t(~raw.size()),
             uint8_t(~raw.size() >> 8)};
  z.insert(z.end(), raw.begin(), raw.end());
  uint32_t a = 1, b = 0;
  // Adler-32 of the uncompressed bytes, which ends a zlib stream. The order matters: b adds the a
  // that has just been updated.
  for (uint8_t byte : raw) a = (a + byte) % 65521, b = (b + a) % 65521;
  Big32(z, b << 16 | a);
  Bytes png = kSignature;
  PngChunk(png, "IHDR", Ihdr(uint32_t(width), uint32_t(height)));
  PngChunk(png, "IDAT", z);
  PngChunk(png, "IEND", {});
  return png;
}

// The 18-byte header of an uncompressed 24-bit TGA, rows from the top.
Bytes TgaHeader(uint16_t width, uint16_t height) {
  // Image type 2 is uncompressed true colour, and 0x20 in the last byte puts the first row at the
  // top. Sizes are low byte first, unlike in the PNG writer.
  return {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
          24, 0x20};
}

Bytes Tga(int width, int height, const Bytes& rgb) {
  Bytes tga = TgaHeader(uint16_t(width), uint16_t(height));
  // TGA stores blue, green, red, so each triple is turned round; the length of rgb must be a
  // multiple of 3.
  for (size_t i = 0; i < rgb.size(); i += 3) tga.insert(tga.end(), {rgb[i + 2], rgb[i + 1], rgb[i]});
  return tga;
}

// The first row is pure red, green and blue and the second has six different colours, so swapped
// channels or rows would show in a comparison.
const Bytes kPixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};  // 3 x 2

// A file of `size` bytes that begins with `start`, the rest a hole.
void WriteSparse(const std::string& path, const Bytes& start, off_t size) {
  // Writing comes first because opening with "wb" empties the file; truncate then lengthens it
  // with zeros that need not take up disk space.
  Write(path, start);
  ASSERT_EQ(truncate(path.c_str(), size), 0);
}

// Tests call this first, so each can run alone, and the flag keeps a second call from making the
// link and the FIFO again, which fails when they exist. Names are relative to the working
// directory, which must not hold them from an earlier run.
void MakeFiles() {
  static bool made = false;
  if (made) return;
  made = true;
  Write("good.png", Png(3, 2, kPixels));
  Write("good.tga", Tga(3, 2, kPixels));
  Write("signature.png", kSignature);
  Bytes wide = kSignature;
  // The header's checksum is right and no pixel data follows, so the declared size is what there
  // is to object to.
  PngChunk(wide, "IHDR", Ihdr(100000, 100000));
  PngChunk(wide, "IEND", {});
  Write("wide.png", wide);
  Write("short.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01});
  Write("huge.tga", TgaHeader(16384, 16384));
  Bytes damaged = Png(3, 2, kPixels);
  // Skips the signature (8), the IHDR chunk (4 + 4 + 13 + 4 = 25) and the IDAT length and type
  // (8). Byte 10 of the data lies past the 7 bytes before raw, so a colour value changes and the
  // block's structure stays intact, while the stored checksum no longer matches.
  damaged[8 + 25 + 8 + 10] ^= 0x40;  // a byte of the IDAT data
  Write("checksum.png", damaged);
  Bytes cut = Png(3, 2, kPixels);
  // An IEND chunk has no data: 4 bytes each of length, type and checksum make the 12 removed.
  cut.resize(cut.size() - 12);  // no IEND
  Write("cut.png", cut);
  fs::create_directories("folder.png");
  fs::create_symlink("good.png", "link.png");
  ASSERT_EQ(mkfifo("pipe.png", 0600), 0);
  WriteSparse("big.tga", TgaHeader(16384, 16384), off_t(3) << 30);
  // The image at the start is whole and tiny, so only the file's length can make reading it
  // costly. The cast comes before the shift to keep the arithmetic in off_t.
  WriteSparse("gigabyte.tga", Tga(3, 2, kPixels), off_t(1) << 30);
}

meshpeek::images::ImageRead Read(const std::string& path, const meshpeek::images::ImageLimits& limits = {}, int channels = 3) {
  return meshpeek::images::ReadImageFile(path, limits, channels, true, nullptr);
}

TEST(ImagePolicy, SoundFilesDecodeToThePixelsWritten) {
  MakeFiles();
  for (const char* name : {"good.png", "good.tga"}) {
    meshpeek::images::ImageRead image = Read(name);
    ASSERT_TRUE(image.Ok) << name << ": " << image.Error;
    EXPECT_EQ(image.Width, 3);
    EXPECT_EQ(image.Height, 2);
    EXPECT_EQ(image.Channels, 3);
    EXPECT_EQ(image.Pixels, kPixels) << name;
  }
  // With false as the fourth argument, the file's own bytes are expected back and no pixels.
  meshpeek::images::ImageRead png = meshpeek::images::ReadImageFile("good.png", {}, 0, false, nullptr);
  ASSERT_TRUE(png.Ok);
  EXPECT_EQ(png.Kind, meshpeek::images::ImageKind::Png);
  EXPECT_EQ(png.Bytes, Png(3, 2, kPixels));
  EXPECT_TRUE(png.Pixels.empty());
}

TEST(ImagePolicy, HostileFilesAreRefusedWithTheirReason) {
  MakeFiles();
  struct Case {
    const char* Name;
    const char* Reason;  // a part of the error
  } cases[] = {
      {"signature.png", "is not an image that can be read"},
      {"wide.png", "declares 100000 x 100000 pixels, more than the cap of 16777216"},
      {"short.jpg", "is not an image that can be read"},
      {"huge.tga", "declares 16384 x 16384 pixels, more than the cap of 16777216"},
      {"checksum.png", "is a broken PNG: a chunk's checksum is wrong"},
      {"cut.png", "is a broken PNG: it ends before its end chunk"},
      {"folder.png", "is not a regular file"},
      {"link.png", "is a symbolic link"},
      {"pipe.png", "is not a regular file"},
      {"big.tga", "is 3221225472 bytes, more than the cap of 134217728"},
      {"missing.png", "cannot be opened (No such file or directory)"},
  };
  for (const Case& c : cases) {
    meshpeek::images::ImageRead image = Read(c.Name);
    EXPECT_FALSE(image.Ok) << c.Name;
    EXPECT_NE(image.Error.find(c.Reason), std::string::npos) << c.Name << ": " << image.Error;
    EXPECT_TRUE(image.Bytes.empty() && image.Pixels.empty()) << c.Name;
  }
  meshpeek::images::ImageLimits small;
  small.MaxBytes = 17;
  // 36 is the 18-byte header plus 6 pixels of 3 bytes.
  EXPECT_EQ(Read("good.tga", small).Error, "is 36 bytes, more than the cap of 17 (--max-image-bytes)");
  // Back to the defaults, so that the byte cap of 17 cannot refuse the PNG before its 6 pixels
  // meet the cap of 5.
  small = {};
  small.MaxPixels = 5;
  EXPECT_EQ(Read("good.png", small).Error, "declares 3 x 2 pixels, more than the cap of 5 (--max-image-pixels)");
}

// Runs `work` in a child process; its exit status, or -signal; -SIGALRM
// when it took more than 20 seconds.
int InChild(const std::function<int()>& work, rlim_t addressSpace = 0) {
  pid_t child = fork();
  if (child == 0) {
    alarm(20);
    if (addressSpace != 0) {
      // Set after the fork, so the limit binds the child alone and the test program keeps its own
      // address space.
      rlimit limit{addressSpace, addressSpace};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(90);
    }
    // _exit leaves without running the exit handlers or flushing the stdio buffers copied from the
    // parent. Only the low 8 bits of the result reach it.
    _exit(work());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1000;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(ImagePolicy, AFifoIsRefusedWithoutWaitingForAWriter) {
  MakeFiles();
  int status = InChild([] { return Read("pipe.png").Error == "is not a regular file" ? 0 : 1; });
  EXPECT_EQ(status, 0) << (status == -SIGALRM ? "reading the FIFO waited for a writer" : "");
}

// The address space now in use, from /proc/self/statm (pages).
rlim_t AddressSpaceInUse() {
  long pages = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr || std::fscanf(f, "%ld", &pages) != 1) pages = 0;
  if (f != nullptr) std::fclose(f);
  return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

TEST(ImagePolicy, CapsAreCheckedBeforeAnythingLargeIsAllocated) {
#ifdef MESHPEEK_TEST_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  MakeFiles();
  // 64 MiB above what the program holds: far below a file of 1 or 3 GiB or
  // a 16384 x 16384 decoding (768 MiB).
  rlim_t limit = AddressSpaceInUse() + (rlim_t(64) << 20);
  auto refusedFor = [](const char* name, const char* reason, meshpeek::images::ImageLimits limits = {}) {
    // Captures by copy, because the closure runs after refusedFor has returned. The verdict
    // travels as an exit status, since an expectation failing in the child would not be recorded
    // in the parent.
    return [=] { return Read(name, limits).Error.find(reason) != std::string::npos ? 0 : 1; };
  };
  EXPECT_EQ(InChild(refusedFor("huge.tga", "declares 16384 x 16384"), limit), 0);
  EXPECT_EQ(InChild(refusedFor("big.tga", "is 3221225472 bytes"), limit), 0);
  // With the caps raised, what cannot be had is refused, never an abort:
  // the decoder's pixels, and the file's bytes.
  meshpeek::images::ImageLimits raised;
  // 2^28 is exactly 16384 x 16384, so the header meets the cap without exceeding it.
  raised.MaxPixels = uint64_t(1) << 28;
  raised.MaxBytes = uint64_t(4) << 30;
  EXPECT_EQ(InChild(refusedFor("huge.tga", "cannot be decoded", raised), limit), 0);
  EXPECT_EQ(InChild(refusedFor("gigabyte.tga", "needs more memory than there is", raised), limit), 0);
}

TEST(ImagePolicy, SharesOfTheAllowanceWaitUntilThereIsRoom) {
  meshpeek::images::DecodeAllowance allowance(512);
  std::atomic<bool> secondHeld{false};
  // Declared outside the block, because the thread can finish only once the shares inside have
  // been given back; joining it within would wait forever.
  std::thread second;
  {
    meshpeek::images::AllowanceShare first(&allowance, 300);
    second = std::thread([&] {
      meshpeek::images::AllowanceShare share(&allowance, 300);
      secondHeld = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A late start of the thread cannot fail this check, as the flag would still be false. EXPECT
    // lets the test go on to the join; returning with the thread unjoined would end the program.
    EXPECT_FALSE(secondHeld);  // 600 of 512 cannot be held at once
    meshpeek::images::AllowanceShare small(&allowance, 200);  // 500 can
    // Declared last and so destroyed first: the lock is free again before the two shares end.
    std::lock_guard<std::mutex> hold(allowance.Lock);
    EXPECT_EQ(allowance.InUse, 500u);
  }
  second.join();
  EXPECT_TRUE(secondHeld);
  EXPECT_EQ(allowance.InUse, 0u);
  // A share larger than the whole is had when nothing else is held.
  { meshpeek::images::AllowanceShare alone(&allowance, 4096); }
  EXPECT_EQ(allowance.InUse, 0u);
}

TEST(ImagePolicy, LimitsOnTheCommandLine) {
  struct Case {
    const char* Text;
    bool Ok;
    uint64_t Value;
  } cases[] = {
      {"1", true, 1}, {"4096", true, 4096}, {"16M", true, 16u << 20}, {"2k", true, 2048},
      {"3G", true, uint64_t(3) << 30}, {"0", false, 0}, {"", false, 0}, {"-5", false, 0}, {"5MB", false, 0},
      {"M", false, 0}, {"1.5M", false, 0}, {"99999999999999999999", false, 0}, {"17179869184G", false, 0},
  };
  // The last two texts overflow 64 bits, the second by its suffix: 17179869184 is 2^34, and G
  // multiplies it by 2^30, giving 2^64, one more than fits.
  for (const Case& c : cases) {
    uint64_t value = 0;
    EXPECT_EQ(meshpeek::images::ParseLimit(c.Text, value), c.Ok) << c.Text;
    // What a refused text leaves in value is not checked.
    if (c.Ok) {
      EXPECT_EQ(value, c.Value) << c.Text;
    }
  }
}

}  // namespace
