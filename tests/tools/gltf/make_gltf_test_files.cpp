// Writes the .3DS files that the meshpeek-gltf test converts, made with the
// project's chunk writer (and the bench's typical scene) into DIR:
//
//   make_gltf_test_files DIR
//
// The values in them are the ones gltf_test.py works its expectations out from.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_scenes.h"
#include "chunk_writer.h"

using test3ds::Bytes;
using test3ds::C;
using test3ds::Chunk;

namespace {

struct P {
  float X, Y, Z;
};

Bytes& Put(Bytes& b, const P& p) { return b.F32(p.X).F32(p.Y).F32(p.Z); }

Chunk Vertices(const std::vector<P>& points) {
  Bytes b;
  b.U16(uint16_t(points.size()));
  for (const P& p : points) Put(b, p);
  return C(test3ds::kVertexList, b);
}

Chunk Mapping(const std::vector<std::pair<float, float>>& uv) {
  Bytes b;
  b.U16(uint16_t(uv.size()));
  for (const auto& c : uv) b.F32(c.first).F32(c.second);
  return C(test3ds::kMappingList, b);
}

struct F {
  uint16_t A, B, C;
};

// Faces; `material` names them all (none when empty); `groups` gives a
// smoothing mask per face (no list when empty).
Chunk Faces(const std::vector<F>& faces, const std::string& material, const std::vector<uint32_t>& groups) {
  Bytes b;
  b.U16(uint16_t(faces.size()));
  for (const F& f : faces) b.U16(f.A).U16(f.B).U16(f.C).U16(7);
  std::vector<Chunk> subs;
  if (!material.empty()) {
    Bytes m;
    m.Str(material).U16(uint16_t(faces.size()));
    for (size_t i = 0; i < faces.size(); ++i) m.U16(uint16_t(i));
    subs.push_back(C(test3ds::kFacesMappingList, m));
  }
  if (!groups.empty()) {
    Bytes g;
    for (uint32_t mask : groups) g.U32(mask);
    subs.push_back(C(0x4150, g));
  }
  return C(test3ds::kFaceList, b, subs);
}

// 4160: identity axes and `origin`.
Chunk Matrix(const P& origin) {
  Bytes b;
  Put(Put(Put(Put(b, {1, 0, 0}), {0, 1, 0}), {0, 0, 1}), origin);
  return C(test3ds::kObjectMatrix, b);
}

Chunk Object(const std::string& name, std::vector<Chunk> mesh) {
  return C(test3ds::kObjectBlock, Bytes().Str(name), {C(test3ds::kObjectMesh, std::move(mesh))});
}

Chunk ByteColor(uint8_t r, uint8_t g, uint8_t b) { return C(test3ds::kByteColor, Bytes().U8(r).U8(g).U8(b)); }
Chunk Percent(uint16_t value) { return C(test3ds::kWordValue, Bytes().U16(value)); }

Chunk Map(uint16_t id, const std::string& file, std::vector<Chunk> more = {}) {
  std::vector<Chunk> parts = {C(test3ds::kTextureFile, Bytes().Str(file))};
  for (Chunk& c : more) parts.push_back(std::move(c));
  return C(id, std::move(parts));
}

Chunk MaterialBlock(const std::string& name, std::vector<Chunk> parts) {
  parts.insert(parts.begin(), C(test3ds::kMaterialName, Bytes().Str(name)));
  return C(test3ds::kMaterialBlock, std::move(parts));
}

struct Key {
  uint32_t Frame;
  std::vector<float> Value;   // 3 values (position, scale) or angle + axis (rotation)
  float Tension = 0, Continuity = 0, Bias = 0, EaseTo = 0, EaseFrom = 0;
};

Chunk Keys(uint16_t id, const std::vector<Key>& keys, uint16_t trackFlags = 0) {
  Bytes b;
  b.U16(trackFlags).U32(0).U32(0).U32(uint32_t(keys.size()));
  for (const Key& k : keys) {
    uint16_t flags = 0;
    const float spline[5] = {k.Tension, k.Continuity, k.Bias, k.EaseTo, k.EaseFrom};
    for (int i = 0; i < 5; ++i)
      if (spline[i] != 0.0f) flags |= uint16_t(1u << i);
    b.U32(k.Frame).U16(flags);
    for (int i = 0; i < 5; ++i)
      if (spline[i] != 0.0f) b.F32(spline[i]);
    for (float v : k.Value) b.F32(v);
  }
  return C(id, b);
}

Chunk HideKeys(const std::vector<uint32_t>& frames) {
  Bytes b;
  b.U16(0).U32(0).U32(0).U32(uint32_t(frames.size()));
  for (uint32_t f : frames) b.U32(f).U16(0);
  return C(0xB029, b);
}

Chunk Node(uint16_t id, const std::string& name, uint16_t parent, const P& pivot, std::vector<Chunk> tracks,
           const std::string& instance = "") {
  std::vector<Chunk> parts = {C(test3ds::kTrackNumber, Bytes().U16(id)),
                              C(test3ds::kTrackName, Bytes().Str(name).U16(0).U16(0).U16(parent))};
  if (!instance.empty()) parts.push_back(C(0xB011, Bytes().Str(instance)));
  Bytes pivotBytes;
  parts.push_back(C(test3ds::kTrackPivot, Put(pivotBytes, pivot)));
  for (Chunk& t : tracks) parts.push_back(std::move(t));
  return C(test3ds::kObjectTrack, std::move(parts));
}

std::vector<uint8_t> SceneFile(std::vector<Chunk> editor, std::vector<Chunk> keyframer) {
  std::vector<Chunk> main = {C(0x0002, Bytes().U32(3))};
  editor.insert(editor.begin(), C(0x0100, Bytes().F32(0.0254f)));  // master scale: an inch
  main.push_back(C(test3ds::kEditor, std::move(editor)));
  if (!keyframer.empty()) main.push_back(C(test3ds::kKeyframer, std::move(keyframer)));
  return test3ds::File({C(test3ds::kMain, std::move(main))});
}

// A tetrahedron with edges 1, 2 and 3 along x, y and z: no axis can stand
// in for another. Faces wind counter-clockwise seen from outside.
std::vector<uint8_t> Asymmetric() {
  std::vector<Chunk> editor = {
      MaterialBlock("Red", {C(0xA020, {ByteColor(255, 0, 0)}), C(0xA050, {Percent(25)}), C(0xA040, {Percent(40)}),
                            C(0xA081)})};
  editor.push_back(Object("Tetra", {Vertices({{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}}),
                                    Faces({{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}, "Red", {}), Matrix({0, 0, 0})}));
  return SceneFile(std::move(editor), {});
}

// Three nodes below one another with pivots, and an instance of the first
// mesh that hides at frame 10. See gltf_test.py for the positions worked out.
std::vector<uint8_t> Hierarchy() {
  std::vector<Chunk> editor;
  editor.push_back(Object("A", {Vertices({{1, 0, 0}, {2, 0, 0}, {1, 1, 0}}), Faces({{0, 1, 2}}, "", {}), Matrix({0, 0, 0})}));
  editor.push_back(Object("B", {Vertices({{0, 1, 0}, {1, 1, 0}, {0, 2, 0}}), Faces({{0, 1, 2}}, "", {}), Matrix({0, 0, 0})}));
  editor.push_back(Object("C", {Vertices({{0, 0, 7}, {1, 0, 7}, {0, 1, 7}}), Faces({{0, 1, 2}}, "", {}), Matrix({0, 0, 7})}));
  const float kHalfTurn = 1.5707963705062866f;
  std::vector<Chunk> keyframer = {C(test3ds::kFramesInfo, Bytes().U32(0).U32(20))};
  keyframer.push_back(Node(0, "A", 0xFFFF, {1, 0, 0},
                           {Keys(test3ds::kPositionKeys, {{0, {10, 0, 0}}, {20, {20, 0, 0}}}),
                            Keys(test3ds::kRotationKeys, {{0, {0, 0, 0, 1}}, {20, {-kHalfTurn, 0, 0, 1}}}),
                            Keys(test3ds::kScaleKeys, {{0, {1, 1, 1}}})}));
  keyframer.push_back(Node(1, "B", 0, {0, 1, 0},
                           {Keys(test3ds::kPositionKeys, {{0, {0, 5, 0}}}),
                            Keys(test3ds::kRotationKeys, {{0, {0, 0, 0, 1}}}),
                            Keys(test3ds::kScaleKeys, {{0, {1, 1, 1}}, {20, {2, 2, 2}}})}));
  keyframer.push_back(Node(2, "C", 1, {1, 1, 0},
                           {Keys(test3ds::kPositionKeys, {{0, {0, 0, 3}}}),
                            Keys(test3ds::kRotationKeys, {{0, {0, 0, 0, 1}}}),
                            Keys(test3ds::kScaleKeys, {{0, {1, 1, 1}}})}));
  keyframer.push_back(Node(3, "A", 0xFFFF, {0, 0, 0},
                           {Keys(test3ds::kPositionKeys, {{0, {0, -4, 0}}}), HideKeys({0, 10})}, "Copy"));
  return SceneFile(std::move(editor), std::move(keyframer));
}

// A position track worked out by hand in gltf_test.py (key 1 with tension,
// continuity and bias, unevenly spaced keys), and an eased one.
std::vector<uint8_t> Tcb() {
  std::vector<Chunk> editor;
  editor.push_back(Object("T", {Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), Faces({{0, 1, 2}}, "", {}), Matrix({0, 0, 0})}));
  editor.push_back(Object("E", {Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), Faces({{0, 1, 2}}, "", {}), Matrix({0, 0, 0})}));
  Key middle{10, {10, 0, 0}};
  middle.Tension = 0.5f;
  middle.Continuity = 0.5f;
  middle.Bias = -0.5f;
  Key eased{10, {0, 0, 10}};
  eased.EaseFrom = 0.5f;
  std::vector<Chunk> keyframer = {C(test3ds::kFramesInfo, Bytes().U32(0).U32(30))};
  keyframer.push_back(Node(0, "T", 0xFFFF, {0, 0, 0},
                           {Keys(test3ds::kPositionKeys, {{0, {0, 0, 0}}, middle, {30, {40, 0, 0}}})}));
  keyframer.push_back(Node(1, "E", 0xFFFF, {0, 0, 0},
                           {Keys(test3ds::kPositionKeys, {eased, {20, {0, 0, 20}}})}));
  return SceneFile(std::move(editor), std::move(keyframer));
}

