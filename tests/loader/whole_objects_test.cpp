// The whole reading of object blocks: flags, meshes (matrix, smoothing
// groups, colour, mapping icon, point flags, box map), lights and cameras.
#include <gtest/gtest.h>

#include "chunk_writer.h"
#include "hostile_files.h"
#include "whole_harness.h"

using namespace test3ds;

namespace {

// Writes object blocks with meshes, lights or cameras into in-memory files and checks what
// LoadWhole makes of them. Floats and Smoothing turn short lists into chunk bodies, which the
// tests nest in the order a file would have them. Alongside complete blocks there are cut,
// repeated and missing chunks, to pin down which values fall back to defaults and when a warning
// is given. A few checks compare with the ordinary scene, where the same values are stored
// differently.
Bytes Floats(std::initializer_list<float> values) {
  Bytes b;
  for (float v : values) b.F32(v);
  return b;
}

// The body is a bare run of 32-bit masks without a count. Its expected length comes from the face
// list that encloses it.
Bytes Smoothing(std::initializer_list<uint32_t> masks) {
  Bytes b;
  for (uint32_t m : masks) b.U32(m);
  return b;
}

TEST(WholeObjects, SmoothingGroupsOnePerFace) {
  auto load = LoadWhole(InEditor({C(kObjectBlock, Bytes().Str("Box"),
                                    {C(kObjectMesh, {C(kFaceList, FaceBody(3, 3), {C(0x4150, Smoothing({1, 0, 0x80000006}))})})})}));
  ASSERT_EQ(load->Whole->ObjectCount, 1u);
  const meshpeek::WholeMeshObject& mesh = load->Whole->Objects[0];
  ASSERT_EQ(mesh.SmoothingGroupCount, 3u);
  EXPECT_EQ(mesh.SmoothingGroups[0], 1u);
  EXPECT_EQ(mesh.SmoothingGroups[1], 0u);
  // The top bit is set along with bits 1 and 2, so the mask has to pass through as 32 unsigned
  // bits.
  EXPECT_EQ(mesh.SmoothingGroups[2], 0x80000006u);
  EXPECT_TRUE(load->Warnings.empty()) << WarningTexts(load->Warnings);
}

// Two masks for three faces: the two are kept and the third face gets 0, so the array can still be
// indexed by face.
TEST(WholeObjects, AShortSmoothingListIsPaddedAndReported) {
  FileBytes file = InEditor({C(kObjectBlock, Bytes().Str("Box"),
                               {C(kObjectMesh, {C(kFaceList, FaceBody(3, 3), {C(0x4150, Smoothing({5, 6}))})})})});
  auto load = LoadWhole(file);
  const meshpeek::WholeMeshObject& mesh = load->Whole->Objects[0];
  ASSERT_EQ(mesh.SmoothingGroupCount, 3u);
  EXPECT_EQ(mesh.SmoothingGroups[1], 6u);
  EXPECT_EQ(mesh.SmoothingGroups[2], 0u);
  ASSERT_EQ(load->Warnings.size(), 1u);
  EXPECT_EQ(load->Warnings[0].Text, "The smoothing list holds fewer entries than the faces.");
  // 14 is the length of the short list, 6 for the header and two masks of 4 bytes.
  EXPECT_EQ(load->Warnings[0].ChunkOffset, FindHeader(file, 0x4150, 14));
  EXPECT_EQ(load->Warnings[0].ChunkPath, (std::vector<uint16_t>{kMain, kEditor, kObjectBlock, kObjectMesh, kFaceList, 0x4150}));
  EXPECT_EQ(load->Load.Error, 0u) << "damage this reading alone finds stays out of the load's own outcome";
}

// The second face list replaces the first and drops its smoothing too. Otherwise one mask would be
// left for two faces. No smoothing chunk means a count of 0, not an array of zeros.
TEST(WholeObjects, ANewFaceListStartsWithoutSmoothing) {
  auto load = LoadWhole(InEditor({C(kObjectBlock, Bytes().Str("Box"),
                                    {C(kObjectMesh, {C(kFaceList, FaceBody(1, 1), {C(0x4150, Smoothing({1}))}),
                                                     C(kFaceList, FaceBody(2, 2))})})}));
  EXPECT_EQ(load->Whole->Objects[0].SmoothingGroupCount, 0u);
  EXPECT_EQ(load->Load.Scene->Objects[0]->FaceCount, 2);
}

// Object B has 3 of the 12 floats. A cut matrix counts as none at all, so B keeps the complete
// identity instead of a mix of read and default values.
TEST(WholeObjects, MatrixAsReadAndIdentityWithoutOne) {
  auto load = LoadWhole(InEditor({C(kObjectBlock, Bytes().Str("A"), {C(kObjectMesh, {C(kObjectMatrix, Floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}))})}),
                                  C(kObjectBlock, Bytes().Str("B"), {C(kObjectMesh, {C(kObjectMatrix, Floats({1, 2, 3}))})})}));
  ASSERT_EQ(load->Whole->ObjectCount, 2u);
  const meshpeek::WholeMeshObject& a = load->Whole->Objects[0];
  EXPECT_TRUE(a.HasMatrix);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a.Matrix[i], float(i + 1));
  // The scene's rotation has the exchange; the raw matrix does not.
  EXPECT_EQ(load->Load.Scene->Objects[0]->Rotation[0][1], a.Matrix[2]);
  const meshpeek::WholeMeshObject& b = load->Whole->Objects[1];
  EXPECT_FALSE(b.HasMatrix);
  // Three rows of rotation followed by a zero translation.
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(b.Matrix[i], identity[i]);
}

