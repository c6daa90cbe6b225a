// The keyframer section: frame range, track nodes with their name, number and
// pivot, the links from cameras and objects to tracks, the chunks that find no
// track, and the keyframer data of real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "chunk_writer.h"
#include "load_harness.h"

using namespace test3ds;

namespace {

// The main and keyframer headers take six bytes each, so the first child starts at offset 12. The
// chunk lines expected in the tests below count from there.
std::vector<uint8_t> KeyframerFile(std::vector<Chunk> children) {
  return File({C(kMain, {C(kKeyframer, std::move(children))})});
}

// A node without sub-chunks is just its six-byte header, which the offsets and sizes in the tests
// rely on.
Chunk Node(std::vector<Chunk> subChunks = {}, uint16_t id = kObjectTrack) { return C(id, std::move(subChunks)); }

Chunk FramesInfo(uint32_t start, uint32_t end) { return C(kFramesInfo, Bytes().U32(start).U32(end)); }

// The parent comes before the two flag words in the argument list but after them in the chunk,
// because most callers set only the parent. For "Box01" the chunk takes 6 header bytes, 6 for the
// name with its zero, and 6 for the three words: 18.
Chunk TrackName(const std::string& name, uint16_t parent = 0, uint16_t first = 0, uint16_t second = 0) {
  return C(kTrackName, Bytes().Str(name).U16(first).U16(second).U16(parent));
}

Chunk TrackNumber(uint16_t number) { return C(kTrackNumber, Bytes().U16(number)); }

// The values are written in file order. The loader exchanges the second and third, so
// TrackPivot(1, 2, 3) is expected back as X 1, Y 3, Z 2, both in the log and in the track.
Chunk TrackPivot(float x, float y, float z) { return C(kTrackPivot, Bytes().F32(x).F32(y).F32(z)); }

// One position key at frame 0 with no spline values.
Chunk OnePositionKey(float x, float y, float z) {
  // After ten zero bytes come the count 1 and a zero word, then the frame as 32 bits, a zero word
  // that announces no spline values, and the three floats in file order.
  return C(kPositionKeys, Bytes().Fill(10, 0).U16(1).U16(0).U32(0).U16(0).F32(x).F32(y).F32(z));
}

// The log's lines from line `first` of the walk on.
std::vector<std::string> LinesFrom(const LoadResult& r, size_t first) {
  std::vector<std::string> lines = r.WalkLines();
  // Without this check an iterator past the end would be formed when the log is shorter than
  // expected. An empty result makes the caller's comparison fail cleanly instead.
  if (first >= lines.size()) return {};
  return std::vector<std::string>(lines.begin() + long(first), lines.end());
}

// The track at `position`; an empty one (after a failed expectation) when there is none.
const meshpeek::Track& TrackAt(const LoadResult& r, uint16_t position) {
  // Static, because the function returns a reference that has to stay valid after the call.
  static const meshpeek::Track kMissing = {};
  // EXPECT rather than ASSERT: the ASSERT macros return without a value and so can't be used in a
  // function that returns one. The test goes on with the empty track and reports its further
  // mismatches.
  EXPECT_LT(position, r.Scene->TrackCount);
  return position < r.Scene->TrackCount ? *r.Scene->Tracks[position] : kMissing;
}

}  // namespace

TEST(TrackNodes, LogsTheSeventySixByteExampleAndFillsTheTrack) {
  // The 76 bytes are two headers of 6, frames info of 14 and a node of 50. The node is made of its
  // own header of 6, the number chunk of 8, and the name and pivot chunks of 18 each.
  auto file = KeyframerFile(
      {FramesInfo(0, 100), Node({TrackNumber(0), TrackName("Box01", 65535, 16384, 0), TrackPivot(1.0f, 2.0f, 3.0f)})});
  ASSERT_EQ(file.size(), 76u);
  LoadResult r = LoadBytes(file);
  EXPECT_TRUE(r.Ok) << r.Log;
  // The flags are logged as "$0" followed by the hex value, so 16384 shows as $04000 and zero as
  // $00. Lines inside the node are indented deeper than those at the keyframer level.
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 76 bytes.",
                               "   ■ Keyframer chunk ID $B000 at 6, size: 70 bytes.",
                               "     ■ Frames info chunk ID $B008 at 12, size: 14 bytes.",
                               "       - Start : 0. frame",
                               "       - End   : 100. frame",
                               "       - Length: 100 frames",
                               "     ■ Object track info chunk ID $B002 at 26, size: 50 bytes.",
                               "         ■ Track number chunk ID $B030 at 32, size: 8 bytes.",
                               "           - Track number: 0",
                               "         ■ Track name chunk ID $B010 at 40, size: 18 bytes.",
                               "           - Track name: Box01",
                               "           - Track name data: Flags $04000, $00, Parent 65535",
                               "         ■ Track pivot point chunk ID $B013 at 58, size: 18 bytes.",
                               "           - Track pivot point:  X:1.000000 Y:3.000000 Z:2.000000",
                           }));
  ASSERT_EQ(r.Scene->TrackCount, 1);
  const meshpeek::Track& track = TrackAt(r, 0);
  // The scene offers its tracks in two ways, as the array Tracks and as a list from FirstTrack
  // through Next. Both must lead to the same objects.
  EXPECT_EQ(r.Scene->FirstTrack, &track);
  EXPECT_EQ(track.Next, nullptr);
  EXPECT_EQ(track.TrackType, meshpeek::kObjectTrack);
  EXPECT_STREQ(track.Name, "Box01");
  EXPECT_EQ(track.TrackNumber, 0);
  EXPECT_EQ(track.Parent, 65535);
  EXPECT_EQ(track.Pivot.X, 1.0f);
  EXPECT_EQ(track.Pivot.Y, 3.0f);
  EXPECT_EQ(track.Pivot.Z, 2.0f);
  EXPECT_EQ(track.PositionKeyCount, 0);
  EXPECT_EQ(track.PositionKeys, nullptr);
  EXPECT_EQ(r.Scene->StartFrame, 0);
  EXPECT_EQ(r.Scene->EndFrame, 100);
  EXPECT_EQ(r.Scene->FrameCount, 100);
  // The count is a fixed 60 for the scene, plus 94 and 4 for each track. Name, number and pivot
  // add nothing, as the tests with empty nodes expect the same sum.
  EXPECT_EQ(r.Scene->MemoryUsed, 60u + 94u + 4u);
}

