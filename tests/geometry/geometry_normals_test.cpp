// Corner normals from smoothing groups, faces grouped by material, and faces
// naming vertices beyond their list. Expected normals come from the shapes'
// own geometry (a cube's sides and corners, a cylinder's radial directions),
// never from the code's output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chunk_writer.h"
#include "meshpeek/geometry.h"
#include "load_harness.h"

using namespace test3ds;
using meshpeek::Triangle;
using meshpeek::Vec3d;

namespace {

const double kPi = 3.14159265358979323846;

void ExpectNear(const Vec3d& actual, const Vec3d& expected, const std::string& where) {
  EXPECT_NEAR(actual.X, expected.X, 1e-9) << where;
  EXPECT_NEAR(actual.Y, expected.Y, 1e-9) << where;
  EXPECT_NEAR(actual.Z, expected.Z, 1e-9) << where;
}

// A cube of side 2 about the origin, 8 shared corners, two triangles per
// side wound counter-clockwise seen from outside. Corner index:
// (x > 0) + 2 (y > 0) + 4 (z > 0).
struct Cube {
  std::vector<Vec3d> Positions;
  std::vector<Triangle> Faces;
  std::vector<Vec3d> SideOfFace;  // the outward axis of each face's side
  std::vector<int> SideIndex;     // 0..5: +X, -X, +Y, -Y, +Z, -Z
};

uint32_t CornerIndex(const Vec3d& p) { return uint32_t((p.X > 0) + 2 * (p.Y > 0) + 4 * (p.Z > 0)); }

Cube MakeCube() {
  Cube cube;
  for (int i = 0; i < 8; ++i) cube.Positions.push_back(Vec3d{i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0});
  // Each side: outward normal n and two axes u, w with u × w = n.
  const Vec3d sides[6][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                             {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                             {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
  for (int s = 0; s < 6; ++s) {
    const Vec3d& n = sides[s][0];
    const Vec3d& u = sides[s][1];
    const Vec3d& w = sides[s][2];
    auto corner = [&](double a, double b) {
      return CornerIndex(Vec3d{n.X + a * u.X + b * w.X, n.Y + a * u.Y + b * w.Y, n.Z + a * u.Z + b * w.Z});
    };
    uint32_t p0 = corner(-1, -1), p1 = corner(1, -1), p2 = corner(1, 1), p3 = corner(-1, 1);
    cube.Faces.push_back(Triangle{p0, p1, p2});
    cube.Faces.push_back(Triangle{p0, p2, p3});
    for (int k = 0; k < 2; ++k) {
      cube.SideOfFace.push_back(n);
      cube.SideIndex.push_back(s);
    }
  }
  return cube;
}

meshpeek::CornerNormals CubeNormals(const Cube& cube, const std::vector<uint32_t>& sideMasks) {
  std::vector<uint32_t> masks;
  for (int side : cube.SideIndex) masks.push_back(sideMasks[side]);
  return meshpeek::ComputeCornerNormals(cube.Positions.data(), cube.Positions.size(), cube.Faces.data(),
                                    cube.Faces.size(), masks.data(), masks.size());
}

uint32_t CornerOf(const Triangle& t, int slot) { return slot == 0 ? t.A : slot == 1 ? t.B : t.C; }

TEST(CornerNormals, CubeWithOneGroupPerSideKeepsItsEdgesSharp) {
  Cube cube = MakeCube();
  meshpeek::CornerNormals n = CubeNormals(cube, {1, 2, 4, 8, 16, 32});
  ASSERT_EQ(n.Normals.size(), 36u);
  EXPECT_TRUE(n.FacesLeftOut.empty());
  for (size_t f = 0; f < cube.Faces.size(); ++f)
    for (int k = 0; k < 3; ++k) ExpectNear(n.Normals[3 * f + k], cube.SideOfFace[f], "face " + std::to_string(f));
}

TEST(CornerNormals, MaskZeroIsFacetedAndWithoutGroupsToo) {
  Cube cube = MakeCube();
  meshpeek::CornerNormals zero = CubeNormals(cube, {0, 0, 0, 0, 0, 0});
  meshpeek::CornerNormals none = meshpeek::ComputeCornerNormals(cube.Positions.data(), cube.Positions.size(),
                                                        cube.Faces.data(), cube.Faces.size(), nullptr, 0);
  for (size_t f = 0; f < cube.Faces.size(); ++f)
    for (int k = 0; k < 3; ++k) {
      ExpectNear(zero.Normals[3 * f + k], cube.SideOfFace[f], "mask 0, face " + std::to_string(f));
      ExpectNear(none.Normals[3 * f + k], cube.SideOfFace[f], "no masks, face " + std::to_string(f));
    }
}

TEST(CornerNormals, CubeInOneGroupPointsAlongTheDiagonalsWhateverTheTriangulation) {
  // At every corner the three sides meet with 90 degrees each (one triangle
  // or two): angle weights are equal, so the normal is the corner's diagonal.
  // Weights by area or by face count would tilt it where a side has two
  // triangles at the corner.
  Cube cube = MakeCube();
  meshpeek::CornerNormals n = CubeNormals(cube, {1, 1, 1, 1, 1, 1});
  double d = 1.0 / std::sqrt(3.0);
  for (size_t f = 0; f < cube.Faces.size(); ++f)
    for (int k = 0; k < 3; ++k) {
      const Vec3d& p = cube.Positions[CornerOf(cube.Faces[f], k)];
      ExpectNear(n.Normals[3 * f + k], Vec3d{p.X * d, p.Y * d, p.Z * d}, "face " + std::to_string(f));
    }
}

TEST(CornerNormals, FacesBlendOnlyWithFacesSharingABitNotTransitively) {
  // +X has mask 1, +Y mask 3, +Z mask 2, the other sides bits of their own.
  // At the corner (1,1,1): +X blends with +Y only, +Y with both, +Z with +Y only.
  Cube cube = MakeCube();
  meshpeek::CornerNormals n = CubeNormals(cube, {1, 4, 3, 8, 2, 16});
  double h = 1.0 / std::sqrt(2.0), d = 1.0 / std::sqrt(3.0);
  const Vec3d expected[6] = {{h, h, 0}, {0, 0, 0}, {d, d, d}, {0, 0, 0}, {0, h, h}, {0, 0, 0}};
  int checked = 0;
  for (size_t f = 0; f < cube.Faces.size(); ++f)
    for (int k = 0; k < 3; ++k)
      if (CornerOf(cube.Faces[f], k) == 7) {
        ExpectNear(n.Normals[3 * f + k], expected[cube.SideIndex[f]], "face " + std::to_string(f));
        ++checked;
      }
  EXPECT_EQ(checked, 6);  // both triangles of each of the three sides touch that corner
}

// An open cylinder of `segments` quads, radius 1, height 1; vertex i at the
// bottom, segments + i above it. Each quad is split into two triangles that
// both touch its lower-left corner, so the faces around a vertex differ in
// number and area, but not in angle: 90 degrees per quad.
struct Cylinder {
  std::vector<Vec3d> Positions;
  std::vector<Triangle> Faces;
};

Cylinder MakeCylinder(uint32_t segments) {
  Cylinder c;
  for (int level = 0; level < 2; ++level)
    for (uint32_t i = 0; i < segments; ++i) {
      double a = 2 * kPi * i / segments;
      c.Positions.push_back(Vec3d{std::cos(a), std::sin(a), double(level)});
    }
  for (uint32_t i = 0; i < segments; ++i) {
    uint32_t b0 = i, b1 = (i + 1) % segments, t0 = segments + i, t1 = segments + (i + 1) % segments;
    c.Faces.push_back(Triangle{b0, b1, t1});
    c.Faces.push_back(Triangle{b0, t1, t0});
  }
  return c;
}

TEST(CornerNormals, CylinderInOneGroupIsSmoothAndRadial) {
  const uint32_t segments = 12;
  Cylinder c = MakeCylinder(segments);
  std::vector<uint32_t> masks(c.Faces.size(), 1u << 7);
  meshpeek::CornerNormals n = meshpeek::ComputeCornerNormals(c.Positions.data(), c.Positions.size(), c.Faces.data(),
                                                     c.Faces.size(), masks.data(), masks.size());
  for (size_t f = 0; f < c.Faces.size(); ++f)
    for (int k = 0; k < 3; ++k) {
      double a = 2 * kPi * (CornerOf(c.Faces[f], k) % segments) / segments;
      ExpectNear(n.Normals[3 * f + k], Vec3d{std::cos(a), std::sin(a), 0}, "face " + std::to_string(f));
    }
}

TEST(CornerNormals, CylinderWithMaskZeroHasTheFlatNormalOfEachQuad) {
  const uint32_t segments = 12;
  Cylinder c = MakeCylinder(segments);
  std::vector<uint32_t> masks(c.Faces.size(), 0);
  meshpeek::CornerNormals n = meshpeek::ComputeCornerNormals(c.Positions.data(), c.Positions.size(), c.Faces.data(),
                                                     c.Faces.size(), masks.data(), masks.size());
  for (size_t f = 0; f < c.Faces.size(); ++f) {
    double a = 2 * kPi * (double(f / 2) + 0.5) / segments;  // the middle of quad f / 2
    for (int k = 0; k < 3; ++k) ExpectNear(n.Normals[3 * f + k], Vec3d{std::cos(a), std::sin(a), 0}, "face " + std::to_string(f));
  }
}

TEST(CornerNormals, EqualPositionsUnderDifferentIndicesAreNotBlended) {
  // Two triangles folded along the x axis, the edge's vertices duplicated.
  std::vector<Vec3d> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  std::vector<Triangle> faces = {{0, 1, 2}, {3, 5, 4}};
  std::vector<uint32_t> masks = {1, 1};
  meshpeek::CornerNormals n = meshpeek::ComputeCornerNormals(p.data(), p.size(), faces.data(), 2, masks.data(), 2);
  for (int k = 0; k < 3; ++k) {
    ExpectNear(n.Normals[k], Vec3d{0, 0, 1}, "first");
    ExpectNear(n.Normals[3 + k], Vec3d{0, 1, 0}, "second");
  }
  // The same with the edge shared by index: blended along the edge.
  std::vector<Triangle> shared = {{0, 1, 2}, {0, 5, 1}};
  n = meshpeek::ComputeCornerNormals(p.data(), p.size(), shared.data(), 2, masks.data(), 2);
  double h = 1.0 / std::sqrt(2.0);
  ExpectNear(n.Normals[0], Vec3d{0, h, h}, "shared corner");
  ExpectNear(n.Normals[2], Vec3d{0, 0, 1}, "unshared corner");
}

TEST(CornerNormals, AFaceBeyondTheVertexListIsLeftOutAndLendsNothing) {
  Cube cube = MakeCube();
  cube.Faces.insert(cube.Faces.begin() + 2, Triangle{7, 8, 0});  // vertex 8 does not exist
  cube.SideIndex.insert(cube.SideIndex.begin() + 2, 0);
  cube.SideOfFace.insert(cube.SideOfFace.begin() + 2, Vec3d{0, 0, 0});
  meshpeek::CornerNormals n = CubeNormals(cube, {1, 2, 4, 8, 16, 32});
  ASSERT_EQ(n.FacesLeftOut, std::vector<uint32_t>{2});
  for (size_t f = 0; f < cube.Faces.size(); ++f)
    for (int k = 0; k < 3; ++k) ExpectNear(n.Normals[3 * f + k], cube.SideOfFace[f], "face " + std::to_string(f));
}

// A file with materials Red and Blue and one mesh "Box" of four vertices and
// six faces: face 4 names vertex 9 (beyond the list); lists name Red for
// faces 0 and 3, Blue for 1 and 4, Green (no such material) for 5; face 2 is
// named by no list.
std::vector<uint8_t> MaterialFile() {
  auto material = [](const std::string& name) { return C(kMaterialBlock, {C(kMaterialName, Bytes().Str(name))}); };
  Bytes vertices;
  vertices.U16(4);
  const float p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const auto& v : p) vertices.F32(v[0]).F32(v[1]).F32(v[2]);
  Bytes faces;
  faces.U16(6);
  const uint16_t f[6][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}, {0, 1, 9}, {2, 1, 0}};
  for (const auto& t : f) faces.U16(t[0]).U16(t[1]).U16(t[2]).U16(7);
  auto list = [](const std::string& name, std::vector<uint16_t> indices) {
    Bytes b;
    b.Str(name).U16(uint16_t(indices.size()));
    for (uint16_t i : indices) b.U16(i);
    return C(kFacesMappingList, b);
  };
  return File({C(kMain, {C(kEditor, {material("Red"), material("Blue"),
                                     C(kObjectBlock, Bytes().Str("Box"),
                                       {C(kObjectMesh, {C(kVertexList, vertices),
                                                        C(kFaceList, faces,
                                                          {list("Red", {0, 3}), list("Blue", {1, 4}),
                                                           list("Green", {5})})})})})})});
}

TEST(MaterialGroups, FacesByMaterialInFaceOrderWithTheUnnamedOnesApartAndBadFacesLeftOut) {
  LoadResult r = LoadBytes(MaterialFile());
  ASSERT_NE(r.Scene, nullptr);
  ASSERT_EQ(r.Scene->ObjectCount, 1);
  const meshpeek::MeshObject& box = *r.Scene->Objects[0];
  std::vector<meshpeek::MaterialGroup> groups = meshpeek::GroupFacesByMaterial(*r.Scene, box);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].MaterialName, "Red");
  EXPECT_EQ(groups[0].MaterialIndex, 0);
  EXPECT_EQ(groups[0].Faces, (std::vector<uint32_t>{0, 3}));
  EXPECT_EQ(groups[1].MaterialName, "Blue");
  EXPECT_EQ(groups[1].MaterialIndex, 1);
  EXPECT_EQ(groups[1].Faces, (std::vector<uint32_t>{1}));  // face 4 is left out
  EXPECT_EQ(groups[2].MaterialName, "");
  EXPECT_EQ(groups[2].MaterialIndex, -1);
  EXPECT_EQ(groups[2].Faces, (std::vector<uint32_t>{2}));
  EXPECT_EQ(groups[3].MaterialName, "Green");
  EXPECT_EQ(groups[3].MaterialIndex, -1);  // the scene's link says 0, but Red is not Green
  EXPECT_EQ(groups[3].Faces, (std::vector<uint32_t>{5}));

