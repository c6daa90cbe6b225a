#include "build.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

void* NewZeroed(uint32_t count, uint32_t size) {
  if (count == 0) return nullptr;
  return CheckedBlock(std::calloc(count, size));
}

void* NewUnfilled(uint32_t count, uint32_t size) {
  if (count == 0) return nullptr;
  return CheckedBlock(std::malloc(size_t(count) * size));
}

void ReleaseMemory(void* block) { std::free(block); }

Scene* NewScene() {
  MemoryUsed += kSceneAmount;
  return NewArray<Scene>(1);
}

namespace {

// The list rule shared by the five kinds: count, link behind the latest record
// (or become the head), zero-fill, account.
template <typename Record>
Record* Append(uint16_t& count, Record*& head, Record* current, uint32_t amount) {
  if (count >= kMaxRecords) return nullptr;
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
