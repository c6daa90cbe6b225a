// The details part of a load's context (LoadContext::Details), passed to
// every details handler: its own reader over the file image, the memory of
// the records, the chunk path, what each chunk offers its sub-chunks, and the
// records being filled. The scene's walk (chunks/walker.cpp) hands it every
// chunk it meets; the chunks that only hold details are walked from here by
// the same rules (chunks/format.h).
//
// Reading contract: that of chunks/reader.h: no read leaves the image nor
// passes Read.Limit, the end of the chunk being handled; a read that would
// yields 0 (a text ends there), leaves Read.Pos at the limit and sets
// Read.Overrun.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "../chunks/catalogue.h"
#include "../chunks/format.h"
#include "../chunks/reader.h"
#include "meshpeek/warning.h"
#include "../scene/build.h"  // kMaxRecords
#include "../platform/arena.h"
#include "../platform/memory_budget.h"
#include "meshpeek/scene3ds.h"
#include "meshpeek/details.h"

namespace meshpeek::whole {

struct ChunkFrame {
  uint16_t Id;
  uint32_t Start;  // offset of the header
  uint32_t End;    // the end the chunk is read to (never past the image)
  bool Warned;     // the chunk has had its warning
};

// What the chunk being walked offers its direct sub-chunks. Every container
// sets its own; a sub-chunk never sees its grandparent's.
struct Targets {
  WholeColor* Color = nullptr;       // colour chunks fill it
  WholeColor* Gradient = nullptr;    // 1300: three colours in order
  WholePercent* Percent = nullptr;   // 0030/0031 fill it
  WholeMap* Map = nullptr;           // map sub-chunks fill it
  WholeLight* Light = nullptr;       // light and spot sub-chunks
  WholeCamera* Camera = nullptr;
  WholeNode* Node = nullptr;         // node sub-chunks (B002..B007, B001)
  WholeFog* Fog = nullptr;
  WholeDistanceCue* DistanceCue = nullptr;
  WholeDefaultView* View = nullptr;
  WholeObjectBlock* Block = nullptr;  // 4000 sub-chunks
  WholeMeshObject* Mesh = nullptr;    // 4100 sub-chunks: the mesh being filled
  WholeMeshObject* FaceOwner = nullptr;  // 4120 sub-chunks: the mesh whose faces the list gave
  uint32_t FaceCount = 0;
};

// The details' records live in arenas of zero-filled blocks of 4 KiB growing
// to 256 KiB (big arrays in blocks of their own), all released together.
inline Arena DetailsArena() {
  Arena arena;
  arena.Zeroed = true;
  return arena;
}

// One kind of record, one per record the scene makes (the scene's handler of
// the same chunk makes it): each record a piece of the kind's own arena, so
// that it stays where it is while later ones are made, listed in file order.
// Each kind has its own arena so that, once a kind is gathered into its
// array, its records are released before the next kind is copied.
//
// Before the walk, the chunks that make records where a file's layout puts
// them are counted (StartDetails), and the kind's array is taken at once
// from the WholeScene's blocks: the records are made in it, in file order,
// and no copy is needed at the end. Records past that count (chunks met
// elsewhere) are made in the arena, and the kind is then copied as before.
template <typename Record>
struct RecordList {
  Arena Making = DetailsArena();  // the records and Items while the walk makes them
  Record* Array = nullptr;        // room for ArrayCapacity records, in the kept blocks
  uint32_t ArrayCapacity = 0;
  Record** Items = nullptr;
  uint32_t Capacity = 0;  // room in Items
  uint32_t Made = 0;      // records made so far
  Record* Current = nullptr;  // the latest, as the scene's "current" record of the kind
};

// The scene's part of the chunk being handled: run once, when its details
// handler walks the sub-chunks (they then see its offer), else after it.
struct ScenePart {
  LoadContext* Load;
  const ChunkInfo* Info;
  int32_t Level;
  uint32_t End;
  bool Ran;
};

struct Context {
  Reader Read = {};  // the image; reads stop at Read.Limit, the end of the chunk being handled

  MemoryBudget* Budget = nullptr;
  bool OutOfMemory = false;
  Arena Kept = DetailsArena();  // what the WholeScene holds (WholeScene::Blocks); the records' lists have their own

  std::vector<Warning> Warnings;  // damage that only the details show, in file order
  WholeScene* Whole = nullptr;

  ChunkFrame Path[kMaxNesting + 1] = {};
  int Depth = 0;  // chunks on the path

  RecordList<WholeMeshObject> Objects;
  RecordList<WholeMaterial> Materials;
  RecordList<WholeCamera> Cameras;
  RecordList<WholeLight> Lights;
  RecordList<WholeTrack> Tracks;
  WholeNode* TrackNode = nullptr;  // the node of the scene's current track
  uint32_t AmbientCapacity = 0;

