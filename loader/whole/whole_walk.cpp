// The details' side of the one walk: how each chunk the scene's walk meets
// is handed to its details handler (and its scene handler run once), and the
// walk of the chunks that only hold details, by the rules of
// chunks/format.h; then the start and the end of a details reading.
#include "../chunks/walker.h"
#include "details_chunks.h"
#include "whole_context.h"
#include "whole_reader.h"

namespace meshpeek {
namespace whole {

namespace {

// The scene's walk reads the payload of these itself, and reports them when
// they are cut short; the light (4600) and hide keys (B029) it reads nothing of.
bool SceneReadsPayload(const ChunkInfo& info, uint16_t id) { return info.Known && id != 0x4600 && id != 0xB029; }

// The scene's part of the chunk being handled, with `offer` for the
// sub-chunks it walks.
void RunScenePart(Context& c, const Targets& offer) {
  ScenePart& part = *c.Scene;
  if (part.Ran) return;
  part.Ran = true;
  c.Offer = offer;
  EnterKnownChunk(*part.Load, part.Level, *part.Info, part.End);
}

// Reads one chunk; the reader's limit, overrun and offer are the chunk's own
// while it is handled. `ordinary`: met by the scene's walk.
void HandleChunk(Context& c, uint16_t id, uint32_t start, uint32_t end, bool ordinary) {
  const uint32_t outerLimit = c.Read.Limit;
  const bool outerOverrun = c.Read.Overrun;
  const Targets outerOffer = c.Offer;
  ScenePart* const outerScene = c.Scene;
  if (!ordinary) c.Scene = nullptr;
  c.Path[c.Depth] = ChunkFrame{id, start, end, false};
  ++c.Depth;
  c.Read.Limit = end;
  c.Read.Overrun = false;
  const ChunkInfo& info = LookupChunk(id);
  if (info.Details != nullptr) info.Details(c, id, ordinary && info.Known);
  if (ordinary) RunScenePart(c, Targets{});  // when the details did not run it
  if (c.Read.Overrun && !(ordinary && SceneReadsPayload(info, id))) Warn(c, kCutShortWarning);
  --c.Depth;
  c.Read.Limit = outerLimit;
  c.Read.Overrun = outerOverrun;
  c.Offer = outerOffer;
  c.Scene = outerScene;
}

// A warning about the header of a chunk that is not handled.
void WarnAbout(Context& c, uint16_t id, uint32_t start, uint32_t end, const char* text) {
  c.Path[c.Depth] = ChunkFrame{id, start, end, false};
  ++c.Depth;
  Warn(c, text);
  --c.Depth;
}

// One chunk at Pos of a level the scene's walk does not reach; false when
// the walk of this level ends.
bool WalkOneChunk(Context& c, uint32_t levelEnd) {
  const uint32_t start = c.Read.Pos;
  const ChunkExtent chunk = MeasureChunk(c.Read, start, false, levelEnd);
  if (chunk.Start == ChunkStart::HeaderCut) {
    Warn(c, kHeaderCutWarning);
    return false;
  }
  c.Read.Pos = start + kHeaderSize;
  if (chunk.Start == ChunkStart::BelowHeader) {
    WarnAbout(c, chunk.Identifier, start, start + kHeaderSize, kBelowHeaderWarning);
  }
  if (chunk.Start != ChunkStart::Walked) return false;
  if (chunk.Damage != nullptr) WarnAbout(c, chunk.Identifier, start, chunk.End, chunk.Damage);
  HandleChunk(c, chunk.Identifier, start, chunk.End, false);
  if (c.Read.Pos < chunk.End) c.Read.Pos = chunk.End;  // never back
  return true;
}

// Releases the records of a kind as the walk made them.
template <typename Record>
void ReleaseMade(Context& c, RecordList<Record>& list) {
  ReleaseArenaBlocks(c.Budget, list.Making.First, 0);
  list = RecordList<Record>{};
}

// The records of a kind as one array, in file order, the records as made
// released; false when the memory ran out. When every record was made in
// the kind's array, that is the array; otherwise a load's peak holds one
// kind twice at most, not all of them.
template <typename Record>
bool GatherRecords(Context& c, RecordList<Record>& list, Record*& items, uint32_t& count) {
  if (list.Made <= list.ArrayCapacity) {
    items = list.Made != 0 ? list.Array : nullptr;
    count = list.Made;
    ReleaseMade(c, list);
    return true;
  }
  items = AllocateArray<Record>(c, list.Made);
  if (list.Made != 0 && items == nullptr) return false;
  for (uint32_t i = 0; i < list.Made; ++i) items[i] = *list.Items[i];
  count = list.Made;
  ReleaseMade(c, list);
  return true;
}

bool GatherAllRecords(Context& c) {
  WholeScene& w = *c.Whole;
  return GatherRecords(c, c.Objects, w.Objects, w.ObjectCount) &&
         GatherRecords(c, c.Materials, w.Materials, w.MaterialCount) &&
         GatherRecords(c, c.Cameras, w.Cameras, w.CameraCount) &&
         GatherRecords(c, c.Lights, w.Lights, w.LightCount) && GatherRecords(c, c.Tracks, w.Tracks, w.TrackCount);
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

// The chunks that make records where a file's layout puts them: materials
// (AFFF) and object blocks (4000) in the editor section (3D3D), meshes,
// lights and cameras (4100, 4600, 4700) in those blocks, track nodes
// (B002..B007) in the keyframer section (B000), all in main chunks. Only
// headers are read, by the walk's rules (chunks/format.h); a damaged
// level ends its count.
struct RecordCounts {
  uint32_t Objects = 0, Materials = 0, Cameras = 0, Lights = 0, Tracks = 0;
};

// Calls visit(identifier, body start, end) for each sub-chunk of
// [begin, end) until one ends the level.
template <typename Visit>
void ForEachSubChunk(const Reader& image, uint32_t begin, uint32_t end, bool top, Visit&& visit) {
  uint32_t pos = begin;
  while (pos < end) {
    const ChunkExtent chunk = MeasureChunk(image, pos, top, end);
    if (chunk.Start != ChunkStart::Walked || chunk.End <= pos) return;
    visit(chunk.Identifier, pos + kHeaderSize, chunk.End);
    pos = chunk.End;
  }
}

void CountObjectBlock(const Reader& image, uint32_t body, uint32_t end, RecordCounts& counts) {
  const void* zero = body < end ? std::memchr(image.Buffer + body, 0, end - body) : nullptr;
  if (zero == nullptr) return;  // the name runs to the end: no sub-chunks
  const uint32_t first = uint32_t(static_cast<const uint8_t*>(zero) - image.Buffer) + 1;
  ForEachSubChunk(image, first, end, false, [&](uint16_t id, uint32_t, uint32_t) {
    if (id == 0x4100) ++counts.Objects;
    if (id == 0x4600) ++counts.Lights;
    if (id == 0x4700) ++counts.Cameras;
  });
}

RecordCounts CountRecordChunks(const Reader& image) {
  RecordCounts counts;
  ForEachSubChunk(image, 0, image.Size, true, [&](uint16_t, uint32_t mainBody, uint32_t mainEnd) {
    ForEachSubChunk(image, mainBody, mainEnd, false, [&](uint16_t section, uint32_t body, uint32_t end) {
      if (section == 0x3D3D) {
        ForEachSubChunk(image, body, end, false, [&](uint16_t id, uint32_t blockBody, uint32_t blockEnd) {
          if (id == 0xAFFF) ++counts.Materials;
          if (id == 0x4000) CountObjectBlock(image, blockBody, blockEnd, counts);
        });
      } else if (section == 0xB000) {
        ForEachSubChunk(image, body, end, false, [&](uint16_t id, uint32_t, uint32_t) {
          if (id >= 0xB002 && id <= 0xB007) ++counts.Tracks;
        });
      }
    });
  });
  return counts;
}

// Takes the array of a kind for `count` records (at most the most a scene
// holds); false when the memory ran out.
template <typename Record>
bool TakeRecordArray(Context& c, RecordList<Record>& list, uint32_t count) {
  list.ArrayCapacity = count < kMaxRecords ? count : kMaxRecords;
  if (list.ArrayCapacity == 0) return true;
  list.Array = AllocateArray<Record>(c, list.ArrayCapacity);
  if (list.Array == nullptr) list.ArrayCapacity = 0;
  return list.Array != nullptr;
}

}  // namespace

void WalkSubChunks(Context& c, bool ordinary, const Targets& offer) {
  if (ordinary) {
    if (c.Scene != nullptr) RunScenePart(c, offer);
    return;
  }
  const uint32_t end = CurrentChunk(c).End;
  if (c.Depth >= kMaxNesting) {
    if (c.Read.Pos < end) Warn(c, kTooDeepWarning);
    return;
  }
  c.Offer = offer;
  while (c.Read.Pos < end && !c.OutOfMemory && WalkOneChunk(c, end)) {
  }
}

void Warn(Context& c, const char* text) {
  if (c.Depth == 0) return;
  ChunkFrame& chunk = CurrentChunk(c);
  if (chunk.Warned) return;
  chunk.Warned = true;
  Warning warning;
  warning.Text = text;
  warning.ChunkOffset = chunk.Start;
  for (int i = 0; i < c.Depth; ++i) warning.ChunkPath.push_back(c.Path[i].Id);
  c.Warnings.push_back(std::move(warning));
}

bool StartDetails(Context& c, const uint8_t* image, uint32_t size, MemoryBudget& budget) {
  c.Read.Buffer = image;
  c.Read.Size = image != nullptr ? size : 0;
  c.Read.Limit = c.Read.Size;
  c.Budget = &budget;
  c.Whole = AllocateArray<WholeScene>(c, 1);
  if (c.Whole == nullptr) return false;
  c.Whole->Blocks = c.Kept.First;
  c.Whole->Settings.MasterScale = 1.0f;
  const RecordCounts counts = CountRecordChunks(c.Read);
  if (TakeRecordArray(c, c.Objects, counts.Objects) && TakeRecordArray(c, c.Materials, counts.Materials) &&
      TakeRecordArray(c, c.Cameras, counts.Cameras) && TakeRecordArray(c, c.Lights, counts.Lights) &&
      TakeRecordArray(c, c.Tracks, counts.Tracks)) {
    return true;
  }
  // The budget is exhausted: the load fails with code 4, without details.
  ReleaseArenaBlocks(c.Budget, c.Kept.First, 0);
  c.Kept = DetailsArena();
  return false;
}

WholeScene* FinishDetails(Context& c, bool keep, std::vector<Warning>& warnings) {
  const bool kept = keep && !c.OutOfMemory && GatherAllRecords(c);
  ReleaseMade(c, c.Objects);
  ReleaseMade(c, c.Materials);
  ReleaseMade(c, c.Cameras);
  ReleaseMade(c, c.Lights);
  ReleaseMade(c, c.Tracks);
  if (!kept) {
    ReleaseArenaBlocks(c.Budget, c.Kept.First, 0);
    return nullptr;
  }
  FillEmptyTexts(*c.Whole);
  for (Warning& warning : c.Warnings) warnings.push_back(std::move(warning));
  return c.Whole;
}

}  // namespace whole

void VisitChunkDetails(LoadContext& ctx, int32_t level, const ChunkInfo& info, uint16_t identifier, uint32_t start,
                       uint32_t end) {
  whole::Context& c = *ctx.Details;
  if (c.OutOfMemory) {  // the load fails; the scene's walk stops by itself
    if (info.Known) EnterKnownChunk(ctx, level, info, end);
    return;
  }
  whole::ScenePart part{&ctx, &info, level, end, !info.Known};
  whole::ScenePart* const outer = c.Scene;
  c.Scene = &part;
  c.Read.Pos = start + kHeaderSize;
  whole::HandleChunk(c, identifier, start, end, true);
  c.Scene = outer;
}

void ReleaseWholeScene(WholeScene* whole, MemoryBudget& budget) {
  if (whole == nullptr) return;
  ReleaseArenaBlocks(&budget, whole->Blocks, 0);
}

uint64_t HeldBytes(const WholeScene* whole) { return whole != nullptr ? ArenaBytesHeld(whole->Blocks) : 0; }

// The catalogue's details handlers: the families of whole_*.cpp.
bool VisitValueDetails(whole::Context& c, uint16_t id, bool) { return whole::VisitValueChunk(c, id); }
bool VisitEditorDetails(whole::Context& c, uint16_t id, bool ordinary) { return whole::VisitEditorChunk(c, id, ordinary); }
bool VisitMaterialDetails(whole::Context& c, uint16_t id, bool ordinary) {
  return whole::VisitMaterialChunk(c, id, ordinary);
}
bool VisitObjectDetails(whole::Context& c, uint16_t id, bool ordinary) { return whole::VisitObjectChunk(c, id, ordinary); }
bool VisitLightDetails(whole::Context& c, uint16_t id, bool) { return whole::VisitLightChunk(c, id); }
bool VisitKeyframerDetails(whole::Context& c, uint16_t id, bool ordinary) {
  return whole::VisitKeyframerChunk(c, id, ordinary);
}
bool VisitContainerDetails(whole::Context& c, uint16_t, bool ordinary) {
  if (ordinary) whole::WalkSubChunks(c, true, whole::Targets{});
  return ordinary;
}

}  // namespace meshpeek
