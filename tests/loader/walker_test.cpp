// The chunk walk: chunk lines, containers, unknown chunks, lengths, and the
// top-level rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chunk_writer.h"
#include "load_harness.h"

using namespace test3ds;

namespace {

// The last two summary lines of a load that ended with `code`.
std::vector<std::string> ErrorLines(uint32_t code, const std::string& message) {
  // The expected text goes through Converted, as single lines elsewhere go through LogText, so
  // that it has the same form as the lines a LoadResult hands back. A plain literal with the box
  // sign would not be comparable.
  return Converted({" ■ ERROR CODE : " + std::to_string(code), " ■ ERROR MSG  : " + message});
}

// With fewer than `count` lines the whole list comes back, so the iterator never moves in front of
// begin() and the comparison in the caller fails with the short list printed.
std::vector<std::string> LastLines(const std::vector<std::string>& lines, size_t count) {
  if (lines.size() < count) return lines;
  return std::vector<std::string>(lines.end() - std::ptrdiff_t(count), lines.end());
}

// Code 6 is the outcome for a file that starts as a 3DS file but has damage inside it. The scene
// must still be there, since what was decoded before and after the damage is kept. The checks are
// EXPECTs, so a caller goes on to compare the walk lines even when one of them fails, which shows
// where the walk went wrong.
void ExpectDamaged(const LoadResult& r) {
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, 6u);
  EXPECT_NE(r.Scene, nullptr);
  EXPECT_EQ(LastLines(r.SummaryLines(), 2), ErrorLines(6, "Fatal error in .3DS file!"));
}

// Code 5 is the outcome when the top level itself is not acceptable: a wrong chunk there, or too
// few bytes for a header. A scene is handed back in this case too, so callers of the loader have
// one to release after either error.
void ExpectNot3DS(const LoadResult& r) {
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, 5u);
  EXPECT_NE(r.Scene, nullptr);
  EXPECT_EQ(LastLines(r.SummaryLines(), 2), ErrorLines(5, "Not a 3DS file or corrupted file!"));
}

// A main chunk without children is its header alone: two bytes of identifier and four of length,
// hence 6. The tests that put something ignorable behind the main chunk compare with this, so an
// extra line for the ignored bytes fails them.
const std::vector<std::string> kMainAlone = Converted({" ■ Main chunk ID $4D4D at 0, size: 6 bytes."});

}  // namespace

// The sizes add up from the inside: the unknown chunk is 6 + 4 = 10, the keyframer chunk 6 + 6 =
// 12, and the main chunk 6 + 10 + 12 = 28. The positions follow from them: 6, then 6 + 10 = 16,
// then 16 + 6 = 22. Each level is indented by two more spaces, and an unknown chunk does not make
// the load fail.
TEST(Walker, LogsTheTwentyEightByteExampleTree) {
  auto file = File({C(kMain, {C(0x0002, Bytes().U32(0)), C(kKeyframer, {C(kHideKeys)})})});
  ASSERT_EQ(file.size(), 28u);
  LoadResult r = LoadBytes(file);
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 28 bytes.",
                               "   ■ Unknown chunk ID $2 at 6, size: 10 bytes.",
                               "   ■ Keyframer chunk ID $B000 at 16, size: 12 bytes.",
                               "     ■ Track hide keys chunk ID $B029 at 22, size: 6 bytes.",
                               "       - Chunk was skipped!",
                           }));
}

