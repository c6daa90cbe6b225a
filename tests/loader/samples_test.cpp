// The shipped samples (and scene.3ds's texture map) are exactly what the
// sample generator writes, and load with the records and links the README's
// examples rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "load_harness.h"
#include "sample_scenes.h"

using namespace test3ds;

TEST(Samples, ShippedFilesAreTheGeneratedOnes) {
  struct Sample {
    const char* File;
    std::vector<uint8_t> Generated;
  };
  for (const Sample& sample : {Sample{"box.3ds", SampleBoxScene()}, Sample{"scene.3ds", SampleScene()},
                                Sample{"WAVES.BMP", SampleWavesTexture()}}) {
    // Both sides are compared as whole byte strings, so a change in the generator fails here until
    // the files in the source tree are written again. A std::string keeps the zero bytes of a
    // binary file without ending at them.
    std::string shipped = ReadFileText(std::string(MESHPEEK_SOURCE_DIR "/samples/") + sample.File);
    EXPECT_EQ(shipped, std::string(sample.Generated.begin(), sample.Generated.end()))
        << sample.File << ": regenerate with: build/test/tests/make_samples samples";
  }
}

TEST(Samples, BoxSceneLoadsWithEveryKindOfRecord) {
  LoadResult r = LoadBytes(SampleBoxScene());
  ASSERT_TRUE(r.Ok) << r.Log;
  EXPECT_EQ(r.Scene->ObjectCount, 1);
  EXPECT_EQ(r.Scene->MaterialCount, 1);
  EXPECT_EQ(r.Scene->CameraCount, 1);
  EXPECT_EQ(r.Scene->LightCount, 1);
  EXPECT_EQ(r.Scene->TrackCount, 3);
}

namespace {

// Takes any record type with a Name, so one helper reads all five index arrays. The first count
// entries must be non-null; a count of 0 gives an empty vector without touching the array.
std::vector<std::string> Names(auto* const* records, uint16_t count) {
  std::vector<std::string> names;
  for (uint16_t i = 0; i < count; ++i) names.push_back(records[i]->Name);
  return names;
}

}  // namespace

// What the README's examples show of scene.3ds.
TEST(Samples, SceneHasTheRecordsAndLinksTheReadmeShows) {
  LoadResult r = LoadBytes(SampleScene());
  ASSERT_TRUE(r.Ok) << r.Log;
  const meshpeek::Scene& scene = *r.Scene;
  using Strings = std::vector<std::string>;
  EXPECT_EQ(Names(scene.Materials, scene.MaterialCount), (Strings{"Red", "Blue", "Red"}));
  EXPECT_STREQ(scene.Materials[1]->TextureFile, "WAVES.BMP");
  EXPECT_EQ(Names(scene.Objects, scene.ObjectCount), (Strings{"Box", "Pyramid", "Ground"}));
  EXPECT_EQ(Names(scene.Cameras, scene.CameraCount), (Strings{"Camera01"}));
  EXPECT_EQ(Names(scene.Lights, scene.LightCount), (Strings{"Light01"}));
  // Camera01 stands twice because a camera has a position track and a target track; they are
  // tracks 3 and 4, the numbers checked below for the camera's links.
  EXPECT_EQ(Names(scene.Tracks, scene.TrackCount),
            (Strings{"Box", "Pyramid", "Ground", "Camera01", "Camera01", "Light01"}));
  EXPECT_EQ((std::vector<int>{scene.StartFrame, scene.EndFrame}), (std::vector<int>{0, 60}));

  // Box: faces 0-1 name Blue (1), face 2 nothing and face 3 "red" (both 0,
  // like a link to the first Red), the rest Red, whose last one (2) wins.
  struct Expected {
    uint16_t VertexCount;
    std::vector<std::string> FaceNames;
    std::vector<uint16_t> FaceLinks;
  };
  const std::vector<std::string> boxNames = {"Blue", "Blue", "",    "red", "Red", "Red",
                                             "Red",  "Red",  "Red", "Red", "Red", "Red"};
  // The pyramid's six faces name Red, held by materials 0 and 2, so each links to 2; the ground's
  // two name Blue, which is material 1 alone.
  const Expected objects[] = {{8, boxNames, {1, 1, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2}},
                              {5, Strings(6, "Red"), std::vector<uint16_t>(6, 2)},
                              {4, Strings(2, "Blue"), std::vector<uint16_t>(2, 1)}};
  for (uint16_t i = 0; i < scene.ObjectCount; ++i) {
    const meshpeek::MeshObject& object = *scene.Objects[i];
    SCOPED_TRACE(object.Name);
    EXPECT_EQ(object.VertexCount, objects[i].VertexCount);
    // Stops here on a wrong count, because the loop below uses f to index FaceNames and FaceLinks,
    // which hold one entry per expected face.
    ASSERT_EQ(object.FaceCount, objects[i].FaceNames.size());
    for (uint16_t f = 0; f < object.FaceCount; ++f) {
      EXPECT_EQ(object.Faces[f].MaterialName, objects[i].FaceNames[f]) << "face " << f;
      EXPECT_EQ(object.Faces[f].MaterialIndex, objects[i].FaceLinks[f]) << "face " << f;
    }
    // Tracks 0 to 2 bear the objects' names in the objects' own order, so each object's link
    // equals its index.
    EXPECT_EQ(object.TrackIndex, i);
  }
  EXPECT_EQ(scene.Cameras[0]->PositionTrack, 3);
  EXPECT_EQ(scene.Cameras[0]->TargetTrack, 4);
  EXPECT_EQ(scene.Tracks[1]->Parent, 0);  // the pyramid hangs on the box
  EXPECT_EQ(scene.Tracks[1]->ScaleKeyCount, 2);
  EXPECT_EQ(scene.Tracks[3]->FovKeyCount, 2);
}