  Targets Offer;  // what the chunk being walked offers its sub-chunks
  ScenePart* Scene = nullptr;  // of the chunk being handled; nullptr where the scene's walk does not reach
};

// --- the reader ------------------------------------------------------------

// The reader of chunks/reader.h, on this reading's position and limits.
inline uint32_t BytesLeft(const Context& c) { return meshpeek::BytesLeft(c.Read); }
inline const uint8_t* ReadBytes(Context& c, uint32_t count) { return meshpeek::ReadBytes(c.Read, count); }
inline uint16_t LoadU16(const uint8_t* p) { return LoadWord(p); }
inline uint32_t LoadU32(const uint8_t* p) { return LoadDword(p); }
inline float LoadF32(const uint8_t* p) { return LoadFloat(p); }
inline uint8_t ReadU8(Context& c) { return ReadByte(c.Read); }
inline uint16_t ReadU16(Context& c) { return ReadWord(c.Read); }
inline uint32_t ReadU32(Context& c) { return ReadDword(c.Read); }
inline float ReadF32(Context& c) { return ReadFloat(c.Read); }
// A triple in the scene's convention: the file's second value in Z.
inline Vector3 ReadTriple(Context& c) {
  Vector3 v;
  v.X = ReadF32(c);
  v.Z = ReadF32(c);
  v.Y = ReadF32(c);
  return v;
}
// The zero-terminated text at Pos, copied whole into the records' memory;
// without a zero, the text runs to the limit (an overrun). nullptr only when
// the memory ran out.
const char* ReadText(Context& c);
// `length` bytes as a text cut at their first zero (fixed-size name fields).
const char* ReadFixedText(Context& c, uint32_t length);

// --- memory ----------------------------------------------------------------

// `bytes` zero-filled bytes, 16-aligned, from the blocks of `chain`;
// nullptr (and OutOfMemory) when the budget refuses.
void* AllocateIn(Context& c, Arena& chain, size_t bytes);
// The same from the blocks the WholeScene keeps.
inline void* Allocate(Context& c, size_t bytes) { return AllocateIn(c, c.Kept, bytes); }
template <typename T>
T* AllocateArray(Context& c, size_t count) {
  return static_cast<T*>(Allocate(c, sizeof(T) * count));
}
// Makes room for one more element in a growing array (doubling); false when
// the memory ran out. The old array stays in the blocks until the release.
template <typename T>
bool Reserve(Context& c, T*& items, uint32_t count, uint32_t& capacity) {
  if (count < capacity) return true;
  uint32_t wanted = capacity == 0 ? 1 : 2 * capacity;
  T* grown = AllocateArray<T>(c, wanted);
  if (grown == nullptr) return false;
  if (count != 0) std::memcpy(static_cast<void*>(grown), items, sizeof(T) * count);
  items = grown;
  capacity = wanted;
  return true;
}

// --- the walk --------------------------------------------------------------

inline ChunkFrame& CurrentChunk(Context& c) { return c.Path[c.Depth - 1]; }
inline uint16_t ParentId(const Context& c) { return c.Depth >= 2 ? c.Path[c.Depth - 2].Id : 0; }

// A warning for the chunk being handled (at most one per chunk).
void Warn(Context& c, const char* text);

// The sub-chunks of the chunk being handled, each seeing `offer`.
// `ordinary`: the scene's walk handles the chunk: its scene part runs now
// and walks them (it reports their damage, and its records are made from
// them). Otherwise they are walked here, from Pos to the chunk's end.
void WalkSubChunks(Context& c, bool ordinary, const Targets& offer);

// The chunks of each family (the catalogue's details handlers call them).
// `ordinary` as above, for the chunk itself. Each returns false when the
// chunk is none of its own.
bool VisitEditorChunk(Context& c, uint16_t id, bool ordinary);
bool VisitValueChunk(Context& c, uint16_t id);  // colours and percentages
bool VisitMaterialChunk(Context& c, uint16_t id, bool ordinary);
bool VisitObjectChunk(Context& c, uint16_t id, bool ordinary);
bool VisitLightChunk(Context& c, uint16_t id);
bool VisitKeyframerChunk(Context& c, uint16_t id, bool ordinary);

// The next record of a kind, made where the scene makes its record: nullptr
// past the scene's most records of a kind, and when the memory ran out (then
// also Current).
template <typename Record>
Record* MakeRecord(Context& c, RecordList<Record>& list) {
  Record* record = nullptr;
  if (list.Made < kMaxRecords && list.Made == list.Capacity) {
    const uint32_t wanted = list.Capacity == 0 ? 16 : 2 * list.Capacity;
    Record** grown = static_cast<Record**>(AllocateIn(c, list.Making, sizeof(Record*) * wanted));
    if (grown != nullptr) {
      if (list.Made != 0) std::memcpy(grown, list.Items, sizeof(Record*) * list.Made);
      list.Items = grown;
      list.Capacity = wanted;
    }
  }
  if (list.Made < kMaxRecords && list.Made < list.Capacity) {
    record = list.Made < list.ArrayCapacity ? &list.Array[list.Made]
                                            : static_cast<Record*>(AllocateIn(c, list.Making, sizeof(Record)));
    if (record != nullptr) list.Items[list.Made++] = record;
  }
  list.Current = record;
  return record;
}

// Resets a colour or percentage property for a new container (the last wins).
inline void StartColor(WholeColor* color) {
  if (color) *color = WholeColor{};
}
inline void StartPercent(WholePercent* percent) {
  if (percent) *percent = WholePercent{};
}

}  // namespace meshpeek::whole
