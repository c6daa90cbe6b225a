// Heap accounting of the bench program: every malloc-family call of the
// process (the loader's, the C++ runtime's) goes through the bench's own
// malloc, which adds the block's usable size to a live total and tracks its
// peak. The blocks themselves come from the C library's allocator.
#pragma once

#include <cstddef>

namespace bench3ds {

// Bytes held in heap blocks right now (usable sizes, so allocator rounding
// counts; the allocator's own headers do not).
std::size_t HeapLive();

// Restarts the peak at the live total, and returns the highest live total
// since the previous call.
std::size_t TakeHeapPeak();

}  // namespace bench3ds
