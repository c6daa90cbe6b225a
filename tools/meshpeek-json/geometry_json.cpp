#include "geometry_json.h"

#include <algorithm>

namespace meshpeek::json {

namespace {

using namespace meshpeek;

// A triple of the file's axes as [x, y, z] of the scene's convention.
void SceneTriple(JsonOut& out, const Vec3d& file) {
  Vector3 v = SceneFromFile(file);
  BeginArray(out, kInline);
  Real(out, v.X);
  Real(out, v.Y);
  Real(out, v.Z);
  EndArray(out);
}

// Expects corners already in the scene's convention, unlike SceneTriple, which converts.
void SceneBox(JsonOut& out, const Vector3& min, const Vector3& max) {
  BeginObject(out, kInline);
  XyzField(out, "Min", min);
  XyzField(out, "Max", max);
  EndObject(out);
}

// A box of the file's axes in the document's frame: the scene's convention,
// or the frame of --up (z: (x, y, z) -> (x, z, -y), so Y's extent is Z's and
// Z's is Y's negated; y: as stored).
void FileBox(JsonOut& out, const std::string& up, const Vec3d& min, const Vec3d& max) {
  if (up.empty()) return SceneBox(out, SceneFromFile(min), SceneFromFile(max));
  auto single = [](double x, double y, double z) { return Vector3{float(x), float(y), float(z)}; };
  if (up == "y") return SceneBox(out, single(min.X, min.Y, min.Z), single(max.X, max.Y, max.Z));
  SceneBox(out, single(min.X, min.Z, -max.Y + 0.0), single(max.X, max.Z, -min.Y + 0.0));
}

// The node's B014 box when it has one; else, for a node that places a mesh,
// the box of the mesh's vertices in the object's own space (what B014
// describes); else null.
void WriteBoundingBox(JsonOut& out, const GeometryJson& g, size_t node) {
  const WholeNode& details = TrackDetails(g.Whole, node);
  if (details.HasBoundBox) {
    Vector3 min{details.BoundMin.X, details.BoundMin.Y, details.BoundMin.Z};
    Vector3 max{details.BoundMax.X, details.BoundMax.Y, details.BoundMax.Z};
    if (g.UpAxis.empty()) return SceneBox(out, min, max);
    return FileBox(out, g.UpAxis, FileFromScene(min), FileFromScene(max));
  }
  int object = g.Geometry.Nodes.Nodes[node].Object;
  const MeshObject* mesh = object >= 0 ? g.Scene->Objects[object] : nullptr;
  if (mesh == nullptr || mesh->Vertices == nullptr || mesh->VertexCount == 0) return Null(out);
  FileBox(out, g.UpAxis, g.BoxMin[object], g.BoxMax[object]);
}

// The box of each object's vertices in the object's own space.
void MeasureObjects(GeometryJson& g) {
  size_t count = g.Scene->Objects == nullptr ? 0 : g.Scene->ObjectCount;
  g.BoxMin.assign(count, Vec3d{0, 0, 0});
  g.BoxMax.assign(count, Vec3d{0, 0, 0});
  for (size_t object = 0; object < count; ++object) {
    const MeshObject& mesh = *g.Scene->Objects[object];
    const Matrix4 toObject = meshpeek::ObjectFromStored(g.Geometry.Meshes[object]);
    Vec3d& low = g.BoxMin[object];
    Vec3d& high = g.BoxMax[object];
    for (uint32_t i = 0; mesh.Vertices != nullptr && i < mesh.VertexCount; ++i) {
      const Vertex& v = mesh.Vertices[i];
      Vec3d p = TransformPoint(toObject, FileFromScene(Vector3{v.X, v.Y, v.Z}));
      if (i == 0) low = high = p;
      low = Vec3d{std::min(low.X, p.X), std::min(low.Y, p.Y), std::min(low.Z, p.Z)};
      high = Vec3d{std::max(high.X, p.X), std::max(high.Y, p.Y), std::max(high.Z, p.Z)};
    }
  }
}

// T·M·T^-1 for the turn T of --up z, (x, y, z) -> (x, z, -y): row 1 of the
// result is row 2 of M, row 2 minus row 1, and the same for the columns.
Matrix4 TurnedToYUp(const Matrix4& m) {
  const int from[3] = {0, 2, 1};
  const double sign[3] = {1, 1, -1};
  Matrix4 turned = m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double rowSign = r < 3 ? sign[r] : 1, columnSign = c < 3 ? sign[c] : 1;
      // + 0.0: a zero negated is written as a plain 0
      turned.M[r][c] = rowSign * columnSign * m.M[r < 3 ? from[r] : 3][c < 3 ? from[c] : 3] + 0.0;
    }
  return turned;
}

void WriteMatrix(JsonOut& out, const Matrix4& fileAxes, const std::string& up) {
  Matrix4 m = up.empty() ? ExchangeYZ(fileAxes) : up == "z" ? TurnedToYUp(fileAxes) : fileAxes;
  BeginArray(out, kInline);
  for (const auto& row : m.M) {
    BeginArray(out, kInline);
    for (double value : row) Real(out, float(value));
    EndArray(out);
  }
  EndArray(out);
}

void WriteNormals(JsonOut& out, const GeometryJson& g, uint32_t position) {
  const MeshObject& object = *g.Scene->Objects[position];
  const WholeMeshObject& details = ObjectDetails(g.Whole, position);
  CornerNormals normals = MeshCornerNormals(object, details.SmoothingGroups, details.SmoothingGroupCount);
  Key(out, "Normals");
  BeginArray(out, kMultiline);
  for (size_t f = 0; f < normals.Normals.size() / 3; ++f) {
    BeginArray(out, kInline);
    for (int k = 0; k < 3; ++k) SceneTriple(out, normals.Normals[3 * f + k]);
    EndArray(out);
  }
  EndArray(out);
}

}  // namespace

