// The whole reading of material blocks: colours of both kinds and both
// encodings, percentages of both forms, flags and values, and map and mask
// blocks with all their sub-chunks.
#include <gtest/gtest.h>

#include "chunk_writer.h"
#include "hostile_files.h"
#include "whole_harness.h"

using namespace test3ds;

namespace {

// Puts material chunks into an in-memory file, loads it with LoadWhole and checks the single
// material that comes out. The colour helpers build leaf chunks, Material wraps them in a named
// block, and OnlyMaterial fetches the result, so a test spells out just the sub-chunks it is
// about. Some tests also look at the ordinary scene or its log, because both readings go over the
// same bytes and must agree on values and on who reports damage.
Chunk ByteColor(uint16_t id, uint8_t r, uint8_t g, uint8_t b) { return C(id, Bytes().U8(r).U8(g).U8(b)); }
// The caller picks the id, so the same three-float layout serves the plain colour 0x10 and the
// linear colour 0x13.
Chunk FloatColor(uint16_t id, float r, float g, float b) { return C(id, Bytes().F32(r).F32(g).F32(b)); }
// The list is taken by value, so putting the name in front leaves the caller's vector as it was.
Chunk Material(std::vector<Chunk> chunks) {
  chunks.insert(chunks.begin(), C(kMaterialName, Bytes().Str("M")));
  return C(kMaterialBlock, std::move(chunks));
}

// Uses EXPECT because gtest's fatal assertions can't be used in a function that returns a value.
// The reference points into the loaded scene, which is why the tests keep load in a local variable
// while they use it.
const meshpeek::WholeMaterial& OnlyMaterial(const WholeLoad& load) {
  EXPECT_NE(load.Whole, nullptr);
  EXPECT_EQ(load.Whole->MaterialCount, 1u);
  return load.Whole->Materials[0];
}

struct ColorCase {
  const char* Label;
  std::vector<Chunk> Chunks;  // inside the diffuse container
  float Rgb[3];               // the colour
  // 0 stands for a slot that no chunk filled.
  uint16_t Plain, Linear;     // which chunks were kept
};

// The first plain colour gives Rgb, whichever encoding it has and wherever the linear one stands.
// In "linear then plain" white comes first, yet the result is the green of the later plain chunk.
// A linear colour supplies Rgb only when there is no plain one.
TEST(WholeMaterials, DiffuseColourPicksThePlainOneAndKeepsTheLinearOne) {
  const std::vector<ColorCase> cases = {
      {"bytes", {ByteColor(0x11, 255, 0, 51)}, {1.0f, 0.0f, 0.2f}, 0x11, 0},
      {"floats", {FloatColor(0x10, 0.25f, 0.5f, 0.75f)}, {0.25f, 0.5f, 0.75f}, 0x10, 0},
      {"plain then linear", {ByteColor(0x11, 51, 102, 153), ByteColor(0x12, 0, 0, 255)}, {0.2f, 0.4f, 0.6f}, 0x11, 0x12},
      {"linear then plain", {FloatColor(0x13, 1, 1, 1), ByteColor(0x11, 0, 255, 0)}, {0.0f, 1.0f, 0.0f}, 0x11, 0x13},
      {"only linear", {ByteColor(0x12, 0, 0, 255)}, {0.0f, 0.0f, 1.0f}, 0, 0x12},
      {"two plain: the first", {ByteColor(0x11, 255, 255, 255), FloatColor(0x10, 0.5f, 0.5f, 0.5f)}, {1, 1, 1}, 0x11, 0},
  };
  for (const ColorCase& test : cases) {
    // Adds the row's label to a failure message, since the rows share the same assertions.
    SCOPED_TRACE(test.Label);
    auto load = LoadWhole(InEditor({Material({C(0xA020, test.Chunks)})}));
    const meshpeek::WholeColor& diffuse = OnlyMaterial(*load).Diffuse;
    EXPECT_TRUE(diffuse.Present);
    // Bytes are divided by 255, so 51 gives about 0.2. The comparison allows for rounding in that
    // division.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(diffuse.Rgb[i], test.Rgb[i]);
    EXPECT_EQ(diffuse.Plain.Chunk, test.Plain);
    EXPECT_EQ(diffuse.Linear.Chunk, test.Linear);
    EXPECT_TRUE(load->Warnings.empty()) << WarningTexts(load->Warnings);
  }
}

// A byte colour is held twice, as raw bytes and as fractions. Different numbers in the two chunks
// show that the plain and linear slots don't share storage.
TEST(WholeMaterials, ByteColoursKeepTheirBytes) {
  auto load = LoadWhole(InEditor({Material({C(0xA030, {ByteColor(0x11, 1, 2, 3), ByteColor(0x12, 4, 5, 6)})})}));
  const meshpeek::WholeColor& specular = OnlyMaterial(*load).Specular;
  EXPECT_EQ(specular.Plain.Bytes[2], 3);
  EXPECT_EQ(specular.Linear.Bytes[0], 4);
  EXPECT_FLOAT_EQ(specular.Linear.Rgb[2], 6.0f / 255.0f);
}

// A later container replaces the earlier one as a whole. Merging them would leave the first
// container's linear colour beside the second one's blue.
TEST(WholeMaterials, TheLastContainerOfAPropertyWins) {
  auto load = LoadWhole(InEditor({Material({C(0xA020, {ByteColor(0x11, 255, 0, 0), ByteColor(0x12, 9, 9, 9)}),
                                            C(0xA020, {ByteColor(0x11, 0, 0, 255)})})}));
  const meshpeek::WholeColor& diffuse = OnlyMaterial(*load).Diffuse;
  EXPECT_FLOAT_EQ(diffuse.Rgb[0], 0.0f);
  EXPECT_FLOAT_EQ(diffuse.Rgb[2], 1.0f);
  EXPECT_EQ(diffuse.Linear.Chunk, 0) << "the second container had no linear colour";
}

// The expected byte is taken from the ordinary scene instead of a literal, so a change in either
// reading that makes them disagree fails here.
TEST(WholeMaterials, AmbientContainerGivesTheSameColourAsTheScene) {
  auto load = LoadWhole(InEditor({Material({C(kMaterialAmbient, {ByteColor(0x11, 10, 20, 30)})})}));
  const meshpeek::WholeColor& ambient = OnlyMaterial(*load).Ambient;
  ASSERT_EQ(load->Load.Scene->MaterialCount, 1);
  EXPECT_EQ(ambient.Plain.Bytes[1], load->Load.Scene->Materials[0]->AmbientColor[1]);
  EXPECT_FLOAT_EQ(ambient.Rgb[2], 30.0f / 255.0f);
}

// A word counts hundredths and is divided by 100, so 25 becomes 0.25. A float is already a
// fraction and is taken as it stands, so 0.75 stays 0.75.
TEST(WholeMaterials, PercentagesInBothFormsAreFractions) {
  auto load = LoadWhole(InEditor({Material({
      C(0xA040, {C(kWordValue, Bytes().U16(25))}),
      C(0xA041, {C(0x0031, Bytes().F32(0.75f))}),
      C(0xA050, {C(0x0031, Bytes().F32(0.5f)), C(kWordValue, Bytes().U16(90))}),  // both: the first
      C(0xA084, {C(kWordValue, Bytes().U16(100))}),
      C(0xA052, {C(kWordValue, Bytes().U16(40))}),
      C(0xA053, {C(kWordValue, Bytes().U16(5))}),
      C(0xA042, {C(kWordValue, Bytes().U16(60))}),
      C(0xA252, {C(kWordValue, Bytes().U16(30))}),
  })}));
  const meshpeek::WholeMaterial& m = OnlyMaterial(*load);
  EXPECT_FLOAT_EQ(m.Shininess.Fraction, 0.25f);
  // The raw word is kept next to the fraction.
  EXPECT_EQ(m.Shininess.Word, 25);
  EXPECT_FLOAT_EQ(m.ShininessStrength.Fraction, 0.75f);
  EXPECT_EQ(m.ShininessStrength.Chunk, 0x0031);
  // 0.5 from the float that comes first, not 0.9 from the word after it.
  EXPECT_FLOAT_EQ(m.Transparency.Fraction, 0.5f);
  EXPECT_FLOAT_EQ(m.SelfIllumination.Fraction, 1.0f);
  EXPECT_FLOAT_EQ(m.TransparencyFalloff.Fraction, 0.4f);
  EXPECT_FLOAT_EQ(m.ReflectionBlur.Fraction, 0.05f);
  EXPECT_FLOAT_EQ(m.Shininess3.Fraction, 0.6f);
  EXPECT_FLOAT_EQ(m.BumpAmount.Fraction, 0.3f);
  EXPECT_FALSE(m.Diffuse.Present);
}

TEST(WholeMaterials, FlagsAndValues) {
  auto load = LoadWhole(InEditor({Material({C(0xA080), C(0xA081), C(0xA083), C(0xA085), C(0xA08E), C(0xA240),
                                            C(0xA087, Bytes().F32(2.5f)), C(0xA100, Bytes().U16(3)),
                                            C(0xA310, Bytes().U8(1).U8(2).U16(9).U32(256).U32(7))})}));
  const meshpeek::WholeMaterial& m = OnlyMaterial(*load);
  // Six empty chunks set one bit each. Comparing the complete value also catches a bit that should
  // not be set.
  EXPECT_EQ(m.Flags, meshpeek::kMaterialSelfIllumFlag | meshpeek::kMaterialTwoSided | meshpeek::kMaterialAdditive |
                         meshpeek::kMaterialWire | meshpeek::kMaterialWireAbsolute | meshpeek::kMaterialUseFalloff);
  EXPECT_TRUE(m.HasWireSize);
  EXPECT_FLOAT_EQ(m.WireSize, 2.5f);
  EXPECT_TRUE(m.HasShading);
  EXPECT_EQ(m.Shading, 3);
  // The 12-byte body is two bytes, a word and two 32-bit values. AntiAlias is the second byte,
  // Flags the word 9, then 256 and 7 follow.
  EXPECT_TRUE(m.AutoCubic.Present);
  EXPECT_EQ(m.AutoCubic.AntiAlias, 2);
  EXPECT_EQ(m.AutoCubic.Flags, 9);
  EXPECT_EQ(m.AutoCubic.MapSize, 256);
  EXPECT_EQ(m.AutoCubic.NthFrame, 7);
}

// A map block with every sub-chunk.
std::vector<Chunk> FullMap(const std::string& file) {
  // Fourteen sub-chunks with different values, so two fields swapped by the reader can't go
  // unnoticed.
  return {C(kWordValue, Bytes().U16(60)),       C(kTextureFile, Bytes().Str(file)),
          C(0xA351, Bytes().U16(0x0012)),        C(0xA353, Bytes().F32(0.07f)),
          C(0xA354, Bytes().F32(2.0f)),          C(0xA356, Bytes().F32(3.0f)),
          C(0xA358, Bytes().F32(0.25f)),         C(0xA35A, Bytes().F32(-0.5f)),
          C(0xA35C, Bytes().F32(45.0f)),         C(0xA360, Bytes().U8(1).U8(2).U8(3)),
          C(0xA362, Bytes().U8(4).U8(5).U8(6)),  C(0xA364, Bytes().U8(7).U8(8).U8(9)),
          C(0xA366, Bytes().U8(10).U8(11).U8(12)), C(0xA368, Bytes().U8(13).U8(14).U8(15))};
}

// The ids stand in pairs, a map and then its mask, with the pairs in the numeric order of the
// kinds. Index 5, 0xA342, is therefore kind 5 / 2 = 2 and a mask. A new kind has to be inserted at
// the place its number gives it.
TEST(WholeMaterials, EveryMapAndMaskBlockWithAllItsSubChunks) {
  const uint16_t blocks[] = {0xA200, 0xA33E, 0xA33A, 0xA340, 0xA210, 0xA342, 0xA230, 0xA344,
                             0xA204, 0xA348, 0xA33C, 0xA346, 0xA33D, 0xA34A, 0xA220, 0xA34C};
  std::vector<Chunk> chunks;
  // The block's id becomes part of the file name, 41472 for 0xA200, so a name stored with the
  // wrong map is noticed.
  for (uint16_t id : blocks) chunks.push_back(C(id, FullMap("a_rather_long_texture_name_" + std::to_string(id) + ".png")));
  auto load = LoadWhole(InEditor({Material(chunks)}));
  const meshpeek::WholeMaterial& m = OnlyMaterial(*load);
  // Has to stop the test on a mismatch, as the loop below indexes 16 entries.
  ASSERT_EQ(m.MapCount, 16u);
  for (uint32_t i = 0; i < 16; ++i) {
    SCOPED_TRACE(blocks[i]);
    const meshpeek::WholeMap& map = m.Maps[i];
    EXPECT_EQ(map.Chunk, blocks[i]);
    EXPECT_EQ(map.Kind, i / 2);
    EXPECT_EQ(map.IsMask, i % 2 == 1);
    EXPECT_STREQ(map.File, ("a_rather_long_texture_name_" + std::to_string(blocks[i]) + ".png").c_str());
    EXPECT_FLOAT_EQ(map.Amount.Fraction, 0.6f);
    EXPECT_EQ(map.Tiling, 0x0012);
    EXPECT_FLOAT_EQ(map.Blur, 0.07f);
    EXPECT_FLOAT_EQ(map.UScale, 2.0f);
    EXPECT_FLOAT_EQ(map.VScale, 3.0f);
    EXPECT_FLOAT_EQ(map.UOffset, 0.25f);
    EXPECT_FLOAT_EQ(map.VOffset, -0.5f);
    EXPECT_FLOAT_EQ(map.Rotation, 45.0f);
    EXPECT_EQ(map.Tint1[2], 3);
    EXPECT_EQ(map.Tint2[0], 4);
    EXPECT_EQ(map.TintR[1], 8);
    EXPECT_EQ(map.TintG[2], 12);
    EXPECT_EQ(map.TintB[0], 13);
    // Fourteen low bits, one for each sub-chunk that FullMap writes.
    EXPECT_EQ(map.Present, 0x3FFFu);
  }
  // The scene keeps the texture name cut to 12 characters; the whole map keeps it all.
  EXPECT_STREQ(load->Load.Scene->Materials[0]->TextureFile, "a_rather_lon");
}

// Maps are kept once per kind. The second specular block overwrites entry 0 and leaves opacity at
// entry 1, so three blocks give two maps.
TEST(WholeMaterials, MapDefaultsAndTheLastBlockOfAKind) {
  auto load = LoadWhole(InEditor({Material({C(0xA204, {C(kTextureFile, Bytes().Str("first.bmp"))}),
                                            C(0xA210, {C(kTextureFile, Bytes().Str("opacity.bmp"))}),
                                            C(0xA204, {C(kTextureFile, Bytes().Str("second.bmp"))})})}));
  const meshpeek::WholeMaterial& m = OnlyMaterial(*load);
  ASSERT_EQ(m.MapCount, 2u);
  EXPECT_STREQ(m.Maps[0].File, "second.bmp");  // in the place of the first
  EXPECT_EQ(m.Maps[0].Kind, meshpeek::kMapSpecular);
  // Without a percentage the map counts at full strength, while Present stays false so that a
  // default can be told from a stored 100.
  EXPECT_FLOAT_EQ(m.Maps[0].Amount.Fraction, 1.0f);
  EXPECT_FALSE(m.Maps[0].Amount.Present);
  EXPECT_FLOAT_EQ(m.Maps[0].UScale, 1.0f);
  EXPECT_FLOAT_EQ(m.Maps[0].VScale, 1.0f);
  // Just the file bit is set; defaults don't count as present.
  EXPECT_EQ(m.Maps[0].Present, meshpeek::kMapHasFile);
}

TEST(WholeMaterials, ProceduralDataIsKeptAsWhereItLies) {
  FileBytes file = InEditor({Material({C(0xA324, Bytes().U32(0xDEADBEEF)), C(0xA338, Bytes().U8(1))})});
  auto load = LoadWhole(file);
  const meshpeek::WholeMaterial& m = OnlyMaterial(*load);
  // 10 is the chunk's length: 6 for its header and 4 for the value.
  const size_t at = FindHeader(file, 0xA324, 10);
  ASSERT_EQ(m.ProceduralCount, 2u);
  EXPECT_EQ(m.Procedurals[0].Kind, meshpeek::kMapBump);
  EXPECT_FALSE(m.Procedurals[0].IsMask);
  // The data is described by its place in the file, starting right after the 6-byte header.
  EXPECT_EQ(m.Procedurals[0].DataOffset, at + 6);
  EXPECT_EQ(m.Procedurals[0].DataSize, 4u);
  EXPECT_EQ(m.Procedurals[1].Kind, meshpeek::kMapReflection);
  EXPECT_TRUE(m.Procedurals[1].IsMask);
  EXPECT_EQ(m.Procedurals[1].DataSize, 1u);
}

// Each value chunk is cut: a word with one byte of two, or a float with two bytes of four. The
// word in a texture map is also read by the ordinary walk, so a warning from this reading would
// report the same damage twice.
TEST(WholeMaterials, ACutPercentageIsReportedAtItsChunkWhereOnlyThisReadingReadsIt) {
  struct Case {
    const char* Label;
    uint16_t Container;
    Chunk Value;
    bool Reported;  // false: the ordinary walk reads the chunk and reports it itself
  };
  const std::vector<Case> cases = {
      {"word in shininess", 0xA040, C(kWordValue, Bytes().U8(7)), true},
      {"float in shininess", 0xA040, C(0x0031, Bytes().U16(7)), true},
      {"word in texture map", kTextureData, C(kWordValue, Bytes().U8(7)), false},
      {"float in texture map", kTextureData, C(0x0031, Bytes().U16(7)), true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Label);
    FileBytes file = InEditor({Material({C(test.Container, {test.Value})})});
    auto load = LoadWhole(file);
    if (!test.Reported) {
      EXPECT_TRUE(load->Warnings.empty()) << WarningTexts(load->Warnings);
      // The damage still has to show up somewhere, here in the log of the ordinary load.
      EXPECT_NE(load->Load.Log.find("WARNING! Chunk ends before its data."), std::string::npos);
      continue;
    }
    ASSERT_EQ(load->Warnings.size(), 1u) << WarningTexts(load->Warnings);
    EXPECT_EQ(load->Warnings[0].Text, "Chunk ends before its data.");
    // The length is 7 for the cut word (6 + 1) and 8 for the cut float (6 + 2); the comparison
    // adds the 1.
    EXPECT_EQ(load->Warnings[0].ChunkOffset, FindHeader(file, test.Value.Id, 7 + (test.Value.Id == 0x0031)));
    EXPECT_EQ(load->Warnings[0].ChunkPath,
              (std::vector<uint16_t>{kMain, kEditor, kMaterialBlock, test.Container, test.Value.Id}));
  }
}

// The colour really is 9 bytes long and fills its container to the end. With a claimed length of
// 12 it would reach 3 bytes past it.
TEST(WholeMaterials, ASubChunkPastItsContainerIsReportedOnlyWhereTheOrdinaryWalkDoesNotGo) {
  // The diffuse container claims 6 + 9 bytes but its colour claims 12.
  FileBytes file = InEditor({Material({WithLength(C(0xA020, {WithLength(ByteColor(0x11, 1, 2, 3), 12)}), 15),
                                       C(0xA100, Bytes().U16(2))})});
  auto load = LoadWhole(file);
  // Further warnings are allowed; the first one is what counts here.
  ASSERT_FALSE(load->Warnings.empty());
  EXPECT_EQ(load->Warnings[0].Text, "Chunk runs past the end of its parent.");
  // The path ends at the colour, so the report names the chunk that overruns and not the container
  // it leaves.
  EXPECT_EQ(load->Warnings[0].ChunkPath.back(), 0x0011);
}

}  // namespace