// Maps named in another case than their files; one that is missing; a
// bump map glTF has no place for.
std::vector<uint8_t> Textured() {
  std::vector<Chunk> editor;
  editor.push_back(MaterialBlock(
      "Wall", {C(0xA020, {ByteColor(200, 100, 50)}), C(0xA030, {ByteColor(255, 255, 255)}),
               Map(0xA200, "WALL.TGA", {C(0xA351, Bytes().U16(0x2)), C(0xA354, Bytes().F32(2.0f))}),
               Map(0xA204, "Spec.bmp"), Map(0xA230, "BUMP.TGA")}));
  editor.push_back(MaterialBlock("Gone", {C(0xA020, {ByteColor(0, 0, 255)}), Map(0xA200, "MISSING.PNG")}));
  editor.push_back(Object("Quad", {Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
                                   Mapping({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), Faces({{0, 1, 2}, {0, 2, 3}}, "Wall", {}),
                                   Matrix({0, 0, 0})}));
  editor.push_back(Object("Other", {Vertices({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}}), Mapping({{0, 0}, {1, 0}, {1, 1}}),
                                    Faces({{0, 1, 2}}, "Gone", {}), Matrix({0, 0, 0})}));
  return SceneFile(std::move(editor), {});
}

// Smoothing groups: a strip of four faces, the first two smoothed together.
std::vector<uint8_t> Smoothed() {
  std::vector<Chunk> editor;
  editor.push_back(Object("Strip", {Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5f}, {0, 1, 0.5f}, {0, 2, 0}, {1, 2, 0}}),
                                    Faces({{0, 1, 2}, {0, 2, 3}, {3, 2, 5}, {3, 5, 4}}, "", {1, 1, 0, 0}),
                                    Matrix({0, 0, 0})}));
  return SceneFile(std::move(editor), {});
}

