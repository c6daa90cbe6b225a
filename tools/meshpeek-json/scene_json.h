// The loaded scene as one JSON document.
#pragma once

#include <cstdint>
#include <string_view>

#include "json_out.h"
#include "meshpeek/meshpeek.h"
#include "meshpeek/details.h"
#include "whole_json.h"

namespace meshpeek::json {

// The loader's version, as its log header gives it (the document's "Loader").
extern const char kLoaderVersion[];

// Writes the document of one load: "Source" (`source`, the file name as the
// user gave it), "Loader" (the loader's version, as its log header gives it),
// "error" ({"code", "message"}; 0 and "" when the load succeeded), then
// every Scene field by its name in the record's order, lists in index order,
// records with their fields by name and without their Next links. `scene` is nullptr when the load handed out
// none: the counts and frames are then 0 and the lists empty, so that the
// document has the same shape for every outcome. With `whole` (--full), every
// record also gets the fields of its whole-scene record (whole_json.h), and
// the document ends with the whole scene's own.
// With `geometry` (and `whole`), also the geometry's fields (geometry_json.h).
void WriteSceneDocument(JsonOut& out, std::string_view source, const meshpeek::Scene* scene, uint32_t errorCode,
                        const meshpeek::WholeScene* whole = nullptr, const GeometryJson* geometry = nullptr);

}  // namespace meshpeek::json
