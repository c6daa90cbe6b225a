// Loading and releasing: the error codes, the calling discipline around a
// pending error, and what a load hands out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "chunk_writer.h"
#include "load_harness.h"
#include "sample_scenes.h"

using namespace test3ds;

namespace {

// Put into 3dsload.log before a load that must not touch the log; finding it unchanged afterwards
// shows that the log was not opened for writing.
const std::string kOldLog = "an earlier run's log\r\n";

// The 60 bytes are the scene record itself. Where a count is zero no index array is made, so the
// pointer is null rather than an array of no entries.
void ExpectEmptyScene(const meshpeek::Scene& scene) {
  EXPECT_EQ(scene.MemoryUsed, 60u);
  EXPECT_EQ(scene.ObjectCount, 0);
  EXPECT_EQ(scene.CameraCount, 0);
  EXPECT_EQ(scene.LightCount, 0);
  EXPECT_EQ(scene.MaterialCount, 0);
  EXPECT_EQ(scene.TrackCount, 0);
  EXPECT_EQ(scene.Objects, nullptr);
  EXPECT_EQ(scene.Cameras, nullptr);
  EXPECT_EQ(scene.Lights, nullptr);
  EXPECT_EQ(scene.Materials, nullptr);
  EXPECT_EQ(scene.Tracks, nullptr);
  EXPECT_EQ(scene.FirstObject, nullptr);
  EXPECT_EQ(scene.FirstMaterial, nullptr);
  EXPECT_EQ(scene.FirstTrack, nullptr);
}

// A file of `size` bytes that takes no room on disk; false when the file
// system cannot hold one.
bool MakeSparseFile(const char* path, off_t size) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  // Growing a file with ftruncate leaves a hole that reads as zeros, so no data is written
  // whatever the size.
  bool made = ftruncate(fd, size) == 0;
  close(fd);
  return made;
}

}  // namespace

TEST(Load, ErrorTextsOfEveryCode) {
  // The place in the array is the code. Both ends, 0 and 8, lie outside the known codes 1 to 7 and
  // share one text.
  const char* texts[] = {
      "Unknown error!",
      "Filename is empty!",
      "Can't open .3DS file!",
      "Can't read .3DS file!",
      "Not enough memory available to load .3DS file!",
      "Not a 3DS file or corrupted file!",
      "Fatal error in .3DS file!",
      "Can't free up 3DS structure!",
      "Unknown error!",
  };
  for (uint32_t code = 0; code <= 8; ++code) EXPECT_STREQ(meshpeek::ErrorText3DS(code), texts[code]) << code;
  EXPECT_STREQ(meshpeek::ErrorText3DS(1000), "Unknown error!");
  // The largest value would also catch a code treated as a signed number, where it is -1.
  EXPECT_STREQ(meshpeek::ErrorText3DS(0xFFFFFFFFu), "Unknown error!");
}

// Failures 1 to 4 happen before the log is opened: no log is written, and the
// caller's scene variable keeps what it held.
TEST(Load, FailuresBeforeTheLogLeaveTheSceneVariableAndTheOldLog) {
  // mkdir fails on a folder that exists, so the test needs a working directory without one of this
  // name.
  ASSERT_EQ(mkdir("folder.3ds", 0700), 0);
  // 4294967296 bytes, one more than a 32-bit size can say.
  bool sparse = MakeSparseFile("huge.3ds", off_t(1) << 32);
  struct Row {
    const char* FileName;
    uint32_t Code;
  };
  // A null name and an empty one are the same error, and a folder counts as a file that can't be
  // opened, not as one that can't be read.
  const Row rows[] = {
      {nullptr, 1}, {"", 1}, {"missing.3ds", 2}, {"folder.3ds", 2}, {"huge.3ds", 4},
  };
  // This gives the scene variable a real pointer to start from, so a failing load that set it to
  // null would be noticed. The variable is a mere copy; the scene stays with held.
  LoadResult held = LoadBytes(File({C(kMain)}));
  ASSERT_TRUE(held.Ok);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.FileName ? row.FileName : "nullptr");
    if (row.Code == 4 && !sparse) continue;
    WriteFile("3dsload.log", std::vector<uint8_t>(kOldLog.begin(), kOldLog.end()));
    meshpeek::Scene* scene = held.Scene;
    EXPECT_FALSE(meshpeek::Load3DS(scene, row.FileName));
    EXPECT_EQ(scene, held.Scene);
    // Fetching the code also clears it. Without this the next row's load would be refused and the
    // old code would still be pending.
    EXPECT_EQ(meshpeek::GetError3DS(), row.Code);
    EXPECT_EQ(ReadFileText("3dsload.log"), kOldLog);
  }
  std::remove("huge.3ds");
}

