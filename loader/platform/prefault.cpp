#include "prefault.h"

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <exception>
#include <thread>

namespace meshpeek {

namespace {

// Pieces small enough that a block being released waits little for the
// piece in progress, and that the load's own mappings (a piece holds the
// address space's lock; 1 MiB pieces held it for 0.4 ms, and the load's
// mmap calls waited) wait little for it; big enough that a piece costs one
// system call among dozens of page faults.
constexpr size_t kPieceBytes = size_t(128) << 10;
// More blocks waiting than this are left to the load's own faults: the
// helper is then far behind anyway.
constexpr int kMostWaiting = 32;

struct Job {
  const char* Block;  // the block as it was handed: the key of StopPrefaulting
  char* Next;         // the first page not yet faulted in
  char* End;          // past the last whole page of the block
};

}  // namespace

struct Prefaulter {
  std::mutex Lock;
  std::condition_variable Wake;  // a job was handed, or the helper ends
  std::condition_variable Done;  // the piece in progress was finished
  Job Waiting[kMostWaiting];
  int WaitingCount = 0;
  const char* Busy = nullptr;  // the block of the piece in progress
  bool Ending = false;
  bool Unsupported = false;    // the system cannot fault in ahead
  std::thread Thread;
};

namespace {

size_t PageBytes() {
  long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? size_t(page) : 4096;
}

void DropJob(Prefaulter& helper, int index) {
  for (int i = index + 1; i < helper.WaitingCount; ++i) helper.Waiting[i - 1] = helper.Waiting[i];
  --helper.WaitingCount;
}

// Faults in [from, from + bytes) as the first store to each page would;
// false when the system has no way to.
bool FaultIn(char* from, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  if (::madvise(from, bytes, MADV_POPULATE_WRITE) == 0) return true;
  return errno != EINVAL && errno != ENOSYS;
#else
  (void)from, (void)bytes;
  return false;
#endif
}

void Serve(Prefaulter* helperPointer) {
  Prefaulter& helper = *helperPointer;
  std::unique_lock<std::mutex> lock(helper.Lock);
  for (;;) {
    helper.Wake.wait(lock, [&] { return helper.Ending || helper.WaitingCount > 0; });
    if (helper.Ending) return;
    Job& job = helper.Waiting[0];
    char* from = job.Next;
    size_t bytes = size_t(job.End - from) < kPieceBytes ? size_t(job.End - from) : kPieceBytes;
    job.Next += bytes;
    helper.Busy = job.Block;
    if (job.Next == job.End) DropJob(helper, 0);
    lock.unlock();
    bool supported = FaultIn(from, bytes);
    lock.lock();
    helper.Busy = nullptr;
    helper.Done.notify_all();
    if (!supported) {
      helper.Unsupported = true;
      helper.WaitingCount = 0;
    }
  }
}

Prefaulter* StartHelper() {
  auto* helper = new (std::nothrow) Prefaulter;
  if (helper == nullptr) return nullptr;
  try {
    helper->Thread = std::thread(Serve, helper);
  } catch (const std::exception&) {  // no thread to be had, or no memory for one
    delete helper;
    return nullptr;
  }
  return helper;
}

// Memory the heap hands out again is in place already: only a block whose
// last page was never touched (fresh from the system) is worth a helper.
// Only Linux's mincore is asked: elsewhere its vector's type differs, and
// nothing can fault memory in ahead anyway.
bool IsFresh(uintptr_t lastPage, size_t page) {
#ifdef __linux__
  unsigned char resident = 0;
  return ::mincore(reinterpret_cast<void*>(lastPage), page, &resident) == 0 && (resident & 1) == 0;
#else
  (void)lastPage, (void)page;
  return false;
#endif
}

// The whole pages of a block, when its last page is fresh; false otherwise.
bool FreshPages(void* block, size_t bytes, uintptr_t& first, uintptr_t& end) {
  const size_t page = PageBytes();
  first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~uintptr_t(page - 1);
  end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~uintptr_t(page - 1);
  return end > first && IsFresh(end - page, page);
}

}  // namespace

void PrefaultAhead(Prefaulter*& helper, void* block, size_t bytes) {
  uintptr_t first, end;
  if (!FreshPages(block, bytes, first, end)) return;
  if (helper == nullptr && (helper = StartHelper()) == nullptr) return;
  std::lock_guard<std::mutex> lock(helper->Lock);
  if (helper->Unsupported || helper->WaitingCount == kMostWaiting) return;
  helper->Waiting[helper->WaitingCount++] =
      Job{static_cast<const char*>(block), reinterpret_cast<char*>(first), reinterpret_cast<char*>(end)};
  helper->Wake.notify_one();
}

void StopPrefaulting(Prefaulter* helper, const void* block) {
  if (helper == nullptr) return;
  std::unique_lock<std::mutex> lock(helper->Lock);
  for (int i = helper->WaitingCount - 1; i >= 0; --i) {
    if (helper->Waiting[i].Block == block) DropJob(*helper, i);
  }
  helper->Done.wait(lock, [&] { return helper->Busy != block; });
}

void EndPrefaulter(Prefaulter*& helper) {
  if (helper == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(helper->Lock);
    helper->Ending = true;
    helper->Wake.notify_one();
  }
  helper->Thread.join();
  delete helper;
  helper = nullptr;
}

bool IsFreshMemory(void* block, size_t bytes) {
  uintptr_t first, end;
  return FreshPages(block, bytes, first, end);
}

void FaultInFresh(void* block, size_t bytes) {
  uintptr_t first, end;
  if (FreshPages(block, bytes, first, end)) FaultIn(reinterpret_cast<char*>(first), size_t(end - first));
}

}  // namespace meshpeek
