// Colour and value chunks and materials: their log lines, the value registers
// they leave behind, and the materials they fill.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chunk_writer.h"
#include "load_harness.h"

using namespace test3ds;

namespace {

// Builds editor chunks in memory, loads them and checks the log lines, the error code and the
// materials. EditorFile wraps its children in a main and an editor chunk, so the first child
// starts at offset 12. A byte colour or word value goes into a register that lasts for the whole
// load; an ambient or texture data chunk copies the register into the latest material once its own
// children are read. File order therefore decides the result, and a value can carry over from an
// earlier material or from outside one.
std::vector<uint8_t> EditorFile(std::vector<Chunk> children) {
  return File({C(kMain, {C(kEditor, std::move(children))})});
}

Chunk Material(std::vector<Chunk> children = {}) { return C(kMaterialBlock, std::move(children)); }
// The text is stored with its closing zero byte, so a name chunk for "Red" has 6 + 3 + 1 = 10
// bytes.
Chunk Name(const std::string& name) { return C(kMaterialName, Bytes().Str(name)); }
Chunk Ambient(std::vector<Chunk> colours) { return C(kMaterialAmbient, std::move(colours)); }
Chunk Texture(std::vector<Chunk> children) { return C(kTextureData, std::move(children)); }
Chunk TextureFile(const std::string& name) { return C(kTextureFile, Bytes().Str(name)); }
Chunk ByteColor(uint8_t r, uint8_t g, uint8_t b) { return C(kByteColor, Bytes().U8(r).U8(g).U8(b)); }
Chunk FloatColor(float r, float g, float b) { return C(kFloatColor, Bytes().F32(r).F32(g).F32(b)); }
Chunk Word(uint16_t value) { return C(kWordValue, Bytes().U16(value)); }

// Needs a scene with at least one material, as the index is the count less one.
const meshpeek::Material& LastMaterial(const LoadResult& r) { return *r.Scene->Materials[r.Scene->MaterialCount - 1]; }

// Gives all four stored bytes, so the tests also see that the fourth, which no colour chunk
// supplies, stays 0.
std::vector<uint8_t> Ambient4(const meshpeek::Material& m) {
  return {m.AmbientColor[0], m.AmbientColor[1], m.AmbientColor[2], m.AmbientColor[3]};
}

}  // namespace

