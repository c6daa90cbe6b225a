// Object blocks and mesh chunks: their log lines and the mesh objects they
// fill, including lists that break their limits.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "chunk_writer.h"
#include "load_harness.h"

using namespace test3ds;

namespace {

using Triple = std::array<float, 3>;
using FaceEntry = std::array<uint16_t, 4>;  // A, B, C, flag word

// The main and editor headers take 6 bytes each, so the first child starts at offset 12. This is
// the base of the offsets worked out in the tests below.
std::vector<uint8_t> EditorFile(std::vector<Chunk> children) {
  return File({C(kMain, {C(kEditor, std::move(children))})});
}

// The name and its zero byte come before the children. For "Box" that puts the first child 6 + 4 =
// 10 bytes behind the start of the block.
Chunk Object(const std::string& name, std::vector<Chunk> children) {
  return C(kObjectBlock, Bytes().Str(name), std::move(children));
}
Chunk Mesh(std::vector<Chunk> children = {}) { return C(kObjectMesh, std::move(children)); }

// The count is passed apart from the entries, so a test can write a list that promises more than
// it holds. Vertices passes the true size. The count is stored in 16 bits, so a larger one would
// be cut to its low 16 bits.
Bytes VertexBytes(const std::vector<Triple>& vertices, size_t count) {
  Bytes b;
  b.U16(uint16_t(count));
  for (const Triple& v : vertices) b.F32(v[0]).F32(v[1]).F32(v[2]);
  return b;
}
Chunk Vertices(const std::vector<Triple>& vertices) {
  return C(kVertexList, VertexBytes(vertices, vertices.size()));
}

// One face takes 8 bytes: three vertex indices and the flag word. As with vertices, the count may
// differ from the entries given.
Bytes FaceBytes(const std::vector<FaceEntry>& faces, size_t count) {
  Bytes b;
  b.U16(uint16_t(count));
  for (const FaceEntry& f : faces) b.U16(f[0]).U16(f[1]).U16(f[2]).U16(f[3]);
  return b;
}
// The material lists are children of the face list and follow its last face directly, so a wrong
// face count shifts where they are looked for.
Chunk Faces(const std::vector<FaceEntry>& faces, std::vector<Chunk> materials = {}) {
  return C(kFaceList, FaceBytes(faces, faces.size()), std::move(materials));
}

// Writes the zero-terminated material name, then the count, then the face indices of 2 bytes each.
Bytes FaceMaterialBytes(const std::string& name, const std::vector<uint16_t>& faces, size_t count) {
  Bytes b;
  b.Str(name).U16(uint16_t(count));
  for (uint16_t f : faces) b.U16(f);
  return b;
}
Chunk FaceMaterials(const std::string& name, const std::vector<uint16_t>& faces) {
  return C(kFacesMappingList, FaceMaterialBytes(name, faces, faces.size()));
}

// One entry is a U and V pair of 8 bytes; entry i belongs to vertex i of the mesh.
Bytes MappingBytes(const std::vector<std::array<float, 2>>& uv, size_t count) {
  Bytes b;
  b.U16(uint16_t(count));
  for (const auto& e : uv) b.F32(e[0]).F32(e[1]);
  return b;
}
Chunk Mapping(const std::vector<std::array<float, 2>>& uv) { return C(kMappingList, MappingBytes(uv, uv.size())); }

// The file holds nine rotation values, row by row, and then the three of the translation. That
// makes 48 bytes of data.
Chunk Matrix(const std::array<float, 12>& values) {
  Bytes b;
  for (float f : values) b.F32(f);
  return C(kObjectMatrix, b);
}
Chunk Visibility(uint8_t value) { return C(kObjectVisibility, Bytes().U8(value)); }

// The lines that the handlers wrote: every walk line but the chunk lines.
std::vector<std::string> HandlerLines(const LoadResult& r) {
  // Chunk lines are told apart by their bullet, which is byte 0xFE in the log. A name holding that
  // byte would drop its line here, so the names in these tests use plain ASCII.
  std::vector<std::string> lines;
  for (const std::string& line : r.WalkLines())
    if (line.find('\xFE') == std::string::npos) lines.push_back(line);
  return lines;
}

// Summary line 5 and 6: the vertex and face totals.
std::string VertexTotal(const LoadResult& r) { return r.SummaryLines().at(3); }
std::string FaceTotal(const LoadResult& r) { return r.SummaryLines().at(4); }
// These two lines have no bullet, so they can be compared with the log as they are, without
// Converted.
std::string VerticesLoaded(uint32_t n) { return "   - Number of Vertices loaded  : " + std::to_string(n); }
std::string FacesLoaded(uint32_t n) { return "   - Number of Faces loaded     : " + std::to_string(n); }

// Needs a scene with at least one object; tests that expect none must not call it.
const meshpeek::MeshObject& FirstObject(const LoadResult& r) { return *r.Scene->Objects[0]; }

Triple Position(const meshpeek::Vertex& v) { return {v.X, v.Y, v.Z}; }
// Lists the booleans in the order AB, BC, CA, U wrap, V wrap, the same as in the expected tables,
// which is not the order of the bits.
std::array<bool, 5> Flags(const meshpeek::Face& f) { return {f.EdgeAB, f.EdgeBC, f.EdgeCA, f.WrapU, f.WrapV}; }

// Handler lines of a mesh inside an object block stand at 10 blanks; those of
// the lists in the mesh at 14, of the material lists in a face list at 18.
const std::string kMeshLevel(10, ' ');
const std::string kListLevel(14, ' ');
const std::string kFaceMaterialLevel(18, ' ');

}  // namespace