// Kernel attribute files state a size of a page but deliver only their text.
TEST(Load, FileDeliveringFewerBytesThanItsSizeIsCode3) {
  const char* path = "/sys/devices/system/cpu/online";
  struct stat info;
  // The test needs a stated size above what reading delivers; where the two agree or the file is
  // absent, there is no short read to provoke.
  if (stat(path, &info) != 0 || info.st_size <= off_t(ReadFileText(path).size())) GTEST_SKIP() << "no such file here";
  WriteFile("3dsload.log", std::vector<uint8_t>(kOldLog.begin(), kOldLog.end()));
  meshpeek::Scene* scene = nullptr;
  EXPECT_FALSE(meshpeek::Load3DS(scene, path));
  EXPECT_EQ(scene, nullptr);
  EXPECT_EQ(meshpeek::GetError3DS(), 3u);
  EXPECT_EQ(ReadFileText("3dsload.log"), kOldLog);
}

TEST(Load, SecondLoadIsRefusedUntilTheErrorIsFetched) {
  // An unknown chunk at the top level makes the load fail with code 5, yet a scene is handed out,
  // and the caller has to release it.
  WriteFile("bad.3ds", File({C(0x0002)}));
  WriteFile("good.3ds", SampleBoxScene());
  meshpeek::Scene* failed = nullptr;
  ASSERT_FALSE(meshpeek::Load3DS(failed, "bad.3ds"));
  ASSERT_NE(failed, nullptr);
  std::string log = ReadFileText("3dsload.log");

  // The variable starts with the failed load's scene, so the refusal can be seen to leave both it
  // and the log as they were.
  meshpeek::Scene* scene = failed;
  EXPECT_FALSE(meshpeek::Load3DS(scene, "good.3ds"));
  EXPECT_EQ(scene, failed);
  EXPECT_EQ(ReadFileText("3dsload.log"), log);

  EXPECT_EQ(meshpeek::GetError3DS(), 5u);
  // The first scene is still held by failed, so clearing this variable loses nothing. Both scenes
  // are released at the end, when no error is pending.
  scene = nullptr;
  EXPECT_TRUE(meshpeek::Load3DS(scene, "good.3ds"));
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->ObjectCount, 1);
  EXPECT_TRUE(meshpeek::Free3DS(scene));
  EXPECT_TRUE(meshpeek::Free3DS(failed));
}

TEST(Load, RefusedLoadAfterAMissingFileWritesNoLog) {
  WriteFile("good.3ds", File({C(kMain)}));
  // Any log found at the end must then come from one of the two loads below.
  std::remove("3dsload.log");
  meshpeek::Scene* scene = nullptr;
  EXPECT_FALSE(meshpeek::Load3DS(scene, "missing.3ds"));
  EXPECT_FALSE(meshpeek::Load3DS(scene, "good.3ds"));
  EXPECT_EQ(scene, nullptr);
  EXPECT_FALSE(FileExists("3dsload.log"));
  // The refusal sets no code of its own: the missing file's 2 is still there to fetch.
  EXPECT_EQ(meshpeek::GetError3DS(), 2u);
}

TEST(Load, GetErrorReturnsTheCodeOnceThenZero) {
  meshpeek::Scene* scene = nullptr;
  EXPECT_FALSE(meshpeek::Load3DS(scene, ""));
  EXPECT_STREQ(meshpeek::ErrorText3DS(1), "Filename is empty!");  // changes nothing
  EXPECT_EQ(meshpeek::GetError3DS(), 1u);
  EXPECT_EQ(meshpeek::GetError3DS(), 0u);
}

