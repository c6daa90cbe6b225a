// The state of one whole-scene reading, passed to every function of it: the
// reader over the file image, the memory of the records, the chunk path, and
// the records the ordinary walk would be filling at this point.
//
// Reading contract: that of chunks/reader.h: no read leaves the image nor
// passes Read.Limit, the end of the chunk being handled; a read that would
// yields 0 (a text ends there), leaves Read.Pos at the limit and sets
// Read.Overrun.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "../chunks/reader.h"
#include "../front/load_api.h"
#include "../scene/memory_budget.h"
#include "../scene/scene3ds.h"
#include "whole_scene.h"

namespace l3ds::whole {

// The ordinary walk enters chunks nested at most this deep; this reading
// follows the same rule, so that both meet the same chunks.
constexpr int kMaxNesting = 7;
constexpr uint32_t kHeaderSize = 6;
constexpr uint32_t kMaxRecords = 65535;  // a scene's counts are 16-bit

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

// One kind of record: the array made from the scene's count, and how many
// chunks of the kind the walk has met (capped as the scene caps them).
template <typename Record>
struct RecordList {
  Record* Items = nullptr;
  uint32_t Capacity = 0;  // the scene's count
  uint32_t Made = 0;      // records the ordinary walk made so far
  uint32_t Beyond = 0;    // chunks met past Capacity (the scene holds fewer than this walk found)
  Record* Current = nullptr;  // the latest, as the ordinary walk's "current" record
};

struct Context {
  Reader Read = {};  // the image; reads stop at Read.Limit, the end of the chunk being handled

  MemoryBudget* Budget = nullptr;
  bool OutOfMemory = false;
  WholeBlock* Blocks = nullptr;  // every block taken, newest first
  uint8_t* Free = nullptr;       // room left in the newest small block
  size_t FreeLeft = 0;
  size_t NextBlockSize = 4096;

  std::vector<Warning>* Warnings = nullptr;
  WholeScene* Whole = nullptr;

  ChunkFrame Path[kMaxNesting + 1] = {};
  int Depth = 0;  // chunks on the path

  RecordList<WholeMeshObject> Objects;
  RecordList<WholeMaterial> Materials;
  RecordList<WholeCamera> Cameras;
  RecordList<WholeLight> Lights;
  RecordList<WholeTrack> Tracks;
  WholeNode* TrackNode = nullptr;  // the node of the ordinary walk's current track
  uint32_t AmbientCapacity = 0;
  // Records made past the scene's counts are read into these and dropped.
  WholeMeshObject ScratchObject = {};
  WholeMaterial ScratchMaterial = {};
  WholeCamera ScratchCamera = {};
  WholeLight ScratchLight = {};
  WholeTrack ScratchTrack = {};

  Targets Offer;  // what the chunk being walked offers its sub-chunks
};

// --- the reader ------------------------------------------------------------

// The reader of the ordinary walk (chunks/reader.h), on this reading's
// image and limits.
inline uint32_t BytesLeft(const Context& c) { return l3ds::BytesLeft(c.Read); }
inline const uint8_t* ReadBytes(Context& c, uint32_t count) { return l3ds::ReadBytes(c.Read, count); }
inline uint16_t LoadU16(const uint8_t* p) { return LoadWord(p); }
inline uint32_t LoadU32(const uint8_t* p) { return LoadDword(p); }
inline float LoadF32(const uint8_t* p) { return LoadFloat(p); }
inline uint8_t ReadU8(Context& c) { return ReadByte(c.Read); }
inline uint16_t ReadU16(Context& c) { return ReadWord(c.Read); }
inline uint32_t ReadU32(Context& c) { return ReadDword(c.Read); }
inline float ReadF32(Context& c) { return ReadFloat(c.Read); }
// A triple in the scene's convention: the file's second value in Z.
inline WholeVector ReadTriple(Context& c) {
  WholeVector v;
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

// `bytes` zero-filled bytes, 16-aligned, owned by the reading's blocks;
// nullptr (and OutOfMemory) when the budget refuses.
void* Allocate(Context& c, size_t bytes);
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
void ReleaseBlocks(MemoryBudget& budget, WholeBlock* blocks);

// --- the walk --------------------------------------------------------------

inline ChunkFrame& CurrentChunk(Context& c) { return c.Path[c.Depth - 1]; }
inline uint16_t ParentId(const Context& c) { return c.Depth >= 2 ? c.Path[c.Depth - 2].Id : 0; }

// A warning for the chunk being handled (at most one per chunk).
void Warn(Context& c, const char* text);

// Walks the sub-chunks from Pos to the end of the chunk being handled, each
// seeing `offer`. `ordinary`: the ordinary walk walks them too (it has
// reported their damage, and its records are made from them).
void WalkSubChunks(Context& c, bool ordinary, const Targets& offer);

// The chunks of each family. `ordinary` as above, for the chunk itself.
// Each returns false when the chunk is none of its own.
bool VisitEditorChunk(Context& c, uint16_t id, bool ordinary);
bool VisitValueChunk(Context& c, uint16_t id);  // colours and percentages
bool VisitMaterialChunk(Context& c, uint16_t id, bool ordinary);
bool VisitObjectChunk(Context& c, uint16_t id, bool ordinary);
bool VisitLightChunk(Context& c, uint16_t id);
bool VisitKeyframerChunk(Context& c, uint16_t id, bool ordinary);

// The next record of a kind, as the ordinary walk makes it: nullptr past the
// scene's most records of a kind (then also Current).
template <typename Record>
Record* MakeRecord(RecordList<Record>& list, Record& scratch) {
  if (list.Made >= kMaxRecords) {
    list.Current = nullptr;
    return nullptr;
  }
  Record* record = &scratch;
  if (list.Made < list.Capacity) {
    record = &list.Items[list.Made];
  } else {
    ++list.Beyond;
    scratch = Record{};
  }
  ++list.Made;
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

}  // namespace l3ds::whole
