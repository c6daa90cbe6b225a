#include "finalise.h"

#include <algorithm>
#include <cstring>

#include "build.h"

namespace meshpeek {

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
struct NameEntry {
  NameKey Key;        // a copy: sorting, hashing and comparing stay in one block of memory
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

// A later record of the same name: the last match wins.
void FoldInto(NameEntry& kept, const NameEntry& later) {
  kept.Last = later.Last;
  if (later.Position != 0) kept.Position = later.Position;
  if (later.Target != 0) kept.Target = later.Target;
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
      FoldInto(entries[names - 1], entry);
    } else {
      entries[names++] = entry;
    }
  }
  return names;
}

// The names of a kind, found by hashing: a lookup costs a probe or two,
// where a search by halving cost up to 17 cache misses per name (on a scene
// of 20,000 objects, materials and tracks, a sixth of the log-off load). A
// file can choose names that crowd one part of the table, so no name is
// placed more than `mostProbes` slots past its home slot: a lookup looks at
// no more slots than that, and a kind whose names would need more is folded
// and searched by halving instead, which no choice of names can slow down.
struct NameIndex {
  NameEntry* Entries;  // one per name, in order of first appearance; sorted when Slots is nullptr
  uint32_t Room;       // entries allocated: one per record
  uint32_t Names;
  uint32_t* Slots;     // entry number + 1, 0 for an empty slot; nullptr: search by halving
  uint32_t SlotCount;  // a power of two, at least twice the records
  uint32_t Shift;      // 64 - log2(SlotCount)
  uint32_t MostProbes;
};

// Below this many records a search by halving costs no more than hashing.
constexpr uint32_t kLeastHashedRecords = 16;

uint32_t HomeSlot(const NameKey& key, uint32_t shift) {
  uint64_t h = key.Words[0] * 0x9E3779B97F4A7C15ull;
  h ^= key.Words[1] * 0xC2B2AE3D27D4EB4Full;
  h ^= key.Words[2] * 0x165667B19E3779F9ull;
  h ^= key.Words[3] * 0xD6E8FEB86659FD93ull;
  h ^= h >> 31;
  h *= 0x9E3779B97F4A7C15ull;
  return uint32_t(h >> shift);
}

// Puts the record's entry into the table, or folds it into its name's;
// false when the name's home is too crowded.
bool PlaceName(NameIndex& index, const NameEntry& entry) {
  const uint32_t mask = index.SlotCount - 1;
  uint32_t slot = HomeSlot(entry.Key, index.Shift);
  for (uint32_t probe = 0; probe <= index.MostProbes; ++probe, slot = (slot + 1) & mask) {
    uint32_t taken = index.Slots[slot];
    if (taken == 0) {
      index.Entries[index.Names++] = entry;
      index.Slots[slot] = index.Names;
      return true;
    }
    if (CompareKeys(index.Entries[taken - 1].Key, entry.Key) == 0) {
      FoldInto(index.Entries[taken - 1], entry);
      return true;
    }
  }
  return false;
}

// The entry of `name`; nullptr when no record has it.
const NameEntry* FindName(const NameIndex& index, const char* name) {
  const NameKey key = KeyOf(name);
  if (index.Slots == nullptr) {
    const NameEntry* begin = index.Entries;
    const NameEntry* end = begin + index.Names;
    const NameEntry* found = std::lower_bound(
        begin, end, key, [](const NameEntry& entry, const NameKey& k) { return CompareKeys(entry.Key, k) < 0; });
    return found != end && CompareKeys(found->Key, key) == 0 ? found : nullptr;
  }
  const uint32_t mask = index.SlotCount - 1;
  uint32_t slot = HomeSlot(key, index.Shift);
  for (uint32_t probe = 0; probe <= index.MostProbes; ++probe, slot = (slot + 1) & mask) {
    uint32_t taken = index.Slots[slot];
    if (taken == 0) return nullptr;
    if (CompareKeys(index.Entries[taken - 1].Key, key) == 0) return &index.Entries[taken - 1];
  }
  return nullptr;  // every name lies within MostProbes slots of its home
}

void ReleaseNameIndex(SceneBuilder& build, NameIndex& index) {
  ReleaseMemory(build, index.Slots, sizeof(uint32_t) * index.SlotCount);
  ReleaseMemory(build, index.Entries, sizeof(NameEntry) * index.Room);
  index = NameIndex{};
}