// Every catalogue entry, as a bare six-byte chunk inside the main chunk: its
// chunk line is the first thing written for it.
TEST(Walker, EveryCatalogueEntryIsLoggedByItsName) {
  struct Row {
    uint16_t Id;
    const char* Line;
  };
  // Each row's chunk is the first child of the main chunk, so it always stands at 6, right behind
  // the main header, and is 6 bytes long.
  const Row rows[] = {
      {0x0010, "   ■ RGB float color chunk ID $10 at 6, size: 6 bytes."},
      {0x0011, "   ■ RGB byte color chunk ID $11 at 6, size: 6 bytes."},
      {0x0030, "   ■ WORD value chunk ID $30 at 6, size: 6 bytes."},
      {0x1200, "   ■ Background color chunk ID $1200 at 6, size: 6 bytes."},
      {0x2100, "   ■ Ambient color chunk ID $2100 at 6, size: 6 bytes."},
      {0x3D3D, "   ■ Editor chunk ID $3D3D at 6, size: 6 bytes."},
      {0x4000, "   ■ Object block chunk ID $4000 at 6, size: 6 bytes."},
      {0x4100, "   ■ Object mesh chunk ID $4100 at 6, size: 6 bytes."},
      {0x4110, "   ■ Vertex list chunk ID $4110 at 6, size: 6 bytes."},
      {0x4120, "   ■ Face list chunk ID $4120 at 6, size: 6 bytes."},
      {0x4130, "   ■ Faces mapping list chunk ID $4130 at 6, size: 6 bytes."},
      {0x4140, "   ■ Mapping coordinates list chunk ID $4140 at 6, size: 6 bytes."},
      {0x4160, "   ■ Object transformation matrix chunk ID $4160 at 6, size: 6 bytes."},
      {0x4165, "   ■ Object visibility chunk ID $4165 at 6, size: 6 bytes."},
      {0x4600, "   ■ Light chunk ID $4600 at 6, size: 6 bytes."},
      {0x4700, "   ■ Camera chunk ID $4700 at 6, size: 6 bytes."},
      {0x4D4D, "   ■ Main chunk ID $4D4D at 6, size: 6 bytes."},
      {0xA000, "   ■ Material name chunk ID $A000 at 6, size: 6 bytes."},
      {0xA010, "   ■ Material ambient color chunk ID $A010 at 6, size: 6 bytes."},
      {0xA200, "   ■ Material texture data chunk ID $A200 at 6, size: 6 bytes."},
      {0xA300, "   ■ Texture map filename chunk ID $A300 at 6, size: 6 bytes."},
      {0xAFFF, "   ■ Material block chunk ID $AFFF at 6, size: 6 bytes."},
      {0xB000, "   ■ Keyframer chunk ID $B000 at 6, size: 6 bytes."},
      {0xB002, "   ■ Object track info chunk ID $B002 at 6, size: 6 bytes."},
      {0xB003, "   ■ Camera position track info chunk ID $B003 at 6, size: 6 bytes."},
      {0xB004, "   ■ Camera target track info chunk ID $B004 at 6, size: 6 bytes."},
      {0xB005, "   ■ Spotlight(?) position track info chunk ID $B005 at 6, size: 6 bytes."},
      {0xB006, "   ■ Spotlight(?) target position track info chunk ID $B006 at 6, size: 6 bytes."},
      {0xB007, "   ■ Omnilight(?) positition track info chunk ID $B007 at 6, size: 6 bytes."},
      {0xB008, "   ■ Frames info chunk ID $B008 at 6, size: 6 bytes."},
      {0xB010, "   ■ Track name chunk ID $B010 at 6, size: 6 bytes."},
      {0xB013, "   ■ Track pivot point chunk ID $B013 at 6, size: 6 bytes."},
      {0xB020, "   ■ Track position keys chunk ID $B020 at 6, size: 6 bytes."},
      {0xB021, "   ■ Track rotate keys chunk ID $B021 at 6, size: 6 bytes."},
      {0xB022, "   ■ Track scale keys chunk ID $B022 at 6, size: 6 bytes."},
      {0xB023, "   ■ Track camera FOV keys chunk ID $B023 at 6, size: 6 bytes."},
      {0xB024, "   ■ Track camera roll keys chunk ID $B024 at 6, size: 6 bytes."},
      {0xB026, "   ■ Track morph keys chunk ID $B026 at 6, size: 6 bytes."},
      {0xB029, "   ■ Track hide keys chunk ID $B029 at 6, size: 6 bytes."},
      {0xB030, "   ■ Track number chunk ID $B030 at 6, size: 6 bytes."},
  };
  // A row dropped or added by accident changes the count and stops the test here. A deliberate
  // change of the table has to change this number as well.
  ASSERT_EQ(std::size(rows), 40u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Line);
    // The load's result is deliberately not checked in this loop: a bare header is too short for
    // some entries, such as the WORD value, which then add a warning and end with code 6. What
    // counts is that the chunk line comes before anything of that kind.
    LoadResult r = LoadBytes(File({C(kMain, {C(row.Id)})}));
    std::vector<std::string> lines = r.WalkLines();
    // This must be an ASSERT, because the next two lines index the vector and a missing chunk line
    // would otherwise be read past its end.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], LogText(" ■ Main chunk ID $4D4D at 0, size: 12 bytes."));
    EXPECT_EQ(lines[1], LogText(row.Line));
  }
}