// A face naming a vertex beyond the list (the loader keeps it as read).
std::vector<uint8_t> Outside() {
  std::vector<Chunk> editor;
  editor.push_back(Object("Torn", {Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), Faces({{0, 1, 2}, {0, 1, 9}, {2, 1, 0}}, "", {}),
                                   Matrix({0, 0, 0})}));
  return SceneFile(std::move(editor), {});
}

// ---------------------------------------------------------------------------
// Hostile files: small files whose naive conversion costs output, or gives
// glTF that is not valid, out of proportion to them.

// A little generator of its own, so that the files are the same everywhere.
struct Lcg {
  uint32_t State;
  uint32_t Next() {
    State = State * 1664525u + 1013904223u;
    return State >> 8;
  }
  float Unit() { return float(Next() % 10000) / 10000.0f; }
};

// "D12" and the like (snprintf: GCC 12 warns wrongly about "D" + std::to_string).
std::string Numbered(const char* prefix, unsigned n) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%u", prefix, n);
  return text;
}

Key Eased(uint32_t frame, std::vector<float> value) {
  Key k{frame, std::move(value)};
  k.EaseTo = 1.0f;
  k.EaseFrom = 1.0f;
  return k;
}

// 36 dummy nodes, each with eased position, rotation and scale keys at
// frames anywhere in 0..65535 (about 10 KB): sampled once per frame, their
// tracks would take hundreds of megabytes.
std::vector<uint8_t> ManyEasedTracks() {
  Lcg random{12345};
  std::vector<Chunk> keyframer = {C(test3ds::kFramesInfo, Bytes().U32(0).U32(65535))};
  for (uint16_t i = 0; i < 36; ++i) {
    uint32_t a = random.Next() % 65536, b = random.Next() % 65536;
    if (a > b) std::swap(a, b);
    if (a == b) b = a + 1;
    std::vector<Chunk> tracks = {
        Keys(test3ds::kPositionKeys, {Eased(a, {random.Unit(), random.Unit(), random.Unit()}),
                                      Eased(b, {random.Unit(), random.Unit(), random.Unit()})}),
        Keys(test3ds::kRotationKeys, {Eased(a, {0, 0, 0, 1}), Eased(b, {3.0f * random.Unit(), 1, random.Unit(), 0})}),
        Keys(test3ds::kScaleKeys, {Eased(a, {1, 1, 1}), Eased(b, {2, 1 + random.Unit(), 1})})};
    keyframer.push_back(Node(i, "$$$DUMMY", 0xFFFF, {0, 0, 0}, std::move(tracks), Numbered("D", i)));
  }
  return SceneFile({}, std::move(keyframer));
}

