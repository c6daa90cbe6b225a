// The whole-scene walk: the same chunks as the ordinary walk, met by the same
// rules (nesting limit, chunks that pass their parent handled whole, a chunk
// shorter than its header ending its level, the top level ending at the first
// chunk that is not a main chunk), so that the records made here stand beside
// the scene's by position; and beyond it, the chunks only this reading enters.
#include <algorithm>
#include <iterator>

#include "whole_context.h"
#include "whole_reader.h"

namespace l3ds {
namespace whole {

namespace {

constexpr uint16_t kMainChunk = 0x4D4D;

// The chunks the ordinary walk reads: it enters these (where it walks at
// all) and no others.
constexpr uint16_t kOrdinaryChunks[] = {
    0x0010, 0x0011, 0x0030, 0x1200, 0x2100, 0x3D3D, 0x4000, 0x4100, 0x4110, 0x4120, 0x4130, 0x4140, 0x4160, 0x4165,
    0x4600, 0x4700, 0x4D4D, 0xA000, 0xA010, 0xA200, 0xA300, 0xAFFF, 0xB000, 0xB002, 0xB003, 0xB004, 0xB005, 0xB006,
    0xB007, 0xB008, 0xB010, 0xB013, 0xB020, 0xB021, 0xB022, 0xB023, 0xB024, 0xB026, 0xB029, 0xB030,
};
static_assert(std::is_sorted(std::begin(kOrdinaryChunks), std::end(kOrdinaryChunks)));

bool OrdinaryReads(uint16_t id) {
  return std::binary_search(std::begin(kOrdinaryChunks), std::end(kOrdinaryChunks), id);
}

// The ordinary walk reads the payload of these itself, and reports them when
// they are cut short; the light (4600) and hide keys (B029) it reads nothing of.
bool OrdinaryReadsPayload(uint16_t id) { return OrdinaryReads(id) && id != 0x4600 && id != 0xB029; }

// The pure containers of the ordinary walk: it walks their sub-chunks.
void VisitOrdinaryContainer(Context& c) { WalkSubChunks(c, true, Targets{}); }

void VisitChunk(Context& c, bool ordinary) {
  const uint16_t id = CurrentChunk(c).Id;
  const bool ordinaryChunk = ordinary && OrdinaryReads(id);
  if (VisitValueChunk(c, id)) return;
  if (VisitEditorChunk(c, id, ordinaryChunk)) return;
  if (VisitMaterialChunk(c, id, ordinaryChunk)) return;
  if (VisitObjectChunk(c, id, ordinaryChunk)) return;
  if (VisitLightChunk(c, id)) return;
  if (VisitKeyframerChunk(c, id, ordinaryChunk)) return;
  if (ordinaryChunk && (id == kMainChunk || id == 0x3D3D || id == 0xB000)) VisitOrdinaryContainer(c);
}

// Reads one chunk; the reader's limit, overrun and offer are the chunk's own
// while it is handled.
void HandleChunk(Context& c, uint16_t id, uint32_t start, uint32_t end, bool ordinary) {
  const uint32_t outerLimit = c.Read.Limit;
  const bool outerOverrun = c.Read.Overrun;
  const Targets outerOffer = c.Offer;
  c.Path[c.Depth] = ChunkFrame{id, start, end, false};
  ++c.Depth;
  c.Read.Limit = end;
  c.Read.Overrun = false;
  VisitChunk(c, ordinary);
  if (c.Read.Overrun && !(ordinary && OrdinaryReadsPayload(id))) Warn(c, "Chunk ends before its data.");
  --c.Depth;
  c.Read.Limit = outerLimit;
  c.Read.Overrun = outerOverrun;
  c.Offer = outerOffer;
}

// One chunk at Pos; false when the walk of this level ends.
bool WalkOneChunk(Context& c, uint32_t levelEnd, bool ordinary) {
  const uint32_t start = c.Read.Pos;
  const bool top = c.Depth == 0;
  if (c.Read.Size - start < kHeaderSize) {
    if (!top && !ordinary) Warn(c, "Chunk header cut off by the end of the file.");
    return false;
  }
  const uint16_t id = LoadU16(c.Read.Buffer + start);
  const uint32_t length = LoadU32(c.Read.Buffer + start + 2);
  c.Read.Pos = start + kHeaderSize;
  if (length == 0) return false;
  if (top && id != kMainChunk) return false;
  if (length < kHeaderSize) {
    if (!ordinary) {
      c.Path[c.Depth] = ChunkFrame{id, start, start + kHeaderSize, false};
      ++c.Depth;
      Warn(c, "Chunk is shorter than its header; the rest of this level is not read.");
      --c.Depth;
    }
    return false;
  }
  uint32_t end = start + length;
  const char* damage = nullptr;
  if (length > c.Read.Size - start) {
    damage = "Chunk runs past the end of the file.";
    end = c.Read.Size;
  } else if (!top && end > levelEnd) {
    damage = "Chunk runs past the end of its parent.";
  }
  if (damage != nullptr && !ordinary) {
    c.Path[c.Depth] = ChunkFrame{id, start, end, false};
    ++c.Depth;
    Warn(c, damage);
    --c.Depth;
    damage = nullptr;
  }
  HandleChunk(c, id, start, end, ordinary);
  if (c.Read.Pos < end) c.Read.Pos = end;  // never back
  return true;
}

}  // namespace

void Warn(Context& c, const char* text) {
  if (c.Depth == 0) return;
  ChunkFrame& chunk = CurrentChunk(c);
  if (chunk.Warned) return;
  chunk.Warned = true;
  Warning warning;
  warning.Text = text;
  warning.ChunkOffset = chunk.Start;
  for (int i = 0; i < c.Depth; ++i) warning.ChunkPath.push_back(c.Path[i].Id);
  c.Warnings->push_back(std::move(warning));
}

// The top level ends one byte before the end of the image (as in the
// ordinary walk; for an empty image 0 - 1 wraps).
void WalkTopLevel(Context& c) {
  const uint32_t end = c.Read.Size - 1;
  while (c.Read.Pos < end && !c.OutOfMemory && WalkOneChunk(c, end, true)) {
  }
}

void WalkSubChunks(Context& c, bool ordinary, const Targets& offer) {
  const uint32_t end = CurrentChunk(c).End;
  if (c.Depth >= kMaxNesting) {
    if (c.Read.Pos < end && !ordinary) Warn(c, "Chunks nested too deeply; they are not read.");
    return;
  }
  c.Offer = offer;
  while (c.Read.Pos < end && !c.OutOfMemory && WalkOneChunk(c, end, ordinary)) {
  }
}

namespace {

// The records of each kind, one per record of the scene.
template <typename Record>
bool StartList(Context& c, RecordList<Record>& list, uint16_t count, Record*& items, uint32_t& wholeCount) {
  list.Capacity = count;
  list.Items = AllocateArray<Record>(c, count);
  items = list.Items;
  wholeCount = count;
  return count == 0 || list.Items != nullptr;
}

bool StartRecords(Context& c, const Scene& scene) {
  WholeScene& w = *c.Whole;
  return StartList(c, c.Objects, scene.ObjectCount, w.Objects, w.ObjectCount) &&
         StartList(c, c.Materials, scene.MaterialCount, w.Materials, w.MaterialCount) &&
         StartList(c, c.Cameras, scene.CameraCount, w.Cameras, w.CameraCount) &&
         StartList(c, c.Lights, scene.LightCount, w.Lights, w.LightCount) &&
         StartList(c, c.Tracks, scene.TrackCount, w.Tracks, w.TrackCount);
}

// When this walk met fewer chunks of a kind than the scene has records, the
// count says so; when it met more, they were dropped. Neither should happen.
template <typename Record>
void CheckAgreement(Context& c, const RecordList<Record>& list, uint32_t& wholeCount, const char* text) {
  uint32_t made = list.Made < kMaxRecords ? list.Made : kMaxRecords;
  if (made < wholeCount) wholeCount = made;
  if (made != list.Capacity) {
    Warning warning;
    warning.Text = text;
    warning.ChunkOffset = 0;
    c.Warnings->push_back(std::move(warning));
  }
}

const char* Filled(const char* text) { return text ? text : ""; }

void FillNode(WholeNode& node) {
  node.Name = Filled(node.Name);
  node.InstanceName = Filled(node.InstanceName);
  node.ParentName = Filled(node.ParentName);
}

// Texts that no chunk gave read as "".
void FillEmptyTexts(WholeScene& w) {
  w.Settings.BackgroundBitmap = Filled(w.Settings.BackgroundBitmap);
  w.Settings.DefaultView.CameraName = Filled(w.Settings.DefaultView.CameraName);
  w.Keyframer.FileName = Filled(w.Keyframer.FileName);
  for (uint32_t i = 0; i < w.MaterialCount; ++i) {
    WholeMaterial& m = w.Materials[i];
    m.Name = Filled(m.Name);
    for (uint32_t k = 0; k < m.MapCount; ++k) m.Maps[k].File = Filled(m.Maps[k].File);
  }
  for (uint32_t i = 0; i < w.ObjectCount; ++i) {
    for (const char*& name : w.Objects[i].BoxMap.Materials) name = Filled(name);
  }
  for (uint32_t i = 0; i < w.LightCount; ++i) {
    WholeLight& light = w.Lights[i];
    light.Spot.Projector = Filled(light.Spot.Projector);
    for (uint32_t k = 0; k < light.ExcludeCount; ++k) light.Excludes[k] = Filled(light.Excludes[k]);
  }
  for (uint32_t i = 0; i < w.TrackCount; ++i) FillNode(w.Tracks[i].Node);
  for (uint32_t i = 0; i < w.AmbientNodeCount; ++i) FillNode(w.AmbientNodes[i].Node);
}

}  // namespace

}  // namespace whole

WholeScene* ReadWholeScene(const uint8_t* image, uint32_t size, const Scene& scene, MemoryBudget& budget,
                           std::vector<Warning>& warnings) {
  whole::Context c;
  c.Read.Buffer = image;
  c.Read.Size = image != nullptr ? size : 0;
  c.Read.Limit = c.Read.Size;
  c.Budget = &budget;
  c.Warnings = &warnings;
  c.Whole = whole::AllocateArray<WholeScene>(c, 1);
  if (c.Whole != nullptr) {
    c.Whole->Blocks = c.Blocks;
    c.Whole->Settings.MasterScale = 1.0f;
  }
  if (c.Whole != nullptr && whole::StartRecords(c, scene)) {
    whole::WalkTopLevel(c);
  }
  if (c.OutOfMemory || c.Whole == nullptr) {
    whole::ReleaseBlocks(budget, c.Blocks);
    return nullptr;
  }
  WholeScene& w = *c.Whole;
  whole::CheckAgreement(c, c.Objects, w.ObjectCount, "The whole reading met another number of meshes than the scene holds.");
  whole::CheckAgreement(c, c.Materials, w.MaterialCount, "The whole reading met another number of materials than the scene holds.");
  whole::CheckAgreement(c, c.Cameras, w.CameraCount, "The whole reading met another number of cameras than the scene holds.");
  whole::CheckAgreement(c, c.Lights, w.LightCount, "The whole reading met another number of lights than the scene holds.");
  whole::CheckAgreement(c, c.Tracks, w.TrackCount, "The whole reading met another number of tracks than the scene holds.");
  whole::FillEmptyTexts(w);
  return c.Whole;
}

void ReleaseWholeScene(WholeScene* whole, MemoryBudget& budget) {
  if (whole == nullptr) return;
  whole::ReleaseBlocks(budget, whole->Blocks);
}

}  // namespace l3ds