TEST(Load, FreeIsRefusedWhileAnErrorIsPendingAndWorksAfterItWasFetched) {
  // An editor chunk is at home inside the main chunk; at the top level it makes the file count as
  // foreign, code 5.
  WriteFile("bad.3ds", File({C(kEditor)}));
  meshpeek::Scene* scene = nullptr;
  ASSERT_FALSE(meshpeek::Load3DS(scene, "bad.3ds"));
  meshpeek::Scene* handedOut = scene;
  ASSERT_NE(handedOut, nullptr);
  EXPECT_FALSE(meshpeek::Free3DS(scene));
  // A refused release leaves the scene alive and the variable pointing to it, so the same call can
  // be repeated once the code is fetched.
  EXPECT_EQ(scene, handedOut);
  EXPECT_EQ(meshpeek::GetError3DS(), 5u);  // not replaced by the refused release
  EXPECT_TRUE(meshpeek::Free3DS(scene));
  EXPECT_EQ(scene, nullptr);
  EXPECT_EQ(meshpeek::GetError3DS(), 0u);
}

TEST(Load, SecondFreeOfTheSameVariableIsCode7) {
  LoadResult r = LoadBytes(File({C(kMain)}));
  meshpeek::Scene* scene = r.Scene;
  // The local variable takes the scene over, so that r does not keep a pointer to what is released
  // below.
  r.Scene = nullptr;
  EXPECT_TRUE(meshpeek::Free3DS(scene));
  // The first release set the variable to null, so this is a release of null, not of memory
  // already given back.
  EXPECT_FALSE(meshpeek::Free3DS(scene));
  EXPECT_EQ(meshpeek::GetError3DS(), 7u);
}

TEST(Load, FreeOfNullIsCode7AndBlocksTheNextLoad) {
  WriteFile("good.3ds", File({C(kMain)}));
  meshpeek::Scene* scene = nullptr;
  EXPECT_FALSE(meshpeek::Free3DS(scene));
  // An error from a release blocks loading just as one from a load does, even for a good file.
  EXPECT_FALSE(meshpeek::Load3DS(scene, "good.3ds"));
  EXPECT_EQ(scene, nullptr);
  EXPECT_EQ(meshpeek::GetError3DS(), 7u);
}

TEST(Load, TwoLoadsInARowReportEachTheirOwnMemory) {
  LoadResult box = LoadBytes(SampleBoxScene());
  ASSERT_TRUE(box.Ok);
  EXPECT_EQ(box.Scene->MemoryUsed, 1742u);
  // Both scenes are alive at once. A total running on from one load to the next would give 1742 +
  // 60 = 1802 here.
  LoadResult empty = LoadBytes(File({C(kMain)}));
  ASSERT_TRUE(empty.Ok);
  EXPECT_EQ(empty.Scene->MemoryUsed, 60u);
  EXPECT_EQ(empty.SummaryLines().front(), LogText(" ■ Memory allocated : 60 bytes."));
  EXPECT_EQ(box.Scene->MemoryUsed, 1742u);  // the first scene is not touched
}

