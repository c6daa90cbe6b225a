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

// The words a tool's own reading gets, or the problem, for a tool that
// knows -o and --jobs with values and --json without.
TEST(CommandLine, OptionValuesComeInlineOrAsTheNextWordAndUnknownOptionsAreNamed) {
  struct Case {
    std::vector<const char*> Arguments;
    std::vector<std::string> Words;  // after argv[0]; empty when Problem
    std::string Problem;
  } cases[] = {
      {{"--jobs=4", "a.3ds"}, {"--jobs", "4", "a.3ds"}, ""},
      {{"--jobs", "4", "a.3ds"}, {"--jobs", "4", "a.3ds"}, ""},
      {{"-o", "--json", "a.3ds"}, {"-o", "--json", "a.3ds"}, ""},  // the value whatever it looks like
      {{"--jobs=", "a.3ds"}, {"--jobs", "", "a.3ds"}, ""},          // an empty value is the option's to judge
      {{"--jobs=a=b"}, {"--jobs", "a=b"}, ""},
      {{"--", "--jobs=4", "-x"}, {"--", "--jobs=4", "-x"}, ""},     // FILEs after --
      {{"-", "--json"}, {"-", "--json"}, ""},
      {{"a.3ds", "--bogus"}, {}, "unknown option '--bogus' (see tool --help)"},
      {{"-x"}, {}, "unknown option '-x' (see tool --help)"},
      {{"--bogus=1"}, {}, "unknown option '--bogus' (see tool --help)"},
      {{"-o=x.txt"}, {}, "unknown option '-o=x.txt' (see tool --help)"},  // only long options take '='
      {{"a.3ds", "--jobs"}, {}, "option '--jobs' needs a value (see tool --help)"},
      {{"--json=yes"}, {}, "option '--json' takes no value (see tool --help)"},
      {{"--bogus", "--jobs"}, {}, "unknown option '--bogus' (see tool --help)"},  // the first problem
  };
  OptionNames names{{"-o", "--jobs"}, {"--json"}};
  for (const Case& c : cases) {
    std::vector<char*> argv{const_cast<char*>("tool")};
    for (const char* a : c.Arguments) argv.push_back(const_cast<char*>(a));
    CommandLine line = ReadCommandLine("tool", int(argv.size()), argv.data(), names);
    EXPECT_EQ(line.Problem, c.Problem) << c.Arguments[0];
    if (!c.Problem.empty()) continue;
    EXPECT_EQ(std::vector<std::string>(line.Words.begin() + 1, line.Words.end()), c.Words) << c.Arguments[0];
    std::vector<char*> again = line.Argv();
    ASSERT_EQ(again.size(), line.Words.size() + 1);
    EXPECT_EQ(again.back(), nullptr);
  }
}

}  // namespace