TEST(Meshes, LogsTheBoxExampleAndFillsTheMesh) {
  auto file = EditorFile(
      {Object("Box", {Mesh({Vertices({{0, 0, 0}, {1, 2, 3}, {-1.5f, 0, 4}}),
                            Faces({{0, 1, 2, 6}}, {FaceMaterials("Red", {0})}),
                            Mapping({{0.25f, 0.5f}, {1, 0}, {0.75f, 1}}),
                            Matrix({1, 0, 0, 0, 0, 1, 0, -1, 0, 10, 20, 30}), Visibility(0)})})});
  // The mesh has 6 + 44 + 30 + 32 + 54 + 7 = 173 bytes, the object block 6 + 4 + 173 = 183, and
  // the main and editor headers add 12.
  ASSERT_EQ(file.size(), 195u);
  LoadResult r = LoadBytes(file);
  ASSERT_TRUE(r.Ok) << r.Log;
  // Y and Z are exchanged on reading, and the log shows the exchanged values: vertex 1 is 1, 2, 3
  // in the file and X:1 Y:3 Z:2 here. Flag word 6 is 4 + 2, which sets AB and BC.
  EXPECT_EQ(r.WalkLines(),
            Converted({
                " ■ Main chunk ID $4D4D at 0, size: 195 bytes.",
                "   ■ Editor chunk ID $3D3D at 6, size: 189 bytes.",
                "     ■ Object block chunk ID $4000 at 12, size: 183 bytes.",
                "       - Object name: Box",
                "         ■ Object mesh chunk ID $4100 at 22, size: 173 bytes.",
                "             ■ Vertex list chunk ID $4110 at 28, size: 44 bytes.",
                "               - Found 3 vertexes.",
                "               - Vertex 0. X:0.000 Y:0.000 Z:0.000",
                "               - Vertex 1. X:1.000 Y:3.000 Z:2.000",
                "               - Vertex 2. X:-1.500 Y:4.000 Z:0.000",
                "             ■ Face list chunk ID $4120 at 72, size: 30 bytes.",
                "               - Found 1 faces.",
                "               - Face 0. A:0 B:1 C:2 AB: TRUE BC: TRUE CA:FALSE UWrap:FALSE VWrap:FALSE Flags:6",
                "                 ■ Faces mapping list chunk ID $4130 at 88, size: 14 bytes.",
                "                   - Material name for the faces following: Red",
                "                   - Number of faces with this material: 1",
                "                   - Face 0.",
                "             ■ Mapping coordinates list chunk ID $4140 at 102, size: 32 bytes.",
                "               - Found 3 vertex mappings.",
                "             ■ Object transformation matrix chunk ID $4160 at 134, size: 54 bytes.",
                "               - The rotation matrix is: ",
                "                 |       1.00000       0.00000       0.00000  |",
                "                 |       0.00000       0.00000      -1.00000  |",
                "                 |       0.00000       1.00000       0.00000  |",
                "               - The translation matrix is:",
                "                 |      10.00000      30.00000      20.00000  |",
                "             ■ Object visibility chunk ID $4165 at 188, size: 7 bytes.",
                "               - Object is visible.",
            }));
  EXPECT_EQ(VertexTotal(r), VerticesLoaded(3));
  EXPECT_EQ(FaceTotal(r), FacesLoaded(1));
  // 60 for the scene, 202 for the mesh, 60 for three vertices, 48 for the face and 4 for the index
  // entry give 374. Mapping, matrix and visibility go into records that exist already.
  EXPECT_EQ(r.Scene->MemoryUsed, 60u + 202 + 3 * 20 + 48 + 4);

  ASSERT_EQ(r.Scene->ObjectCount, 1);
  const meshpeek::MeshObject& box = FirstObject(r);
  EXPECT_EQ(r.Scene->FirstObject, &box);
  EXPECT_EQ(box.Next, nullptr);
  EXPECT_STREQ(box.Name, "Box");
  ASSERT_EQ(box.VertexCount, 3);
  EXPECT_EQ(Position(box.Vertices[0]), (Triple{0, 0, 0}));
  EXPECT_EQ(Position(box.Vertices[1]), (Triple{1, 3, 2}));
  EXPECT_EQ(Position(box.Vertices[2]), (Triple{-1.5f, 4, 0}));
  EXPECT_EQ(box.Vertices[0].U, 0.25f);
  EXPECT_EQ(box.Vertices[0].V, 0.5f);
  EXPECT_EQ(box.Vertices[2].U, 0.75f);
  EXPECT_EQ(box.Vertices[2].V, 1.0f);
  ASSERT_EQ(box.FaceCount, 1);
  const meshpeek::Face& face = box.Faces[0];
  EXPECT_EQ((std::array<uint16_t, 3>{face.A, face.B, face.C}), (std::array<uint16_t, 3>{0, 1, 2}));
  EXPECT_EQ(Flags(face), (std::array<bool, 5>{true, true, false, false, false}));
  EXPECT_STREQ(face.MaterialName, "Red");
  EXPECT_EQ(face.MaterialIndex, 0);
  // The file rows are 1 0 0, 0 0 1 and 0 -1 0. Exchanging the last two rows and then the last two
  // columns gives these.
  const float rotation[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
  // memcmp compares the bits of all nine floats at once, so it also fixes the row order in memory
  // and would tell 0 from -0.
  EXPECT_EQ(std::memcmp(box.Rotation, rotation, sizeof rotation), 0);
  EXPECT_EQ((Triple{box.Translation.X, box.Translation.Y, box.Translation.Z}), (Triple{10, 30, 20}));
  EXPECT_TRUE(box.Visible);
  EXPECT_EQ(box.TrackIndex, 0);
}

TEST(Meshes, FlagWordSetsTheFiveBooleansFromItsLowBitsAndIsLoggedWhole) {
  struct Case {
    uint16_t Flags;
    std::array<bool, 5> Expected;  // AB, BC, CA, U wrap, V wrap
    std::string Line;
  };
  // Bit values 1, 2 and 4 stand for CA, BC and AB, in reverse of the order logged; 8 and 16 are
  // the U and V wrap. 32 and 0xFFE0 have none of the low five bits, so they set nothing, but the
  // log still shows the whole number. An edge value is padded to " TRUE", a wrap value is not.
  const std::vector<Case> cases = {
      {0, {false, false, false, false, false}, "AB:FALSE BC:FALSE CA:FALSE UWrap:FALSE VWrap:FALSE Flags:0"},
      {1, {false, false, true, false, false}, "AB:FALSE BC:FALSE CA: TRUE UWrap:FALSE VWrap:FALSE Flags:1"},
      {2, {false, true, false, false, false}, "AB:FALSE BC: TRUE CA:FALSE UWrap:FALSE VWrap:FALSE Flags:2"},
      {4, {true, false, false, false, false}, "AB: TRUE BC:FALSE CA:FALSE UWrap:FALSE VWrap:FALSE Flags:4"},
      {8, {false, false, false, true, false}, "AB:FALSE BC:FALSE CA:FALSE UWrap:TRUE VWrap:FALSE Flags:8"},
      {16, {false, false, false, false, true}, "AB:FALSE BC:FALSE CA:FALSE UWrap:FALSE VWrap:TRUE Flags:16"},
      {31, {true, true, true, true, true}, "AB: TRUE BC: TRUE CA: TRUE UWrap:TRUE VWrap:TRUE Flags:31"},
      {32, {false, false, false, false, false}, "AB:FALSE BC:FALSE CA:FALSE UWrap:FALSE VWrap:FALSE Flags:32"},
      {0xFFE0, {false, false, false, false, false}, "AB:FALSE BC:FALSE CA:FALSE UWrap:FALSE VWrap:FALSE Flags:65504"},
      {0xFFFF, {true, true, true, true, true}, "AB: TRUE BC: TRUE CA: TRUE UWrap:TRUE VWrap:TRUE Flags:65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Flags);
    // The mesh has no vertices at all, yet the indices 7, 8 and 65535 are stored as read: they are
    // not checked against the vertex list.
    LoadResult r = LoadBytes(EditorFile({Object("Tri", {Mesh({Faces({{7, 8, 65535, c.Flags}})})})}));
    ASSERT_TRUE(r.Ok) << r.Log;
    EXPECT_EQ(HandlerLines(r).back(), kListLevel + " - Face 0. A:7 B:8 C:65535 " + c.Line);
    const meshpeek::Face& face = FirstObject(r).Faces[0];
    EXPECT_EQ(Flags(face), c.Expected);
    EXPECT_EQ(face.C, 65535);
  }
}

TEST(Meshes, VisibilityIsTrueOnlyForAZeroByte) {
  struct Case {
    std::vector<Chunk> Chunks;
    bool Visible;
    std::vector<std::string> Lines;
  };
  // The last visibility chunk decides. A mesh without one stays false, so a missing chunk and a
  // zero byte mean opposite things.
  const std::vector<Case> cases = {
      {{Visibility(0)}, true, {kListLevel + " - Object is visible."}},
      {{Visibility(1)}, false, {kListLevel + " - Object is invisible."}},
      {{Visibility(128)}, false, {kListLevel + " - Object is invisible."}},
      {{Visibility(255)}, false, {kListLevel + " - Object is invisible."}},
      {{Visibility(1), Visibility(0)}, true, {kListLevel + " - Object is invisible.", kListLevel + " - Object is visible."}},
      {{}, false, {}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    LoadResult r = LoadBytes(EditorFile({Object("Box", {Mesh(cases[i].Chunks)})}));
    ASSERT_TRUE(r.Ok) << r.Log;
    std::vector<std::string> lines = HandlerLines(r);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), cases[i].Lines);  // after the name line
    EXPECT_EQ(FirstObject(r).Visible, cases[i].Visible);
  }
}

TEST(Meshes, MatrixExchangesYAndZOnBothIndices) {
  // An identity matrix looks the same after the exchange, so only the translation shows it: 10,
  // 20, 30 becomes 10, 30, 20.
  LoadResult identity = LoadBytes(EditorFile({Object("Box", {Mesh({Matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30})})})}));
  ASSERT_TRUE(identity.Ok) << identity.Log;
  const float unit[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  EXPECT_EQ(std::memcmp(FirstObject(identity).Rotation, unit, sizeof unit), 0);
  const meshpeek::Vector3& t = FirstObject(identity).Translation;
  EXPECT_EQ((Triple{t.X, t.Y, t.Z}), (Triple{10, 30, 20}));

  // Twelve distinct values show where each file value lands.
  LoadResult r = LoadBytes(EditorFile(
      {Object("Box", {Mesh({Matrix({1, 2, 3, 4, 5, 6, 7, 8, 9, -123.25f, 123456.789f, 0.0625f})})})}));
  ASSERT_TRUE(r.Ok) << r.Log;
  const meshpeek::MeshObject& box = FirstObject(r);
  // The 6 stands in row 1, column 2 of the file and lands in row 2, column 1. Exchanging only rows
  // or only columns would give a different matrix.
  const float rotation[3][3] = {{1, 3, 2}, {7, 9, 8}, {4, 6, 5}};
  EXPECT_EQ(std::memcmp(box.Rotation, rotation, sizeof rotation), 0);
  EXPECT_EQ((Triple{box.Translation.X, box.Translation.Y, box.Translation.Z}),
            (Triple{-123.25f, 0.0625f, 123456.789f}));
  // The nearest float to 123456.789 is 123456.7890625, which printf would show with five decimals
  // as 123456.78906. The log writes 123456.78910, so these digits must not be taken from printf.
  EXPECT_EQ(HandlerLines(r), (std::vector<std::string>{
                                 "       - Object name: Box",
                                 kListLevel + " - The rotation matrix is: ",
                                 kListLevel + "   |       1.00000       3.00000       2.00000  |",
                                 kListLevel + "   |       7.00000       9.00000       8.00000  |",
                                 kListLevel + "   |       4.00000       6.00000       5.00000  |",
                                 kListLevel + " - The translation matrix is:",
                                 kListLevel + "   |    -123.25000       0.06250  123456.78910  |",
                             }));
}