TEST(Load, MemoryTotalCountsTheFixedAmountOfEveryRecordAndArray) {
  Bytes vertices;
  // A vertex takes 12 bytes in the file but counts 20 in the total, and a face takes 8 but counts
  // 48, so the total does not follow the file's size.
  vertices.U16(8).Fill(8 * 12, 0);
  Bytes faces;
  faces.U16(12);
  for (uint16_t i = 0; i < 12; ++i) faces.U16(0).U16(1).U16(2).U16(7);
  Bytes positions;
  positions.Fill(10, 0).U16(3).U16(0);  // five header words, the key count and its high word
  // A key is 18 bytes in the file, and its record counts 36: 60 + 94 + 3 * 36 + 4 = 266.
  for (uint32_t frame = 0; frame < 3; ++frame) positions.U32(frame).U16(0).F32(1).F32(2).F32(3);
  struct Row {
    const char* What;
    std::vector<uint8_t> File;
    uint32_t Memory;
  };
  const Row rows[] = {
      // scene 60, object 202, 8 vertices 160, 12 faces 576, object index 4
      {"mesh", File({C(kMain, {C(kEditor, {C(kObjectBlock, Bytes().Str("Box"),
                                             {C(kObjectMesh, {C(kVertexList, vertices), C(kFaceList, faces)})})})})}),
       1002},
      // scene 60, track 94, 3 position keys 108, track index 4
      {"track", File({C(kMain, {C(kKeyframer, {C(kObjectTrack, {C(kPositionKeys, positions)})})})}), 266},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    LoadResult r = LoadBytes(row.File);
    ASSERT_TRUE(r.Ok) << r.Log;
    EXPECT_EQ(r.Scene->MemoryUsed, row.Memory);
    EXPECT_EQ(r.SummaryLines().front(), LogText(" ■ Memory allocated : " + std::to_string(row.Memory) + " bytes."));
  }
}

TEST(Load, OneByteFileGivesAnEmptyScene) {
  // One byte is less than a six-byte chunk header. The load succeeds with nothing read, rather
  // than calling the file foreign.
  LoadResult r = LoadBytes({0x4D});
  EXPECT_TRUE(r.Ok);
  ASSERT_NE(r.Scene, nullptr);
  ExpectEmptyScene(*r.Scene);
}

TEST(Load, FileThatIsNot3DSHandsOutAnEmptyScene) {
  // The material block inside the foreign top chunk must not be read, or the scene would hold a
  // material.
  LoadResult r = LoadBytes(File({C(kEditor, {C(kMaterialBlock)})}));
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, 5u);
  ASSERT_NE(r.Scene, nullptr);
  ExpectEmptyScene(*r.Scene);
}

TEST(Load, WhatWasReadBeforeAForeignTopChunkIsKept) {
  LoadResult r = LoadBytes(File({C(kMain, {C(kEditor, {C(kMaterialBlock, {C(kMaterialName, Bytes().Str("Red"))})})}),
                                 C(0x0002)}));
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, 5u);
  ASSERT_NE(r.Scene, nullptr);
  ASSERT_EQ(r.Scene->MaterialCount, 1);
  ASSERT_NE(r.Scene->Materials, nullptr);  // the index is built after a failed walk too
  EXPECT_STREQ(r.Scene->Materials[0]->Name, "Red");
  // Scene 60, material 66 and its index entry 4: 130 bytes.
  EXPECT_EQ(r.Scene->MemoryUsed, 60u + 66 + 4);
}

TEST(Load, ForeignTopChunkWinsOverDamage) {
  // A length of 3 is less than the chunk's own header, which is damage and would give code 6 by
  // itself. The foreign chunk after the main one turns the result into code 5.
  auto file = File({C(kMain, {WithLength(C(0x0002), 3)}), C(0x0002)});
  LoadResult r = LoadBytes(file);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, 5u);
  EXPECT_EQ(r.SummaryLines().back(), LogText(" ■ ERROR MSG  : Not a 3DS file or corrupted file!"));
}

TEST(Load, DamagedFileIsCode6AndKeepsWhatItDecoded) {
  // The material comes before the chunk with the impossible length 2, so it is already decoded
  // when the damage is met.
  auto file = File({C(kMain, {C(kEditor, {C(kMaterialBlock, {C(kMaterialName, Bytes().Str("Red"))}),
                                          WithLength(C(0x0002), 2)})})});
  LoadResult r = LoadBytes(file);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, 6u);
  ASSERT_NE(r.Scene, nullptr);
  ASSERT_EQ(r.Scene->MaterialCount, 1);
  EXPECT_STREQ(r.Scene->Materials[0]->Name, "Red");
  EXPECT_EQ(r.SummaryLines().back(), LogText(" ■ ERROR MSG  : Fatal error in .3DS file!"));
}
