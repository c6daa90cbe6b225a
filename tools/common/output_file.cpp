#include "output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>

namespace meshpeek::tools {

namespace {

// The temporary files that a signal removes. A signal handler may read
// nothing but lock-free atomics and memory they publish, so the paths sit in
// fixed slots: a slot is claimed (kFilling), its path copied, then published
// (kLive); the handler unlinks the live ones. A path that finds no slot (more
// than kSlots outputs at once, or a path longer than kPathRoom) is written
// all the same, only not removed on a signal.
constexpr int kSlots = 64;
constexpr size_t kPathRoom = 4096;
enum SlotState : int { kFree, kFilling, kLive };
struct TemporarySlot {
  std::atomic<int> State{kFree};
  char Path[kPathRoom];
};
TemporarySlot temporaries[kSlots];
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the live temporaries, then ends the process by the signal's own
// default action (SA_RESETHAND restored it; the signal is delivered again
// once the handler returns).
void RemoveTemporariesAndDie(int signal) {
  int saved = errno;
  for (TemporarySlot& slot : temporaries)
    if (slot.State.load() == kLive) ::unlink(slot.Path);
  errno = saved;
  ::raise(signal);
}

void InstallSignalHandlers() {
  for (int signal : kCleanedSignals) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    for (int other : kCleanedSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
  }
}

int Register(const std::string& path) {
  static std::once_flag installed;
  std::call_once(installed, InstallSignalHandlers);
  if (path.size() >= kPathRoom) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!temporaries[i].State.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(temporaries[i].Path, path.c_str(), path.size() + 1);
    temporaries[i].State.store(kLive);
    return i;
  }
  return -1;
}

void Unregister(int& slot) {
  if (slot >= 0) temporaries[slot].State.store(kFree);
  slot = -1;
}

// Eight random letters for a temporary's name.
std::string RandomLetters() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[8];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
    // No entropy yet: the clock and a counter, which O_EXCL makes safe to collide.
    static std::atomic<unsigned> counter{0};
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t mix = uint64_t(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ uint64_t(::getpid()) << 32 ^ counter++;
    for (unsigned char& b : bytes) {
      b = uint8_t(mix);
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  std::string letters;
  for (unsigned char b : bytes) letters += kLetters[b % (sizeof kLetters - 1)];
  return letters;
}

// ".NAME.XXXXXXXX.tmp" in the directory of `path`.
std::string TemporaryBeside(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return directory + "." + name + "." + RandomLetters() + ".tmp";
}

}  // namespace

bool OpenOutputThrough(OutputFile& out, const std::string& path, const std::string& temporary) {
  out.Path = path;
  // Claimed before the file exists, so that no moment has a file a signal would leave behind.
  out.Slot = Register(temporary);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    out.Errno = errno;
    Unregister(out.Slot);
    return false;
  }
  out.Fd = fd;
  out.OwnsFd = true;
  out.Errno = 0;
  out.Temporary = temporary;
  return true;
}

namespace {

bool OpenTemporary(OutputFile& out) {
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (OpenOutputThrough(out, out.Path, TemporaryBeside(out.Path))) return true;
    if (out.Errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

OutputFile::~OutputFile() { AbandonOutput(*this); }

bool OpenOutput(OutputFile& out, const std::string& path) {
  out.Path = path;
  out.Errno = 0;
  if (path == "-") {
    out.Fd = 1;
    out.OwnsFd = false;
    return true;
  }
  if (path.empty()) {
    out.Errno = ENOENT;
    return false;
  }
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISDIR(info.st_mode)) {
      out.Errno = EISDIR;
      return false;
    }
    // A device or FIFO: replacing it would take it away from its readers.
    out.Fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (out.Fd < 0) {
      out.Errno = errno;
      return false;
    }
    out.OwnsFd = true;
    // A regular file put there since the stat is replaced like any other.
    if (::fstat(out.Fd, &info) != 0 || !S_ISREG(info.st_mode)) return true;
    ::close(out.Fd);
    out.Fd = -1;
  }
  return OpenTemporary(out);
}

bool WriteOutput(OutputFile& out, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  if (out.Fd < 0 && out.Errno == 0) out.Errno = EBADF;
  while (out.Errno == 0 && size > 0) {
    ssize_t written = ::write(out.Fd, p, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      out.Errno = written < 0 ? errno : ENOSPC;
      break;
    }
    p += written;
    size -= size_t(written);
  }
  return out.Errno == 0;
}

bool CloseOutput(OutputFile& out, std::string& error) {
  if (out.Fd >= 0 && out.OwnsFd && ::close(out.Fd) != 0 && out.Errno == 0) out.Errno = errno;
  out.Fd = -1;
  if (!out.Temporary.empty()) {
    if (out.Errno == 0 && ::rename(out.Temporary.c_str(), out.Path.c_str()) != 0) out.Errno = errno;
    if (out.Errno != 0) ::unlink(out.Temporary.c_str());
    Unregister(out.Slot);
    out.Temporary.clear();
  }
  if (out.Errno == 0) return true;
  error = (out.Path == "-" ? std::string("standard output") : out.Path) + ": " + std::strerror(out.Errno);
  return false;
}

void AbandonOutput(OutputFile& out) {
  if (out.Fd >= 0 && out.OwnsFd) ::close(out.Fd);
  out.Fd = -1;
  if (!out.Temporary.empty()) {
    ::unlink(out.Temporary.c_str());
    Unregister(out.Slot);
    out.Temporary.clear();
  }
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string& error) {
  OutputFile out;
  if (OpenOutput(out, path)) WriteOutput(out, data, size);
  return CloseOutput(out, error);
}

int LiveTemporaryCount() {
  int live = 0;
  for (const TemporarySlot& slot : temporaries) live += slot.State.load() == kLive;
  return live;
}

}  // namespace meshpeek::tools
