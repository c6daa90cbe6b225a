// The glTF input's mapping, on small files the tests write, against values
// worked out by hand: a node hierarchy with TRS, a textured material, a mesh
// split past 65,535 vertices, a camera, names, primitive modes, options.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "gltf_fixture.h"
#include "gltf_input.h"
#include "import_checks.h"

namespace {

using gltf_fixture::Fixture;
using gltf_fixture::HasNote;
using gltf_fixture::Import;
using meshpeek::gltf_input::ImportOptions;
using meshpeek::gltf_input::ImportResult;

const double kPi = 3.14159265358979323846;

void ExpectVertex(const meshpeek::Vertex& v, double x, double y, double z) {
  EXPECT_NEAR(v.X, x, 1e-5);
  EXPECT_NEAR(v.Y, y, 1e-5);
  EXPECT_NEAR(v.Z, z, 1e-5);
}

// One triangle (0,0,0) (1,0,0) (0,1,0), with UVs and normals.
std::string TriangleMesh(Fixture& f, const std::string& more = "") {
  int pos = f.AddFloats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
  int uv = f.AddFloats({0.25f, 0.1f, 0.5f, 0.5f, 1, 1}, "VEC2", 2);
  int normal = f.AddFloats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", 3);
  return "{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos) + ",\"TEXCOORD_0\":" +
         std::to_string(uv) + ",\"NORMAL\":" + std::to_string(normal) + "}" + more + "}]}";
}

// Root at (1,2,3) holding Child: 90 degrees about glTF's Y, scale 2, the triangle.
TEST(GltfInput, NodeHierarchyWithTrsBecomesTracksAndWorldVertices) {
  Fixture f;
  std::string mesh = TriangleMesh(f);
  const double h = std::sqrt(0.5);
  std::string body = "\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":["
                     "{\"name\":\"Root\",\"translation\":[1,2,3],\"children\":[1]},"
                     "{\"name\":\"Child\",\"mesh\":0,\"rotation\":[0," + std::to_string(h) + ",0," + std::to_string(h) +
                     "],\"scale\":[2,2,2]}],\"meshes\":[" + mesh + "]";
  for (const auto& bytes : {f.Glb(body), f.Gltf(body)}) {
    ImportResult r = Import(bytes);
    ASSERT_EQ(r.Error, meshpeek::gltf_input::ImportError::kNone) << r.Message;
    gltf_fixture::ExpectLikeALoad(r);
    const meshpeek::Scene& s = r.scene();
    ASSERT_EQ(s.TrackCount, 2);
    ASSERT_EQ(s.ObjectCount, 1);
    // Root: a dummy at glTF (1,2,3) = file (1,-3,2), stored (x, z, y) = (1, 2, -3).
    const meshpeek::Track& root = *s.Tracks[0];
    EXPECT_STREQ(root.Name, "$$$DUMMY");
    EXPECT_STREQ(meshpeek::TrackDetails(r.whole(), 0).InstanceName, "Root");
    EXPECT_EQ(root.Parent, 0xFFFF);
    EXPECT_NEAR(root.PositionKeys[0].X, 1, 1e-6);
    EXPECT_NEAR(root.PositionKeys[0].Y, 2, 1e-6);
    EXPECT_NEAR(root.PositionKeys[0].Z, -3, 1e-6);
    // Child: the object's track, parent 0; a turn of 90 degrees about file +Z
    // (glTF's Y), stored as the key's -Angle about its axis: +pi/2 about -Z,
    // which the scene keeps as (0, -1, 0); scale 2.
    const meshpeek::Track& child = *s.Tracks[1];
    EXPECT_STREQ(child.Name, "Child");
    EXPECT_EQ(child.Parent, 0);
    EXPECT_NEAR(child.RotationKeys[0].Angle, kPi / 2, 1e-5);
    EXPECT_NEAR(child.RotationKeys[0].AxisX, 0, 1e-6);
    EXPECT_NEAR(child.RotationKeys[0].AxisY, -1, 1e-6);
    EXPECT_NEAR(child.RotationKeys[0].AxisZ, 0, 1e-6);
    EXPECT_NEAR(child.ScaleKeys[0].X, 2, 1e-6);
    EXPECT_NEAR(child.ScaleKeys[0].Y, 2, 1e-6);
    // World: (1,0,0) -> scaled (2,0,0) -> turned (0,0,-2) -> moved (1,2,1):
    // file (1,-1,2), stored (1,2,-1); (0,1,0) -> (1,4,3): stored (1,4,-3).
    const meshpeek::MeshObject& o = *s.Objects[0];
    EXPECT_STREQ(o.Name, "Child");
    ASSERT_EQ(o.VertexCount, 3);
    ExpectVertex(o.Vertices[0], 1, 2, -3);
    ExpectVertex(o.Vertices[1], 1, 2, -1);
    ExpectVertex(o.Vertices[2], 1, 4, -3);
    EXPECT_NEAR(o.Vertices[0].U, 0.25, 1e-6);
    EXPECT_NEAR(o.Vertices[0].V, 0.9, 1e-6);  // V flipped
    // The mesh matrix: file X axis = glTF X -> (0,0,-2) = file (0,2,0); file Y
    // = glTF -Z -> (-2,0,0) = file (-2,0,0); file Z = glTF Y -> (0,2,0) =
    // file (0,0,2); the origin file (1,-3,2).
    const meshpeek::WholeMeshObject& w = meshpeek::ObjectDetails(r.whole(), 0);
    const float expected[12] = {0, 2, 0, -2, 0, 0, 0, 0, 2, 1, -3, 2};
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(w.Matrix[k], expected[k], 1e-5) << k;
    EXPECT_EQ(w.SmoothingGroups[0], 1u);  // it has normals
    // The node tree sees the hierarchy and the object.
    meshpeek::SceneNodeTree tree = meshpeek::BuildSceneNodeTree(s, r.whole());
    EXPECT_EQ(tree.Tree.Nodes[1].Parent, 0);
    EXPECT_EQ(tree.Nodes[1].Object, 0);
    EXPECT_TRUE(tree.Nodes[0].Dummy);
  }
}

// Results moved about (into a growing vector) keep every record they point to.
TEST(GltfInput, MovedResultsKeepTheirRecords) {
  Fixture f;
  std::string mesh = TriangleMesh(f);
  std::string body = "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"name\":\"A short name\",\"mesh\":0}],\"meshes\":[" + mesh + "]";
  std::vector<ImportResult> results;
  for (int k = 0; k < 20; ++k) results.push_back(Import(f.Glb(body)));
  for (const ImportResult& r : results) {
    gltf_fixture::ExpectLikeALoad(r);
    EXPECT_STREQ(meshpeek::TrackDetails(r.whole(), 0).Name, "A short na");
  }
}

TEST(GltfInput, TexturedMaterialBecomesColoursMapAndTransparency) {
  Fixture f;
  std::string mesh = TriangleMesh(f, ",\"material\":0");
  const uint8_t png[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  int imageView = f.AddView(png, sizeof png);
  std::string body = "\"scenes\":[{\"nodes\":[0,1]}],\"nodes\":[{\"name\":\"Wall\",\"mesh\":0},{\"name\":\"Wall\",\"mesh\":0}],"
                     "\"meshes\":[" + mesh + "],"
                     "\"materials\":[{\"name\":\"Brick wall material\",\"doubleSided\":true,\"alphaMode\":\"BLEND\","
                     "\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.5,0.2,1,0.25],\"baseColorTexture\":{\"index\":0}}},"
                     "{\"name\":\"Brick wall material\",\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":1}}}],"
                     "\"textures\":[{\"source\":0},{\"source\":1}],"
                     "\"images\":[{\"name\":\"brickwall_diffuse\",\"bufferView\":" + std::to_string(imageView) +
                     ",\"mimeType\":\"image/png\"},{\"name\":\"brickwall-diffuse\",\"uri\":\"brickwall diffuse.png\"}]";
  ImportResult r = Import(f.Glb(body));
  ASSERT_EQ(r.Error, meshpeek::gltf_input::ImportError::kNone) << r.Message;
  gltf_fixture::ExpectLikeALoad(r);
  const meshpeek::Scene& s = r.scene();
  ASSERT_EQ(s.MaterialCount, 2);
  // Names cut to 16 bytes, the second made unique.
  EXPECT_STREQ(s.Materials[0]->Name, "Brick wall mater");
  EXPECT_STREQ(s.Materials[1]->Name, "Brick wall mate1");
  // sRGB of linear 0.5, 0.2, 1: 0.7354, 0.4845, 1 -> bytes 188, 124, 255.
  const meshpeek::WholeMaterial& m = meshpeek::MaterialDetails(r.whole(), 0);
  EXPECT_EQ(m.Diffuse.Plain.Bytes[0], 188);
  EXPECT_EQ(m.Diffuse.Plain.Bytes[1], 124);
  EXPECT_EQ(m.Diffuse.Plain.Bytes[2], 255);
  EXPECT_EQ(s.Materials[0]->AmbientColor[0], 188);
  EXPECT_EQ(m.Ambient.Plain.Bytes[1], 124);
  EXPECT_TRUE(m.Transparency.Present);
  EXPECT_EQ(m.Transparency.Word, 75);
  EXPECT_NE(m.Flags & meshpeek::kMaterialTwoSided, 0u);
  ASSERT_EQ(m.MapCount, 1u);
  EXPECT_STREQ(m.Maps[0].File, "brickwal.png");
  EXPECT_STREQ(s.Materials[0]->TextureFile, "brickwal.png");
  EXPECT_EQ(s.Materials[0]->TextureAmount, 100);
  // The second image cuts to the same 8.3 name: a number makes it unique.
  EXPECT_STREQ(s.Materials[1]->TextureFile, "brickwa1.png");
  EXPECT_TRUE(HasNote(r, "texture-renamed"));
  ASSERT_EQ(r.Textures.size(), 2u);
  EXPECT_EQ(r.Textures[0].Bytes, std::vector<uint8_t>(png, png + 8));
  EXPECT_TRUE(r.Textures[1].Bytes.empty());  // an external file, and no folder to read it from
  // Two instances of one mesh: two objects, unique names, faces of the first material.
  ASSERT_EQ(s.ObjectCount, 2);
  EXPECT_STREQ(s.Objects[0]->Name, "Wall");
  EXPECT_STREQ(s.Objects[1]->Name, "Wall1");
  EXPECT_STREQ(s.Objects[1]->Faces[0].MaterialName, "Brick wall mater");
  EXPECT_EQ(s.Objects[1]->Faces[0].MaterialIndex, 0);
}

