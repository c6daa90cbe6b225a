// The floors of the whole-run bench, each one fresh process as a user runs it:
//
//   whole_floor --log FILE BYTES OUT   reads FILE in 64 KiB blocks and writes
//       BYTES bytes in 64 KiB blocks into OUT, an existing file that is
//       truncated first (as `dd bs=64k` does): what meshpeek cannot avoid.
//   whole_floor --off FILE KEPT        reads FILE with one read into fresh
//       memory of its size and stores once into KEPT bytes of fresh memory:
//       what a log-off load that keeps KEPT bytes of records cannot avoid.
// Exit status 0, or 2 with a message when a file cannot be read or written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kBlock = 64 * 1024;

[[noreturn]] void Fail(const char* what, const char* path) {
  std::fprintf(stderr, "whole_floor: cannot %s %s\n", what, path);
  std::exit(2);
}

void ReadInBlocks(const char* path) {
  static char block[kBlock];
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("read", path);
  ssize_t got;
  while ((got = ::read(fd, block, sizeof block)) > 0) {
  }
  if (got < 0) Fail("read", path);
  ::close(fd);
}

void WriteInBlocks(const char* path, unsigned long long bytes) {
  static char block[kBlock];
  std::memset(block, ' ', sizeof block);
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("write", path);
  for (unsigned long long left = bytes; left != 0;) {
    size_t piece = left < kBlock ? size_t(left) : kBlock;
    if (::write(fd, block, piece) != ssize_t(piece)) Fail("write", path);
    left -= piece;
  }
  if (::close(fd) != 0) Fail("write", path);
}

void ReadWhole(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || ::fstat(fd, &info) != 0) Fail("read", path);
  size_t size = size_t(info.st_size);
  void* bytes = std::malloc(size ? size : 1);
  if (bytes == nullptr || ::read(fd, bytes, size) != ssize_t(size)) Fail("read", path);
  ::close(fd);
  asm volatile("" : : "r"(bytes) : "memory");
}

void StoreOnce(unsigned long long bytes) {
  void* memory = std::malloc(bytes ? size_t(bytes) : 1);
  if (memory == nullptr) Fail("take memory for", "the records");
  std::memset(memory, 1, size_t(bytes));
  asm volatile("" : : "r"(memory) : "memory");  // the stores must happen
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--log") == 0) {
    ReadInBlocks(argv[2]);
    WriteInBlocks(argv[4], std::strtoull(argv[3], nullptr, 10));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--off") == 0) {
    ReadWhole(argv[2]);
    StoreOnce(std::strtoull(argv[3], nullptr, 10));
    return 0;
  }
  std::fprintf(stderr, "usage: whole_floor --log FILE BYTES OUT | --off FILE KEPT\n");
  return 2;
}
