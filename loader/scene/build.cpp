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

namespace meshpeek {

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

namespace {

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

// Carving starts 8 bytes into the room after a chunk's link, and every room
// taken is a multiple of 16, so every pool block is 8 past a multiple of 16.
void StartCarving(ScenePool& pool, PoolChunk* chunk, char* end) {
  pool.Cursor = reinterpret_cast<char*>(chunk + 1) + kPoolMark;
  pool.End = end;
  Poison(pool.Cursor, size_t(pool.End - pool.Cursor));
}

// A further chunk with room for at least `room` bytes; it follows the head.
// Blocks of the budget are 16-aligned whatever the heap's own alignment: the
// pool's marks depend on it.
bool AddPoolChunk(SceneBuilder& build, size_t room) {
  ScenePool& pool = build.Pool;
  size_t size = std::max(pool.NextChunkBytes, sizeof(PoolChunk) + kPoolMark + room);
  auto* chunk = static_cast<PoolChunk*>(TakeBudgeted(build.Budget, size, false));
  if (chunk == nullptr) return false;
  pool.NextChunkBytes = std::min(2 * pool.NextChunkBytes, kLargestChunkBytes);
  chunk->Next = pool.Head->Next;
  pool.Head->Next = chunk;
  StartCarving(pool, chunk, reinterpret_cast<char*>(chunk) + size);
  return true;
}

void* TakePooled(SceneBuilder& build, size_t bytes) {
  ScenePool& pool = build.Pool;
  size_t room = ((bytes + 15) & ~size_t{15}) + kRedZone;
  if (room > size_t(pool.End - pool.Cursor) && !AddPoolChunk(build, room)) return nullptr;
  char* block = pool.Cursor;
  pool.Cursor += room;
  Unpoison(block, bytes);
  return block;
}

void* NewBlock(SceneBuilder& build, uint32_t count, uint32_t size, bool zeroed) {
  if (count == 0) return nullptr;
  size_t bytes = size_t(count) * size;
  if (build.Pool.Head == nullptr || bytes > kPooledBytes) return TakeBudgeted(build.Budget, bytes, zeroed);
  void* block = TakePooled(build, bytes);
  if (zeroed && block != nullptr) std::memset(block, 0, bytes);
  return block;
}

bool IsPooled(const void* block) { return (reinterpret_cast<uintptr_t>(block) & 15) == kPoolMark; }

}  // namespace

void* NewZeroed(SceneBuilder& build, uint32_t count, uint32_t size) { return NewBlock(build, count, size, true); }

void* NewUnfilled(SceneBuilder& build, uint32_t count, uint32_t size) { return NewBlock(build, count, size, false); }

// A pool block stays in its chunk until the scene is released.
void ReleaseMemory(SceneBuilder& build, void* block, size_t bytes) {
  if (block == nullptr) return;
  if (IsPooled(block)) {
    Poison(block, bytes);
    return;
  }
  GiveBackBudgeted(build.Budget, block, bytes);
}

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

Scene* NewScene(SceneBuilder& build) {
  build.MemoryUsed += kSceneAmount;
  char* chunk = static_cast<char*>(TakeBudgeted(build.Budget, kFirstChunkBytes, false));
  if (chunk == nullptr) return build.CurrentScene = nullptr;
  ScenePool& pool = build.Pool;
  pool.Head = reinterpret_cast<PoolChunk*>(chunk + kSceneRoom);
  pool.Head->Next = nullptr;
  StartCarving(pool, pool.Head, chunk + kFirstChunkBytes);
  pool.NextChunkBytes = 2 * kFirstChunkBytes;
  return build.CurrentScene = new (chunk) Scene{};
}

void EndScenePool(SceneBuilder& build) { build.Pool = ScenePool{}; }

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
Record* Append(SceneBuilder& build, uint16_t& count, Record*& head, Record* current, uint32_t amount) {
  if (count >= kMaxRecords || build.Pool.Head == nullptr) return nullptr;  // records are made during a load only
  Record* record = NewArray<Record>(build, 1);
  if (record == nullptr) return nullptr;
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
  build.MemoryUsed += amount;
  return record;
}

}  // namespace

MeshObject* AppendObject(SceneBuilder& build, MeshObject* current) {
  Scene& scene = *build.CurrentScene;
  return Append(build, scene.ObjectCount, scene.FirstObject, current, kObjectAmount);
}
Material* AppendMaterial(SceneBuilder& build, Material* current) {
  Scene& scene = *build.CurrentScene;
  return Append(build, scene.MaterialCount, scene.FirstMaterial, current, kMaterialAmount);
}
Camera* AppendCamera(SceneBuilder& build, Camera* current) {
  Scene& scene = *build.CurrentScene;
  return Append(build, scene.CameraCount, scene.FirstCamera, current, kCameraAmount);
}
Light* AppendLight(SceneBuilder& build, Light* current) {
  Scene& scene = *build.CurrentScene;
  return Append(build, scene.LightCount, scene.FirstLight, current, kLightAmount);
}
Track* AppendTrack(SceneBuilder& build, Track* current) {
  Scene& scene = *build.CurrentScene;
  return Append(build, scene.TrackCount, scene.FirstTrack, current, kTrackAmount);
}

void StoreName(char* field, int capacity, const char* text, uint32_t length) {
  uint32_t kept = length < uint32_t(capacity) ? length : uint32_t(capacity);
  std::memset(field, 0, size_t(capacity) + 1);
  std::memcpy(field, text, kept);
}

}  // namespace meshpeek