TEST(Meshes, MeshWithoutListsOrMatrixKeepsItsZeros) {
  LoadResult r = LoadBytes(EditorFile({Object("Empty", {Mesh()})}));
  ASSERT_TRUE(r.Ok) << r.Log;
  const meshpeek::MeshObject& empty = FirstObject(r);
  EXPECT_EQ(empty.VertexCount, 0);
  EXPECT_EQ(empty.Vertices, nullptr);
  EXPECT_EQ(empty.FaceCount, 0);
  EXPECT_EQ(empty.Faces, nullptr);
  // Without a matrix chunk the rotation is all zeros, not the identity. Code that applies it has
  // to expect that.
  const float zero[3][3] = {};
  EXPECT_EQ(std::memcmp(empty.Rotation, zero, sizeof zero), 0);
  EXPECT_EQ((Triple{empty.Translation.X, empty.Translation.Y, empty.Translation.Z}), (Triple{0, 0, 0}));
  EXPECT_FALSE(empty.Visible);
  EXPECT_EQ(r.Scene->MemoryUsed, 60u + 202 + 4);
}

TEST(Meshes, ListsOfCountZeroLogOnlyTheirCount) {
  struct Case {
    const char* What;
    std::vector<Chunk> Mesh;
    std::vector<std::string> Lines;  // after the object's name line
  };
  // The mapping and the face-material list get a vertex list or a face list beside them, so the
  // test can show that a zero count leaves the existing entries untouched.
  const std::vector<Case> cases = {
      {"vertex list", {Vertices({})}, {kListLevel + " - Found 0 vertexes."}},
      {"face list", {Faces({})}, {kListLevel + " - Found 0 faces."}},
      {"mapping list", {Vertices({{1, 2, 3}}), Mapping({})},
       {kListLevel + " - Found 1 vertexes.", kListLevel + " - Vertex 0. X:1.000 Y:3.000 Z:2.000",
        kListLevel + " - Found 0 vertex mappings."}},
      {"face-material list", {Faces({{0, 0, 0, 0}}, {FaceMaterials("Red", {})})},
       {kListLevel + " - Found 1 faces.",
        kListLevel + " - Face 0. A:0 B:0 C:0 AB:FALSE BC:FALSE CA:FALSE UWrap:FALSE VWrap:FALSE Flags:0",
        kFaceMaterialLevel + " - Material name for the faces following: Red",
        kFaceMaterialLevel + " - Number of faces with this material: 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    LoadResult r = LoadBytes(EditorFile({Object("Box", {Mesh(c.Mesh)})}));
    ASSERT_TRUE(r.Ok) << r.Log;
    std::vector<std::string> lines = HandlerLines(r);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.Lines);
    const meshpeek::MeshObject& box = FirstObject(r);
    // A count of 0 goes with a null array in both directions: an empty list allocates nothing.
    EXPECT_EQ(box.Vertices == nullptr, box.VertexCount == 0);
    EXPECT_EQ(box.Faces == nullptr, box.FaceCount == 0);
    if (box.FaceCount != 0) {
      EXPECT_STREQ(box.Faces[0].MaterialName, "");
    }
    if (box.VertexCount != 0) {
      EXPECT_EQ(box.Vertices[0].U, 0.0f);
    }
    // The empty lists give 60 + 202 + 4 = 266 bytes; the mapping case adds 20 for its vertex, and
    // the face-material case 48 for its face.
    EXPECT_EQ(r.Scene->MemoryUsed, 60u + 202 + 4 + 20u * box.VertexCount + 48u * box.FaceCount);
    EXPECT_EQ(VertexTotal(r), VerticesLoaded(box.VertexCount));
    EXPECT_EQ(FaceTotal(r), FacesLoaded(box.FaceCount));
  }
}

TEST(Meshes, ObjectNameIsLoggedWholeAndStoredCut) {
  const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  struct Case {
    std::string Name, Logged, Stored;
  };
  // The log keeps all 40 characters and the object only the first 32, while for a material name
  // both are cut. An empty name becomes $DUMMY$ in both places.
  const std::vector<Case> cases = {
      {forty, forty, forty.substr(0, 32)},
      {forty.substr(0, 32), forty.substr(0, 32), forty.substr(0, 32)},
      {"", "$DUMMY$", "$DUMMY$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    LoadResult r = LoadBytes(EditorFile({Object(c.Name, {Mesh()})}));
    ASSERT_TRUE(r.Ok) << r.Log;
    EXPECT_EQ(HandlerLines(r), (std::vector<std::string>{"       - Object name: " + c.Logged}));
    EXPECT_EQ(FirstObject(r).Name, c.Stored);
  }
}

TEST(Meshes, MeshOutsideAnObjectBlockTakesTheLatestBlockNameOrNone) {
  // This scene stays loaded during the next load. Its block name must not turn up in the first
  // mesh there, which has no block before it.
  LoadResult earlier = LoadBytes(EditorFile({Object("Earlier", {Mesh()})}));
  ASSERT_TRUE(earlier.Ok);
  // The "Lamp" block holds a light and no mesh, and it has ended when the second mesh comes. Its
  // name is still the latest one read, so that mesh takes it.
  LoadResult r = LoadBytes(EditorFile({Mesh(), Object("Lamp", {C(kLight)}), Mesh()}));
  ASSERT_TRUE(r.Ok) << r.Log;
  ASSERT_EQ(r.Scene->ObjectCount, 2);
  EXPECT_STREQ(r.Scene->Objects[0]->Name, "");
  EXPECT_STREQ(r.Scene->Objects[1]->Name, "Lamp");
  EXPECT_STREQ(earlier.Scene->Objects[0]->Name, "Earlier");
}

TEST(Meshes, SecondVertexListReplacesTheFirstAndItsMapping) {
  // The mapping sets U and V of the first three vertices to 1. The second list brings new
  // vertices, whose U and V must be 0 again.
  LoadResult r = LoadBytes(EditorFile({Object(
      "Box", {Mesh({Vertices({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}), Mapping({{1, 1}, {1, 1}, {1, 1}}),
                    Vertices({{4, 5, 6}, {7, 8, 9}})})})}));
  ASSERT_TRUE(r.Ok) << r.Log;
  const meshpeek::MeshObject& box = FirstObject(r);
  ASSERT_EQ(box.VertexCount, 2);
  EXPECT_EQ(Position(box.Vertices[0]), (Triple{4, 6, 5}));
  EXPECT_EQ(Position(box.Vertices[1]), (Triple{7, 9, 8}));
  EXPECT_EQ(box.Vertices[0].U, 0.0f);
  EXPECT_EQ(box.Vertices[1].V, 0.0f);
  // The count adds up what was allocated and is not lowered when a list is replaced: 3 + 2 = 5
  // vertices, 366 bytes in all. The summary's vertex total counts both lists as well.
  EXPECT_EQ(r.Scene->MemoryUsed, 60u + 202 + 5 * 20 + 4);
  EXPECT_EQ(VertexTotal(r), VerticesLoaded(5));
}

TEST(Meshes, SecondFaceListReplacesTheFirstWithUnnamedFaces) {
  // The first object names the faces of its second list anew, and the second object does not. The
  // latter shows that "A" does not carry over from the replaced list.
  LoadResult r = LoadBytes(EditorFile(
      {Object("Named", {Mesh({Faces({{0, 1, 2, 0}, {2, 1, 0, 0}}, {FaceMaterials("A", {0, 1})}),
                              Faces({{3, 4, 5, 7}}, {FaceMaterials("B", {0})})})}),
       Object("Unnamed", {Mesh({Faces({{0, 1, 2, 0}}, {FaceMaterials("A", {0})}), Faces({{6, 7, 8, 0}})})})}));
  ASSERT_TRUE(r.Ok) << r.Log;
  const meshpeek::MeshObject& named = *r.Scene->Objects[0];
  ASSERT_EQ(named.FaceCount, 1);
  EXPECT_EQ(named.Faces[0].A, 3);
  EXPECT_STREQ(named.Faces[0].MaterialName, "B");
  const meshpeek::MeshObject& unnamed = *r.Scene->Objects[1];
  ASSERT_EQ(unnamed.FaceCount, 1);
  EXPECT_EQ(unnamed.Faces[0].A, 6);
  EXPECT_STREQ(unnamed.Faces[0].MaterialName, "");
  // The four lists hold 2 + 1 + 1 + 1 = 5 faces, and the replaced ones stay in the sum: 60 + 404 +
  // 240 + 8 = 712.
  EXPECT_EQ(r.Scene->MemoryUsed, 60u + 2 * 202 + 5 * 48 + 2 * 4);
  EXPECT_EQ(FaceTotal(r), FacesLoaded(5));
}

TEST(Meshes, FaceMaterialListsNameTheirFacesInListOrderAndTheLaterListWins) {
  const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  LoadResult r = LoadBytes(EditorFile({Object(
      "Box", {Mesh({Faces({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
                          {FaceMaterials("A", {2, 0}), FaceMaterials("B", {0}), FaceMaterials(forty, {3})})})})}));
  ASSERT_TRUE(r.Ok) << r.Log;
  std::vector<std::string> lines = HandlerLines(r);
  // The last ten lines are the three material lists with 4, 3 and 3 lines. Indices appear in the
  // order of the list, so 2 comes before 0.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 10, lines.end()),
            (std::vector<std::string>{
                kFaceMaterialLevel + " - Material name for the faces following: A",
                kFaceMaterialLevel + " - Number of faces with this material: 2",
                kFaceMaterialLevel + " - Face 2.",
                kFaceMaterialLevel + " - Face 0.",
                kFaceMaterialLevel + " - Material name for the faces following: B",
                kFaceMaterialLevel + " - Number of faces with this material: 1",
                kFaceMaterialLevel + " - Face 0.",
                kFaceMaterialLevel + " - Material name for the faces following: " + forty,
                kFaceMaterialLevel + " - Number of faces with this material: 1",
                kFaceMaterialLevel + " - Face 3.",
            }));
  const meshpeek::MeshObject& box = FirstObject(r);
  // Face 0 is in list A and then in list B, so B remains. Face 1 is in no list and keeps its empty
  // name.
  EXPECT_STREQ(box.Faces[0].MaterialName, "B");
  EXPECT_STREQ(box.Faces[1].MaterialName, "");
  EXPECT_STREQ(box.Faces[2].MaterialName, "A");
  // The log line above shows all 40 characters; the face keeps 32.
  EXPECT_EQ(box.Faces[3].MaterialName, forty.substr(0, 32));
}

TEST(Meshes, ShortVertexListHoldsOnlyItsWholeVertices) {
  // The count says 3, but behind two whole vertices there is only one float, 4 of the 12 bytes a
  // third would need.
  Bytes list = VertexBytes({{1, 2, 3}, {4, 5, 6}}, 3);
  list.F32(7);
  LoadResult r = LoadBytes(EditorFile({Object("Box", {Mesh({C(kVertexList, list)})})}));
  EXPECT_EQ(r.Error, 6u);
  std::vector<std::string> lines = HandlerLines(r);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{
                kListLevel + " - Found 3 vertexes.",
                kListLevel + " - Vertex 0. X:1.000 Y:3.000 Z:2.000",
                kListLevel + " - Vertex 1. X:4.000 Y:6.000 Z:5.000",
                kListLevel + " - WARNING! The list holds fewer entries than its count.",
            }));
  const meshpeek::MeshObject& box = FirstObject(r);
  // The object holds what was read, not what was promised. Memory (306 bytes) and the vertex total
  // follow this count, while the "Found 3" line repeats the file's count.
  ASSERT_EQ(box.VertexCount, 2);
  EXPECT_EQ(Position(box.Vertices[1]), (Triple{4, 6, 5}));
  EXPECT_EQ(r.Scene->MemoryUsed, 60u + 202 + 2 * 20 + 4);
  EXPECT_EQ(VertexTotal(r), VerticesLoaded(2));
}

