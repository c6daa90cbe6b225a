// Real .3DS files, as exporters write them: Debian's assimp-testmodels
// package installs a set under /usr/share/assimp/models/3DS/. Each must load
// cleanly into a scene that agrees with its own log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "load_harness.h"

using namespace test3ds;

namespace {

const char* const kFolder = "/usr/share/assimp/models/3DS";

bool LooksLike3DS(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  if (extension == ".3ds") return true;
  return ReadFileText(path.string()).compare(0, 2, "MM") == 0;  // a main chunk's identifier
}

// The .3DS files of the folder, by name; one empty name when there are none,
// so that the test reports the missing package instead of vanishing.
std::vector<std::string> RealFiles() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kFolder, error)) {
    if (entry.is_regular_file() && LooksLike3DS(entry.path())) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) names.push_back("");
  return names;
}

// The number that ends a summary line ("... : 12" or "... : 60 bytes.").
uint32_t SummaryNumber(const std::string& line) {
  size_t colon = line.rfind(": ");
  return colon == std::string::npos ? UINT32_MAX : uint32_t(std::stoul(line.substr(colon + 2)));
}

// Per mesh of the walk, in order: how many vertex and face lists the log shows.
struct ListsPerMesh {
  std::vector<int> VertexLists, FaceLists;
};

ListsPerMesh CountLists(const std::vector<std::string>& walk) {
  ListsPerMesh lists;
  for (const std::string& line : walk) {
    if (line.find("\xFE Object mesh chunk ") != std::string::npos) {
      lists.VertexLists.push_back(0);
      lists.FaceLists.push_back(0);
    } else if (line.find("\xFE Vertex list chunk ") != std::string::npos && !lists.VertexLists.empty()) {
      ++lists.VertexLists.back();
    } else if (line.find("\xFE Face list chunk ") != std::string::npos && !lists.FaceLists.empty()) {
      ++lists.FaceLists.back();
    }
  }
  return lists;
}

class RealFile : public testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(RealFile, LoadsCleanlyIntoTheSceneItsLogSummarises) {
  if (GetParam().empty()) {
    GTEST_SKIP() << "no .3DS files under " << kFolder << ": install Debian's assimp-testmodels package";
  }
  LoadResult r = LoadFile(std::string(kFolder) + "/" + GetParam());
  ASSERT_TRUE(r.Ok) << "error " << r.Error << "\n" << r.Log;
  ASSERT_NE(r.Scene, nullptr);
  std::vector<std::string> summary = r.SummaryLines();
  ASSERT_EQ(summary.size(), 11u) << r.Log;
  EXPECT_EQ(summary.back(), LogText(" ■ Everything went OK."));
  EXPECT_EQ(r.Log.find("WARNING!"), std::string::npos);

  const meshpeek::Scene& scene = *r.Scene;
  EXPECT_EQ(SummaryNumber(summary[0].substr(0, summary[0].size() - 7)), scene.MemoryUsed);  // " bytes."
  EXPECT_EQ(SummaryNumber(summary[2]), scene.ObjectCount);
  EXPECT_EQ(SummaryNumber(summary[5]), scene.CameraCount);
  EXPECT_EQ(SummaryNumber(summary[6]), scene.LightCount);
  EXPECT_EQ(SummaryNumber(summary[7]), scene.MaterialCount);
  EXPECT_EQ(SummaryNumber(summary[8]), scene.TrackCount);

  // The totals count every list read; the meshes keep only their last one.
  ListsPerMesh lists = CountLists(r.WalkLines());
  ASSERT_EQ(lists.VertexLists.size(), scene.ObjectCount);
  uint32_t vertices = 0, faces = 0;
  for (uint32_t o = 0; o < scene.ObjectCount; ++o) {
    vertices += scene.Objects[o]->VertexCount;
    faces += scene.Objects[o]->FaceCount;
  }
  if (std::all_of(lists.VertexLists.begin(), lists.VertexLists.end(), [](int n) { return n <= 1; })) {
    EXPECT_EQ(SummaryNumber(summary[3]), vertices);
  }
  if (std::all_of(lists.FaceLists.begin(), lists.FaceLists.end(), [](int n) { return n <= 1; })) {
    EXPECT_EQ(SummaryNumber(summary[4]), faces);
  }

  // Faces decoded in step with the file name vertices of their own mesh, and
  // link to a material of their material's name whenever there is one.
  for (uint32_t o = 0; o < scene.ObjectCount; ++o) {
    const meshpeek::MeshObject& object = *scene.Objects[o];
    SCOPED_TRACE(object.Name);
    for (uint32_t f = 0; f < object.FaceCount; ++f) {
      const meshpeek::Face& face = object.Faces[f];
      ASSERT_LT(std::max({face.A, face.B, face.C}), object.VertexCount) << "face " << f;
      bool named = false;
      for (uint32_t m = 0; m < scene.MaterialCount; ++m) named |= std::strcmp(scene.Materials[m]->Name, face.MaterialName) == 0;
      if (named) {
        ASSERT_STREQ(scene.Materials[face.MaterialIndex]->Name, face.MaterialName) << "face " << f;
      } else {
        ASSERT_EQ(face.MaterialIndex, 0) << "face " << f;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AssimpTestModels, RealFile, testing::ValuesIn(RealFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name.empty() ? std::string("PackageMissing") : name;
                         });
