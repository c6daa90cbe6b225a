// Texture lookup: exact names, other case, 8.3 short forms, the order of
// directories and passes, and what is not found. The files are made in the
// test's own temporary directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "chunk_writer.h"
#include "meshpeek/geometry.h"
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
  meshpeek::TextureMatch Match;
};

TEST(TextureLookup, ByExactNameThenOtherCaseThenShortForm) {
  MakeFiles();
  const std::vector<std::string> dirs = {"maps"};
  const Case cases[] = {
      {"Brick.JPG", "scene/Brick.JPG", meshpeek::kTextureExactName},
      {"BRICK.JPG", "scene/Brick.JPG", meshpeek::kTextureOtherCase},
      {"brick.jpg", "scene/Brick.JPG", meshpeek::kTextureOtherCase},
      // An exact match in a later directory beats another case in the first.
      {"wood.png", "maps/wood.png", meshpeek::kTextureExactName},
      {"Wood.png", "scene/Wood.png", meshpeek::kTextureExactName},
      // A DOS path before the name is dropped.
      {"C:\\MAPS\\BRICK.JPG", "scene/Brick.JPG", meshpeek::kTextureOtherCase},
      // Short forms: the stems LONGTEXTURENAME and LONGTEXTURETWO share the
      // 6-character stem LONGTE and extension JPE: numbered in byte order of
      // the long names ("long " sorts before "longt").
      {"LONGTE~1.JPE", "scene/long texture name.jpeg", meshpeek::kTextureShortName},
      {"longte~2.jpe", "scene/longtexture two.jpeg", meshpeek::kTextureShortName},
      // Cut to 8 + 3, both give LONGTEXT.JPE: the first in byte order.
      {"LONGTEXT.JPE", "scene/long texture name.jpeg", meshpeek::kTextureShortName},
      {"MISSING.TGA", "", meshpeek::kTextureNotFound},
      {"SUBDIR.JPG", "", meshpeek::kTextureNotFound},
      {"", "", meshpeek::kTextureNotFound},
  };
  for (const Case& c : cases) {
    meshpeek::TextureLookup found = meshpeek::FindTextureFile(c.MapName, "scene/model.3ds", dirs);
    EXPECT_EQ(found.MapName, c.MapName);
    EXPECT_EQ(found.Match, c.Match) << c.MapName;
    EXPECT_EQ(found.Path, c.Path) << c.MapName;
  }
  // Without the caller's directory, wood.png is found in the model's only by case.
  meshpeek::TextureLookup alone = meshpeek::FindTextureFile("wood.png", "scene/model.3ds", {});
  EXPECT_EQ(alone.Match, meshpeek::kTextureOtherCase);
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
  for (const FormCase& c : cases) EXPECT_EQ(meshpeek::ShortNameForms(c.Name, c.Number), c.Forms) << c.Name;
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
  std::vector<meshpeek::MaterialTexture> textures = meshpeek::ResolveSceneTextures(*r.Scene, nullptr, "scene/model.3ds", {});
  ASSERT_EQ(textures.size(), 2u);  // the material without a map name has none
  EXPECT_EQ(textures[0].Material, 0);
  EXPECT_EQ(textures[0].Map, -1);
  EXPECT_EQ(textures[0].Lookup.Path, "scene/Brick.JPG");
  EXPECT_EQ(textures[1].Material, 2);
  EXPECT_EQ(textures[1].Lookup.Match, meshpeek::kTextureNotFound);
  EXPECT_EQ(textures[1].Lookup.MapName, "GONE.TGA");
}

// The model's folder is untrusted: "inside/" holds the model, a plain
// file, links that stay inside it or lead into the caller's folder "extra/",
// and links, a FIFO and a directory that lead out or are no files;
// "outside/" holds what must never be reached from the model.
void MakeUntrustedFolders() {
  static bool made = false;
  if (made) return;
  made = true;
  for (const char* dir : {"inside", "inside/Folder.png", "outside", "extra"}) fs::create_directories(dir);
  for (const char* name : {"inside/plain.png", "outside/secret.png", "outside/Other.png", "extra/extra.png"})
    WriteFile(name, {1, 2, 3});
  fs::create_symlink("../outside/secret.png", "inside/relative.png");
  fs::create_symlink(fs::absolute("outside/secret.png"), "inside/absolute.png");
  fs::create_symlink("plain.png", "inside/inner.png");
  fs::create_symlink("../extra/extra.png", "inside/toextra.png");
  fs::create_symlink("../outside", "inside/dirlink");
  fs::create_symlink("missing.png", "inside/dangling.png");
  fs::create_symlink("loop.png", "inside/loop.png");
  // A link out beside a plain file of the same name but for case: the file is taken.
  fs::create_symlink("../outside/Other.png", "inside/other.png");
  WriteFile("inside/OTHER.PNG", {4});
  ASSERT_EQ(mkfifo("inside/pipe.png", 0600), 0);
  fs::create_symlink("pipe.png", "inside/topipe.png");
}