TEST(Walker, IdentifiersAndNumbersArePrintedWithoutLeadingZeros) {
  // The identifiers have one, one, three and four significant digits, and zero itself must still
  // print one digit. The single body byte of the first chunk makes it 7 bytes long, so the others
  // stand at 13, 19 and 25 and the file has 6 + 7 + 3 * 6 = 31 bytes.
  LoadResult r = LoadBytes(File({C(kMain, {C(0x0000, Bytes().U8(0)), C(0x000F), C(0x0ABC), C(0xFFFF)})}));
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 31 bytes.",
                               "   ■ Unknown chunk ID $0 at 6, size: 7 bytes.",
                               "   ■ Unknown chunk ID $F at 13, size: 6 bytes.",
                               "   ■ Unknown chunk ID $ABC at 19, size: 6 bytes.",
                               "   ■ Unknown chunk ID $FFFF at 25, size: 6 bytes.",
                           }));
}

TEST(Walker, UnknownChunkBelowTheTopIsSkippedWithoutReadingItsBody) {
  // The unknown chunk's body looks like a hide-keys chunk; it must not be walked.
  auto hidden = File({C(kHideKeys)});
  // The hidden chunk would stand at 12. The walk has to go from 6 straight to 6 + 12 = 18, so a
  // line with position 12 means that the body was entered.
  LoadResult r = LoadBytes(File({C(kMain, {C(0x7001, Bytes{hidden}), C(kHideKeys)})}));
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 24 bytes.",
                               "   ■ Unknown chunk ID $7001 at 6, size: 12 bytes.",
                               "   ■ Track hide keys chunk ID $B029 at 18, size: 6 bytes.",
                               "     - Chunk was skipped!",
                           }));
}

TEST(Walker, ContainersAreEnteredAtAnyDepth) {
  // The nesting mixes kinds on purpose: a background color holds a main chunk, which is accepted
  // below the top like any other container. Each header takes 6 bytes, so the sizes fall from 36
  // to 6 in steps of 6. Five containers and the top-level walk make six nested walks, which stays
  // under the limit tested at the end; two more levels here would turn the result into code 6.
  LoadResult r = LoadBytes(File({C(kMain, {C(kKeyframer, {C(kBackgroundColor, {C(kMain, {C(kEditor, {C(kHideKeys)})})})})})}));
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 36 bytes.",
                               "   ■ Keyframer chunk ID $B000 at 6, size: 30 bytes.",
                               "     ■ Background color chunk ID $1200 at 12, size: 24 bytes.",
                               "       ■ Main chunk ID $4D4D at 18, size: 18 bytes.",
                               "         ■ Editor chunk ID $3D3D at 24, size: 12 bytes.",
                               "           ■ Track hide keys chunk ID $B029 at 30, size: 6 bytes.",
                               "             - Chunk was skipped!",
                           }));
}

// A chunk reaching past its parent's end is read whole and reported; the walk
// then goes on behind it and never walks its bytes a second time.
TEST(Walker, ChildPassingItsParentsEndIsReadWholeOnceAndReported) {
  // The editor chunk really takes 18 bytes but claims 12, so it ends at 6 + 12 = 18. The keyframer
  // chunk inside it starts at 12 and ends at 24. If the walk resumed at 18, the editor's stated
  // end, the hide-keys chunk there would be logged again as a child of the main chunk; it must
  // resume at 24.
  auto file = File({C(kMain, {WithLength(C(kEditor, {C(kKeyframer, {C(kHideKeys)})}), 12)})});
  ASSERT_EQ(file.size(), 24u);
  LoadResult r = LoadBytes(file);
  ExpectDamaged(r);
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 24 bytes.",
                               "   ■ Editor chunk ID $3D3D at 6, size: 12 bytes.",
                               "     ■ Keyframer chunk ID $B000 at 12, size: 12 bytes.",
                               "       - WARNING! Chunk runs past the end of its parent.",
                               "       ■ Track hide keys chunk ID $B029 at 18, size: 6 bytes.",
                               "         - Chunk was skipped!",
                           }));
}

