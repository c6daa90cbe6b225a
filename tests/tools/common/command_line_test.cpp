// The tools' shared command-line rules: output names derived from inputs,
// name clashes in one folder, extensions that fit or not, batches.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace meshpeek::tools;

TEST(CommandLine, DerivedOutputSitsBesideTheInputWithItsStem) {
  struct Case {
    const char* Input;
    const char* Output;
  } cases[] = {{"a/Box.3DS", "a/Box.glb"},   {"Box.3ds", "Box.glb"},          {"/m/x.y.3ds", "/m/x.y.glb"},
               {"a/.hidden", "a/.hidden.glb"}, {"dir.v2/noext", "dir.v2/noext.glb"}, {"/top.3ds", "/top.glb"}};
  for (const Case& c : cases) EXPECT_EQ(DerivedOutputPath(c.Input, ".glb"), c.Output) << c.Input;
}

TEST(CommandLine, NamesThatClashInAnyLetterCaseGetANumber) {
  std::vector<std::string> inputs = {"a/box.3ds", "b/BOX.3DS", "c/Box.3ds", "d/other.3ds", "e/box-2.3ds", "-"};
  std::vector<std::string> expected = {"out/box.png",   "out/BOX-2.png",   "out/Box-3.png",
                                       "out/other.png", "out/box-2-2.png", "out/stdin.png"};
  EXPECT_EQ(OutputPathsInFolder(inputs, "out", ".png"), expected);
  EXPECT_EQ(OutputPathsInFolder({"x.3ds"}, "out/", ".png"), std::vector<std::string>{"out/x.png"});
}

TEST(CommandLine, AnExtensionFitsInAnyLetterCaseElseTheProblemNamesIt) {
  EXPECT_EQ(ExtensionProblem("a/scene.GLB", {".glb", ".gltf"}), "");
  EXPECT_EQ(ExtensionProblem("scene.gltf", {".glb", ".gltf"}), "");
  EXPECT_EQ(ExtensionProblem("-", {".png"}), "");          // standard output
  EXPECT_EQ(ExtensionProblem("/dev/null", {".png"}), "");  // written directly, whatever its name
  EXPECT_EQ(ExtensionProblem("pic.jpg", {".png"}), "pic.jpg: the extension .jpg does not fit the output: give .png");
  EXPECT_EQ(ExtensionProblem("a.b/pic", {".glb", ".gltf"}),
            "a.b/pic: the output has no extension: give .glb or .gltf");
}

TEST(CommandLine, ABatchIsSeveralInputsOrAFolder) {
  EXPECT_FALSE(IsBatch({"one.3ds"}));
  EXPECT_FALSE(IsBatch({"-"}));
  EXPECT_TRUE(IsBatch({"one.3ds", "two.3ds"}));
  EXPECT_TRUE(IsBatch({"."}));
}

TEST(CommandLine, StandardInputIsNamedAsSuch) {
  EXPECT_EQ(InputName("-"), "standard input");
  EXPECT_EQ(InputName("a.3ds"), "a.3ds");
}

}  // namespace