TEST(Materials, LogsTheNinetyFiveByteExampleAndFillsTheMaterial) {
  auto file = File({C(kMain, {C(kEditor, {Material({Name("Red"), Ambient({ByteColor(255, 0, 0)}),
                                                    Texture({Word(100), TextureFile("RED.BMP")})}),
                                          C(kBackgroundColor, {FloatColor(0.5f, 1.0f, 0.0f)})})})});
  // The editor's 89 bytes are 6 + 59 + 24, and the material's 59 are 6 + 10 + 15 + 28. Checking
  // the size first separates a wrongly built input from a wrong load.
  ASSERT_EQ(file.size(), 95u);
  LoadResult r = LoadBytes(file);
  ASSERT_TRUE(r.Ok) << r.Log;
  // Children of the main, editor and background chunks stand two blanks deeper than their parent,
  // those of material, ambient and texture chunks four. A handler's own line stands two deeper
  // than its chunk line.
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 95 bytes.",
                               "   ■ Editor chunk ID $3D3D at 6, size: 89 bytes.",
                               "     ■ Material block chunk ID $AFFF at 12, size: 59 bytes.",
                               "         ■ Material name chunk ID $A000 at 18, size: 10 bytes.",
                               "           - Material name: Red",
                               "         ■ Material ambient color chunk ID $A010 at 28, size: 15 bytes.",
                               "             ■ RGB byte color chunk ID $11 at 34, size: 9 bytes.",
                               "               - RGB byte color values: R:255 G:0 B:0",
                               "         ■ Material texture data chunk ID $A200 at 43, size: 28 bytes.",
                               "             ■ WORD value chunk ID $30 at 49, size: 8 bytes.",
                               "               - Value: 100",
                               "             ■ Texture map filename chunk ID $A300 at 57, size: 14 bytes.",
                               "               - Filename: RED.BMP",
                               "     ■ Background color chunk ID $1200 at 71, size: 24 bytes.",
                               "       ■ RGB float color chunk ID $10 at 77, size: 18 bytes.",
                               "         - RGB float color values: R:0.50000 G:1.00000 B:0.00000",
                           }));
  // The 130 bytes are 60 for the scene, 66 for the material and 4 for its index entry.
  EXPECT_EQ(r.SummaryLines(), Converted({
                                  " ■ Memory allocated : 130 bytes.",
                                  "",
                                  " ■ Number of Objects loaded   : 0",
                                  "   - Number of Vertices loaded  : 0",
                                  "   - Number of Faces loaded     : 0",
                                  " ■ Number of Cameras loaded   : 0",
                                  " ■ Number of Lights loaded    : 0",
                                  " ■ Number of Materials loaded : 1",
                                  " ■ Number of Tracks loaded    : 0",
                                  "",
                                  " ■ Everything went OK.",
                              }));
  ASSERT_EQ(r.Scene->MaterialCount, 1);
  const meshpeek::Material& red = *r.Scene->Materials[0];
  // The linked list and the index array must lead to the same record, not to two copies.
  EXPECT_EQ(r.Scene->FirstMaterial, &red);
  EXPECT_EQ(red.Next, nullptr);
  EXPECT_STREQ(red.Name, "Red");
  EXPECT_EQ(Ambient4(red), (std::vector<uint8_t>{255, 0, 0, 0}));
  EXPECT_EQ(red.TextureAmount, 100);
  EXPECT_STREQ(red.TextureFile, "RED.BMP");
  EXPECT_EQ(r.Scene->MemoryUsed, 130u);
}

TEST(Materials, ColourContainersAddNoRecordButSetTheRegisters) {
  LoadResult r = LoadBytes(EditorFile({C(kAmbientColor, {ByteColor(4, 5, 6)}), C(kBackgroundColor, {FloatColor(-0.25f, 2, 0)})}));
  ASSERT_TRUE(r.Ok) << r.Log;
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 51 bytes.",
                               "   ■ Editor chunk ID $3D3D at 6, size: 45 bytes.",
                               "     ■ Ambient color chunk ID $2100 at 12, size: 15 bytes.",
                               "       ■ RGB byte color chunk ID $11 at 18, size: 9 bytes.",
                               "         - RGB byte color values: R:4 G:5 B:6",
                               "     ■ Background color chunk ID $1200 at 27, size: 24 bytes.",
                               "       ■ RGB float color chunk ID $10 at 33, size: 18 bytes.",
                               "         - RGB float color values: R:-0.25000 G:2.00000 B:0.00000",
                           }));
  // Colour chunks outside a material allocate nothing: the count stays at the 60 bytes of an empty
  // scene, and the index array is not created.
  EXPECT_EQ(r.Scene->MemoryUsed, 60u);
  EXPECT_EQ(r.Scene->MaterialCount, 0);
  EXPECT_EQ(r.Scene->Materials, nullptr);
}