// --- zero lengths ---

TEST(Walker, ZeroLengthFirstChunkEndsTheWalkWithoutALineOrError) {
  // Neither identifier is allowed at the top, and either would give code 5 if it were judged. The
  // zero length therefore has to be noticed before the identifier is looked at, and the second
  // chunk must never be reached.
  auto file = File({WithLength(C(0x1234), 0), C(0x7777)});
  LoadResult r = LoadBytes(file);
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Error, 0u);
  EXPECT_TRUE(r.WalkLines().empty());
  EXPECT_EQ(r.SummaryLines().back(), LogText(" ■ Everything went OK."));
}

TEST(Walker, ZeroLengthChunkEndsItsContainerAndTheWalkGoesOnWithTheNextSibling) {
  // The zero-length chunk at 18 ends the editor's level, so the hide-keys chunk at 24 gets no
  // line. The next sibling is found from the editor's own length, 6 + 24 = 30, and not from where
  // reading stopped. A zero length counts as an end mark here, so the load stays without error.
  auto file = File({C(kMain, {C(kEditor, {C(0x0002), WithLength(C(0x0003), 0), C(kHideKeys)}),
                              C(kKeyframer, {C(kHideKeys)})})});
  LoadResult r = LoadBytes(file);
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 42 bytes.",
                               "   ■ Editor chunk ID $3D3D at 6, size: 24 bytes.",
                               "     ■ Unknown chunk ID $2 at 12, size: 6 bytes.",
                               "   ■ Keyframer chunk ID $B000 at 30, size: 12 bytes.",
                               "     ■ Track hide keys chunk ID $B029 at 36, size: 6 bytes.",
                               "       - Chunk was skipped!",
                           }));
}

// --- the top level ---

TEST(Walker, UnlistedChunkAtTheTopIsNotA3DSFileAndGetsNoLine) {
  // The same identifier is skipped without error when it stands inside a main chunk. At the top it
  // ends the load before a chunk line is written, and its child is not looked at either.
  LoadResult r = LoadBytes(File({C(0x0002, {C(kHideKeys)})}));
  ExpectNot3DS(r);
  EXPECT_TRUE(r.WalkLines().empty());
}

TEST(Walker, KnownChunkOtherThanMainAtTheTopIsNotA3DSFile) {
  // Being in the catalogue is not enough at the top: the editor chunk is entered inside a main
  // chunk but refused here.
  LoadResult r = LoadBytes(File({C(kEditor, {C(kHideKeys)})}));
  ExpectNot3DS(r);
  EXPECT_TRUE(r.WalkLines().empty());
}

// Five bytes are the most that cannot hold a header. At the top such a rest is passed over, while
// the same rest inside a chunk is damage, as
// HeaderCutOffByTheEndOfTheFileInsideAChunkIsWarnedAtThatLevel checks.
TEST(Walker, OneToFiveBytesAfterTheMainChunkAreIgnored) {
  for (size_t extra = 1; extra <= 5; ++extra) {
    SCOPED_TRACE(extra);
    // The fill value makes the first two extra bytes read as the main identifier $4D4D, so even a
    // rest that starts like a main chunk must leave no line.
    LoadResult r = LoadBytes(File({C(kMain)}, Bytes().Fill(extra, 0x4D)));
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Error, 0u);
    EXPECT_EQ(r.WalkLines(), kMainAlone);
  }
}

TEST(Walker, ZeroLengthHeaderAfterTheMainChunkEndsTheWalkWithoutError) {
  // The zero length at 6 ends the walk before the identifier $2 can give code 5, and the main
  // chunk at 12 stays unread. With a length of 6 the same identifier is an error, as
  // OtherChunkAfterTheMainChunkIsNotA3DSFileAndEndsTheWalk shows.
  auto file = File({C(kMain), WithLength(C(0x0002), 0), C(kMain, {C(kHideKeys)})});
  LoadResult r = LoadBytes(file);
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.WalkLines(), kMainAlone);
}

