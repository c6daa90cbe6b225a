// The shipped sample is exactly what the sample generator writes, and loads.
#include <gtest/gtest.h>

#include "load_harness.h"
#include "sample_scenes.h"

using namespace test3ds;

// Compares the two byte for byte, with the generated vector turned into a string to match what the
// file reader returns.
TEST(Samples, ShippedBoxSceneIsTheGeneratedOne) {
  std::string shipped = ReadFileText(MESHPEEK_SOURCE_DIR "/samples/box.3ds");
  std::vector<uint8_t> generated = SampleBoxScene();
  EXPECT_EQ(shipped, std::string(generated.begin(), generated.end()))
      << "regenerate with: build/test/tests/make_samples samples";
}

TEST(Samples, BoxSceneLoadsWithEveryKindOfRecord) {
  LoadResult r = LoadBytes(SampleBoxScene());
  // Stops the test here when loading fails, so the lines below never reach into a scene from a
  // failed load.
  ASSERT_TRUE(r.Ok) << r.Log;
  EXPECT_EQ(r.Scene->ObjectCount, 1);
  EXPECT_EQ(r.Scene->MaterialCount, 1);
  EXPECT_EQ(r.Scene->CameraCount, 1);
  EXPECT_EQ(r.Scene->LightCount, 1);
  EXPECT_EQ(r.Scene->TrackCount, 3);
}
