// meshpeek-json --full: the geometry functions' results in the document.
//
// Every triple and matrix is written in the scene's convention (the file's
// second value in Z), like the rest of the document: the geometry works in
// the file's axes and is converted here, at output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "meshpeek/geometry.h"
#include "json_out.h"
#include "whole_json.h"

namespace meshpeek::json {

struct GeometryJson {
  const meshpeek::Scene* Scene;
  const meshpeek::WholeScene* Whole;
  meshpeek::SceneGeometry Geometry;
  double Frame;   // where "WorldMatrix" is evaluated
  bool Normals;   // --normals: "Normals" for every object
  // --up: "" for the scene's convention (as without it); "z" for a Y-up
  // world turned from the file's Z up, (x, y, z) -> (x, z, -y), as
  // meshpeek-gltf's nodes; "y" for the file's axes as stored. The nodes'
  // "WorldMatrix" and "BoundingBox" are written in it, and "UpAxis" says which.
  std::string UpAxis;
  // Per material, per map of its whole-scene record: the file found, or "".
  std::vector<std::vector<std::string>> Resolved;
  // Per object: the box of its vertices in its own space (file's axes), for
  // nodes without B014; computed once however many nodes place the mesh.
  std::vector<meshpeek::Vec3d> BoxMin, BoxMax;
};

// Prepares the geometry of `scene` (and `whole`) for the document: node tree
// and curves, texture lookup beside the file at `path` and then in
// `textureDirs`; "WorldMatrix" at `frame`.
GeometryJson PrepareGeometryJson(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole, const char* path,
                                 double frame, bool normals, const std::vector<std::string>& textureDirs = {});

// The fields the geometry adds inside the record of a kind at `position`:
// "FieldOfView" for cameras, "Normals" for objects (with --normals).
void WriteGeometryRecordFields(JsonOut& out, const GeometryJson& geometry, WholeKind kind, uint32_t position);

// The value of map `map` of material `material`'s "Resolved": the file's
// path, or null when the lookup found none.
void WriteResolvedMap(JsonOut& out, const GeometryJson* geometry, uint32_t material, uint32_t map);

// The document's "UpAxis" (with --up) and "Nodes": one per track, in track order.
void WriteGeometrySceneFields(JsonOut& out, const GeometryJson& geometry);

}  // namespace meshpeek::json