// 23,334 separate triangles: 70,002 vertices, more than one object holds.
TEST(GltfInput, MeshOfMoreThan65535VerticesIsSplitIntoObjects) {
  Fixture f;
  const size_t triangles = 23334;
  std::vector<float> positions;
  for (size_t t = 0; t < triangles; ++t) {
    float x = float(t % 200), y = float(t / 200);
    for (float v : {x, y, 0.0f, x + 1, y, 0.0f, x, y + 1, 0.0f}) positions.push_back(v);
  }
  int pos = f.AddFloats(positions, "VEC3", 3);
  std::string body = "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"name\":\"Big\",\"mesh\":0,\"translation\":[0,0,1]}],"
                     "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos) + "}}]}]";
  ImportResult r = Import(f.Glb(body));
  ASSERT_EQ(r.Error, meshpeek::gltf_input::ImportError::kNone) << r.Message;
  gltf_fixture::ExpectLikeALoad(r);
  const meshpeek::Scene& s = r.scene();
  // 65,535 vertices are 21,845 triangles; the rest, 1,489 triangles, the second object.
  ASSERT_EQ(s.ObjectCount, 2);
  EXPECT_EQ(s.Objects[0]->VertexCount, 65535);
  EXPECT_EQ(s.Objects[0]->FaceCount, 21845);
  EXPECT_EQ(s.Objects[1]->VertexCount, 4467);
  EXPECT_EQ(s.Objects[1]->FaceCount, 1489);
  EXPECT_STREQ(s.Objects[0]->Name, "Big");
  EXPECT_STREQ(s.Objects[1]->Name, "Big1");
  // The second part's track sits under the first, without a transform of its own.
  ASSERT_EQ(s.TrackCount, 2);
  EXPECT_EQ(s.Tracks[1]->Parent, 0);
  EXPECT_NEAR(s.Tracks[1]->PositionKeys[0].X, 0, 1e-9);
  EXPECT_NEAR(s.Tracks[1]->ScaleKeys[0].Z, 1, 1e-9);
  EXPECT_TRUE(HasNote(r, "mesh-split"));
  // Without normals the faces are faceted (group 0).
  EXPECT_EQ(meshpeek::ObjectDetails(r.whole(), 1).SmoothingGroups[0], 0u);
  // Triangle 21,845 starts the second part: glTF (45, 109, 0) moved by (0,0,1)
  // is file (45, -1, 109), stored (45, 109, -1).
  ExpectVertex(s.Objects[1]->Vertices[0], 45, 109, -1);
}

