// Reading a .3DS file from standard input (FILE "-" of every tool) within the
// loader's cap: a pipe may bring any number of bytes, and nothing beyond the
// cap is read or kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace meshpeek::tools {

// The loader takes less than 4 GiB (LoadMemory: code 4 from 4 GiB on).
constexpr uint64_t kMostInputBytes = uint64_t(UINT32_MAX);

struct FreeBytes {
  void operator()(uint8_t* bytes) const { std::free(bytes); }
};

struct BoundedInput {
  std::unique_ptr<uint8_t, FreeBytes> Data;
  size_t Size = 0;
  bool TooLarge = false;  // more than the cap was there: the reading stopped at the cap
  bool NoMemory = false;  // the bytes could not be held
  int Errno = 0;          // a read failed
  bool Ok() const { return !TooLarge && !NoMemory && Errno == 0; }
};

// Reads `fd` to its end, at most `cap` bytes. A regular file larger than the
// cap is refused before anything is read; from a pipe the reading stops at
// the first byte beyond the cap. The buffer grows by doubling (realloc), so
// memory stays within twice what was read, and a failed growth is NoMemory,
// never an exception.
BoundedInput ReadBounded(int fd, uint64_t cap);

// The cap for standard input: kMostInputBytes, or less when the environment
// variable MESHPEEK_JSON_INPUT_CAP holds a smaller number of bytes (for
// tests, which need not pipe 4 GiB through; it never raises the cap).
uint64_t StandardInputCap();

}  // namespace meshpeek::tools