TEST(TextureLookup, LinksLeadingOutsideTheAllowedFoldersAreRefused) {
  MakeUntrustedFolders();
  meshpeek::TextureLookupOptions options;
  options.Directories = {"extra"};
  meshpeek::TextureIndex index = meshpeek::IndexTextureFolders("inside/model.3ds", options);
  const std::string outside = fs::canonical("outside").string(), extra = fs::canonical("extra").string();
  const std::string plain = fs::canonical("inside/plain.png").string();
  struct LinkCase {
    const char* MapName;
    meshpeek::TextureMatch Match;
    std::string Path, File;
  } cases[] = {
      {"relative.png", meshpeek::kTextureRefused, "inside/relative.png", ""},
      {"ABSOLUTE.PNG", meshpeek::kTextureRefused, "inside/absolute.png", ""},
      {"inner.png", meshpeek::kTextureExactName, "inside/inner.png", plain},
      {"toextra.png", meshpeek::kTextureExactName, "inside/toextra.png", extra + "/extra.png"},
      {"plain.png", meshpeek::kTextureExactName, "inside/plain.png", "inside/plain.png"},
      {"other.png", meshpeek::kTextureOtherCase, "inside/OTHER.PNG", "inside/OTHER.PNG"},
  };
  for (const LinkCase& c : cases) {
    meshpeek::TextureLookup found = meshpeek::FindTextureIn(index, c.MapName);
    EXPECT_EQ(found.Match, c.Match) << c.MapName;
    EXPECT_EQ(found.Path, c.Path) << c.MapName;
    EXPECT_EQ(found.File, c.File) << c.MapName;
    EXPECT_EQ(found.Refusal.empty(), c.Match != meshpeek::kTextureRefused) << c.MapName;
  }
  // Allowed to lead anywhere, the links give their targets.
  options.Links = meshpeek::kLinksAnywhere;
  meshpeek::TextureIndex anywhere = meshpeek::IndexTextureFolders("inside/model.3ds", options);
  meshpeek::TextureLookup followed = meshpeek::FindTextureIn(anywhere, "relative.png");
  EXPECT_EQ(followed.Match, meshpeek::kTextureExactName);
  EXPECT_EQ(followed.File, outside + "/secret.png");
  EXPECT_EQ(meshpeek::FindTextureIn(anywhere, "other.png").File, outside + "/Other.png");
  // The old entry point keeps links inside too.
  EXPECT_EQ(meshpeek::FindTextureFile("relative.png", "inside/model.3ds", {}).Match, meshpeek::kTextureRefused);
}

TEST(TextureLookup, OnlyRegularFilesAndLinksToThemAreCandidates) {
  MakeUntrustedFolders();
  meshpeek::TextureLookupOptions options;
  options.Links = meshpeek::kLinksAnywhere;
  meshpeek::TextureIndex index = meshpeek::IndexTextureFolders("inside/model.3ds", options);
  for (const char* name : {"pipe.png", "topipe.png", "Folder.png", "dirlink", "dangling.png", "loop.png"}) {
    meshpeek::TextureLookup found = meshpeek::FindTextureIn(index, name);
    EXPECT_EQ(found.Match, meshpeek::kTextureNotFound) << name;
    EXPECT_EQ(found.Path, "") << name;
    EXPECT_EQ(found.File, "") << name;
  }
}

TEST(TextureLookup, PathsInNamesLeadOnlyToTheirBaseName) {
  MakeUntrustedFolders();
  meshpeek::TextureIndex index = meshpeek::IndexTextureFolders("inside/model.3ds", meshpeek::TextureLookupOptions());
  const std::string secret = fs::absolute("outside/secret.png").string();
  for (const std::string& name : {std::string("../outside/secret.png"), secret, std::string("..\\OUTSIDE\\SECRET.PNG"),
                                 std::string(".."), std::string("../"), std::string("/"), std::string("."),
                                 std::string("dirlink/secret.png")}) {
    meshpeek::TextureLookup found = meshpeek::FindTextureIn(index, name);
    EXPECT_EQ(found.Match, meshpeek::kTextureNotFound) << name;
    EXPECT_EQ(found.File, "") << name;
  }
  // A path before a name that is in the folder is dropped.
  EXPECT_EQ(meshpeek::FindTextureIn(index, "../outside/plain.png").Path, "inside/plain.png");
  EXPECT_EQ(meshpeek::FindTextureIn(index, "/etc/plain.png").Path, "inside/plain.png");
}

// 20,000 files and a model of 2,000 materials naming 2,000 of them in other
// case: the folder is listed once, and every name is then found from the
// index alone (the folder is gone by then).
TEST(TextureLookup, AFolderIsListedOnceWhateverTheNumberOfNames) {
  fs::create_directories("many");
  char name[32];
  for (int i = 0; i < 20000; ++i) {
    std::snprintf(name, sizeof name, "many/t%05d.png", i);
    std::FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  std::vector<Chunk> materials;
  for (int i = 0; i < 2000; ++i) {
    char material[32];
    std::snprintf(material, sizeof material, "M%d", i);
    std::snprintf(name, sizeof name, "T%05d.PNG", i * 10);
    materials.push_back(C(kMaterialBlock, {C(kMaterialName, Bytes().Str(material)),
                                           C(kTextureData, {C(kTextureFile, Bytes().Str(name))})}));
  }
  WriteFile("many/model.3ds", File({C(kMain, {C(kEditor, materials)})}));
  LoadResult r = LoadFile("many/model.3ds");
  ASSERT_TRUE(r.Ok);
  meshpeek::TextureIndex index = meshpeek::IndexTextureFolders("many/model.3ds", meshpeek::TextureLookupOptions());
  EXPECT_EQ(index.Listings, 1u);
  fs::remove_all("many");
  std::vector<meshpeek::MaterialTexture> textures = meshpeek::ResolveSceneTextures(*r.Scene, nullptr, index);
  ASSERT_EQ(textures.size(), 2000u);
  for (int i = 0; i < 2000; ++i) {
    std::snprintf(name, sizeof name, "many/t%05d.png", i * 10);
    EXPECT_EQ(textures[size_t(i)].Lookup.Match, meshpeek::kTextureOtherCase) << i;
    EXPECT_EQ(textures[size_t(i)].Lookup.Path, name) << i;
  }
  meshpeek::TextureLookupOptions two;
  two.Directories = {"scene"};
  EXPECT_EQ(meshpeek::IndexTextureFolders("many/model.3ds", two).Listings, 2u);
}

}  // namespace
