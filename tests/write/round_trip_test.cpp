// Round trips: every file the loader reads, written back from what was read
// and loaded again, gives the same scene records and details, field for
// field and reals bit for bit (the comparator of scene_compare.h); the file
// written loads cleanly (code 0, no warnings, no warning line in its log).
// Damaged files come back as the clean file of what was read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench_scenes.h"
#include "file_sets.h"
#include "load_harness.h"
#include "meshpeek/meshpeek.h"
#include "meshpeek/details.h"
#include "sample_scenes.h"
#include "scene_compare.h"
#include "whole_harness.h"

using namespace test3ds;

namespace test3ds {
// Test names say which file; the bytes need not be printed.
inline void PrintTo(const NamedFile& file, std::ostream* out) { *out << file.Name; }
}  // namespace test3ds
namespace bench3ds {
inline void PrintTo(const BenchFile& file, std::ostream* out) { *out << file.Name; }
}  // namespace bench3ds

namespace {

meshpeek::LoadOptions WithDetails() {
  meshpeek::LoadOptions options{};
  options.WholeScene = true;
  return options;
}

// The log's lines that say "WARNING" and are not the track-number line of a
// track whose number differs from its place (a true statement about the data).
std::vector<std::string> UnexpectedWarningLines(const std::string& log, const meshpeek::Scene& scene) {
  std::vector<std::string> lines;
  size_t track = 0;
  size_t start = 0;
  const std::string numberLine = " - Track number: ";
  while (start < log.size()) {
    size_t end = log.find("\r\n", start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    start = end + 2;
    if (line.find(numberLine) != std::string::npos) ++track;
    if (line.find("WARNING") == std::string::npos) continue;
    const bool trackLine = line.find("TRACK CHUNK MISSED") != std::string::npos && track >= 1 && track <= scene.TrackCount &&
                           scene.Tracks[track - 1]->TrackNumber != track - 1;
    if (!trackLine) lines.push_back(line);
  }
  return lines;
}

// Loads `bytes` with the details, writes them back, loads the written file
// and compares; `damaged`: the original is expected to be a damaged file;
// `anyFile`: as LoadComparison's.
void ExpectRoundTrip(const std::vector<uint8_t>& bytes, bool damaged, bool anyFile = false) {
  std::unique_ptr<uint8_t[]> image = ExactCopy(bytes);
  meshpeek::LoadResult first = meshpeek::LoadMemory(image.get(), bytes.size(), WithDetails());
  if (first.Scene == nullptr) GTEST_SKIP() << "the loader hands out no scene (code " << first.Error << ")";
  ASSERT_NE(first.Whole, nullptr);
  if (!damaged) {
    ASSERT_EQ(first.Error, 0u) << WarningTexts(first.Warnings);
  }

  meshpeek::SaveOptions options{};
  options.SourceImage = image.get();
  options.SourceSize = bytes.size();
  meshpeek::SaveResult saved = meshpeek::SaveMemory(*first.Scene, first.Whole, options);
  ASSERT_TRUE(saved.Ok()) << saved.Message;

  meshpeek::LoadResult second = meshpeek::LoadMemory(saved.Bytes.data(), saved.Bytes.size(), WithDetails());
  ASSERT_EQ(second.Error, 0u) << WarningTexts(second.Warnings);
  ASSERT_TRUE(second.Warnings.empty()) << WarningTexts(second.Warnings);
  LoadComparison compare(first.Error != 0 || !first.Warnings.empty(), anyFile);
  compare.Scenes(*first.Scene, *second.Scene, first.Whole);
  compare.Details(*first.Whole, *second.Whole, {image.get(), bytes.size()}, {saved.Bytes.data(), saved.Bytes.size()});
  EXPECT_TRUE(compare.Equal()) << compare.Difference();

  LoadResult logged = LoadBytes(saved.Bytes, "written.3ds");
  ASSERT_TRUE(logged.Ok) << "error " << logged.Error;
  EXPECT_EQ(UnexpectedWarningLines(logged.Log, *second.Scene), std::vector<std::string>{});
}

std::string TestName(const std::string& file) {
  std::string name;
  for (char c : file) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name.empty() ? "none" : name;
}

// ---------------------------------------------------------------------------

class RealOrShippedFile : public testing::TestWithParam<NamedFile> {};

TEST_P(RealOrShippedFile, ComesBackFieldForField) { ExpectRoundTrip(GetParam().Bytes, false); }

std::vector<NamedFile> RealAndShippedOrNone() {
  std::vector<NamedFile> files = RealAndShippedFiles();
  if (files.empty()) files.push_back({"", {}});
  return files;
}

INSTANTIATE_TEST_SUITE_P(Files, RealOrShippedFile, testing::ValuesIn(RealAndShippedOrNone()),
                         [](const testing::TestParamInfo<NamedFile>& info) { return TestName(info.param.Name); });

class BenchScene : public testing::TestWithParam<bench3ds::BenchFile> {};

TEST_P(BenchScene, ComesBackFieldForField) { ExpectRoundTrip(GetParam().Make(), false); }

INSTANTIATE_TEST_SUITE_P(Bench, BenchScene, testing::ValuesIn(bench3ds::BenchFiles()),
                         [](const testing::TestParamInfo<bench3ds::BenchFile>& info) { return TestName(info.param.Name); });

TEST(BuiltFixture, TheSampleSceneComesBackFieldForField) { ExpectRoundTrip(SampleScene(), false); }
TEST(BuiltFixture, TheSampleBoxComesBackFieldForField) { ExpectRoundTrip(SampleBoxScene(), false); }

// A visibility chunk cut short beside a mesh: the scene reads its missing
// byte as 0 (visible) and the details hold no colour; the written file keeps
// the scene's visibility.
TEST(BuiltFixture, AVisibilityChunkCutShortKeepsTheScenesVisibility) {
  FileBytes file = InEditor({C(kObjectBlock, Bytes().Str("M"), {C(kObjectMesh, std::vector<Chunk>{}),
                                                                C(kObjectVisibility, Bytes())})});
  ExpectRoundTrip(file, true);
}

// A vertex list straight in a later object block (no mesh chunk around it)
// replaces the vertices of the mesh before it, without damage: the scene
// holds the later (empty) list, and the written file holds what the scene
// holds, its accounting without the replaced list.
TEST(BuiltFixture, AVertexListOutsideItsMeshIsWrittenAsTheSceneHoldsIt) {
  Bytes vertices;
  vertices.U16(3);
  for (int i = 0; i < 9; ++i) vertices.F32(float(i));
  Bytes faces;
  faces.U16(1).U16(0).U16(1).U16(2).U16(7);
  Bytes none;
  none.U16(0);
  FileBytes file = InEditor({C(kObjectBlock, Bytes().Str("Mesh"),
                               {C(kObjectMesh, {C(kVertexList, vertices), C(kFaceList, faces)})}),
                             C(kObjectBlock, Bytes().Str("Camera01"), {C(kVertexList, none)})});
  meshpeek::LoadResult first = meshpeek::LoadMemory(file.data(), file.size(), WithDetails());
  ASSERT_NE(first.Scene, nullptr);
  ASSERT_EQ(first.Error, 0u) << WarningTexts(first.Warnings);
  ASSERT_EQ(first.Scene->ObjectCount, 1u);
  EXPECT_EQ(first.Scene->Objects[0]->VertexCount, 0u);
  meshpeek::SaveResult saved = meshpeek::SaveMemory(*first.Scene, first.Whole, meshpeek::SaveOptions{});
  ASSERT_TRUE(saved.Ok()) << saved.Message;
  meshpeek::LoadResult second = meshpeek::LoadMemory(saved.Bytes.data(), saved.Bytes.size(), WithDetails());
  ASSERT_NE(second.Scene, nullptr);
  EXPECT_LT(second.Scene->MemoryUsed, first.Scene->MemoryUsed);
  ExpectRoundTrip(file, false, true);
}

// Damaged files (the hostile collection, the sample cut every few bytes):
// written back as the clean file of what was read.
class DamagedFile : public testing::TestWithParam<NamedFile> {};

TEST_P(DamagedFile, IsWrittenBackAsTheCleanFileOfWhatWasRead) { ExpectRoundTrip(GetParam().Bytes, true); }

INSTANTIATE_TEST_SUITE_P(Hostile, DamagedFile, testing::ValuesIn(DamagedAndSampleFiles(97)),
                         [](const testing::TestParamInfo<NamedFile>& info) {
                           return TestName(info.param.Name) + "_" + std::to_string(info.index);
                         });

}  // namespace
