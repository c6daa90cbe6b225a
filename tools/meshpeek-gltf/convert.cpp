/*
 * Turns a loaded scene into a glTF document. ConvertScene settles the options and the metres per
 * file unit first, then passes one shared Context through the build steps, each adding to the same
 * document and report. Object placement is decided once, in file axes and units, by splitting
 * matrices into translation, rotation and scale; later lookups by object index read that result.
 * The Output functions then carry points, rotations, scales and matrices over to the output's axes
 * and unit.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "convert_internal.h"
#include "json_out.h"
#include "parallel_for.h"
#include "start_frame.h"

namespace meshpeek::gltf {

using meshpeek::Matrix4;
using meshpeek::Quaternion;
using meshpeek::Vec3d;

// The unit scale belongs to points only; directions go through OutputDirection without it. With
// Scale 0.01 and Z up, (100, 200, 300) becomes (1, 3, -2).
void OutputPoint(const OutputSpace& space, const Vec3d& p, double out[3]) {
  OutputDirection(space, Vec3d{space.Scale * p.X, space.Scale * p.Y, space.Scale * p.Z}, out);
}

void OutputDirection(const OutputSpace& space, const Vec3d& d, double out[3]) {
  out[0] = d.X;
  out[1] = space.YUp ? d.Y : d.Z;
  out[2] = space.YUp ? d.Z : -d.Y;
}

// The change of axes is itself a rotation, so it turns the quaternion's axis like any direction
// and leaves the angle, held in W, alone. The result is ordered x, y, z, w.
void OutputRotation(const OutputSpace& space, const Quaternion& q, double out[4]) {
  Quaternion n = meshpeek::NormalizedQuaternion(q);
  double axis[3];
  OutputDirection(space, Vec3d{n.X, n.Y, n.Z}, axis);
  out[0] = axis[0];
  out[1] = axis[1];
  out[2] = axis[2];
  out[3] = n.W;
}

// Factors change places but take no minus sign, because a scale along -Y equals one along Y: (2,
// 3, 4) becomes (2, 4, 3). They are ratios, so the unit scale stays out.
void OutputScale(const OutputSpace& space, const Vec3d& s, double out[3]) {
  out[0] = s.X;
  out[1] = space.YUp ? s.Y : s.Z;
  out[2] = space.YUp ? s.Z : s.Y;
}

Matrix4 OutputMatrix(const OutputSpace& space, const Matrix4& m) {
  if (space.YUp) {  // the axes as stored: the translation scaled only
    Matrix4 out = m;
    for (int r = 0; r < 3; ++r) out.M[r][3] *= space.Scale;
    return out;
  }
  // C maps (x, y, z) to (x, z, -y): rows of C·M are M's rows 0, 2, -1; the
  // columns of (C·M)·C⁻¹ are that matrix's columns 0, 2, -1.
  static const int kFrom[3] = {0, 2, 1};
  static const double kSign[3] = {1.0, 1.0, -1.0};
  // The loops write the top three rows only; the identity supplies the last one.
  Matrix4 out = meshpeek::IdentityMatrix();
  for (int r = 0; r < 3; ++r) {
    // For example, out.M[1][2] is -m.M[2][1]. The linear part maps lengths to lengths, so only the
    // translation below takes the unit scale.
    for (int c = 0; c < 3; ++c) out.M[r][c] = kSign[r] * kSign[c] * m.M[kFrom[r]][kFrom[c]];
    out.M[r][3] = space.Scale * kSign[r] * m.M[kFrom[r]][3];
  }
  return out;
}

// OutputPoint as a matrix: it takes file points to output points. OutputMatrix differs in that it
// re-expresses a transform whose input and output are both in output space.
Matrix4 OutputAxes(const OutputSpace& space) {
  if (space.YUp) return meshpeek::ScaleMatrix(Vec3d{space.Scale, space.Scale, space.Scale});
  Matrix4 out = meshpeek::IdentityMatrix();
  out.M[1][1] = 0.0;
  out.M[2][2] = 0.0;
  out.M[0][0] = space.Scale;
  out.M[1][2] = space.Scale;
  out.M[2][1] = -space.Scale;
  return out;
}

namespace {

// Expects unit, perpendicular columns and determinant 1. Each branch divides by four times a
// component known to be large, which keeps s away from zero. A half turn about X has the diagonal
// (1, -1, -1) and trace -1, so the second branch gives s = 4, x = 1 and w = 0.
void QuaternionOfRotation(const double r[3][3], double q[4]) {
  double trace = r[0][0] + r[1][1] + r[2][2];
  double x, y, z, w;
  if (trace > 0.0) {
    double s = std::sqrt(trace + 1.0) * 2.0;
    w = 0.25 * s;
    x = (r[2][1] - r[1][2]) / s;
    y = (r[0][2] - r[2][0]) / s;
    z = (r[1][0] - r[0][1]) / s;
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2.0;
    w = (r[2][1] - r[1][2]) / s;
    x = 0.25 * s;
    y = (r[0][1] + r[1][0]) / s;
    z = (r[0][2] + r[2][0]) / s;
  } else if (r[1][1] > r[2][2]) {
    double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2.0;
    w = (r[0][2] - r[2][0]) / s;
    x = (r[0][1] + r[1][0]) / s;
    y = 0.25 * s;
    z = (r[1][2] + r[2][1]) / s;
  } else {
    double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2.0;
    w = (r[1][0] - r[0][1]) / s;
    x = (r[0][2] + r[2][0]) / s;
    y = (r[1][2] + r[2][1]) / s;
    z = 0.25 * s;
  }
  double length = std::sqrt(x * x + y * y + z * z + w * w);
  // Written as a negated test so that NaN also ends in the identity rotation.
  if (!(length > 0.0) || !std::isfinite(length)) {
    q[0] = q[1] = q[2] = 0.0;
    q[3] = 1.0;
    return;
  }
  if (w < 0.0) length = -length;  // w >= 0: one of the two signs, always the same
  q[0] = x / length;
  q[1] = y / length;
  q[2] = z / length;
  q[3] = w / length;
}

}  // namespace

// Column lengths become the scale and the normalized columns the rotation. Exact turns false when
// T, R and S cannot reproduce the matrix, as with shear, so callers must check it before relying
// on the parts.
Trs DecomposeTrs(const Matrix4& m) {
  Trs out;
  out.Exact = true;
  double columns[3][3];
  for (int c = 0; c < 3; ++c) {
    out.T[c] = m.M[c][3];
    double length = 0.0;
    for (int r = 0; r < 3; ++r) length += m.M[r][c] * m.M[r][c];
    out.S[c] = std::sqrt(length);
  }
  // A mirroring matrix has no rotation of its own. Giving X a negative scale flips the first
  // column in the division below and leaves a proper rotation: diag(1, 1, -1) gives the scale (-1,
  // 1, 1) and a half turn about Y.
  if (meshpeek::LinearDeterminant(m) < 0.0) out.S[0] = -out.S[0];
  double rotation[3][3];
  for (int c = 0; c < 3; ++c) {
    // A column that cannot be normalized is replaced by its unit axis. A zero scale is kept as
    // zero; one that is not finite becomes 1.
    if (!(std::fabs(out.S[c]) > 0.0) || !std::isfinite(out.S[c])) {
      out.Exact = false;
      out.S[c] = std::isfinite(out.S[c]) ? out.S[c] : 1.0;
      for (int r = 0; r < 3; ++r) columns[c][r] = r == c ? 1.0 : 0.0;
      continue;
    }
    for (int r = 0; r < 3; ++r) columns[c][r] = m.M[r][c] / out.S[c];
  }
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      double dot = columns[a][0] * columns[b][0] + columns[a][1] * columns[b][1] + columns[a][2] * columns[b][2];
      // Each column must have length 1 and be perpendicular to the others, within 1e-5; a NaN
      // product fails too.
      if (!(std::fabs(dot - (a == b ? 1.0 : 0.0)) <= 1e-5)) out.Exact = false;
    }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rotation[r][c] = columns[c][r];
  QuaternionOfRotation(rotation, out.R);
  for (double& t : out.T)
    if (!std::isfinite(t)) {
      t = 0.0;
      out.Exact = false;
    }
  return out;
}

// Scale acts first, then rotation, then translation, as in a glTF node. Quaternion takes W first
// while Trs keeps it last.
Matrix4 ComposeTrs(const Trs& trs) {
  Quaternion q{trs.R[3], trs.R[0], trs.R[1], trs.R[2]};
  Matrix4 m = meshpeek::Multiply(meshpeek::TranslationMatrix(Vec3d{trs.T[0], trs.T[1], trs.T[2]}), meshpeek::RotationMatrix(q));
  return meshpeek::Multiply(m, meshpeek::ScaleMatrix(Vec3d{trs.S[0], trs.S[1], trs.S[2]}));
}

void SetNodeTrs(Node& node, const Trs& trs) {
  for (int i = 0; i < 3; ++i) {
    node.Translation[i] = trs.T[i];
    node.Scale[i] = trs.S[i];
  }
  for (int i = 0; i < 4; ++i) node.Rotation[i] = trs.R[i];
}

// Needs PlaceObjects to have run. Objects placed by the keyframer have -1 there and use their mesh
// placement instead; an index past the list gives the identity.
Matrix4 MeshDataFromStored(const Context& c, size_t i) {
  int own = i < c.OwnPlacement.size() ? c.OwnPlacement[i] : -1;
  if (own >= 0) return c.OwnPlacements[size_t(own)].MeshDataFromStored;
  return i < c.Geometry.Meshes.size() ? meshpeek::ObjectFromStored(c.Geometry.Meshes[i]) : meshpeek::IdentityMatrix();
}

Matrix4 ObjectNodeMatrix(const Context& c, size_t i) {
  int own = i < c.OwnPlacement.size() ? c.OwnPlacement[i] : -1;
  return own >= 0 ? c.OwnPlacements[size_t(own)].NodeMatrix : meshpeek::IdentityMatrix();
}

std::string NameOf(const char* latin1) { return meshpeek::json::Utf8FromLatin1(latin1 == nullptr ? "" : latin1); }

namespace {

void TellGeometryIssues(Context& c) {
  static const char* const kKinds[] = {"", "faces-left-out", "loop-cut", "mirrored-mesh", "unusable-matrix", "texture-not-found"};
  for (const meshpeek::GeometryIssue& issue : c.Geometry.Issues) {
    std::string name;
    // A cut loop's index counts keyframer nodes, the other kinds' index counts objects, so the
    // name comes from different lists.
    if (issue.Kind != meshpeek::kIssueLoopCut && issue.Index >= 0 && issue.Index < c.Scene.ObjectCount)
      name = NameOf(c.Scene.Objects[issue.Index]->Name);
    if (issue.Kind == meshpeek::kIssueLoopCut && size_t(issue.Index) < c.Geometry.Nodes.Nodes.size())
      name = NameOf(c.Geometry.Nodes.Nodes[size_t(issue.Index)].Name.c_str());
    c.Tell(issue.Kind < 6 ? kKinds[issue.Kind] : "geometry", name, NameOf(issue.Text.c_str()));
  }
}

// Where each object's data lies relative to its stored vertices, and the
// node matrix of the objects that the keyframer does not place.
void PlaceObjects(Context& c) {
  size_t objects = c.Geometry.Meshes.size();
  c.OwnPlacement.assign(objects, -1);
  auto placedByKeyframer = [&](size_t i) { return c.UseKeyframer && !c.Geometry.Nodes.NodesOfObject[i].empty(); };
  size_t own = 0;
  for (size_t i = 0; i < objects; ++i) own += placedByKeyframer(i) ? 0 : 1;
  c.OwnPlacements.reserve(own);
  for (size_t i = 0; i < objects; ++i) {
    const meshpeek::MeshPlacement& placement = c.Geometry.Meshes[i];
    if (placedByKeyframer(i)) continue;  // its nodes add pivot and motion
    c.OwnPlacement[i] = int(c.OwnPlacements.size());
    // The identity pair is the fallback: it stays when the matrix cannot be split or inverted,
    // leaving the vertices as stored.
    c.OwnPlacements.push_back(Context::Placement{meshpeek::IdentityMatrix(), meshpeek::IdentityMatrix()});
    Trs trs = DecomposeTrs(meshpeek::StoredFromObject(placement));
    Matrix4 node = ComposeTrs(trs);
    Matrix4 inverse;
    // The inverse is taken of the recomposed matrix, the one the node will carry, so node times
    // mesh data returns the stored vertices despite the tolerance in DecomposeTrs.
    if (trs.Exact && meshpeek::InvertAffine(node, inverse)) {
      c.OwnPlacements.back() = Context::Placement{inverse, node};
    } else if (placement.HasMatrix) {
      c.Tell("matrix-baked", NameOf(c.Scene.Objects[i]->Name),
             "its mesh matrix is not a rotation and scale along its axes: the vertices are written as stored, with "
             "an identity node");
    }
  }
}

// Must follow the build steps, since it reads the finished document. Sums are added to the counts,
// which therefore have to start at zero. A vertex accessor used by two primitives counts twice.
void Count(Context& c) {
  ReportCounts& n = c.Out.Counts;
  n.Meshes = uint32_t(c.Doc.Meshes.size());
  n.Nodes = uint32_t(c.Doc.Nodes.size());
  n.Materials = uint32_t(c.Doc.Materials.size());
  n.Textures = uint32_t(c.Doc.Textures.size());
  n.Images = uint32_t(c.Doc.Images.size());
  n.Cameras = uint32_t(c.Doc.Cameras.size());
  n.Lights = uint32_t(c.Doc.Lights.size());
  n.Animations = uint32_t(c.Doc.Animations.size());
  for (const Mesh& mesh : c.Doc.Meshes) {
    n.Primitives += uint32_t(mesh.Primitives.size());
    for (const Primitive& p : mesh.Primitives) {
      n.Triangles += c.Doc.Accessors[size_t(p.Indices)].Count / 3;
      n.Vertices += c.Doc.Accessors[size_t(p.Position)].Count;
    }
  }
  for (const meshpeek::MeshPlacement& placement : c.Geometry.Meshes) n.FacesLeftOut += placement.FacesLeftOut.size();
}

}  // namespace

void ConvertScene(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole, const ConvertOptions& given,
                  Document& doc, Report& report) {
  const ConvertOptions options = CheckedOptions(given, report);
  Context c(scene, whole, options, doc, report);
  c.Threads = options.Threads != 0 ? options.Threads : std::min(16u, meshpeek::tools::CoreCount());
  report.MasterScale = whole != nullptr && whole->Settings.HasMasterScale ? whole->Settings.MasterScale : 1.0;
  report.MasterScaleApplied = options.ApplyMasterScale;
  double unit = options.Scale;
  if (options.ApplyMasterScale) {
    // The product is tested, not the master scale alone: 0.001 times 0.0001 is 1e-7, below the
    // smallest scale, so the unit stays 0.001.
    if (std::isfinite(report.MasterScale) && report.MasterScale > 0.0 &&
        InRange(unit * report.MasterScale, kSmallestScale, kLargestScale)) {
      unit *= report.MasterScale;
    } else {
      c.Tell("master-scale", "", "the master scale is not a positive number, or would make metres per file unit "
                                 "leave 1e-6 to 1e6: it is not applied");
    }
  }
  report.UnitScale = unit;
  c.Space.Scale = unit;
  c.Space.YUp = options.YUp;
  report.UpAxis.assign(1, options.YUp ? 'y' : 'z');
  doc.Generator = "meshpeek-gltf";

  c.Geometry = meshpeek::PrepareSceneGeometry(scene, whole);
  TellGeometryIssues(c);
  // Must be set before PlaceObjects, which gives every object its own placement when this is
  // false.
  c.UseKeyframer = !options.MeshPose && c.Geometry.HasKeyframer;
  c.StartFrame = meshpeek::tools::StartFrameOf(scene, whole);

  size_t objects = scene.Objects == nullptr ? 0 : scene.ObjectCount;
  c.Groups.resize(objects);
  // Groups already has its full size and each task writes only its own element, so no lock is
  // needed.
  meshpeek::tools::ParallelFor(objects, c.Threads, [&](size_t i) { c.Groups[i] = meshpeek::GroupFacesByMaterial(scene, *scene.Objects[i]); });

  BuildMaterials(c);
  PlaceObjects(c);
  BuildMeshes(c);
  BuildNodes(c);
  LimitNodeDepth(c);
  if (c.UseKeyframer) BuildAnimation(c);
  MakeOutputFinite(c);
  Count(c);
}

}  // namespace meshpeek::gltf
