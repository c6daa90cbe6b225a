// Writes the .3DS files that the meshpeek-json test reads:
//   make_json_test_files <folder>
// Each file shows one thing the JSON document must carry; tests/json_test.py
// holds what each file must give.
#include <cstdio>
#include <string>
#include <vector>

#include "chunk_writer.h"

using namespace test3ds;

namespace {

// Five zero header values, the key count and its high word.
Bytes KeyListHeader(uint16_t count) {
  Bytes b;
  b.Fill(10, 0);
  return b.U16(count).U16(0);
}

Bytes Floats(std::initializer_list<float> values) {
  Bytes b;
  for (float v : values) b.F32(v);
  return b;
}

// One mesh "Box": three vertices, one face with flags 6 that the material
// list "Red" names, three mapping entries, a matrix with Y and Z exchanged,
// and a visibility byte of 0. 195 bytes.
std::vector<uint8_t> BoxMesh() {
  Bytes vertices = Bytes().U16(3);
  for (float f : {0.f, 0.f, 0.f, 1.f, 2.f, 3.f, -1.5f, 0.f, 4.f}) vertices.F32(f);
  Bytes faces = Bytes().U16(1).U16(0).U16(1).U16(2).U16(6);
  Bytes mapping = Bytes().U16(3);
  for (float f : {0.25f, 0.75f, 1.f, 0.f, 0.5f, 1.f}) mapping.F32(f);
  Bytes matrix = Floats({1, 0, 0, 0, 0, 1, 0, -1, 0, 10, 20, 30});
  return File({C(kMain, {C(kEditor, {C(kObjectBlock, Bytes().Str("Box"),
                                        {C(kObjectMesh, {C(kVertexList, vertices),
                                                         C(kFaceList, faces,
                                                           {C(kFacesMappingList, Bytes().Str("Red").U16(1).U16(0))}),
                                                         C(kMappingList, mapping), C(kObjectMatrix, matrix),
                                                         C(kObjectVisibility, Bytes().U8(0))})})})})});
}

// A camera "Camera01" with an unknown sub-chunk, and a light "Light01". 129 bytes.
std::vector<uint8_t> CameraAndLight() {
  Bytes camera = Floats({0, -100, 50, 0, 0, 0, 0, 50});
  Bytes light = Floats({10, 20, 30});
  return File({C(kMain, {C(kEditor, {C(kObjectBlock, Bytes().Str("Camera01"),
                                        {C(kCamera, camera, {C(0x4720, Floats({1, 1000}))})}),
                                      C(kObjectBlock, Bytes().Str("Light01"),
                                        {C(kLight, light, {C(kFloatColor, Floats({1, 1, 1}))})})})})});
}

// A frame range 0 to 100 and one object track "Box01" with number, name and
// pivot. 76 bytes.
std::vector<uint8_t> KeyframerNode() {
  return File({C(kMain, {C(kKeyframer, {C(kFramesInfo, Bytes().U32(0).U32(100)),
                                        C(kObjectTrack, {C(kTrackNumber, Bytes().U16(0)),
                                                         C(kTrackName, Bytes().Str("Box01").U16(16384).U16(0).U16(65535)),
                                                         C(kTrackPivot, Floats({1, 2, 3}))})})})});
}

Chunk NamedMaterial(const std::string& name) { return C(kMaterialBlock, {C(kMaterialName, Bytes().Str(name))}); }

Chunk TrackNode(uint16_t nodeId, uint16_t number, const std::string& name) {
  return C(nodeId, {C(kTrackNumber, Bytes().U16(number)), C(kTrackName, Bytes().Str(name).U16(0).U16(0).U16(65535))});
}

Chunk CameraBlock(const std::string& name) {
  return C(kObjectBlock, Bytes().Str(name), {C(kCamera, Floats({1, 2, 3, 4, 5, 6, 7, 8}))});
}

// Links by name: materials Red, Blue, Red; faces naming Blue, Red, nothing
// and "red"; object tracks Other, Box, Box; camera Cam01 with a position
// track only (and a spotlight track of its name), Cam02 with a target track
// only; an object Lonely that no track names.
std::vector<uint8_t> Links() {
  Bytes faces = Bytes().U16(4);
  for (uint16_t i = 0; i < 4; ++i) faces.U16(0).U16(1).U16(2).U16(0);
  Bytes vertices = Bytes().U16(3);
  vertices.Fill(36, 0);
  Chunk box = C(kObjectBlock, Bytes().Str("Box"),
                {C(kObjectMesh, {C(kVertexList, vertices),
                                 C(kFaceList, faces,
                                   {C(kFacesMappingList, Bytes().Str("Blue").U16(1).U16(0)),
                                    C(kFacesMappingList, Bytes().Str("Red").U16(1).U16(1)),
                                    C(kFacesMappingList, Bytes().Str("red").U16(1).U16(3))})})});
  Chunk lonely = C(kObjectBlock, Bytes().Str("Lonely"), {C(kObjectMesh)});
  return File({C(kMain, {C(kEditor, {NamedMaterial("Red"), NamedMaterial("Blue"), NamedMaterial("Red"), box, lonely,
                                     CameraBlock("Cam01"), CameraBlock("Cam02"),
                                     C(kObjectBlock, Bytes().Str("Lamp"), {C(kLight, Floats({0, 0, 0}))})}),
                         C(kKeyframer, {TrackNode(kObjectTrack, 0, "Other"), TrackNode(kObjectTrack, 1, "Box"),
                                        TrackNode(kObjectTrack, 2, "Box"), TrackNode(kCameraTrack, 3, "Cam01"),
                                        TrackNode(kCameraTargetTrack, 4, "Cam02"),
                                        TrackNode(kSpotlightTrack, 5, "Cam01")})})});
}

// Every kind of key, with spline flags that announce each of the five stored
// values and one that is read but not kept (bit 5), and a frame number above
// 16 bits.
std::vector<uint8_t> Splines() {
  Bytes positions = KeyListHeader(2);
  positions.U32(65537).U16(31).F32(0.25f).F32(-0.5f).F32(0.75f).F32(1).F32(2).F32(1).F32(2).F32(3);
  positions.U32(7).U16(33).F32(0.5f).F32(9).F32(4).F32(5).F32(6);
  Bytes rotations = KeyListHeader(1);
  rotations.U32(10).U16(2).F32(0.125f).F32(3.1415927f).F32(0).F32(1).F32(0);
  Bytes scales = KeyListHeader(1);
  scales.U32(20).U16(4).F32(-1).F32(2).F32(3).F32(4);
  Bytes morphs = KeyListHeader(2);
  morphs.U32(3).U16(8).F32(0.5f).Str("Sphere");
  morphs.U32(4).U16(16).F32(0.25f).Str("Cone");
  Bytes fov = KeyListHeader(1);
  fov.U32(0).U16(0).F32(60);
  Bytes roll = KeyListHeader(1);
  roll.U32(5).U16(1).F32(1).F32(-0.5f);
  return File({C(kMain, {C(kKeyframer,
                           {C(kFramesInfo, Bytes().U32(100).U32(0)),
                            C(kObjectTrack, {C(kTrackNumber, Bytes().U16(0)),
                                             C(kTrackName, Bytes().Str("Box").U16(0).U16(0).U16(65535)),
                                             C(kPositionKeys, positions), C(kRotationKeys, rotations),
                                             C(kScaleKeys, scales), C(kMorphKeys, morphs)}),
                            C(kCameraTrack, {C(kTrackNumber, Bytes().U16(1)),
                                             C(kTrackName, Bytes().Str("Cam").U16(0).U16(0).U16(0)),
                                             C(kFovKeys, fov), C(kRollKeys, roll)})})})});
}

// The name bytes first..last (at most 32 of them).
std::string ByteRun(int first, int last) {
  std::string run;
  for (int b = first; b <= last; ++b) run += char(b);
  return run;
}

// Every byte value 1 to 255 in names: eight mesh objects whose names hold the
// bytes 1-32, 33-64, ... 225-255; a material, texture file, face material,
// track and morph key name with quotes, backslashes and high bytes.
std::vector<uint8_t> Names() {
  std::vector<Chunk> editor;
  const std::string quoted = "\"\\\x7F\xFF\x01\n";
  editor.push_back(C(kMaterialBlock, {C(kMaterialName, Bytes().Str(quoted)),
                                      C(kTextureFile, Bytes().Str("\xE9\xE8\"\\.BMP"))}));
  for (int first = 1; first <= 255; first += 32) {
    int last = first + 31 > 255 ? 255 : first + 31;
    editor.push_back(C(kObjectBlock, Bytes().Str(ByteRun(first, last)), {C(kObjectMesh)}));
  }
  Bytes faces = Bytes().U16(1).U16(0).U16(0).U16(0).U16(0);
  editor.push_back(C(kObjectBlock, Bytes().Str("F"),
                     {C(kObjectMesh, {C(kFaceList, faces, {C(kFacesMappingList, Bytes().Str(quoted).U16(1).U16(0))})})}));
  Bytes morphs = KeyListHeader(1);
  morphs.U32(0).U16(0).Str("\x80\x9F\xA0");
  return File({C(kMain, {C(kEditor, editor),
                         C(kKeyframer, {C(kObjectTrack, {C(kTrackName, Bytes().Str("\t\x7F\"\\").U16(0).U16(0).U16(0)),
                                                         C(kMorphKeys, morphs)})})})});
}

// The single-precision bit patterns that reals.3ds stores as mapping
// coordinates, U then V, in this order (the test holds the same table).
const uint32_t kRealBits[] = {
    0x7FC00000, 0xFFC00000, 0x7F800001, 0x7F800000, 0xFF800000, 0x80000000, 0x00000000, 0x00000001,
    0x007FFFFF, 0x00800000, 0x7F7FFFFF, 0xFF7FFFFF, 0x3DCCCCCD, 0x3FC90FDB, 0x3EAAAAAB, 0x4B800001,
    0xC2C80000, 0x3F800000, 0x5F000000, 0x2EDBE6FF,
};

// NaNs, infinities, signed zeros, subnormals and the extremes, as mapping
// coordinates of one mesh and in a camera's roll and field of view.
std::vector<uint8_t> Reals() {
  constexpr uint16_t kVertices = sizeof kRealBits / sizeof kRealBits[0] / 2;
  Bytes vertices = Bytes().U16(kVertices);
  vertices.Fill(12 * kVertices, 0);
  Bytes mapping = Bytes().U16(kVertices);
  for (uint32_t bits : kRealBits) mapping.F32Bits(bits);
  Bytes camera = Floats({0, 0, 0, 0, 0, 0});
  camera.F32Bits(0xFF800000).F32Bits(0x7FC00000);
  return File({C(kMain, {C(kEditor, {C(kObjectBlock, Bytes().Str("Reals"),
                                        {C(kObjectMesh, {C(kVertexList, vertices), C(kMappingList, mapping)})}),
                                      C(kObjectBlock, Bytes().Str("Cam"), {C(kCamera, camera)})})})});
}

// One mesh of 65,000 vertices at the origin: a document of some megabytes,
// far more than a pipe holds, so that a reader that goes away early is met
// by a write.
std::vector<uint8_t> BigMesh() {
  constexpr uint16_t kVertices = 65000;
  Bytes vertices = Bytes().U16(kVertices);
  vertices.Fill(12 * size_t(kVertices), 0);
  return File({C(kMain, {C(kEditor, {C(kObjectBlock, Bytes().Str("Big"), {C(kObjectMesh, {C(kVertexList, vertices)})})})})});
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: make_json_test_files FOLDER\n", stderr);
    return 2;
  }
  const std::string folder = argv[1];
  struct Named {
    const char* Name;
    std::vector<uint8_t> Bytes;
  };
  const Named files[] = {
      {"box_mesh.3ds", BoxMesh()}, {"camera_and_light.3ds", CameraAndLight()}, {"keyframer_node.3ds", KeyframerNode()},
      {"links.3ds", Links()},      {"splines.3ds", Splines()},                 {"names.3ds", Names()},
      {"reals.3ds", Reals()},      {"big_mesh.3ds", BigMesh()},
  };
  for (const Named& file : files) {
    if (!Write(folder + "/" + file.Name, file.Bytes)) {
      std::fprintf(stderr, "make_json_test_files: cannot write %s/%s\n", folder.c_str(), file.Name);
      return 1;
    }
  }
  return 0;
}
