// Heap accounting of the bench program. The program defines malloc and
// friends (on top of the C library's allocator, which still hands out every
// block); while a count runs, each block taken or given back moves a running
// total by the block's usable size, and the total's peak is kept. Outside a
// count the replacement only forwards the call, so timed loads pay one test.
#pragma once

#include <cstdint>

namespace bench3ds {

// Starts a count at 0.
void StartHeapCount();

// Ends the count and returns the highest total it reached: the most heap
// memory (usable sizes; allocator headers excluded) held at one time beyond
// what was held when the count started.
int64_t StopHeapCount();

// The total now (blocks held beyond the count's start) and the highest
// since the count started, without ending it.
int64_t HeapInUse();
int64_t HeapPeakSoFar();

// The blocks taken (malloc, calloc, realloc and the aligned kinds) since
// the count started.
int64_t HeapBlocksTaken();

}  // namespace bench3ds