// The face list's count runs into the material list that follows: the bytes
// of that chunk are taken as a face as far as they make whole faces, and no
// sub-chunk is walked.
TEST(Meshes, ShortFaceListHoldsOnlyItsWholeFacesAndWalksNoSubChunks) {
  // The count of 5 asks for 40 bytes, but one face and the 13 bytes of the material chunk give 21,
  // which is two whole faces and 5 bytes over.
  Bytes list = FaceBytes({{0, 1, 2, 7}}, 5);
  std::vector<uint8_t> materials = File({FaceMaterials("Re", {0})});
  ASSERT_EQ(materials.size(), 13u);
  list.Data.insert(list.Data.end(), materials.begin(), materials.end());
  LoadResult r = LoadBytes(EditorFile({Object("Box", {Mesh({C(kFaceList, list)})})}));
  EXPECT_EQ(r.Error, 6u);
  std::vector<std::string> lines = HandlerLines(r);
  // Face 1 is made of the material chunk's first 8 bytes: ID $4130 is 16688, the size is 13 and 0,
  // and the letters "Re" read as 0x6552, or 25938. Of its low five bits 2 and 16 are set, hence BC
  // and the V wrap.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{
                kListLevel + " - Found 5 faces.",
                kListLevel + " - Face 0. A:0 B:1 C:2 AB: TRUE BC: TRUE CA: TRUE UWrap:FALSE VWrap:FALSE Flags:7",
                kListLevel + " - Face 1. A:16688 B:13 C:0 AB:FALSE BC: TRUE CA:FALSE UWrap:FALSE VWrap:TRUE Flags:25938",
                kListLevel + " - WARNING! The list holds fewer entries than its count.",
            }));
  const meshpeek::MeshObject& box = FirstObject(r);
  ASSERT_EQ(box.FaceCount, 2);
  EXPECT_STREQ(box.Faces[0].MaterialName, "");
  EXPECT_EQ(r.Scene->MemoryUsed, 60u + 202 + 2 * 48 + 4);
  EXPECT_EQ(FaceTotal(r), FacesLoaded(2));
}