// Flags may stand before or after the record they belong to: the mesh has one on each side, the
// lamp's comes after and the camera's before. The reader therefore can't settle them until the
// block ends. The plain block comes last to show that nothing carries over from earlier blocks.
TEST(WholeObjects, ObjectFlagsApplyToEveryRecordOfTheirBlock) {
  auto load = LoadWhole(InEditor({
      C(kObjectBlock, Bytes().Str("Mesh"), {C(0x4010), C(kObjectMesh), C(0x4012), C(0x4F00, Bytes().U16(4)), C(0x4F10, Bytes().U16(2))}),
      C(kObjectBlock, Bytes().Str("Lamp"), {C(kLight, Floats({0, 0, 0})), C(0x4016)}),
      C(kObjectBlock, Bytes().Str("Cam"), {C(0x4017), C(kCamera, Floats({0, 0, 0, 1, 1, 1, 0, 50}))}),
      C(kObjectBlock, Bytes().Str("Plain"), {C(kObjectMesh)}),
  }));
  const meshpeek::WholeScene& w = *load->Whole;
  // Four blocks but two objects, since lights and cameras go into their own arrays.
  ASSERT_EQ(w.ObjectCount, 2u);
  EXPECT_EQ(w.Objects[0].Block.ObjectFlags, meshpeek::kObjectHidden | meshpeek::kObjectNoCastShadows);
  EXPECT_TRUE(w.Objects[0].Block.HasHierarchy);
  EXPECT_EQ(w.Objects[0].Block.HierarchyId, 4);
  EXPECT_EQ(w.Objects[0].Block.HierarchyParent, 2);
  EXPECT_EQ(w.Objects[1].Block.ObjectFlags, 0);
  EXPECT_EQ(w.Lights[0].Block.ObjectFlags, meshpeek::kObjectFrozen);
  EXPECT_EQ(w.Cameras[0].Block.ObjectFlags, meshpeek::kObjectNoReceiveShadows);
}

