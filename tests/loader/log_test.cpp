// The debug log as a whole: header, summary, where it is written, and that it
// never reaches the console.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "chunk_writer.h"
#include "text/log.h"
#include "load_harness.h"
#include "sample_scenes.h"

using namespace test3ds;

namespace {

// Feeds small generated 3DS files to the loader and compares the log text it leaves, along with
// the scene or error code. Summary builds the closing lines from a Counts and an outcome, Joined
// puts them behind the header and chunk lines, and LogLines turns the whole into the text to
// compare. Tests that call Load3DS directly free each scene before they load the next into the
// same pointer. The log path outlives a test, so a test that changes it sets 3dsload.log again at
// its end.
struct Counts {
  uint32_t Memory = 60;
  uint32_t Objects = 0, Vertices = 0, Faces = 0, Cameras = 0, Lights = 0, Materials = 0, Tracks = 0;
};

std::vector<std::string> Summary(const Counts& c, std::vector<std::string> outcome) {
  std::vector<std::string> lines = {
      "",
      " ■ Memory allocated : " + std::to_string(c.Memory) + " bytes.",
      "",
      " ■ Number of Objects loaded   : " + std::to_string(c.Objects),
      "   - Number of Vertices loaded  : " + std::to_string(c.Vertices),
      "   - Number of Faces loaded     : " + std::to_string(c.Faces),
      " ■ Number of Cameras loaded   : " + std::to_string(c.Cameras),
      " ■ Number of Lights loaded    : " + std::to_string(c.Lights),
      " ■ Number of Materials loaded : " + std::to_string(c.Materials),
      " ■ Number of Tracks loaded    : " + std::to_string(c.Tracks),
      "",
  };
  lines.insert(lines.end(), outcome.begin(), outcome.end());
  return lines;
}

const std::vector<std::string> kOk = {" ■ Everything went OK."};
const std::vector<std::string> kNot3DS = {" ■ ERROR CODE : 5", " ■ ERROR MSG  : Not a 3DS file or corrupted file!"};

// Takes the first list by value and extends that copy. The third list may be left out, for logs
// with no chunk lines between header and summary.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b,
                                const std::vector<std::string>& c = {}) {
  a.insert(a.end(), b.begin(), b.end());
  a.insert(a.end(), c.begin(), c.end());
  return a;
}

}  // namespace

TEST(Log, SixByteMainChunkGivesHeaderOneChunkLineAndSummary) {
  LoadResult r = LoadBytes(File({C(kMain)}));
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Log, LogLines(Joined(LogHeader("input.3ds"), {" ■ Main chunk ID $4D4D at 0, size: 6 bytes."},
                                   Summary({}, kOk))));
}

TEST(Log, FirstChunkNotMainGivesHeaderAndSummaryWithTheErrorLines) {
  // The child chunk is there to show that nothing below a wrong first chunk is walked: the
  // expected log has no chunk line.
  LoadResult r = LoadBytes(File({C(kEditor, {C(kMaterialBlock)})}), "scene.3ds");
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Log, LogLines(Joined(LogHeader("scene.3ds"), Summary({}, kNot3DS))));
}

TEST(Log, OneByteFileGivesHeaderAndSummaryOnly) {
  // One byte cannot hold a 6-byte chunk header, yet this load succeeds, unlike one whose first
  // chunk has the wrong ID.
  LoadResult r = LoadBytes({0x00});
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Log, LogLines(Joined(LogHeader("input.3ds"), Summary({}, kOk))));
}

TEST(Log, SummaryCountsEveryKindOfRecord) {
  LoadResult r = LoadBytes(SampleBoxScene());
  ASSERT_TRUE(r.Ok) << r.Log;
  Counts c;
  // Scene 60, object 202 with 8 vertices (160) and 12 faces (576), material 66,
  // camera 74, light 38, 3 tracks (282) with 2+1 position (108), 1 rotation (56),
  // 1 scale (36), 1 FOV (28) and 1 roll key (28), index entries 7 * 4.
  c.Memory = 60 + 202 + 160 + 576 + 66 + 74 + 38 + 282 + 108 + 56 + 36 + 28 + 28 + 28;
  c.Objects = 1, c.Vertices = 8, c.Faces = 12, c.Cameras = 1, c.Lights = 1, c.Materials = 1, c.Tracks = 3;
  std::vector<std::string> expected = Converted(Summary(c, kOk));
  expected.erase(expected.begin());  // SummaryLines starts at the memory line
  EXPECT_EQ(r.SummaryLines(), expected);
  EXPECT_EQ(r.Scene->MemoryUsed, c.Memory);
}