// 70,000 vertices of which one triangle names three: one object of those three.
TEST(GltfInput, MeshOfManyVerticesButFewUsedKeepsThoseItUses) {
  Fixture f;
  std::vector<float> positions(70000 * 3, 0.0f);
  positions[3] = 1, positions[7] = 1;
  int pos = f.AddFloats(positions, "VEC3", 3);
  int idx = f.AddIndices16({0, 1, 2});
  std::string body = "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":"
                     "{\"POSITION\":" + std::to_string(pos) + "},\"indices\":" + std::to_string(idx) + "}]}]";
  ImportResult r = Import(f.Glb(body));
  ASSERT_EQ(r.scene().ObjectCount, 1);
  EXPECT_EQ(r.scene().Objects[0]->VertexCount, 3);
  EXPECT_EQ(r.scene().Objects[0]->FaceCount, 1);
  ExpectVertex(r.scene().Objects[0]->Vertices[1], 1, 0, 0);
  gltf_fixture::ExpectLikeALoad(r);
}

// A camera at glTF (0,1,5) looking down -Z (file +Y), yfov 0.5, aspect 1.5.
TEST(GltfInput, PerspectiveCameraGetsPositionTargetAndLens) {
  Fixture f;
  std::string body = "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"name\":\"Eye\",\"camera\":0,\"translation\":[0,1,5]}],"
                     "\"cameras\":[{\"type\":\"perspective\",\"perspective\":{\"yfov\":0.5,\"aspectRatio\":1.5,"
                     "\"znear\":0.1,\"zfar\":100}}]";
  ImportResult r = Import(f.Gltf(body));
  ASSERT_EQ(r.Error, meshpeek::gltf_input::ImportError::kNone) << r.Message;
  gltf_fixture::ExpectLikeALoad(r);
  const meshpeek::Scene& s = r.scene();
  ASSERT_EQ(s.CameraCount, 1);
  const meshpeek::Camera& cam = *s.Cameras[0];
  EXPECT_STREQ(cam.Name, "Eye");
  // File (0,-5,1) stored (0,1,-5); the target one metre ahead: file (0,-4,1).
  EXPECT_NEAR(cam.Position.X, 0, 1e-6);
  EXPECT_NEAR(cam.Position.Y, 1, 1e-6);
  EXPECT_NEAR(cam.Position.Z, -5, 1e-6);
  EXPECT_NEAR(cam.Target.Y, 1, 1e-6);
  EXPECT_NEAR(cam.Target.Z, -4, 1e-6);
  EXPECT_NEAR(cam.Roll, 0, 1e-6);
  // Lens: 18 mm / (tan(0.25) * 1.5) = 18 / 0.383012 = 46.996 mm.
  EXPECT_NEAR(cam.Fov, 46.996, 1e-3);
  // The geometry's field across is glTF's: 2 atan(tan(0.25) * 1.5) = 41.91 degrees.
  meshpeek::SceneGeometry g = meshpeek::PrepareSceneGeometry(s, r.whole());
  EXPECT_NEAR(meshpeek::CameraViewAt(s, g, 0, 0).FieldOfView, 2 * std::atan(std::tan(0.25) * 1.5) * 180 / kPi, 1e-4);
  const meshpeek::WholeCamera& w = meshpeek::CameraDetails(r.whole(), 0);
  EXPECT_TRUE(w.HasRanges);
  EXPECT_NEAR(w.Far, 100, 1e-4);
  ASSERT_EQ(s.TrackCount, 1);  // the camera's node is a dummy of the hierarchy
}

