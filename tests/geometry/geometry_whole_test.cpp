// The geometry fed by the whole-scene reading of real chunk files: smoothing
// groups, instance names, hide keys, track flags, spotlights and mirrored
// mesh matrices as the reader hands them over.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chunk_writer.h"
#include "meshpeek/geometry.h"
#include "whole_harness.h"

using namespace test3ds;
using meshpeek::Vec3d;

namespace {

void ExpectNear(const Vec3d& actual, const Vec3d& expected, const std::string& where) {
  EXPECT_NEAR(actual.X, expected.X, 1e-6) << where;
  EXPECT_NEAR(actual.Y, expected.Y, 1e-6) << where;
  EXPECT_NEAR(actual.Z, expected.Z, 1e-6) << where;
}

Bytes Triple(Bytes b, float x, float y, float z) { return b.F32(x).F32(y).F32(z); }

// A unit corner: the three faces of a cube that meet at (1,1,1), each one
// triangle of its side, wound outwards, with the masks given.
Chunk Corner(const std::string& name, const std::vector<uint32_t>& masks) {
  Bytes vertices;
  vertices.U16(4);
  vertices = Triple(Triple(Triple(Triple(vertices, 1, 1, 1), 1, 0, 1), 0, 1, 1), 1, 1, 0);
  // +X side (1,1,1) (1,0,1) (1,1,0); +Y (1,1,1) (1,1,0) (0,1,1); +Z (1,1,1) (0,1,1) (1,0,1)
  Bytes faces;
  faces.U16(3).U16(0).U16(1).U16(3).U16(0).U16(0).U16(3).U16(2).U16(0).U16(0).U16(2).U16(1).U16(0);
  Bytes groups;
  for (uint32_t m : masks) groups.U32(m);
  return C(kObjectBlock, Bytes().Str(name),
           {C(kObjectMesh, {C(kVertexList, vertices), C(kFaceList, faces, {C(0x4150, groups)})})});
}

TEST(GeometryWithWholeScene, SmoothingGroupsFromTheFileDecideTheNormals) {
  auto loaded = LoadWhole(File({C(kMain, {C(kEditor, {Corner("Sharp", {1, 2, 4}), Corner("Round", {1, 1, 1})})})}));
  ASSERT_NE(loaded->Whole, nullptr);
  const meshpeek::Scene& scene = *loaded->Load.Scene;
  const meshpeek::WholeMeshObject* whole = loaded->Whole->Objects;
  ASSERT_EQ(whole[0].SmoothingGroupCount, 3u);
  meshpeek::CornerNormals sharp =
      meshpeek::MeshCornerNormals(*scene.Objects[0], whole[0].SmoothingGroups, whole[0].SmoothingGroupCount);
  ExpectNear(sharp.Normals[0], {1, 0, 0}, "+X at the corner");
  ExpectNear(sharp.Normals[3], {0, 1, 0}, "+Y at the corner");
  ExpectNear(sharp.Normals[6], {0, 0, 1}, "+Z at the corner");
  // One group: each face meets the corner with 90 degrees, so the corner's
  // normal is the diagonal; at vertex 3 = (1,1,0), on +X and +Y with 45
  // degrees each, it is the mean of those two.
  meshpeek::CornerNormals round =
      meshpeek::MeshCornerNormals(*scene.Objects[1], whole[1].SmoothingGroups, whole[1].SmoothingGroupCount);
  double d = 1 / std::sqrt(3.0), h = 1 / std::sqrt(2.0);
  for (int f = 0; f < 3; ++f) ExpectNear(round.Normals[3 * f], {d, d, d}, "corner of face " + std::to_string(f));
  ExpectNear(round.Normals[2], {h, h, 0}, "edge of +X and +Y");
}

Chunk NodeChunk(uint16_t kind, uint16_t id, const std::string& name, std::vector<Chunk> more) {
  std::vector<Chunk> parts = {C(kTrackNumber, Bytes().U16(id)),
                              C(kTrackName, Bytes().Str(name).U16(0).U16(0).U16(0xFFFF))};
  parts.insert(parts.end(), more.begin(), more.end());
  return C(kind, parts);
}

TEST(GeometryWithWholeScene, InstanceNamesHideKeysTrackFlagsAndSpotlights) {
  Bytes box;
  box.U16(1);
  box = Triple(box, 1, 0, 0);
  Bytes positions;  // repeat flag; (0,0,0) at 0, (10,0,0) at 10
  positions.U16(meshpeek::kTrackRepeat).Fill(8, 0).U32(2);
  positions = Triple(positions.U32(0).U16(0), 0, 0, 0);
  positions = Triple(positions.U32(10).U16(0), 10, 0, 0);
  Bytes hide;  // keys at 0 and 5
  hide.U16(0).Fill(8, 0).U32(2).U32(0).U16(0).U32(5).U16(0);
  Bytes spot = Triple(Bytes(), 0, 0, 0).F32(60).F32(30);  // target, hotspot, falloff
  std::vector<uint8_t> file = File({C(
      kMain, {C(kEditor, {C(kObjectBlock, Bytes().Str("Box"), {C(kObjectMesh, {C(kVertexList, box)})}),
                          C(kObjectBlock, Bytes().Str("Spot"), {C(kLight, Triple(Bytes(), 0, 0, 9), {C(0x4610, spot)})})}),
              C(kKeyframer, {NodeChunk(kObjectTrack, 0, "Box",
                                       {C(0xB011, Bytes().Str("Left")), C(kPositionKeys, positions), C(kHideKeys, hide)}),
                             NodeChunk(0xB007, 1, "Spot", {})})})});
  auto loaded = LoadWhole(file);
  ASSERT_NE(loaded->Whole, nullptr) << WarningTexts(loaded->Warnings);
  const meshpeek::Scene& scene = *loaded->Load.Scene;
  meshpeek::SceneGeometry g = meshpeek::PrepareSceneGeometry(scene, loaded->Whole);
  ASSERT_EQ(g.Nodes.Nodes.size(), 2u);
  EXPECT_EQ(g.Nodes.Nodes[0].InstanceName, "Left");
  EXPECT_FALSE(meshpeek::NodeHidden(g, 0, 4.5));
  EXPECT_TRUE(meshpeek::NodeHidden(g, 0, 5));
  ExpectNear(meshpeek::MeshWorldVertices(scene, g, 0, -1, 13).at(0), {4, 0, 0}, "frame 13 repeats frame 3");
  EXPECT_EQ(g.Nodes.Nodes[1].Kind, meshpeek::kSpotLightNode);
  meshpeek::SpotlightView view;
  ASSERT_TRUE(meshpeek::SpotlightAt(scene, loaded->Whole, g, 0, 0, view));
  ExpectNear(view.Position, {0, 0, 9}, "no position keys: the light's own position");
  EXPECT_EQ(view.Cone.Hotspot, 30);
  EXPECT_EQ(view.Cone.Falloff, 60);
  EXPECT_TRUE(view.Cone.Swapped);
}

}  // namespace

