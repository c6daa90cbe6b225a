// The node tree (parents by id and by position, loops, dummies, instances),
// node and vertex transforms at several frames, mirrored mesh matrices,
// cameras and spotlights. The files come from the chunk writer; expected
// positions are worked out by hand in the comments.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chunk_writer.h"
#include "meshpeek/geometry.h"
#include "load_harness.h"

using namespace test3ds;
using meshpeek::NodeDescription;
using meshpeek::Vec3d;

namespace {

const double kPi = 3.14159265358979323846;
const uint16_t kRoot = 0xFFFF;

void ExpectNear(const Vec3d& actual, const Vec3d& expected, const std::string& where, double tolerance = 1e-5) {
  EXPECT_NEAR(actual.X, expected.X, tolerance) << where;
  EXPECT_NEAR(actual.Y, expected.Y, tolerance) << where;
  EXPECT_NEAR(actual.Z, expected.Z, tolerance) << where;
}

// ---------------------------------------------------------------------------
// Parents

NodeDescription Node(uint16_t chunk, bool hasId, uint16_t id, uint32_t nodeIndex, uint16_t parent) {
  return NodeDescription{chunk, hasId, id, nodeIndex, parent};
}

std::vector<int> Parents(const std::vector<NodeDescription>& nodes) {
  meshpeek::NodeTree tree = meshpeek::BuildNodeTree(nodes.data(), nodes.size());
  std::vector<int> parents;
  for (const meshpeek::NodeTreeNode& n : tree.Nodes) parents.push_back(n.Parent);
  return parents;
}

TEST(NodeTree, ParentsByIdThenByPositionAmongObjectLikeNodes) {
  struct Case {
    const char* What;
    std::vector<NodeDescription> Nodes;
    std::vector<int> Parents;
  } cases[] = {
      {"by id",
       {Node(0xB002, true, 10, 0, kRoot), Node(0xB002, true, 20, 1, 10), Node(0xB004, true, 30, 2, 20)},
       {-1, 0, 1}},
      // Parent 1 is no node's id: the object-like nodes are 0, 2 (camera), 3,
      // so position 1 is node 2, not the target node 1.
      {"by position",
       {Node(0xB002, true, 5, 0, kRoot), Node(0xB004, true, 6, 1, kRoot), Node(0xB003, true, 7, 2, kRoot),
        Node(0xB002, true, 8, 3, 1)},
       {-1, -1, -1, 2}},
      // Without B030 a node's id is its position among all node chunks (an
      // ambient node at 0 makes the first of these 1).
      {"no id chunk",
       {Node(0xB002, false, 0, 1, kRoot), Node(0xB002, false, 0, 2, 1)},
       {-1, 0}},
      // Omni light (B005) and spotlight (B007) nodes are object-like, the
      // spot target (B006) is not: position 2 is the spotlight node 3.
      {"lights by position",
       {Node(0xB005, true, 50, 0, kRoot), Node(0xB006, true, 51, 1, kRoot), Node(0xB002, true, 52, 2, kRoot),
        Node(0xB007, true, 53, 3, kRoot), Node(0xB002, true, 54, 4, 2)},
       {-1, -1, -1, -1, 3}},
      {"neither an id nor a position", {Node(0xB002, true, 0, 0, kRoot), Node(0xB002, true, 1, 1, 7)}, {-1, -1}},
      {"the first node of an id", {Node(0xB002, true, 3, 0, kRoot), Node(0xB002, true, 3, 1, kRoot),
                                   Node(0xB002, true, 4, 2, 3)}, {-1, -1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parents(c.Nodes), c.Parents) << c.What;
}

TEST(NodeTree, ALoopIsCutWhereItClosesAndReported) {
  // 0 → 1 → 2 → 0 is a loop; walking up from node 0 it closes at node 2's
  // link, which is cut. Node 3 hangs under 2; node 4 names itself.
  std::vector<NodeDescription> nodes = {Node(0xB002, true, 0, 0, 1), Node(0xB002, true, 1, 1, 2),
                                        Node(0xB002, true, 2, 2, 0), Node(0xB002, true, 3, 3, 2),
                                        Node(0xB002, true, 4, 4, 4)};
  meshpeek::NodeTree tree = meshpeek::BuildNodeTree(nodes.data(), nodes.size());
  EXPECT_EQ(Parents(nodes), (std::vector<int>{1, 2, -1, 2, -1}));
  EXPECT_EQ(tree.LoopsCut, (std::vector<int>{2, 4}));
  EXPECT_TRUE(tree.Nodes[2].ParentCut);
  EXPECT_FALSE(tree.Nodes[0].ParentCut);
  EXPECT_EQ(tree.Roots, (std::vector<int>{2, 4}));
  EXPECT_EQ(tree.Nodes[2].Children, (std::vector<int>{1, 3}));
  EXPECT_EQ(tree.ParentsFirst, (std::vector<int>{2, 4, 1, 3, 0}));
}

// ---------------------------------------------------------------------------
// Files

Bytes Triple(Bytes b, const Vec3d& v) { return b.F32(float(v.X)).F32(float(v.Y)).F32(float(v.Z)); }

// A mesh object with `vertices` (file axes), one face when there are three
// or more, and a 4160 of the axes and origin given (none when `axes` is null).
Chunk Mesh(const std::string& name, const std::vector<Vec3d>& vertices, const Vec3d* axes) {
  Bytes list;
  list.U16(uint16_t(vertices.size()));
  for (const Vec3d& v : vertices) list = Triple(list, v);
  std::vector<Chunk> parts = {C(kVertexList, list)};
  if (vertices.size() >= 3) parts.push_back(C(kFaceList, Bytes().U16(1).U16(0).U16(1).U16(2).U16(0)));
  if (axes != nullptr) {
    Bytes m;
    for (int i = 0; i < 4; ++i) m = Triple(m, axes[i]);
    parts.push_back(C(kObjectMatrix, m));
  }
  return C(kObjectBlock, Bytes().Str(name), {C(kObjectMesh, parts)});
}

struct Key3 {
  uint32_t Frame;
  Vec3d Value;
};
struct KeyR {
  uint32_t Frame;
  float Angle;
  Vec3d Axis;
};

Chunk TripleKeys(uint16_t id, const std::vector<Key3>& keys, uint16_t flags = 0) {
  Bytes b;
  b.U16(flags).Fill(8, 0).U32(uint32_t(keys.size()));
  for (const Key3& k : keys) b = Triple(b.U32(k.Frame).U16(0), k.Value);
  return C(id, b);
}

Chunk RotationKeys(const std::vector<KeyR>& keys) {
  Bytes b;
  b.U16(0).Fill(8, 0).U32(uint32_t(keys.size()));
  for (const KeyR& k : keys) b = Triple(b.U32(k.Frame).U16(0).F32(k.Angle), k.Axis);
  return C(kRotationKeys, b);
}

Chunk NodeChunk(uint16_t kind, uint16_t id, const std::string& name, uint16_t parent, std::vector<Chunk> more = {}) {
  std::vector<Chunk> parts = {C(kTrackNumber, Bytes().U16(id)),
                              C(kTrackName, Bytes().Str(name).U16(0).U16(0).U16(parent))};
  parts.insert(parts.end(), more.begin(), more.end());
  return C(kind, parts);
}

Chunk Pivot(const Vec3d& p) { return C(kTrackPivot, Triple(Bytes(), p)); }

std::vector<uint8_t> SceneFile(std::vector<Chunk> editor, std::vector<Chunk> keyframer) {
  std::vector<Chunk> top = {C(kEditor, std::move(editor))};
  if (!keyframer.empty()) top.push_back(C(kKeyframer, std::move(keyframer)));
  return File({C(kMain, std::move(top))});
}

const Vec3d kIdentityAxes[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

// ---------------------------------------------------------------------------
// A three-level hierarchy
//
// Base: mesh vertex (0,0,0), identity 4160; node: position (0,0,0) at frame
//   0 and (10,0,0) at frame 10 (two plain keys: a straight line).
// Arm, child of Base: mesh vertex (3,1,0), 4160 origin (2,0,0); pivot
//   (1,0,0); position (0,0,5); rotation keys: 0 at frame 0, then −90° about
//   Z at frame 10 (a turn of +90°: 45° at frame 5).
//   Its vertex in its own space: M⁻¹·v − pivot = (1,1,0) − (1,0,0) = (0,1,0).
// Hand, child of Arm: mesh vertex (1,0,1), identity 4160; pivot (0,0,1);
//   position (0,2,0); scale (2,2,2). Its vertex: scaled (1,0,0)·2 = (2,0,0),
//   moved to (2,2,0) in Arm's space. Arm's pivot is not inherited.
//
// World = Base·Arm·(...): with Rz(θ) the turn,
//   frame 0  (θ 0):   Arm (0,1,5),              Hand (2,2,5)
//   frame 5  (θ 45°): Arm (5 − √½, √½, 5),      Hand (5, 2√2, 5)
//   frame 10 (θ 90°): Arm (−1,0,5)+(10,0,0) = (9,0,5),  Hand (−2,2,5)+(10,0,0) = (8,2,5)
std::vector<uint8_t> HierarchyFile() {
  const Vec3d armAxes[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}};
  return SceneFile(
      {Mesh("Base", {{0, 0, 0}}, kIdentityAxes), Mesh("Arm", {{3, 1, 0}}, armAxes),
       Mesh("Hand", {{1, 0, 1}}, kIdentityAxes)},
      {C(kFramesInfo, Bytes().U32(0).U32(10)),
       NodeChunk(kObjectTrack, 0, "Base", kRoot, {TripleKeys(kPositionKeys, {{0, {0, 0, 0}}, {10, {10, 0, 0}}})}),
       NodeChunk(kObjectTrack, 1, "Arm", 0,
                 {Pivot({1, 0, 0}), TripleKeys(kPositionKeys, {{0, {0, 0, 5}}}),
                  RotationKeys({{0, 0.0f, {0, 0, 1}}, {10, float(-kPi / 2), {0, 0, 1}}})}),
       NodeChunk(kObjectTrack, 2, "Hand", 1,
                 {Pivot({0, 0, 1}), TripleKeys(kPositionKeys, {{0, {0, 2, 0}}}),
                  TripleKeys(kScaleKeys, {{0, {2, 2, 2}}})})});
}

TEST(NodeTransforms, ThreeLevelsWithPivotsAtThreeFrames) {
  LoadResult r = LoadBytes(HierarchyFile());
  ASSERT_TRUE(r.Ok) << r.Error;
  meshpeek::SceneGeometry g = meshpeek::PrepareSceneGeometry(*r.Scene, nullptr);
  ASSERT_EQ(g.Nodes.Nodes.size(), 3u);
  EXPECT_EQ(g.Nodes.Tree.Nodes[1].Parent, 0);
  EXPECT_EQ(g.Nodes.Tree.Nodes[2].Parent, 1);
  EXPECT_EQ(g.Nodes.Nodes[2].Object, 2);
  EXPECT_TRUE(g.Issues.empty());
  double h = std::sqrt(0.5);
  struct Case {
    double Frame;
    Vec3d Base, Arm, Hand;
  } cases[] = {
      {0, {0, 0, 0}, {0, 1, 5}, {2, 2, 5}},
      {5, {5, 0, 0}, {5 - h, h, 5}, {5, 2 * std::sqrt(2.0), 5}},
      {10, {10, 0, 0}, {9, 0, 5}, {8, 2, 5}},
  };
  for (const Case& c : cases) {
    std::string at = "frame " + std::to_string(c.Frame);
    ExpectNear(meshpeek::MeshWorldVertices(*r.Scene, g, 0, -1, c.Frame).at(0), c.Base, "Base, " + at);
    ExpectNear(meshpeek::MeshWorldVertices(*r.Scene, g, 1, -1, c.Frame).at(0), c.Arm, "Arm, " + at);
    ExpectNear(meshpeek::MeshWorldVertices(*r.Scene, g, 2, -1, c.Frame).at(0), c.Hand, "Hand, " + at);
  }
  // Arm's world matrix at frame 10: its origin at Base (10,0,0) + (0,0,5),
  // its x axis turned to +y.
  std::vector<meshpeek::Matrix4> world = meshpeek::NodeWorldMatrices(g, 10);
  ExpectNear(meshpeek::TransformPoint(world[1], {0, 0, 0}), {10, 0, 5}, "Arm origin");
  ExpectNear(meshpeek::TransformDirection(world[1], {1, 0, 0}), {0, 1, 0}, "Arm x axis");
}

TEST(NodeTransforms, WithoutAKeyframerVerticesStayAsStored) {
  const Vec3d axes[4] = {{0, 2, 0}, {-2, 0, 0}, {0, 0, 2}, {7, 8, 9}};
  LoadResult r = LoadBytes(SceneFile({Mesh("Lone", {{1, 2, 3}, {-4, 5, -6}, {0.5, 0, 0}}, axes)}, {}));
  ASSERT_TRUE(r.Ok);
  meshpeek::SceneGeometry g = meshpeek::PrepareSceneGeometry(*r.Scene, nullptr);
  EXPECT_FALSE(g.HasKeyframer);
  std::vector<Vec3d> v = meshpeek::MeshWorldVertices(*r.Scene, g, 0, -1, 3.0);
  ASSERT_EQ(v.size(), 3u);
  ExpectNear(v[0], {1, 2, 3}, "v0");
  ExpectNear(v[1], {-4, 5, -6}, "v1");
  // The object's own space: M⁻¹·v, M = T(7,8,9)·(x → 2y, y → −2x, z → 2z):
  // v0 − O = (−6, −6, −6), so local = (−6/2, 6/2, −6/2) = (−3, 3, −3).
  ExpectNear(meshpeek::TransformPoint(meshpeek::ObjectFromStored(g.Meshes[0]), {1, 2, 3}), {-3, 3, -3}, "local v0");
  EXPECT_TRUE(g.Meshes[0].HasMatrix);
  EXPECT_FALSE(g.Meshes[0].Mirrored);
}

// M = T(5,0,0)·Rz(90°)·mirror(x): X axis (0,−1,0), Y axis (−1,0,0), Z axis
// (0,0,1): determinant −1. The node turns by Rz(90°) (a stored −90°) and
// moves to (5,0,0), as a modeller writes a mirrored object: world =
// T·Rz·X·M⁻¹ = I, so the vertices come back as stored. Without the mirror
// they would not: x would flip about the object's axis.
const Vec3d kMirroredAxes[4] = {{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}, {5, 0, 0}};

TEST(NodeTransforms, AMirroredMeshMatrixMirrorsLocalXAndReproducesTheStoredVertices) {
  LoadResult r = LoadBytes(SceneFile(
      {Mesh("Mirror", {{1, 2, 3}, {-4, 0.5, 2}, {0, 0, 0}}, kMirroredAxes)},
      {NodeChunk(kObjectTrack, 0, "Mirror", kRoot,
                 {TripleKeys(kPositionKeys, {{0, {5, 0, 0}}}), RotationKeys({{0, float(-kPi / 2), {0, 0, 1}}})})}));
  ASSERT_TRUE(r.Ok);
  meshpeek::SceneGeometry g = meshpeek::PrepareSceneGeometry(*r.Scene, nullptr);
  EXPECT_TRUE(g.Meshes[0].Mirrored);
  ASSERT_EQ(g.Issues.size(), 1u);
  EXPECT_EQ(g.Issues[0].Kind, meshpeek::kIssueMirroredMesh);
  std::vector<Vec3d> v = meshpeek::MeshWorldVertices(*r.Scene, g, 0, -1, 0);
  ExpectNear(v[0], {1, 2, 3}, "v0");
  ExpectNear(v[1], {-4, 0.5, 2}, "v1");
  // Local: X·M⁻¹·v = Rz(−90°)·(v − O): (1,2,3) − (5,0,0) = (−4,2,3) → (2,4,3).
  ExpectNear(meshpeek::TransformPoint(meshpeek::ObjectFromStored(g.Meshes[0]), {1, 2, 3}), {2, 4, 3}, "local v0");
}

TEST(NodeTransforms, TheWholeScenesRawMatrixAndTheScenesExchangedOneAgree) {
  LoadResult r = LoadBytes(SceneFile({Mesh("Mirror", {{1, 2, 3}}, kMirroredAxes)}, {}));
  ASSERT_TRUE(r.Ok);
  meshpeek::WholeMeshObject raw{};
  raw.HasMatrix = true;
  for (int i = 0; i < 4; ++i) {
    raw.Matrix[3 * i] = float(kMirroredAxes[i].X);
    raw.Matrix[3 * i + 1] = float(kMirroredAxes[i].Y);
    raw.Matrix[3 * i + 2] = float(kMirroredAxes[i].Z);
  }
  const meshpeek::WholeMeshObject* sources[] = {nullptr, &raw};
  for (const meshpeek::WholeMeshObject* whole : sources) {
    meshpeek::MeshPlacement p = meshpeek::PlaceMesh(*r.Scene->Objects[0], whole);
    const char* from = whole ? "raw" : "scene";
    for (int axis = 0; axis < 4; ++axis) {
      Vec3d column{p.MeshMatrix.M[0][axis], p.MeshMatrix.M[1][axis], p.MeshMatrix.M[2][axis]};
      ExpectNear(column, kMirroredAxes[axis], std::string(from) + " column " + std::to_string(axis), 0);
    }
    EXPECT_TRUE(p.Mirrored) << from;
  }
  raw.HasMatrix = false;  // a missing 4160: identity
  meshpeek::MeshPlacement missing = meshpeek::PlaceMesh(*r.Scene->Objects[0], &raw);
  EXPECT_FALSE(missing.HasMatrix);
  ExpectNear(meshpeek::TransformPoint(meshpeek::ObjectFromStored(missing), {1, 2, 3}), {1, 2, 3}, "identity", 0);
}

// The two matrices between stored vertices and the object's own space,
// worked out from the placement: for the mirrored axes above, M·X and X·M⁻¹
// undo each other; for a singular matrix both are the identity itself, its
// translation +0 (not the −0 that inverting the identity gives), so that
// every number written of them stays as it was.
TEST(NodeTransforms, APlacementsMatricesUndoEachOtherAndAnUnusableOneIsTheIdentity) {
  const Vec3d singular[4] = {{1, 0, 0}, {2, 0, 0}, {0, 0, 1}, {5, 6, 7}};
  LoadResult r = LoadBytes(SceneFile({Mesh("Mirror", {{1, 2, 3}}, kMirroredAxes), Mesh("Flat", {{1, 2, 3}}, singular)}, {}));
  ASSERT_TRUE(r.Ok);
  meshpeek::MeshPlacement mirrored = meshpeek::PlaceMesh(*r.Scene->Objects[0], nullptr);
  ASSERT_TRUE(mirrored.Mirrored);
  meshpeek::Matrix4 round = meshpeek::Multiply(meshpeek::StoredFromObject(mirrored), meshpeek::ObjectFromStored(mirrored));
  meshpeek::Matrix4 identity = meshpeek::IdentityMatrix();
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_NEAR(round.M[row][column], identity.M[row][column], 1e-6) << row << "," << column;
  meshpeek::MeshPlacement flat = meshpeek::PlaceMesh(*r.Scene->Objects[1], nullptr);
  ASSERT_TRUE(flat.Unusable);
  for (const meshpeek::Matrix4& m : {meshpeek::ObjectFromStored(flat), meshpeek::StoredFromObject(flat)})
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(m.M[row][column], identity.M[row][column]) << row << "," << column;
        EXPECT_FALSE(std::signbit(m.M[row][column])) << row << "," << column;
      }
}

TEST(NodeTree, DummiesAndInstancesOfOneMesh) {
  // Box placed twice: directly, and under a dummy that moves it by (0,0,10).
  LoadResult r = LoadBytes(SceneFile(
      {Mesh("Box", {{1, 0, 0}}, kIdentityAxes)},
      {NodeChunk(kObjectTrack, 0, "Box", kRoot), NodeChunk(kObjectTrack, 1, "$$$DUMMY", kRoot,
                                                           {TripleKeys(kPositionKeys, {{0, {0, 0, 10}}})}),
       NodeChunk(kObjectTrack, 2, "Box", 1)}));
  ASSERT_TRUE(r.Ok);
  meshpeek::SceneGeometry g = meshpeek::PrepareSceneGeometry(*r.Scene, nullptr);
  EXPECT_TRUE(g.Nodes.Nodes[1].Dummy);
  EXPECT_EQ(g.Nodes.Nodes[1].Object, -1);
  EXPECT_EQ(g.Nodes.NodesOfObject.at(0), (std::vector<int>{0, 2}));
  EXPECT_EQ(g.Nodes.Nodes[2].Instance, 1);
  EXPECT_EQ(g.Nodes.Tree.Nodes[2].Parent, 1);
  ExpectNear(meshpeek::MeshWorldVertices(*r.Scene, g, 0, 0, 0).at(0), {1, 0, 0}, "first instance");
  ExpectNear(meshpeek::MeshWorldVertices(*r.Scene, g, 0, 2, 0).at(0), {1, 0, 10}, "second instance");
  EXPECT_TRUE(meshpeek::MeshWorldVertices(*r.Scene, g, 5, -1, 0).empty());
}

TEST(NodeTree, ALoopInAFileIsReportedOnce) {
  LoadResult r = LoadBytes(SceneFile({Mesh("A", {{0, 0, 0}}, kIdentityAxes), Mesh("B", {{0, 0, 0}}, kIdentityAxes)},
                                     {NodeChunk(kObjectTrack, 0, "A", 1), NodeChunk(kObjectTrack, 1, "B", 0)}));
  ASSERT_TRUE(r.Ok);
  meshpeek::SceneGeometry g = meshpeek::PrepareSceneGeometry(*r.Scene, nullptr);
  ASSERT_EQ(g.Issues.size(), 1u);
  EXPECT_EQ(g.Issues[0].Kind, meshpeek::kIssueLoopCut);
  EXPECT_EQ(g.Issues[0].Index, 1);
  EXPECT_EQ(g.Nodes.Tree.Nodes[0].Parent, 1);
  EXPECT_EQ(g.Nodes.Tree.Nodes[1].Parent, -1);
  std::vector<meshpeek::Matrix4> world = meshpeek::NodeWorldMatrices(g, 0);  // terminates, and is finite
  EXPECT_EQ(world.size(), 2u);
}

TEST(NodeTree, HideKeysAndTrackFlagsComeFromTheWholeScene) {
  LoadResult r = LoadBytes(SceneFile({Mesh("Box", {{1, 0, 0}}, kIdentityAxes)},
                                     {NodeChunk(kObjectTrack, 0, "Box", kRoot,
                                                {TripleKeys(kPositionKeys, {{0, {0, 0, 0}}, {10, {10, 0, 0}}})})}));
  ASSERT_TRUE(r.Ok);
  meshpeek::WholeScene whole{};
  std::vector<meshpeek::WholeTrack> tracks(1);
  std::vector<meshpeek::WholeHideKey> hide(2);
  hide[0].Frame = 0;
  hide[1].Frame = 4;
  meshpeek::WholeNode& node = tracks[0].Node;
  node.Chunk = 0xB002;
  node.HasNodeId = true;
  node.HasHeader = true;
  node.Name = "Box";
  node.InstanceName = "Left";
  node.ParentName = "";
  node.Parent = kRoot;
  node.Lists[meshpeek::kPositionList].Present = true;
  node.Lists[meshpeek::kPositionList].Flags = meshpeek::kTrackRepeat;
  node.HideKeyCount = 2;
  node.HideKeys = hide.data();
  whole.TrackCount = 1;
  whole.Tracks = tracks.data();
  meshpeek::SceneGeometry g = meshpeek::PrepareSceneGeometry(*r.Scene, &whole);
  EXPECT_EQ(g.Nodes.Nodes[0].InstanceName, "Left");
  EXPECT_FALSE(meshpeek::NodeHidden(g, 0, 3.5));
  EXPECT_TRUE(meshpeek::NodeHidden(g, 0, 4));
  // Repeat on the position track: frame 13 is frame 3.
  ExpectNear(meshpeek::MeshWorldVertices(*r.Scene, g, 0, -1, 13).at(0), {4, 0, 0}, "repeat");
  meshpeek::SceneGeometry plain = meshpeek::PrepareSceneGeometry(*r.Scene, nullptr);
  ExpectNear(meshpeek::MeshWorldVertices(*r.Scene, plain, 0, -1, 13).at(0), {11, 0, 0}, "no flags");
}

// ---------------------------------------------------------------------------
// Cameras and spotlights

TEST(Cameras, HorizontalFieldOfViewFromTheLens) {
  // 2·atan(18/50) = 2·0.3455555805817121 rad = 39.597752709049864°
  EXPECT_NEAR(meshpeek::HorizontalFieldOfView(50), 39.597752709049864, 1e-9);
  // 2·atan(1) = 90°
  EXPECT_NEAR(meshpeek::HorizontalFieldOfView(18), 90.0, 1e-9);
  for (double lens : {0.0, -3.0, std::nan(""), double(INFINITY)}) EXPECT_EQ(meshpeek::HorizontalFieldOfView(lens), 45.0) << lens;
}

TEST(Cameras, ViewMatrixLooksDownMinusZWithRollTurningUpToTheRight) {
  // From (0,−10,0) at the origin: forward +y, right +x, up +z. The target
  // lies 10 ahead: (0,0,−10) in view space; a point right of it, (1,0,0),
  // is at view x = 1.
  meshpeek::Matrix4 view = meshpeek::LookAtViewMatrix({0, -10, 0}, {0, 0, 0}, 0);
  ExpectNear(meshpeek::TransformPoint(view, {0, 0, 0}), {0, 0, -10}, "target", 1e-12);
  ExpectNear(meshpeek::TransformPoint(view, {1, 0, 0}), {1, 0, -10}, "right", 1e-12);
  ExpectNear(meshpeek::TransformPoint(view, {0, 0, 1}), {0, 1, -10}, "up", 1e-12);
  // Roll 90°: the camera's up now points along world +x, so that point is at the top.
  meshpeek::Matrix4 rolled = meshpeek::LookAtViewMatrix({0, -10, 0}, {0, 0, 0}, 90);
  ExpectNear(meshpeek::TransformPoint(rolled, {1, 0, 0}), {0, 1, -10}, "rolled right", 1e-12);
  // Looking straight down: up is −x before roll.
  meshpeek::Matrix4 down = meshpeek::LookAtViewMatrix({0, 0, 10}, {0, 0, 0}, 0);
  ExpectNear(meshpeek::TransformPoint(down, {-1, 0, 0}), {0, 1, -10}, "down", 1e-12);
}

TEST(Cameras, CameraViewFollowsItsPositionTrackAndFallsBackToTheCameraRecord) {
  Chunk camera = C(kObjectBlock, Bytes().Str("Cam"),
                   {C(kCamera, Triple(Triple(Bytes(), {0, -10, 0}), {0, 0, 0}).F32(0).F32(50))});
  LoadResult r = LoadBytes(SceneFile(
      {camera}, {NodeChunk(kCameraTrack, 0, "Cam", kRoot,
                           {TripleKeys(kPositionKeys, {{0, {0, -10, 0}}, {10, {10, -10, 0}}})}),
                 NodeChunk(kCameraTargetTrack, 1, "Cam", kRoot)}));
  ASSERT_TRUE(r.Ok);
  meshpeek::SceneGeometry g = meshpeek::PrepareSceneGeometry(*r.Scene, nullptr);
  meshpeek::CameraView v = meshpeek::CameraViewAt(*r.Scene, g, 0, 5);
  ExpectNear(v.Position, {5, -10, 0}, "position");
  ExpectNear(v.Target, {0, 0, 0}, "target (no keys: the camera's own)");
  EXPECT_NEAR(v.FieldOfView, 39.597752709049864, 1e-9);
  ExpectNear(meshpeek::TransformPoint(v.View, v.Target), {0, 0, -std::sqrt(125.0)}, "target ahead");
  ExpectNear(meshpeek::TransformPoint(v.CameraToWorld, {0, 0, 0}), v.Position, "camera to world");
}

// Roll and field-of-view keys are kept beside the nodes that have them: a
// camera node with two FOV keys (30° at frame 0, 60° at frame 10: 45° at
// frame 5) and one roll key of 20°; its target and a mesh's node have none
// and read as curves without keys, as does a node out of range.
TEST(Cameras, OnlyNodesWithRollOrFovKeysHoldThoseTracks) {
  auto scalarKeys = [](uint16_t id, const std::vector<std::pair<uint32_t, float>>& keys) {
    Bytes b;
    b.U16(0).Fill(8, 0).U32(uint32_t(keys.size()));
    for (const auto& k : keys) b.U32(k.first).U16(0).F32(k.second);
    return C(id, b);
  };
  Chunk camera = C(kObjectBlock, Bytes().Str("Cam"),
                   {C(kCamera, Triple(Triple(Bytes(), {0, -10, 0}), {0, 0, 0}).F32(0).F32(50))});
  LoadResult r = LoadBytes(SceneFile(
      {camera, Mesh("Box", {{1, 0, 0}}, kIdentityAxes)},
      {NodeChunk(kCameraTrack, 0, "Cam", kRoot,
                 {scalarKeys(kFovKeys, {{0, 30.0f}, {10, 60.0f}}), scalarKeys(kRollKeys, {{0, 20.0f}})}),
       NodeChunk(kCameraTargetTrack, 1, "Cam", kRoot), NodeChunk(kObjectTrack, 2, "Box", kRoot)}));
  ASSERT_TRUE(r.Ok);
  meshpeek::SceneGeometry g = meshpeek::PrepareSceneGeometry(*r.Scene, nullptr);
  ASSERT_EQ(g.Motion.size(), 3u);
  ASSERT_EQ(g.ViewTracks.size(), 1u);
  const meshpeek::NodeViewTracks& cam = meshpeek::ViewTracksOf(g, 0);
  EXPECT_EQ(cam.Fov.Frames, (std::vector<double>{0, 10}));
  EXPECT_EQ(cam.Roll.Frames, (std::vector<double>{0}));
  EXPECT_TRUE(cam.Hotspot.Frames.empty() && cam.Falloff.Frames.empty());
  for (size_t node : {size_t(1), size_t(2), size_t(3), size_t(1000)}) {
    const meshpeek::NodeViewTracks& none = meshpeek::ViewTracksOf(g, node);
    EXPECT_TRUE(none.Roll.Frames.empty() && none.Fov.Frames.empty() && none.Hotspot.Frames.empty() &&
                none.Falloff.Frames.empty())
        << "node " << node;
    if (node < g.Motion.size()) {
      EXPECT_EQ(g.Motion[node].ViewTracks, -1) << "node " << node;
    }
  }
  meshpeek::CameraView v = meshpeek::CameraViewAt(*r.Scene, g, 0, 5);
  EXPECT_NEAR(v.FieldOfView, 45.0, 1e-9);
  EXPECT_EQ(v.Roll, 20.0);
}

TEST(Spotlights, ConeSwapsWhenFalloffIsBelowHotspot) {
  meshpeek::SpotCone swapped = meshpeek::MakeSpotCone(40, 30);
  EXPECT_EQ(swapped.Hotspot, 30);
  EXPECT_EQ(swapped.Falloff, 40);
  EXPECT_TRUE(swapped.Swapped);
  meshpeek::SpotCone kept = meshpeek::MakeSpotCone(20, 45);
  EXPECT_EQ(kept.Hotspot, 20);
  EXPECT_FALSE(kept.Swapped);

  // A spotlight record of the whole scene, its node (B007) moved by a key.
  Chunk light = C(kObjectBlock, Bytes().Str("Spot"), {C(kLight, Triple(Bytes(), {1, 2, 3}))});
  LoadResult r = LoadBytes(
      SceneFile({light}, {NodeChunk(0xB007, 0, "Spot", kRoot, {TripleKeys(kPositionKeys, {{0, {0, 0, 8}}})})}));
  ASSERT_TRUE(r.Ok);
  ASSERT_EQ(r.Scene->LightCount, 1);
  std::vector<meshpeek::WholeLight> lights(1);
  lights[0] = meshpeek::WholeLight{};
  lights[0].IsSpot = true;
  lights[0].Position = meshpeek::Vector3{1, 3, 2};  // scene convention: file (1,2,3)
  lights[0].Spot.Target = meshpeek::Vector3{0, 0, 0};
  lights[0].Spot.Hotspot = 50;
  lights[0].Spot.Falloff = 20;
  meshpeek::WholeScene whole{};
  whole.LightCount = 1;
  whole.Lights = lights.data();
  meshpeek::SceneGeometry g = meshpeek::PrepareSceneGeometry(*r.Scene, &whole);
  EXPECT_EQ(g.Nodes.Nodes[0].Kind, meshpeek::kSpotLightNode);
  meshpeek::SpotlightView view;
  ASSERT_TRUE(meshpeek::SpotlightAt(*r.Scene, &whole, g, 0, 0, view));
  ExpectNear(view.Position, {0, 0, 8}, "keyed position");
  EXPECT_EQ(view.Cone.Hotspot, 20);
  EXPECT_EQ(view.Cone.Falloff, 50);
  EXPECT_TRUE(view.Cone.Swapped);
  EXPECT_FALSE(meshpeek::SpotlightAt(*r.Scene, nullptr, g, 0, 0, view));
}

}  // namespace
