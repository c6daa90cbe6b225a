// The whole reading of the keyframer (header, frames, nodes, key-list
// headers, colour/hotspot/falloff/hide keys, the ambient node) and of the
// top level's and the editor's settings.
#include <gtest/gtest.h>

#include "chunk_writer.h"
#include "hostile_files.h"
#include "whole_harness.h"

using namespace test3ds;

namespace {

// Builds small 3DS files in memory from nested chunks, has LoadWhole read them, and compares the
// resulting whole scene and its warnings with literals from the same chunk list. Header and
// KeyList pack the two bodies that tracks need, so the keyframer tests can nest them in track
// chunks. The settings tests fill the editor chunk directly, once richly and once with nothing in
// it. Most values differ from their neighbours, so a field read from the wrong place shows up.
Bytes Header(const std::string& name, uint16_t flags1, uint16_t flags2, uint16_t parent) {
  return Bytes().Str(name).U16(flags1).U16(flags2).U16(parent);
}

// A key-list body with a flags word and the given keys (frame, value floats).
Bytes KeyList(uint16_t flags, std::vector<std::pair<uint32_t, std::vector<float>>> keys, uint32_t count = UINT32_MAX) {
  Bytes b;
  // 11 and 22 are fillers for two words that the reader keeps as Reserved; the first is checked
  // below.
  b.U16(flags).U32(11).U32(22).U32(count == UINT32_MAX ? uint32_t(keys.size()) : count);
  for (auto& [frame, values] : keys) {
    // A key at frame 0 sets bit 0 of its spline word, which announces one extra float before the
    // values. Other keys write 0 and go straight on. A one-angle key thus takes 4 + 2 + 4 + 4 = 14
    // bytes at frame 0 and 10 elsewhere.
    b.U32(frame).U16(frame == 0 ? 0x0001 : 0);
    if (frame == 0) b.F32(0.5f);  // tension
    for (float v : values) b.F32(v);
  }
  return b;
}

// Ambient node and tracks land in separate arrays but share one running index in file order:
// ambient 0, Spot 1, Box 2. The ambient track has its name before its number and Spot the other
// way round, so neither order may matter.
TEST(WholeKeyframer, NodesWithAllTheirChunks) {
  auto load = LoadWhole(File({C(kMain, {C(kKeyframer, {
      C(0xB00A, Bytes().U16(5).Str("MAXSCENE").U32(300)),
      C(kFramesInfo, Bytes().U32(0x10000).U32(0x20005)),
      C(0xB009, Bytes().U32(7)),
      C(0xB001, {C(kTrackName, Header("$AMBIENT$", 0, 0, 65535)), C(kTrackNumber, Bytes().U16(9)),
                 C(0xB025, KeyList(2, {{0, {0.1f, 0.2f, 0.3f}}, {10, {1, 1, 1}}}))}),
      C(kOmnilightTrack, {C(kTrackNumber, Bytes().U16(3)), C(kTrackName, Header("Spot", 0x0800, 0x0002, 9)),
                          C(0xB011, Bytes().Str("Spot.instance")), C(0xB014, Bytes().F32(1).F32(2).F32(3).F32(4).F32(5).F32(6)),
                          C(0xB015, Bytes().F32(0.5f)), C(0x80F0, Bytes().Str("Parent")),
                          C(kPositionKeys, KeyList(0x0103, {{0, {1, 2, 3}}})),
                          C(0xB027, KeyList(0, {{0, {30}}, {5, {35}}})), C(0xB028, KeyList(0, {{0, {45}}})),
                          C(kHideKeys, KeyList(0, {{0, {}}, {20, {}}}))}),
      C(kObjectTrack, {C(kTrackName, Header("Box", 0, 0, 3))}),
  })})}));
  const meshpeek::WholeScene& w = *load->Whole;
  EXPECT_TRUE(load->Warnings.empty()) << WarningTexts(load->Warnings);
  EXPECT_TRUE(w.Keyframer.HasHeader);
  EXPECT_EQ(w.Keyframer.Revision, 5);
  EXPECT_STREQ(w.Keyframer.FileName, "MAXSCENE");
  EXPECT_EQ(w.Keyframer.AnimationLength, 300u);
  // Cut to 16 bits the two segment ends would be 0 and 5, so these values tell a full reading from
  // a shortened one.
  EXPECT_EQ(w.Keyframer.SegmentStart, 0x10000);  // in full; the scene keeps the low 16 bits
  EXPECT_EQ(w.Keyframer.SegmentEnd, 0x20005);
  EXPECT_EQ(w.Keyframer.CurrentFrame, 7);
  EXPECT_EQ(w.Keyframer.NodeCount, 3u);

  // ASSERT rather than EXPECT, because the next line indexes the array and must not run when it is
  // empty.
  ASSERT_EQ(w.AmbientNodeCount, 1u);
  const meshpeek::WholeNode& ambient = w.AmbientNodes[0].Node;
  EXPECT_EQ(ambient.Chunk, 0xB001);
  EXPECT_EQ(ambient.NodeIndex, 0u);
  EXPECT_STREQ(ambient.Name, "$AMBIENT$");
  EXPECT_EQ(ambient.NodeId, 9);
  ASSERT_EQ(ambient.ColorKeyCount, 2u);
  EXPECT_EQ(ambient.ColorKeys[0].Spline.Tension, 0.5f);
  EXPECT_EQ(ambient.ColorKeys[0].Rgb[2], 0.3f);
  // The second key starts 4 + 2 + 4 + 12 = 22 bytes after the first. Frame 10 comes out right only
  // if the optional tension float was consumed.
  EXPECT_EQ(ambient.ColorKeys[1].Frame, 10u);
  EXPECT_EQ(ambient.Lists[meshpeek::kColorList].Flags, 2);

  ASSERT_EQ(w.TrackCount, 2u);
  const meshpeek::WholeNode& spot = w.Tracks[0].Node;
  EXPECT_EQ(spot.NodeIndex, 1u);
  EXPECT_TRUE(spot.HasNodeId);
  EXPECT_EQ(spot.NodeId, 3);
  EXPECT_EQ(spot.Flags1, 0x0800);
  EXPECT_EQ(spot.Flags2, 0x0002);
  EXPECT_EQ(spot.Parent, 9);
  EXPECT_STREQ(spot.InstanceName, "Spot.instance");
  EXPECT_STREQ(spot.ParentName, "Parent");
  // The file stores 1, 2, 3 and 4, 5, 6. Z takes the second value of a triple and Y the third, the
  // axis exchange used for positions too.
  EXPECT_EQ(spot.BoundMin.Z, 2.0f);
  EXPECT_EQ(spot.BoundMax.Y, 6.0f);
  EXPECT_EQ(spot.MorphSmooth, 0.5f);
  EXPECT_EQ(spot.Lists[meshpeek::kPositionList].Flags, 0x0103);
  EXPECT_EQ(spot.Lists[meshpeek::kPositionList].Reserved[0], 11u);
  EXPECT_EQ(spot.Lists[meshpeek::kPositionList].KeyCount, 1u);
  ASSERT_EQ(spot.HotspotKeyCount, 2u);
  EXPECT_EQ(spot.HotspotKeys[1].Angle, 35.0f);
  ASSERT_EQ(spot.FalloffKeyCount, 1u);
  EXPECT_EQ(spot.FalloffKeys[0].Angle, 45.0f);
  // Hide keys carry no value, so the second one follows directly after the first key's frame,
  // spline word and tension.
  ASSERT_EQ(spot.HideKeyCount, 2u);
  EXPECT_EQ(spot.HideKeys[1].Frame, 20u);
  const meshpeek::WholeNode& box = w.Tracks[1].Node;
  // Box has no number chunk. Its place in the file still gives it an index, so NodeIndex must not
  // be derived from NodeId.
  EXPECT_FALSE(box.HasNodeId);
  EXPECT_EQ(box.NodeIndex, 2u);
}

// The list claims four keys and holds one. The whole key is kept, and the shortage gives a single
// warning placed at the list's own chunk.
TEST(WholeKeyframer, AShortKeyListIsReported) {
  FileBytes file = InTrackNode({C(0xB027, KeyList(0, {{0, {30}}}, 4))});
  auto load = LoadWhole(file);
  const meshpeek::WholeNode& node = load->Whole->Tracks[0].Node;
  EXPECT_EQ(node.HotspotKeyCount, 1u);
  ASSERT_EQ(load->Warnings.size(), 1u);
  EXPECT_EQ(load->Warnings[0].Text, "The list holds fewer whole keys than its count.");
  EXPECT_EQ(load->Warnings[0].ChunkPath, (std::vector<uint16_t>{kMain, kKeyframer, kObjectTrack, 0xB027}));
  // The sum is the chunk's full length: 6 for id and length, 14 for the flags, the two reserved
  // words and the count, and 14 for the one key with its tension.
  EXPECT_EQ(load->Warnings[0].ChunkOffset, FindHeader(file, 0xB027, 6 + 14 + 14));
}

TEST(WholeSettings, TopLevelAndEditorSettings) {
  auto load = LoadWhole(File({C(kMain, {
      C(0x0002, Bytes().U32(3)),
      C(kEditor, {
          C(0x3D3E, Bytes().U32(4)), C(0x0100, Bytes().F32(2.54f)), C(0x1500, Bytes().F32(1).F32(2).F32(3)),
          C(kAmbientColor, {C(kFloatColor, Bytes().F32(0.1f).F32(0.2f).F32(0.3f)), C(0x0013, Bytes().F32(1).F32(1).F32(1))}),
          C(kBackgroundColor, {C(0x0013, Bytes().F32(0.5f).F32(0.5f).F32(0.5f))}), C(0x1201),
          C(0x1100, Bytes().Str("sky_background.tga")), C(0x1101),
          C(0x1300, Bytes().F32(0.4f), {C(kFloatColor, Bytes().F32(1).F32(0).F32(0)), C(kFloatColor, Bytes().F32(0).F32(1).F32(0)),
                                        C(kFloatColor, Bytes().F32(0).F32(0).F32(1)), C(0x0013, Bytes().F32(9).F32(9).F32(9))}),
          C(0x2200, Bytes().F32(1).F32(2).F32(3).F32(4), {C(kFloatColor, Bytes().F32(0.7f).F32(0.7f).F32(0.7f)), C(0x2210)}),
          C(0x2201),
          C(0x2302, Bytes().F32(-1).F32(5).F32(0.5f).U32(0x100001), {C(kFloatColor, Bytes().F32(0).F32(0).F32(1))}),
          C(0x2300, Bytes().F32(1).F32(10).F32(100).F32(90), {C(0x2310)}),
          C(0x1400, Bytes().F32(0.5f)), C(0x1420, Bytes().U16(1024)), C(0x1470),
          C(0x3000, {C(0x3070, Bytes().F32(1).F32(2).F32(3).F32(100).F32(10).F32(20).F32(30))}),
      })})}));
  const meshpeek::WholeSettings& s = load->Whole->Settings;
  EXPECT_TRUE(load->Warnings.empty()) << WarningTexts(load->Warnings);
  EXPECT_EQ(s.Version, 3u);
  EXPECT_EQ(s.MeshVersion, 4u);
  EXPECT_EQ(s.MasterScale, 2.54f);
  EXPECT_EQ(s.ConstructionOrigin.Z, 2.0f);
  EXPECT_EQ(s.AmbientLight.Rgb[1], 0.2f);  // the plain colour
  // The linear colour is kept in its own slot, even though the plain one supplied Rgb.
  EXPECT_EQ(s.AmbientLight.Linear.Chunk, 0x0013);
  EXPECT_EQ(s.Background.Rgb[0], 0.5f);  // only a linear one: that is the colour
  EXPECT_TRUE(s.UseBackground);
  EXPECT_STREQ(s.BackgroundBitmap, "sky_background.tga");
  EXPECT_TRUE(s.UseBitmap);
  EXPECT_TRUE(s.HasGradient);
  EXPECT_EQ(s.GradientMidpoint, 0.4f);
  // Plain colours fill the three gradient entries in file order. Linear ones are counted
  // separately, so the single linear colour goes to entry 0 although it follows the third plain
  // one.
  EXPECT_EQ(s.GradientColors[1].Rgb[1], 1.0f);
  EXPECT_EQ(s.GradientColors[2].Rgb[2], 1.0f);
  EXPECT_EQ(s.GradientColors[0].Linear.Rgb[0], 9.0f);
  EXPECT_TRUE(s.Fog.Present);
  EXPECT_EQ(s.Fog.FarDensity, 4.0f);
  EXPECT_EQ(s.Fog.Color.Rgb[0], 0.7f);
  // Background comes from the empty chunk inside the fog chunk, UseFog from the empty chunk beside
  // it. They are set independently.
  EXPECT_TRUE(s.Fog.Background);
  EXPECT_TRUE(s.UseFog);
  // This value needs more than 16 bits, so a reader that took a word here would lose the upper
  // flag.
  EXPECT_EQ(s.LayerFog.Flags, 0x100001u);
  EXPECT_EQ(s.LayerFog.Color.Rgb[2], 1.0f);
  EXPECT_EQ(s.DistanceCue.FarDimming, 90.0f);
  EXPECT_TRUE(s.DistanceCue.Background);
  EXPECT_EQ(s.LowShadowBias, 0.5f);
  EXPECT_EQ(s.ShadowMapSize, 1024);
  EXPECT_TRUE(s.UseRaytrace);
  // The view lies one level deeper, inside a container. Its own id is kept as the kind of view;
  // width is the fourth float and roll the seventh.
  EXPECT_EQ(s.DefaultView.Chunk, 0x3070);
  EXPECT_EQ(s.DefaultView.Width, 100.0f);
  EXPECT_EQ(s.DefaultView.Roll, 30.0f);
}

// An editor chunk with nothing in it must leave usable defaults: a master scale of 1 rather than
// 0, and presence flags that are false.
TEST(WholeSettings, DefaultsWithoutTheChunks) {
  auto load = LoadWhole(InEditor({}));
  const meshpeek::WholeSettings& s = load->Whole->Settings;
  EXPECT_FALSE(s.HasVersion);
  EXPECT_EQ(s.MasterScale, 1.0f);
  EXPECT_FALSE(s.AmbientLight.Present);
  EXPECT_STREQ(s.BackgroundBitmap, "");
  EXPECT_STREQ(load->Whole->Keyframer.FileName, "");
}

}  // namespace
