/*
 * Builds two .3DS scenes and a BMP texture as byte vectors in memory. Small functions each compose
 * one material, object or animation block, and SampleBoxScene and SampleScene nest them under the
 * main chunk, the editor part before the keyframer part. The parts are tied together by plain
 * values: faces refer to materials by name, tracks to objects by name and to their parent by node
 * number, so a renamed or renumbered item has to be changed in both places. Nothing depends on
 * input or stored state, so repeated calls give the same bytes.
 */
#include "sample_scenes.h"

#include <string>
#include <utility>

#include "chunk_writer.h"

namespace test3ds {

namespace {

// BoxMesh's face-material list refers to this material by the name "Red"; rename both together.
Chunk MaterialRed() {
  return C(kMaterialBlock, {C(kMaterialName, Bytes().Str("Red")),
                            C(kMaterialAmbient, {C(kByteColor, Bytes().U8(255).U8(0).U8(0))}),
                            C(kTextureData, {C(kWordValue, Bytes().U16(100)), C(kTextureFile, Bytes().Str("RED.BMP"))})});
}

Chunk BoxMesh() {
  // A unit cube: corners 0 to 3 go round the bottom, and corner i + 4 lies straight above corner
  // i.
  const float corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  // Two triangles a side: bottom, top, then the four walls. The corners run counter-clockwise seen
  // from outside, so the normals point outwards; swapping two indices would turn a face inside
  // out.
  const uint16_t faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                 {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  Bytes vertices;
  // The counts here are written by hand and must agree with the arrays: 8 corners, 8 mapping
  // pairs, 12 faces.
  vertices.U16(8);
  for (const auto& v : corners) vertices.F32(v[0]).F32(v[1]).F32(v[2]);
  Bytes mapping;
  mapping.U16(8);
  // Only X and Y are used, so corners 0 and 4 share the coordinate (0, 0), and a wall gets a
  // single line of the texture.
  for (const auto& v : corners) mapping.F32(v[0]).F32(v[1]);
  Bytes faceList;
  faceList.U16(12);
  // The 7 sets the three low bits, one for each visible edge.
  for (const auto& f : faces) faceList.U16(f[0]).U16(f[1]).U16(f[2]).U16(7);
  Bytes materialFaces;
  materialFaces.Str("Red").U16(12);
  for (uint16_t i = 0; i < 12; ++i) materialFaces.U16(i);
  Bytes matrix;
  // Nine numbers of an identity rotation, then the translation (10, 20, 30).
  for (float f : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 10.f, 20.f, 30.f}) matrix.F32(f);
  return C(kObjectBlock, Bytes().Str("Box"),
           {C(kObjectMesh, {C(kVertexList, vertices), C(kMappingList, mapping),
                            C(kFaceList, faceList, {C(kFacesMappingList, materialFaces)}),
                            C(kObjectMatrix, matrix), C(kObjectVisibility, Bytes().U8(0))})});
}

Chunk CameraObject() {
  Bytes camera;
  // Position (0, -100, 50), then the target at the origin, then roll 0 and the last value 45.
  for (float f : {0.f, -100.f, 50.f, 0.f, 0.f, 0.f, 0.f, 45.f}) camera.F32(f);
  return C(kObjectBlock, Bytes().Str("Camera01"), {C(kCamera, camera)});
}

Chunk LightObject() {
  return C(kObjectBlock, Bytes().Str("Light01"), {C(kLight, Bytes().F32(0).F32(0).F32(100))});
}

// Five zero words, then the count as a 32-bit number whose upper half is zero. The caller must
// append exactly `count` keys, as nothing here checks it.
Bytes KeyListHeader(uint16_t count) {
  Bytes b;
  for (int i = 0; i < 5; ++i) b.U16(0);
  return b.U16(count).U16(0);
}

Chunk Keyframer() {
  Bytes positions = KeyListHeader(2);
  positions.U32(0).U16(0).F32(0).F32(0).F32(0);
  // The flag word 1 announces one extra real, so 0.5 is the key's tension and the position (10, 0,
  // 0) starts after it.
  positions.U32(30).U16(1).F32(0.5f).F32(10).F32(0).F32(0);
  Bytes rotations = KeyListHeader(1);
  // The only rotation key sits at frame 30, not 0: a quarter turn (pi / 2) about the Z axis.
  rotations.U32(30).U16(0).F32(1.5707964f).F32(0).F32(0).F32(1);
  Bytes scales = KeyListHeader(1);
  scales.U32(0).U16(0).F32(1).F32(1).F32(1);
  Bytes cameraPositions = KeyListHeader(1);
  cameraPositions.U32(0).U16(0).F32(0).F32(-100).F32(50);
  Bytes fov = KeyListHeader(1);
  fov.U32(0).U16(0).F32(45);
  Bytes roll = KeyListHeader(1);
  roll.U32(0).U16(0).F32(0);
  // The camera and its target are separate nodes with the same name, told apart by chunk kind and
  // by number (1 and 2). The target's position list has a header but no keys. Parent 65535 means
  // none.
  return C(kKeyframer,
           {C(kFramesInfo, Bytes().U32(0).U32(30)),
            C(kObjectTrack, {C(kTrackNumber, Bytes().U16(0)), C(kTrackName, Bytes().Str("Box").U16(16384).U16(0).U16(65535)),
                             C(kTrackPivot, Bytes().F32(0.5f).F32(0.5f).F32(0.5f)), C(kPositionKeys, positions),
                             C(kRotationKeys, rotations), C(kScaleKeys, scales)}),
            C(kCameraTrack, {C(kTrackNumber, Bytes().U16(1)),
                             C(kTrackName, Bytes().Str("Camera01").U16(0).U16(0).U16(65535)),
                             C(kPositionKeys, cameraPositions), C(kFovKeys, fov), C(kRollKeys, roll)}),
            C(kCameraTargetTrack, {C(kTrackNumber, Bytes().U16(2)),
                                   C(kTrackName, Bytes().Str("Camera01").U16(0).U16(0).U16(65535)),
                                   C(kPositionKeys, KeyListHeader(0))})});
}

// --- The README's scene -------------------------------------------------

Chunk ColoredMaterial(const std::string& name, uint8_t red, uint8_t green, uint8_t blue) {
  return C(kMaterialBlock, {C(kMaterialName, Bytes().Str(name)),
                            C(kMaterialAmbient, {C(kByteColor, Bytes().U8(red).U8(green).U8(blue))})});
}

Chunk TexturedMaterial(const std::string& name, uint8_t red, uint8_t green, uint8_t blue, const std::string& texture,
                       uint16_t amount) {
  return C(kMaterialBlock, {C(kMaterialName, Bytes().Str(name)),
                            C(kMaterialAmbient, {C(kByteColor, Bytes().U8(red).U8(green).U8(blue))}),
                            C(kTextureData, {C(kWordValue, Bytes().U16(amount)), C(kTextureFile, Bytes().Str(texture))})});
}

struct Corner {
  float X, Y, Z;
};
struct Triangle {
  uint16_t A, B, C;
};
// Faces holds indices into the mesh's face list. A face may be left out of all lists, and Name
// need not match a material.
struct FaceMaterial {
  std::string Name;
  std::vector<uint16_t> Faces;
};

// A mesh object as an exporter writes it: vertices, mapping coordinates
// (the file's X and Y of each corner, times `tiling`), faces with all three
// edges visible, its face-material lists, and a matrix that only moves it.
Chunk MeshObject(const std::string& name, const std::vector<Corner>& corners, const std::vector<Triangle>& faces,
                 const std::vector<FaceMaterial>& materials, Corner origin, float tiling) {
  Bytes vertices;
  // Counts are 16 bits wide in the file, so a mesh may have at most 65535 vertices and as many
  // faces.
  vertices.U16(uint16_t(corners.size()));
  for (const Corner& v : corners) vertices.F32(v.X).F32(v.Y).F32(v.Z);
  Bytes mapping;
  mapping.U16(uint16_t(corners.size()));
  for (const Corner& v : corners) mapping.F32(v.X * tiling).F32(v.Y * tiling);
  Bytes faceList;
  faceList.U16(uint16_t(faces.size()));
  for (const Triangle& f : faces) faceList.U16(f.A).U16(f.B).U16(f.C).U16(7);
  // One list chunk per entry, nested in the face list in the caller's order.
  std::vector<Chunk> lists;
  for (const FaceMaterial& material : materials) {
    Bytes list;
    list.Str(material.Name).U16(uint16_t(material.Faces.size()));
    for (uint16_t face : material.Faces) list.U16(face);
    lists.push_back(C(kFacesMappingList, list));
  }
  Bytes matrix;
  for (float f : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f}) matrix.F32(f);
  // The origin goes into the matrix alone; the vertices are written as given, not moved by it.
  matrix.F32(origin.X).F32(origin.Y).F32(origin.Z);
  return C(kObjectBlock, Bytes().Str(name),
           {C(kObjectMesh, {C(kVertexList, vertices), C(kMappingList, mapping), C(kFaceList, faceList, lists),
                            C(kObjectMatrix, matrix)})});
}

// Box: faces 0 and 1 name Blue, face 2 nothing, face 3 "red" (no such
// material), the rest Red.
Chunk SceneBox() {
  return MeshObject("Box", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                    {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                     {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}},
                    {{"Blue", {0, 1}}, {"red", {3}}, {"Red", {4, 5, 6, 7, 8, 9, 10, 11}}}, {0, 0, 0}, 1);
}

// Corner 4 is the tip above the middle of the square base. The origin (3, 0, 0) is repeated by the
// pyramid's position key in SceneKeyframer.
Chunk ScenePyramid() {
  return MeshObject("Pyramid", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1.5f}},
                    {{0, 2, 1}, {0, 3, 2}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}},
                    {{"Red", {0, 1, 2, 3, 4, 5}}}, {3, 0, 0}, 1);
}