// A camera turned 90 degrees about its view axis: its up is file -X.
TEST(GltfInput, CameraTurnedAboutItsAxisGetsRoll) {
  Fixture f;
  const double h = std::sqrt(0.5);  // 90 degrees about glTF +Z: the camera's up +Y becomes -X
  std::string body = "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"camera\":0,\"rotation\":[0,0," + std::to_string(h) + "," +
                     std::to_string(h) + "]}],\"cameras\":[{\"type\":\"perspective\",\"perspective\":{\"yfov\":0.8,\"znear\":1}}]";
  ImportResult r = Import(f.Gltf(body));
  ASSERT_EQ(r.Error, meshpeek::gltf_input::ImportError::kNone) << r.Message;
  ASSERT_EQ(r.scene().CameraCount, 1);
  // Looking along file +Y, right is +X and up +Z; up -X is a roll of -90 degrees.
  EXPECT_NEAR(r.scene().Cameras[0]->Roll, -90, 1e-4);
  EXPECT_TRUE(HasNote(r, "camera-approximated"));  // no aspect ratio
}

struct NameCase {
  const char* Given;
  const char* Expected[3];
};

TEST(GltfInput, NamesAreCutToTenBytesAndMadeUnique) {
  const NameCase cases[] = {
      {"VeryLongNodeName", {"VeryLongNo", "VeryLongN1", "VeryLongN2"}},
      {"\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84", {"\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84", "\xC3\x84\xC3\x84\xC3\x84\xC3\x84" "1", "\xC3\x84\xC3\x84\xC3\x84\xC3\x84" "2"}},
      {"", {"Object", "Object1", "Object2"}},
  };
  for (const NameCase& c : cases) {
    Fixture f;
    std::string mesh = TriangleMesh(f);
    std::string node = "{\"name\":\"" + std::string(c.Given) + "\",\"mesh\":0}";
    std::string body = "\"scenes\":[{\"nodes\":[0,1,2]}],\"nodes\":[" + node + "," + node + "," + node + "],\"meshes\":[" + mesh + "]";
    ImportResult r = Import(f.Glb(body));
    ASSERT_EQ(r.scene().ObjectCount, 3) << c.Given;
    for (int k = 0; k < 3; ++k) EXPECT_STREQ(r.scene().Objects[k]->Name, c.Expected[k]) << c.Given;
    gltf_fixture::ExpectLikeALoad(r);
  }
}