TEST(Meshes, ShortFaceMaterialListNamesOnlyTheFacesItHolds) {
  Bytes list = FaceMaterialBytes("Red", {1, 0}, 3);
  // One byte is half an index. If it were padded to a whole one it would name face 2, which is why
  // that face must end up without a name.
  list.U8(2);
  LoadResult r = LoadBytes(EditorFile(
      {Object("Box", {Mesh({Faces({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {C(kFacesMappingList, list)})})})}));
  EXPECT_EQ(r.Error, 6u);
  std::vector<std::string> lines = HandlerLines(r);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
            (std::vector<std::string>{
                kFaceMaterialLevel + " - Material name for the faces following: Red",
                kFaceMaterialLevel + " - Number of faces with this material: 3",
                kFaceMaterialLevel + " - Face 1.",
                kFaceMaterialLevel + " - Face 0.",
                kFaceMaterialLevel + " - WARNING! The list holds fewer entries than its count.",
            }));
  const meshpeek::MeshObject& box = FirstObject(r);
  EXPECT_STREQ(box.Faces[0].MaterialName, "Red");
  EXPECT_STREQ(box.Faces[1].MaterialName, "Red");
  EXPECT_STREQ(box.Faces[2].MaterialName, "");
}

TEST(Meshes, ShortMappingListMapsOnlyItsWholeEntries) {
  Bytes list = MappingBytes({{0.5f, 0.25f}, {1, 2}}, 3);
  // A lone U without its V. The third vertex must keep 0 for both, so the 9 is not stored on its
  // own.
  list.F32(9);
  LoadResult r =
      LoadBytes(EditorFile({Object("Box", {Mesh({Vertices({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}), C(kMappingList, list)})})}));
  EXPECT_EQ(r.Error, 6u);
  std::vector<std::string> lines = HandlerLines(r);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{
                kListLevel + " - Found 3 vertex mappings.",
                kListLevel + " - WARNING! The list holds fewer entries than its count.",
            }));
  const meshpeek::MeshObject& box = FirstObject(r);
  EXPECT_EQ(box.Vertices[0].U, 0.5f);
  EXPECT_EQ(box.Vertices[0].V, 0.25f);
  EXPECT_EQ(box.Vertices[1].U, 1.0f);
  EXPECT_EQ(box.Vertices[1].V, 2.0f);
  EXPECT_EQ(box.Vertices[2].U, 0.0f);
  EXPECT_EQ(box.Vertices[2].V, 0.0f);
}

