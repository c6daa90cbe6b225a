/*
 * Works out a normal for each face corner of a mesh from its smoothing groups, and gathers faces
 * by material. ComputeCornerNormals takes face normals and corner angles first, groups the corners
 * by vertex with a counting pass, then lets SmoothVertex blend the corners on one vertex. Faces
 * that name a vertex out of range are left out but keep their index, so results stay aligned with
 * the input. MeshCornerNormals feeds it a scene mesh turned into the file's axes.
 */
#include "meshpeek/mesh_faces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace meshpeek {

namespace {

bool Usable(const Triangle& face, size_t vertexCount) {
  return face.A < vertexCount && face.B < vertexCount && face.C < vertexCount;
}

// The angle of the triangle at `at` between the edges to `p` and `q`.
double CornerAngle(const Vec3d& at, const Vec3d& p, const Vec3d& q) {
  // atan2 needs no unit edges and stays accurate near 0 and 180 degrees, where an arccosine loses
  // digits; an edge of zero length gives 0.
  Vec3d e1 = Subtract(p, at);
  Vec3d e2 = Subtract(q, at);
  double angle = std::atan2(Length(Cross(e1, e2)), Dot(e1, e2));
  return std::isfinite(angle) ? angle : 0.0;
}

struct Corner {
  uint32_t Face;
  uint8_t Slot;  // 0, 1, 2 for A, B, C
  // The face's smoothing groups, one bit each; 0 smooths with nothing.
  uint32_t Mask;
};

// Sets the normals of the corners on one vertex (`corners`, sorted by mask).
void SmoothVertex(const std::vector<Corner>& corners, const std::vector<Vec3d>& faceNormals,
                  const std::vector<double>& angles, CornerNormals& out) {
  // The weighted normal sum of each distinct mask.
  std::vector<uint32_t> masks;
  std::vector<Vec3d> sums;
  std::vector<size_t> firstCorner;
  for (size_t i = 0; i < corners.size(); ++i) {
    const Corner& c = corners[i];
    // Equal masks are adjacent after the sort, so comparing with the last one is enough.
    if (masks.empty() || masks.back() != c.Mask) {
      masks.push_back(c.Mask);
      sums.push_back(Vec3d{0.0, 0.0, 0.0});
      firstCorner.push_back(i);
    }
    // Weighting by angle makes the way a flat face is cut irrelevant: a square corner split into
    // two of 45 degrees counts like one of 90.
    sums.back() = Add(sums.back(), Scale(faceNormals[c.Face], angles[3 * size_t(c.Face) + c.Slot]));
  }
  // The pairing below is quadratic in the masks, so past the limit the vertex keeps its face
  // normals and is counted.
  bool blend = masks.size() <= kMaxMasksSmoothedAtVertex;
  if (!blend) ++out.VerticesNotSmoothed;
  firstCorner.push_back(corners.size());
  for (size_t m = 0; m < masks.size(); ++m) {
    Vec3d total{0.0, 0.0, 0.0};
    // Sharing a bit is not transitive: with masks 1, 2 and 3, mask 1 takes the sums of 1 and 3,
    // while mask 3 takes all three.
    if (blend && masks[m] != 0)
      for (size_t other = 0; other < masks.size(); ++other)
        if ((masks[m] & masks[other]) != 0) total = Add(total, sums[other]);
    Vec3d smooth = Normalized(total);
    for (size_t i = firstCorner[m]; i < firstCorner[m + 1]; ++i) {
      const Corner& c = corners[i];
      // A zero blend, from mask 0, the limit or normals that cancel, falls back to the flat face
      // normal.
      Vec3d normal = Dot(smooth, smooth) > 0.0 ? smooth : faceNormals[c.Face];
      out.Normals[3 * size_t(c.Face) + c.Slot] = normal;
    }
  }
}

}  // namespace

std::vector<uint32_t> FacesLeftOut(const MeshObject& object) {
  std::vector<uint32_t> out;
  if (object.Faces == nullptr) return out;
  for (uint32_t f = 0; f < object.FaceCount; ++f) {
    const Face& face = object.Faces[f];
    if (face.A >= object.VertexCount || face.B >= object.VertexCount || face.C >= object.VertexCount) out.push_back(f);
  }
  return out;
}