// Ten nodes, each with two eased rotation keys 65,535 frames apart.
std::vector<uint8_t> FarRotations() {
  std::vector<Chunk> editor;
  editor.push_back(Object("R", {Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), Faces({{0, 1, 2}}, "", {}), Matrix({0, 0, 0})}));
  std::vector<Chunk> keyframer = {C(test3ds::kFramesInfo, Bytes().U32(0).U32(65535))};
  for (uint16_t i = 0; i < 10; ++i)
    keyframer.push_back(Node(i, "R", 0xFFFF, {0, 0, 0},
                             {Keys(test3ds::kPositionKeys, {{0, {float(i), 0, 0}}}),
                              Keys(test3ds::kRotationKeys, {Eased(0, {0, 0, 0, 1}), Eased(65535, {3.0f, 0, 0, 1})})},
                             Numbered("I", i)));
  return SceneFile(std::move(editor), std::move(keyframer));
}

// Tension, continuity and bias of 1e30 on a position track's middle key:
// its tangents are beyond what a float holds.
std::vector<uint8_t> ExtremeTcb() {
  std::vector<Chunk> editor;
  editor.push_back(Object("X", {Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), Faces({{0, 1, 2}}, "", {}), Matrix({0, 0, 0})}));
  Key middle{10, {10, 0, 0}};
  middle.Tension = -1e30f;
  middle.Continuity = 1e30f;
  middle.Bias = -1e30f;
  std::vector<Chunk> keyframer = {C(test3ds::kFramesInfo, Bytes().U32(0).U32(30))};
  keyframer.push_back(Node(0, "X", 0xFFFF, {0, 0, 0},
                           {Keys(test3ds::kPositionKeys, {{0, {0, 0, 0}}, middle, {30, {40, 0, 0}}}),
                            Keys(test3ds::kScaleKeys, {{0, {1, 1, 1}}, middle, {30, {2, 2, 2}}})}));
  return SceneFile(std::move(editor), std::move(keyframer));
}

// Hide keys one frame apart near frame 2^31, where a float time in
// seconds steps by 8 s: their times would be equal.
std::vector<uint8_t> LateHideKeys() {
  std::vector<Chunk> editor;
  editor.push_back(Object("H", {Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), Faces({{0, 1, 2}}, "", {}), Matrix({0, 0, 0})}));
  std::vector<Chunk> keyframer = {C(test3ds::kFramesInfo, Bytes().U32(0).U32(30))};
  const uint32_t late = 2147483000u;
  keyframer.push_back(Node(0, "H", 0xFFFF, {0, 0, 0},
                           {Keys(test3ds::kPositionKeys, {{0, {0, 0, 0}}}),
                            HideKeys({0, late, late + 1, late + 2, late + 3, late + 40})}));
  return SceneFile(std::move(editor), std::move(keyframer));
}