struct ModeCase {
  int Mode;
  std::vector<uint16_t> Indices;
  std::vector<std::array<int, 3>> Faces;  // as stored; empty: dropped
};

TEST(GltfInput, StripsAndFansBecomeTrianglesPointsAndLinesAreDropped) {
  const ModeCase cases[] = {
      {4, {0, 1, 2, 2, 1, 3}, {{0, 1, 2}, {2, 1, 3}}},
      {5, {0, 1, 2, 3, 4}, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}},  // every second triangle turned
      {5, {0, 1, 2, 2, 3}, {{0, 1, 2}}},                        // degenerate stitches dropped
      {6, {0, 1, 2, 3}, {{1, 2, 0}, {2, 3, 0}}},
      {0, {0, 1, 2}, {}},
      {1, {0, 1, 2, 3}, {}},
      {4, {0, 1, 9}, {}},  // an index beyond the five vertices
  };
  for (const ModeCase& c : cases) {
    Fixture f;
    int pos = f.AddFloats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0}, "VEC3", 3);
    int idx = f.AddIndices16(c.Indices);
    std::string body = "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"name\":\"m\",\"primitives\":[{"
                       "\"attributes\":{\"POSITION\":" + std::to_string(pos) + "},\"indices\":" + std::to_string(idx) +
                       ",\"mode\":" + std::to_string(c.Mode) + "}]}]";
    ImportResult r = Import(f.Glb(body));
    ASSERT_EQ(r.Error, meshpeek::gltf_input::ImportError::kNone) << r.Message;
    gltf_fixture::ExpectLikeALoad(r);
    if (c.Faces.empty()) {
      EXPECT_EQ(r.scene().ObjectCount, 0) << "mode " << c.Mode;
      EXPECT_FALSE(r.Notes.empty());
      continue;
    }
    ASSERT_EQ(r.scene().ObjectCount, 1) << "mode " << c.Mode;
    const meshpeek::MeshObject& o = *r.scene().Objects[0];
    ASSERT_EQ(o.FaceCount, c.Faces.size()) << "mode " << c.Mode;
    for (size_t k = 0; k < c.Faces.size(); ++k) {
      EXPECT_EQ(o.Faces[k].A, c.Faces[k][0]) << "mode " << c.Mode << " face " << k;
      EXPECT_EQ(o.Faces[k].B, c.Faces[k][1]) << "mode " << c.Mode << " face " << k;
      EXPECT_EQ(o.Faces[k].C, c.Faces[k][2]) << "mode " << c.Mode << " face " << k;
    }
  }
}