// A square of 10 by 10 under the others, its texture repeated 4 times.
Chunk SceneGround() {
  // The corners span 10 units, and 10 * 0.4 gives the 4 repeats, with coordinates from -2 to 2.
  // The origin lies 0.01 below zero so that the ground does not share a plane with the bottoms of
  // the box and the pyramid.
  return MeshObject("Ground", {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}}, {{0, 1, 2}, {0, 2, 3}},
                    {{"Blue", {0, 1}}}, {0, 0, -0.01f}, 0.4f);
}

Chunk SceneCamera() {
  Bytes camera;
  // Position, roll and the last value agree with the camera's keys at frame 0 in SceneKeyframer.
  for (float f : {10.f, -15.f, 10.f, 0.f, 0.f, 0.f, 0.f, 45.f}) camera.F32(f);
  return C(kObjectBlock, Bytes().Str("Camera01"), {C(kCamera, camera)});
}

Chunk SceneLight() {
  return C(kObjectBlock, Bytes().Str("Light01"), {C(kLight, Bytes().F32(10).F32(-20).F32(30))});
}

// A track node: number, name with flags and parent, pivot, key lists.
Chunk TrackNode(uint16_t nodeId, uint16_t number, const std::string& name, uint16_t parent, std::vector<Chunk> keys) {
  std::vector<Chunk> children = {C(kTrackNumber, Bytes().U16(number)),
                                 C(kTrackName, Bytes().Str(name).U16(0).U16(0).U16(parent))};
  for (Chunk& key : keys) children.push_back(std::move(key));
  return C(nodeId, children);
}

