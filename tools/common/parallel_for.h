// The tools' one way of spreading work over threads.
#pragma once

#include <cstddef>
#include <functional>

namespace meshpeek::tools {

// The cores of the machine, at least 1.
unsigned CoreCount();

// Calls work(i) once for every i in [0, count), on up to `threads` threads
// at once (0 counts as 1), the calling thread being one of them; returns
// when all calls have returned. The indices are taken in increasing order,
// so that work(i) may wait for what calls of smaller indices publish. When a
// call throws, no further index is taken, and once the running calls have
// returned the first exception is thrown here. A thread that cannot be had
// (no memory, the system's limit) is done without: the others take its
// share.
void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& work);

}  // namespace meshpeek::tools
