/*
 * Places the meshes of a scene in the output's axes and units, giving each copy its own vertices,
 * faces and normals. PoseMeshes works in two stages: the usable faces and file-axis normals of
 * each object are gathered once, in parallel, then a serial loop picks the placements and turns
 * them into MeshCopy entries. A placement is a single matrix, the stored-to-world pose followed by
 * the turn and scale of OutputAxes. The serial loop also reports hidden meshes and charges each
 * copy against one budget shared by the whole scene.
 */
#include "posed_meshes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "json_out.h"
#include "parallel_for.h"
#include "start_frame.h"

namespace meshpeek::convert {

namespace {

// File axes to the output's axes and units: a turn (never a mirror) when
// the file's up axis is not the output's, times the scale.
Matrix4 OutputAxes(const PoseRequest& request) {
  Matrix4 m = meshpeek::IdentityMatrix();
  if (request.Up == OutputUp::Y && !request.FileYUp) {  // (x, y, z) -> (x, z, -y)
    m.M[1][1] = m.M[2][2] = 0.0;
    m.M[1][2] = 1.0;
    m.M[2][1] = -1.0;
  } else if (request.Up == OutputUp::Z && request.FileYUp) {  // (x, y, z) -> (x, -z, y)
    m.M[1][1] = m.M[2][2] = 0.0;
    m.M[1][2] = -1.0;
    m.M[2][1] = 1.0;
  }
  // Only the linear part is scaled, as the translation is still zero here. With a scale of 2 and
  // the turn to Y up, (1, 2, 3) becomes (2, 6, -4).
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.M[r][c] *= request.Scale;
  return m;
}

// The inverse transpose of the linear part: how normals follow `m`.
Matrix4 NormalMatrix(const Matrix4& m) {
  Matrix4 out = meshpeek::IdentityMatrix(), inverse;
  // A matrix without an inverse, such as one that flattens the mesh, yields the identity, so
  // normals keep their file-axis direction. The result may carry scale, which MakeCopy removes by
  // normalizing.
  if (!meshpeek::InvertAffine(m, inverse)) return out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.M[r][c] = inverse.M[c][r];
  return out;
}

// Coordinates that are all exactly zero count as no mapping; one non-zero U or V makes the whole
// mesh mapped.
bool HasMapping(const meshpeek::MeshObject& object) {
  for (uint32_t i = 0; i < object.VertexCount; ++i)
    if (object.Vertices[i].U != 0 || object.Vertices[i].V != 0) return true;
  return false;
}

// What one object's copies share: its usable faces, their corner normals
// (file axes) and materials.
struct ObjectFaces {
  // Parallel arrays: face i owns Materials[i] and, when normals were asked for, Normals[3 * i] to
  // Normals[3 * i + 2].
  std::vector<Triangle> Faces;
  std::vector<Vec3d> Normals;
  std::vector<int> Materials;
};

bool AnySmoothing(const meshpeek::WholeMeshObject* details) {
  if (details == nullptr || details->SmoothingGroups == nullptr) return false;
  for (uint32_t f = 0; f < details->SmoothingGroupCount; ++f)
    if (details->SmoothingGroups[f] != 0) return true;
  return false;
}

// The usable faces of object `index` with their materials, and with
// `cornerNormals` their normals: the smoothing groups' where the object has
// any, else (every face faceted) each face's own.
ObjectFaces FacesOf(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole, size_t index, bool cornerNormals) {
  const meshpeek::MeshObject& object = *scene.Objects[index];
  const meshpeek::WholeMeshObject* details = whole != nullptr ? &meshpeek::ObjectDetails(whole, index) : nullptr;
  meshpeek::CornerNormals normals;
  bool smoothed = cornerNormals && AnySmoothing(details);
  if (smoothed) normals = meshpeek::MeshCornerNormals(object, details->SmoothingGroups, details->SmoothingGroupCount);
  std::vector<int> materialOfFace(object.FaceCount, -1);
  for (const meshpeek::MaterialGroup& group : meshpeek::GroupFacesByMaterial(scene, object))
    for (uint32_t f : group.Faces) materialOfFace[f] = group.MaterialIndex;
  ObjectFaces out;
  for (uint32_t f = 0; f < object.FaceCount; ++f) {
    const meshpeek::Face& face = object.Faces[f];
    // Skipped faces shift the numbering, so lookups use the stored number f while results are
    // appended. If face 1 of three is skipped, face 2 reads its smoothed normals from 6 to 8 and
    // they land at 3 to 5.
    if (face.A >= object.VertexCount || face.B >= object.VertexCount || face.C >= object.VertexCount) continue;
    out.Faces.push_back(Triangle{face.A, face.B, face.C});
    out.Materials.push_back(materialOfFace[f]);
    if (smoothed) {
      for (int k = 0; k < 3; ++k) out.Normals.push_back(normals.Normals[3 * size_t(f) + size_t(k)]);
    } else if (cornerNormals) {
      // The same conversion as for the positions in MakeCopy: normals and vertices must both be in
      // file axes before the placement matrix is applied to them.
      auto at = [&](uint32_t v) { return meshpeek::FileFromScene(meshpeek::Vector3{object.Vertices[v].X, object.Vertices[v].Y, object.Vertices[v].Z}); };
      Vec3d n = FaceNormal(at(face.A), at(face.B), at(face.C));
      out.Normals.insert(out.Normals.end(), 3, n);
    }
  }
  return out;
}

// One copy of object `index` through `toOutput` (stored vertices, file
// axes, to the output); corners B and C exchanged where it mirrors.
MeshCopy MakeCopy(const meshpeek::Scene& scene, size_t index, const ObjectFaces& faces, const Matrix4& toOutput) {
  const meshpeek::MeshObject& object = *scene.Objects[index];
  MeshCopy copy;
  copy.Object = index;
  copy.Name = meshpeek::json::Utf8FromLatin1(object.Name);
  copy.Mapped = HasMapping(object);
  copy.Positions.reserve(object.VertexCount);
  copy.Uvs.reserve(2 * size_t(object.VertexCount));
  for (uint32_t i = 0; i < object.VertexCount; ++i) {
    const meshpeek::Vertex& v = object.Vertices[i];
    copy.Positions.push_back(meshpeek::TransformPoint(toOutput, meshpeek::FileFromScene(meshpeek::Vector3{v.X, v.Y, v.Z})));
    copy.Uvs.push_back(v.U);
    copy.Uvs.push_back(v.V);
  }
  // A negative determinant means the placement turns the mesh inside out, which reverses the
  // winding of its faces. The inverse transpose already keeps normals on the outer side, so only
  // the corner order needs correcting.
  bool mirrors = meshpeek::LinearDeterminant(toOutput) < 0.0;
  Matrix4 normalMatrix = NormalMatrix(toOutput);
  copy.Faces = faces.Faces;
  copy.FaceMaterial = faces.Materials;
  copy.Normals.reserve(faces.Normals.size());
  for (const Vec3d& n : faces.Normals) copy.Normals.push_back(Normalized(meshpeek::TransformDirection(normalMatrix, n)));
  if (mirrors) {
    for (size_t f = 0; f < copy.Faces.size(); ++f) {
      std::swap(copy.Faces[f].B, copy.Faces[f].C);
      // Normals belong to corners, not vertices, so they must move with B and C. Positions and
      // mapping coordinates are looked up by vertex number and stay put.
      if (!copy.Normals.empty()) std::swap(copy.Normals[3 * f + 1], copy.Normals[3 * f + 2]);
    }
  }
  return copy;
}

}  // namespace

// The cross product of the edges a to b and a to c: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives (0, 0,
// 1). Exchanging two corners flips the sign.
Vec3d FaceNormal(const Vec3d& a, const Vec3d& b, const Vec3d& c) {
  Vec3d u{b.X - a.X, b.Y - a.Y, b.Z - a.Z}, v{c.X - a.X, c.Y - a.Y, c.Z - a.Z};
  return Normalized(Vec3d{u.Y * v.Z - u.Z * v.Y, u.Z * v.X - u.X * v.Z, u.X * v.Y - u.Y * v.X});
}

PosedScene PoseMeshes(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole, const PoseRequest& request,
                      Report& report) {
  PosedScene posed;
  size_t objects = scene.Objects == nullptr ? 0 : scene.ObjectCount;
  meshpeek::SceneGeometry geometry = meshpeek::PrepareSceneGeometry(scene, whole);
  for (const meshpeek::GeometryIssue& issue : geometry.Issues)
    if (issue.Kind == meshpeek::kIssueFacesLeftOut || issue.Kind == meshpeek::kIssueUnusableMatrix)
      Tell(report, issue.Kind == meshpeek::kIssueFacesLeftOut ? "faces-left-out" : "unusable-matrix",
           issue.Index >= 0 && size_t(issue.Index) < objects ? meshpeek::json::Utf8FromLatin1(scene.Objects[issue.Index]->Name) : "",
           meshpeek::json::Utf8FromLatin1(issue.Text));
  bool useKeyframer = !request.MeshPose && geometry.HasKeyframer;
  double frame = meshpeek::tools::StartFrameOf(scene, whole);
  std::vector<Matrix4> world = useKeyframer ? meshpeek::NodeWorldMatrices(geometry, frame) : std::vector<Matrix4>();
  Matrix4 axes = OutputAxes(request);

  uint64_t used = 0, stored = 0;
  for (size_t i = 0; i < objects; ++i) stored += uint64_t(scene.Objects[i]->VertexCount) + scene.Objects[i]->FaceCount;
  // For a lone mesh of 1000 vertices and 2000 faces with no allowance given, the budget is 3000 +
  // 65536 = 68536: 22 copies cost 66000 and fit, a 23rd would not.
  uint64_t budget = stored + std::max(request.CopyAllowance, kLeastCopyAllowance);
  uint64_t copiesLeftOut = 0;
  std::vector<ObjectFaces> facesOf(objects);
  // The vector is sized beforehand and each call fills only its own element, so the workers share
  // no writes. Reporting waits for the loop below, which keeps messages in object order.
  meshpeek::tools::ParallelFor(objects, request.Threads, [&](size_t i) { facesOf[i] = FacesOf(scene, whole, i, request.CornerNormals); });
  for (size_t i = 0; i < objects; ++i) {
    const meshpeek::MeshObject& object = *scene.Objects[i];
    std::string name = meshpeek::json::Utf8FromLatin1(object.Name);
    if (whole != nullptr && (meshpeek::ObjectDetails(whole, i).Block.ObjectFlags & meshpeek::kObjectHidden) != 0) {
      Tell(report, "hidden", name, "the object is flagged hidden: left out");
      continue;
    }
    std::vector<Matrix4> placements;
    const std::vector<int>* nodes = i < geometry.Nodes.NodesOfObject.size() ? &geometry.Nodes.NodesOfObject[i] : nullptr;
    // An object that no node places still gets one copy, through the axes alone. One whose nodes
    // are all hidden is different: its placements stay empty and it gives no copy.
    if (!useKeyframer || nodes == nullptr || nodes->empty()) {
      placements.push_back(axes);
    } else {
      for (int node : *nodes) {
        if (meshpeek::NodeHidden(geometry, size_t(node), frame)) {
          Tell(report, "hidden", name, "a copy hidden at the start frame: left out");
          continue;
        }
        // The world pose applies first and the axes last, so the turn and scale act on the
        // finished pose, node translations included.
        placements.push_back(meshpeek::Multiply(axes, meshpeek::StoredToWorldMatrix(geometry, i, node, world)));
      }
    }
    if (placements.empty()) continue;
    const ObjectFaces& faces = facesOf[i];
    uint64_t cost = uint64_t(object.VertexCount) + object.FaceCount;
    for (const Matrix4& placement : placements) {
      // Passing over a copy does not end the search: a smaller mesh later on may still fit. The
      // cost counts stored faces, unusable ones too, whereas posed.Triangles counts usable ones.
      if (used + cost > budget) {
        ++copiesLeftOut;
        continue;
      }
      used += cost;
      posed.Copies.push_back(MakeCopy(scene, i, faces, placement));
      posed.Vertices += object.VertexCount;
      posed.Triangles += faces.Faces.size();
    }
    facesOf[i] = ObjectFaces();  // copied into every copy: not needed any more
  }
  if (copiesLeftOut > 0)
    Tell(report, "copies-left-out", "",
         std::to_string(copiesLeftOut) + " copies of meshes placed by more keyframer nodes were left out: all copies "
         "together may hold " + std::to_string(budget) + " vertices and faces");
  return posed;
}

}  // namespace meshpeek::convert
