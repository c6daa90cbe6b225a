// The writer's interface: SaveFile's safe write, the checks of a scene, the
// memory limit, and a scene made by hand without details.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "load_harness.h"
#include "meshpeek/meshpeek.h"
#include "sample_scenes.h"

using namespace test3ds;

namespace {

meshpeek::LoadResult LoadSample() {
  meshpeek::LoadOptions options{};
  options.WholeScene = true;
  const std::vector<uint8_t> bytes = SampleScene();
  return meshpeek::LoadMemory(bytes.data(), bytes.size(), options);
}

}  // namespace

TEST(SaveFile, WritesTheBytesOfSaveMemory) {
  meshpeek::LoadResult in = LoadSample();
  ASSERT_TRUE(in.Ok());
  meshpeek::SaveResult memory = meshpeek::SaveMemory(*in.Scene, in.Whole);
  meshpeek::SaveResult file = meshpeek::SaveFile("written.3ds", *in.Scene, in.Whole);
  ASSERT_TRUE(file.Ok()) << file.Message;
  EXPECT_TRUE(file.Bytes.empty());
  const std::string text = ReadFileText("written.3ds");
  EXPECT_EQ(std::vector<uint8_t>(text.begin(), text.end()), memory.Bytes);
}