TEST(Meshes, MappingListLongerThanTheVertexListMapsOnlyTheVertices) {
  // Three pairs meet two vertices. The first two are stored, and 5, 6 has no vertex to go to; it
  // is dropped and the load ends with error 6.
  LoadResult r = LoadBytes(EditorFile(
      {Object("Box", {Mesh({Vertices({{0, 0, 0}, {0, 0, 0}}), Mapping({{1, 2}, {3, 4}, {5, 6}})})})}));
  EXPECT_EQ(r.Error, 6u);
  std::vector<std::string> lines = HandlerLines(r);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{
                kListLevel + " - Found 3 vertex mappings.",
                kListLevel + " - WARNING! Mapping list longer than the vertex list.",
            }));
  const meshpeek::MeshObject& box = FirstObject(r);
  ASSERT_EQ(box.VertexCount, 2);
  EXPECT_EQ(box.Vertices[1].U, 3.0f);
  EXPECT_EQ(box.Vertices[1].V, 4.0f);
  // The total is the same 306 bytes as for a mesh of two vertices without mapping.
  EXPECT_EQ(r.Scene->MemoryUsed, 60u + 202 + 2 * 20 + 4);
}

TEST(Meshes, FaceIndexBeyondTheFaceListIsLoggedButNotStored) {
  // Index 2 equals the face count and is the first one out of range; 65535 is the largest
  // possible. The valid index 1 comes after them, to show that a bad index does not end the list.
  LoadResult r = LoadBytes(EditorFile(
      {Object("Box", {Mesh({Faces({{0, 0, 0, 0}, {0, 0, 0, 0}}, {FaceMaterials("Red", {0, 2, 65535, 1})})})})}));
  EXPECT_EQ(r.Error, 6u);
  std::vector<std::string> lines = HandlerLines(r);
  // Two indices are out of range, but the list is warned about once, after its last index.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 7, lines.end()),
            (std::vector<std::string>{
                kFaceMaterialLevel + " - Material name for the faces following: Red",
                kFaceMaterialLevel + " - Number of faces with this material: 4",
                kFaceMaterialLevel + " - Face 0.",
                kFaceMaterialLevel + " - Face 2.",
                kFaceMaterialLevel + " - Face 65535.",
                kFaceMaterialLevel + " - Face 1.",
                kFaceMaterialLevel + " - WARNING! Face index beyond the face list; it names no face.",
            }));
  const meshpeek::MeshObject& box = FirstObject(r);
  ASSERT_EQ(box.FaceCount, 2);
  EXPECT_STREQ(box.Faces[0].MaterialName, "Red");
  EXPECT_STREQ(box.Faces[1].MaterialName, "Red");
}