TEST(WholeObjects, MeshColourTextureInfoPointFlagsAndBoxMap) {
  Bytes info;
  // Laid out as map type, two tilings, three position values and one more float, then twelve
  // matrix values from 10 to 21 and three closing floats.
  info.U16(1).F32(2).F32(3).F32(4).F32(5).F32(6).F32(0.5f);
  for (int i = 0; i < 12; ++i) info.F32(float(10 + i));
  info.F32(7).F32(8).F32(9);
  Bytes boxmap;
  // Six names, one per side of the box, stored one after another; their order decides the index.
  for (const char* name : {"front", "back", "left", "right", "top", "bottom"}) boxmap.Str(name);
  auto load = LoadWhole(InEditor({C(kObjectBlock, Bytes().Str("Box"),
                                    {C(kObjectMesh, {C(kObjectVisibility, Bytes().U8(7)), C(0x4170, info),
                                                     C(0x4111, Bytes().U16(2).U16(0x2000).U16(3)),
                                                     C(kFaceList, FaceBody(1, 1), {C(0x4190, boxmap)})})})}));
  const meshpeek::WholeMeshObject& mesh = load->Whole->Objects[0];
  EXPECT_TRUE(mesh.HasColor);
  EXPECT_EQ(mesh.Color, 7);
  EXPECT_EQ(mesh.TextureInfo.MapType, 1);
  EXPECT_EQ(mesh.TextureInfo.TileV, 3.0f);
  EXPECT_EQ(mesh.TextureInfo.IconPosition.X, 4.0f);
  EXPECT_EQ(mesh.TextureInfo.IconPosition.Z, 5.0f);  // the file's second value
  EXPECT_EQ(mesh.TextureInfo.IconPosition.Y, 6.0f);
  // The twelfth matrix value is 10 + 11 = 21, so the matrix was read to its end and the fields
  // after it start at the right place.
  EXPECT_EQ(mesh.TextureInfo.IconMatrix[11], 21.0f);
  EXPECT_EQ(mesh.TextureInfo.CylinderHeight, 9.0f);
  // The mesh has no vertex list, so the length comes from the count word in front of the flags.
  ASSERT_EQ(mesh.PointFlagCount, 2u);
  EXPECT_EQ(mesh.PointFlags[0], 0x2000);
  EXPECT_TRUE(mesh.BoxMap.Present);
  EXPECT_STREQ(mesh.BoxMap.Materials[5], "bottom");
  EXPECT_TRUE(load->Warnings.empty()) << WarningTexts(load->Warnings);
}

