#include "input_file.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <thread>

#include "prefault.h"

namespace meshpeek {

namespace {

// Error codes of the load (see front/load3ds.h).
constexpr uint32_t kEmptyName = 1, kCannotOpen = 2, kCannotRead = 3, kNoMemory = 4;

constexpr size_t kFirstStreamBlock = 64 * 1024;
constexpr uint64_t kMostBytes = UINT32_MAX;  // sizes are 32-bit
// How long a FIFO that nobody writes to is given for a writer to appear
// (one that was waiting for a reader connects within microseconds).
constexpr int kWriterWaitMilliseconds = 100;

// read() that goes on after a signal: the count of bytes, 0 at the end, -1
// on an error.
ssize_t ReadSome(int fd, uint8_t* bytes, size_t size) {
  for (;;) {
    ssize_t got = ::read(fd, bytes, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// pread() of the whole range; false on an error, or when the file ends
// before the range does (it shrank).
bool ReadRange(int fd, uint8_t* bytes, size_t size, uint64_t offset) {
  for (size_t done = 0; done < size;) {
    ssize_t got = ::pread(fd, bytes + done, size - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

// A file goes into fresh memory, and a fresh page costs more than its copy:
// read alone, each page is faulted in one after the other (96 ms for the
// 116 MB of the bench's mesh_heavy, and a helper faulting in ahead cannot
// keep up with the copy). Threads that each read a part of it, faulting
// their own pages in, take a quarter to a third of that; a part is big
// enough that its faults outweigh starting a thread many times over.
constexpr uint32_t kLeastPartBytes = 512u << 10;
constexpr unsigned kMostParts = 8;

unsigned PartsFor(uint32_t size) {
  unsigned parts = size / kLeastPartBytes;
  unsigned cores = std::thread::hardware_concurrency();
  if (cores != 0 && parts > cores) parts = cores;
  return parts < kMostParts ? (parts == 0 ? 1 : parts) : kMostParts;
}

bool ReadInParts(int fd, uint8_t* bytes, uint32_t size, unsigned parts) {
  std::atomic<bool> failed{false};
  auto readPart = [&](unsigned part) {
    uint64_t from = uint64_t(size) * part / parts, to = uint64_t(size) * (part + 1) / parts;
    if (!ReadRange(fd, bytes + from, size_t(to - from), from)) failed.store(true, std::memory_order_relaxed);
  };
  std::thread readers[kMostParts];
  unsigned started = 1;
  for (; started < parts; ++started) {
    try {
      readers[started] = std::thread(readPart, started);
    } catch (const std::exception&) {  // no thread to be had (or no memory for one): the rest is read here
      break;
    }
  }
  readPart(0);
  for (unsigned part = started; part < parts; ++part) readPart(part);
  for (unsigned part = 1; part < started; ++part) readers[part].join();
  return !failed.load(std::memory_order_relaxed);
}

// Memory the heap hands out again costs only the copy, which one thread does
// faster than several can be started.
// Without `inParts`, one thread reads it all, and no system call asks how
// fresh the memory is.
uint32_t ReadBySize(int fd, uint32_t size, MemoryBudget& budget, FileImage& image, bool inParts) {
  image.Bytes = static_cast<uint8_t*>(TakeBudgetedUnfilled(budget, size));
  if (image.Bytes == nullptr) return kNoMemory;
  image.Capacity = size;
  image.Size = size;
  const unsigned parts = inParts && IsFreshMemory(image.Bytes, size) ? PartsFor(size) : 1;
  return ReadInParts(fd, image.Bytes, size, parts) ? 0 : kCannotRead;
}

// Makes room for at least one more byte, doubling the buffer.
bool Grow(MemoryBudget& budget, FileImage& image) {
  uint64_t capacity = image.Capacity == 0 ? kFirstStreamBlock : 2 * uint64_t(image.Capacity);
  if (capacity > kMostBytes + 1) capacity = kMostBytes + 1;  // one byte past the most tells a too long stream
  if (capacity > SIZE_MAX) return false;  // more than a 32-bit system can give
  auto* bytes = static_cast<uint8_t*>(TakeBudgeted(budget, size_t(capacity), false));
  if (bytes == nullptr) return false;
  if (image.Size != 0) std::memcpy(bytes, image.Bytes, image.Size);
  GiveBackBudgeted(budget, image.Bytes, image.Capacity);
  image.Bytes = bytes;
  image.Capacity = size_t(capacity);
  return true;
}

uint32_t ReadToEnd(int fd, MemoryBudget& budget, FileImage& image) {
  for (;;) {
    if (image.Size == image.Capacity) {
      if (image.Capacity > kMostBytes) return kNoMemory;  // 4 GiB or more
      if (!Grow(budget, image)) return kNoMemory;
    }
    ssize_t got = ReadSome(fd, image.Bytes + image.Size, image.Capacity - image.Size);
    if (got < 0) return kCannotRead;
    if (got == 0) return 0;
    image.Size += uint32_t(got);
  }
}

// What a FIFO or pipe holds at the start, probed without blocking.
enum class StreamStart { Data, Writer, NoWriter };

// A FIFO opened without blocking may have no writer yet: one that was
// waiting for a reader is let in, and one that never comes makes the FIFO
// read as empty. A byte the probe took is the image's first.
StreamStart ProbeStream(int fd, MemoryBudget& budget, FileImage& image, uint32_t& code) {
  uint8_t first;
  ssize_t got = ReadSome(fd, &first, 1);
  if (got == 1) {
    if (!Grow(budget, image)) {
      code = kNoMemory;
      return StreamStart::Data;
    }
    image.Bytes[0] = first;
    image.Size = 1;
    return StreamStart::Data;
  }
  if (got < 0) return errno == EAGAIN ? StreamStart::Writer : (code = kCannotRead, StreamStart::Data);
  struct pollfd watch = {fd, POLLIN, 0};  // no writer now: wait a little for one
  int ready;
  do {
    ready = ::poll(&watch, 1, kWriterWaitMilliseconds);
  } while (ready < 0 && errno == EINTR);
  return ready > 0 ? StreamStart::Writer : StreamStart::NoWriter;
}

uint32_t ReadOpenFile(int fd, const struct stat& info, MemoryBudget& budget, FileImage& image, bool inParts) {
  if (S_ISDIR(info.st_mode) || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return kCannotOpen;
  uint32_t code = 0;
  StreamStart start = S_ISFIFO(info.st_mode) ? ProbeStream(fd, budget, image, code) : StreamStart::Data;
  if (code != 0) return code;
  if (start == StreamStart::NoWriter) return 0;  // read as empty, at once
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return kCannotRead;
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    if (uint64_t(info.st_size) > kMostBytes) return kNoMemory;
    return ReadBySize(fd, uint32_t(info.st_size), budget, image, inParts);
  }
  return ReadToEnd(fd, budget, image);
}

}  // namespace

uint32_t ReadInputFile(const char* path, MemoryBudget& budget, FileImage& image, bool inParts) {
  image = FileImage{};
  if (path == nullptr || path[0] == '\0') return kEmptyName;
  // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return kCannotOpen;
  struct stat info;
  uint32_t code = ::fstat(fd, &info) != 0 ? kCannotOpen : ReadOpenFile(fd, info, budget, image, inParts);
  ::close(fd);
  if (code != 0) {
    ReleaseInputFile(budget, image);
    EndPrefaulting(budget);  // the image was the only block it had
  }
  return code;
}

void ReleaseInputFile(MemoryBudget& budget, FileImage& image) {
  GiveBackBudgeted(budget, image.Bytes, image.Capacity);
  image = FileImage{};
}

}  // namespace meshpeek