// A matrix is kept only whole: a short one is neither stored nor logged. A
// short visibility chunk reads its missing byte as 0.
TEST(Meshes, ShortMatrixIsDroppedAndShortVisibilityReadsZero) {
  Bytes five;
  for (float f : {1.f, 2.f, 3.f, 4.f, 5.f}) five.F32(f);
  // The matrix has 20 of its 48 bytes, and the visibility chunk has none at all.
  LoadResult r = LoadBytes(EditorFile({Object("Box", {Mesh({C(kObjectMatrix, five), C(kObjectVisibility)})})}));
  EXPECT_EQ(r.Error, 6u);
  // The first warning stands without matrix lines in front of it, whereas visibility logs its
  // value and then warns.
  EXPECT_EQ(HandlerLines(r), (std::vector<std::string>{
                                 "       - Object name: Box",
                                 kListLevel + " - WARNING! Chunk ends before its data.",
                                 kListLevel + " - Object is visible.",
                                 kListLevel + " - WARNING! Chunk ends before its data.",
                             }));
  const meshpeek::MeshObject& box = FirstObject(r);
  const float zero[3][3] = {};
  EXPECT_EQ(std::memcmp(box.Rotation, zero, sizeof zero), 0);
  EXPECT_TRUE(box.Visible);  // the missing byte reads as 0
}

namespace {

// Every mesh sub-chunk, in an editor that has no mesh yet: the first stands in
// an object block, the others directly in the editor.
std::vector<uint8_t> OrphanMeshChunks() {
  // The second face-material level matters here: the material list stands inside a face list that
  // itself has no mesh to go to.
  return EditorFile({Object("NoMesh", {Vertices({{1, 2, 3}})}), Faces({{0, 1, 2, 0}}, {FaceMaterials("Red", {0})}),
                     Mapping({{1, 2}}), Matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}), Visibility(1)});
}