// Start and end are cut to 16 bits before the length is taken. 70000 becomes 70000 - 65536 = 4464.
// In the last case 65537 becomes 1, and the length is 65535 - 1 = 65534, where the full values
// would have given 2.
TEST(FramesInfo, StoresTheLowHalvesAndTheAbsoluteLength) {
  struct Case {
    uint32_t Start, End;
    uint16_t StartFrame, EndFrame, FrameCount;
    std::vector<std::string> Lines;
  };
  // clang-format off
  const Case cases[] = {
      {0, 100, 0, 100, 100,
       {"       - Start : 0. frame", "       - End   : 100. frame", "       - Length: 100 frames"}},
      {100, 0, 100, 0, 100,
       {"       - Start : 100. frame", "       - End   : 0. frame", "       - Length: 100 frames"}},
      {0, 70000, 0, 4464, 4464,
       {"       - Start : 0. frame", "       - End   : 4464. frame", "       - Length: 4464 frames"}},
      {65537, 65535, 1, 65535, 65534,
       {"       - Start : 1. frame", "       - End   : 65535. frame", "       - Length: 65534 frames"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Start) + ".." + std::to_string(c.End));
    LoadResult r = LoadBytes(KeyframerFile({FramesInfo(c.Start, c.End)}));
    EXPECT_TRUE(r.Ok);
    // Skips the chunk lines of main, keyframer and frames info, which leaves the three value
    // lines.
    EXPECT_EQ(LinesFrom(r, 3), c.Lines);
    EXPECT_EQ(r.Scene->StartFrame, c.StartFrame);
    EXPECT_EQ(r.Scene->EndFrame, c.EndFrame);
    EXPECT_EQ(r.Scene->FrameCount, c.FrameCount);
  }
}

TEST(FramesInfo, SecondChunkOverwritesTheRange) {
  LoadResult r = LoadBytes(KeyframerFile({FramesInfo(10, 20), FramesInfo(5, 50)}));
  EXPECT_EQ(r.Scene->StartFrame, 5);
  EXPECT_EQ(r.Scene->EndFrame, 50);
  EXPECT_EQ(r.Scene->FrameCount, 45);
}

TEST(TrackNodes, EachNodeKindMakesOneTrackOfItsTypeAndLogsOnlyItsChunkLine) {
  // The types are single bits in the order of the chunk ids, from 1 for $B002 to 32 for $B007.
  // ReadLoggedTracks builds them the same way with a shift.
  struct Case {
    uint16_t Id;
    const char* ChunkLine;
    uint8_t Type;
  };
  const Case cases[] = {
      {kObjectTrack, "     ■ Object track info chunk ID $B002 at 12, size: 6 bytes.", 1},
      {kCameraTrack, "     ■ Camera position track info chunk ID $B003 at 12, size: 6 bytes.", 2},
      {kCameraTargetTrack, "     ■ Camera target track info chunk ID $B004 at 12, size: 6 bytes.", 4},
      {kSpotlightTrack, "     ■ Spotlight(?) position track info chunk ID $B005 at 12, size: 6 bytes.", 8},
      {kSpotlightTargetTrack, "     ■ Spotlight(?) target position track info chunk ID $B006 at 12, size: 6 bytes.",
       16},
      {kOmnilightTrack, "     ■ Omnilight(?) positition track info chunk ID $B007 at 12, size: 6 bytes.", 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ChunkLine);
    LoadResult r = LoadBytes(KeyframerFile({Node({}, c.Id)}));
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.WalkLines(), Converted({" ■ Main chunk ID $4D4D at 0, size: 18 bytes.",
                                        "   ■ Keyframer chunk ID $B000 at 6, size: 12 bytes.", c.ChunkLine}));
    ASSERT_EQ(r.Scene->TrackCount, 1);
    EXPECT_EQ(r.Scene->FirstTrack, r.Scene->Tracks[0]);
    EXPECT_EQ(TrackAt(r, 0).TrackType, c.Type);
    // A node with no name chunk keeps an empty name. "$DUMMY$" is stored only when a name chunk is
    // there and its text is empty.
    EXPECT_STREQ(TrackAt(r, 0).Name, "");
    EXPECT_EQ(TrackAt(r, 0).TrackNumber, 0);
    EXPECT_EQ(TrackAt(r, 0).Parent, 0);
    EXPECT_EQ(r.Scene->MemoryUsed, 60u + 94u + 4u);
  }
}