// A real file with a mesh whose node hangs below a camera's node: the
// mesh's offset is in the camera's own frame (its look-at orientation), so
// at the start frame the placed vertices land where the file stores them
// (within 1 % of the offset's length: the stored pose is rounded).
TEST(GeometryWithWholeScene, AMeshBelowACameraNodeTurnsWithTheCamerasAim) {
  const std::string path = "/usr/share/assimp/models/3DS/CameraRollAnimWithChildObject.3ds";
  meshpeek::LoadOptions options{};
  options.WholeScene = true;
  meshpeek::LoadResult r = meshpeek::LoadFile(path.c_str(), options);
  if (r.Scene == nullptr) GTEST_SKIP() << "no " << path << ": install Debian's assimp-testmodels package";
  const meshpeek::Scene& scene = *r.Scene;
  meshpeek::SceneGeometry g = meshpeek::PrepareSceneGeometry(scene, r.Whole);
  int checked = 0;
  for (size_t node = 0; node < g.Nodes.Nodes.size(); ++node) {
    int object = g.Nodes.Nodes[node].Object;
    int parent = g.Nodes.Tree.Nodes[node].Parent;
    if (object < 0 || parent < 0 || g.Nodes.Nodes[size_t(parent)].Kind != meshpeek::kCameraNode) continue;
    std::vector<Vec3d> placed = meshpeek::MeshWorldVertices(scene, g, size_t(object), int(node), scene.StartFrame);
    Vec3d camera = meshpeek::TransformPoint(meshpeek::NodeWorldMatrices(g, scene.StartFrame)[size_t(parent)], Vec3d{0, 0, 0});
    const meshpeek::MeshObject& mesh = *scene.Objects[object];
    ASSERT_EQ(placed.size(), size_t(mesh.VertexCount));
    for (size_t v = 0; v < placed.size(); ++v) {
      Vec3d stored = meshpeek::FileFromScene(meshpeek::Vector3{mesh.Vertices[v].X, mesh.Vertices[v].Y, mesh.Vertices[v].Z});
      double reach = meshpeek::Length(meshpeek::Subtract(stored, camera));
      EXPECT_LT(meshpeek::Length(meshpeek::Subtract(placed[v], stored)), 0.01 * reach) << mesh.Name << " vertex " << v;
    }
    ++checked;
  }
  EXPECT_GT(checked, 0) << "the file has a mesh below a camera";
}
