#include "build.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define L3DS_POISON_POOL 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define L3DS_POISON_POOL 1
#endif
#endif
#ifdef L3DS_POISON_POOL
#include <sanitizer/asan_interface.h>
#endif

namespace l3ds {

Scene* CurrentScene = nullptr;
uint32_t MemoryUsed = 0;

namespace {

void* CheckedBlock(void* block) {
  if (block == nullptr) {
    std::fputs("3DS loader: out of memory\n", stderr);
    std::abort();
  }
  return block;
}

// A scene's pool: its records and small arrays are carved out of a few big
// heap blocks (pool chunks), released with the scene, so that a scene of
// many small objects costs a few allocations rather than one per record.
// The scene itself opens its first chunk.
//
// Pool blocks carry no header: they start 8 bytes past a multiple of 16,
// while heap blocks of their own are taken 16-aligned, so a block's address
// tells ReleaseMemory which it is. Every pointer a scene holds to a heap
// block, and the scene's pointer to its first chunk, is the block's start,
// so that leak checkers count a scene kept to the end as reachable.
//
// Under AddressSanitizer everything in a chunk but the blocks handed out is
// poisoned, with 16 bytes between blocks, and a replaced block is poisoned
// again: a write past a pool block, or through a stale pointer to one, is
// caught as for a heap block.
struct alignas(16) PoolChunk {
  PoolChunk* Next;
};

constexpr size_t kPooledBytes = 1024;  // larger arrays are heap blocks of their own
constexpr size_t kFirstChunkBytes = 4096;
constexpr size_t kLargestChunkBytes = 256 * 1024;
constexpr uintptr_t kPoolMark = 8;  // a pool block's address modulo 16
constexpr size_t kSceneRoom = (sizeof(Scene) + 15) & ~size_t{15};

#ifdef L3DS_POISON_POOL
constexpr size_t kRedZone = 16;
void Poison(const void* at, size_t bytes) { __asan_poison_memory_region(at, bytes); }
void Unpoison(const void* at, size_t bytes) { __asan_unpoison_memory_region(at, bytes); }
#else
constexpr size_t kRedZone = 0;
void Poison(const void*, size_t) {}
void Unpoison(const void*, size_t) {}
#endif

// The pool of the scene being loaded; none outside a load.
PoolChunk* PoolHead = nullptr;
char* PoolCursor = nullptr;
char* PoolEnd = nullptr;
size_t NextChunkBytes = kFirstChunkBytes;

// Carving starts 8 bytes into the room after a chunk's link, and every room
// taken is a multiple of 16, so every pool block is 8 past a multiple of 16.
void StartCarving(PoolChunk* chunk, char* end) {
  PoolCursor = reinterpret_cast<char*>(chunk + 1) + kPoolMark;
  PoolEnd = end;
  Poison(PoolCursor, size_t(PoolEnd - PoolCursor));
}

// 16-aligned whatever the heap's own alignment: the pool's marks depend on
// it. The size is exact (posix_memalign, unlike aligned_alloc, takes any), so
// that a sanitizer sees a write one byte past a heap array.
void* TakeAligned(size_t bytes) {
  void* block = nullptr;
  return CheckedBlock(::posix_memalign(&block, 16, bytes) == 0 ? block : nullptr);
}

// A further chunk with room for at least `room` bytes; it follows the head.
void AddPoolChunk(size_t room) {
  size_t size = std::max(NextChunkBytes, sizeof(PoolChunk) + kPoolMark + room);
  NextChunkBytes = std::min(2 * NextChunkBytes, kLargestChunkBytes);
  auto* chunk = static_cast<PoolChunk*>(TakeAligned(size));
  chunk->Next = PoolHead->Next;
  PoolHead->Next = chunk;
  StartCarving(chunk, reinterpret_cast<char*>(chunk) + size);
}

void* TakePooled(size_t bytes) {
  size_t room = ((bytes + 15) & ~size_t{15}) + kRedZone;
  if (size_t(PoolEnd - PoolCursor) < room) AddPoolChunk(room);
  char* block = PoolCursor;
  PoolCursor += room;
  Unpoison(block, bytes);
  return block;
}

void* TakeFromHeap(size_t bytes, bool zeroed) {
  void* block = TakeAligned(bytes);
  if (zeroed) std::memset(block, 0, bytes);
  return block;
}

void* NewBlock(uint32_t count, uint32_t size, bool zeroed) {
  if (count == 0) return nullptr;
  size_t bytes = size_t(count) * size;
  if (PoolHead == nullptr || bytes > kPooledBytes) return TakeFromHeap(bytes, zeroed);
  void* block = TakePooled(bytes);
  if (zeroed) std::memset(block, 0, bytes);
  return block;
}

bool IsPooled(const void* block) { return (reinterpret_cast<uintptr_t>(block) & 15) == kPoolMark; }

}  // namespace

void* NewZeroed(uint32_t count, uint32_t size) { return NewBlock(count, size, true); }

void* NewUnfilled(uint32_t count, uint32_t size) { return NewBlock(count, size, false); }

// A pool block stays in its chunk until the scene is released.
void ReleaseMemory(void* block, size_t bytes) {
  if (block == nullptr) return;
  if (IsPooled(block)) {
    Poison(block, bytes);
    return;
  }
  std::free(block);
}

static_assert(alignof(Scene) <= 16 && alignof(MeshObject) <= 8 && alignof(Material) <= 8 && alignof(Camera) <= 8 &&
                  alignof(Light) <= 8 && alignof(Track) <= 8 && alignof(Face) <= 8 && alignof(Vertex) <= 8 &&
                  alignof(PositionKey) <= 8 && alignof(RotationKey) <= 8 && alignof(MorphKey) <= 8,
              "pool blocks are 8-aligned");
// Records are always pooled (they are made only during a load), so that
// releasing a scene need not visit them.
static_assert(sizeof(MeshObject) <= kPooledBytes && sizeof(Material) <= kPooledBytes &&
                  sizeof(Camera) <= kPooledBytes && sizeof(Light) <= kPooledBytes && sizeof(Track) <= kPooledBytes,
              "records are blocks of their scene's pool");

static_assert(kSceneRoom + sizeof(PoolChunk) + kPoolMark + 256 <= kFirstChunkBytes, "the scene opens its first chunk");

Scene* NewScene() {
  MemoryUsed += kSceneAmount;
  char* chunk = static_cast<char*>(TakeAligned(kFirstChunkBytes));
  PoolHead = reinterpret_cast<PoolChunk*>(chunk + kSceneRoom);
  PoolHead->Next = nullptr;
  StartCarving(PoolHead, chunk + kFirstChunkBytes);
  NextChunkBytes = 2 * kFirstChunkBytes;
  return new (chunk) Scene{};
}

void EndScenePool() {
  PoolHead = nullptr;
  PoolCursor = PoolEnd = nullptr;
}

void ReleaseScenePool(Scene* scene) {
  auto* head = reinterpret_cast<PoolChunk*>(reinterpret_cast<char*>(scene) + kSceneRoom);
  PoolChunk* chunk = head->Next;
  std::free(scene);  // the first chunk; the heap takes poisoned bytes back as freed
  while (chunk != nullptr) {
    PoolChunk* next = chunk->Next;
    std::free(chunk);
    chunk = next;
  }
}

namespace {

// The list rule shared by the five kinds: count, link behind the latest record
// (or become the head), zero-fill, account.
template <typename Record>
Record* Append(uint16_t& count, Record*& head, Record* current, uint32_t amount) {
  if (count >= kMaxRecords || PoolHead == nullptr) return nullptr;  // records are made during a load only
  Record* record = NewArray<Record>(1);
  ++count;
  if (count == 1) {
    head = record;
  } else {
    if (current == nullptr) {  // cannot happen within one load; keep the list whole anyway
      current = head;
      while (current->Next != nullptr) current = current->Next;
    }
    current->Next = record;
  }
  MemoryUsed += amount;
  return record;
}

}  // namespace

MeshObject* AppendObject(MeshObject* current) {
  return Append(CurrentScene->ObjectCount, CurrentScene->FirstObject, current, kObjectAmount);
}
Material* AppendMaterial(Material* current) {
  return Append(CurrentScene->MaterialCount, CurrentScene->FirstMaterial, current, kMaterialAmount);
}
Camera* AppendCamera(Camera* current) {
  return Append(CurrentScene->CameraCount, CurrentScene->FirstCamera, current, kCameraAmount);
}
Light* AppendLight(Light* current) {
  return Append(CurrentScene->LightCount, CurrentScene->FirstLight, current, kLightAmount);
}
Track* AppendTrack(Track* current) {
  return Append(CurrentScene->TrackCount, CurrentScene->FirstTrack, current, kTrackAmount);
}

void StoreName(char* field, int capacity, const char* text, uint32_t length) {
  uint32_t kept = length < uint32_t(capacity) ? length : uint32_t(capacity);
  std::memset(field, 0, size_t(capacity) + 1);
  std::memcpy(field, text, kept);
}

}  // namespace l3ds
