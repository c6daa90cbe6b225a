// Texture lookup: exact names, other case, 8.3 short forms, the order of
// directories and passes, and what is not found. The files are made in the
// test's own temporary directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chunk_writer.h"
#include "geometry/geometry.h"
#include "load_harness.h"

using namespace test3ds;

namespace {

namespace fs = std::filesystem;

// scene/ holds the model and Brick.JPG, Wood.png and two long names of one
// 8.3 stem; maps/ holds wood.png.
void MakeFiles() {
  static bool made = false;
  if (made) return;
  made = true;
  fs::create_directories("scene");
  fs::create_directories("maps");
  fs::create_directories("scene/subdir.jpg");  // a directory is never a match
  for (const char* name : {"scene/Brick.JPG", "scene/Wood.png", "scene/long texture name.jpeg",
                           "scene/longtexture two.jpeg", "maps/wood.png"})
    WriteFile(name, {0});
}

struct Case {
  const char* MapName;
  const char* Path;
  l3ds::TextureMatch Match;
};

TEST(TextureLookup, ByExactNameThenOtherCaseThenShortForm) {
  MakeFiles();
  const std::vector<std::string> dirs = {"maps"};
  const Case cases[] = {
      {"Brick.JPG", "scene/Brick.JPG", l3ds::kTextureExactName},
      {"BRICK.JPG", "scene/Brick.JPG", l3ds::kTextureOtherCase},
      {"brick.jpg", "scene/Brick.JPG", l3ds::kTextureOtherCase},
      // An exact match in a later directory beats another case in the first.
      {"wood.png", "maps/wood.png", l3ds::kTextureExactName},
      {"Wood.png", "scene/Wood.png", l3ds::kTextureExactName},
      // A DOS path before the name is dropped.
      {"C:\\MAPS\\BRICK.JPG", "scene/Brick.JPG", l3ds::kTextureOtherCase},
      // Short forms: the stems LONGTEXTURENAME and LONGTEXTURETWO share the
      // 6-character stem LONGTE and extension JPE: numbered in byte order of
      // the long names ("long " sorts before "longt").
      {"LONGTE~1.JPE", "scene/long texture name.jpeg", l3ds::kTextureShortName},
      {"longte~2.jpe", "scene/longtexture two.jpeg", l3ds::kTextureShortName},
      // Cut to 8 + 3, both give LONGTEXT.JPE: the first in byte order.
      {"LONGTEXT.JPE", "scene/long texture name.jpeg", l3ds::kTextureShortName},
      {"MISSING.TGA", "", l3ds::kTextureNotFound},
      {"SUBDIR.JPG", "", l3ds::kTextureNotFound},
      {"", "", l3ds::kTextureNotFound},
  };
  for (const Case& c : cases) {
    l3ds::TextureLookup found = l3ds::FindTextureFile(c.MapName, "scene/model.3ds", dirs);
    EXPECT_EQ(found.MapName, c.MapName);
    EXPECT_EQ(found.Match, c.Match) << c.MapName;
    EXPECT_EQ(found.Path, c.Path) << c.MapName;
  }
  // Without the caller's directory, wood.png is found in the model's only by case.
  l3ds::TextureLookup alone = l3ds::FindTextureFile("wood.png", "scene/model.3ds", {});
  EXPECT_EQ(alone.Match, l3ds::kTextureOtherCase);
  EXPECT_EQ(alone.Path, "scene/Wood.png");
}

TEST(TextureLookup, ShortNameForms) {
  struct FormCase {
    const char* Name;
    unsigned Number;
    std::vector<std::string> Forms;
  } cases[] = {
      {"long texture name.jpeg", 1, {"LONGTEXT.JPE", "LONGTE~1.JPE"}},
      {"a.b.c.txt", 2, {"ABC.TXT", "ABC~2.TXT"}},       // only the last dot is kept
      {"Brick.JPG", 1, {"BRICK.JPG"}},                   // already 8.3
      {"noextension1", 3, {"NOEXTENS", "NOEXTE~3"}},
      {"x+y.tiff", 1, {"X_Y.TIF", "X_Y~1.TIF"}},         // refused characters become _
  };
  for (const FormCase& c : cases) EXPECT_EQ(l3ds::ShortNameForms(c.Name, c.Number), c.Forms) << c.Name;
}

TEST(TextureLookup, SceneMaterialsReportWhatWasNotFound) {
  MakeFiles();
  auto material = [](const std::string& name, const std::string& map) {
    return C(kMaterialBlock, {C(kMaterialName, Bytes().Str(name)), C(kTextureData, {C(kTextureFile, Bytes().Str(map))})});
  };
  std::vector<uint8_t> bytes =
      File({C(kMain, {C(kEditor, {material("Wall", "BRICK.JPG"), material("Plain", ""), material("Gone", "GONE.TGA")})})});
  WriteFile("scene/model.3ds", bytes);
  LoadResult r = LoadFile("scene/model.3ds");
  ASSERT_TRUE(r.Ok);
  std::vector<l3ds::MaterialTexture> textures = l3ds::ResolveSceneTextures(*r.Scene, nullptr, "scene/model.3ds", {});
  ASSERT_EQ(textures.size(), 2u);  // the material without a map name has none
  EXPECT_EQ(textures[0].Material, 0);
  EXPECT_EQ(textures[0].Map, -1);
  EXPECT_EQ(textures[0].Lookup.Path, "scene/Brick.JPG");
  EXPECT_EQ(textures[1].Material, 2);
  EXPECT_EQ(textures[1].Lookup.Match, l3ds::kTextureNotFound);
  EXPECT_EQ(textures[1].Lookup.MapName, "GONE.TGA");
}

}  // namespace
