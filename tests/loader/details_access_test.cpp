// Each scene record reaches its own details through the accessors of
// meshpeek/details.h: with the details read, the details of its own chunk
// (records of one kind told apart by values the file gives each); without
// them, and past a kind's records, the constant empty details.
#include <gtest/gtest.h>

#include <cstring>

#include "chunk_writer.h"
#include "hostile_files.h"
#include "whole_harness.h"

using namespace test3ds;

namespace {

// Two meshes with smoothing masks of their own, two lights with their own
// multipliers, two materials with their own full names, two object tracks
// with their own instance names.
FileBytes TwoOfEachKind() {
  auto mesh = [](const char* name, uint32_t mask) {
    return C(kObjectBlock, Bytes().Str(name),
             {C(kObjectMesh, {C(kFaceList, FaceBody(1, 1), {C(0x4150, Bytes().U32(mask))})})});
  };
  auto light = [](const char* name, float multiplier) {
    return C(kObjectBlock, Bytes().Str(name), {C(kLight, Bytes().F32(0).F32(0).F32(0), {C(0x465B, Bytes().F32(multiplier))})});
  };
  auto material = [](const char* name) { return C(kMaterialBlock, {C(kMaterialName, Bytes().Str(name))}); };
  auto track = [](uint16_t number, const char* instance) {
    return C(kObjectTrack, {C(kTrackNumber, Bytes().U16(number)), C(0xB011, Bytes().Str(instance))});
  };
  return File({C(kMain, {C(kEditor, {material("a material name longer than thirty-two bytes"), material("second"),
                                     mesh("First", 0x5), light("L1", 2.5f), mesh("Second", 0x30), light("L2", 0.5f)}),
                         C(kKeyframer, {track(0, "left"), track(1, "right")})})});
}

TEST(DetailsAccess, EachRecordReachesTheDetailsOfItsOwnChunk) {
  auto load = LoadWhole(TwoOfEachKind());
  const meshpeek::LoadResult& r = load->WithDetails;
  ASSERT_NE(r.Scene, nullptr);
  ASSERT_TRUE(meshpeek::DetailsWereRead(r.Whole));
  ASSERT_EQ(r.Scene->ObjectCount, 2);
  const uint32_t masks[] = {0x5, 0x30};
  for (uint16_t i = 0; i < 2; ++i) {
    const meshpeek::WholeMeshObject& d = meshpeek::ObjectDetails(r.Whole, i);
    ASSERT_EQ(d.SmoothingGroupCount, 1u) << i;
    EXPECT_EQ(d.SmoothingGroups[0], masks[i]) << i;
  }
  ASSERT_EQ(r.Scene->LightCount, 2);
  EXPECT_EQ(meshpeek::LightDetails(r.Whole, 0).Multiplier, 2.5f);
  EXPECT_EQ(meshpeek::LightDetails(r.Whole, 1).Multiplier, 0.5f);
  ASSERT_EQ(r.Scene->MaterialCount, 2);
  EXPECT_STREQ(meshpeek::MaterialDetails(r.Whole, 0).Name, "a material name longer than thirty-two bytes");
  EXPECT_STREQ(meshpeek::MaterialDetails(r.Whole, 1).Name, "second");
  ASSERT_EQ(r.Scene->TrackCount, 2);
  EXPECT_STREQ(meshpeek::TrackDetails(r.Whole, 0).InstanceName, "left");
  EXPECT_STREQ(meshpeek::TrackDetails(r.Whole, 1).InstanceName, "right");
}

// The empty details as the contract states them.
void ExpectEmpty(const meshpeek::WholeScene* details, size_t position) {
  const meshpeek::WholeMeshObject& mesh = meshpeek::ObjectDetails(details, position);
  EXPECT_FALSE(mesh.HasMatrix);
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(mesh.Matrix, identity, sizeof identity), 0);
  EXPECT_EQ(mesh.SmoothingGroupCount, 0u);
  EXPECT_EQ(mesh.SmoothingGroups, nullptr);
  for (const char* name : mesh.BoxMap.Materials) EXPECT_STREQ(name, "");
  const meshpeek::WholeLight& light = meshpeek::LightDetails(details, position);
  EXPECT_EQ(light.Multiplier, 1.0f);
  EXPECT_FALSE(light.HasMultiplier);
  EXPECT_STREQ(light.Spot.Projector, "");
  EXPECT_EQ(light.ExcludeCount, 0u);
  const meshpeek::WholeMaterial& material = meshpeek::MaterialDetails(details, position);
  EXPECT_STREQ(material.Name, "");
  EXPECT_EQ(material.MapCount, 0u);
  EXPECT_FALSE(meshpeek::CameraDetails(details, position).HasRanges);
  const meshpeek::WholeNode& node = meshpeek::TrackDetails(details, position);
  EXPECT_STREQ(node.Name, "");
  EXPECT_STREQ(node.InstanceName, "");
  EXPECT_STREQ(node.ParentName, "");
  EXPECT_FALSE(node.HasHeader);
}

TEST(DetailsAccess, WithoutTheDetailsEveryRecordHasTheEmptyDetails) {
  meshpeek::LoadResult plain = LoadExactCopy(TwoOfEachKind(), meshpeek::LoadOptions{});
  ASSERT_NE(plain.Scene, nullptr);
  EXPECT_EQ(plain.Whole, nullptr);
  EXPECT_FALSE(meshpeek::DetailsWereRead(plain.Whole));
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ExpectEmpty(plain.Whole, i);
  }
  // One constant record per kind, whoever asks.
  EXPECT_EQ(&meshpeek::ObjectDetails(nullptr, 0), &meshpeek::ObjectDetails(plain.Whole, 1));
}

TEST(DetailsAccess, PastAKindsRecordsTheDetailsAreEmpty) {
  auto load = LoadWhole(TwoOfEachKind());
  ASSERT_NE(load->Whole, nullptr);
  ExpectEmpty(load->Whole, 2);
  ExpectEmpty(load->Whole, 65535);
}

}  // namespace