// Indexes the names of `count` records; entryOf(i, entry) sets the entry of
// record i. False when memory ran out.
template <typename EntryOf>
bool IndexNames(SceneBuilder& build, uint32_t count, uint32_t mostProbes, EntryOf entryOf, NameIndex& index) {
  index = NameIndex{};
  index.Entries = NewArray<NameEntry>(build, count);
  if (index.Entries == nullptr) return false;
  index.Room = count;
  if (count >= kLeastHashedRecords) {
    index.SlotCount = 1;
    index.Shift = 64;
    while (index.SlotCount < 2 * count) index.SlotCount *= 2, --index.Shift;
    index.MostProbes = mostProbes;
    index.Slots = NewArray<uint32_t>(build, index.SlotCount);
    if (index.Slots == nullptr) return ReleaseNameIndex(build, index), false;
    NameEntry entry;
    uint32_t i = 0;
    for (; i < count; ++i) {
      entryOf(i, entry);
      if (!PlaceName(index, entry)) break;
    }
    if (i == count) return true;
    ReleaseMemory(build, index.Slots, sizeof(uint32_t) * index.SlotCount);  // crowded: searched by halving
    index.Slots = nullptr;
  }
  for (uint32_t i = 0; i < count; ++i) entryOf(i, index.Entries[i]);
  index.Names = FoldByName(index.Entries, count);
  return true;
}

bool LinkFaceMaterials(SceneBuilder& build, Scene& scene, uint32_t mostProbes) {
  if (scene.MaterialCount == 0) return true;  // every face keeps 0
  NameIndex names;
  auto entryOf = [&](uint32_t m, NameEntry& entry) { SetEntry(entry, scene.Materials[m]->Name, m, 0, 0); };
  if (!IndexNames(build, scene.MaterialCount, mostProbes, entryOf, names)) return false;
  for (uint32_t o = 0; o < scene.ObjectCount; ++o) {
    MeshObject& object = *scene.Objects[o];
    const char* lastName = nullptr;  // faces come in runs of one material
    uint16_t lastIndex = 0;
    for (uint32_t f = 0; f < object.FaceCount; ++f) {
      Face& face = object.Faces[f];
      if (lastName == nullptr || !SameField(lastName, face.MaterialName)) {
        const NameEntry* entry = FindName(names, face.MaterialName);
        lastIndex = entry == nullptr ? 0 : uint16_t(entry->Last);
        lastName = face.MaterialName;
      }
      face.MaterialIndex = lastIndex;
    }
  }
  ReleaseNameIndex(build, names);
  return true;
}

bool LinkTracks(SceneBuilder& build, Scene& scene, uint32_t mostProbes) {
  for (uint32_t c = 0; c < scene.CameraCount; ++c) {
    scene.Cameras[c]->PositionTrack = kNoTrack;
    scene.Cameras[c]->TargetTrack = kNoTrack;
  }
  if (scene.TrackCount == 0) return true;  // every object keeps 0
  NameIndex names;
  auto entryOf = [&](uint32_t t, NameEntry& entry) {
    const Track& track = *scene.Tracks[t];
    SetEntry(entry, track.Name, t, track.TrackType == kCameraTrack ? t + 1 : 0,
             track.TrackType == kCameraTargetTrack ? t + 1 : 0);
  };
  if (!IndexNames(build, scene.TrackCount, mostProbes, entryOf, names)) return false;
  for (uint32_t o = 0; o < scene.ObjectCount; ++o) {
    const NameEntry* entry = FindName(names, scene.Objects[o]->Name);
    scene.Objects[o]->TrackIndex = entry == nullptr ? 0 : uint16_t(entry->Last);
  }
  for (uint32_t c = 0; c < scene.CameraCount; ++c) {
    const NameEntry* entry = FindName(names, scene.Cameras[c]->Name);
    if (entry == nullptr) continue;
    if (entry->Position != 0) scene.Cameras[c]->PositionTrack = uint16_t(entry->Position - 1);
    if (entry->Target != 0) scene.Cameras[c]->TargetTrack = uint16_t(entry->Target - 1);
  }
  ReleaseNameIndex(build, names);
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

bool LinkScene(SceneBuilder& build, uint32_t mostProbes) {
  return LinkFaceMaterials(build, *build.CurrentScene, mostProbes) && LinkTracks(build, *build.CurrentScene, mostProbes);
}

}  // namespace meshpeek