// The three nodes are of different kinds on purpose: they share one list and one array, and
// neither sorts or groups them by type.
TEST(TrackNodes, TracksKeepFileOrderAndEachCostsNinetyFour) {
  LoadResult r = LoadBytes(KeyframerFile(
      {Node({TrackName("A")}, kCameraTrack), Node({TrackName("B")}), Node({TrackName("C")}, kOmnilightTrack)}));
  ASSERT_EQ(r.Scene->TrackCount, 3);
  EXPECT_STREQ(r.Scene->FirstTrack->Name, "A");
  EXPECT_STREQ(r.Scene->FirstTrack->Next->Name, "B");
  EXPECT_STREQ(r.Scene->FirstTrack->Next->Next->Name, "C");
  EXPECT_EQ(r.Scene->FirstTrack->Next->Next->Next, nullptr);
  // Checks the array as well as the list walked above; 'A' + i yields the expected names A, B and
  // C.
  for (uint16_t i = 0; i < 3; ++i) EXPECT_STREQ(TrackAt(r, i).Name, std::string(1, char('A' + i)).c_str());
  EXPECT_EQ(r.Scene->MemoryUsed, 60u + 3 * 94u + 3 * 4u);
}

// The tested node is the third, so its position is 2. Number 2 agrees and logs nothing more, while
// 5 adds the warning with the true position. In both cases the number from the file is stored.
TEST(TrackNumber, WarnsWhenTheNumberIsNotThePositionOfTheTrackButKeepsIt) {
  struct Case {
    uint16_t Number;
    std::vector<std::string> Lines;
  };
  const Case cases[] = {
      {2, {"           - Track number: 2"}},
      {5, {"           - Track number: 5", "           - WARNING! TRACK CHUNK MISSED! TRUE TRACK NUMBER:2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Number);
    LoadResult r = LoadBytes(KeyframerFile({Node(), Node(), Node({TrackNumber(c.Number)})}));
    EXPECT_TRUE(r.Ok);  // the line is only a note: the load stays OK
    // The two empty nodes before it take 6 bytes each, so the third starts at 12 + 6 + 6 = 24. Its
    // size is its header of 6 plus the number chunk of 8.
    std::vector<std::string> expected = Converted({"     ■ Object track info chunk ID $B002 at 24, size: 14 bytes.",
                                                   "         ■ Track number chunk ID $B030 at 30, size: 8 bytes."});
    expected.insert(expected.end(), c.Lines.begin(), c.Lines.end());
    // Four lines are skipped: main, keyframer and the two empty nodes.
    EXPECT_EQ(LinesFrom(r, 4), expected);
    ASSERT_EQ(r.Scene->TrackCount, 3);
    EXPECT_EQ(TrackAt(r, 2).TrackNumber, c.Number);
  }
}

// The last name has 40 letters, of which 32 are kept. The words still have to be read after its
// zero byte at the end of the 40. If reading went on after the 32nd letter, letters of the name
// would turn up as flags and parent instead of $0FFFF, $01 and 7.
TEST(TrackName, StoresTheNameCutToThirtyTwoAndReadsTheWordsAfterTheWholeName) {
  struct Case {
    std::string InFile;
    std::string Stored;
  };
  const Case cases[] = {
      {"Box01", "Box01"},
      {"", "$DUMMY$"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.InFile);
    LoadResult r = LoadBytes(KeyframerFile({Node({TrackName(c.InFile, 7, 0xFFFF, 0x0001)})}));
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(LinesFrom(r, 4), (std::vector<std::string>{"           - Track name: " + c.Stored,
                                                         "           - Track name data: Flags $0FFFF, $01, Parent 7"}));
    EXPECT_STREQ(TrackAt(r, 0).Name, c.Stored.c_str());
    EXPECT_EQ(TrackAt(r, 0).Parent, 7);
  }
}

// A node's track stays the current one after the node has ended, until the next node begins.
// Chunks placed beside the nodes therefore change "Second" and leave "First" as it was.
TEST(TrackNodes, ChunksAfterTheNodeAtTheKeyframerLevelFillTheLastTrack) {
  LoadResult r =
      LoadBytes(KeyframerFile({Node({TrackName("First", 1)}), Node({TrackName("Second", 2)}), TrackName("Renamed", 3),
                               TrackNumber(1), TrackPivot(1.0f, 2.0f, 3.0f), OnePositionKey(4.0f, 5.0f, 6.0f)}));
  EXPECT_TRUE(r.Ok) << r.Log;
  // Number 1 is the position of the last track, so no mismatch is logged. A stray chunk that finds
  // its track is not worth a warning either.
  EXPECT_EQ(r.Log.find("WARNING"), std::string::npos);
  ASSERT_EQ(r.Scene->TrackCount, 2);
  const meshpeek::Track& first = TrackAt(r, 0);
  EXPECT_STREQ(first.Name, "First");
  EXPECT_EQ(first.Parent, 1);
  EXPECT_EQ(first.PositionKeyCount, 0);
  const meshpeek::Track& last = TrackAt(r, 1);
  EXPECT_STREQ(last.Name, "Renamed");
  EXPECT_EQ(last.Parent, 3);
  EXPECT_EQ(last.TrackNumber, 1);
  EXPECT_EQ(last.Pivot.X, 1.0f);
  EXPECT_EQ(last.Pivot.Y, 3.0f);
  EXPECT_EQ(last.Pivot.Z, 2.0f);
  ASSERT_EQ(last.PositionKeyCount, 1);
  // Position keys get the same exchange of the second and third value as pivots: 4, 5, 6 in the
  // file is 4, 6, 5 in the track.
  EXPECT_EQ(last.PositionKeys[0].X, 4.0f);
  EXPECT_EQ(last.PositionKeys[0].Y, 6.0f);
  EXPECT_EQ(last.PositionKeys[0].Z, 5.0f);
}

// Nothing marks a value as already set, so the later chunk in file order wins for name, parent,
// number and pivot alike.
TEST(TrackNodes, SecondNameNumberAndPivotOverwriteTheFirst) {
  LoadResult r = LoadBytes(KeyframerFile({Node({TrackName("Old", 1), TrackNumber(4), TrackPivot(1, 1, 1),
                                                TrackName("New", 2), TrackNumber(0), TrackPivot(2, 3, 4)})}));
  const meshpeek::Track& track = TrackAt(r, 0);
  EXPECT_STREQ(track.Name, "New");
  EXPECT_EQ(track.Parent, 2);
  EXPECT_EQ(track.TrackNumber, 0);
  EXPECT_EQ(track.Pivot.X, 2.0f);
  EXPECT_EQ(track.Pivot.Y, 4.0f);
  EXPECT_EQ(track.Pivot.Z, 3.0f);
}

// The values are still read and logged, so the log shows what was lost. The load is marked with
// error 6, but the walk goes on to the next node.
TEST(TrackNodes, NameNumberAndPivotBeforeAnyTrackAreLoggedStoreNothingAndDamageTheLoad) {
  struct Case {
    Chunk Stray;
    std::vector<std::string> Lines;
  };
  // With no tracks the true number is logged as -1. The case of 65535 shows that the comparison
  // isn't made in 16 bits: there -1 would equal 65535 and the mismatch warning would be missing.
  const Case cases[] = {
      {TrackName("Box", 9, 0x4000),
       {"     ■ Track name chunk ID $B010 at 12, size: 16 bytes.", "       - Track name: Box",
        "       - Track name data: Flags $04000, $00, Parent 9", "       - WARNING! No track to hold this chunk."}},
      {TrackNumber(0),
       {"     ■ Track number chunk ID $B030 at 12, size: 8 bytes.", "       - Track number: 0",
        "       - WARNING! TRACK CHUNK MISSED! TRUE TRACK NUMBER:-1",
        "       - WARNING! No track to hold this chunk."}},
      {TrackNumber(65535),
       {"     ■ Track number chunk ID $B030 at 12, size: 8 bytes.", "       - Track number: 65535",
        "       - WARNING! TRACK CHUNK MISSED! TRUE TRACK NUMBER:-1",
        "       - WARNING! No track to hold this chunk."}},
      {TrackPivot(1, 2, 3),
       {"     ■ Track pivot point chunk ID $B013 at 12, size: 18 bytes.",
        "       - Track pivot point:  X:1.000000 Y:3.000000 Z:2.000000",
        "       - WARNING! No track to hold this chunk."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines[0]);
    LoadResult r = LoadBytes(KeyframerFile({c.Stray, Node()}));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, 6u);
    // Only the main and keyframer lines are skipped here, as the stray chunk's own line belongs to
    // the expected ones.
    std::vector<std::string> lines = LinesFrom(r, 2);
    // The one extra line is that of the empty node. It has to be an ASSERT, since pop_back on an
    // empty vector is undefined.
    ASSERT_EQ(lines.size(), c.Lines.size() + 1);
    lines.pop_back();  // the node's chunk line
    EXPECT_EQ(lines, Converted(c.Lines));
    ASSERT_EQ(r.Scene->TrackCount, 1);  // the node that follows still makes its track, untouched
    const meshpeek::Track& track = TrackAt(r, 0);
    EXPECT_STREQ(track.Name, "");
    EXPECT_EQ(track.Parent, 0);
    EXPECT_EQ(track.TrackNumber, 0);
    EXPECT_EQ(track.Pivot.X, 0.0f);
    EXPECT_EQ(track.Pivot.Y, 0.0f);
    EXPECT_EQ(track.Pivot.Z, 0.0f);
    EXPECT_EQ(r.Scene->MemoryUsed, 60u + 94u + 4u);
    EXPECT_EQ(r.SummaryLines().back(), LogText(" ■ ERROR MSG  : Fatal error in .3DS file!"));
  }
}

// The first scene is still alive while the second file loads. If the current track carried over
// from one load to the next, the stray name would be written into the first scene and "Kept" would
// change.
TEST(TrackNodes, EveryLoadStartsWithoutATrack) {
  LoadResult first = LoadBytes(KeyframerFile({Node({TrackName("Kept")})}));
  ASSERT_TRUE(first.Ok);
  LoadResult second = LoadBytes(KeyframerFile({TrackName("Stray")}), "second.3ds");
  EXPECT_EQ(second.Error, 6u);
  EXPECT_NE(second.Log.find("No track to hold this chunk."), std::string::npos);
  EXPECT_EQ(second.Scene->TrackCount, 0);
  EXPECT_STREQ(first.Scene->Tracks[0]->Name, "Kept");
}

// A value that is only partly there counts as missing as a whole: the single byte 9 of a parent
// reads as 0, not 9, and half an end frame of 0xFFFF reads as 0. Values that are complete before
// the cut are kept.
TEST(TrackNodes, ShortNameNumberPivotAndFramesChunksReadTheMissingValuesAsZero) {
  struct Case {
    const char* What;
    Chunk Short;
    std::vector<std::string> Lines;
  };
  const Case cases[] = {
      {"name without its zero byte",
       C(kTrackName, Bytes().Raw("Box")),
       {"           - Track name: Box", "           - Track name data: Flags $00, $00, Parent 0",
        "           - WARNING! Chunk ends before its data."}},
      {"name with one flags word",
       C(kTrackName, Bytes().Str("Box").U16(0x4000)),
       {"           - Track name: Box", "           - Track name data: Flags $04000, $00, Parent 0",
        "           - WARNING! Chunk ends before its data."}},
      {"name with half a parent",
       C(kTrackName, Bytes().Str("Box").U16(1).U16(2).U8(9)),
       {"           - Track name: Box", "           - Track name data: Flags $01, $02, Parent 0",
        "           - WARNING! Chunk ends before its data."}},
      {"number of one byte",
       C(kTrackNumber, Bytes().U8(5)),
       {"           - Track number: 0", "           - WARNING! Chunk ends before its data."}},
      {"pivot of two values",
       C(kTrackPivot, Bytes().F32(1).F32(2)),
       {"           - Track pivot point:  X:1.000000 Y:0.000000 Z:2.000000",
        "           - WARNING! Chunk ends before its data."}},
      {"frames info with half an end frame",
       C(kFramesInfo, Bytes().U32(5).U16(0xFFFF)),
       {"           - Start : 5. frame", "           - End   : 0. frame", "           - Length: 5 frames",
        "           - WARNING! Chunk ends before its data."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A sibling after the short chunk shows that the walk resumes at its end.
    LoadResult r = LoadBytes(KeyframerFile({Node({c.Short, TrackNumber(0)})}));
    EXPECT_EQ(r.Error, 6u);
    std::vector<std::string> lines = LinesFrom(r, 4);
    // The two extra lines come from the sibling: its chunk line and its number.
    ASSERT_EQ(lines.size(), c.Lines.size() + 2);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 2), c.Lines);
    EXPECT_EQ(lines.back(), "           - Track number: 0");
  }
  // The loop above compares the log only. These loads check that the stored values agree with it,
  // including the length |0 - 5| = 5.
  LoadResult name = LoadBytes(KeyframerFile({Node({C(kTrackName, Bytes().Str("Box").U16(1).U16(2).U8(9))})}));
  EXPECT_STREQ(TrackAt(name, 0).Name, "Box");
  EXPECT_EQ(TrackAt(name, 0).Parent, 0);
  LoadResult pivot = LoadBytes(KeyframerFile({Node({C(kTrackPivot, Bytes().F32(1).F32(2))})}));
  EXPECT_EQ(TrackAt(pivot, 0).Pivot.X, 1.0f);
  EXPECT_EQ(TrackAt(pivot, 0).Pivot.Y, 0.0f);
  EXPECT_EQ(TrackAt(pivot, 0).Pivot.Z, 2.0f);
  LoadResult frames = LoadBytes(KeyframerFile({C(kFramesInfo, Bytes().U32(5).U16(0xFFFF))}));
  EXPECT_EQ(frames.Scene->StartFrame, 5);
  EXPECT_EQ(frames.Scene->EndFrame, 0);
  EXPECT_EQ(frames.Scene->FrameCount, 5);
}

// The scene's count has 16 bits, so 65535 is the most it can hold and the last valid position is
// 65534. A further node is logged and walked, but gets no track.
TEST(TrackNodes, TheTrackPastTheLastOneTheSceneCanCountIsNotKept) {
  // 65,534 empty nodes, a named 65,535th, a 65,536th with a name, and a stray
  // number after it: six bytes per empty node keep the file small.
  std::vector<Chunk> nodes(65534, Node());
  nodes.push_back(Node({TrackName("Last")}));
  nodes.push_back(Node({TrackName("Extra")}));
  // This equals the position of the last kept track, so no mismatch is logged. It still isn't
  // stored there: after a refused node there is no current track, and falling back to "Last" would
  // give it the data of another node.
  nodes.push_back(TrackNumber(65534));
  LoadResult r = LoadBytes(KeyframerFile(std::move(nodes)));
  EXPECT_EQ(r.Error, 6u);
  ASSERT_EQ(r.Scene->TrackCount, 65535);
  EXPECT_STREQ(TrackAt(r, 65534).Name, "Last");
  EXPECT_EQ(TrackAt(r, 65534).Next, nullptr);
  EXPECT_EQ(TrackAt(r, 65534).TrackNumber, 0);
  EXPECT_STREQ(TrackAt(r, 65533).Name, "");
  EXPECT_EQ(r.Scene->MemoryUsed, 60u + 65535u * (94u + 4u));
  // The refused node comes after the two outer headers (12), the empty nodes (65534 * 6) and the
  // node "Last", which takes 6 for its header and 17 for its name chunk. That makes 393239.
  const uint32_t extraAt = 12 + 65534 * 6 + 23;
  // With fewer than nine lines the subtraction wraps to a huge number, and LinesFrom then returns
  // an empty vector.
  std::vector<std::string> tail = LinesFrom(r, r.WalkLines().size() - 9);
  EXPECT_EQ(tail, Converted({
                      "     ■ Object track info chunk ID $B002 at " + std::to_string(extraAt) + ", size: 24 bytes.",
                      "       - WARNING! Too many tracks; this one is not kept.",
                      "         ■ Track name chunk ID $B010 at " + std::to_string(extraAt + 6) + ", size: 18 bytes.",
                      "           - Track name: Extra",
                      "           - Track name data: Flags $00, $00, Parent 0",
                      "           - WARNING! No track to hold this chunk.",
                      "     ■ Track number chunk ID $B030 at " + std::to_string(extraAt + 24) + ", size: 8 bytes.",
                      "       - Track number: 65534",
                      "       - WARNING! No track to hold this chunk.",
                  }));
  std::vector<std::string> summary = r.SummaryLines();
  EXPECT_NE(std::find(summary.begin(), summary.end(), LogText(" ■ Number of Tracks loaded    : 65535")), summary.end());
}

// --- Links from cameras and mesh objects to tracks ---

namespace {

struct NamedTrack {
  uint16_t Id;
  const char* Name;
};

// A camera "Cam01" and a mesh object "Box01" in the editor, and the tracks.
std::vector<uint8_t> LinkFile(const std::vector<NamedTrack>& tracks) {
  Bytes camera;
  // Eight floats make a complete camera chunk; their values play no part in the link tests.
  for (int i = 0; i < 8; ++i) camera.F32(float(i));
  std::vector<Chunk> nodes;
  for (const NamedTrack& t : tracks) nodes.push_back(Node({TrackName(t.Name)}, t.Id));
  // The editor comes before the keyframer, so the camera and the object are read before the tracks
  // they are linked to by name.
  return File({C(kMain, {C(kEditor, {C(kObjectBlock, Bytes().Str("Cam01"), {C(kCamera, camera)}),
                                     C(kObjectBlock, Bytes().Str("Box01"), {C(kObjectMesh)})}),
                         C(kKeyframer, std::move(nodes))})});
}

}  // namespace

// Position and target are searched separately, each by type and exact name, and a later match
// replaces an earlier one. With two tracks of type 2 named "Cam01" the position is 1, not 0. Case
// counts, so "CAM01" doesn't match.
TEST(TrackLinks, CameraTakesTheLastTracksOfTypesTwoAndFourNamedLikeIt) {
  // The value for a camera link without a matching track. It can't be mistaken for a real one,
  // since the last valid position is 65534.
  constexpr uint16_t kNone = 0xFFFF;
  struct Case {
    const char* What;
    std::vector<NamedTrack> Tracks;
    uint16_t Position, Target;
  };
  const Case cases[] = {
      {"position and target", {{kCameraTrack, "Cam01"}, {kCameraTargetTrack, "Cam01"}}, 0, 1},
      {"among tracks of the other types",
       {{kObjectTrack, "Cam01"},
        {kCameraTrack, "Cam01"},
        {kCameraTargetTrack, "Cam01"},
        {kSpotlightTrack, "Cam01"},
        {kSpotlightTargetTrack, "Cam01"},
        {kOmnilightTrack, "Cam01"}},
       1,
       2},
      {"only other types",
       {{kObjectTrack, "Cam01"},
        {kSpotlightTrack, "Cam01"},
        {kSpotlightTargetTrack, "Cam01"},
        {kOmnilightTrack, "Cam01"}},
       kNone,
       kNone},
      {"last of a type wins, target of another name",
       {{kCameraTrack, "Cam01"}, {kCameraTrack, "Cam01"}, {kCameraTargetTrack, "Cam02"}},
       1,
       kNone},
      {"names differ in case", {{kCameraTrack, "CAM01"}, {kCameraTargetTrack, "cam01"}}, kNone, kNone},
      {"no tracks", {}, kNone, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    LoadResult r = LoadBytes(LinkFile(c.Tracks));
    ASSERT_TRUE(r.Ok) << r.Log;
    ASSERT_EQ(r.Scene->CameraCount, 1);
    EXPECT_EQ(r.Scene->Cameras[0]->PositionTrack, c.Position);
    EXPECT_EQ(r.Scene->Cameras[0]->TargetTrack, c.Target);
  }
}

// Unlike the camera, the object takes a track of whatever type, so in the second case the
// omnilight at 2 wins over the object track at 0. An object without a match gets 0, the same value
// as a match at position 0.
TEST(TrackLinks, ObjectTakesTheLastTrackOfItsNameOfAnyType) {
  struct Case {
    const char* What;
    std::vector<NamedTrack> Tracks;
    uint16_t TrackIndex;
  };
  const Case cases[] = {
      {"object track", {{kObjectTrack, "Other"}, {kObjectTrack, "Box01"}}, 1},
      {"last of several types", {{kObjectTrack, "Box01"}, {kCameraTrack, "Box01"}, {kOmnilightTrack, "Box01"}}, 2},
      {"spotlight target at 0", {{kSpotlightTargetTrack, "Box01"}, {kObjectTrack, "Other"}}, 0},
      {"no track of its name", {{kObjectTrack, "Other"}, {kObjectTrack, "Another"}}, 0},
      {"no tracks", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    LoadResult r = LoadBytes(LinkFile(c.Tracks));
    ASSERT_TRUE(r.Ok) << r.Log;
    ASSERT_EQ(r.Scene->ObjectCount, 1);
    EXPECT_EQ(r.Scene->Objects[0]->TrackIndex, c.TrackIndex);
  }
}

// --- Real files ---

namespace {

// This order is the index into KeyCounts and has to be the same in kCountLabels, CountsOf and
// FramesOf, or counts of one kind would be compared with those of another.
constexpr int kKinds = 6;  // position, rotation, scale, morph, FOV, roll
using KeyCounts = std::array<uint16_t, kKinds>;

struct TrackKeys {
  uint8_t Type;
  KeyCounts Counts;
  // EXPECT_EQ on single entries and on whole vectors of them needs this comparison.
  bool operator==(const TrackKeys&) const = default;
};

struct RealFile {
  const char* Name;
  std::vector<TrackKeys> Tracks;
};

// Lets a failed comparison print readable counts, where GoogleTest would otherwise print the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const TrackKeys& t) {
  out << "type " << int(t.Type) << " keys";
  for (uint16_t count : t.Counts) out << ' ' << count;
  return out;
}

void PrintTo(const RealFile& file, std::ostream* out) { *out << file.Name; }

const TrackKeys kObjectPRS = {1, {1, 1, 1, 0, 0, 0}};

// Each track is its type followed by its six key counts. In the first file, {2, {1, 0, 0, 0, 1,
// 2}} is a camera position track with one position key, one FOV key and two roll keys.
const RealFile kRealFiles[] = {
    {"CameraRollAnim.3ds", {kObjectPRS, {2, {1, 0, 0, 0, 1, 2}}, {4, {1, 0, 0, 0, 0, 0}}}},
    {"CameraRollAnimWithChildObject.3ds",
     {kObjectPRS, {2, {1, 0, 0, 0, 1, 2}}, {1, {119, 2, 1, 0, 0, 0}}, {4, {2, 0, 0, 0, 0, 0}}}},
    {"RotatingCube.3DS", {{1, {1, 182, 1, 0, 0, 0}}}},
    {"TargetCameraAnim.3ds", {kObjectPRS, {2, {4, 0, 0, 0, 1, 1}}, {4, {3, 0, 0, 0, 0, 0}}}},
    {"cube_with_diffuse_texture.3DS", {kObjectPRS}},
    {"cube_with_specular_texture.3DS", {kObjectPRS}},
    {"cubes_with_alpha.3DS", std::vector<TrackKeys>(5, kObjectPRS)},
    {"test1.3ds", std::vector<TrackKeys>(9, kObjectPRS)},
    {"testFormatDetection", {kObjectPRS}},
};

// What the log tells of the tracks: one entry per node chunk line, with the
// count line of each key list in it, and the logged frames of each kind.
struct LoggedTracks {
  std::vector<TrackKeys> Tracks;
  std::vector<std::array<std::vector<uint16_t>, kKinds>> Frames;
};

// Reads the lines in order and keeps two things in mind: the newest track and the kind of the
// newest count line. A frame line doesn't name its kind, so it is added to the list that was
// announced last.
LoggedTracks ReadLoggedTracks(const std::vector<std::string>& lines) {
  static const char* const kCountLabels[kKinds] = {
      " - Number of position keys: ", " - Number of rotation keys: ", " - Number of scale keys: ",
      " - Number of morph keys: ",    " - Number of FOV keys: ",      " - Number of roll keys: "};
  // The texts must match the log to the letter, odd spellings included, and their order gives the
  // type bit.
  static const char* const kNodeLines[] = {"Object track info",
                                           "Camera position track info",
                                           "Camera target track info",
                                           "Spotlight(?) position track info",
                                           "Spotlight(?) target position track info",
                                           "Omnilight(?) positition track info"};
  LoggedTracks logged;
  int kind = -1;
  for (const std::string& line : lines) {
    for (int type = 0; type < 6; ++type) {
      if (line.find(LogText(std::string("■ ") + kNodeLines[type] + " chunk ID")) != std::string::npos) {
        // The index becomes the type bit: the third text, at index 2, gives 1 << 2 = 4, the camera
        // target.
        logged.Tracks.push_back({uint8_t(1 << type), {}});
        logged.Frames.emplace_back();
      }
    }
    // Lines before the first node have no entry to go to, and back() on an empty vector is
    // undefined.
    if (logged.Tracks.empty()) continue;
    for (int k = 0; k < kKinds; ++k) {
      size_t at = line.find(kCountLabels[k]);
      if (at != std::string::npos) {
        kind = k;
        logged.Tracks.back().Counts[k] = uint16_t(std::stoul(line.substr(at + std::strlen(kCountLabels[k]))));
      }
    }
    size_t frame = line.find(" - Frame ");
    // kind is -1 until a count line has been seen, and must not be used as an index before that.
    if (frame != std::string::npos && kind >= 0) {
      // The 9 is the length of " - Frame ". stoul stops at the first character after the digits,
      // so the rest of the line doesn't matter.
      logged.Frames.back()[kind].push_back(uint16_t(std::stoul(line.substr(frame + 9))));
    }
  }
  return logged;
}

KeyCounts CountsOf(const meshpeek::Track& t) {
  return {t.PositionKeyCount, t.RotationKeyCount, t.ScaleKeyCount, t.MorphKeyCount, t.FovKeyCount, t.RollKeyCount};
}

// A template, because the key lists have different element types; Frame is the one member it
// needs. With a count of 0 the pointer is not read, so it may be null.
template <typename Key>
std::vector<uint16_t> FramesOf(const Key* keys, uint16_t count) {
  std::vector<uint16_t> frames;
  for (uint16_t i = 0; i < count; ++i) frames.push_back(keys[i].Frame);
  return frames;
}

std::array<std::vector<uint16_t>, kKinds> FramesOf(const meshpeek::Track& t) {
  return {FramesOf(t.PositionKeys, t.PositionKeyCount), FramesOf(t.RotationKeys, t.RotationKeyCount),
          FramesOf(t.ScaleKeys, t.ScaleKeyCount),       FramesOf(t.MorphKeys, t.MorphKeyCount),
          FramesOf(t.FovKeys, t.FovKeyCount),           FramesOf(t.RollKeys, t.RollKeyCount)};
}

class RealFileTracks : public testing::TestWithParam<RealFile> {};

}  // namespace

// Three views of a file are compared: the table above, the counts and frames parsed from the log,
// and the tracks in the scene. The frames are not in the table, so for them only log and scene are
// held against each other.
TEST_P(RealFileTracks, HoldsItsTracksAndKeysAsLogged) {
  const RealFile& file = GetParam();
  std::string path = std::string("/usr/share/assimp/models/3DS/") + file.Name;
  // The models come from a system package, so a machine without it skips the test instead of
  // failing it.
  if (!FileExists(path)) GTEST_SKIP() << path << " missing: install assimp-testmodels";
  std::string bytes = ReadFileText(path);
  LoadResult r = LoadBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()), "real.3ds");
  ASSERT_TRUE(r.Ok) << r.Log;

  LoggedTracks logged = ReadLoggedTracks(r.WalkLines());
  EXPECT_EQ(logged.Tracks, file.Tracks);
  // An ASSERT, as the loop uses the scene's positions to index the table.
  ASSERT_EQ(r.Scene->TrackCount, file.Tracks.size());
  for (uint16_t i = 0; i < r.Scene->TrackCount; ++i) {
    SCOPED_TRACE("track " + std::to_string(i));
    const meshpeek::Track& track = TrackAt(r, i);
    // The extra parentheses keep the macro from taking the comma inside the braces as a separator
    // between its arguments.
    EXPECT_EQ((TrackKeys{track.TrackType, CountsOf(track)}), file.Tracks[i]);
    // The comparison of the logged tracks above doesn't stop the test, so the log may hold fewer
    // tracks than the scene.
    if (i < logged.Frames.size()) {
      EXPECT_EQ(FramesOf(track), logged.Frames[i]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AssimpTestModels, RealFileTracks, testing::ValuesIn(kRealFiles),
                         [](const testing::TestParamInfo<RealFile>& info) {
                           // GoogleTest rejects characters such as dots in a parameter name, so
                           // they are dropped: "RotatingCube.3DS" becomes "RotatingCube3DS". The
                           // names must also stay unique, so two files may not differ only in the
                           // dropped characters.
                           std::string name;
                           for (const char* p = info.param.Name; *p != '\0'; ++p) {
                             // isalnum is undefined for negative values, which a plain char can
                             // have; hence the cast.
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });
