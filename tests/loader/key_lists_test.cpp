// Key lists of a track: the list header, the spline values of each key, the
// six kinds of key, and lists that do not fit their chunk or find no track.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "chunk_writer.h"
#include "load_harness.h"

using namespace test3ds;

namespace {

// A track node (an object track) holding `subChunks`; the first sub-chunk
// starts at offset 18, its chunk line is line 3 of the walk.
std::vector<uint8_t> NodeFile(std::vector<Chunk> subChunks) {
  // Each chunk header takes 6 bytes, so main sits at 0, the keyframer at 6, the track at 12 and
  // the first sub-chunk at 18. The offsets and walk indices written out in the tests below depend
  // on this nesting.
  return File({C(kMain, {C(kKeyframer, {C(kObjectTrack, std::move(subChunks))})})});
}

// The start of a key-list body: five header words, the count and its high word.
Bytes KeyList(uint16_t count, uint16_t high = 0, std::array<uint16_t, 5> header = {}) {
  // Left out, `header` is value-initialised, so the five words are zeros and the log shows five
  // times $0. The body built here is 10 + 2 + 2 = 14 bytes long; with the 6-byte chunk header, a
  // list without keys has size 20.
  Bytes b;
  for (uint16_t value : header) b.U16(value);
  return b.U16(count).U16(high);
}

// Appends a position (or scale) key without spline values.
Bytes& PlainKey(Bytes& b, uint32_t frame, float x, float y, float z) {
  // A plain key is 4 + 2 + 12 = 18 bytes, so a one-key list has size 38. The flags word is 0,
  // which means no spline values stand between it and the coordinates. The same Bytes is returned,
  // so calls can be nested or continued with further values.
  return b.U32(frame).U16(0).F32(x).F32(y).F32(z);
}

// The log's lines from line `first` of the walk on.
std::vector<std::string> LinesFrom(const LoadResult& r, size_t first) {
  std::vector<std::string> lines = r.WalkLines();
  // A walk that is too short gives an empty vector, so the comparison in the test fails instead of
  // an iterator running past the end.
  if (first >= lines.size()) return {};
  return std::vector<std::string>(lines.begin() + long(first), lines.end());
}

// Line `index` of the walk; empty when the walk is shorter.
std::string LineAt(const LoadResult& r, size_t index) {
  std::vector<std::string> lines = r.WalkLines();
  return index < lines.size() ? lines[index] : std::string();
}

// The scene's one track; an empty one (after a failed expectation) when it has none.
const meshpeek::Track& OnlyTrack(const LoadResult& r) {
  // Static because the function returns a reference, which must outlive the call. All its counts
  // are 0, so a caller that asserts a key count stops before it indexes a key list.
  static const meshpeek::Track kMissing = {};
  // EXPECT and not ASSERT: the fatal form returns without a value and does not compile in a
  // function that returns something. With more than one track the expectation fails too, and the
  // first track is returned.
  EXPECT_EQ(r.Scene->TrackCount, 1);
  return r.Scene->TrackCount != 0 ? *r.Scene->Tracks[0] : kMissing;
}

// The order of the counts is fixed: position, rotation, scale, morph, FOV, roll. Case::Kind in
// EachKindFillsItsOwnListOfTheTrack is an index into it, so the two must change together.
std::array<uint16_t, 6> CountsOf(const meshpeek::Track& t) {
  return {t.PositionKeyCount, t.RotationKeyCount, t.ScaleKeyCount, t.MorphKeyCount, t.FovKeyCount, t.RollKeyCount};
}

// 158 is what MemoryUsed shows for one track without keys. The tests add the amount of the keys to
// it, for example 158 + 2 * 36 = 230 for two position keys.
constexpr uint32_t kOneTrack = 60 + 94 + 4;  // scene, track, its index entry

}  // namespace

TEST(KeyLists, LogsTheSixtyBytePositionListAtOffsetHundred) {
  // The hide list is 6 + 14 + 3 * 6 = 38 bytes long: its keys have only a frame and flags. That
  // length puts the position list, which follows at 62 + 38, at offset 100.
  Bytes hidden = KeyList(3);
  for (uint32_t frame : {0u, 10u, 20u}) hidden.U32(frame).U16(0);
  Bytes positions = KeyList(2);
  PlainKey(positions, 0, 1.0f, 2.0f, 3.0f);
  // Flag bit 0 announces one spline value, so 0.5 is the tension and the coordinates start after
  // it. This key is 22 bytes long and the list 6 + 14 + 18 + 22 = 60.
  positions.U32(100).U16(1).F32(0.5f).F32(0.0f).F32(-1.5f).F32(0.0f);
  auto file =
      NodeFile({C(kTrackNumber, Bytes().U16(0)), C(kTrackName, Bytes().Str("Box01").U16(0).U16(0).U16(65535)),
                C(kTrackPivot, Bytes().F32(0).F32(0).F32(0)), C(kHideKeys, hidden), C(kPositionKeys, positions)});
  // 18 bytes of outer headers, then 8 for the number, 18 for the name, 18 for the pivot, 38 for
  // the hide keys and 60 for the positions. If this total is off, the offsets 62 and 100 in the
  // expected log cannot hold, so the test stops here.
  ASSERT_EQ(file.size(), 160u);
  LoadResult r = LoadBytes(file);
  EXPECT_TRUE(r.Ok) << r.Log;
  // Ten walk lines come before the hide keys: the three outer chunk lines and those of the number,
  // name and pivot chunks.
  EXPECT_EQ(LinesFrom(r, 10), Converted({
                                  "         ■ Track hide keys chunk ID $B029 at 62, size: 38 bytes.",
                                  "           - Chunk was skipped!",
                                  "         ■ Track position keys chunk ID $B020 at 100, size: 60 bytes.",
                                  "           - Unknown values: $0 $0 $0 $0 $0 ",
                                  "           - Number of position keys: 2",
                                  "           - Unknown value: $0",
                                  "           - Frame 0. Flags: $0",
                                  "             - X:1.000000 Y:3.000000 Z:2.000000",
                                  "           - Frame 100. Flags: $1",
                                  "             - Tension=0.500000",
                                  "             - X:0.000000 Y:0.000000 Z:-1.500000",
                              }));
  const meshpeek::Track& track = OnlyTrack(r);
  ASSERT_EQ(track.PositionKeyCount, 2);
  const meshpeek::PositionKey& first = track.PositionKeys[0];
  EXPECT_EQ(first.Frame, 0);
  EXPECT_EQ(first.X, 1.0f);
  // The second and third coordinates change places on loading: 1, 2, 3 in the chunk becomes X 1, Y
  // 3, Z 2, both in the scene and in the log.
  EXPECT_EQ(first.Y, 3.0f);
  EXPECT_EQ(first.Z, 2.0f);
  EXPECT_EQ(first.Spline.Flags, 0);
  // No flag was set for this key, so its tension reads as 0 and not as some leftover value.
  EXPECT_EQ(first.Spline.Tension, 0.0f);
  const meshpeek::PositionKey& second = track.PositionKeys[1];
  EXPECT_EQ(second.Frame, 100);
  EXPECT_EQ(second.X, 0.0f);
  EXPECT_EQ(second.Y, 0.0f);
  // The -1.5 was written as the second coordinate and so arrives in Z.
  EXPECT_EQ(second.Z, -1.5f);
  EXPECT_EQ(second.Spline.Flags, 1);
  EXPECT_EQ(second.Spline.Tension, 0.5f);
  EXPECT_EQ(second.Spline.EaseFrom, 0.0f);
  EXPECT_EQ(CountsOf(track), (std::array<uint16_t, 6>{2, 0, 0, 0, 0, 0}));  // the hide keys are not kept
  // Two keys at 36 each. The skipped hide list adds nothing, and the tension of the second key
  // does not make that key dearer.
  EXPECT_EQ(r.Scene->MemoryUsed, kOneTrack + 72);
}

TEST(KeyLists, LogsTheHeaderWithItsTrailingBlankAndTheSplineValuesOfEachKey) {
  Bytes positions = KeyList(2);
  // 17 is $11, bits 0 and 4: two values follow, 0.5 for Tension and 1.0 for Ease From. The three
  // bits between them are clear and take nothing from the chunk.
  positions.U32(0).U16(17).F32(0.5f).F32(1.0f).F32(1).F32(2).F32(3);
  // 32 is bit 5, which has no field in SplineParams. Its value must still be read: if it were left
  // in place, 2.25 would be taken for X and the key would end 4 bytes early.
  positions.U32(10).U16(32).F32(2.25f).F32(4).F32(5).F32(6);
  LoadResult r = LoadBytes(NodeFile({C(kPositionKeys, positions)}));
  EXPECT_TRUE(r.Ok) << r.Log;
  EXPECT_EQ(LinesFrom(r, 3), Converted({
                                 "         ■ Track position keys chunk ID $B020 at 18, size: 68 bytes.",
                                 "           - Unknown values: $0 $0 $0 $0 $0 ",
                                 "           - Number of position keys: 2",
                                 "           - Unknown value: $0",
                                 "           - Frame 0. Flags: $11",
                                 "             - Tension=0.500000",
                                 "             - Ease From=1.000000",
                                 "             - X:1.000000 Y:3.000000 Z:2.000000",
                                 "           - Frame 10. Flags: $20",
                                 "             - Unknown Flag = 2.250000",
                                 "             - X:4.000000 Y:6.000000 Z:5.000000",
                             }));
  const meshpeek::Track& track = OnlyTrack(r);
  ASSERT_EQ(track.PositionKeyCount, 2);
  const meshpeek::SplineParams& first = track.PositionKeys[0].Spline;
  EXPECT_EQ(first.Flags, 17);
  EXPECT_EQ(first.Tension, 0.5f);
  // The fields whose bits are clear stay 0, even though a later value was read for this key.
  EXPECT_EQ(first.Continuity, 0.0f);
  EXPECT_EQ(first.Bias, 0.0f);
  EXPECT_EQ(first.EaseTo, 0.0f);
  EXPECT_EQ(first.EaseFrom, 1.0f);
  const meshpeek::SplineParams& second = track.PositionKeys[1].Spline;
  // The flags word is kept whole, with bits that have no stored value. The 2.25 itself appears
  // only in the log.
  EXPECT_EQ(second.Flags, 32);
  EXPECT_EQ(second.Tension, 0.0f);
  EXPECT_EQ(second.EaseFrom, 0.0f);
}

TEST(KeyLists, HeaderValuesAreLoggedInHexadecimal) {
  // The values differ in length to show that the numbers have capital digits and no padding: 10 is
  // logged as $A, not $000A. The count is 0, so only the header words matter here.
  LoadResult r = LoadBytes(NodeFile({C(kPositionKeys, KeyList(0, 0, {0x1234, 0, 0xFFFF, 10, 1}))}));
  EXPECT_EQ(LineAt(r, 4), "           - Unknown values: $1234 $0 $FFFF $A $1 ");
}

