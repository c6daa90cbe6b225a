// Per-mesh face results: which faces can be used at all, normals per face
// corner from the smoothing groups, and the faces grouped by material.
//
// A face whose corner names a position beyond its mesh's vertex list (the
// scene keeps face indices as read) is left out of every result here and in
// the other geometry functions: it gets zero normals, joins no material
// group and lends its normal to no neighbour. Each result lists such faces
// once, so the caller can report them.
//
// Axes: positions and normals in the FILE's axes (Z up); the functions that
// take a MeshObject convert its vertices with FileFromScene.
//
// Header usable from C++11.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export.h"
#include "scene3ds.h"
#include "geometry_math.h"

namespace meshpeek {

struct Triangle {
  uint32_t A, B, C;  // positions in a vertex list
};

// The positions of the object's faces that name a vertex beyond its
// VertexCount, ascending; empty when every face is usable.
L3DS_API std::vector<uint32_t> FacesLeftOut(const MeshObject& object);

struct CornerNormals {
  // Three unit normals per face, for its corners A, B, C, in the file's axes.
  // (0, 0, 0) for every corner of a face left out, and at the corners of a
  // face without area (no normal of its own) that no neighbour blends into.
  std::vector<Vec3d> Normals;
  std::vector<uint32_t> FacesLeftOut;  // faces with a corner beyond the vertex list, ascending
  // Vertices where more than kMaxMasksSmoothedAtVertex different masks meet
  // (only a damaged file has them): their corners keep their face's normal.
  uint32_t VerticesNotSmoothed;
};

// The most different smoothing masks that are blended at one vertex; bounds
// the work per vertex for any file.
const uint32_t kMaxMasksSmoothedAtVertex = 1024;

// Normals per face corner, angle-weighted. `positions` has `vertexCount`
// entries (any axes; the normals come out in the same axes, facing the side
// from which A, B, C run counter-clockwise: (B−A)×(C−A)).
// `smoothingGroups` holds `groupCount` masks, one per face in order (it may be
// nullptr, or shorter than the face list: the faces without a mask count as
// mask 0). A face with mask 0 is faceted: its corners get its own normal.
// Otherwise the normal at a corner on vertex v is the sum, over every usable
// face g that has a corner on the same vertex index v and shares at least
// one bit with the face, of g's unit normal times g's angle at v, normalised
// (the face's own normal if that sum is zero). Faces touching at different
// vertex indices with equal positions are not blended. Time and memory are
// linear in the face count (see kMaxMasksSmoothedAtVertex).
L3DS_API CornerNormals ComputeCornerNormals(const Vec3d* positions, size_t vertexCount, const Triangle* faces,
                                            size_t faceCount, const uint32_t* smoothingGroups, size_t groupCount);

// ComputeCornerNormals for a mesh object of the scene: its vertices converted
// to the file's axes, normals returned in the file's axes. `smoothingGroups`
// as above (the whole scene's masks of this object; nullptr: all faceted).
L3DS_API CornerNormals MeshCornerNormals(const MeshObject& object, const uint32_t* smoothingGroups, size_t groupCount);

struct MaterialGroup {
  // The material name the face-material list gave these faces; empty for the
  // group of the faces that no list names.
  std::string MaterialName;
  // Position in Scene::Materials of the material of that name (the last one
  // when several carry it); -1 when no material has the name, and for the
  // faces no list names.
  int MaterialIndex;
  std::vector<uint32_t> Faces;  // face positions, ascending
};

// The object's usable faces grouped by Face::MaterialName: one group per name
// (exact bytes), in the order of each name's first face, the faces that no
// list names forming a group of their own (MaterialName empty) at the place
// of its first face. Faces left out (see FacesLeftOut) are in no group. An
// object without usable faces has no groups.
L3DS_API std::vector<MaterialGroup> GroupFacesByMaterial(const Scene& scene, const MeshObject& object);

}  // namespace meshpeek
