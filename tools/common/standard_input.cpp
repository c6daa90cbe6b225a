/*
 * Reads a descriptor into a growing buffer whose size never passes one byte more than the cap;
 * filling that extra byte is how an oversized pipe is recognised. Failures are recorded as flags,
 * and a result with one set carries no bytes.
 */
#include "standard_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace meshpeek::tools {

namespace {

constexpr size_t kFirstCapacity = size_t(1) << 16;

// One byte more than the cap tells whether the input goes beyond it.
size_t CapacityLimit(uint64_t cap) {
  uint64_t limit = cap + 1;
  return limit > uint64_t(SIZE_MAX) ? SIZE_MAX : size_t(limit);
}

bool Grow(BoundedInput& input, size_t& capacity, size_t limit) {
  // Comparing with half the limit keeps the doubling from overflowing. With a limit of 100,001 the
  // sizes are 65,536 and then 100,001.
  size_t wanted = capacity == 0 ? kFirstCapacity : (capacity > limit / 2 ? limit : capacity * 2);
  if (wanted > limit) wanted = limit;
  void* grown = std::realloc(input.Data.get(), wanted);
  if (grown == nullptr) return false;
  // realloc has already dealt with the old block, so its pointer is released without being freed;
  // had it failed, Data would still own that block.
  input.Data.release();
  input.Data.reset(static_cast<uint8_t*>(grown));
  capacity = wanted;
  return true;
}

}  // namespace

BoundedInput ReadBounded(int fd, uint64_t cap) {
  BoundedInput input;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) > cap) {
    input.TooLarge = true;
    return input;
  }
  const size_t limit = CapacityLimit(cap);
  size_t capacity = 0;
  for (;;) {
    if (input.Size == capacity) {
      if (capacity == limit) break;
      if (!Grow(input, capacity, limit)) {
        input.NoMemory = true;
        break;
      }
    }
    ssize_t got = ::read(fd, input.Data.get() + input.Size, capacity - input.Size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) input.Errno = errno;
    if (got <= 0) break;
    input.Size += size_t(got);
  }
  if (uint64_t(input.Size) > cap) input.TooLarge = true;
  if (!input.Ok()) {
    input.Data.reset();
    input.Size = 0;
  }
  return input;
}

uint64_t StandardInputCap() {
  const char* text = std::getenv("MESHPEEK_JSON_INPUT_CAP");
  if (text == nullptr || *text == '\0') return kMostInputBytes;
  char* end = nullptr;
  // strtoull reports overflow through errno and does not clear it on success.
  errno = 0;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || text[0] == '-') return kMostInputBytes;
  return value < kMostInputBytes ? uint64_t(value) : kMostInputBytes;
}

}  // namespace meshpeek::tools