CornerNormals ComputeCornerNormals(const Vec3d* positions, size_t vertexCount, const Triangle* faces,
                                   size_t faceCount, const uint32_t* smoothingGroups, size_t groupCount) {
  CornerNormals out;
  out.VerticesNotSmoothed = 0;
  out.Normals.assign(3 * faceCount, Vec3d{0.0, 0.0, 0.0});
  if (positions == nullptr) vertexCount = 0;
  std::vector<Vec3d> faceNormals(faceCount, Vec3d{0.0, 0.0, 0.0});
  std::vector<double> angles(3 * faceCount, 0.0);
  // Corners grouped by vertex: counting, then placing (linear in the faces).
  std::vector<uint32_t> start(vertexCount + 1, 0);
  for (size_t f = 0; f < faceCount; ++f) {
    const Triangle& t = faces[f];
    if (!Usable(t, vertexCount)) {
      out.FacesLeftOut.push_back(uint32_t(f));
      continue;
    }
    const Vec3d& a = positions[t.A];
    const Vec3d& b = positions[t.B];
    const Vec3d& c = positions[t.C];
    faceNormals[f] = Normalized(Cross(Subtract(b, a), Subtract(c, a)));
    angles[3 * f + 0] = CornerAngle(a, b, c);
    angles[3 * f + 1] = CornerAngle(b, c, a);
    angles[3 * f + 2] = CornerAngle(c, a, b);
    // Counted one place up, so that the running sum turns counts 2, 0, 3 into starts 0, 2, 2, 5
    // and vertex v owns start[v] up to start[v + 1].
    ++start[t.A + 1];
    ++start[t.B + 1];
    ++start[t.C + 1];
  }
  for (size_t v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
  std::vector<Corner> corners(start[vertexCount]);
  // A copy to advance while placing, as `start` still bounds the loop over vertices.
  std::vector<uint32_t> fill(start.begin(), start.end() - 1);
  for (size_t f = 0; f < faceCount; ++f) {
    const Triangle& t = faces[f];
    if (!Usable(t, vertexCount)) continue;
    uint32_t mask = (smoothingGroups != nullptr && f < groupCount) ? smoothingGroups[f] : 0;
    const uint32_t slots[3] = {t.A, t.B, t.C};
    for (uint8_t s = 0; s < 3; ++s) corners[fill[slots[s]]++] = Corner{uint32_t(f), s, mask};
  }
  std::vector<Corner> atVertex;
  for (size_t v = 0; v < vertexCount; ++v) {
    if (start[v] == start[v + 1]) continue;
    atVertex.assign(corners.begin() + start[v], corners.begin() + start[v + 1]);
    std::sort(atVertex.begin(), atVertex.end(), [](const Corner& x, const Corner& y) { return x.Mask < y.Mask; });
    SmoothVertex(atVertex, faceNormals, angles, out);
  }
  return out;
}

CornerNormals MeshCornerNormals(const MeshObject& object, const uint32_t* smoothingGroups, size_t groupCount) {
  std::vector<Vec3d> positions(object.Vertices == nullptr ? 0 : object.VertexCount);
  for (size_t i = 0; i < positions.size(); ++i) {
    const Vertex& v = object.Vertices[i];
    positions[i] = FileFromScene(Vector3{v.X, v.Y, v.Z});
  }
  std::vector<Triangle> faces(object.Faces == nullptr ? 0 : object.FaceCount);
  for (size_t f = 0; f < faces.size(); ++f) faces[f] = Triangle{object.Faces[f].A, object.Faces[f].B, object.Faces[f].C};
  return ComputeCornerNormals(positions.data(), positions.size(), faces.data(), faces.size(), smoothingGroups,
                              groupCount);
}

std::vector<MaterialGroup> GroupFacesByMaterial(const Scene& scene, const MeshObject& object) {
  std::vector<MaterialGroup> groups;
  if (object.Faces == nullptr) return groups;
  std::unordered_map<std::string, size_t> groupOfName;
  for (uint32_t f = 0; f < object.FaceCount; ++f) {
    const Face& face = object.Faces[f];
    if (face.A >= object.VertexCount || face.B >= object.VertexCount || face.C >= object.VertexCount) continue;
    // Offers the index the next group would get; a name seen before keeps its own, so groups stand
    // in order of first use.
    auto found = groupOfName.emplace(std::string(face.MaterialName), groups.size());
    if (found.second) {
      MaterialGroup made;
      made.MaterialName = face.MaterialName;
      made.MaterialIndex = -1;
      // The index counts only if the material there bears the face's name; otherwise, as for an
      // empty name, the group stays at -1. The bounds are tested before the array is read.
      if (face.MaterialName[0] != '\0' && face.MaterialIndex < scene.MaterialCount && scene.Materials != nullptr &&
          std::strcmp(scene.Materials[face.MaterialIndex]->Name, face.MaterialName) == 0)
        made.MaterialIndex = face.MaterialIndex;
      groups.push_back(made);
    }
    groups[found.first->second].Faces.push_back(f);
  }
  return groups;
}

}  // namespace meshpeek
