// The heap memory of one load, counted against its limit.
//
// Every block a load takes (the file image, the scene's pool chunks and
// arrays, the whole-scene records, working memory) goes through a budget, so
// that a load past its limit, or one the heap refuses, ends with code 4
// instead of ending the process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace meshpeek {

struct Prefaulter;

struct MemoryBudget {
  uint64_t Limit;   // 0: no limit
  uint64_t Taken;   // bytes taken and not given back
  bool Exhausted;   // a request was refused: the load fails with code 4
  Prefaulter* Ahead;  // faults in big blocks the load fills from their start; nullptr until one is taken
  bool Prefault;      // big blocks may be faulted in ahead by a helper thread (the load's I/O tuning asks for it)
};

// Blocks from this size up that are not zero-filled here are faulted in
// ahead of the load (platform/prefault.h), when the budget's Prefault is set.
constexpr size_t kPrefaultedBytes = size_t(256) << 10;

// `bytes` bytes, 16-aligned, zero-filled when `zeroed`; nullptr (and
// Exhausted set) when the limit or the heap refuses, or for 0 bytes. A big
// block that is not zero-filled is one the caller fills from its start: it is
// faulted in ahead of the caller's stores.
void* TakeBudgeted(MemoryBudget& budget, size_t bytes, bool zeroed = true);

// The same for a block whose caller faults it in itself (the file image,
// read in parts by several threads) or that needs no faulting in: neither
// zero-filled nor faulted in ahead.
void* TakeBudgetedUnfilled(MemoryBudget& budget, size_t bytes);

// Faults in ahead a block of the caller's own that the load fills from its
// start, as for a big block taken (nothing for one under kPrefaultedBytes,
// nor without the budget's Prefault).
// The block must stay until EndPrefaulting.
void FaultInAhead(MemoryBudget& budget, void* block, size_t bytes);

// Gives back a block of `bytes` bytes from TakeBudgeted (nullptr is ignored).
void GiveBackBudgeted(MemoryBudget& budget, void* block, size_t bytes);

// Ends the faulting in ahead: called before any block of the budget may be
// released elsewhere than through GiveBackBudgeted, and before the budget
// goes. The budget may take blocks again afterwards.
void EndPrefaulting(MemoryBudget& budget);

// Test hook: when set, the allocation with this 1-based number (counted over
// all budgets of the process since the hook was set) is refused as if the
// heap had no memory. 0 turns it off.
void FailAllocationNumber(uint64_t number);

}  // namespace meshpeek