Chunk SceneKeyframer() {
  // A key is its frame, a flag word, one real for each flag set, and then its values. A flag
  // without its real, or a real without its flag, would shift the rest of the list.
  Bytes boxPositions = KeyListHeader(2);
  boxPositions.U32(0).U16(0).F32(0).F32(0).F32(0);
  boxPositions.U32(60).U16(0).F32(0).F32(0).F32(2);
  Bytes boxRotations = KeyListHeader(2);
  boxRotations.U32(0).U16(0).F32(0).F32(0).F32(0).F32(1);
  boxRotations.U32(60).U16(1).F32(0.5f).F32(1.5707964f).F32(0).F32(0).F32(1);  // tension 0.5
  Bytes unitScale = KeyListHeader(1);
  unitScale.U32(0).U16(0).F32(1).F32(1).F32(1);

  Bytes pyramidPositions = KeyListHeader(1);
  pyramidPositions.U32(0).U16(0).F32(3).F32(0).F32(0);
  // Shared by the pyramid and the ground, as unitScale is by the box and the ground.
  Bytes noRotation = KeyListHeader(1);
  noRotation.U32(0).U16(0).F32(0).F32(0).F32(0).F32(1);
  Bytes pyramidScales = KeyListHeader(2);
  pyramidScales.U32(0).U16(0).F32(1).F32(1).F32(1);
  // 24 is 8 + 16, so two reals follow, 0.5 for ease to and 0.25 for ease from, before the scale of
  // 1.5.
  pyramidScales.U32(30).U16(24).F32(0.5f).F32(0.25f).F32(1.5f).F32(1.5f).F32(1.5f);  // ease to and from

  Bytes groundPositions = KeyListHeader(1);
  groundPositions.U32(0).U16(0).F32(0).F32(0).F32(-0.01f);

  Bytes cameraPositions = KeyListHeader(2);
  cameraPositions.U32(0).U16(0).F32(10).F32(-15).F32(10);
  cameraPositions.U32(60).U16(0).F32(-6).F32(-15).F32(8);
  Bytes fov = KeyListHeader(2);
  fov.U32(0).U16(0).F32(45);
  fov.U32(60).U16(4).F32(-0.5f).F32(30);  // bias -0.5
  Bytes roll = KeyListHeader(1);
  roll.U32(0).U16(0).F32(0);
  Bytes targetPositions = KeyListHeader(1);
  targetPositions.U32(0).U16(0).F32(0).F32(0).F32(0);

  Bytes lightPositions = KeyListHeader(2);
  lightPositions.U32(0).U16(0).F32(10).F32(-20).F32(30);
  lightPositions.U32(60).U16(2).F32(0.25f).F32(-10).F32(-20).F32(30);  // continuity 0.25

  // Nodes are numbered 0 to 5 in file order. The pyramid's parent 0 is the box's number, so
  // renumbering the box means changing the pyramid's parent as well.
  return C(kKeyframer,
           {C(kFramesInfo, Bytes().U32(0).U32(60)),
            TrackNode(kObjectTrack, 0, "Box", 65535,
                      {C(kTrackPivot, Bytes().F32(0.5f).F32(0.5f).F32(0.5f)), C(kPositionKeys, boxPositions),
                       C(kRotationKeys, boxRotations), C(kScaleKeys, unitScale)}),
            // The pyramid is the box's child: it moves with it.
            TrackNode(kObjectTrack, 1, "Pyramid", 0,
                      {C(kTrackPivot, Bytes().F32(0.5f).F32(0.5f).F32(0)), C(kPositionKeys, pyramidPositions),
                       C(kRotationKeys, noRotation), C(kScaleKeys, pyramidScales)}),
            TrackNode(kObjectTrack, 2, "Ground", 65535,
                      {C(kPositionKeys, groundPositions), C(kRotationKeys, noRotation), C(kScaleKeys, unitScale)}),
            TrackNode(kCameraTrack, 3, "Camera01", 65535,
                      {C(kPositionKeys, cameraPositions), C(kFovKeys, fov), C(kRollKeys, roll)}),
            TrackNode(kCameraTargetTrack, 4, "Camera01", 65535, {C(kPositionKeys, targetPositions)}),
            // 0xB005: the node of an omni light.
            TrackNode(kSpotlightTrack, 5, "Light01", 65535, {C(kPositionKeys, lightPositions)})});
}

}  // namespace

