/*
 * Builds synthetic .3DS files in memory for benchmarking. Each scene function seeds its own Random
 * and passes it by reference through the helpers that draw materials, meshes and key lists as
 * Chunk trees; Scene then wraps the editor and keyframer parts and turns the tree into bytes. All
 * draws of a scene come from one stream, so adding, dropping or reordering a single draw shifts
 * the values after it and changes the file. Vertex, face and key counts are cast to 16 bits when
 * written, so callers must keep them at 65535 or less.
 */
#include "bench_scenes.h"

#include <cmath>
#include <cstdio>

#include "chunk_writer.h"

namespace bench3ds {

using test3ds::Bytes;
using test3ds::C;
using test3ds::Chunk;

namespace {

// Chunks the loader does not know, written as an exporter writes them; the
// walker logs and skips them.
constexpr uint16_t kFileVersion = 0x0002;
constexpr uint16_t kMeshVersion = 0x3D3E;
constexpr uint16_t kMasterScale = 0x0100;

constexpr double kPi = 3.14159265358979323846;

// SplitMix64: fixed seeds give the same files everywhere.
struct Random {
  uint64_t State;

  // Steps the state by a fixed odd constant and returns a scrambled copy of it. The arithmetic
  // relies on unsigned 64-bit wraparound, so the sequence depends on the seed alone.
  uint64_t Next() {
    uint64_t z = (State += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2 to the power
  // -53, so 1.0 itself cannot come out.
  double Unit() { return double(Next() >> 11) * 0x1p-53; }  // [0, 1)
  double Between(double low, double high) { return low + (high - low) * Unit(); }
  // One draw each. The narrowing to float may round a value just under 1000 up to 1000 itself.
  float Coordinate() { return float(Between(-1000.0, 1000.0)); }
  float Angle() { return float(Between(-kPi, kPi)); }
  // Takes a remainder, so n must not be zero; Below(101) gives 0 to 100 inclusive.
  uint32_t Below(uint32_t n) { return uint32_t(Next() % n); }
};

struct Vec3 {
  double X, Y, Z;
};

double Dot(const Vec3& a, const Vec3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

// Divides by the length, so the vector must not be zero.
Vec3 Normalised(const Vec3& v) {
  double length = std::sqrt(Dot(v, v));
  return {v.X / length, v.Y / length, v.Z / length};
}

// Uniform on the sphere: a point of the unit ball, pushed out to its surface.
Vec3 UnitVector(Random& random) {
  for (;;) {
    // Each rejected point costs three more draws, so the number of draws per call varies. Braces
    // evaluate their items left to right, which fixes which draw becomes X, Y and Z.
    Vec3 v = {random.Between(-1, 1), random.Between(-1, 1), random.Between(-1, 1)};
    double square = Dot(v, v);
    // The lower bound keeps points close to the centre out of the division in Normalised; the
    // upper one drops the corners of the cube, which would otherwise favour diagonal directions.
    if (square > 1e-6 && square <= 1.0) return Normalised(v);
  }
}

Bytes& PutVec3(Bytes& bytes, const Vec3& v) { return bytes.F32(float(v.X)).F32(float(v.Y)).F32(float(v.Z)); }

// Rounds each coordinate to float at once, unlike RandomCentre; the braces keep the draws in X, Y,
// Z order.
Vec3 RandomPoint(Random& random) { return {random.Coordinate(), random.Coordinate(), random.Coordinate()}; }

// The centre of a box of the many-objects scene: its first two coordinates
// are not rounded to floats, its third is. The recorded logs were made from
// files drawn so (by a build whose optimiser kept a point's first two
// coordinates unrounded), and writing it out keeps every target's files the
// same as those.
Vec3 RandomCentre(Random& random) {
  double x = random.Between(-1000.0, 1000.0);
  double y = random.Between(-1000.0, 1000.0);
  return {x, y, random.Coordinate()};
}

// Pads the number with zeros to at least `digits` places: ("Obj_", 7, 5) gives Obj_00007, while a
// width of 1 adds no padding. A result longer than 63 characters would be cut off.
std::string Numbered(const char* prefix, uint32_t number, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%0*u", prefix, digits, number);
  return text;
}

// ---- Editor chunks ----------------------------------------------------------

Chunk ByteColor(Random& random) {
  // Chained calls run left to right in C++17, so the three draws land in the file in the order
  // they were made.
  return C(test3ds::kByteColor, Bytes().U8(uint8_t(random.Below(256))).U8(uint8_t(random.Below(256))).U8(uint8_t(random.Below(256))));
}

Chunk FloatColor(Random& random) {
  return C(test3ds::kFloatColor, Bytes().F32(float(random.Unit())).F32(float(random.Unit())).F32(float(random.Unit())));
}

Chunk Material(const std::string& name, const std::string& textureFile, Random& random) {
  std::vector<Chunk> parts = {C(test3ds::kMaterialName, Bytes().Str(name)),
                              C(test3ds::kMaterialAmbient, {ByteColor(random)})};
  // An empty file name leaves the texture chunk out and also skips its draw, so whether a material
  // has a texture affects the random values of whatever follows.
  if (!textureFile.empty()) {
    parts.push_back(C(test3ds::kTextureData, {C(test3ds::kWordValue, Bytes().U16(uint16_t(random.Below(101)))),
                                               C(test3ds::kTextureFile, Bytes().Str(textureFile))}));
  }
  return C(test3ds::kMaterialBlock, std::move(parts));
}

// Writes a 16-bit count, then 12 bytes per vertex. The count and the data agree only up to 65535
// vertices.
Chunk VertexList(const std::vector<Vec3>& vertices) {
  Bytes bytes;
  bytes.Data.reserve(2 + 12 * vertices.size());
  bytes.U16(uint16_t(vertices.size()));
  for (const Vec3& v : vertices) PutVec3(bytes, v);
  return C(test3ds::kVertexList, bytes);
}

// Writes a 16-bit count and then a pair of floats in [0, 1) for each vertex, so `count` should be
// the mesh's vertex count.
Chunk MappingList(uint32_t count, Random& random) {
  Bytes bytes;
  bytes.Data.reserve(2 + 8 * count);
  bytes.U16(uint16_t(count));
  for (uint32_t i = 0; i < count; ++i) bytes.F32(float(random.Unit())).F32(float(random.Unit()));
  return C(test3ds::kMappingList, bytes);
}

struct FaceCorners {
  uint16_t A, B, C;
};

// Mostly all three edges visible, as exporters write them; now and then
// other edge flags and a wrap bit.
uint16_t FaceFlags(Random& random) {
  // Draws 0 to 69 give plain 7. From 70 up, a second draw picks the low three bits, and 95 to 99
  // also add one higher bit: 8 for 95, 97 and 99, 16 for 96 and 98.
  uint32_t draw = random.Below(100);
  if (draw < 70) return 7;
  uint16_t flags = uint16_t(random.Below(8));
  if (draw >= 95) flags |= draw & 1 ? 8 : 16;
  return flags;
}

// Triangles over a grid of `columns` vertices per row; corner numbers wrap
// round the vertex count, so every face names vertices that exist.
std::vector<FaceCorners> GridFaces(uint32_t vertexCount, uint32_t faceCount, uint32_t columns) {
  std::vector<FaceCorners> faces;
  faces.reserve(faceCount);
  for (uint32_t f = 0; f < faceCount; ++f) {
    uint32_t quad = f / 2;
    uint32_t row = quad / (columns - 1);
    uint32_t column = quad % (columns - 1);
    uint32_t v00 = row * columns + column;
    uint32_t v01 = v00 + 1, v10 = v00 + columns, v11 = v10 + 1;
    // Needed when the squares run past the last row: with 600 vertices, 25 columns and 1196 faces,
    // the last square is row 24, column 21, whose first corner 621 becomes 21.
    auto at = [&](uint32_t v) { return uint16_t(v % vertexCount); };
    faces.push_back(f % 2 == 0 ? FaceCorners{at(v00), at(v10), at(v11)} : FaceCorners{at(v00), at(v11), at(v01)});
  }
  return faces;
}

// A face-material list naming faces first .. first + count - 1.
Chunk FaceMaterials(const std::string& material, uint32_t first, uint32_t count) {
  Bytes bytes;
  // The name, its terminating zero, the 16-bit count and two bytes per face.
  bytes.Data.reserve(material.size() + 3 + 2 * count);
  bytes.Str(material).U16(uint16_t(count));
  for (uint32_t i = 0; i < count; ++i) bytes.U16(uint16_t(first + i));
  return C(test3ds::kFacesMappingList, bytes);
}

// The face list, its faces split in equal runs over `materials`.
Chunk FaceList(const std::vector<FaceCorners>& faces, const std::vector<std::string>& materials, Random& random) {
  Bytes bytes;
  bytes.Data.reserve(2 + 8 * faces.size());
  bytes.U16(uint16_t(faces.size()));
  for (const FaceCorners& f : faces) bytes.U16(f.A).U16(f.B).U16(f.C).U16(FaceFlags(random));
  std::vector<Chunk> lists;
  uint32_t count = uint32_t(faces.size());
  uint32_t runs = uint32_t(materials.size());
  for (uint32_t r = 0; r < runs; ++r) {
    // Computing both ends from the total makes neighbouring runs meet without gaps or overlaps
    // when the count does not divide evenly: 1796 faces over 3 materials split at 598 and 1197,
    // giving runs of 598, 599 and 599.
    uint32_t first = count * r / runs;
    uint32_t last = count * (r + 1) / runs;
    lists.push_back(FaceMaterials(materials[r], first, last - first));
  }
  return C(test3ds::kFaceList, bytes, std::move(lists));
}

// Three orthonormal axes and an origin.
Chunk ObjectMatrix(const Vec3& origin, Random& random) {
  Vec3 a = UnitVector(random);
  Vec3 b = UnitVector(random);
  // Takes from b its part along a, which leaves it at right angles to a, then scales it back to
  // unit length. The cross product of the two is then a unit vector already and needs no scaling.
  double along = Dot(a, b);
  b = Normalised({b.X - along * a.X, b.Y - along * a.Y, b.Z - along * a.Z});
  Vec3 c = {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
  Bytes bytes;
  // The innermost call runs first, so the file gets a, b, c and then the origin: twelve floats, 48
  // bytes.
  PutVec3(PutVec3(PutVec3(PutVec3(bytes, a), b), c), origin);
  return C(test3ds::kObjectMatrix, bytes);
}

Chunk ObjectBlock(const std::string& name, std::vector<Chunk> children) {
  return C(test3ds::kObjectBlock, Bytes().Str(name), std::move(children));
}

struct MeshShape {
  std::vector<Vec3> Vertices;
  std::vector<FaceCorners> Faces;
};

// Builds the parts in file order, which is also the order of their draws: mapping, face flags,
// matrix. An unmapped mesh makes no mapping draws. The matrix origin is the first vertex, or zero
// when there is none, and costs no draw.
Chunk Mesh(const std::string& name, const MeshShape& shape, const std::vector<std::string>& materials, bool mapped,
           Random& random) {
  std::vector<Chunk> parts = {VertexList(shape.Vertices)};
  if (mapped) parts.push_back(MappingList(uint32_t(shape.Vertices.size()), random));
  parts.push_back(FaceList(shape.Faces, materials, random));
  parts.push_back(ObjectMatrix(shape.Vertices.empty() ? Vec3{} : shape.Vertices[0], random));
  return ObjectBlock(name, {C(test3ds::kObjectMesh, std::move(parts))});
}

// Only the vertices use random numbers; the faces follow from the counts.
MeshShape RandomMesh(uint32_t vertexCount, uint32_t faceCount, uint32_t columns, Random& random) {
  MeshShape shape;
  shape.Vertices.reserve(vertexCount);
  for (uint32_t i = 0; i < vertexCount; ++i) shape.Vertices.push_back(RandomPoint(random));
  shape.Faces = GridFaces(vertexCount, faceCount, columns);
  return shape;
}

// The 12 triangles of a box, the way round an exporter writes them.
constexpr uint16_t kBoxFaces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                       {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};

// Draws three half sizes, then places the corners by the bits of their number: bit 0 picks the
// sign of X, bit 1 of Y and bit 2 of Z, so corner 5 is +X, -Y, +Z.
MeshShape Box(const Vec3& centre, Random& random) {
  MeshShape shape;
  Vec3 half = {random.Between(1, 50), random.Between(1, 50), random.Between(1, 50)};
  for (int corner = 0; corner < 8; ++corner) {
    double x = corner & 1 ? half.X : -half.X;
    double y = corner & 2 ? half.Y : -half.Y;
    double z = corner & 4 ? half.Z : -half.Z;
    // Rounds only after centre and offset are added in double, which is why it matters whether the
    // centre was rounded beforehand.
    shape.Vertices.push_back({float(centre.X + x), float(centre.Y + y), float(centre.Z + z)});
  }
  for (const auto& f : kBoxFaces) shape.Faces.push_back({f[0], f[1], f[2]});
  return shape;
}

// ---- Keyframer chunks -------------------------------------------------------

Bytes KeyListHeader(uint32_t count) {
  Bytes bytes;
  for (int i = 0; i < 5; ++i) bytes.U16(0);
  return bytes.U16(uint16_t(count)).U16(0);
}

// Every third key carries spline values: tension, continuity, the eases.
uint16_t SplineFlags(uint32_t key, Random& random) {
  constexpr uint16_t kPatterns[] = {1, 8, 3, 16, 1 | 2 | 4, 8 | 16};
  // Returns without a draw, so only keys 0, 3, 6 and so on use up a random number here.
  if (key % 3 != 0) return 0;
  return kPatterns[random.Below(6)];
}

// Writes the frame, the flags and then one float per set flag bit, lowest bit first. Bits 0 to 2
// get values from -1 to 1 and higher bits from 0 to 1: flags 7 bring three floats, flags 24 bring
// two.
void PutKeyStart(Bytes& bytes, uint32_t frame, uint16_t flags, Random& random) {
  bytes.U32(frame).U16(flags);
  for (int bit = 0; bit < 16; ++bit) {
    if ((flags & (1u << bit)) == 0) continue;
    bytes.F32(float(bit < 3 ? random.Between(-1, 1) : random.Unit()));
  }
}

// The order must match kIds in KeyList, which is indexed by these values.
enum class KeyKind { Position, Rotation, Scale, Fov, Roll };

// Puts key k on frame k * frameStep and follows each key's start with the value its kind calls
// for. A `count` of zero leaves just the header.
Chunk KeyList(KeyKind kind, uint32_t count, uint32_t frameStep, Random& random) {
  static constexpr uint16_t kIds[] = {test3ds::kPositionKeys, test3ds::kRotationKeys, test3ds::kScaleKeys,
                                      test3ds::kFovKeys, test3ds::kRollKeys};
  Bytes bytes = KeyListHeader(count);
  // Room set aside to limit regrowth; a key may take more or less, depending on its kind and
  // spline values.
  bytes.Data.reserve(bytes.Data.size() + 30 * size_t(count));
  for (uint32_t k = 0; k < count; ++k) {
    // The flags are drawn as an argument, so before the spline values that PutKeyStart draws
    // inside.
    PutKeyStart(bytes, k * frameStep, SplineFlags(k, random), random);
    switch (kind) {
      case KeyKind::Position: PutVec3(bytes, RandomPoint(random)); break;
      case KeyKind::Rotation: {
        Vec3 axis = UnitVector(random);  // drawn before the angle: the files' recorded logs were made so
        PutVec3(bytes.F32(random.Angle()), axis);
        break;
      }
      case KeyKind::Scale: bytes.F32(float(random.Between(0.5, 2))).F32(float(random.Between(0.5, 2))).F32(float(random.Between(0.5, 2))); break;
      case KeyKind::Fov: bytes.F32(float(random.Between(20, 90))); break;
      case KeyKind::Roll: bytes.F32(float(random.Between(-180, 180))); break;
    }
  }
  return C(kIds[int(kind)], bytes);
}

Chunk FramesInfo(uint32_t start, uint32_t end) { return C(test3ds::kFramesInfo, Bytes().U32(start).U32(end)); }

// A track node: number, name, pivot, then the key lists.
Chunk TrackNode(uint16_t id, uint32_t number, const std::string& name, uint16_t parent, const Vec3& pivot,
                std::vector<Chunk> keyLists) {
  std::vector<Chunk> parts = {C(test3ds::kTrackNumber, Bytes().U16(uint16_t(number))),
                              C(test3ds::kTrackName, Bytes().Str(name).U16(0x4000).U16(0).U16(parent))};
  // Other kinds of track get no pivot chunk, so the pivot their callers pass is ignored.
  if (id == test3ds::kObjectTrack) {
    Bytes bytes;
    parts.push_back(C(test3ds::kTrackPivot, PutVec3(bytes, pivot)));
  }
  for (Chunk& list : keyLists) parts.push_back(std::move(list));
  return C(id, std::move(parts));
}

// Wraps both parts in the main chunk after a version chunk and returns the file's bytes. An empty
// `keyframer` leaves that chunk out altogether, as the mesh-heavy scene does.
std::vector<uint8_t> Scene(std::vector<Chunk> editor, std::vector<Chunk> keyframer) {
  std::vector<Chunk> main = {C(kFileVersion, Bytes().U32(3))};
  main.push_back(C(test3ds::kEditor, std::move(editor)));
  if (!keyframer.empty()) main.push_back(C(test3ds::kKeyframer, std::move(keyframer)));
  return test3ds::File({C(test3ds::kMain, std::move(main))});
}

std::vector<Chunk> EditorStart() { return {C(kMeshVersion, Bytes().U32(3)), C(kMasterScale, Bytes().F32(1.0f))}; }

}  // namespace

std::vector<uint8_t> MeshHeavyScene() {
  // Vertex and face counts are kept under 65535 because both are stored in 16 bits.
  constexpr uint32_t kMeshes = 60, kVertices = 65000, kFaces = 63000, kMaterials = 8, kRuns = 4;
  Random random{0x6d657368};
  std::vector<Chunk> editor = EditorStart();
  std::vector<std::string> names;
  for (uint32_t m = 0; m < kMaterials; ++m) {
    names.push_back(Numbered("Surface_", m + 1, 2));
    editor.push_back(Material(names.back(), Numbered("SURF", m + 1, 2) + ".JPG", random));
  }
  for (uint32_t i = 0; i < kMeshes; ++i) {
    std::vector<std::string> runs;
    // Shifts the choice of materials by one per mesh and wraps round: mesh 7 uses Surface_08, 01,
    // 02 and 03, each on 15750 faces.
    for (uint32_t r = 0; r < kRuns; ++r) runs.push_back(names[(i + r) % kMaterials]);
    editor.push_back(Mesh(Numbered("Terrain_", i + 1, 2), RandomMesh(kVertices, kFaces, 260, random), runs, true, random));
  }
  return Scene(std::move(editor), {});
}

// Draws in three passes: all materials, then all boxes, then all tracks. The shared index ties
// them together by name, so Obj_00007 uses Mat_00007 and its track is called Obj_00007 too.
std::vector<uint8_t> ManyObjectsScene(uint32_t count) {
  Random random{0x6f626a73};
  std::vector<Chunk> editor = EditorStart();
  for (uint32_t i = 0; i < count; ++i) {
    std::string texture = i % 4 == 0 ? Numbered("T", i, 5) + ".JPG" : "";
    editor.push_back(Material(Numbered("Mat_", i, 5), texture, random));
  }
  // Kept until the last pass, where each centre becomes the pivot of its object's track.
  std::vector<Vec3> centres;
  for (uint32_t i = 0; i < count; ++i) {
    centres.push_back(RandomCentre(random));
    editor.push_back(Mesh(Numbered("Obj_", i, 5), Box(centres.back(), random), {Numbered("Mat_", i, 5)}, true, random));
  }
  std::vector<Chunk> keyframer = {FramesInfo(0, 100)};
  for (uint32_t i = 0; i < count; ++i) {
    keyframer.push_back(TrackNode(test3ds::kObjectTrack, i, Numbered("Obj_", i, 5), 0xFFFF, centres[i],
                                  {KeyList(KeyKind::Position, 1, 1, random), KeyList(KeyKind::Rotation, 1, 1, random),
                                   KeyList(KeyKind::Scale, 1, 1, random)}));
  }
  return Scene(std::move(editor), std::move(keyframer));
}

std::vector<uint8_t> KeyHeavyScene(uint32_t count) {
  constexpr uint32_t kKeys = 2000;
  Random random{0x6b657973};
  // Keys are one frame apart, so the last of the 2000 falls on frame 1999, the end of the range.
  std::vector<Chunk> keyframer = {FramesInfo(0, kKeys - 1)};
  for (uint32_t t = 0; t < count; ++t) {
    // Tracks 1 to 4 hang below track 0 and tracks 5 to 8 below track 1. A parent's number is
    // always lower than its child's, so there are no cycles.
    uint16_t parent = t == 0 ? 0xFFFF : uint16_t((t - 1) / 4);  // a hierarchy four wide
    std::vector<Chunk> keys = {KeyList(KeyKind::Position, kKeys, 1, random),
                               KeyList(KeyKind::Rotation, kKeys, 1, random),
                               KeyList(KeyKind::Scale, kKeys, 1, random)};
    Vec3 pivot = RandomPoint(random);  // after the keys, in the order the recorded files were drawn in
    keyframer.push_back(TrackNode(test3ds::kObjectTrack, t, Numbered("Node_", t, 3), parent, pivot, std::move(keys)));
  }
  return Scene(EditorStart(), std::move(keyframer));
}

std::vector<uint8_t> TypicalScene() {
  constexpr uint32_t kMaterials = 24;
  constexpr uint32_t kMeshVertices[] = {600, 900, 1200, 1500, 1800, 2400, 2800, 3200, 3600, 4000, 4500, 5000, 5200, 6000, 7000};
  Random random{0x74797069};
  std::vector<Chunk> editor = EditorStart();
  editor.push_back(C(test3ds::kAmbientColor, {FloatColor(random)}));
  editor.push_back(C(test3ds::kBackgroundColor, {FloatColor(random)}));
  std::vector<std::string> materials;
  for (uint32_t m = 0; m < kMaterials; ++m) {
    materials.push_back(Numbered("Material #", m + 1, 1));
    editor.push_back(Material(materials.back(), m % 3 == 0 ? Numbered("TEX", m, 2) + ".JPG" : "", random));
  }
  std::vector<std::string> meshes;
  uint32_t index = 0;
  for (uint32_t vertices : kMeshVertices) {
    // `index` is raised before use, so names and the choices below count from 1.
    meshes.push_back(Numbered("Object", ++index, 2));
    // Makes the grid roughly square: 600 vertices give 25 columns.
    uint32_t columns = uint32_t(std::sqrt(double(vertices))) + 1;
    std::vector<std::string> runs;
    // Meshes get one to three materials in turn. Object01 takes two, entries 5 and 6 of the list,
    // which are Material #6 and Material #7.
    for (uint32_t r = 0; r <= index % 3; ++r) runs.push_back(materials[(index * 5 + r) % kMaterials]);
    // Every fifth mesh goes without mapping coordinates. The face count, twice the vertices less
    // four, makes 600 vertices give 1196 faces.
    editor.push_back(Mesh(meshes.back(), RandomMesh(vertices, 2 * vertices - 4, columns, random), runs, index % 5 != 0,
                          random));
  }
  // A hidden helper object.
  editor.push_back(ObjectBlock("Helper", {C(test3ds::kObjectMesh, {VertexList({RandomPoint(random)}),
                                                                   C(test3ds::kObjectVisibility, Bytes().U8(1))})}));
  for (uint32_t c = 1; c <= 3; ++c) {
    Bytes camera;
    Vec3 target = RandomPoint(random);  // drawn before the position, as the recorded files were
    PutVec3(PutVec3(camera, RandomPoint(random)), target);
    camera.F32(float(random.Between(-10, 10))).F32(float(random.Between(30, 80)));
    editor.push_back(ObjectBlock(Numbered("Camera", c, 2), {C(test3ds::kCamera, camera)}));
  }
  const char* lights[] = {"Omni01", "Omni02", "Spot01", "Spot02"};
  for (const char* light : lights) {
    // A named variable because PutVec3 takes a non-const reference, which a bare temporary cannot
    // bind to.
    Bytes position;
    editor.push_back(ObjectBlock(light, {C(test3ds::kLight, PutVec3(position, RandomPoint(random)))}));
  }

  std::vector<Chunk> keyframer = {FramesInfo(0, 100)};
  // Runs on through every track of the scene. Mesh tracks come first, so a mesh's track number
  // equals its index m; the parent numbers below rely on that.
  uint32_t number = 0;
  for (uint32_t m = 0; m < meshes.size(); ++m) {
    uint32_t keys = 10 + random.Below(50);
    // Tracks 3, 7 and 11 hang below the track just before them; the other meshes have no parent.
    uint16_t parent = m % 4 == 3 ? uint16_t(m - 1) : 0xFFFF;
    // Scale keys are about a quarter as many at four times the spacing, so they cover a similar
    // span: 40 keys end at frame 78, and their 11 scale keys at frame 80.
    std::vector<Chunk> lists = {KeyList(KeyKind::Position, keys, 2, random), KeyList(KeyKind::Rotation, keys, 2, random),
                                KeyList(KeyKind::Scale, keys / 4 + 1, 8, random)};
    Vec3 pivot = RandomPoint(random);  // after the keys, in the order the recorded files were drawn in
    keyframer.push_back(TrackNode(test3ds::kObjectTrack, number++, meshes[m], parent, pivot, std::move(lists)));
  }
  {
    // Written by hand because each key's value is a mesh name. The second key sets flag bit 0, so
    // exactly one float must stand between its flags and its name.
    Bytes morph = KeyListHeader(2);
    morph.U32(0).U16(0).Str(meshes[0]);
    morph.U32(50).U16(1).F32(0.25f).Str(meshes[1]);
    Bytes hide = KeyListHeader(1);
    // A hide key here is just a frame and flags, with no value after them.
    hide.U32(40).U16(0);
    keyframer.push_back(TrackNode(test3ds::kObjectTrack, number++, "Helper", 0xFFFF, {},
                                  {KeyList(KeyKind::Position, 3, 30, random), C(test3ds::kMorphKeys, morph),
                                   C(test3ds::kHideKeys, hide)}));
  }
  // Each camera gets two tracks of the same name, told apart by their chunk identifiers: one for
  // the camera and one for its target. The spotlights below follow the same pattern.
  for (uint32_t c = 1; c <= 3; ++c) {
    std::string name = Numbered("Camera", c, 2);
    keyframer.push_back(TrackNode(test3ds::kCameraTrack, number++, name, 0xFFFF, {},
                                  {KeyList(KeyKind::Position, 40, 2, random), KeyList(KeyKind::Fov, 10, 10, random),
                                   KeyList(KeyKind::Roll, 10, 10, random)}));
    keyframer.push_back(
        TrackNode(test3ds::kCameraTargetTrack, number++, name, 0xFFFF, {}, {KeyList(KeyKind::Position, 40, 2, random)}));
  }
  keyframer.push_back(TrackNode(test3ds::kOmnilightTrack, number++, "Omni01", 0xFFFF, {}, {KeyList(KeyKind::Position, 20, 5, random)}));
  // A list with a single key, beside the longer ones of the other lights.
  keyframer.push_back(TrackNode(test3ds::kOmnilightTrack, number++, "Omni02", 0xFFFF, {}, {KeyList(KeyKind::Position, 1, 1, random)}));
  for (const char* spot : {"Spot01", "Spot02"}) {
    keyframer.push_back(TrackNode(test3ds::kSpotlightTrack, number++, spot, 0xFFFF, {}, {KeyList(KeyKind::Position, 20, 5, random)}));
    keyframer.push_back(
        TrackNode(test3ds::kSpotlightTargetTrack, number++, spot, 0xFFFF, {}, {KeyList(KeyKind::Position, 20, 5, random)}));
  }
  return Scene(std::move(editor), std::move(keyframer));
}

// Uses a seed of its own, so the values share the range and rounding of mesh vertices but are not
// those of a particular bench file.
std::vector<float> MeshCoordinates(uint32_t count) {
  Random random{0x636f6f72};
  std::vector<float> values;
  values.reserve(count);
  for (uint32_t i = 0; i < count; ++i) values.push_back(random.Coordinate());
  return values;
}

const std::vector<BenchFile>& BenchFiles() {
  // The table is built once, on the first call, and the reference stays valid until the program
  // ends. It holds only functions: a scene is generated when Make is called, and again on each
  // further call, with the same bytes because the seed is set inside.
  static const std::vector<BenchFile> files = {
      {"mesh_heavy.3ds", "", "full", MeshHeavyScene},
      {"many_objects_1of10.3ds", "many_objects", "1/10", [] { return ManyObjectsScene(2000); }},
      {"many_objects_1of3.3ds", "many_objects", "1/3", [] { return ManyObjectsScene(6667); }},
      {"many_objects.3ds", "many_objects", "full", [] { return ManyObjectsScene(20000); }},
      {"key_heavy_1of10.3ds", "key_heavy", "1/10", [] { return KeyHeavyScene(50); }},
      {"key_heavy_1of3.3ds", "key_heavy", "1/3", [] { return KeyHeavyScene(167); }},
      {"key_heavy.3ds", "key_heavy", "full", [] { return KeyHeavyScene(500); }},
      {"typical.3ds", "", "full", TypicalScene},
  };
  return files;
}

}  // namespace bench3ds