TEST(Walker, SecondMainChunkJoinsTheSameScene) {
  // Each material is wrapped in an editor chunk of its own. The name takes two bytes with its end
  // mark, so the sizes are 8, 14, 20 and, for the main chunk, 26, which is also where the second
  // one starts. In the expected lines the name chunk is indented by four spaces more than its
  // material block, not by the usual two.
  auto material = [](const char* name) { return C(kEditor, {C(kMaterialBlock, {C(kMaterialName, Bytes().Str(name))})}); };
  LoadResult r = LoadBytes(File({C(kMain, {material("A")}), C(kMain, {material("B")})}));
  ASSERT_TRUE(r.Ok) << r.Log;
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 26 bytes.",
                               "   ■ Editor chunk ID $3D3D at 6, size: 20 bytes.",
                               "     ■ Material block chunk ID $AFFF at 12, size: 14 bytes.",
                               "         ■ Material name chunk ID $A000 at 18, size: 8 bytes.",
                               "           - Material name: A",
                               " ■ Main chunk ID $4D4D at 26, size: 26 bytes.",
                               "   ■ Editor chunk ID $3D3D at 32, size: 20 bytes.",
                               "     ■ Material block chunk ID $AFFF at 38, size: 14 bytes.",
                               "         ■ Material name chunk ID $A000 at 44, size: 8 bytes.",
                               "           - Material name: B",
                           }));
  // The count has to be asserted before the two entries are dereferenced. The order of the
  // materials is the order in the file.
  ASSERT_EQ(r.Scene->MaterialCount, 2);
  EXPECT_STREQ(r.Scene->Materials[0]->Name, "A");
  EXPECT_STREQ(r.Scene->Materials[1]->Name, "B");
  // An empty scene reports 60, as OneByteFileHasNoChunkAndLoadsAnEmptyScene checks. The two
  // materials bring it to 60 + 132 + 8 = 200; a second main chunk that started a new scene, or
  // added the 60 again, would give another sum.
  EXPECT_EQ(r.Scene->MemoryUsed, 60u + 2 * 66 + 2 * 4);
}

TEST(Walker, OtherChunkAfterTheMainChunkIsNotA3DSFileAndEndsTheWalk) {
  // The chunk at 12 has a valid length and could be stepped over, but at the top it ends the walk
  // with code 5. The lines of the first main chunk stay in the log, and the main chunk at 18 adds
  // none.
  auto file = File({C(kMain, {C(kHideKeys)}), C(0x0002), C(kMain, {C(kHideKeys)})});
  LoadResult r = LoadBytes(file);
  ExpectNot3DS(r);
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 12 bytes.",
                               "   ■ Track hide keys chunk ID $B029 at 6, size: 6 bytes.",
                               "     - Chunk was skipped!",
                           }));
}

TEST(Walker, EmptyAndTwoToFiveByteFilesAreNot3DSFiles) {
  // These are the first five bytes of a valid empty main chunk, of which each pass takes a
  // beginning. Even with the identifier complete, from size 2 on, the file is refused because the
  // length is cut off. Size 1 is left out of the loop since it has a different outcome, tested
  // below.
  const std::vector<uint8_t> header = {0x4D, 0x4D, 0x06, 0x00, 0x00};
  for (size_t size : {0, 2, 3, 4, 5}) {
    SCOPED_TRACE(size);
    LoadResult r = LoadBytes(std::vector<uint8_t>(header.begin(), header.begin() + std::ptrdiff_t(size)));
    ExpectNot3DS(r);
    // A log is written even when the walk found nothing, so the error code still reaches its
    // reader.
    EXPECT_TRUE(r.LogWritten);
    EXPECT_TRUE(r.WalkLines().empty());
  }
}

