#include "finalise.h"

#include <algorithm>
#include <cstring>

#include "build.h"

namespace l3ds {

namespace {

template <typename Record>
Record** IndexList(SceneBuilder& build, uint16_t count, Record* head) {
  if (count == 0) return nullptr;
  Record** index = NewArray<Record*>(build, count);
  build.MemoryUsed += kIndexEntryAmount * count;
  if (index == nullptr) return nullptr;
  Record* record = head;
  for (uint32_t i = 0; i < count && record != nullptr; ++i, record = record->Next) index[i] = record;
  return index;
}

// A stored name as four big-endian words. Names are stored zero-padded to
// their whole field (StoreName), and the field's last byte is always a zero,
// so comparing the words in order compares the names byte by byte.
struct NameKey {
  uint64_t Words[4];
};
static_assert(sizeof(NameKey) == kNameCapacity, "a name field is 32 bytes and its terminating zero");

NameKey KeyOf(const char* field) {
  NameKey key;
  for (int i = 0; i < 4; ++i) {
    uint64_t word;
    std::memcpy(&word, field + 8 * i, sizeof word);
    key.Words[i] = __builtin_bswap64(word);
  }
  return key;
}

// -1, 0 or 1 as `a` sorts before, with or after `b`.
int CompareKeys(const NameKey& a, const NameKey& b) {
  for (int i = 0; i < 4; ++i) {
    if (a.Words[i] != b.Words[i]) return a.Words[i] < b.Words[i] ? -1 : 1;
  }
  return 0;
}

// Whether two zero-padded name fields hold the same name.
bool SameField(const char* a, const char* b) {
  uint64_t difference = 0;
  for (int i = 0; i < 4; ++i) {
    uint64_t x, y;
    std::memcpy(&x, a + 8 * i, sizeof x);
    std::memcpy(&y, b + 8 * i, sizeof y);
    difference |= x ^ y;
  }
  return difference == 0 && a[kNameCapacity] == b[kNameCapacity];
}

// The names of one kind of record, each with the positions it resolves to.
// Sorted by name, a table answers a lookup by binary search: at most 17
// comparisons, since a scene holds at most 65535 records of a kind, and no
// choice of names in a file can make it slower (a hash table can be crowded).
struct NameEntry {
  NameKey Key;        // a copy: sorting and searching stay in one block of memory
  uint32_t Last;      // position of the last record of the name
  uint32_t Position;  // tracks: position + 1 of the last of type 2; 0 for none
  uint32_t Target;    // tracks: position + 1 of the last of type 4; 0 for none
};

void SetEntry(NameEntry& entry, const char* name, uint32_t last, uint32_t position, uint32_t target) {
  entry.Key = KeyOf(name);
  entry.Last = last;
  entry.Position = position;
  entry.Target = target;
}

// Sorts the entries by name and position, and folds the entries of each name
// into its first one, in position order, so that the last match wins.
// Returns the number of names.
uint32_t FoldByName(NameEntry* entries, uint32_t count) {
  std::sort(entries, entries + count, [](const NameEntry& a, const NameEntry& b) {
    int order = CompareKeys(a.Key, b.Key);
    return order != 0 ? order < 0 : a.Last < b.Last;
  });
  uint32_t names = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const NameEntry entry = entries[i];
    if (names != 0 && CompareKeys(entries[names - 1].Key, entry.Key) == 0) {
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
  const NameKey key = KeyOf(name);
  const NameEntry* end = entries + names;
  const NameEntry* found = std::lower_bound(
      entries, end, key, [](const NameEntry& entry, const NameKey& k) { return CompareKeys(entry.Key, k) < 0; });
  return found != end && CompareKeys(found->Key, key) == 0 ? found : nullptr;
}

bool LinkFaceMaterials(SceneBuilder& build, Scene& scene) {
  if (scene.MaterialCount == 0) return true;  // every face keeps 0
  NameEntry* entries = NewArray<NameEntry>(build, scene.MaterialCount);
  if (entries == nullptr) return false;
  for (uint32_t m = 0; m < scene.MaterialCount; ++m) SetEntry(entries[m], scene.Materials[m]->Name, m, 0, 0);
  uint32_t names = FoldByName(entries, scene.MaterialCount);
  for (uint32_t o = 0; o < scene.ObjectCount; ++o) {
    MeshObject& object = *scene.Objects[o];
    const char* lastName = nullptr;  // faces come in runs of one material
    uint16_t lastIndex = 0;
    for (uint32_t f = 0; f < object.FaceCount; ++f) {
      Face& face = object.Faces[f];
      if (lastName == nullptr || !SameField(lastName, face.MaterialName)) {
        const NameEntry* entry = FindName(entries, names, face.MaterialName);
        lastIndex = entry == nullptr ? 0 : uint16_t(entry->Last);
        lastName = face.MaterialName;
      }
      face.MaterialIndex = lastIndex;
    }
  }
  ReleaseMemory(build, entries, sizeof(NameEntry) * scene.MaterialCount);
  return true;
}

bool LinkTracks(SceneBuilder& build, Scene& scene) {
  for (uint32_t c = 0; c < scene.CameraCount; ++c) {
    scene.Cameras[c]->PositionTrack = kNoTrack;
    scene.Cameras[c]->TargetTrack = kNoTrack;
  }
  if (scene.TrackCount == 0) return true;  // every object keeps 0
  NameEntry* entries = NewArray<NameEntry>(build, scene.TrackCount);
  if (entries == nullptr) return false;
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
  ReleaseMemory(build, entries, sizeof(NameEntry) * scene.TrackCount);
  return true;
}

}  // namespace

bool BuildIndexes(SceneBuilder& build) {
  Scene& scene = *build.CurrentScene;
  scene.Objects = IndexList(build, scene.ObjectCount, scene.FirstObject);
  scene.Cameras = IndexList(build, scene.CameraCount, scene.FirstCamera);
  scene.Lights = IndexList(build, scene.LightCount, scene.FirstLight);
  scene.Materials = IndexList(build, scene.MaterialCount, scene.FirstMaterial);
  scene.Tracks = IndexList(build, scene.TrackCount, scene.FirstTrack);
  return !build.Budget.Exhausted;
}

bool LinkScene(SceneBuilder& build) {
  return LinkFaceMaterials(build, *build.CurrentScene) && LinkTracks(build, *build.CurrentScene);
}

}  // namespace l3ds
