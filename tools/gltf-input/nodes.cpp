// Nodes: one keyframer node per glTF node (parents first, its local TRS as
// keys at frame 0), each mesh instance a mesh object in world coordinates
// with the node's world transform as its mesh matrix, cameras and lights
// placed by their nodes' world transforms.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "import_internal.h"

namespace meshpeek::gltf_input {

namespace {

struct Trs {
  Vec3d Translation{0, 0, 0};
  Quaternion Rotation{1, 0, 0, 0};
  Vec3d Scale{1, 1, 1};
};

bool Finite(const Vec3d& v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

Matrix4 TrsMatrix(const Trs& t) {
  return meshpeek::Multiply(meshpeek::TranslationMatrix(t.Translation),
                            meshpeek::Multiply(meshpeek::RotationMatrix(t.Rotation), meshpeek::ScaleMatrix(t.Scale)));
}

Vec3d Column(const Matrix4& m, int k) { return Vec3d{m.M[0][k], m.M[1][k], m.M[2][k]}; }

// The unit quaternion of a rotation matrix (columns orthonormal).
Quaternion QuaternionOf(const double r[3][3]) {
  double trace = r[0][0] + r[1][1] + r[2][2];
  Quaternion q;
  if (trace > 0.0) {
    double s = std::sqrt(trace + 1.0) * 2.0;
    q = Quaternion{0.25 * s, (r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s};
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2.0;
    q = Quaternion{(r[2][1] - r[1][2]) / s, 0.25 * s, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s};
  } else if (r[1][1] > r[2][2]) {
    double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2.0;
    q = Quaternion{(r[0][2] - r[2][0]) / s, (r[0][1] + r[1][0]) / s, 0.25 * s, (r[1][2] + r[2][1]) / s};
  } else {
    double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2.0;
    q = Quaternion{(r[1][0] - r[0][1]) / s, (r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, 0.25 * s};
  }
  return meshpeek::NormalizedQuaternion(q);
}

// A node matrix as translation, rotation and scale (a mirror in the scale's
// X); false when it shears (the TRS then only approximates it).
bool Decompose(const Matrix4& m, Trs& trs) {
  trs.Translation = Column(m, 3);
  Vec3d axes[3] = {Column(m, 0), Column(m, 1), Column(m, 2)};
  double scale[3] = {meshpeek::Length(axes[0]), meshpeek::Length(axes[1]), meshpeek::Length(axes[2])};
  if (meshpeek::LinearDeterminant(m) < 0.0) scale[0] = -scale[0];
  double r[3][3];
  bool orthogonal = true;
  for (int k = 0; k < 3; ++k) {
    Vec3d axis = scale[k] != 0.0 ? meshpeek::Scale(axes[k], 1.0 / scale[k]) : Vec3d{k == 0 ? 1.0 : 0, k == 1 ? 1.0 : 0, k == 2 ? 1.0 : 0};
    r[0][k] = axis.X, r[1][k] = axis.Y, r[2][k] = axis.Z;
  }
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b)
      orthogonal = orthogonal && std::fabs(r[0][a] * r[0][b] + r[1][a] * r[1][b] + r[2][a] * r[2][b]) < 1e-4;
  trs.Rotation = QuaternionOf(r);
  trs.Scale = Vec3d{scale[0], scale[1], scale[2]};
  return orthogonal;
}

// The node's local transform: its matrix, or its TRS (which is also
// returned as `trs`). Non-finite values become the identity (noted).
Matrix4 LocalOf(Context& c, const tinygltf::Node& node, const std::string& name, Trs& trs) {
  Matrix4 local = meshpeek::IdentityMatrix();
  if (node.matrix.size() == 16) {
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) local.M[r][k] = node.matrix[size_t(k * 4 + r)];
    bool finite = true;
    for (double v : node.matrix) finite = finite && std::isfinite(v);
    if (!finite) {
      c.Note("transform-dropped", name, "its matrix is not finite: the identity is used");
      trs = Trs{};
      return meshpeek::IdentityMatrix();
    }
    if (!Decompose(local, trs)) c.Note("transform-approximated", name, "its matrix shears: its keys hold the nearest rotation and scale");
    return local;
  }
  trs = Trs{};
  if (node.translation.size() == 3) trs.Translation = Vec3d{node.translation[0], node.translation[1], node.translation[2]};
  if (node.rotation.size() == 4)
    trs.Rotation = meshpeek::NormalizedQuaternion(Quaternion{node.rotation[3], node.rotation[0], node.rotation[1], node.rotation[2]});
  if (node.scale.size() == 3) trs.Scale = Vec3d{node.scale[0], node.scale[1], node.scale[2]};
  if (!Finite(trs.Translation) || !Finite(trs.Scale)) {
    c.Note("transform-dropped", name, "its translation or scale is not finite: the identity is used");
    trs = Trs{};
  }
  return TrsMatrix(trs);
}

// The keys of a track from a glTF local TRS: in the file's axes, stored as
// the scene stores triples.
void AddTrack(Context& c, const std::string& trackName, const std::string& instanceName, int parent, const Trs& gltf) {
  ImportResult::Storage& s = c.Store;
  const uint16_t number = uint16_t(s.Tracks.size());
  meshpeek::Track track = {};
  track.TrackNumber = number;
  track.Parent = parent < 0 ? 0xFFFF : uint16_t(parent);
  track.TrackType = meshpeek::kObjectTrack;
  StoreName(track.Name, meshpeek::kNameCapacity, trackName);
  track.PositionKeyCount = track.RotationKeyCount = track.ScaleKeyCount = 1;
  s.Tracks.push_back(track);

  Vec3d t = meshpeek::TransformPoint(c.FileFromGltf, gltf.Translation);
  meshpeek::Vector3 ts = meshpeek::SceneFromFile(t);
  s.PositionKeys.push_back(meshpeek::PositionKey{0, ts.X, ts.Y, ts.Z, {}});

  // The key turns by -Angle about its axis: a turn of theta about a is
  // stored as theta about -a.
  Quaternion q = gltf.Rotation;
  if (q.W < 0.0) q = Quaternion{-q.W, -q.X, -q.Y, -q.Z};
  Vec3d axis = FileDirection(c, Vec3d{q.X, q.Y, q.Z});
  double half = std::sqrt(axis.X * axis.X + axis.Y * axis.Y + axis.Z * axis.Z);
  double angle = 2.0 * std::atan2(half, q.W);
  meshpeek::RotationKey rk = {};
  if (half > 1e-12) {
    meshpeek::Vector3 a = meshpeek::SceneFromFile(meshpeek::Scale(axis, -1.0 / half));
    rk = meshpeek::RotationKey{0, float(angle), a.X, a.Y, a.Z, {}};
  } else {
    rk = meshpeek::RotationKey{0, 0.0f, 0.0f, 0.0f, 1.0f, {}};
  }
  s.RotationKeys.push_back(rk);

  Vec3d scale = c.Options.KeepAxes ? gltf.Scale : Vec3d{gltf.Scale.X, gltf.Scale.Z, gltf.Scale.Y};
  meshpeek::Vector3 ss = meshpeek::SceneFromFile(scale);
  s.ScaleKeys.push_back(meshpeek::ScaleKey{0, ss.X, ss.Y, ss.Z, {}});

  meshpeek::WholeTrack w = {};
  w.Node.Chunk = 0xB002;
  w.Node.NodeIndex = number;
  w.Node.HasNodeId = true;
  w.Node.NodeId = number;
  w.Node.HasHeader = true;
  w.Node.Name = KeepText(c, trackName);
  w.Node.Parent = track.Parent;
  w.Node.InstanceName = KeepText(c, instanceName);
  w.Node.ParentName = KeepText(c, "");
  for (int list : {meshpeek::kPositionList, meshpeek::kRotationList, meshpeek::kScaleList}) {
    w.Node.Lists[list].Present = true;
    w.Node.Lists[list].KeyCount = 1;
  }
  s.WholeTracks.push_back(w);
}

void Widen(Context& c, const Vec3d& p) {
  if (!c.HasBounds) {
    c.BoundMin = c.BoundMax = p;
    c.HasBounds = true;
    return;
  }
  c.BoundMin = Vec3d{std::min(c.BoundMin.X, p.X), std::min(c.BoundMin.Y, p.Y), std::min(c.BoundMin.Z, p.Z)};
  c.BoundMax = Vec3d{std::max(c.BoundMax.X, p.X), std::max(c.BoundMax.Y, p.Y), std::max(c.BoundMax.Z, p.Z)};
}

// One mesh object of `triangles` of `mesh`, its vertices (those the
// triangles name, or all of them when `all`) placed by `toFile`.
void AddObject(Context& c, const std::string& name, const LocalMesh& mesh, const LocalTriangle* triangles, size_t count,
               bool all, const Matrix4& toFile, const Matrix4& meshMatrix, bool mirrored) {
  ImportResult::Storage& s = c.Store;
  std::vector<meshpeek::Vertex> vertices;
  std::vector<uint32_t> remap;
  std::vector<uint32_t> used;  // original vertex of each new one
  if (all) {
    used.resize(mesh.Positions.size());
    for (size_t i = 0; i < used.size(); ++i) used[i] = uint32_t(i);
  } else {
    remap.assign(mesh.Positions.size(), UINT32_MAX);
    for (size_t f = 0; f < count; ++f)
      for (uint32_t v : {triangles[f].A, triangles[f].B, triangles[f].C})
        if (remap[v] == UINT32_MAX) remap[v] = uint32_t(used.size()), used.push_back(v);
  }
  vertices.reserve(used.size());
  for (uint32_t v : used) {
    Vec3d p = meshpeek::TransformPoint(toFile, mesh.Positions[v]);
    Widen(c, p);
    meshpeek::Vector3 q = meshpeek::SceneFromFile(p);
    float u = mesh.Mapped ? mesh.U[v] : 0.0f, w = mesh.Mapped ? mesh.V[v] : 0.0f;
    vertices.push_back(meshpeek::Vertex{q.X, q.Y, q.Z, u, w});
  }
  std::vector<meshpeek::Face> faces(count);
  std::vector<uint32_t> groups(count);
  for (size_t f = 0; f < count; ++f) {
    const LocalTriangle& t = triangles[f];
    uint32_t a = all ? t.A : remap[t.A], b = all ? t.B : remap[t.B], cc = all ? t.C : remap[t.C];
    if (mirrored) std::swap(b, cc);  // a mirroring node turns glTF's winding: counter-clockwise again
    meshpeek::Face& face = faces[f];
    face = meshpeek::Face{};
    face.A = uint16_t(a), face.B = uint16_t(b), face.C = uint16_t(cc);
    face.EdgeAB = face.EdgeBC = face.EdgeCA = true;
    if (t.Material >= 0) {
      std::memcpy(face.MaterialName, s.Materials[size_t(t.Material)].Name, sizeof face.MaterialName);
      face.MaterialIndex = uint16_t(t.Material);
    }
    groups[f] = t.Smoothing;
  }
  meshpeek::MeshObject object = {};
  StoreName(object.Name, meshpeek::kNameCapacity, name);
  object.VertexCount = uint16_t(vertices.size());
  object.FaceCount = uint16_t(count);
  object.TrackIndex = uint16_t(s.Tracks.size());  // the track made next places it
  meshpeek::WholeMeshObject w = {};
  w.HasMatrix = true;
  for (int k = 0; k < 4; ++k) {  // 4160: X, Y, Z axes, then the origin, in the file's axes
    w.Matrix[3 * k] = float(meshMatrix.M[0][k]);
    w.Matrix[3 * k + 1] = float(meshMatrix.M[1][k]);
    w.Matrix[3 * k + 2] = float(meshMatrix.M[2][k]);
  }
  const float* f = w.Matrix;  // the scene's copy: rows X, Z, Y axes, each stored (x, z, y)
  const float rotation[3][3] = {{f[0], f[2], f[1]}, {f[6], f[8], f[7]}, {f[3], f[5], f[4]}};
  std::memcpy(object.Rotation, rotation, sizeof rotation);
  object.Translation = meshpeek::Vector3{f[9], f[11], f[10]};
  w.SmoothingGroupCount = uint32_t(count);
  for (const char*& box : w.BoxMap.Materials) box = KeepText(c, "");
  s.Objects.push_back(object);
  s.Vertices.push_back(std::move(vertices));
  s.Faces.push_back(std::move(faces));
  s.SmoothingGroups.push_back(std::move(groups));
  s.WholeObjects.push_back(w);
}

// The parts of a mesh that fit the format's 65,535 vertices and faces per
// object: runs of triangles, each as long as its vertices and faces fit.
std::vector<std::pair<size_t, size_t>> SplitParts(const LocalMesh& mesh) {
  std::vector<std::pair<size_t, size_t>> parts;
  const size_t total = mesh.Triangles.size();
  if (mesh.Positions.size() <= kMostPerObject && total <= kMostPerObject) return {{0, total}};
  std::vector<uint32_t> seenIn(mesh.Positions.size(), UINT32_MAX);
  size_t start = 0, vertices = 0;
  uint32_t part = 0;
  for (size_t f = 0; f < total; ++f) {
    const LocalTriangle& t = mesh.Triangles[f];
    size_t fresh = 0;
    for (uint32_t v : {t.A, t.B, t.C}) fresh += seenIn[v] != part;
    if (f - start == kMostPerObject || vertices + fresh > kMostPerObject) {
      parts.push_back({start, f - start});
      start = f, vertices = 0, ++part;
    }
    for (uint32_t v : {t.A, t.B, t.C})
      if (seenIn[v] != part) seenIn[v] = part, ++vertices;
  }
  if (total > start) parts.push_back({start, total - start});
  return parts;
}

// Whether another mesh object fits the format's 65,535 (told once when not).
bool ObjectRoom(Context& c, const std::string& name) {
  if (c.Store.Objects.size() < kMostRecords) return true;
  if (!c.ObjectsFullTold) c.Note("objects-dropped", name, "the format's 65,535 objects are full: later meshes are left out");
  c.ObjectsFullTold = true;
  return false;
}

struct Visit {
  int Node;
  int ParentTrack;
  Matrix4 ParentWorld;  // glTF axes
};

// The objects the node's mesh instance becomes (runs of its triangles);
// none for a node without a mesh, or when the mesh, the objects' room or
// the budget is spent (noted). `mesh` gets the decoded mesh.
std::vector<std::pair<size_t, size_t>> MeshParts(Context& c, const tinygltf::Node& node, const std::string& name,
                                                 const LocalMesh*& mesh) {
  std::vector<std::pair<size_t, size_t>> parts;
  if (node.mesh < 0) return parts;
  if (size_t(node.mesh) >= c.Model.meshes.size()) {
    c.Note("mesh-missing", name, "its mesh does not exist: the node is kept as a dummy");
    return parts;
  }
  mesh = &DecodeMesh(c, node.mesh);
  if (mesh->Triangles.empty()) {
    c.Note("mesh-empty", name, "its mesh has no triangles: the node is kept as a dummy");
    return parts;
  }
  if (!ObjectRoom(c, name) || !c.Spend(mesh->Positions.size() + mesh->Triangles.size(), name)) return parts;
  parts = SplitParts(*mesh);
  if (parts.size() > kMostRecords - c.Store.Objects.size()) parts.resize(kMostRecords - c.Store.Objects.size());
  if (node.skin >= 0) c.Note("skin-dropped", name, "its skin is left out: the mesh keeps its bind pose");
  return parts;
}

// Makes the node's keyframer node (and its mesh's objects), then queues its
// `children` (the links kept) with its world transform.
void VisitNode(Context& c, const Visit& visit, const std::vector<int>& children, std::vector<Visit>& pending) {
  const tinygltf::Node& node = c.Model.nodes[size_t(visit.Node)];
  const std::string gltfName = node.name.empty() ? "node " + std::to_string(visit.Node) : node.name;
  Trs trs;
  Matrix4 local = LocalOf(c, node, gltfName, trs);
  Matrix4 world = meshpeek::Multiply(visit.ParentWorld, local);
  Matrix4 toFile = meshpeek::Multiply(c.FileFromGltf, world);               // a point of the node's space into the file
  Matrix4 meshMatrix = meshpeek::Multiply(toFile, c.GltfFromFile);          // the node's world in the file's axes
  bool mirrored = meshpeek::LinearDeterminant(world) < 0.0;

  const LocalMesh* mesh = nullptr;
  std::vector<std::pair<size_t, size_t>> parts = MeshParts(c, node, gltfName, mesh);
  if (c.Store.Tracks.size() + std::max<size_t>(parts.size(), 1) > kMostRecords) {
    c.Note("nodes-dropped", gltfName, "the keyframer's 65,535 nodes are full: this node and its children are left out");
    return;
  }
  const int track = int(c.Store.Tracks.size());
  if (parts.empty()) {
    std::string instance = MakeName(c, c.NodeNames, node.name, "Node", "node");
    AddTrack(c, "$$$DUMMY", instance, visit.ParentTrack, trs);
  } else {
    if (parts.size() > 1)
      c.Note("mesh-split", gltfName, "its " + std::to_string(mesh->Positions.size()) + " vertices and " +
                                         std::to_string(mesh->Triangles.size()) + " triangles are split into " +
                                         std::to_string(parts.size()) + " objects of at most 65,535 each");
    const std::string wanted = !node.name.empty() ? node.name : c.Model.meshes[size_t(node.mesh)].name;
    for (size_t k = 0; k < parts.size(); ++k) {
      std::string name = MakeName(c, c.ObjectNames, wanted, "Object", "object");
      // A mesh that fits keeps all its vertices, in their order; parts keep those they name.
      bool all = mesh->Positions.size() <= kMostPerObject && mesh->Triangles.size() <= kMostPerObject;
      AddObject(c, name, *mesh, mesh->Triangles.data() + parts[k].first, parts[k].second, all, toFile, meshMatrix, mirrored);
      if (k == 0) AddTrack(c, name, "", visit.ParentTrack, trs);
      else AddTrack(c, name, "", track, Trs{});  // a part beside the first, placed where its node is
    }
  }
  if (node.camera >= 0) c.CameraNodes.push_back(PlacedNode{visit.Node, world});
  if (LightIndexOfNode(node) >= 0) c.LightNodes.push_back(PlacedNode{visit.Node, world});
  for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(Visit{*it, track, world});
}

}  // namespace

// The light a node names in KHR_lights_punctual; -1 for none.
int LightIndexOfNode(const tinygltf::Node& node) {
  auto it = node.extensions.find("KHR_lights_punctual");
  if (it == node.extensions.end() || !it->second.IsObject() || !it->second.Has("light")) return -1;
  const tinygltf::Value& v = it->second.Get("light");
  return v.IsNumber() ? v.GetNumberAsInt() : -1;
}

namespace {

// Each node's children, every node with at most one parent: a second
// parent's link, a node's link to itself and a child that does not exist are
// cut (noted). A loop of nodes then has no root and is never reached.
void LinkChildren(Context& c, std::vector<int>& parent, std::vector<std::vector<int>>& children) {
  const size_t count = c.Model.nodes.size();
  parent.assign(count, -1);
  children.assign(count, {});
  for (size_t i = 0; i < count; ++i) {
    for (int child : c.Model.nodes[i].children) {
      const std::string& name = c.Model.nodes[i].name;
      if (child < 0 || size_t(child) >= count) {
        c.Note("child-dropped", name, "names node " + std::to_string(child) + ", which does not exist");
      } else if (parent[size_t(child)] >= 0 || size_t(child) == i) {
        c.Note("child-dropped", name, "node " + std::to_string(child) + " has another parent (or is itself): link cut");
      } else {
        parent[size_t(child)] = int(i);
        children[i].push_back(child);
      }
    }
  }
}

// The roots imported: the default scene's (else the first scene's) nodes
// without a parent; without scenes, every node without one.
std::vector<int> SceneRoots(Context& c, const std::vector<int>& parent) {
  const size_t count = c.Model.nodes.size();
  std::vector<int> roots;
  const auto& scenes = c.Model.scenes;
  int scene = c.Model.defaultScene >= 0 && size_t(c.Model.defaultScene) < scenes.size() ? c.Model.defaultScene
                                                                                      : (scenes.empty() ? -1 : 0);
  if (scene < 0) {
    for (size_t i = 0; i < count; ++i)
      if (parent[i] < 0) roots.push_back(int(i));
    return roots;
  }
  for (int n : scenes[size_t(scene)].nodes) {
    if (n >= 0 && size_t(n) < count && parent[size_t(n)] < 0) roots.push_back(n);
    else c.Note("root-dropped", "", "the scene's node " + std::to_string(n) + " does not exist or is another's child");
  }
  if (scenes.size() > 1)
    c.Note("scenes-dropped", "", std::to_string(scenes.size() - 1) + " other scenes: only scene " + std::to_string(scene) +
                                     " is imported");
  return roots;
}

}  // namespace

void ImportNodes(Context& c) {
  const size_t count = c.Model.nodes.size();
  c.Meshes.assign(c.Model.meshes.size(), LocalMesh{});
  std::vector<int> parent;
  std::vector<std::vector<int>> children;
  LinkChildren(c, parent, children);
  std::vector<int> roots = SceneRoots(c, parent);
  // Parents first, on a stack of its own: no chain is too deep.
  std::vector<char> seen(count, 0);
  std::vector<Visit> pending;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) pending.push_back(Visit{*it, -1, meshpeek::IdentityMatrix()});
  size_t visited = 0;
  while (!pending.empty()) {
    Visit visit = pending.back();
    pending.pop_back();
    if (seen[size_t(visit.Node)]) continue;  // a root named twice
    seen[size_t(visit.Node)] = 1;
    ++visited;
    VisitNode(c, visit, children[size_t(visit.Node)], pending);
  }
  if (visited < count)
    c.Note("nodes-dropped", "", std::to_string(count - visited) + " nodes are not in the imported scene (or sit on a loop)");
}

}  // namespace meshpeek::gltf_input
