// Building a scene during a load: the scene under construction, the memory
// accounting, and the creation of records and arrays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../platform/arena.h"
#include "../platform/memory_budget.h"
#include "meshpeek/scene3ds.h"

namespace meshpeek {

// The scene one load builds, with its accounting, its pool and its budget.
struct SceneBuilder {
  Scene* CurrentScene;  // the handlers and passes fill it
  uint32_t MemoryUsed;  // accounting total: fixed amounts per record created
  Arena Pool;  // the scene's records and small arrays (build.cpp); Pool.First is nullptr outside a load
  MemoryBudget Budget;
};

// Accounting amounts. They are part of the file-independent contract of the
// log and of Scene::MemoryUsed, not the sizes of the records in memory.
constexpr uint32_t kSceneAmount = 60;
constexpr uint32_t kObjectAmount = 202;
constexpr uint32_t kVertexAmount = 20;
constexpr uint32_t kFaceAmount = 48;
constexpr uint32_t kMaterialAmount = 66;
constexpr uint32_t kCameraAmount = 74;
constexpr uint32_t kLightAmount = 38;
constexpr uint32_t kTrackAmount = 94;
constexpr uint32_t kPositionKeyAmount = 36;
constexpr uint32_t kRotationKeyAmount = 56;
constexpr uint32_t kScaleKeyAmount = 36;
constexpr uint32_t kMorphKeyAmount = 58;
constexpr uint32_t kFovKeyAmount = 28;
constexpr uint32_t kRollKeyAmount = 28;
constexpr uint32_t kIndexEntryAmount = 4;

// The most records of one kind a scene can hold: counts are 16-bit.
constexpr uint32_t kMaxRecords = 65535;


// Creates the empty scene of a load as `build.CurrentScene`, counts it, and
// starts its pool: until EndScenePool, records and small arrays are taken
// from the blocks of an arena that ReleaseScenePool releases with the scene. nullptr
// (and the budget exhausted) when no memory could be had.
Scene* NewScene(SceneBuilder& build);
void EndScenePool(SceneBuilder& build);
// Releases the pool of `scene`, the scene itself included. Heap blocks of
// its own (big arrays) must have been released before.
void ReleaseScenePool(Scene* scene);

// Append a zero-filled record behind `current` (the kind's latest record; the
// list head when the scene has none yet), count it, and return it. They return
// nullptr, and change nothing, when the scene already holds kMaxRecords, when
// no memory could be had (the budget is then exhausted), or outside a load:
// records are blocks of the scene's pool and go with it.
MeshObject* AppendObject(SceneBuilder& build, MeshObject* current);
Material* AppendMaterial(SceneBuilder& build, Material* current);
Camera* AppendCamera(SceneBuilder& build, Camera* current);
Light* AppendLight(SceneBuilder& build, Light* current);
Track* AppendTrack(SceneBuilder& build, Track* current);

// A zero-filled array of `count` elements of `size` bytes; nullptr for 0, and
// when no memory could be had (the budget is then exhausted).
void* NewZeroed(SceneBuilder& build, uint32_t count, uint32_t size);
// Releases a block from NewZeroed or NewUnfilled (nullptr is ignored); a
// block of a scene's pool goes with the pool, and only its first `bytes`
// (those its caller used) are marked as released for AddressSanitizer.
void ReleaseMemory(SceneBuilder& build, void* block, size_t bytes);
// The same for a scene whose load has ended: no budget is kept any more.
void ReleaseMemory(void* block, size_t bytes);

template <typename T>
T* NewArray(SceneBuilder& build, uint32_t count) {
  return static_cast<T*>(NewZeroed(build, count, sizeof(T)));
}

// An array whose caller writes every element whole, zeros included, before
// anything reads it: the same contents as NewArray, without a zeroing pass of
// its own over big lists. nullptr for 0 and when no memory could be had.
void* NewUnfilled(SceneBuilder& build, uint32_t count, uint32_t size);

template <typename T>
T* NewArrayFilledByCaller(SceneBuilder& build, uint32_t count) {
  return static_cast<T*>(NewUnfilled(build, count, sizeof(T)));
}

// Stores `text` (of `length` bytes) into a name field of `capacity` bytes
// plus its terminating zero, cut to the capacity. The rest of the field is
// zeroed: LinkScene compares names as whole fields.
void StoreName(char* field, int capacity, const char* text, uint32_t length);

}  // namespace meshpeek