// The spot chunk sits inside the light and has sub-chunks of its own, so this covers two levels of
// nesting. Its values go to light.Spot, the others to the light.
TEST(WholeObjects, LightWithAllItsSubChunks) {
  auto load = LoadWhole(InEditor({C(kObjectBlock, Bytes().Str("Spot"),
                                    {C(kLight, Floats({1, 2, 3}),
                                       {C(kFloatColor, Floats({0.5f, 0.25f, 1})), C(0x4620), C(0x4625, Floats({0.75f})),
                                        C(0x4659, Floats({10})), C(0x465A, Floats({100})), C(0x465B, Floats({2})),
                                        C(0x4654, Bytes().Str("Box")), C(0x4654, Bytes().Str("Ball")),
                                        C(0x4610, Floats({4, 5, 6, 30, 45}),
                                          {C(0x4656, Floats({12})), C(0x4630), C(0x4650), C(0x4653, Bytes().Str("gobo.bmp")),
                                           C(0x4641, Bytes().F32(0.5f).F32(3).U16(512)), C(0x4657, Floats({1.5f}))})})})}));
  ASSERT_EQ(load->Whole->LightCount, 1u);
  const meshpeek::WholeLight& light = load->Whole->Lights[0];
  EXPECT_EQ(light.Position.X, 1.0f);
  // Y is the file's third value and Z its second, for the target below as well.
  EXPECT_EQ(light.Position.Y, 3.0f);
  EXPECT_EQ(light.Position.Z, 2.0f);
  EXPECT_EQ(light.Color.Rgb[1], 0.25f);
  EXPECT_TRUE(light.Off);
  EXPECT_TRUE(light.Attenuate);
  EXPECT_EQ(light.AttenuateValue, 0.75f);
  EXPECT_EQ(light.InnerRange, 10.0f);
  EXPECT_EQ(light.OuterRange, 100.0f);
  EXPECT_EQ(light.Multiplier, 2.0f);
  // A repeated name chunk adds to the list in file order, unlike properties where a later chunk
  // replaces an earlier one.
  ASSERT_EQ(light.ExcludeCount, 2u);
  EXPECT_STREQ(light.Excludes[1], "Ball");
  ASSERT_TRUE(light.IsSpot);
  EXPECT_EQ(light.Spot.Target.Y, 6.0f);
  EXPECT_EQ(light.Spot.Hotspot, 30.0f);
  EXPECT_EQ(light.Spot.Falloff, 45.0f);
  EXPECT_EQ(light.Spot.Roll, 12.0f);
  EXPECT_TRUE(light.Spot.Shadowed);
  EXPECT_TRUE(light.Spot.SeeCone);
  EXPECT_STREQ(light.Spot.Projector, "gobo.bmp");
  // The size is a word behind two floats, at offset 8 of its chunk.
  EXPECT_EQ(light.Spot.ShadowMapSize, 512);
  EXPECT_EQ(light.Spot.Aspect, 1.5f);
  EXPECT_TRUE(load->Warnings.empty()) << WarningTexts(load->Warnings);
}

// Light L has two of its three coordinates. It is still listed, with a multiplier of 1 and no
// colour. Light M has an attenuation chunk without a payload, which switches attenuation on,
// leaves its value unset and is not damage.
TEST(WholeObjects, PlainLightDefaultsAndACutLight) {
  FileBytes file = InEditor({C(kObjectBlock, Bytes().Str("L"), {C(kLight, Floats({1, 2}), {})}),
                             C(kObjectBlock, Bytes().Str("M"), {C(kLight, Floats({1, 2, 3}), {C(0x4625)})})});
  auto load = LoadWhole(file);
  ASSERT_EQ(load->Whole->LightCount, 2u);
  EXPECT_EQ(load->Whole->Lights[0].Multiplier, 1.0f);
  EXPECT_FALSE(load->Whole->Lights[0].Color.Present);
  EXPECT_TRUE(load->Whole->Lights[1].Attenuate);
  EXPECT_FALSE(load->Whole->Lights[1].HasAttenuateValue);
  ASSERT_EQ(load->Warnings.size(), 1u) << WarningTexts(load->Warnings);
  // L's chunk is 6 + 8 = 14 bytes long and M's is longer, so the length picks out the cut one.
  EXPECT_EQ(load->Warnings[0].ChunkOffset, FindHeader(file, kLight, 14));
}

TEST(WholeObjects, CameraLensRangesAndCone) {
  auto load = LoadWhole(InEditor({C(kObjectBlock, Bytes().Str("Cam"),
                                    {C(kCamera, Floats({0, 0, 0, 1, 1, 1, 5, 35}), {C(0x4710), C(0x4720, Floats({0.5f, 900}))})})}));
  ASSERT_EQ(load->Whole->CameraCount, 1u);
  const meshpeek::WholeCamera& camera = load->Whole->Cameras[0];
  EXPECT_EQ(camera.Lens, 35.0f);
  // The scene's Fov holds the same unconverted number, the last of the camera's eight floats.
  EXPECT_EQ(camera.Lens, load->Load.Scene->Cameras[0]->Fov);
  EXPECT_TRUE(camera.SeeCone);
  EXPECT_TRUE(camera.HasRanges);
  EXPECT_EQ(camera.Near, 0.5f);
  EXPECT_EQ(camera.Far, 900.0f);
}

}  // namespace