TEST(GltfInput, ScaleAndKeptAxesOptions) {
  Fixture f;
  std::string mesh = TriangleMesh(f);
  std::string body = "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0,\"translation\":[1,2,3]}],\"meshes\":[" + mesh + "]";
  ImportOptions scaled;
  scaled.Scale = 100;  // centimetres
  ImportResult r = Import(f.Glb(body), scaled);
  ASSERT_EQ(r.scene().ObjectCount, 1);
  // glTF (1,3,3) m: file (100,-300,300) units, stored (x, z, y).
  ExpectVertex(r.scene().Objects[0]->Vertices[2], 100, 300, -300);
  gltf_fixture::ExpectLikeALoad(r);
  ImportOptions kept;
  kept.KeepAxes = true;
  ImportResult k = Import(f.Glb(body), kept);
  ASSERT_EQ(k.scene().ObjectCount, 1);
  ExpectVertex(k.scene().Objects[0]->Vertices[2], 1, 3, 3);  // file = glTF (1,3,3), stored (x, z, y)
  gltf_fixture::ExpectLikeALoad(k);
  ImportOptions bad;
  bad.Scale = 0;
  EXPECT_EQ(Import(f.Glb(body), bad).Error, meshpeek::gltf_input::ImportError::kBadOptions);
}

// A mirroring node (scale -1 in x) turns glTF's winding: the faces are
// stored counter-clockwise in the world again, and the geometry agrees.
TEST(GltfInput, MirroringNodeKeepsFacesFacingOut) {
  Fixture f;
  std::string mesh = TriangleMesh(f);
  std::string body = "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0,\"scale\":[-1,1,1]}],\"meshes\":[" + mesh + "]";
  ImportResult r = Import(f.Glb(body));
  ASSERT_EQ(r.scene().ObjectCount, 1);
  const meshpeek::Face& face = r.scene().Objects[0]->Faces[0];
  EXPECT_EQ(face.A, 0);
  EXPECT_EQ(face.B, 2);
  EXPECT_EQ(face.C, 1);
  gltf_fixture::ExpectLikeALoad(r);
}

TEST(GltfInput, PunctualLightsBecomeOmniAndSpotLights) {
  Fixture f;
  std::string body = "\"extensionsUsed\":[\"KHR_lights_punctual\"],\"extensions\":{\"KHR_lights_punctual\":{\"lights\":["
                     "{\"type\":\"point\",\"color\":[1,0.2,0],\"intensity\":2},"
                     "{\"type\":\"spot\",\"spot\":{\"innerConeAngle\":0.2,\"outerConeAngle\":0.4}},"
                     "{\"type\":\"directional\"}]}},"
                     "\"scenes\":[{\"nodes\":[0,1,2]}],\"nodes\":["
                     "{\"name\":\"Bulb\",\"translation\":[0,3,0],\"extensions\":{\"KHR_lights_punctual\":{\"light\":0}}},"
                     "{\"name\":\"Spot\",\"extensions\":{\"KHR_lights_punctual\":{\"light\":1}}},"
                     "{\"name\":\"Sun\",\"extensions\":{\"KHR_lights_punctual\":{\"light\":2}}}]";
  ImportResult r = Import(f.Gltf(body));
  ASSERT_EQ(r.Error, meshpeek::gltf_input::ImportError::kNone) << r.Message;
  gltf_fixture::ExpectLikeALoad(r);
  ASSERT_EQ(r.scene().LightCount, 2);  // the directional light is dropped
  EXPECT_TRUE(HasNote(r, "light-dropped"));
  const meshpeek::WholeLight& bulb = meshpeek::LightDetails(r.whole(), 0);
  EXPECT_FALSE(bulb.IsSpot);
  EXPECT_NEAR(bulb.Position.Y, 3, 1e-6);  // glTF y 3 = file z 3, stored in Y
  EXPECT_NEAR(bulb.Color.Rgb[0], 1, 1e-6);
  EXPECT_NEAR(bulb.Color.Rgb[1], 0.4845, 1e-3);  // sRGB of 0.2
  EXPECT_NEAR(bulb.Multiplier, 2, 1e-6);
  const meshpeek::WholeLight& spot = meshpeek::LightDetails(r.whole(), 1);
  EXPECT_TRUE(spot.IsSpot);
  EXPECT_NEAR(spot.Spot.Hotspot, 2 * 0.2 * 180 / kPi, 1e-3);
  EXPECT_NEAR(spot.Spot.Falloff, 2 * 0.4 * 180 / kPi, 1e-3);
  EXPECT_NEAR(spot.Spot.Target.Z, 1, 1e-6);  // one metre along glTF -Z: file +y, stored in Z
}

}  // namespace
