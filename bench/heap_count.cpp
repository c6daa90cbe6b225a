#include "heap_count.h"

#include <malloc.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

// The C library's allocator under its own names, which stay reachable when
// the program defines malloc and friends.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

// The bench is single-threaded; plain counters are enough. Blocks taken
// before the count and given back during it make the total negative.
bool Counting = false;
int64_t Live = 0;
int64_t Peak = 0;
int64_t Blocks = 0;  // blocks taken during the count

void* Taken(void* block) {
  if (Counting && block != nullptr) {
    Live += int64_t(malloc_usable_size(block));
    ++Blocks;
    if (Live > Peak) Peak = Live;
  }
  return block;
}

void Given(void* block) {
  if (Counting && block != nullptr) Live -= int64_t(malloc_usable_size(block));
}

}  // namespace

namespace bench3ds {

void StartHeapCount() {
  Live = 0;
  Peak = 0;
  Blocks = 0;
  Counting = true;
}

int64_t StopHeapCount() {
  Counting = false;
  return Peak;
}

int64_t HeapInUse() { return Live; }

int64_t HeapPeakSoFar() { return Peak; }

int64_t HeapBlocksTaken() { return Blocks; }

}  // namespace bench3ds

extern "C" {

void* malloc(std::size_t size) { return Taken(__libc_malloc(size)); }

void* calloc(std::size_t count, std::size_t size) { return Taken(__libc_calloc(count, size)); }

void* realloc(void* block, std::size_t size) {
  int64_t before = Counting && block != nullptr ? int64_t(malloc_usable_size(block)) : 0;
  void* moved = __libc_realloc(block, size);
  if (moved == nullptr && size != 0) return nullptr;  // failed: the old block stays
  Live -= before;  // moved, grown in place, or freed by a size of 0
  return Taken(moved);
}

void free(void* block) {
  Given(block);
  __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) { return Taken(__libc_memalign(alignment, size)); }

void* aligned_alloc(std::size_t alignment, std::size_t size) { return Taken(__libc_memalign(alignment, size)); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = Taken(__libc_memalign(alignment, size));
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}

void* valloc(std::size_t size) { return Taken(__libc_memalign(4096, size)); }

void* pvalloc(std::size_t size) { return Taken(__libc_memalign(4096, (size + 4095) & ~std::size_t{4095})); }

}  // extern "C"
