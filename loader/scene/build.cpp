#include "build.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Every block the loader hands out follows this header, which tells
// ReleaseMemory whether the block is a heap block of its own or part of its
// scene's pool.
struct alignas(16) BlockHeader {
  uint32_t Pooled;
};
constexpr size_t kHeaderBytes = sizeof(BlockHeader);

// A scene's pool: its records and small arrays are carved out of a few big
// heap blocks (pool chunks), released with the scene, so that a scene of
// many small objects costs a few allocations rather than one per record.
// Under AddressSanitizer everything in a chunk but the blocks handed out is
// poisoned, so that a write past a pooled block is caught as past a heap block.
struct alignas(16) PoolChunk {
  PoolChunk* Next;
};

constexpr size_t kPooledBytes = 1024;  // larger arrays are heap blocks of their own
constexpr size_t kFirstChunkBytes = 4096;
constexpr size_t kLargestChunkBytes = 256 * 1024;

// The pool of the scene being loaded; none outside a load.
PoolChunk* PoolHead = nullptr;
char* PoolCursor = nullptr;
char* PoolEnd = nullptr;
size_t NextChunkBytes = kFirstChunkBytes;

#ifdef L3DS_POISON_POOL
void Poison(const void* at, size_t bytes) { __asan_poison_memory_region(at, bytes); }
void Unpoison(const void* at, size_t bytes) { __asan_unpoison_memory_region(at, bytes); }
#else
void Poison(const void*, size_t) {}
void Unpoison(const void*, size_t) {}
#endif

// A chunk of at least `bytes` after its own header; the first becomes the
// head, which the scene's address leads back to, later ones follow it.
void AddPoolChunk(size_t bytes) {
  size_t size = std::max(NextChunkBytes, sizeof(PoolChunk) + bytes);
  NextChunkBytes = std::min(2 * NextChunkBytes, kLargestChunkBytes);
  auto* chunk = static_cast<PoolChunk*>(CheckedBlock(std::malloc(size)));
  if (PoolHead == nullptr) {
    chunk->Next = nullptr;
    PoolHead = chunk;
  } else {
    chunk->Next = PoolHead->Next;
    PoolHead->Next = chunk;
  }
  PoolCursor = reinterpret_cast<char*>(chunk + 1);
  PoolEnd = reinterpret_cast<char*>(chunk) + size;
  Poison(PoolCursor, size_t(PoolEnd - PoolCursor));
}

BlockHeader* TakePooled(size_t bytes) {
  size_t room = kHeaderBytes + ((bytes + 15) & ~size_t{15});
  if (size_t(PoolEnd - PoolCursor) < room) AddPoolChunk(room);
  auto* header = reinterpret_cast<BlockHeader*>(PoolCursor);
  PoolCursor += room;
  Unpoison(header, kHeaderBytes + bytes);
  header->Pooled = 1;
  Poison(header, kHeaderBytes);
  return header;
}

BlockHeader* TakeFromHeap(size_t bytes, bool zeroed) {
  void* block = zeroed ? std::calloc(1, kHeaderBytes + bytes) : std::malloc(kHeaderBytes + bytes);
  auto* header = static_cast<BlockHeader*>(CheckedBlock(block));
  header->Pooled = 0;
  return header;
}

void* NewBlock(uint32_t count, uint32_t size, bool zeroed) {
  if (count == 0) return nullptr;
  size_t bytes = size_t(count) * size;
  if (PoolHead != nullptr && bytes <= kPooledBytes) {
    void* block = TakePooled(bytes) + 1;
    if (zeroed) std::memset(block, 0, bytes);
    return block;
  }
  return TakeFromHeap(bytes, zeroed) + 1;
}

}  // namespace

void* NewZeroed(uint32_t count, uint32_t size) { return NewBlock(count, size, true); }

void* NewUnfilled(uint32_t count, uint32_t size) { return NewBlock(count, size, false); }

// A pooled block stays in its chunk until the scene is released.
void ReleaseMemory(void* block) {
  if (block == nullptr) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  Unpoison(header, kHeaderBytes);
  if (header->Pooled) {
    Poison(header, kHeaderBytes);
    return;
  }
  std::free(header);
}

static_assert(sizeof(Scene) <= kPooledBytes, "the scene is the first block of its pool");
// Records are always pooled (they are made only during a load), so that
// releasing a scene need not visit them.
static_assert(sizeof(MeshObject) <= kPooledBytes && sizeof(Material) <= kPooledBytes &&
                  sizeof(Camera) <= kPooledBytes && sizeof(Light) <= kPooledBytes && sizeof(Track) <= kPooledBytes,
              "records are blocks of their scene's pool");

Scene* NewScene() {
  MemoryUsed += kSceneAmount;
  PoolHead = nullptr;
  NextChunkBytes = kFirstChunkBytes;
  AddPoolChunk(kHeaderBytes + sizeof(Scene));
  return NewArray<Scene>(1);  // the first block of the head chunk
}

void EndScenePool() {
  PoolHead = nullptr;
  PoolCursor = PoolEnd = nullptr;
}

void ReleaseScenePool(Scene* scene) {
  auto* chunk = reinterpret_cast<PoolChunk*>(reinterpret_cast<char*>(scene) - kHeaderBytes) - 1;
  while (chunk != nullptr) {
    PoolChunk* next = chunk->Next;
    std::free(chunk);  // the heap takes the poisoned bytes back as freed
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