std::vector<uint8_t> SampleScene() {
  // Two materials share the name "Red" but differ in colour, which gives the faces' links a
  // duplicate name to deal with.
  return File({C(kMain, {C(kEditor, {ColoredMaterial("Red", 255, 0, 0),
                                     TexturedMaterial("Blue", 0, 0, 255, "WAVES.BMP", 80),
                                     ColoredMaterial("Red", 192, 32, 32), SceneBox(), ScenePyramid(), SceneGround(),
                                     SceneCamera(), SceneLight()}),
                         SceneKeyframer()})});
}

WavesTexel WavesTexelAt(int x, int y) {
  // Bands 8 texels high, their edges lifted in arches 32 texels wide (up to
  // 6 texels at the middle); whole numbers only, so that every platform
  // writes the same bytes. Both periods divide 64: the map tiles.
  int t = x % 32;
  // At t = 16 this gives 256 / 40 = 6, and at t = 0 it gives 0. x must not be negative, or t would
  // be too.
  int lift = t * (32 - t) / 40;
  // At x = 0 foam starts at row 8 (8 / 8 = 1); at x = 16 the lift of 6 starts it at row 2.
  bool foam = ((y + lift) / 8) % 2 == 1;
  return foam ? WavesTexel{220, 235, 250} : WavesTexel{40, 90, 170};
}

std::vector<uint8_t> SampleWavesTexture() {
  const uint32_t rowBytes = kWavesSize * 3;  // a multiple of 4: no padding
  // 192 bytes a row by 64 rows is 12288, and with the 54 header bytes the file has 12342.
  const uint32_t pixelBytes = rowBytes * kWavesSize, headerBytes = 14 + 40;
  Bytes bmp;
  bmp.Raw("BM").U32(headerBytes + pixelBytes).U32(0).U32(headerBytes);
  // A positive height means that rows are stored from the bottom up, which the loop below relies
  // on. One plane, 24 bits a texel, no compression.
  bmp.U32(40).U32(kWavesSize).U32(kWavesSize).U16(1).U16(24).U32(0).U32(pixelBytes).U32(2835).U32(2835).U32(0).U32(0);
  for (int y = kWavesSize - 1; y >= 0; --y) {  // the bottom row first, each texel blue, green, red
    for (int x = 0; x < kWavesSize; ++x) {
      WavesTexel t = WavesTexelAt(x, y);
      bmp.U8(t.Blue).U8(t.Green).U8(t.Red);
    }
  }
  return bmp.Data;
}

std::vector<uint8_t> SampleBoxScene() {
  return File({C(kMain, {C(kEditor, {MaterialRed(), BoxMesh(), CameraObject(), LightObject()}), Keyframer()})});
}

}  // namespace test3ds
