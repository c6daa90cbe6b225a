#include "memory_budget.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define L3DS_POISON_TAIL 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define L3DS_POISON_TAIL 1
#endif
#endif
#ifdef L3DS_POISON_TAIL
#include <sanitizer/asan_interface.h>
#endif

namespace l3ds {

namespace {

// The test hook's state: constant in production (0), and atomic so that a
// hooked test may load on several threads.
std::atomic<uint64_t> FailingNumber{0};
std::atomic<uint64_t> AllocationsSinceHook{0};

bool HookRefuses() {
  if (FailingNumber.load(std::memory_order_relaxed) == 0) return false;
  return AllocationsSinceHook.fetch_add(1, std::memory_order_relaxed) + 1 == FailingNumber.load(std::memory_order_relaxed);
}

}  // namespace

void* TakeBudgeted(MemoryBudget& budget, size_t bytes, bool zeroed) {
  if (bytes == 0 || budget.Exhausted) return nullptr;
  if (budget.Limit != 0 && bytes > budget.Limit - (budget.Taken < budget.Limit ? budget.Taken : budget.Limit)) {
    budget.Exhausted = true;
    return nullptr;
  }
  void* block = nullptr;
  // 16-aligned whatever the heap's own alignment; the size is exact, so that
  // a sanitizer sees a write one byte past the block.
  if (HookRefuses() || ::posix_memalign(&block, 16, bytes) != 0) {
    budget.Exhausted = true;
    return nullptr;
  }
  if (zeroed) std::memset(block, 0, bytes);
  budget.Taken += bytes;
  return block;
}

bool ChargeBudgeted(MemoryBudget& budget, size_t bytes) {
  if (budget.Exhausted) return false;
  if ((budget.Limit != 0 && bytes > budget.Limit - (budget.Taken < budget.Limit ? budget.Taken : budget.Limit)) ||
      HookRefuses()) {
    budget.Exhausted = true;
    return false;
  }
  budget.Taken += bytes;
  return true;
}

namespace {

size_t WholePages(size_t bytes) {
  const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

// The mapping is taken 2 MiB larger and cut to a 2 MiB boundary: the kernel
// gives huge pages only to whole aligned 2 MiB spans of a mapping. The tail
// past the last whole span keeps small pages, so no huge page is half used.
void* MapLarge(size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX - 2 * kHugePageBytes) return nullptr;
  const size_t length = WholePages(bytes);
  const size_t wide = length + kHugePageBytes;
  void* mapped = ::mmap(nullptr, wide, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
  if (aligned != start) ::munmap(mapped, aligned - start);
  const uintptr_t end = start + wide;
  if (end != aligned + length) ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);  // advice only: small pages if refused
#ifdef L3DS_POISON_TAIL
  // AddressSanitizer sees a read past the block as for a heap block.
  __asan_poison_memory_region(reinterpret_cast<char*>(aligned) + bytes, length - bytes);
#endif
  return reinterpret_cast<void*>(aligned);
}

void UnmapLarge(void* block, size_t bytes) {
  if (block == nullptr) return;
#ifdef L3DS_POISON_TAIL
  __asan_unpoison_memory_region(block, WholePages(bytes));  // the addresses may be mapped again
#endif
  ::munmap(block, WholePages(bytes));
}

void GiveBackBudgeted(MemoryBudget& budget, void* block, size_t bytes) {
  if (block == nullptr) return;
  std::free(block);
  budget.Taken -= bytes < budget.Taken ? bytes : budget.Taken;
}

void FailAllocationNumber(uint64_t number) {
  AllocationsSinceHook.store(0, std::memory_order_relaxed);
  FailingNumber.store(number, std::memory_order_relaxed);
}

}  // namespace l3ds