TEST(SplineValues, EachSetFlagBitTakesOneValueInBitOrderAndTheFirstFiveAreStored) {
  struct Case {
    uint16_t Flags;
    const char* Hex;
    // One line for each set bit. The loop below also uses the number of lines as the number of
    // spline values to write, so a new case must keep the two equal.
    std::vector<std::string> Lines;  // the key's spline lines
    std::array<float, 5> Stored;     // Tension, Continuity, Bias, EaseTo, EaseFrom
  };
  const std::string at(12, ' ');  // the indentation of the spline and value lines
  const Case cases[] = {
      {0, "0", {}, {0, 0, 0, 0, 0}},
      {8, "8", {at + " - Ease To=1.000000"}, {0, 0, 0, 1, 0}},
      {16, "10", {at + " - Ease From=1.000000"}, {0, 0, 0, 0, 1}},
      {17, "11", {at + " - Tension=1.000000", at + " - Ease From=2.000000"}, {1, 0, 0, 0, 2}},
      {32, "20", {at + " - Unknown Flag = 1.000000"}, {0, 0, 0, 0, 0}},
      {0x8002, "8002", {at + " - Continuity=1.000000", at + " - Unknown Flag = 2.000000"}, {0, 1, 0, 0, 0}},
      {65535,
       "FFFF",
       {at + " - Tension=1.000000", at + " - Continuity=2.000000", at + " - Bias=3.000000", at + " - Ease To=4.000000",
        at + " - Ease From=5.000000", at + " - Unknown Flag = 6.000000", at + " - Unknown Flag = 7.000000",
        at + " - Unknown Flag = 8.000000", at + " - Unknown Flag = 9.000000", at + " - Unknown Flag = 10.000000",
        at + " - Unknown Flag = 11.000000", at + " - Unknown Flag = 12.000000", at + " - Unknown Flag = 13.000000",
        at + " - Unknown Flag = 14.000000", at + " - Unknown Flag = 15.000000", at + " - Unknown Flag = 16.000000"},
       {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Flags);
    Bytes positions = KeyList(1);
    positions.U32(3).U16(c.Flags);
    // The values are 1, 2, 3 and so on in the order of the set bits, which shows which bit took
    // which. For 0x8002, bit 1 gets 1.0 (Continuity) and bit 15 gets 2.0 (an unknown flag).
    for (size_t i = 0; i < c.Lines.size(); ++i) positions.F32(float(i + 1));
    // Distinct coordinates after the spline values reveal a reader that took one too many or too
    // few: with flags 8, a reader that skipped the value would log X as 1 and not 7.
    positions.F32(7).F32(8).F32(9);
    LoadResult r = LoadBytes(NodeFile({C(kPositionKeys, positions)}));
    EXPECT_TRUE(r.Ok) << r.Log;
    std::vector<std::string> expected = {std::string("           - Frame 3. Flags: $") + c.Hex};
    expected.insert(expected.end(), c.Lines.begin(), c.Lines.end());
    expected.push_back(at + " - X:7.000000 Y:9.000000 Z:8.000000");  // the values follow the last spline value
    EXPECT_EQ(LinesFrom(r, 7), expected);
    const meshpeek::Track& track = OnlyTrack(r);
    ASSERT_EQ(track.PositionKeyCount, 1);
    const meshpeek::SplineParams& spline = track.PositionKeys[0].Spline;
    EXPECT_EQ(spline.Flags, c.Flags);
    // Compared in bit order, 0 to 4. For 65535 sixteen values are read, but just the first five
    // reach these fields.
    EXPECT_EQ((std::array<float, 5>{spline.Tension, spline.Continuity, spline.Bias, spline.EaseTo, spline.EaseFrom}),
              c.Stored);
  }
}

TEST(KeyLists, EachKindFillsItsOwnListOfTheTrack) {
  struct Case {
    uint16_t Id;
    Bytes Values;  // the key's own values
    std::vector<std::string> Lines;
    // What one key adds to MemoryUsed, which is not its size in the chunk: a plain position key is
    // 18 bytes there and adds 36.
    uint32_t Amount;  // per key
    int Kind;         // position, rotation, scale, morph, FOV, roll
    // Reads element 0 of the list for its kind, so it may run only after the counts have been
    // asserted.
    std::function<void(const meshpeek::Track&)> Check;
  };
  const Case cases[] = {
      {kPositionKeys,
       Bytes().F32(1).F32(2).F32(3),
       {"         ■ Track position keys chunk ID $B020 at 18, size: 38 bytes.",
        "           - Number of position keys: 1", "             - X:1.000000 Y:3.000000 Z:2.000000"},
       36,
       0,
       [](const meshpeek::Track& t) {
         EXPECT_EQ(t.PositionKeys[0].X, 1.0f);
         EXPECT_EQ(t.PositionKeys[0].Y, 3.0f);
         EXPECT_EQ(t.PositionKeys[0].Z, 2.0f);
       }},
      {kRotationKeys,
       Bytes().F32(1).F32(1).F32(2).F32(3),
       {"         ■ Track rotate keys chunk ID $B021 at 18, size: 42 bytes.", "           - Number of rotation keys: 1",
        "             - Angle: 57.295780 X:1.000000 Y:3.000000 Z:2.000000"},
       56,
       1,
       [](const meshpeek::Track& t) {
         // The scene keeps the angle as read, while the log line for the same key shows it times
         // 180/pi: 1.0 becomes 57.295780.
         EXPECT_EQ(t.RotationKeys[0].Angle, 1.0f);
         EXPECT_EQ(t.RotationKeys[0].AxisX, 1.0f);
         // The axis has the same exchange as positions: 1, 2, 3 is stored as X 1, Y 3, Z 2.
         EXPECT_EQ(t.RotationKeys[0].AxisY, 3.0f);
         EXPECT_EQ(t.RotationKeys[0].AxisZ, 2.0f);
       }},
      {kScaleKeys,
       Bytes().F32(1).F32(2).F32(3),
       {"         ■ Track scale keys chunk ID $B022 at 18, size: 38 bytes.", "           - Number of scale keys: 1",
        "             - X:1.000000 Y:3.000000 Z:2.000000"},
       36,
       2,
       [](const meshpeek::Track& t) {
         EXPECT_EQ(t.ScaleKeys[0].X, 1.0f);
         EXPECT_EQ(t.ScaleKeys[0].Y, 3.0f);
         EXPECT_EQ(t.ScaleKeys[0].Z, 2.0f);
       }},
      {kMorphKeys,
       Bytes().Str("Box02"),
       {"         ■ Track morph keys chunk ID $B026 at 18, size: 32 bytes.", "           - Number of morph keys: 1",
        "             - Object name: Box02"},
       58,
       3,
       [](const meshpeek::Track& t) { EXPECT_STREQ(t.MorphKeys[0].ObjectName, "Box02"); }},
      {kFovKeys,
       Bytes().F32(45.5f),
       {"         ■ Track camera FOV keys chunk ID $B023 at 18, size: 30 bytes.", "           - Number of FOV keys: 1",
        "             - FOV:45.500000"},
       28,
       4,
       [](const meshpeek::Track& t) { EXPECT_EQ(t.FovKeys[0].Fov, 45.5f); }},
      {kRollKeys,
       Bytes().F32(-12.25f),
       {"         ■ Track camera roll keys chunk ID $B024 at 18, size: 30 bytes.",
        "           - Number of roll keys: 1", "             - Roll:-12.250000"},
       28,
       5,
       [](const meshpeek::Track& t) { EXPECT_EQ(t.RollKeys[0].Roll, -12.25f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines[0]);
    Bytes list = KeyList(1);
    list.U32(5).U16(0);
    // Frame and flags are 6 bytes, and with the 14 of the list head and the 6 of the chunk header
    // each size is 26 plus the values: 38 for three floats, 42 for four, 32 for "Box02" with its
    // zero byte, 30 for one float.
    list.Data.insert(list.Data.end(), c.Values.Data.begin(), c.Values.Data.end());
    // The node is an object track: keys go to the current track whatever its type.
    LoadResult r = LoadBytes(NodeFile({C(c.Id, list)}));
    EXPECT_TRUE(r.Ok) << r.Log;
    EXPECT_EQ(LinesFrom(r, 3),
              Converted({c.Lines[0], "           - Unknown values: $0 $0 $0 $0 $0 ", c.Lines[1],
                         "           - Unknown value: $0", "           - Frame 5. Flags: $0", c.Lines[2]}));
    const meshpeek::Track& track = OnlyTrack(r);
    // The whole array is compared, so a key that also landed in a list of another kind fails the
    // test.
    std::array<uint16_t, 6> counts = {};
    counts[size_t(c.Kind)] = 1;
    ASSERT_EQ(CountsOf(track), counts);
    c.Check(track);
    EXPECT_EQ(r.Scene->MemoryUsed, kOneTrack + c.Amount);
  }
}

TEST(KeyLists, KeysKeepFileOrderAndCostThirtySixEach) {
  Bytes positions = KeyList(3);
  PlainKey(positions, 0, 1, 1, 1);
  PlainKey(positions, 50, 2, 2, 2);
  // The frames run 0, 50, 20 on purpose: a loader that sorted the keys by frame would put this one
  // in the middle.
  PlainKey(positions, 20, 3, 3, 3);
  LoadResult r = LoadBytes(NodeFile({C(kPositionKeys, positions)}));
  const meshpeek::Track& track = OnlyTrack(r);
  ASSERT_EQ(track.PositionKeyCount, 3);
  EXPECT_EQ(track.PositionKeys[0].Frame, 0);
  EXPECT_EQ(track.PositionKeys[1].Frame, 50);
  EXPECT_EQ(track.PositionKeys[2].Frame, 20);
  EXPECT_EQ(track.PositionKeys[2].X, 3.0f);
  // Scene, track, three keys at 36 and the index entry make 266, the same number that the summary
  // line of the log must show.
  EXPECT_EQ(r.Scene->MemoryUsed, 60u + 94u + 108u + 4u);
  EXPECT_EQ(r.SummaryLines()[0], LogText(" ■ Memory allocated : 266 bytes."));
}

TEST(KeyLists, OnlyTheLowHalfOfTheFrameIsStoredAndLogged) {
  struct Case {
    uint32_t InFile;
    uint16_t Frame;
  };
  // The frame takes four bytes in the chunk but is kept modulo 65536: 65536 (0x10000) becomes 0,
  // 65537 becomes 1 and 0xFFFFFFFF becomes 65535. No warning stands for the lost half; the value
  // at the limit, 65535, is unchanged.
  const Case cases[] = {{100, 100}, {65535, 65535}, {65536, 0}, {65537, 1}, {0xFFFFFFFF, 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.InFile);
    Bytes positions = KeyList(1);
    PlainKey(positions, c.InFile, 0, 0, 0);
    LoadResult r = LoadBytes(NodeFile({C(kPositionKeys, positions)}));
    EXPECT_EQ(LineAt(r, 7), "           - Frame " + std::to_string(c.Frame) + ". Flags: $0");
    ASSERT_EQ(OnlyTrack(r).PositionKeyCount, 1);
    EXPECT_EQ(OnlyTrack(r).PositionKeys[0].Frame, c.Frame);
  }
}

TEST(KeyLists, RotationAnglesAreStoredAsReadAndLoggedInDegrees) {
  struct Case {
    uint32_t AngleBits;
    const char* Line;
  };
  // The last three angles are chosen so that the sixth decimal depends on how the degrees are
  // computed. A conversion rewritten with plain doubles, or with 180/pi as one factor, would still
  // pass the first four rows and fail these.
  const Case cases[] = {
      {0x3FC90FDB, "             - Angle: 90.000003 X:0.000000 Y:1.000000 Z:0.000000"},  // 1.5707964
      {0x3F800000, "             - Angle: 57.295780 X:0.000000 Y:1.000000 Z:0.000000"},  // 1.0
      {0xBF800000, "             - Angle: -57.295780 X:0.000000 Y:1.000000 Z:0.000000"},
      {0x00000000, "             - Angle: 0.000000 X:0.000000 Y:1.000000 Z:0.000000"},
      // 32769.65625 and 32805.62890625: degrees computed with doubles end in 219 and 601
      {0x470001A8, "             - Angle: 1877562.999220 X:0.000000 Y:1.000000 Z:0.000000"},
      {0x470025A1, "             - Angle: 1879624.080600 X:0.000000 Y:1.000000 Z:0.000000"},
      // 100594.0703125: multiplying by 180/pi taken as one factor ends in 949
      {0x47C47909, "             - Angle: 5763615.672948 X:0.000000 Y:1.000000 Z:0.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    Bytes rotations = KeyList(1);
    // The angle is written as a bit pattern, so no rounding of a decimal literal can alter the
    // input. The axis 0, 0, 1 comes back as Y = 1 through the exchange of the last two
    // coordinates.
    rotations.U32(0).U16(0).F32Bits(c.AngleBits).F32(0).F32(0).F32(1);
    LoadResult r = LoadBytes(NodeFile({C(kRotationKeys, rotations)}));
    EXPECT_EQ(LinesFrom(r, 8), std::vector<std::string>{c.Line});
    const meshpeek::Track& track = OnlyTrack(r);
    ASSERT_EQ(track.RotationKeyCount, 1);
    const meshpeek::RotationKey& key = track.RotationKeys[0];
    uint32_t bits;
    // Copying the bytes allows an exact comparison of the stored float. Comparing as floats would
    // let -0.0 pass for 0.0.
    std::memcpy(&bits, &key.Angle, 4);
    EXPECT_EQ(bits, c.AngleBits);
    EXPECT_EQ(key.AxisX, 0.0f);
    EXPECT_EQ(key.AxisY, 1.0f);
    EXPECT_EQ(key.AxisZ, 0.0f);
  }
}

TEST(KeyLists, MorphNamesAreCutToThirtyTwoAndAnEmptyOneIsTheDummyName) {
  struct Case {
    std::string InFile;
    std::string Stored;
  };
  // The long name has 40 letters; the first 32 are the 26 capitals and a to f. The cut and the
  // replacement of an empty name apply to the log as well as to the scene.
  const Case cases[] = {
      {"Box02", "Box02"},
      {"", "$DUMMY$"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.InFile);
    Bytes morphs = KeyList(2);
    // The name is written in full. The reader has to move past all 40 letters and the zero byte,
    // not just the 32 it keeps, or the second key would start inside the name.
    morphs.U32(1).U16(0).Str(c.InFile);
    morphs.U32(2).U16(0).Str("Next");  // read from right after the whole first name
    LoadResult r = LoadBytes(NodeFile({C(kMorphKeys, morphs)}));
    EXPECT_TRUE(r.Ok) << r.Log;
    EXPECT_EQ(LinesFrom(r, 7),
              (std::vector<std::string>{"           - Frame 1. Flags: $0", "             - Object name: " + c.Stored,
                                        "           - Frame 2. Flags: $0", "             - Object name: Next"}));
    const meshpeek::Track& track = OnlyTrack(r);
    ASSERT_EQ(track.MorphKeyCount, 2);
    EXPECT_STREQ(track.MorphKeys[0].ObjectName, c.Stored.c_str());
    EXPECT_STREQ(track.MorphKeys[1].ObjectName, "Next");
    // A morph key adds 58 whatever the length of its name: 158 + 116 = 274 in all three cases.
    EXPECT_EQ(r.Scene->MemoryUsed, kOneTrack + 2 * 58);
  }
}

TEST(KeyLists, CountZeroLogsTheHeadLinesAndLeavesTheListEmpty) {
  LoadResult r = LoadBytes(NodeFile({C(kRollKeys, KeyList(0))}));
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(LinesFrom(r, 3), Converted({"         ■ Track camera roll keys chunk ID $B024 at 18, size: 20 bytes.",
                                        "           - Unknown values: $0 $0 $0 $0 $0 ",
                                        "           - Number of roll keys: 0", "           - Unknown value: $0"}));
  EXPECT_EQ(OnlyTrack(r).RollKeyCount, 0);
  // An empty list leaves a null pointer and not an array of no elements, so code that reads keys
  // must go by the count.
  EXPECT_EQ(OnlyTrack(r).RollKeys, nullptr);
  EXPECT_EQ(r.Scene->MemoryUsed, kOneTrack);
}

TEST(KeyLists, HighWordOfTheCountIsOnlyLogged) {
  // Were the two words joined to one number, the count would be 65536 + 2 = 65538, and the two
  // keys present would bring the warning about fewer whole keys. A load without damage shows that
  // 2 is the count used.
  Bytes fov = KeyList(2, 1);
  fov.U32(0).U16(0).F32(30);
  fov.U32(9).U16(0).F32(60);
  LoadResult r = LoadBytes(NodeFile({C(kFovKeys, fov)}));
  EXPECT_TRUE(r.Ok) << r.Log;
  EXPECT_EQ(LinesFrom(r, 5),
            (std::vector<std::string>{"           - Number of FOV keys: 2", "           - Unknown value: $1",
                                      "           - Frame 0. Flags: $0", "             - FOV:30.000000",
                                      "           - Frame 9. Flags: $0", "             - FOV:60.000000"}));
  ASSERT_EQ(OnlyTrack(r).FovKeyCount, 2);
  EXPECT_EQ(OnlyTrack(r).FovKeys[1].Fov, 60.0f);
  EXPECT_EQ(r.Scene->MemoryUsed, kOneTrack + 2 * 28);
}

TEST(KeyLists, SecondListOfAKindReplacesTheFirstAndBothAreCounted) {
  struct Case {
    const char* What;
    uint16_t SecondCount;
  };
  // The empty second list is a case of its own: it must clear the three keys already stored, not
  // be passed over as having nothing to store.
  const Case cases[] = {{"second list of one key", 1}, {"second list empty", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Bytes first = KeyList(3);
    for (uint32_t frame : {0u, 1u, 2u}) PlainKey(first, frame, 1, 1, 1);
    Bytes second = KeyList(c.SecondCount);
    if (c.SecondCount == 1) PlainKey(second, 7, 2, 3, 4);
    LoadResult r = LoadBytes(NodeFile({C(kScaleKeys, first), C(kScaleKeys, second)}));
    EXPECT_TRUE(r.Ok) << r.Log;
    const meshpeek::Track& track = OnlyTrack(r);
    ASSERT_EQ(track.ScaleKeyCount, c.SecondCount);
    if (c.SecondCount == 0) {
      EXPECT_EQ(track.ScaleKeys, nullptr);
    } else {
      EXPECT_EQ(track.ScaleKeys[0].Frame, 7);
      EXPECT_EQ(track.ScaleKeys[0].X, 2.0f);
      EXPECT_EQ(track.ScaleKeys[0].Y, 4.0f);
      EXPECT_EQ(track.ScaleKeys[0].Z, 3.0f);
    }
    // The amount of the replaced list is not taken back: 158 + 108 + 36 = 302 with one new key,
    // and 266 when the second list is empty.
    EXPECT_EQ(r.Scene->MemoryUsed, kOneTrack + 3 * 36 + c.SecondCount * 36u);
  }
}

TEST(KeyLists, HideKeysAreSkippedAndLeaveTheTrackUnchanged) {
  Bytes hidden = KeyList(2);
  // Two hide keys of 6 bytes each give 6 + 14 + 12 = 32 bytes. The content is well formed, so the
  // skipping does not come from damage.
  hidden.U32(0).U16(0).U32(10).U16(0);
  LoadResult r = LoadBytes(NodeFile({C(kHideKeys, hidden)}));
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(LinesFrom(r, 3), Converted({"         ■ Track hide keys chunk ID $B029 at 18, size: 32 bytes.",
                                        "           - Chunk was skipped!"}));
  const meshpeek::Track& track = OnlyTrack(r);
  EXPECT_EQ(CountsOf(track), (std::array<uint16_t, 6>{}));
  EXPECT_EQ(track.PositionKeys, nullptr);
  EXPECT_EQ(track.RotationKeys, nullptr);
  EXPECT_EQ(track.ScaleKeys, nullptr);
  EXPECT_EQ(track.MorphKeys, nullptr);
  EXPECT_EQ(track.FovKeys, nullptr);
  EXPECT_EQ(track.RollKeys, nullptr);
  EXPECT_EQ(r.Scene->MemoryUsed, kOneTrack);
}

TEST(KeyLists, ListBeforeAnyTrackIsLoggedStoresNothingAndDamagesTheLoad) {
  Bytes positions = KeyList(1);
  PlainKey(positions, 4, 1, 2, 3);
  LoadResult r = LoadBytes(File({C(kMain, {C(kKeyframer, {C(kPositionKeys, positions)})})}));
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, 6u);
  // The keys are read and logged in full before the warning, which comes last. The missing track
  // prevents the storing, not the reading.
  EXPECT_EQ(LinesFrom(r, 2), Converted({"     ■ Track position keys chunk ID $B020 at 12, size: 38 bytes.",
                                        "       - Unknown values: $0 $0 $0 $0 $0 ",
                                        "       - Number of position keys: 1", "       - Unknown value: $0",
                                        "       - Frame 4. Flags: $0", "         - X:1.000000 Y:3.000000 Z:2.000000",
                                        "       - WARNING! No track to hold this chunk."}));
  EXPECT_EQ(r.Scene->TrackCount, 0);
  // 60 is the scene alone: keys that found no track are not counted, unlike those of a list that
  // was stored and later replaced.
  EXPECT_EQ(r.Scene->MemoryUsed, 60u);
}

TEST(KeyLists, OnlyKeysWhollyInsideTheChunkAreTaken) {
  struct Case {
    const char* What;
    uint16_t Id;
    Bytes Body;
    std::vector<std::string> Lines;  // after the header line
    // Keys that must be stored. The memory check multiplies this by Amount, so the amount follows
    // the whole keys and not the count in the list head: for 65535 announced and two present it is
    // 2 * 36.
    uint16_t Kept;
    uint32_t Amount;
  };
  const std::string h = "           - ";
  const std::string v = "             - ";
  const std::string fewer = h + "WARNING! The list holds fewer whole keys than its count.";
  Bytes twoOfMany = KeyList(65535);
  PlainKey(PlainKey(twoOfMany, 1, 1, 1, 1), 2, 2, 2, 2);
  Bytes allFlags = KeyList(2);
  // The second key announces sixteen spline values, 64 bytes, but only 12 bytes are left. None of
  // it may be logged, not even its frame line, although frame and flags are complete.
  PlainKey(allFlags, 1, 1, 1, 1).U32(2).U16(0xFFFF).F32(2).F32(2).F32(2);
  Bytes cutFrame = KeyList(2);
  // Three of the four bytes of the second frame number are there.
  PlainKey(cutFrame, 1, 1, 1, 1).U16(2).U8(0);
  Bytes cutSpline = KeyList(1);
  // Flag bit 0 announces a float, of which only two bytes are present. No key is kept, so this
  // case expects no memory for the list.
  cutSpline.U32(1).U16(1).U16(0);
  Bytes noName = KeyList(2);
  // Raw adds no zero byte, so the name has no end inside the chunk. A reader that searched on for
  // one would run into the sibling chunk.
  noName.U32(1).U16(0).Str("A").U32(2).U16(0).Raw("Box");
  Bytes noFov = KeyList(1);
  // Frame and flags are complete and the chunk ends exactly where the value should begin.
  noFov.U32(1).U16(0);
  // The last row stops after the five header words. The missing count and high word are logged as
  // 0, and the warning is another one, since no count was there to fall short of.
  const Case cases[] = {
      {"count 65535, two keys",
       kPositionKeys,
       twoOfMany,
       {h + "Number of position keys: 65535", h + "Unknown value: $0", h + "Frame 1. Flags: $0",
        v + "X:1.000000 Y:1.000000 Z:1.000000", h + "Frame 2. Flags: $0", v + "X:2.000000 Y:2.000000 Z:2.000000",
        fewer},
       2,
       36},
      {"flags announce more values than the key holds",
       kPositionKeys,
       allFlags,
       {h + "Number of position keys: 2", h + "Unknown value: $0", h + "Frame 1. Flags: $0",
        v + "X:1.000000 Y:1.000000 Z:1.000000", fewer},
       1,
       36},
      {"frame cut off",
       kPositionKeys,
       cutFrame,
       {h + "Number of position keys: 2", h + "Unknown value: $0", h + "Frame 1. Flags: $0",
        v + "X:1.000000 Y:1.000000 Z:1.000000", fewer},
       1,
       36},
      {"spline value cut off",
       kRotationKeys,
       cutSpline,
       {h + "Number of rotation keys: 1", h + "Unknown value: $0", fewer},
       0,
       56},
      {"morph name without its zero byte",
       kMorphKeys,
       noName,
       {h + "Number of morph keys: 2", h + "Unknown value: $0", h + "Frame 1. Flags: $0", v + "Object name: A", fewer},
       1,
       58},
      {"FOV value missing", kFovKeys, noFov, {h + "Number of FOV keys: 1", h + "Unknown value: $0", fewer}, 0, 28},
      {"no count at all",
       kRollKeys,
       Bytes().Fill(10, 0),
       {h + "Number of roll keys: 0", h + "Unknown value: $0", h + "WARNING! Chunk ends before its data."},
       0,
       28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The sibling after the list shows that no key is read from beyond its chunk.
    LoadResult r = LoadBytes(NodeFile({C(c.Id, c.Body), C(kTrackNumber, Bytes().U16(0))}));
    // The load is reported as damaged in each case, yet the scene is there and keeps the whole
    // keys.
    EXPECT_EQ(r.Error, 6u);
    std::vector<std::string> expected = c.Lines;
    // The sibling must begin right after the damaged list: 18, plus 6 for the list's header, plus
    // its body. For the case without a FOV value that is 18 + 6 + 20 = 44.
    expected.push_back(LogText("         ■ Track number chunk ID $B030 at " +
                               std::to_string(18 + 6 + c.Body.Data.size()) + ", size: 8 bytes."));
    expected.push_back(h + "Track number: 0");
    EXPECT_EQ(LinesFrom(r, 5), expected);
    const meshpeek::Track& track = OnlyTrack(r);
    std::array<uint16_t, 6> counts = CountsOf(track);
    // Only the sum is compared. The expected log lines already tell the kind, and the sum shows
    // that no other list received a key.
    EXPECT_EQ(counts[0] + counts[1] + counts[2] + counts[3] + counts[4] + counts[5], c.Kept);
    EXPECT_EQ(r.Scene->MemoryUsed, kOneTrack + c.Kept * c.Amount);
  }
}

namespace {

// Fields that were not set are printed too, so a value stored in the wrong field changes the text.
// std::to_string gives six decimals, so smaller differences do not show.
std::string SplineText(const meshpeek::SplineParams& s) {
  return " flags " + std::to_string(s.Flags) + " " + std::to_string(s.Tension) + " " + std::to_string(s.Continuity) +
         " " + std::to_string(s.Bias) + " " + std::to_string(s.EaseTo) + " " + std::to_string(s.EaseFrom);
}

// Every keyframer field of the scene, one line per record.
std::string KeyframerText(const meshpeek::Scene& scene) {
  std::string text = "frames " + std::to_string(scene.StartFrame) + " " + std::to_string(scene.EndFrame) + " " +
                     std::to_string(scene.FrameCount) + "\n";
  // Follows the linked list from FirstTrack, while OnlyTrack goes through the Tracks index. The
  // text therefore depends on the order of the links as well as on the contents.
  for (const meshpeek::Track* t = scene.FirstTrack; t != nullptr; t = t->Next) {
    text += std::string("track ") + t->Name + " " + std::to_string(t->TrackNumber) + " " + std::to_string(t->Parent) +
            " " + std::to_string(t->TrackType) + " " + std::to_string(t->Pivot.X) + " " + std::to_string(t->Pivot.Y) +
            " " + std::to_string(t->Pivot.Z) + "\n";
    // The loops go by the counts alone, so a list with count 0 and a null pointer is not touched.
    for (uint16_t i = 0; i < t->PositionKeyCount; ++i) {
      const meshpeek::PositionKey& k = t->PositionKeys[i];
      text += "position " + std::to_string(k.Frame) + " " + std::to_string(k.X) + " " + std::to_string(k.Y) + " " +
              std::to_string(k.Z) + SplineText(k.Spline) + "\n";
    }
    for (uint16_t i = 0; i < t->RotationKeyCount; ++i) {
      const meshpeek::RotationKey& k = t->RotationKeys[i];
      text += "rotation " + std::to_string(k.Frame) + " " + std::to_string(k.Angle) + " " + std::to_string(k.AxisX) +
              " " + std::to_string(k.AxisY) + " " + std::to_string(k.AxisZ) + SplineText(k.Spline) + "\n";
    }
    for (uint16_t i = 0; i < t->ScaleKeyCount; ++i) {
      const meshpeek::ScaleKey& k = t->ScaleKeys[i];
      text += "scale " + std::to_string(k.Frame) + " " + std::to_string(k.X) + " " + std::to_string(k.Y) + " " +
              std::to_string(k.Z) + SplineText(k.Spline) + "\n";
    }
    for (uint16_t i = 0; i < t->MorphKeyCount; ++i) {
      const meshpeek::MorphKey& k = t->MorphKeys[i];
      text += "morph " + std::to_string(k.Frame) + " " + k.ObjectName + SplineText(k.Spline) + "\n";
    }
    for (uint16_t i = 0; i < t->FovKeyCount; ++i) {
      const meshpeek::FovKey& k = t->FovKeys[i];
      text += "fov " + std::to_string(k.Frame) + " " + std::to_string(k.Fov) + SplineText(k.Spline) + "\n";
    }
    for (uint16_t i = 0; i < t->RollKeyCount; ++i) {
      const meshpeek::RollKey& k = t->RollKeys[i];
      text += "roll " + std::to_string(k.Frame) + " " + std::to_string(k.Roll) + SplineText(k.Spline) + "\n";
    }
  }
  return text;
}

}  // namespace

TEST(KeyLists, TheSceneIsTheSameWithTheLogSwitchedOff) {
  auto key = [](uint32_t frame) {
    // 0x1F sets the five bits that have fields, with a different value for each, so a lost or
    // exchanged spline value shows in the text.
    return Bytes().U32(frame).U16(0x1F).F32(0.1f).F32(0.2f).F32(0.3f).F32(0.4f).F32(0.5f);
  };
  auto list = [](Bytes keyStart, const Bytes& values) {
    // One key per list: the head with count 1, then frame, flags and spline values, then the
    // values of the kind, in the order the loader reads them.
    Bytes body = KeyList(1);
    body.Data.insert(body.Data.end(), keyStart.Data.begin(), keyStart.Data.end());
    body.Data.insert(body.Data.end(), values.Data.begin(), values.Data.end());
    return body;
  };
  // One track holds a list of each of the six kinds, with frames 1 to 6, so every loop of
  // KeyframerText has something to print.
  auto file = File({C(
      kMain,
      {C(kKeyframer,
         {C(kFramesInfo, Bytes().U32(3).U32(70000)),
          C(kCameraTrack,
            {C(kTrackNumber, Bytes().U16(0)), C(kTrackName, Bytes().Str("Cam").U16(1).U16(2).U16(3)),
             C(kTrackPivot, Bytes().F32(1).F32(2).F32(3)), C(kPositionKeys, list(key(1), Bytes().F32(4).F32(5).F32(6))),
             C(kRotationKeys, list(key(2), Bytes().F32(1).F32(0).F32(0).F32(1))),
             C(kScaleKeys, list(key(3), Bytes().F32(7).F32(8).F32(9))),
             C(kMorphKeys, list(key(4), Bytes().Str("Other"))), C(kFovKeys, list(key(5), Bytes().F32(45))),
             C(kRollKeys, list(key(6), Bytes().F32(-3)))})})})});
  // This load has to come first: the test writes no input.3ds of its own, and the quiet load below
  // reads the one left by LoadBytes.
  LoadResult logged = LoadBytes(file);
  ASSERT_TRUE(logged.Ok) << logged.Log;
  meshpeek::SetLogFile3DS(nullptr);
  meshpeek::Scene* quiet = nullptr;
  bool ok = meshpeek::Load3DS(quiet, "input.3ds");
  // The log name is a setting that outlasts the call. It is put back before the result is
  // asserted, because a failed ASSERT leaves the test at once and later tests would then run
  // without a log.
  meshpeek::SetLogFile3DS("3dsload.log");
  ASSERT_TRUE(ok);
  std::string text = KeyframerText(*logged.Scene);
  // One line for the frames, one for the track and six for the keys. Without this check, two
  // scenes that both lost their keys would compare as equal.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
  EXPECT_EQ(KeyframerText(*quiet), text);
  // Compared separately because KeyframerText does not print it: the accounting must not depend on
  // the log either.
  EXPECT_EQ(quiet->MemoryUsed, logged.Scene->MemoryUsed);
  // A scene obtained from Load3DS directly belongs to the caller and is released with Free3DS.
  meshpeek::Free3DS(quiet);
}