TEST(Walker, OneByteFileHasNoChunkAndLoadsAnEmptyScene) {
  // One byte is neither an error, as zero or two to five bytes are, nor a chunk. The result is a
  // successful load with no walk lines.
  LoadResult r = LoadBytes({0x4D});
  EXPECT_TRUE(r.Ok);
  ASSERT_NE(r.Scene, nullptr);
  EXPECT_TRUE(r.WalkLines().empty());
  EXPECT_EQ(r.Scene->MemoryUsed, 60u);
}

// --- damaged files ---

TEST(Walker, ChunkPastTheEndOfTheFileIsReadUpToTheEndAndWarned) {
  // The last chunk starts at 26 and has 10 real bytes, but claims to reach 1026 while the file
  // ends at 36. It passes its parent's end as well, yet gets just the warning about the file. The
  // length is checked even though the body of an unknown chunk is skipped.
  auto file = File({C(kMain, {C(kEditor, {C(kMaterialBlock, {C(kMaterialName, Bytes().Str("A"))}),
                                          WithLength(C(0x0002, Bytes().U32(0)), 1000)})})});
  LoadResult r = LoadBytes(file);
  ExpectDamaged(r);
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 36 bytes.",
                               "   ■ Editor chunk ID $3D3D at 6, size: 30 bytes.",
                               "     ■ Material block chunk ID $AFFF at 12, size: 14 bytes.",
                               "         ■ Material name chunk ID $A000 at 18, size: 8 bytes.",
                               "           - Material name: A",
                               "     ■ Unknown chunk ID $2 at 26, size: 1000 bytes.",
                               "       - WARNING! Chunk runs past the end of the file.",
                           }));
  EXPECT_EQ(r.Scene->MaterialCount, 1);  // what was decoded is kept
}

TEST(Walker, MainChunkPastTheEndOfTheFileIsWalkedUpToTheEnd) {
  // The main chunk's end is cut from 1000 to 18, the size of the file. Its warning comes right
  // after its chunk line, before the children, and both children are still read. They end exactly
  // at 18, so no cut-off header follows.
  auto file = File({WithLength(C(kMain, {C(kHideKeys), C(kHideKeys)}), 1000)});
  LoadResult r = LoadBytes(file);
  ExpectDamaged(r);
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 1000 bytes.",
                               "   - WARNING! Chunk runs past the end of the file.",
                               "   ■ Track hide keys chunk ID $B029 at 6, size: 6 bytes.",
                               "     - Chunk was skipped!",
                               "   ■ Track hide keys chunk ID $B029 at 12, size: 6 bytes.",
                               "     - Chunk was skipped!",
                           }));
}

TEST(Walker, LengthWrappingPast32BitsIsCutAtTheEndOfTheFile) {
  // In 32 bits, 6 + 4294967294 wraps to 4, which lies in front of the chunk itself. An end
  // computed that way would leave the children unread or send the walk backwards. Cut at 24
  // instead, the keyframer chunk also takes in the hide-keys chunk at 18, which was written as its
  // sibling, so that chunk is logged one level deeper.
  auto file = File({C(kMain, {WithLength(C(kKeyframer, {C(kHideKeys)}), 0xFFFFFFFEu), C(kHideKeys)})});
  LoadResult r = LoadBytes(file);
  ExpectDamaged(r);
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 24 bytes.",
                               "   ■ Keyframer chunk ID $B000 at 6, size: 4294967294 bytes.",
                               "     - WARNING! Chunk runs past the end of the file.",
                               "     ■ Track hide keys chunk ID $B029 at 12, size: 6 bytes.",
                               "       - Chunk was skipped!",
                               "     ■ Track hide keys chunk ID $B029 at 18, size: 6 bytes.",
                               "       - Chunk was skipped!",
                           }));
}

// Only the first damage found in a chunk gets a line: here the cut-off header
// inside the editor chunk is not warned again.
TEST(Walker, ChunkGetsOnlyItsFirstWarningLine) {
  // The editor chunk claims to reach 506, but the file ends at 15. After its header at 6 to 11,
  // three bytes are left from 12 on, which alone would earn the cut-off warning seen in the next
  // test.
  auto file = File({C(kMain, {WithLength(C(kEditor, Bytes().Fill(3, 0)), 500)})});
  LoadResult r = LoadBytes(file);
  ExpectDamaged(r);
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 15 bytes.",
                               "   ■ Editor chunk ID $3D3D at 6, size: 500 bytes.",
                               "     - WARNING! Chunk runs past the end of the file.",
                           }));
}

