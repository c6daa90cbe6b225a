// meshpeek-json --full: the whole scene's fields in the document.
#pragma once

#include <cstdint>

#include "json_out.h"
#include "loader3ds.h"
#include "scene/memory_budget.h"
#include "whole/whole_scene.h"

namespace mpjson {

struct GeometryJson;  // geometry_json.h

enum WholeKind : uint8_t { kWholeObject, kWholeCamera, kWholeLight, kWholeMaterial, kWholeTrack };

// The fields of the whole-scene record at `position` of a kind, inside the
// open object of the scene's record at the same position (nothing when the
// whole scene holds no record there). With `geometry`, also the geometry's
// fields of that record and the maps' "Resolved" files.
void WriteWholeRecordFields(JsonOut& out, const l3ds::WholeScene& whole, WholeKind kind, uint32_t position,
                            const GeometryJson* geometry = nullptr);

// The whole scene's own members at the document's end: "Settings",
// "Keyframer", "AmbientNodes"; with `geometry`, then "Nodes".
void WriteWholeSceneFields(JsonOut& out, const l3ds::WholeScene& whole, const GeometryJson* geometry = nullptr);

// The outcome of a --full load: the scene and error as Load3DS gives them,
// and the whole-scene reading of the same file's bytes (nullptr when there is
// no scene or the bytes could not be read again).
struct FullLoad {
  l3ds::Scene* Scene = nullptr;
  bool Loaded = false;
  uint32_t Error = 0;
  l3ds::WholeScene* Whole = nullptr;
  l3ds::MemoryBudget Budget = {};
};

// Loads `path` with Load3DS, then reads the whole scene from the file's bytes.
FullLoad LoadFull(const char* path);
// Releases what LoadFull handed out.
void ReleaseFull(FullLoad& load);

}  // namespace mpjson
