// The writer's interface: SaveFile's safe write, the checks of a scene, the
// memory limit, names kept in full, notes, and a scene made by hand without
// details (its values put in here are what the reload must give).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hostile_files.h"
#include "load_harness.h"
#include "meshpeek/details.h"
#include "meshpeek/meshpeek.h"
#include "sample_scenes.h"

using namespace test3ds;

namespace {

// Loads with WholeScene set, so that the result carries the details in Whole beside the scene
// records; the tests below pass both to the writer.
meshpeek::LoadResult LoadWithDetails(const std::vector<uint8_t>& bytes) {
  meshpeek::LoadOptions options{};
  options.WholeScene = true;
  return meshpeek::LoadMemory(bytes.data(), bytes.size(), options);
}

// Sorted because a directory iterator promises no order, while the test compares the whole list.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> TextBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace

// The three bytes written first stand for an old file. The final comparison covers the whole
// content, so it fails both if the old bytes remain and if SaveFile and SaveMemory write different
// files. SaveFile hands back no bytes of its own.
TEST(SaveFile, WritesTheBytesOfSaveMemoryAndReplacesAnOldFile) {
  meshpeek::LoadResult in = LoadWithDetails(SampleScene());
  ASSERT_TRUE(in.Ok());
  WriteFile("written.3ds", {1, 2, 3});
  meshpeek::SaveResult memory = meshpeek::SaveMemory(*in.Scene, in.Whole);
  meshpeek::SaveResult file = meshpeek::SaveFile("written.3ds", *in.Scene, in.Whole);
  ASSERT_TRUE(file.Ok()) << file.Message;
  EXPECT_TRUE(file.Bytes.empty());
  EXPECT_EQ(TextBytes(ReadFileText("written.3ds")), memory.Bytes);
}

TEST(SaveFile, NeverOpensALinkOrADirectoryAndLeavesNothingBehind) {
  meshpeek::LoadResult in = LoadWithDetails(SampleScene());
  std::filesystem::create_directory("safe");
  WriteFile("safe/victim.txt", TextBytes("keep me"));
  // A relative link target counts from the link's own folder, so this points to safe/victim.txt.
  // Both symlink and mkdir fail when the name already exists, so the test needs a working folder
  // without the results of an earlier run.
  ASSERT_EQ(::symlink("victim.txt", "safe/link.3ds"), 0);
  ASSERT_EQ(::mkdir("safe/folder.3ds", 0755), 0);
  // Three places that must be refused: a link to an existing file, a directory, and a file in a
  // folder that does not exist.
  for (const char* path : {"safe/link.3ds", "safe/folder.3ds", "safe/missing/x.3ds"}) {
    SCOPED_TRACE(path);
    meshpeek::SaveResult out = meshpeek::SaveFile(path, *in.Scene, in.Whole);
    EXPECT_EQ(out.Error, meshpeek::kSaveCannotWrite);
    EXPECT_NE(out.Errno, 0);
    EXPECT_NE(out.Message.find(path), std::string::npos) << out.Message;
  }
  EXPECT_EQ(ReadFileText("safe/victim.txt"), "keep me");
  // The full listing shows that no temporary file was left, that the link and the folder are still
  // there, and that the missing folder was not created.
  EXPECT_EQ(FolderEntries("safe"), (std::vector<std::string>{"folder.3ds", "link.3ds", "victim.txt"}));
  EXPECT_TRUE(std::filesystem::is_empty("safe/folder.3ds"));
}

// Pins the limit as inclusive: one byte less than the finished file fails and hands out no partial
// bytes, exactly its size succeeds. The size is measured first by a save without a limit.
TEST(SaveMemory, AMemoryLimitBelowTheFileFailsAndOneAtItsSizeWorks) {
  meshpeek::LoadResult in = LoadWithDetails(SampleScene());
  const size_t size = meshpeek::SaveMemory(*in.Scene, in.Whole).Bytes.size();
  meshpeek::SaveOptions options{};
  options.MemoryLimit = size - 1;
  meshpeek::SaveResult tight = meshpeek::SaveMemory(*in.Scene, in.Whole, options);
  EXPECT_EQ(tight.Error, meshpeek::kSaveNoMemory);
  EXPECT_TRUE(tight.Bytes.empty());
  options.MemoryLimit = size;
  EXPECT_EQ(meshpeek::SaveMemory(*in.Scene, in.Whole, options).Bytes.size(), size);
}

TEST(SaveMemory, InconsistentScenesAndDetailsAreRefused) {
  meshpeek::LoadResult in = LoadWithDetails(SampleScene());
  // Both cases below need at least one object: with a count of 0 the null array would not
  // contradict it, and 0 - 1 would wrap to 65535.
  ASSERT_GT(in.Scene->ObjectCount, 0);
  // A shallow copy: its arrays are still those of in.Scene, so `in` must outlive it, and changing
  // a count or pointer here leaves the loaded scene as it was.
  meshpeek::Scene missingArray = *in.Scene;
  missingArray.Objects = nullptr;
  EXPECT_EQ(meshpeek::SaveMemory(missingArray, nullptr).Error, meshpeek::kSaveBadScene);
  meshpeek::Scene oneMore = *in.Scene;
  oneMore.ObjectCount = uint16_t(oneMore.ObjectCount - 1);  // the details now hold one more than the scene
  meshpeek::SaveResult out = meshpeek::SaveMemory(oneMore, in.Whole);
  EXPECT_EQ(out.Error, meshpeek::kSaveBadScene);
  EXPECT_FALSE(out.Message.empty());
  EXPECT_TRUE(meshpeek::SaveMemory(oneMore, nullptr).Ok());  // the records alone are consistent
}

TEST(SaveMemory, LongNamesComeBackInFullInTheDetailsAndCutInTheScene) {
  // 40 characters are more than the 32 a scene record gives back, so the two places must differ
  // after the reload: the details hold all 40, the scene the first 32.
  const std::string name(40, 'M');
  meshpeek::LoadResult in = LoadWithDetails(InEditor({MaterialNamed(name), MaterialNamed("")}));
  ASSERT_TRUE(in.Ok());
  meshpeek::SaveResult out = meshpeek::SaveMemory(*in.Scene, in.Whole);
  ASSERT_TRUE(out.Ok());
  // A long name is no loss for the file itself, so no note is expected; the cut happens only in
  // the scene's record.
  EXPECT_TRUE(out.Notes.empty());
  meshpeek::LoadResult again = LoadWithDetails(out.Bytes);
  ASSERT_EQ(again.Scene->MaterialCount, 2);
  EXPECT_EQ(std::string(meshpeek::MaterialDetails(again.Whole, 0).Name), name);
  EXPECT_EQ(std::string(again.Scene->Materials[0]->Name), name.substr(0, 32));
  EXPECT_EQ(std::string(meshpeek::MaterialDetails(again.Whole, 1).Name), "");
  // An empty name stays empty in the details, but the scene record shows the loader's replacement
  // name.
  EXPECT_EQ(std::string(again.Scene->Materials[1]->Name), "$DUMMY$");
}

TEST(SaveMemory, AViewCameraNameLongerThanItsChunkIsCutWithANote) {
  meshpeek::LoadResult in = LoadWithDetails(SampleScene());
  meshpeek::WholeDefaultView& view = in.Whole->Settings.DefaultView;
  // Clears what the sample had set, so that only the fields given here reach the writer. The
  // change is made in the loaded details themselves; the scene records are untouched.
  view = meshpeek::WholeDefaultView{};
  view.Present = true;
  view.Chunk = 0x3080;
  view.CameraName = "CameraNameOfSixteen";
  meshpeek::SaveResult out = meshpeek::SaveMemory(*in.Scene, in.Whole);
  ASSERT_TRUE(out.Ok());
  ASSERT_EQ(out.Notes.size(), 1u);
  EXPECT_EQ(out.Notes[0].Kind, "name-cut");
  // The note carries the name before the cut, all 19 characters; the reload below finds the first
  // 11, "CameraNameO".
  EXPECT_EQ(out.Notes[0].Name, "CameraNameOfSixteen");
  meshpeek::LoadResult again = LoadWithDetails(out.Bytes);
  EXPECT_EQ(std::string(again.Whole->Settings.DefaultView.CameraName), "CameraNameO");
}

TEST(SaveMemory, AKeyListThatClaimsMoreKeysIsWrittenWithItsKeysAndANote) {
  meshpeek::LoadResult in = LoadWithDetails(CountClaimsTooMany(ListKind::PositionKeys));
  ASSERT_NE(in.Scene, nullptr);
  // A damaged file still gives a scene with the keys that could be read, and that scene is what
  // gets written.
  ASSERT_EQ(in.Error, meshpeek::kErrorDamaged);
  meshpeek::SaveResult out = meshpeek::SaveMemory(*in.Scene, in.Whole);
  ASSERT_TRUE(out.Ok());
  ASSERT_FALSE(out.Notes.empty());
  EXPECT_EQ(out.Notes[0].Kind, "count-fixed");
  meshpeek::LoadResult again = LoadWithDetails(out.Bytes);
  // The written count now matches the keys that follow it, so the reload reports no error, and the
  // track has as many keys as the first load found.
  EXPECT_EQ(again.Error, 0u);
  EXPECT_EQ(again.Scene->Tracks[0]->PositionKeyCount, in.Scene->Tracks[0]->PositionKeyCount);
}

// A scene built here, without details: one triangle with mapping and a
// material, a camera, a light and a track with two position keys.
TEST(SaveMemory, AHandMadeSceneComesBackWithTheValuesPutIn) {
  // Each vertex holds a position and its two mapping values. The -0.0f is there for the memcmp
  // below, which would fail if the sign were lost.
  meshpeek::Vertex vertices[3] = {{1, 2, 3, 0.25f, 0.5f}, {4, 5, 6, 0, 1}, {-7, 8.5f, -0.0f, 1, 0}};
  meshpeek::Face face{};
  face.A = 0, face.B = 1, face.C = 2;
  face.EdgeAB = true, face.WrapV = true;
  std::strcpy(face.MaterialName, "Red");
  meshpeek::MeshObject mesh{};
  std::strcpy(mesh.Name, "Tri");
  mesh.VertexCount = 3, mesh.Vertices = vertices, mesh.FaceCount = 1, mesh.Faces = &face;
  // The braces set the whole matrix to zero, so only the diagonal is needed for an identity
  // rotation.
  mesh.Rotation[0][0] = mesh.Rotation[1][1] = mesh.Rotation[2][2] = 1;
  mesh.Translation = {10, 20, 30};
  mesh.Visible = true;
  meshpeek::Material red{};
  std::strcpy(red.Name, "Red");
  red.AmbientColor[0] = 200, red.AmbientColor[2] = 7;
  std::strcpy(red.TextureFile, "RED.BMP");
  red.TextureAmount = 75;
  meshpeek::Camera camera{};
  std::strcpy(camera.Name, "Cam");
  camera.Position = {0, -100, 50}, camera.Target = {1, 2, 3}, camera.Roll = 5, camera.Fov = 35;
  meshpeek::Light light{};
  std::strcpy(light.Name, "Sun");
  meshpeek::PositionKey keys[2] = {};
  keys[0] = {0, 1, 2, 3, {}};
  // The flags 0x1 | 0x10 make 0x11 and go with the two values that are not zero, 0.5 and 0.25; the
  // checks at the end expect flags, tension and ease-from to come back together.
  keys[1] = {30, 4, 5, 6, {uint16_t(0x1 | 0x10), 0.5f, 0, 0, 0, 0.25f}};
  meshpeek::Track track{};
  std::strcpy(track.Name, "Tri");
  track.TrackType = meshpeek::kObjectTrack, track.Parent = 0xFFFF, track.Pivot = {1, 0, 0};
  track.PositionKeyCount = 2, track.PositionKeys = keys;
  // The scene only points to these arrays, and they to the local records above, so all of them
  // must stay alive until SaveMemory returns.
  meshpeek::MeshObject* objects[] = {&mesh};
  meshpeek::Material* materials[] = {&red};
  meshpeek::Camera* cameras[] = {&camera};
  meshpeek::Light* lights[] = {&light};
  meshpeek::Track* tracks[] = {&track};
  meshpeek::Scene scene{};
  // Each count must match its array, as the writer refuses a scene whose counts and arrays
  // disagree.
  scene.ObjectCount = 1, scene.Objects = objects, scene.MaterialCount = 1, scene.Materials = materials;
  scene.CameraCount = 1, scene.Cameras = cameras, scene.LightCount = 1, scene.Lights = lights;
  scene.TrackCount = 1, scene.Tracks = tracks, scene.StartFrame = 0, scene.EndFrame = 30;

  // Null for the details: the writer has to build the file from the records alone.
  meshpeek::SaveResult out = meshpeek::SaveMemory(scene, nullptr);
  ASSERT_TRUE(out.Ok()) << out.Message;
  LoadResult again = LoadBytes(out.Bytes);
  ASSERT_TRUE(again.Ok) << again.Log;
  const meshpeek::Scene& s = *again.Scene;
  ASSERT_EQ(s.ObjectCount, 1);
  const meshpeek::MeshObject& m = *s.Objects[0];
  EXPECT_STREQ(m.Name, "Tri");
  ASSERT_EQ(m.VertexCount, 3);
  EXPECT_EQ(std::memcmp(m.Vertices, vertices, sizeof vertices), 0);
  ASSERT_EQ(m.FaceCount, 1);
  EXPECT_EQ(m.Faces[0].C, 2);
  // Checks the flags left false as well as the two set, so a writer that turned on too many would
  // also fail.
  EXPECT_TRUE(m.Faces[0].EdgeAB && m.Faces[0].WrapV && !m.Faces[0].EdgeBC && !m.Faces[0].WrapU);
  EXPECT_STREQ(m.Faces[0].MaterialName, "Red");
  EXPECT_EQ(std::memcmp(m.Rotation, mesh.Rotation, sizeof mesh.Rotation), 0);
  EXPECT_EQ(m.Translation.Z, 30.0f);
  EXPECT_TRUE(m.Visible);
  EXPECT_STREQ(s.Materials[0]->Name, "Red");
  EXPECT_EQ(std::memcmp(s.Materials[0]->AmbientColor, red.AmbientColor, 4), 0);
  EXPECT_STREQ(s.Materials[0]->TextureFile, "RED.BMP");
  EXPECT_EQ(s.Materials[0]->TextureAmount, 75);
  EXPECT_STREQ(s.Cameras[0]->Name, "Cam");
  EXPECT_EQ(s.Cameras[0]->Position.Y, -100.0f);
  EXPECT_EQ(s.Cameras[0]->Fov, 35.0f);
  EXPECT_STREQ(s.Lights[0]->Name, "Sun");
  EXPECT_EQ(s.EndFrame, 30);
  ASSERT_EQ(s.TrackCount, 1);
  const meshpeek::Track& t = *s.Tracks[0];
  EXPECT_STREQ(t.Name, "Tri");
  EXPECT_EQ(t.Parent, 0xFFFF);
  EXPECT_EQ(t.Pivot.X, 1.0f);
  ASSERT_EQ(t.PositionKeyCount, 2);
  EXPECT_EQ(t.PositionKeys[1].Frame, 30);
  EXPECT_EQ(t.PositionKeys[1].Z, 6.0f);
  EXPECT_EQ(t.PositionKeys[1].Spline.Flags, 0x11);
  EXPECT_EQ(t.PositionKeys[1].Spline.Tension, 0.5f);
  EXPECT_EQ(t.PositionKeys[1].Spline.EaseFrom, 0.25f);
  // TrackIndex was never filled in by hand; after the reload the object must lead to track 0,
  // which bears the same name, "Tri".
  EXPECT_EQ(s.Objects[0]->TrackIndex, 0);
}
