#include "sample_scenes.h"

#include "chunk_writer.h"

namespace test3ds {

namespace {

Chunk MaterialRed() {
  return C(kMaterialBlock, {C(kMaterialName, Bytes().Str("Red")),
                            C(kMaterialAmbient, {C(kByteColor, Bytes().U8(255).U8(0).U8(0))}),
                            C(kTextureData, {C(kWordValue, Bytes().U16(100)), C(kTextureFile, Bytes().Str("RED.BMP"))})});
}

Chunk BoxMesh() {
  const float corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const uint16_t faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                 {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  Bytes vertices;
  vertices.U16(8);
  for (const auto& v : corners) vertices.F32(v[0]).F32(v[1]).F32(v[2]);
  Bytes mapping;
  mapping.U16(8);
  for (const auto& v : corners) mapping.F32(v[0]).F32(v[1]);
  Bytes faceList;
  faceList.U16(12);
  for (const auto& f : faces) faceList.U16(f[0]).U16(f[1]).U16(f[2]).U16(7);
  Bytes materialFaces;
  materialFaces.Str("Red").U16(12);
  for (uint16_t i = 0; i < 12; ++i) materialFaces.U16(i);
  Bytes matrix;
  for (float f : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 10.f, 20.f, 30.f}) matrix.F32(f);
  return C(kObjectBlock, Bytes().Str("Box"),
           {C(kObjectMesh, {C(kVertexList, vertices), C(kMappingList, mapping),
                            C(kFaceList, faceList, {C(kFacesMappingList, materialFaces)}),
                            C(kObjectMatrix, matrix), C(kObjectVisibility, Bytes().U8(0))})});
}

Chunk CameraObject() {
  Bytes camera;
  for (float f : {0.f, -100.f, 50.f, 0.f, 0.f, 0.f, 0.f, 45.f}) camera.F32(f);
  return C(kObjectBlock, Bytes().Str("Camera01"), {C(kCamera, camera)});
}

Chunk LightObject() {
  return C(kObjectBlock, Bytes().Str("Light01"), {C(kLight, Bytes().F32(0).F32(0).F32(100))});
}

Bytes KeyListHeader(uint16_t count) {
  Bytes b;
  for (int i = 0; i < 5; ++i) b.U16(0);
  return b.U16(count).U16(0);
}

Chunk Keyframer() {
  Bytes positions = KeyListHeader(2);
  positions.U32(0).U16(0).F32(0).F32(0).F32(0);
  positions.U32(30).U16(1).F32(0.5f).F32(10).F32(0).F32(0);
  Bytes rotations = KeyListHeader(1);
  rotations.U32(30).U16(0).F32(1.5707964f).F32(0).F32(0).F32(1);
  Bytes scales = KeyListHeader(1);
  scales.U32(0).U16(0).F32(1).F32(1).F32(1);
  Bytes cameraPositions = KeyListHeader(1);
  cameraPositions.U32(0).U16(0).F32(0).F32(-100).F32(50);
  Bytes fov = KeyListHeader(1);
  fov.U32(0).U16(0).F32(45);
  Bytes roll = KeyListHeader(1);
  roll.U32(0).U16(0).F32(0);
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

}  // namespace

std::vector<uint8_t> SampleBoxScene() {
  return File({C(kMain, {C(kEditor, {MaterialRed(), BoxMesh(), CameraObject(), LightObject()}), Keyframer()})});
}

}  // namespace test3ds