  EXPECT_EQ(meshpeek::FacesLeftOut(box), std::vector<uint32_t>{4});
  meshpeek::CornerNormals n = meshpeek::MeshCornerNormals(box, nullptr, 0);
  EXPECT_EQ(n.FacesLeftOut, std::vector<uint32_t>{4});
  for (int k = 0; k < 3; ++k) ExpectNear(n.Normals[12 + k], Vec3d{0, 0, 0}, "face 4");
  // Face 0 (0,1,2) lies in the file's z = 0 plane: its normal is the file's +Z
  // (the scene stores vertices with y and z exchanged; normals come back in
  // the file's axes).
  ExpectNear(n.Normals[0], Vec3d{0, 0, 1}, "face 0");

  meshpeek::SceneGeometry g = meshpeek::PrepareSceneGeometry(*r.Scene, nullptr);
  ASSERT_EQ(g.Issues.size(), 1u);
  EXPECT_EQ(g.Issues[0].Kind, meshpeek::kIssueFacesLeftOut);
  EXPECT_EQ(g.Issues[0].Index, 0);
  EXPECT_EQ(g.Issues[0].Count, 1u);
  EXPECT_NE(g.Issues[0].Text.find("\"Box\""), std::string::npos);
}

TEST(CornerNormals, AtAVertexWithMoreMasksThanAreBlendedFacesKeepTheirOwnNormals) {
  // A fan of 3000 triangles around vertex 0, each with a mask of its own
  // (pairs share bits): more masks than are blended at one vertex.
  const uint32_t count = 3000;
  std::vector<Vec3d> p(1, Vec3d{0, 0, 0});
  std::vector<Triangle> faces;
  std::vector<uint32_t> masks;
  for (uint32_t i = 0; i < count; ++i) {
    double a = 2 * kPi * i / count, b = 2 * kPi * (i + 1) / count;
    p.push_back(Vec3d{std::cos(a), std::sin(a), 0.1 * (i % 2)});
    p.push_back(Vec3d{std::cos(b), std::sin(b), 0.1 * (i % 2)});
    faces.push_back(Triangle{0, 2 * i + 1, 2 * i + 2});
    masks.push_back(i + 1);
  }
  meshpeek::CornerNormals n = meshpeek::ComputeCornerNormals(p.data(), p.size(), faces.data(), faces.size(), masks.data(),
                                                     masks.size());
  EXPECT_EQ(n.VerticesNotSmoothed, 1u);
  for (uint32_t i = 0; i < count; i += 97) {
    const Vec3d& a = p[faces[i].A];
    const Vec3d& b = p[faces[i].B];
    const Vec3d& c = p[faces[i].C];
    Vec3d own = meshpeek::Normalized(meshpeek::Cross(meshpeek::Subtract(b, a), meshpeek::Subtract(c, a)));
    ExpectNear(n.Normals[3 * i], own, "fan face " + std::to_string(i));
  }
}

}  // namespace