TEST(Materials, AmbientColourTakesTheLatestByteColourReadSoFar) {
  struct Case {
    const char* What;
    std::vector<Chunk> Editor;
    std::vector<uint8_t> Expected;
  };
  // A float colour leaves the byte register alone. In the second case the first material sets it
  // to 10, 20, 30; the second material has only a float colour inside its ambient chunk and so
  // takes over those three values. The register is read when the ambient chunk ends, so a byte
  // colour inside counts and one behind it does not.
  const std::vector<Case> cases = {
      {"only a float colour, no byte colour yet", {Material({Ambient({FloatColor(1, 1, 1)})})}, {0, 0, 0, 0}},
      {"only a float colour, after the previous material's byte colour",
       {Material({Ambient({ByteColor(10, 20, 30)})}), Material({Ambient({FloatColor(0.5f, 0.5f, 0.5f)})})},
       {10, 20, 30, 0}},
      {"the byte colour of a background chunk before it",
       {C(kBackgroundColor, {ByteColor(1, 2, 3)}), Material({Ambient({FloatColor(1, 0, 0)})})},
       {1, 2, 3, 0}},
      {"an empty ambient chunk after the scene's ambient light",
       {C(kAmbientColor, {ByteColor(4, 5, 6)}), Material({Ambient({})})},
       {4, 5, 6, 0}},
      {"a byte colour after a float colour inside", {Material({Ambient({FloatColor(1, 1, 1), ByteColor(7, 8, 9)})})},
       {7, 8, 9, 0}},
      {"the later of two byte colours", {Material({Ambient({ByteColor(1, 1, 1), ByteColor(200, 100, 50)})})},
       {200, 100, 50, 0}},
      {"not a byte colour that comes after the ambient chunk",
       {Material({Ambient({ByteColor(1, 1, 1)}), ByteColor(2, 2, 2)})},
       {1, 1, 1, 0}},
      {"nothing without an ambient chunk", {Material({ByteColor(9, 9, 9)})}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    LoadResult r = LoadBytes(EditorFile(c.Editor));
    ASSERT_TRUE(r.Ok) << r.Log;
    // In the case with two materials, the second is the one whose colour is in question.
    EXPECT_EQ(Ambient4(LastMaterial(r)), c.Expected);
  }
}

TEST(Materials, TextureAmountTakesTheLatestWordValueReadSoFar) {
  struct Case {
    const char* What;
    std::vector<Chunk> Editor;
    uint16_t Expected;
  };
  // Same rule as for colours, with the word register. Word(77) stands outside a material and still
  // reaches the texture data chunk that follows it, while Word(5) in a material without texture
  // data is read but never copied. 65535 shows that the full 16 bits arrive.
  const std::vector<Case> cases = {
      {"no word value yet", {Material({Texture({TextureFile("A.BMP")})})}, 0},
      {"the previous material's word value",
       {Material({Texture({Word(40)})}), Material({Texture({TextureFile("B.BMP")})})},
       40},
      {"a word value standing in the editor before it", {Word(77), Material({Texture({})})}, 77},
      {"the later of two word values inside", {Material({Texture({Word(1), Word(65535)})})}, 65535},
      {"nothing without texture data", {Material({Word(5)})}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    LoadResult r = LoadBytes(EditorFile(c.Editor));
    ASSERT_TRUE(r.Ok) << r.Log;
    EXPECT_EQ(LastMaterial(r).TextureAmount, c.Expected);
  }
}

TEST(Materials, EveryLoadStartsWithEmptyRegisters) {
  // Leaves 9, 9, 9 and 99 in the registers at the end of a load. The next file has an ambient and
  // a texture data chunk but no byte colour or word, so it would pick those values up if they
  // survived.
  LoadResult first = LoadBytes(EditorFile({ByteColor(9, 9, 9), Word(99)}));
  ASSERT_TRUE(first.Ok) << first.Log;
  LoadResult r = LoadBytes(EditorFile({Material({Ambient({FloatColor(1, 1, 1)}), Texture({})})}));
  ASSERT_TRUE(r.Ok) << r.Log;
  EXPECT_EQ(Ambient4(LastMaterial(r)), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(LastMaterial(r).TextureAmount, 0);
}

TEST(Materials, MaterialWithoutColourOrTextureKeepsZeros) {
  LoadResult r = LoadBytes(EditorFile({Material({Name("Plain")})}));
  ASSERT_TRUE(r.Ok) << r.Log;
  const meshpeek::Material& plain = LastMaterial(r);
  EXPECT_EQ(Ambient4(plain), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(plain.TextureAmount, 0);
  // With no filename chunk the field stays empty; a filename chunk with an empty string would
  // store $DUMMY$ instead.
  EXPECT_STREQ(plain.TextureFile, "");
}

TEST(Materials, NamesAreStoredAndLoggedCutToTheirFields) {
  const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  struct Case {
    const char* What;
    Chunk Block;
    std::string Line;  // the name's log line
    std::string Name, TextureFile;
  };
  // Material names keep 32 characters and texture file names 12, so LONGTEXTURENAME1.BMP becomes
  // LONGTEXTUREN. The 32- and 12-character cases fill the field exactly and must lose nothing. The
  // log shows the cut name too, unlike the log line of an object name.
  const std::vector<Case> cases = {
      {"a 40-character material name", Material({Name(forty)}),
       "           - Material name: " + forty.substr(0, 32), forty.substr(0, 32), ""},
      {"a 32-character material name", Material({Name(forty.substr(0, 32))}),
       "           - Material name: " + forty.substr(0, 32), forty.substr(0, 32), ""},
      {"an empty material name", Material({Name("")}), "           - Material name: $DUMMY$", "$DUMMY$", ""},
      {"a 20-character texture file name", Material({Texture({TextureFile("LONGTEXTURENAME1.BMP")})}),
       "               - Filename: LONGTEXTUREN", "", "LONGTEXTUREN"},
      {"a 12-character texture file name", Material({Texture({TextureFile("TEXTURE1.BMP")})}),
       "               - Filename: TEXTURE1.BMP", "", "TEXTURE1.BMP"},
      {"an empty texture file name", Material({Texture({TextureFile("")})}), "               - Filename: $DUMMY$", "",
       "$DUMMY$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    LoadResult r = LoadBytes(EditorFile({c.Block}));
    ASSERT_TRUE(r.Ok) << r.Log;
    std::vector<std::string> lines = r.WalkLines();
    ASSERT_FALSE(lines.empty());
    // The name is the last chunk of each file, so its handler writes the last line of the walk.
    EXPECT_EQ(lines.back(), c.Line);
    EXPECT_EQ(LastMaterial(r).Name, c.Name);
    EXPECT_EQ(LastMaterial(r).TextureFile, c.TextureFile);
  }
}

TEST(Materials, TheLaterOfTwoNamesInABlockWins) {
  LoadResult r = LoadBytes(EditorFile({Material({Name("First"), Name("Second")})}));
  ASSERT_TRUE(r.Ok) << r.Log;
  // A second name chunk overwrites the field and does not start another material.
  EXPECT_EQ(r.Scene->MaterialCount, 1);
  EXPECT_STREQ(LastMaterial(r).Name, "Second");
}

// A material sub-chunk fills the latest material wherever it stands.
TEST(Materials, SubChunksAfterTheBlockStillFillTheLatestMaterial) {
  // The last three chunks stand in the editor after block B has ended. They still go to B, which
  // becomes "C", while A keeps its name and an empty texture file.
  LoadResult r = LoadBytes(EditorFile({Material({Name("A")}), Material({Name("B")}), TextureFile("LATE.BMP"),
                                       Ambient({ByteColor(3, 2, 1)}), Name("C")}));
  ASSERT_TRUE(r.Ok) << r.Log;
  ASSERT_EQ(r.Scene->MaterialCount, 2);
  EXPECT_STREQ(r.Scene->Materials[0]->Name, "A");
  EXPECT_STREQ(r.Scene->Materials[0]->TextureFile, "");
  const meshpeek::Material& latest = *r.Scene->Materials[1];
  EXPECT_STREQ(latest.Name, "C");
  EXPECT_STREQ(latest.TextureFile, "LATE.BMP");
  EXPECT_EQ(Ambient4(latest), (std::vector<uint8_t>{3, 2, 1, 0}));
}

// Each chunk stands directly in the editor: its line at 4 blanks, its
// handler's at 6.
TEST(Materials, ValueChunksLogTheirValuesAndReadMissingOnesAsZero) {
  const std::string damaged = "       - WARNING! Chunk ends before its data.";
  struct Case {
    const char* What;
    Chunk Value;
    std::vector<std::string> Lines;  // after the chunk line
    uint32_t Error;
  };
  // Values are logged first and the warning follows, with error 6. Whole values in a short chunk
  // are kept and the rest read as 0. A value cut in the middle also gives 0: the lone byte 7 does
  // not make a word of 7, nor does 0x3F take part in a float.
  const std::vector<Case> cases = {
      {"byte colour", ByteColor(255, 128, 0), {"       - RGB byte color values: R:255 G:128 B:0"}, 0},
      {"float colour", FloatColor(0.5f, 1, 0), {"       - RGB float color values: R:0.50000 G:1.00000 B:0.00000"}, 0},
      {"word value", Word(65535), {"       - Value: 65535"}, 0},
      {"byte colour of two bytes", C(kByteColor, Bytes().U8(1).U8(2)),
       {"       - RGB byte color values: R:1 G:2 B:0", damaged}, 6},
      {"empty byte colour", C(kByteColor), {"       - RGB byte color values: R:0 G:0 B:0", damaged}, 6},
      {"float colour of nine bytes", C(kFloatColor, Bytes().F32(0.25f).F32(-3).U8(0x3F)),
       {"       - RGB float color values: R:0.25000 G:-3.00000 B:0.00000", damaged}, 6},
      {"word value of one byte", C(kWordValue, Bytes().U8(7)), {"       - Value: 0", damaged}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    LoadResult r = LoadBytes(EditorFile({c.Value}));
    EXPECT_EQ(r.Ok, c.Error == 0);
    EXPECT_EQ(r.Error, c.Error);
    std::vector<std::string> lines = r.WalkLines();
    // The three lines in front are the main, editor and value chunk lines.
    ASSERT_EQ(lines.size(), 3 + c.Lines.size()) << r.Log;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), c.Lines);
  }
}

TEST(Materials, ShortValueChunksPutTheirZerosIntoTheMaterial) {
  // The first material loads the registers with 9, 9, 9 and 5. The short chunks in the second must
  // overwrite them with 1, 2, 0 and 0, not leave the old values where bytes are missing.
  LoadResult r = LoadBytes(EditorFile({Material({Ambient({ByteColor(9, 9, 9)}), Texture({Word(5)})}),
                                       Material({Ambient({C(kByteColor, Bytes().U8(1).U8(2))}),
                                                 Texture({C(kWordValue, Bytes().U8(7))})})}));
  EXPECT_EQ(r.Error, 6u);
  // Error 6 does not discard the scene: both materials are there to be looked at after the failed
  // load.
  ASSERT_EQ(r.Scene->MaterialCount, 2);
  EXPECT_EQ(Ambient4(*r.Scene->Materials[1]), (std::vector<uint8_t>{1, 2, 0, 0}));
  EXPECT_EQ(r.Scene->Materials[1]->TextureAmount, 0);
  EXPECT_EQ(r.SummaryLines().back(), Converted({" ■ ERROR MSG  : Fatal error in .3DS file!"})[0]);
}

namespace {

// The four material sub-chunks with no material block around them.
std::vector<uint8_t> OrphanMaterialChunks() {
  return EditorFile({Name("Late"), Ambient({ByteColor(1, 2, 3)}), Texture({Word(5), TextureFile("L.BMP")})});
}

// An ambient or texture data chunk warns after the lines of its children, because it stores its
// value only when they have been read. The filename chunk warns for itself at its own depth, so
// the texture part yields two warnings.
const std::vector<std::string> kOrphanLines = Converted({
    " ■ Main chunk ID $4D4D at 0, size: 64 bytes.",
    "   ■ Editor chunk ID $3D3D at 6, size: 58 bytes.",
    "     ■ Material name chunk ID $A000 at 12, size: 11 bytes.",
    "       - Material name: Late",
    "       - WARNING! No material to hold this chunk.",
    "     ■ Material ambient color chunk ID $A010 at 23, size: 15 bytes.",
    "         ■ RGB byte color chunk ID $11 at 29, size: 9 bytes.",
    "           - RGB byte color values: R:1 G:2 B:3",
    "       - WARNING! No material to hold this chunk.",
    "     ■ Material texture data chunk ID $A200 at 38, size: 26 bytes.",
    "         ■ WORD value chunk ID $30 at 44, size: 8 bytes.",
    "           - Value: 5",
    "         ■ Texture map filename chunk ID $A300 at 52, size: 12 bytes.",
    "           - Filename: L.BMP",
    "           - WARNING! No material to hold this chunk.",
    "       - WARNING! No material to hold this chunk.",
});

}  // namespace

TEST(Materials, SubChunksWithoutAMaterialAreLoggedButStoreNothing) {
  LoadResult r = LoadBytes(OrphanMaterialChunks());
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, 6u);
  EXPECT_EQ(r.WalkLines(), kOrphanLines);
  EXPECT_EQ(r.Scene->MaterialCount, 0);
  EXPECT_EQ(r.Scene->Materials, nullptr);
  // The orphan chunks set error 6 but allocate nothing beyond the empty scene.
  EXPECT_EQ(r.Scene->MemoryUsed, 60u);
}

TEST(Materials, SubChunksWithoutAMaterialNeverReachAnEarlierLoadsMaterial) {
  {
    LoadResult freed = LoadBytes(EditorFile({Material({Name("First")})}));
    ASSERT_TRUE(freed.Ok);
  }  // released here: a write through a stale material shows under the sanitizers
  LoadResult r = LoadBytes(OrphanMaterialChunks());
  EXPECT_EQ(r.WalkLines(), kOrphanLines);

  // The second half keeps the earlier scene alive during the orphan load, so that its material can
  // be compared afterwards. A name, colour, amount or file name from the orphan chunks would show
  // in it.
  LoadResult kept = LoadBytes(EditorFile({Material({Name("First")})}));
  ASSERT_TRUE(kept.Ok);
  LoadResult again = LoadBytes(OrphanMaterialChunks());
  EXPECT_EQ(again.WalkLines(), kOrphanLines);
  const meshpeek::Material& first = *kept.Scene->Materials[0];
  EXPECT_STREQ(first.Name, "First");
  EXPECT_EQ(Ambient4(first), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(first.TextureAmount, 0);
  EXPECT_STREQ(first.TextureFile, "");
}

TEST(Materials, The65536thMaterialIsNotKept) {
  // 65534 plain blocks and two named ones make 65536. "Kept" is number 65535, at index 65534, and
  // "Lost" is the first beyond the limit.
  std::vector<Chunk> blocks(65534, Material());
  blocks.push_back(Material({Name("Kept")}));
  blocks.push_back(Material({Name("Lost")}));
  LoadResult r = LoadBytes(EditorFile(std::move(blocks)));
  EXPECT_EQ(r.Error, 6u);
  ASSERT_EQ(r.Scene->MaterialCount, 65535);
  const meshpeek::Material& last = *r.Scene->Materials[65534];
  // The name inside the refused block must not fall back to the material before it, which would
  // then be called "Lost".
  EXPECT_STREQ(last.Name, "Kept");
  EXPECT_EQ(last.Next, nullptr);
  // 60 + 65535 * 70 = 4587510 bytes; the refused material adds nothing.
  EXPECT_EQ(r.Scene->MemoryUsed, 60u + 65535u * (66 + 4));

  // The refused block starts behind two headers of 6 bytes, 65534 empty blocks and the 17-byte
  // "Kept" block: 12 + 393204 + 17 = 393233. The 17 are a 6-byte header and a name chunk of 6 + 5.
  const uint32_t lost = 12 + 65534 * 6 + 17;
  std::vector<std::string> lines = r.WalkLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
            Converted({
                "     ■ Material block chunk ID $AFFF at " + std::to_string(lost) + ", size: 17 bytes.",
                "       - WARNING! Too many materials; this one is not kept.",
                "         ■ Material name chunk ID $A000 at " + std::to_string(lost + 6) + ", size: 11 bytes.",
                "           - Material name: Lost",
                "           - WARNING! No material to hold this chunk.",
            }));
  // Summary lines count from the memory line as 0, which puts the material count at index 7.
  EXPECT_EQ(r.SummaryLines()[7], Converted({" ■ Number of Materials loaded : 65535"})[0]);
}
