#include "build.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace meshpeek {

// A scene's pool is an arena (platform/arena.h) whose first block the scene
// itself opens, so that a scene of many small objects costs a few
// allocations rather than one per record; its blocks go with the scene.
//
// Pool blocks carry no header: they start 8 bytes past a multiple of 16,
// while heap blocks of their own are taken 16-aligned, so a block's address
// tells ReleaseMemory which it is. Every pointer a scene holds to a heap
// block, and the scene's pointer to its first arena block, is the block's
// start, so that leak checkers count a scene kept to the end as reachable.
//
// Under AddressSanitizer everything in the arena but the blocks handed out
// is poisoned, with 16 bytes between blocks, and a replaced block is
// poisoned again: a write past a pool block, or through a stale pointer to
// one, is caught as for a heap block.

namespace {

constexpr size_t kPooledBytes = 1024;  // larger arrays are heap blocks of their own
constexpr size_t kFirstChunkBytes = 4096;
constexpr size_t kLargestChunkBytes = 256 * 1024;
constexpr uintptr_t kPoolMark = 8;  // a pool block's address modulo 16
constexpr size_t kSceneRoom = (sizeof(Scene) + 15) & ~size_t{15};

// Blocks of the budget are 16-aligned whatever the heap's own alignment: the
// pool's marks depend on it.
void* NewBlock(SceneBuilder& build, uint32_t count, uint32_t size, bool zeroed) {
  if (count == 0) return nullptr;
  size_t bytes = size_t(count) * size;
  if (build.Pool.First == nullptr || bytes > kPooledBytes) return TakeBudgeted(build.Budget, bytes, zeroed);
  void* block = ArenaAllocate(build.Pool, build.Budget, bytes);
  if (zeroed && block != nullptr) std::memset(block, 0, bytes);
  return block;
}

bool IsPooled(const void* block) { return (reinterpret_cast<uintptr_t>(block) & 15) == kPoolMark; }

}  // namespace

void* NewZeroed(SceneBuilder& build, uint32_t count, uint32_t size) { return NewBlock(build, count, size, true); }

void* NewUnfilled(SceneBuilder& build, uint32_t count, uint32_t size) { return NewBlock(build, count, size, false); }

// A pool block stays in its arena block until the scene is released.
void ReleaseMemory(SceneBuilder& build, void* block, size_t bytes) {
  if (block == nullptr) return;
  if (IsPooled(block)) {
    PoisonArena(block, bytes);
    return;
  }
  GiveBackBudgeted(build.Budget, block, bytes);
}

void ReleaseMemory(void* block, size_t bytes) {
  if (block == nullptr) return;
  if (IsPooled(block)) {
    PoisonArena(block, bytes);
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

// Pool blocks of up to kPooledBytes never need a block of their own.
static_assert(kPooledBytes + 16 <= 2 * kFirstChunkBytes / 4, "pool blocks share the arena's blocks");
static_assert(kSceneRoom + sizeof(ArenaBlock) + kPoolMark + 256 <= kFirstChunkBytes, "the scene opens its first chunk");

Scene* NewScene(SceneBuilder& build) {
  build.MemoryUsed += kSceneAmount;
  Arena& pool = build.Pool;
  pool = Arena{};
  pool.LargestBlockBytes = kLargestChunkBytes;
  pool.Offset = kPoolMark;
  pool.Guarded = true;
  void* chunk = OpenArena(pool, build.Budget, kFirstChunkBytes, kSceneRoom);
  if (chunk == nullptr) return build.CurrentScene = nullptr;
  return build.CurrentScene = new (chunk) Scene{};
}

void EndScenePool(SceneBuilder& build) { build.Pool = Arena{}; }

void ReleaseScenePool(Scene* scene) {
  auto* first = reinterpret_cast<ArenaBlock*>(reinterpret_cast<char*>(scene) + kSceneRoom);
  ReleaseArenaBlocks(nullptr, first, kSceneRoom);
}

namespace {

// The list rule shared by the five kinds: count, link behind the latest record
// (or become the head), zero-fill, account.
template <typename Record>
Record* Append(SceneBuilder& build, uint16_t& count, Record*& head, Record* current, uint32_t amount) {
  if (count >= kMaxRecords || build.Pool.First == nullptr) return nullptr;  // records are made during a load only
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