// The child's warning is the child's: its parent still gets a line for its
// own damage found afterwards.
TEST(Walker, ParentKeepsItsOwnWarningAfterAWarnedChild) {
  // The editor chunk holds a short value chunk, then three bytes at the end of the file.
  auto wordValue = File({C(kWordValue, Bytes().U8(7))});
  // The value chunk takes 12 to 18, one byte short of its value, and the three loose bytes take 19
  // to 21. The two warnings differ in indentation: the first belongs to the value chunk, the
  // second to the editor chunk. A single flag for the whole walk, or one not restored after a
  // child, would lose the second.
  auto file = File({C(kMain, {C(kEditor, Bytes{wordValue}.Fill(3, 0))})});
  LoadResult r = LoadBytes(file);
  ExpectDamaged(r);
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 22 bytes.",
                               "   ■ Editor chunk ID $3D3D at 6, size: 16 bytes.",
                               "     ■ WORD value chunk ID $30 at 12, size: 7 bytes.",
                               "       - Value: 0",
                               "       - WARNING! Chunk ends before its data.",
                               "     - WARNING! Chunk header cut off by the end of the file.",
                           }));
}

TEST(Walker, LengthShorterThanTheHeaderEndsItsLevel) {
  struct Row {
    uint16_t Id;
    uint32_t Length;
    const char* Line;
  };
  // Lengths 1 to 5 are damage, while 0 is left out because it ends a level without error. The last
  // two rows show that the length is checked before a handler runs or a container is entered: no
  // value line and no child line may appear.
  const Row rows[] = {
      {0x0002, 1, "     ■ Unknown chunk ID $2 at 12, size: 1 bytes."},
      {0x0002, 2, "     ■ Unknown chunk ID $2 at 12, size: 2 bytes."},
      {0x0002, 3, "     ■ Unknown chunk ID $2 at 12, size: 3 bytes."},
      {0x0002, 4, "     ■ Unknown chunk ID $2 at 12, size: 4 bytes."},
      {0x0002, 5, "     ■ Unknown chunk ID $2 at 12, size: 5 bytes."},
      {kWordValue, 5, "     ■ WORD value chunk ID $30 at 12, size: 5 bytes."},  // its handler does not run
      {kEditor, 5, "     ■ Editor chunk ID $3D3D at 12, size: 5 bytes."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Line);
    // WithLength changes the stated length and leaves the bytes alone, so the file stays 36 bytes
    // long. The short chunk gives no usable place for its next sibling, and the hide-keys chunk at
    // 18 is given up. The editor's length is still good and leads to the keyframer chunk at 6 + 18
    // = 24.
    auto file = File({C(kMain, {C(kEditor, {WithLength(C(row.Id), row.Length), C(kHideKeys)}),
                                C(kKeyframer, {C(kHideKeys)})})});
    LoadResult r = LoadBytes(file);
    ExpectDamaged(r);
    EXPECT_EQ(r.WalkLines(), Converted({
                                 " ■ Main chunk ID $4D4D at 0, size: 36 bytes.",
                                 "   ■ Editor chunk ID $3D3D at 6, size: 18 bytes.",
                                 row.Line,
                                 "       - WARNING! Chunk is shorter than its header; the rest of this level is not read.",
                                 "   ■ Keyframer chunk ID $B000 at 24, size: 12 bytes.",
                                 "     ■ Track hide keys chunk ID $B029 at 30, size: 6 bytes.",
                                 "       - Chunk was skipped!",
                             }));
  }
}

TEST(Walker, MainChunkShorterThanItsHeaderEndsTheWalk) {
  // The identifier is right, so this is damage with code 6 and not code 5. There is no parent
  // whose length could lead further, so the hide-keys chunk at 6 gets no line.
  auto file = File({WithLength(C(kMain, {C(kHideKeys)}), 3)});
  LoadResult r = LoadBytes(file);
  ExpectDamaged(r);
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 3 bytes.",
                               "   - WARNING! Chunk is shorter than its header; the rest of this level is not read.",
                           }));
}

