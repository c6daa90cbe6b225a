// Fresh memory faulted in ahead of the load. A big block the load is about
// to fill from its start (the file image, a vertex or key list, a pool
// chunk) costs the load one page fault per page; a helper thread of the
// load's own faults the pages in first, beside the load, so that the load's
// stores find them in place. It changes no byte of memory: the kernel fills
// the pages with zeros, as the load's own first store would have it do.
#pragma once

#include <cstddef>

namespace meshpeek {

struct Prefaulter;

// Hands [block, block + bytes) to the helper, which is started on first use
// (`helper` is set then). Nothing happens when no helper can be had, or on a
// system that cannot fault memory in ahead.
void PrefaultAhead(Prefaulter*& helper, void* block, size_t bytes);

// Before `block` is released: the helper drops what it has left of it and,
// if it is faulting in a piece of it, that piece is finished on return.
void StopPrefaulting(Prefaulter* helper, const void* block);

// Ends the helper (nullptr is ignored) and sets `helper` to nullptr: on
// return, it touches no memory any more.
void EndPrefaulter(Prefaulter*& helper);

// Whether [block, block + bytes) is fresh from the system: its last whole
// page was never touched. False for memory the heap hands out again, and for
// a block of less than one whole page.
bool IsFreshMemory(void* block, size_t bytes);

// Faults in the whole pages of [block, block + bytes) on the calling thread,
// when the block is fresh from the system (its last page was never touched);
// for a thread that has time to spare before another thread fills the block.
void FaultInFresh(void* block, size_t bytes);

}  // namespace meshpeek
