#include "memory_budget.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "prefault.h"

namespace meshpeek {

namespace {

// The test hook's state: constant in production (0), and atomic so that a
// hooked test may load on several threads.
std::atomic<uint64_t> FailingNumber{0};
std::atomic<uint64_t> AllocationsSinceHook{0};

bool HookRefuses() {
  if (FailingNumber.load(std::memory_order_relaxed) == 0) return false;
  return AllocationsSinceHook.fetch_add(1, std::memory_order_relaxed) + 1 == FailingNumber.load(std::memory_order_relaxed);
}

void* TakeBlock(MemoryBudget& budget, size_t bytes) {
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
  budget.Taken += bytes;
  return block;
}

}  // namespace

void* TakeBudgeted(MemoryBudget& budget, size_t bytes, bool zeroed) {
  void* block = TakeBlock(budget, bytes);
  if (block == nullptr) return nullptr;
  if (zeroed) {
    std::memset(block, 0, bytes);
  } else {
    FaultInAhead(budget, block, bytes);
  }
  return block;
}

void* TakeBudgetedUnfilled(MemoryBudget& budget, size_t bytes) { return TakeBlock(budget, bytes); }

void FaultInAhead(MemoryBudget& budget, void* block, size_t bytes) {
  if (budget.Prefault && bytes >= kPrefaultedBytes) PrefaultAhead(budget.Ahead, block, bytes);
}

void GiveBackBudgeted(MemoryBudget& budget, void* block, size_t bytes) {
  if (block == nullptr) return;
  StopPrefaulting(budget.Ahead, block);
  std::free(block);
  budget.Taken -= bytes < budget.Taken ? bytes : budget.Taken;
}

void EndPrefaulting(MemoryBudget& budget) { EndPrefaulter(budget.Ahead); }

void FailAllocationNumber(uint64_t number) {
  AllocationsSinceHook.store(0, std::memory_order_relaxed);
  FailingNumber.store(number, std::memory_order_relaxed);
}

}  // namespace meshpeek