TEST(Log, FileNameOf255CharactersIsWrittenWhole) {
  std::string name = std::string(251, 'n') + ".3ds";
  ASSERT_EQ(name.size(), 255u);
  LoadResult r = LoadBytes(File({C(kMain)}), name);
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Log, LogLines(Joined(LogHeader(name), {" ■ Main chunk ID $4D4D at 0, size: 6 bytes."}, Summary({}, kOk))));
}

TEST(Log, FileNameLongerThan255CharactersIsWrittenWhole) {
  // Linux limits one path component to 255 bytes, so a longer name needs a directory: 200 + 1 +
  // 150 + 4 = 355 characters. mkdir fails if the directory already exists.
  std::string directory = std::string(200, 'd');
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  std::string name = directory + "/" + std::string(150, 'f') + ".3ds";
  LoadResult r = LoadBytes(File({C(kMain)}), name);
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Log, LogLines(Joined(LogHeader(name), {" ■ Main chunk ID $4D4D at 0, size: 6 bytes."}, Summary({}, kOk))));
}

// LoadBytes removes the old log; here the second load must empty it itself.
TEST(Log, EachLoadReplacesTheWholeLog) {
  WriteFile("box.3ds", SampleBoxScene());
  WriteFile("x.3ds", {0x00});
  meshpeek::Scene* scene = nullptr;
  ASSERT_TRUE(meshpeek::Load3DS(scene, "box.3ds"));
  EXPECT_TRUE(meshpeek::Free3DS(scene));
  // The first log has to be much longer than the second, or a leftover tail of it could not show
  // in the final comparison.
  ASSERT_GT(ReadFileText("3dsload.log").size(), 2000u);
  ASSERT_TRUE(meshpeek::Load3DS(scene, "x.3ds"));
  EXPECT_TRUE(meshpeek::Free3DS(scene));
  EXPECT_EQ(ReadFileText("3dsload.log"), LogLines(Joined(LogHeader("x.3ds"), Summary({}, kOk))));
}

TEST(Log, SetLogFileChoosesThePathAndNullSwitchesTheLogOff) {
  WriteFile("a.3ds", File({C(kMain)}));
  std::remove("3dsload.log");
  meshpeek::Scene* scene = nullptr;

  meshpeek::SetLogFile3DS("other.log");
  ASSERT_TRUE(meshpeek::Load3DS(scene, "a.3ds"));
  EXPECT_TRUE(meshpeek::Free3DS(scene));
  EXPECT_EQ(ReadFileText("other.log"), LogLines(Joined(LogHeader("a.3ds"), {" ■ Main chunk ID $4D4D at 0, size: 6 bytes."},
                                                       Summary({}, kOk))));
  EXPECT_FALSE(FileExists("3dsload.log"));

  // Removed so that a load which still wrote to the previous path would create it again and be
  // noticed.
  std::remove("other.log");
  meshpeek::SetLogFile3DS(nullptr);
  ASSERT_TRUE(meshpeek::Load3DS(scene, "a.3ds"));
  EXPECT_EQ(scene->MemoryUsed, 60u);
  EXPECT_TRUE(meshpeek::Free3DS(scene));
  EXPECT_FALSE(FileExists("other.log"));
  EXPECT_FALSE(FileExists("3dsload.log"));

  // Later tests read 3dsload.log, so the path must not stay null.
  meshpeek::SetLogFile3DS("3dsload.log");
}

TEST(Log, LogThatCannotBeCreatedOrWrittenChangesNothingElse) {
  WriteFile("a.3ds", SampleBoxScene());
  WriteFile("bad.3ds", File({C(kEditor)}));
  // The two paths fail at different points: the first cannot be opened, while /dev/full opens but
  // refuses the data written to it.
  for (const char* path : {"no-such-directory/3dsload.log", "/dev/full"}) {
    SCOPED_TRACE(path);
    meshpeek::SetLogFile3DS(path);
    meshpeek::Scene* scene = nullptr;
    EXPECT_TRUE(meshpeek::Load3DS(scene, "a.3ds"));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->ObjectCount, 1);
    EXPECT_EQ(scene->TrackCount, 3);
    EXPECT_EQ(scene->MemoryUsed, 1742u);
    EXPECT_TRUE(meshpeek::Free3DS(scene));
    EXPECT_FALSE(meshpeek::Load3DS(scene, "bad.3ds"));
    EXPECT_EQ(meshpeek::GetError3DS(), 5u);
    EXPECT_TRUE(meshpeek::Free3DS(scene));
  }
  meshpeek::SetLogFile3DS("3dsload.log");
}

