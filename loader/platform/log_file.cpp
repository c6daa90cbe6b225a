#include "log_file.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <semaphore>
#include <exception>
#include <thread>

#include "../text/log.h"
#include "prefault.h"

namespace meshpeek {

// The writing thread of a log file. The load hands filled buffers into
// Handed and takes empty ones from Returned; the thread takes from Handed,
// writes, and returns the buffer. Each ring has a side that only puts and a
// side that only takes, and the semaphores order every slot's use: a buffer
// belongs to one thread at a time. kSpareBuffers lets the load run that many
// blocks ahead of a write that stalls (a busy disk, the kernel's writeback).
constexpr int kSpareBuffers = 3;
constexpr int kRingSlots = kSpareBuffers + 1;

struct Block {
  char* Bytes;  // nullptr: the last block; the thread closes the file and ends
  size_t Length;
};

struct LogFileWriter {
  std::thread Thread;
  std::counting_semaphore<kRingSlots> Filled{0};              // blocks in Handed
  std::counting_semaphore<kRingSlots> Empty{kSpareBuffers};  // buffers in Returned
  Block Handed[kRingSlots] = {};
  char* Returned[kRingSlots] = {};
  unsigned HandedPut = 0, HandedTaken = 0;      // the load's, the thread's
  unsigned ReturnedPut = 0, ReturnedTaken = 0;  // the thread's, the load's
  std::atomic<int> Failure{0};  // the first write error of the thread
  char* Spares[kSpareBuffers] = {};  // owned
  // Set before the last block (the one with no bytes) is handed, after which
  // the thread closes and renames the file (see StartClosingLogFile).
  bool Whole = false;
  // The thread's own: the file's bytes written, their writeback started,
  // the spares faulted in.
  uint64_t Written = 0;
  uint64_t WritebackStarted = 0;
  int SparesFaultedIn = 0;
};

// The thread that drops the cached pages of the log being replaced.
struct OldLogDropper {
  std::thread Thread;
  int Fd = -1;
  uint64_t Size = 0;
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

// 0 when `path` is missing or a regular file that may be replaced; `exists`
// tells which.
int CheckLogPath(const char* path, bool* exists = nullptr) {
  struct stat info;
  bool found = ::lstat(path, &info) == 0;
  if (exists != nullptr) *exists = found;
  if (found) return RefusalOf(info);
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

// Writes all `length` bytes; 0, or the errno of the failure.
int WriteWhole(int fd, const char* bytes, size_t length) {
  while (length != 0) {
    ssize_t written = ::write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : EIO;
    bytes += written;
    length -= size_t(written);
  }
  return 0;
}

// Replacing a log costs the kernel two big pieces of work at the rename,
// where the load would wait for them: dropping the old log's cached pages,
// and (ext4, btrfs) starting the writeback of the whole new file, which
// they do so that a crash cannot leave an empty log in the old one's place.
// Both are done early, beside the load. A thread of its own drops the old
// log's clean cached pages from the moment the new file is open (its bytes
// stay on disk): pages still being written back, as after a run just
// before, are waited for and dropped then, as the rename would wait for
// them; dirty ones are left to the rename. The writing thread starts the
// writeback of each kWritebackStep of the new file once written, as the
// rename would. A log that replaces nothing is left to the
// kernel's own timing. Failures here change no byte and are not errors.
constexpr uint64_t kWritebackStep = 8u << 20;
constexpr uint64_t kDropStep = 8u << 20;
constexpr uint64_t kLeastOldLogToDrop = 1u << 20;  // less is dropped at the rename at little cost

// The page counts of a range of the old log's cache, from the kernel
// (cachestat, Linux 6.5 on): false where the kernel or this build cannot
// tell. Dirty pages are never dropped here: dropping would write them,
// where the rename discards them unwritten. The layout is the kernel's.
struct CacheCounts {
  uint64_t Cached, Dirty, Writeback, Evicted, RecentlyEvicted;
};

bool CountCache(int fd, uint64_t at, uint64_t length, CacheCounts& counts) {
#if defined(__linux__) && (defined(SYS_cachestat) || defined(__x86_64__) || defined(__aarch64__))
#ifdef SYS_cachestat
  constexpr long kCachestat = SYS_cachestat;
#else
  constexpr long kCachestat = 451;  // x86-64 and AArch64 alike, for headers older than the call
#endif
  struct {
    uint64_t Offset, Length;
  } range{at, length};
  return ::syscall(kCachestat, fd, &range, &counts, 0) == 0;
#else
  (void)fd, (void)at, (void)length, (void)counts;
  return false;
#endif
}

void DropCacheOfOldLog(OldLogDropper* dropper) {
  for (uint64_t at = 0; at < dropper->Size; at += kDropStep) {
    CacheCounts counts{};
    if (!CountCache(dropper->Fd, at, kDropStep, counts)) return;
    if (counts.Cached == 0 || counts.Dirty != 0) continue;
#if defined(__linux__) && defined(POSIX_FADV_DONTNEED) && defined(SYNC_FILE_RANGE_WAIT_BEFORE)
    if (counts.Writeback != 0) ::sync_file_range(dropper->Fd, off64_t(at), off64_t(kDropStep), SYNC_FILE_RANGE_WAIT_BEFORE);
    ::posix_fadvise(dropper->Fd, off_t(at), off_t(kDropStep), POSIX_FADV_DONTNEED);
#endif
  }
}

void StartDroppingOldLog(LogFile& file) {
  int fd = ::open(file.Path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info;
  auto* dropper = new (std::nothrow) OldLogDropper;
  if (dropper != nullptr && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      uint64_t(info.st_size) >= kLeastOldLogToDrop) {
    dropper->Fd = fd;
    dropper->Size = uint64_t(info.st_size);
    try {
      dropper->Thread = std::thread(DropCacheOfOldLog, dropper);
      file.Dropper = dropper;
      return;
    } catch (const std::exception&) {  // no thread to be had, or no memory for one
    }
  }
  delete dropper;
  ::close(fd);
}

void StopDroppingOldLog(LogFile& file) {
  if (file.Dropper == nullptr) return;
  file.Dropper->Thread.join();
  ::close(file.Dropper->Fd);
  delete file.Dropper;
  file.Dropper = nullptr;
}

void StartWriteback(int fd, LogFileWriter& writer, bool last) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  uint64_t pending = writer.Written - writer.WritebackStarted;
  if (pending == 0 || (!last && pending < kWritebackStep)) return;
  ::sync_file_range(fd, off64_t(writer.WritebackStarted), off64_t(pending), SYNC_FILE_RANGE_WRITE);
  writer.WritebackStarted = writer.Written;
#else
  (void)fd, (void)writer, (void)last;
#endif
}

// Fresh spares cost the load a page fault per page as it fills them (with
// a 10 MB log, 1,000 of the load's 1,400 page faults). The load takes the
// spares in order, one per block handed: when block n arrives, the load is
// filling spare n - 1 and needs spare n next. The thread faults both in
// before it writes, so a log of a few blocks brings in only what it uses.
void FaultInSpares(LogFileWriter& writer, unsigned blocksHanded) {
  const int wanted = blocksHanded + 1 < unsigned(kSpareBuffers) ? int(blocksHanded + 1) : kSpareBuffers;
  for (; writer.SparesFaultedIn < wanted; ++writer.SparesFaultedIn) {
    FaultInFresh(writer.Spares[writer.SparesFaultedIn], kLogBufferBytes);
  }
}

void ReplaceOrRemove(LogFile& file, bool whole);

void WriteBlocks(LogFile* file, LogFileWriter* writerPointer) {
  LogFileWriter& writer = *writerPointer;
  const bool replacing = file->Replacing && file->Tuning.CacheControl;
  bool failed = false;
  for (;;) {
    writer.Filled.acquire();
    Block block = writer.Handed[writer.HandedTaken++ % kRingSlots];
    if (block.Bytes == nullptr) break;
    FaultInSpares(writer, writer.HandedTaken);
    if (!failed) {
      int error = WriteWhole(file->Fd, block.Bytes, block.Length);
      if (error != 0) writer.Failure.store(error, std::memory_order_release);
      failed = error != 0;
    }
    if (!failed) writer.Written += block.Length;
    writer.Returned[writer.ReturnedPut++ % kRingSlots] = block.Bytes;
    writer.Empty.release();
    if (replacing && !failed) StartWriteback(file->Fd, writer, false);
  }
  if (replacing && !failed) StartWriteback(file->Fd, writer, true);
  ReplaceOrRemove(*file, writer.Whole);
}

void FreeWriter(LogFileWriter* writer) {
  for (char* spare : writer->Spares) std::free(spare);
  delete writer;
}

bool StartWriter(LogFile& file) {
  auto* writer = new (std::nothrow) LogFileWriter;
  if (writer == nullptr) return false;
  for (int i = 0; i < kSpareBuffers; ++i) {
    writer->Spares[i] = static_cast<char*>(std::malloc(kLogBufferBytes));
    if (writer->Spares[i] == nullptr) return FreeWriter(writer), false;
    writer->Returned[writer->ReturnedPut++] = writer->Spares[i];
  }
  try {
    writer->Thread = std::thread(WriteBlocks, &file, writer);
  } catch (const std::exception&) {  // no thread to be had, or no memory for one
    FreeWriter(writer);
    return false;
  }
  file.Writer = writer;
  return true;
}

// Waits until every block handed is written: all spares are back.
void WaitForBlocks(LogFile& file) {
  LogFileWriter& writer = *file.Writer;
  for (int i = 0; i < kSpareBuffers; ++i) writer.Empty.acquire();
  writer.Empty.release(kSpareBuffers);
  if (file.Errno == 0) file.Errno = writer.Failure.load(std::memory_order_acquire);
}

// Hands the thread its last block, the one with no bytes, after which it
// closes and renames the file.
void EndWriter(LogFile& file, bool whole) {
  LogFileWriter& writer = *file.Writer;
  WaitForBlocks(file);
  writer.Whole = whole;
  writer.Handed[writer.HandedPut++ % kRingSlots] = Block{nullptr, 0};
  writer.Filled.release();
}

void JoinWriter(LogFile& file) {
  if (file.Writer == nullptr) return;
  file.Writer->Thread.join();
  FreeWriter(file.Writer);
  file.Writer = nullptr;
}

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler reads TempLogSlot::Set");

// Once the new file exists: recorded after the creation, so that a signal
// handler never removes a file of another's that had the same name.
void Record(LogFile& file, TempLogSlot* slot) {
  if (slot == nullptr || std::strlen(file.TempPath) >= sizeof slot->Path) return;
  std::memcpy(slot->Path, file.TempPath, std::strlen(file.TempPath) + 1);
  slot->Set.store(true, std::memory_order_release);
  file.Slot = slot;
}

// Creates the new file and records it in `slot`, with the signals whose
// handler removes a recorded file held back in between: a signal that comes
// once the file exists finds it recorded.
int CreateAndRecord(LogFile& file, TempLogSlot* slot) {
  sigset_t held, before;
  sigemptyset(&held);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
  const bool holding = slot != nullptr && pthread_sigmask(SIG_BLOCK, &held, &before) == 0;
  int fd = ::open(file.TempPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  const int openErrno = errno;
  if (fd >= 0) Record(file, slot);
  if (holding) pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = openErrno;
  return fd;
}

void Forget(LogFile& file) {
  std::free(file.Path);
  std::free(file.TempPath);
  file.Path = file.TempPath = nullptr;
  file.Fd = -1;
}

}  // namespace

bool OpenLogFile(LogFile& file, const char* path, LogFileTuning tuning, TempLogSlot* slot) {
  file = LogFile{-1, nullptr, nullptr, 0, nullptr, false, nullptr, tuning, nullptr};
  file.Errno = CheckLogPath(path, &file.Replacing);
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
    file.Fd = CreateAndRecord(file, slot);
    if (file.Fd >= 0) {
      if (file.Replacing && tuning.CacheControl) StartDroppingOldLog(file);
      return true;
    }
    if (errno != EEXIST) file.Errno = errno;
  }
  if (file.Errno == 0) file.Errno = EEXIST;
  Forget(file);
  return false;
}

bool WriteLogFile(void* target, const char* bytes, size_t length) {
  auto& file = *static_cast<LogFile*>(target);
  file.Errno = WriteWhole(file.Fd, bytes, length);
  return file.Errno == 0;
}

// The first block starts the thread. A block is handed at once; the
// buffer given back is one the thread is done with.
char* HandLogFileBlock(void* target, char* filled, size_t length) {
  auto& file = *static_cast<LogFile*>(target);
  if (file.Writer == nullptr && !StartWriter(file)) return WriteLogFile(&file, filled, length) ? filled : nullptr;
  LogFileWriter& writer = *file.Writer;
  writer.Handed[writer.HandedPut++ % kRingSlots] = Block{filled, length};
  writer.Filled.release();
  writer.Empty.acquire();
  char* next = writer.Returned[writer.ReturnedTaken++ % kRingSlots];
  if (writer.Failure.load(std::memory_order_acquire) != 0) return nullptr;
  return next;
}

bool SettleLogFile(void* target) {
  auto& file = *static_cast<LogFile*>(target);
  if (file.Writer != nullptr) WaitForBlocks(file);
  return file.Errno == 0;
}

LogOutput LogFileOutput(LogFile& file) {
  if (!file.Tuning.WriterThread) return LogOutput{WriteLogFile, &file, nullptr, nullptr};
  return LogOutput{WriteLogFile, &file, HandLogFileBlock, SettleLogFile};
}

void RemoveTempLog(TempLogSlot& slot) {
  if (slot.Set.load(std::memory_order_acquire)) ::unlink(slot.Path);
}

namespace {

// Once every block is written: the new file replaces the log, or goes.
void ReplaceOrRemove(LogFile& file, bool whole) {
  StopDroppingOldLog(file);
  if (file.Fd < 0) return;
  if (::close(file.Fd) != 0 && file.Errno == 0) file.Errno = errno;
  file.Fd = -1;
  if (file.Errno == 0 && !whole) file.Errno = EIO;
  // The log's name may have been taken by something else meanwhile.
  if (file.Errno == 0) file.Errno = CheckLogPath(file.Path);
  if (file.Errno == 0 && ::rename(file.TempPath, file.Path) != 0) file.Errno = errno;
  if (file.Errno != 0) ::unlink(file.TempPath);
  // Only now: a signal between the rename and here removes a name that is gone.
  if (file.Slot != nullptr) file.Slot->Set.store(false, std::memory_order_release);
}

}  // namespace

void StartClosingLogFile(LogFile& file, bool whole) {
  if (file.Writer != nullptr) {
    EndWriter(file, whole);
  } else {
    ReplaceOrRemove(file, whole);
  }
}

int FinishClosingLogFile(LogFile& file) {
  JoinWriter(file);
  int error = file.Errno;
  Forget(file);
  return error;
}

}  // namespace meshpeek
