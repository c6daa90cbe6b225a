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
// released; false when the memory ran out. A load's peak holds one kind
// twice at most, not all of them.
template <typename Record>
bool GatherRecords(Context& c, RecordList<Record>& list, Record*& items, uint32_t& count) {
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
  return true;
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