// Some megabytes of log pass through the writer's buffer several times.
TEST(Log, LongLogIsWrittenWholeAndInOrder) {
  // A line here has about 50 characters, so 50000 of them pass the 2097152 bytes checked below.
  const uint32_t count = 50000;
  std::vector<Chunk> chunks(count, C(0x0002));
  LoadResult r = LoadBytes(File({C(kMain, chunks)}));
  ASSERT_TRUE(r.Ok);
  std::vector<std::string> expected = {LogText(" ■ Main chunk ID $4D4D at 0, size: " + std::to_string(6 + 6 * count) + " bytes.")};
  for (uint32_t i = 0; i < count; ++i) {
    // Empty chunks of 6 bytes follow the main header, so chunk i starts at 6 + 6 * i, the last at
    // 300000. Each line is therefore unique, and a lost or swapped stretch of the log shows.
    expected.push_back(LogText("   ■ Unknown chunk ID $2 at " + std::to_string(6 + 6 * i) + ", size: 6 bytes."));
  }
  EXPECT_GT(r.Log.size(), 2u << 20);
  EXPECT_EQ(r.WalkLines(), expected);
  EXPECT_EQ(r.SummaryLines().back(), LogText(" ■ Everything went OK."));
}

// The log has a file of its own: the process's standard output stays as it was.
TEST(Log, LoadsWriteNothingToStandardOutput) {
  WriteFile("good.3ds", SampleBoxScene());
  WriteFile("bad.3ds", File({C(0x0002)}));
  // Output still buffered from before must reach the console now, or it would land in the captured
  // file.
  std::fflush(stdout);
  int console = dup(1);
  int capture = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(console, 0);
  ASSERT_GE(capture, 0);
  ASSERT_EQ(dup2(capture, 1), 1);
  meshpeek::Scene* scene = nullptr;
  // Results are kept in variables and checked after the console is back, since a failing check
  // prints to standard output itself.
  bool good = meshpeek::Load3DS(scene, "good.3ds");
  bool freed = meshpeek::Free3DS(scene);
  bool bad = meshpeek::Load3DS(scene, "bad.3ds");
  uint32_t code = meshpeek::GetError3DS();
  bool freedBad = meshpeek::Free3DS(scene);
  // Flushed before descriptor 1 is switched back; otherwise text the loader had buffered would go
  // to the console and escape the check.
  std::fflush(stdout);
  dup2(console, 1);
  close(console);
  close(capture);
  EXPECT_TRUE(good);
  EXPECT_TRUE(freed);
  EXPECT_FALSE(bad);
  EXPECT_EQ(code, 5u);
  EXPECT_TRUE(freedBad);
  EXPECT_EQ(ReadFileText("stdout.txt"), "");
  // Shows that logging was on during the capture, so the empty stdout.txt means something.
  EXPECT_NE(ReadFileText("3dsload.log").find("ERROR CODE : 5"), std::string::npos);
}

// The log's integers at every digit count, at both ends of each and on
// random values, against printf.
TEST(Log, IntegersMatchPrintfAtEveryDigitCount) {
  std::vector<uint32_t> values = {0, 4294967295u, 2147483647u, 2147483648u};
  // Around 1000 this adds 999, 1000, 1001 and 4000. The largest, 4 * 10^9, still fits 32 bits and
  // reads as -294967296 when signed.
  for (uint64_t power = 1; power <= 1000000000; power *= 10) {
    values.push_back(uint32_t(power));
    values.push_back(uint32_t(power - 1));
    values.push_back(uint32_t(power + 1));
    values.push_back(uint32_t(power * 4 < 4294967296u ? power * 4 : power));
  }
  uint32_t state = 12345;
  for (int i = 0; i < 100000; ++i) {
    state = state * 1664525u + 1013904223u;
    // Shifting by 0 to 31 bits spreads the values over short and long numbers; unshifted, most
    // would have ten digits. The fixed seed gives the same values on each run.
    values.push_back(state >> (i % 32));
  }
  for (uint32_t value : values) {
    char text[32];
    char expected[32];
    std::snprintf(expected, sizeof expected, "%u", value);
    // The returned pointer marks the end of the digits, so the string is built from the range and
    // needs no terminator.
    ASSERT_EQ(std::string(text, meshpeek::PutU32(text, value)), expected);
    const auto signedValue = static_cast<int32_t>(value);
    std::snprintf(expected, sizeof expected, "%d", signedValue);
    ASSERT_EQ(std::string(text, meshpeek::PutI32(text, signedValue)), expected);
  }
}
