#include "log_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <semaphore>
#include <system_error>
#include <thread>

#include "../text/log.h"

namespace l3ds {

// The writing thread of a log file: it takes one block at a time. The load
// hands a block (Ready) and, before it hands the next or reuses a buffer,
// waits until the block is written (Done), so the two share no byte while
// either uses it.
struct LogFileWriter {
  std::thread Thread;
  std::binary_semaphore Ready{0};
  std::binary_semaphore Done{0};
  const char* Bytes = nullptr;  // the block handed; nullptr tells the thread to end
  size_t Length = 0;
  bool Writing = false;         // a block was handed and not yet waited for
  char* Spare = nullptr;        // the second buffer (kLogBufferBytes), owned
  char* Previous = nullptr;     // the buffer of the block being written
};

namespace {

constexpr int kNameAttempts = 64;

// Why a path that exists may not be used as the log; 0 when it may.
int RefusalOf(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return ELOOP;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (!S_ISREG(info.st_mode)) return EEXIST;
  if ((info.st_mode & 0222) == 0) return EACCES;  // read-only for everyone: kept as it is
  return 0;
}

// 0 when `path` is missing or a regular file that may be replaced.
int CheckLogPath(const char* path) {
  struct stat info;
  if (::lstat(path, &info) == 0) return RefusalOf(info);
  return errno == ENOENT ? 0 : errno;
}

char* CopyText(const char* text) {
  size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy != nullptr) std::memcpy(copy, text, length + 1);
  return copy;
}

// A name for the new file: "<dir>/.<name>.<12 hex digits>" beside the log.
char* TempPathFor(const char* path, uint64_t salt) {
  const char* slash = std::strrchr(path, '/');
  size_t dirLength = slash ? size_t(slash - path) + 1 : 0;
  const char* name = path + dirLength;
  size_t room = std::strlen(path) + 16;
  auto* temp = static_cast<char*>(std::malloc(room));
  if (temp == nullptr) return nullptr;
  std::snprintf(temp, room, "%.*s.%s.%012llx", int(dirLength), path, name,
                static_cast<unsigned long long>(salt & 0xFFFFFFFFFFFFull));
  return temp;
}

uint64_t NextSalt() {
  static std::atomic<uint64_t> counter{0};
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  uint64_t salt = uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 30) ^ (uint64_t(::getpid()) << 20);
  return salt ^ (counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull);
}

void WriteBlocks(LogFile* file) {
  LogFileWriter& writer = *file->Writer;
  for (;;) {
    writer.Ready.acquire();
    if (writer.Bytes == nullptr) return;
    if (file->Errno == 0) WriteLogFile(file, writer.Bytes, writer.Length);
    writer.Done.release();
  }
}

// Waits for the block being written, if any.
void WaitForBlock(LogFileWriter& writer) {
  if (!writer.Writing) return;
  writer.Done.acquire();
  writer.Writing = false;
}

bool StartWriter(LogFile& file) {
  auto* writer = new (std::nothrow) LogFileWriter;
  if (writer == nullptr) return false;
  writer->Spare = static_cast<char*>(std::malloc(kLogBufferBytes));
  if (writer->Spare != nullptr) {
    file.Writer = writer;
    try {
      writer->Thread = std::thread(WriteBlocks, &file);
      return true;
    } catch (const std::system_error&) {  // no thread to be had
    }
  }
  file.Writer = nullptr;
  std::free(writer->Spare);
  delete writer;
  return false;
}

void StopWriter(LogFile& file) {
  LogFileWriter* writer = file.Writer;
  if (writer == nullptr) return;
  WaitForBlock(*writer);
  writer->Bytes = nullptr;
  writer->Ready.release();
  writer->Thread.join();
  std::free(writer->Spare);
  delete writer;
  file.Writer = nullptr;
}

void Forget(LogFile& file) {
  std::free(file.Path);
  std::free(file.TempPath);
  file.Path = file.TempPath = nullptr;
  file.Fd = -1;
}

}  // namespace

bool OpenLogFile(LogFile& file, const char* path) {
  file = LogFile{-1, nullptr, nullptr, 0, nullptr};
  file.Errno = CheckLogPath(path);
  if (file.Errno != 0) return false;
  file.Path = CopyText(path);
  if (file.Path == nullptr) file.Errno = ENOMEM;
  for (int attempt = 0; file.Errno == 0 && attempt < kNameAttempts; ++attempt) {
    std::free(file.TempPath);
    file.TempPath = TempPathFor(path, NextSalt());
    if (file.TempPath == nullptr) {
      file.Errno = ENOMEM;
      break;
    }
    file.Fd = ::open(file.TempPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file.Fd >= 0) return true;
    if (errno != EEXIST) file.Errno = errno;
  }
  if (file.Errno == 0) file.Errno = EEXIST;
  Forget(file);
  return false;
}

bool WriteLogFile(void* target, const char* bytes, size_t length) {
  auto& file = *static_cast<LogFile*>(target);
  while (length != 0) {
    ssize_t written = ::write(file.Fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      file.Errno = written < 0 ? errno : EIO;
      return false;
    }
    bytes += written;
    length -= size_t(written);
  }
  return true;
}

// The first block starts the thread; each later one waits for the one
// before, whose buffer is then free to be filled again.
char* HandLogFileBlock(void* target, char* filled, size_t length) {
  auto& file = *static_cast<LogFile*>(target);
  if (file.Writer == nullptr && !StartWriter(file)) return WriteLogFile(&file, filled, length) ? filled : nullptr;
  LogFileWriter& writer = *file.Writer;
  WaitForBlock(writer);
  if (file.Errno != 0) return nullptr;
  char* next = writer.Previous != nullptr ? writer.Previous : writer.Spare;
  writer.Previous = filled;
  writer.Bytes = filled;
  writer.Length = length;
  writer.Writing = true;
  writer.Ready.release();
  return next;
}

bool SettleLogFile(void* target) {
  auto& file = *static_cast<LogFile*>(target);
  if (file.Writer != nullptr) WaitForBlock(*file.Writer);
  return file.Errno == 0;
}

LogOutput LogFileOutput(LogFile& file) { return LogOutput{WriteLogFile, &file, HandLogFileBlock, SettleLogFile}; }

int CloseLogFile(LogFile& file, bool whole) {
  StopWriter(file);
  if (file.Fd < 0) return file.Errno;
  if (::close(file.Fd) != 0 && file.Errno == 0) file.Errno = errno;
  if (file.Errno == 0 && !whole) file.Errno = EIO;
  // The log's name may have been taken by something else meanwhile.
  if (file.Errno == 0) file.Errno = CheckLogPath(file.Path);
  if (file.Errno == 0 && ::rename(file.TempPath, file.Path) != 0) file.Errno = errno;
  if (file.Errno != 0) ::unlink(file.TempPath);
  Forget(file);
  return file.Errno;
}

}  // namespace l3ds