GeometryJson PrepareGeometryJson(const Scene& scene, const WholeScene* whole, const char* path, double frame,
                                 bool normals, const std::vector<std::string>& textureDirs) {
  GeometryJson g;
  g.Scene = &scene;
  g.Whole = whole;
  g.Geometry = PrepareSceneGeometry(scene, whole);
  g.Frame = frame;
  g.Normals = normals;
  MeasureObjects(g);
  if (DetailsWereRead(whole)) {
    g.Resolved.resize(scene.Materials == nullptr ? 0 : scene.MaterialCount);
    for (size_t m = 0; m < g.Resolved.size(); ++m) g.Resolved[m].resize(MaterialDetails(whole, m).MapCount);
    for (const MaterialTexture& t : ResolveSceneTextures(scene, whole, path, textureDirs))
      if (t.Map >= 0 && size_t(t.Material) < g.Resolved.size() && size_t(t.Map) < g.Resolved[t.Material].size())
        g.Resolved[t.Material][t.Map] = t.Lookup.File.empty() ? std::string() : t.Lookup.Path;  // a refused link: null
  }
  return g;
}

// Writes keys, so the caller must have the record's object open. Other kinds, and positions out of
// range, add nothing.
void WriteGeometryRecordFields(JsonOut& out, const GeometryJson& g, WholeKind kind, uint32_t position) {
  if (kind == kWholeCamera && g.Scene->Cameras != nullptr && position < g.Scene->CameraCount) {
    Key(out, "FieldOfView");
    Real(out, float(HorizontalFieldOfView(g.Scene->Cameras[position]->Fov)));
  }
  if (kind == kWholeObject && g.Normals && g.Scene->Objects != nullptr && position < g.Scene->ObjectCount)
    WriteNormals(out, g, position);
}

// `g` may be null, which gives null just like an unknown material or map, or a path that was not
// found.
void WriteResolvedMap(JsonOut& out, const GeometryJson* g, uint32_t material, uint32_t map) {
  if (g == nullptr || material >= g->Resolved.size() || map >= g->Resolved[material].size() ||
      g->Resolved[material][map].empty())
    return Null(out);
  String(out, g->Resolved[material][map]);
}

void WriteGeometrySceneFields(JsonOut& out, const GeometryJson& g) {
  const SceneNodeTree& nodes = g.Geometry.Nodes;
  std::vector<Matrix4> world = NodeWorldMatrices(g.Geometry, g.Frame);
  if (!g.UpAxis.empty()) {
    Key(out, "UpAxis");
    String(out, g.UpAxis);
  }
  Key(out, "Nodes");
  BeginArray(out, kMultiline);
  for (size_t i = 0; i < nodes.Nodes.size(); ++i) {
    const NodeTreeNode& tree = nodes.Tree.Nodes[i];
    const SceneNode& node = nodes.Nodes[i];
    BeginObject(out, kMultiline);
    Key(out, "Id");
    Unsigned(out, tree.Id);
    Key(out, "Parent");
    Signed(out, tree.Parent);
    Key(out, "Children");
    BeginArray(out, kInline);
    for (int child : tree.Children) Unsigned(out, uint64_t(child));
    EndArray(out);
    Key(out, "Dummy");
    Bool(out, node.Dummy);
    Key(out, "InstanceName");
    String(out, node.InstanceName);
    Key(out, "Object");
    Signed(out, node.Object);
    Key(out, "BoundingBox");
    WriteBoundingBox(out, g, i);
    Key(out, "WorldMatrix");
    WriteMatrix(out, world[i], g.UpAxis);
    EndObject(out);
  }
  EndArray(out);
}

}  // namespace meshpeek::json
