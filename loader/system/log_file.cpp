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

namespace l3ds {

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

void Forget(LogFile& file) {
  std::free(file.Path);
  std::free(file.TempPath);
  file.Path = file.TempPath = nullptr;
  file.Fd = -1;
}

}  // namespace

bool OpenLogFile(LogFile& file, const char* path) {
  file = LogFile{-1, nullptr, nullptr, 0};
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

int CloseLogFile(LogFile& file, bool whole) {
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
