#include "finalise.h"

#include <cstring>

#include "build.h"

namespace l3ds {

namespace {

template <typename Record>
Record** IndexList(uint16_t count, Record* head) {
  if (count == 0) return nullptr;
  Record** index = NewArray<Record*>(count);
  MemoryUsed += kIndexEntryAmount * count;
  Record* record = head;
  for (uint32_t i = 0; i < count && record != nullptr; ++i, record = record->Next) index[i] = record;
  return index;
}

// Names to their last position, by open addressing over a power-of-two table.
// The table holds positions + 1 (0 is an empty slot); at most half full.
struct NameTable {
  uint32_t* Slots = nullptr;
  uint32_t Mask = 0;
};

uint32_t HashName(const char* name, size_t length) {
  uint32_t hash = 2166136261u;  // FNV-1a: names are short, this is enough
  for (size_t i = 0; i < length; ++i) hash = (hash ^ uint8_t(name[i])) * 16777619u;
  return hash;
}

NameTable NewNameTable(uint32_t entries) {
  uint32_t size = 16;
  while (size < 2 * entries) size *= 2;
  return {NewArray<uint32_t>(size), size - 1};
}

void ReleaseNameTable(NameTable& table) { ReleaseMemory(table.Slots); }

// Finds the slot of `name`: the one holding it, or the empty one where it goes.
// `nameAt(position)` gives the name stored for a position.
template <typename NameAt>
uint32_t* FindSlot(const NameTable& table, const char* name, NameAt nameAt) {
  size_t length = std::strlen(name);
  uint32_t i = HashName(name, length) & table.Mask;
  for (;; i = (i + 1) & table.Mask) {
    uint32_t entry = table.Slots[i];
    if (entry == 0) return &table.Slots[i];
    const char* other = nameAt(entry - 1);
    if (std::strncmp(other, name, kNameCapacity + 1) == 0) return &table.Slots[i];
  }
}

void LinkFaceMaterials(Scene& scene) {
  if (scene.MaterialCount == 0) return;
  NameTable table = NewNameTable(scene.MaterialCount);
  auto nameAt = [&](uint32_t position) { return scene.Materials[position]->Name; };
  for (uint32_t m = 0; m < scene.MaterialCount; ++m) *FindSlot(table, scene.Materials[m]->Name, nameAt) = m + 1;
  for (uint32_t o = 0; o < scene.ObjectCount; ++o) {
    MeshObject& object = *scene.Objects[o];
    const char* lastName = nullptr;  // faces come in runs of one material
    uint16_t lastIndex = 0;
    for (uint32_t f = 0; f < object.FaceCount; ++f) {
      Face& face = object.Faces[f];
      if (lastName == nullptr || std::strcmp(lastName, face.MaterialName) != 0) {
        uint32_t entry = *FindSlot(table, face.MaterialName, nameAt);
        lastIndex = entry == 0 ? 0 : uint16_t(entry - 1);
        lastName = face.MaterialName;
      }
      face.MaterialIndex = lastIndex;
    }
  }
  ReleaseNameTable(table);
}

// Per track name: the last track of any type, of type 2 and of type 4.
struct TrackMatch {
  uint32_t Any, Position, Target;  // positions + 1; 0 for none
};

void LinkTracks(Scene& scene) {
  for (uint32_t c = 0; c < scene.CameraCount; ++c) {
    scene.Cameras[c]->PositionTrack = kNoTrack;
    scene.Cameras[c]->TargetTrack = kNoTrack;
  }
  if (scene.TrackCount == 0) return;
  NameTable table = NewNameTable(scene.TrackCount);
  TrackMatch* matches = NewArray<TrackMatch>(scene.TrackCount);  // by the first track of each name
  auto nameAt = [&](uint32_t position) { return scene.Tracks[position]->Name; };
  for (uint32_t t = 0; t < scene.TrackCount; ++t) {
    uint32_t* slot = FindSlot(table, scene.Tracks[t]->Name, nameAt);
    if (*slot == 0) *slot = t + 1;
    TrackMatch& match = matches[*slot - 1];
    match.Any = t + 1;
    if (scene.Tracks[t]->TrackType == kCameraTrack) match.Position = t + 1;
    if (scene.Tracks[t]->TrackType == kCameraTargetTrack) match.Target = t + 1;
  }
  for (uint32_t o = 0; o < scene.ObjectCount; ++o) {
    uint32_t entry = *FindSlot(table, scene.Objects[o]->Name, nameAt);
    scene.Objects[o]->TrackIndex = entry == 0 ? 0 : uint16_t(matches[entry - 1].Any - 1);
  }
  for (uint32_t c = 0; c < scene.CameraCount; ++c) {
    uint32_t entry = *FindSlot(table, scene.Cameras[c]->Name, nameAt);
    if (entry == 0) continue;
    const TrackMatch& match = matches[entry - 1];
    if (match.Position != 0) scene.Cameras[c]->PositionTrack = uint16_t(match.Position - 1);
    if (match.Target != 0) scene.Cameras[c]->TargetTrack = uint16_t(match.Target - 1);
  }
  ReleaseMemory(matches);
  ReleaseNameTable(table);
}

}  // namespace

void BuildIndexes() {
  Scene& scene = *CurrentScene;
  scene.Objects = IndexList(scene.ObjectCount, scene.FirstObject);
  scene.Cameras = IndexList(scene.CameraCount, scene.FirstCamera);
  scene.Lights = IndexList(scene.LightCount, scene.FirstLight);
  scene.Materials = IndexList(scene.MaterialCount, scene.FirstMaterial);
  scene.Tracks = IndexList(scene.TrackCount, scene.FirstTrack);
}

void LinkScene() {
  LinkFaceMaterials(*CurrentScene);
  LinkTracks(*CurrentScene);
}

}  // namespace l3ds