TEST(Walker, HeaderCutOffByTheEndOfTheFileInsideAChunkIsWarnedAtThatLevel) {
  for (size_t left = 1; left <= 5; ++left) {
    SCOPED_TRACE(left);
    // The loose bytes end together with the editor chunk, the main chunk and the file. With three
    // of them the editor chunk has 9 bytes and the main chunk 15. One warning is expected, at the
    // editor's level; the main chunk must not add a second for the same bytes.
    auto file = File({C(kMain, {C(kEditor, Bytes().Fill(left, 0x4D))})});
    LoadResult r = LoadBytes(file);
    ExpectDamaged(r);
    std::string size = std::to_string(6 + left);
    EXPECT_EQ(r.WalkLines(), Converted({
                                 " ■ Main chunk ID $4D4D at 0, size: " + std::to_string(12 + left) + " bytes.",
                                 "   ■ Editor chunk ID $3D3D at 6, size: " + size + " bytes.",
                                 "     - WARNING! Chunk header cut off by the end of the file.",
                             }));
  }
}

TEST(Walker, ValueChunkShorterThanItsValueIsWarnedAfterItsLine) {
  // The body has one byte where the value needs two. The value is logged as 0 and not as 7, so a
  // half-present value is not used. The chunk's own length is intact, and the walk goes on at 6 +
  // 7 = 13.
  auto file = File({C(kMain, {C(kWordValue, Bytes().U8(7)), C(kHideKeys)})});
  LoadResult r = LoadBytes(file);
  ExpectDamaged(r);
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 19 bytes.",
                               "   ■ WORD value chunk ID $30 at 6, size: 7 bytes.",
                               "     - Value: 0",
                               "     - WARNING! Chunk ends before its data.",
                               "   ■ Track hide keys chunk ID $B029 at 13, size: 6 bytes.",
                               "     - Chunk was skipped!",
                           }));
}

namespace {

// `depth` main chunks, each inside the one before, around a hide-keys chunk.
std::vector<uint8_t> NestedMains(int depth) {
  // The file is built from the inside out: each pass wraps what exists so far in one more main
  // chunk. It has 6 * (depth + 1) bytes, and the hide-keys chunk stands at 6 * depth.
  Chunk chunk = C(kHideKeys);
  for (int i = 0; i < depth; ++i) chunk = C(kMain, {chunk});
  return File({chunk});
}

}  // namespace

TEST(Walker, SevenNestedWalksAreRead) {
  // The top-level walk and the walks of six main chunks.
  LoadResult r = LoadBytes(NestedMains(6));
  EXPECT_TRUE(r.Ok) << r.Log;
  // The innermost main chunk stands behind five others, at 5 * 6 = 30, and its child at 36. The
  // last three lines are enough, since they can be written at this depth only if the walks above
  // them were entered.
  EXPECT_EQ(LastLines(r.WalkLines(), 3), Converted({
                                             "           ■ Main chunk ID $4D4D at 30, size: 12 bytes.",
                                             "             ■ Track hide keys chunk ID $B029 at 36, size: 6 bytes.",
                                             "               - Chunk was skipped!",
                                         }));
}

TEST(Walker, EighthNestedWalkIsRefused) {
  // One level more than the test above. The seventh main chunk still gets its chunk line, because
  // the line is written before the walk of its body is refused. The hide-keys chunk at 42 is not
  // logged, and the six main chunks around it add no warnings of their own.
  LoadResult r = LoadBytes(NestedMains(7));
  ExpectDamaged(r);
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 48 bytes.",
                               "   ■ Main chunk ID $4D4D at 6, size: 42 bytes.",
                               "     ■ Main chunk ID $4D4D at 12, size: 36 bytes.",
                               "       ■ Main chunk ID $4D4D at 18, size: 30 bytes.",
                               "         ■ Main chunk ID $4D4D at 24, size: 24 bytes.",
                               "           ■ Main chunk ID $4D4D at 30, size: 18 bytes.",
                               "             ■ Main chunk ID $4D4D at 36, size: 12 bytes.",
                               "               - WARNING! Chunks nested too deeply; they are not read.",
                           }));
}
