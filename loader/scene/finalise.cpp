#include "finalise.h"

#include <algorithm>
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

// The names of one kind of record, each with the positions it resolves to.
// Sorted by name, a table answers a lookup by binary search: at most 17
// comparisons, since a scene holds at most 65535 records of a kind, and no
// choice of names in a file can make it slower (a hash table can be crowded).
struct NameEntry {
  char Name[kNameCapacity + 1];  // a copy: sorting and searching stay in one block of memory
  uint32_t Last;      // position of the last record of the name
  uint32_t Position;  // tracks: position + 1 of the last of type 2; 0 for none
  uint32_t Target;    // tracks: position + 1 of the last of type 4; 0 for none
};

// Copies a stored name (at most kNameCapacity bytes before its zero) into a
// field zero-padded to its whole length.
void CopyPadded(char (&field)[kNameCapacity + 1], const char* name) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, name, strnlen(name, kNameCapacity));
}

void SetEntry(NameEntry& entry, const char* name, uint32_t last, uint32_t position, uint32_t target) {
  CopyPadded(entry.Name, name);
  entry.Last = last;
  entry.Position = position;
  entry.Target = target;
}

// The copies are zero-padded to the whole field, so comparing whole fields
// orders them as the names themselves, with one fixed-length comparison.
int CompareNames(const char* a, const char* b) { return std::memcmp(a, b, kNameCapacity + 1); }

bool EntryBefore(const NameEntry& a, const NameEntry& b) {
  int order = CompareNames(a.Name, b.Name);
  return order != 0 ? order < 0 : a.Last < b.Last;
}

// Sorts the entries by name and position, and folds the entries of each name
// into its first one, in position order, so that the last match wins.
// Returns the number of names.
uint32_t FoldByName(NameEntry* entries, uint32_t count) {
  std::sort(entries, entries + count, EntryBefore);
  uint32_t names = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const NameEntry entry = entries[i];
    if (names != 0 && CompareNames(entries[names - 1].Name, entry.Name) == 0) {
      NameEntry& kept = entries[names - 1];
      kept.Last = entry.Last;
      if (entry.Position != 0) kept.Position = entry.Position;
      if (entry.Target != 0) kept.Target = entry.Target;
    } else {
      entries[names++] = entry;
    }
  }
  return names;
}

// The entry of `name` among the folded ones; nullptr when no record has it.
const NameEntry* FindName(const NameEntry* entries, uint32_t names, const char* name) {
  char key[kNameCapacity + 1];
  CopyPadded(key, name);  // zero-padded like the entries
  const NameEntry* end = entries + names;
  const NameEntry* found = std::lower_bound(
      entries, end, key, [](const NameEntry& entry, const char* k) { return CompareNames(entry.Name, k) < 0; });
  return found != end && CompareNames(found->Name, key) == 0 ? found : nullptr;
}

void LinkFaceMaterials(Scene& scene) {
  if (scene.MaterialCount == 0) return;  // every face keeps 0
  NameEntry* entries = NewArray<NameEntry>(scene.MaterialCount);
  for (uint32_t m = 0; m < scene.MaterialCount; ++m) SetEntry(entries[m], scene.Materials[m]->Name, m, 0, 0);
  uint32_t names = FoldByName(entries, scene.MaterialCount);
  for (uint32_t o = 0; o < scene.ObjectCount; ++o) {
    MeshObject& object = *scene.Objects[o];
    const char* lastName = nullptr;  // faces come in runs of one material
    uint16_t lastIndex = 0;
    for (uint32_t f = 0; f < object.FaceCount; ++f) {
      Face& face = object.Faces[f];
      // Face names are stored zero-padded to their whole field, so a plain
      // comparison of the fields tells whether two faces name the same material.
      if (lastName == nullptr || std::memcmp(lastName, face.MaterialName, sizeof face.MaterialName) != 0) {
        const NameEntry* entry = FindName(entries, names, face.MaterialName);
        lastIndex = entry == nullptr ? 0 : uint16_t(entry->Last);
        lastName = face.MaterialName;
      }
      face.MaterialIndex = lastIndex;
    }
  }
  ReleaseMemory(entries);
}

void LinkTracks(Scene& scene) {
  for (uint32_t c = 0; c < scene.CameraCount; ++c) {
    scene.Cameras[c]->PositionTrack = kNoTrack;
    scene.Cameras[c]->TargetTrack = kNoTrack;
  }
  if (scene.TrackCount == 0) return;  // every object keeps 0
  NameEntry* entries = NewArray<NameEntry>(scene.TrackCount);
  for (uint32_t t = 0; t < scene.TrackCount; ++t) {
    const Track& track = *scene.Tracks[t];
    SetEntry(entries[t], track.Name, t, track.TrackType == kCameraTrack ? t + 1 : 0,
             track.TrackType == kCameraTargetTrack ? t + 1 : 0);
  }
  uint32_t names = FoldByName(entries, scene.TrackCount);
  for (uint32_t o = 0; o < scene.ObjectCount; ++o) {
    const NameEntry* entry = FindName(entries, names, scene.Objects[o]->Name);
    scene.Objects[o]->TrackIndex = entry == nullptr ? 0 : uint16_t(entry->Last);
  }
  for (uint32_t c = 0; c < scene.CameraCount; ++c) {
    const NameEntry* entry = FindName(entries, names, scene.Cameras[c]->Name);
    if (entry == nullptr) continue;
    if (entry->Position != 0) scene.Cameras[c]->PositionTrack = uint16_t(entry->Position - 1);
    if (entry->Target != 0) scene.Cameras[c]->TargetTrack = uint16_t(entry->Target - 1);
  }
  ReleaseMemory(entries);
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