// The vertex lines stand four blanks deeper, as their chunk is in an object block. The face list
// warns before its material list is walked, and that list then warns for itself. Values are logged
// even though nothing is stored.
const std::vector<std::string> kOrphanLines = {
    "       - Object name: NoMesh",
    "           - Found 1 vertexes.",
    "           - Vertex 0. X:1.000 Y:3.000 Z:2.000",
    "           - WARNING! No object mesh to hold this chunk.",
    "       - Found 1 faces.",
    "       - Face 0. A:0 B:1 C:2 AB:FALSE BC:FALSE CA:FALSE UWrap:FALSE VWrap:FALSE Flags:0",
    "       - WARNING! No object mesh to hold this chunk.",
    "           - Material name for the faces following: Red",
    "           - Number of faces with this material: 1",
    "           - Face 0.",
    "           - WARNING! No object mesh to hold this chunk.",
    "       - Found 1 vertex mappings.",
    "       - WARNING! No object mesh to hold this chunk.",
    "       - The rotation matrix is: ",
    "         |       1.00000       0.00000       0.00000  |",
    "         |       0.00000       1.00000       0.00000  |",
    "         |       0.00000       0.00000       1.00000  |",
    "       - The translation matrix is:",
    "         |       0.00000       0.00000       0.00000  |",
    "       - WARNING! No object mesh to hold this chunk.",
    "       - Object is invisible.",
    "       - WARNING! No object mesh to hold this chunk.",
};

}  // namespace

TEST(Meshes, MeshSubChunksWithoutAMeshAreLoggedButStoreNothing) {
  LoadResult r = LoadBytes(OrphanMeshChunks());
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, 6u);
  EXPECT_EQ(HandlerLines(r), kOrphanLines);
  EXPECT_EQ(r.Scene->ObjectCount, 0);
  EXPECT_EQ(r.Scene->Objects, nullptr);
  // Lists without a mesh are neither allocated nor counted: memory stays at 60, and both totals
  // are 0.
  EXPECT_EQ(r.Scene->MemoryUsed, 60u);
  EXPECT_EQ(VertexTotal(r), VerticesLoaded(0));
  EXPECT_EQ(FaceTotal(r), FacesLoaded(0));
}

TEST(Meshes, MeshSubChunksWithoutAMeshNeverReachAnEarlierLoadsMesh) {
  // One vertex and one face are enough to give each orphan list something to overwrite if it
  // reached this mesh.
  auto earlier = EditorFile({Object("Box", {Mesh({Vertices({{5, 5, 5}}), Faces({{0, 0, 0, 0}})})})});
  {
    LoadResult freed = LoadBytes(earlier);
    ASSERT_TRUE(freed.Ok);
  }  // released here: a write through a stale mesh shows under the sanitizers
  LoadResult r = LoadBytes(OrphanMeshChunks());
  EXPECT_EQ(HandlerLines(r), kOrphanLines);

  // Kept alive during the next load, so that its contents can be checked afterwards.
  LoadResult kept = LoadBytes(earlier);
  ASSERT_TRUE(kept.Ok);
  LoadResult again = LoadBytes(OrphanMeshChunks());
  EXPECT_EQ(HandlerLines(again), kOrphanLines);
  const meshpeek::MeshObject& box = FirstObject(kept);
  ASSERT_EQ(box.VertexCount, 1);
  // Had the orphan chunks reached this mesh, the vertex would be 1, 3, 2 with U at 1, the face
  // would be named "Red" and the first rotation value would be 1.
  EXPECT_EQ(Position(box.Vertices[0]), (Triple{5, 5, 5}));
  EXPECT_EQ(box.Vertices[0].U, 0.0f);
  ASSERT_EQ(box.FaceCount, 1);
  EXPECT_STREQ(box.Faces[0].MaterialName, "");
  EXPECT_FALSE(box.Visible);
  EXPECT_EQ(box.Rotation[0][0], 0.0f);
}

TEST(Meshes, The65536thObjectIsNotKept) {
  std::vector<Chunk> meshes(65534, Mesh());
  // The last mesh kept is marked invisible and the refused one visible. If the refused mesh's
  // chunk went to the mesh before it, Visible would turn true.
  meshes.push_back(Mesh({Visibility(1)}));
  meshes.push_back(Mesh({Visibility(0)}));
  LoadResult r = LoadBytes(EditorFile({Object("O", std::move(meshes))}));
  EXPECT_EQ(r.Error, 6u);
  ASSERT_EQ(r.Scene->ObjectCount, 65535);
  const meshpeek::MeshObject& last = *r.Scene->Objects[65534];
  EXPECT_STREQ(last.Name, "O");
  EXPECT_FALSE(last.Visible);
  EXPECT_EQ(last.Next, nullptr);
  // 60 + 65535 * 206 = 13500270 bytes, with nothing added for the refused mesh.
  EXPECT_EQ(r.Scene->MemoryUsed, 60u + 65535u * (202 + 4));

  // Behind the 12 bytes of main and editor come the block header with "O" and its zero (8), 65534
  // empty meshes (393204) and the last mesh kept (6 + 7 = 13). The refused mesh starts at 393237.
  const uint32_t lost = 12 + 8 + 65534 * 6 + 13;
  std::vector<std::string> lines = r.WalkLines();
  ASSERT_GE(lines.size(), 5u);
  // The refused mesh is still walked: its visibility chunk is logged in full and then warns that
  // it has no mesh to go to.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
            Converted({
                "         ■ Object mesh chunk ID $4100 at " + std::to_string(lost) + ", size: 13 bytes.",
                "           - WARNING! Too many objects; this one is not kept.",
                "             ■ Object visibility chunk ID $4165 at " + std::to_string(lost + 6) + ", size: 7 bytes.",
                "               - Object is visible.",
                "               - WARNING! No object mesh to hold this chunk.",
            }));
  EXPECT_EQ(r.SummaryLines()[2], Converted({" ■ Number of Objects loaded   : 65535"})[0]);
}
