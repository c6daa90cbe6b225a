// meshpeek-json --full: the whole scene's fields in the document.
#pragma once

#include <cstdint>

#include "json_out.h"
#include "meshpeek/meshpeek.h"
#include "meshpeek/details.h"

namespace meshpeek::json {

struct GeometryJson;  // geometry_json.h

enum WholeKind : uint8_t { kWholeObject, kWholeCamera, kWholeLight, kWholeMaterial, kWholeTrack };

// The fields of the whole-scene record at `position` of a kind, inside the
// open object of the scene's record at the same position (nothing when the
// whole scene holds no record there). With `geometry`, also the geometry's
// fields of that record and the maps' "Resolved" files.
void WriteWholeRecordFields(JsonOut& out, const meshpeek::WholeScene& whole, WholeKind kind, uint32_t position,
                            const GeometryJson* geometry = nullptr);

// The whole scene's own members at the document's end: "Settings",
// "Keyframer", "AmbientNodes"; with `geometry`, then "Nodes".
void WriteWholeSceneFields(JsonOut& out, const meshpeek::WholeScene& whole, const GeometryJson* geometry = nullptr);


}  // namespace meshpeek::json