// A chain of `count` dummy nodes, each one unit along x from its parent
// and turned by `degrees` about z, the last one holding a mesh. With
// `cycle` the first node's parent is the last one (a loop, which the
// loader's node tree cuts).
std::vector<uint8_t> Chain(uint16_t count, bool cycle) {
  std::vector<Chunk> editor;
  editor.push_back(Object("Tip", {Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), Faces({{0, 1, 2}}, "", {}), Matrix({0, 0, 0})}));
  const float kTurn = 0.01f;  // radians per level
  std::vector<Chunk> keyframer = {C(test3ds::kFramesInfo, Bytes().U32(0).U32(10))};
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t parent = i == 0 ? (cycle ? uint16_t(count - 1) : uint16_t(0xFFFF)) : uint16_t(i - 1);
    bool tip = i + 1 == count;
    keyframer.push_back(Node(i, tip ? "Tip" : "$$$DUMMY", parent, {0, 0, 0},
                             {Keys(test3ds::kPositionKeys, {{0, {1, 0, 0}}}),
                              Keys(test3ds::kRotationKeys, {{0, {kTurn, 0, 0, 1}}})},
                             tip ? "" : Numbered("N", i)));
  }
  return SceneFile(std::move(editor), std::move(keyframer));
}

// One mapped triangle per material, each material's texture map 1 naming
// one of `maps`: every map is looked up (a material no face uses is not).
std::vector<uint8_t> OneFacePerMap(const std::vector<std::string>& maps) {
  std::vector<Chunk> editor;
  std::vector<P> points;
  std::vector<std::pair<float, float>> uv;
  Bytes faces;
  faces.U16(uint16_t(maps.size()));
  std::vector<Chunk> groups;
  for (size_t i = 0; i < maps.size(); ++i) {
    char material[32];
    std::snprintf(material, sizeof material, "M%zu", i);
    editor.push_back(MaterialBlock(material, {C(0xA020, {ByteColor(0, 128, 255)}), Map(0xA200, maps[i])}));
    float x = float(i);
    points.insert(points.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
    uv.insert(uv.end(), {{0, 0}, {1, 0}, {0, 1}});
    uint16_t v = uint16_t(3 * i);
    faces.U16(v).U16(uint16_t(v + 1)).U16(uint16_t(v + 2)).U16(7);
    groups.push_back(C(test3ds::kFacesMappingList, Bytes().Str(material).U16(1).U16(uint16_t(i))));
  }
  editor.push_back(
      Object("Faces", {Vertices(points), Mapping(uv), C(test3ds::kFaceList, faces, std::move(groups)), Matrix({0, 0, 0})}));
  return SceneFile(std::move(editor), {});
}

// The maps of gltf_test.py's hostile folder (see test_hostile_textures);
// one names a file outside by its absolute path under `dir`.
std::vector<uint8_t> Hostile(const std::string& dir) {
  return OneFacePerMap({"LINK.PNG", "INSIDE.PNG", "../outside/secret.png", dir + "/outside/secret.png", "PIPE.TGA",
                        "FOLDER.TGA", "HUGE.TGA", "SIGNATURE.PNG", "WIDE.PNG", "SHORT.JPG", "REAL.PNG"});
}

// 2,000 maps, T00000.PNG, T00010.PNG, ... T19990.PNG.
std::vector<uint8_t> ManyMaps() {
  std::vector<std::string> maps;
  char name[16];
  for (int i = 0; i < 2000; ++i) {
    std::snprintf(name, sizeof name, "T%05d.PNG", 10 * i);
    maps.push_back(name);
  }
  return OneFacePerMap(maps);
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "make_gltf_test_files: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_gltf_test_files DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  std::vector<uint8_t> damaged = Asymmetric();
  damaged.resize(damaged.size() - 10);  // the last chunk cut short
  bool ok = Write(dir + "/asymmetric.3ds", Asymmetric()) && Write(dir + "/hierarchy.3ds", Hierarchy()) &&
            Write(dir + "/tcb.3ds", Tcb()) && Write(dir + "/textured.3ds", Textured()) &&
            Write(dir + "/smoothed.3ds", Smoothed()) && Write(dir + "/damaged.3ds", damaged) &&
            Write(dir + "/outside.3ds", Outside()) && Write(dir + "/typical.3ds", bench3ds::TypicalScene()) &&
            Write(dir + "/many_eased_tracks.3ds", ManyEasedTracks()) && Write(dir + "/far_rotations.3ds", FarRotations()) &&
            Write(dir + "/extreme_tcb.3ds", ExtremeTcb()) && Write(dir + "/late_hide_keys.3ds", LateHideKeys()) &&
            Write(dir + "/chain.3ds", Chain(10000, false)) && Write(dir + "/cycle.3ds", Chain(10000, true)) &&
            Write(dir + "/hostile.3ds", Hostile(dir)) && Write(dir + "/many_maps.3ds", ManyMaps());
  return ok ? 0 : 1;
}
