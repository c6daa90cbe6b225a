// The load API: from a file or from memory, with its own options, its log
// to a path or a callback, a memory limit, and warnings as data.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../fuzz/scene_checks.h"
#include "chunk_writer.h"
#include "file_sets.h"
#include "hostile_files.h"
#include "load_harness.h"
#include "sample_scenes.h"
#include "platform/memory_budget.h"

using namespace test3ds;

namespace {

// A copy of `bytes` in a heap block of exactly their size, so that
// AddressSanitizer sees a read one byte past the end.
struct ExactBuffer {
  uint8_t* Bytes;
  size_t Size;
  explicit ExactBuffer(const std::vector<uint8_t>& bytes)
      : Bytes(static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()))), Size(bytes.size()) {
    if (!bytes.empty()) std::memcpy(Bytes, bytes.data(), bytes.size());
  }
  ~ExactBuffer() { std::free(Bytes); }
  ExactBuffer(const ExactBuffer&) = delete;
  ExactBuffer& operator=(const ExactBuffer&) = delete;
};

// Everything a result tells, as one text: error, scene and warnings.
std::string Outcome(const meshpeek::LoadResult& r) {
  std::string text = "error " + std::to_string(r.Error) + "\n";
  if (r.Scene != nullptr) text += scenecheck::Snapshot(*r.Scene);
  for (const meshpeek::Warning& w : r.Warnings) {
    text += "warning ";
    text += w.Text;
    text += " at ";
    text += std::to_string(w.ChunkOffset);
    text += " in";
    for (uint16_t id : w.ChunkPath) {
      text += ' ';
      text += std::to_string(id);
    }
    text += '\n';
  }
  return text;
}

bool CollectLog(void* context, const char* bytes, size_t length) {
  static_cast<std::string*>(context)->append(bytes, length);
  return true;
}

// The log's warning texts, in order (what follows " - WARNING! ").
std::vector<std::string> LogWarnings(const std::string& log) {
  std::vector<std::string> texts;
  const std::string marker = " - WARNING! ";
  for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
    size_t end = log.find("\r\n", at);
    std::string text = log.substr(at + marker.size(), end - at - marker.size());
    if (text.rfind("TRACK CHUNK MISSED", 0) != 0) texts.push_back(text);  // a note, not damage
  }
  return texts;
}

std::string Hex(uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "%X", id);
  return text;
}

}  // namespace

TEST(LoadApi, MemoryInputGivesWhatTheFileGivesAndReadsNothingPastTheBuffer) {
  for (const NamedFile& file : DamagedAndSampleFiles(7)) {
    SCOPED_TRACE(file.Name);
    WriteFile("input.3ds", file.Bytes);
    meshpeek::LoadResult fromFile = meshpeek::LoadFile("input.3ds");
    ExactBuffer buffer(file.Bytes);
    meshpeek::LoadResult fromMemory = meshpeek::LoadMemory(buffer.Bytes, buffer.Size);
    EXPECT_TRUE(Outcome(fromFile) == Outcome(fromMemory));
    // And what the process-wide entry point gives.
    LoadResult classic = LoadBytes(file.Bytes);
    EXPECT_EQ(classic.Error, fromFile.Error);
    if (classic.Scene != nullptr && fromFile.Scene != nullptr) {
      EXPECT_TRUE(scenecheck::Snapshot(*classic.Scene) == scenecheck::Snapshot(*fromFile.Scene));
    }
  }
}

// A file big enough to be read by several threads, each into its own part of
// the image: every vertex of every mesh arrives as written, whichever part
// it fell into (the parts do not end on chunk boundaries).
TEST(LoadApi, ABigFileReadInPartsGivesEveryByteInItsPlace) {
  constexpr int kMeshes = 41, kVertices = 60001;  // 29.5 MB, an odd size
  auto value = [](int mesh, int vertex, int axis) { return float(mesh * 1000003 + vertex * 3 + axis) * 0.25f; };
  std::vector<Chunk> editor;
  for (int m = 0; m < kMeshes; ++m) {
    Bytes vertices;
    vertices.U16(uint16_t(kVertices));
    for (int v = 0; v < kVertices; ++v) vertices.F32(value(m, v, 0)).F32(value(m, v, 1)).F32(value(m, v, 2));
    std::string name = "M";  // in two steps: g++ 12 warns of a false overlap in "text" + string
    name += std::to_string(m);
    editor.push_back(C(kObjectBlock, Bytes().Str(name), {C(kObjectMesh, {C(kVertexList, vertices)})}));
  }
  WriteFile("big.3ds", File({C(kMain, {C(kEditor, std::move(editor))})}));
  for (uint32_t tuning : {0u, uint32_t(meshpeek::kIoReadInParts)}) {  // one plain read, and the parts
    SCOPED_TRACE(tuning);
    meshpeek::LoadOptions options{};
    options.IoTuning = tuning;
    meshpeek::LoadResult result = meshpeek::LoadFile("big.3ds", options);
    ASSERT_EQ(result.Error, 0u) << result.Message();
    ASSERT_EQ(result.Scene->ObjectCount, kMeshes);
    for (int m = 0; m < kMeshes; ++m) {
      const meshpeek::MeshObject& object = *result.Scene->Objects[m];
      ASSERT_EQ(object.VertexCount, kVertices);
      for (int v = 0; v < kVertices; ++v) {
        const meshpeek::Vertex& vertex = object.Vertices[v];
        // (The record holds the file's second and third coordinates as Z and Y.)
        if (vertex.X != value(m, v, 0) || vertex.Z != value(m, v, 1) || vertex.Y != value(m, v, 2)) {
          FAIL() << "mesh " << m << ", vertex " << v;
        }
      }
    }
  }
  std::remove("big.3ds");
}

TEST(LoadApi, TheLogGoesNowhereByDefaultAndToAPathOrACallbackByteForByte) {
  std::vector<uint8_t> sample = SampleBoxScene();
  LoadResult classic = LoadBytes(sample, "box.3ds");  // the process-wide log, 3dsload.log

  std::remove("api.log");
  meshpeek::LoadResult quiet = meshpeek::LoadFile("box.3ds");
  EXPECT_FALSE(FileExists("api.log"));
  EXPECT_EQ(quiet.LogErrno, 0);

  meshpeek::LoadOptions toPath{};
  toPath.LogPath = "api.log";
  meshpeek::LoadResult logged = meshpeek::LoadFile("box.3ds", toPath);
  EXPECT_EQ(logged.LogErrno, 0);
  EXPECT_TRUE(ReadFileText("api.log") == classic.Log);

  std::string collected;
  meshpeek::LoadOptions toCallback{};
  toCallback.LogCallback = CollectLog;
  toCallback.LogCallbackContext = &collected;
  toCallback.SourceName = "box.3ds";
  ExactBuffer buffer(sample);
  meshpeek::LoadResult called = meshpeek::LoadMemory(buffer.Bytes, buffer.Size, toCallback);
  EXPECT_TRUE(collected == classic.Log);
}

TEST(LoadApi, ACallbackThatRefusesDropsTheLogAndChangesNothingElse) {
  std::vector<uint8_t> sample = SampleBoxScene();
  meshpeek::LoadOptions refusing{};
  refusing.LogCallback = [](void*, const char*, size_t) { return false; };
  meshpeek::LoadResult r = meshpeek::LoadMemory(sample.data(), sample.size(), refusing);
  meshpeek::LoadResult plain = meshpeek::LoadMemory(sample.data(), sample.size());
  EXPECT_NE(r.LogErrno, 0);
  EXPECT_TRUE(Outcome(r) == Outcome(plain));
}

TEST(LoadApi, WarningsAreTheLogsWarningsWithTheirChunkWhetherALogIsWrittenOrNot) {
  for (const NamedFile& file : DamagedAndSampleFiles(5)) {
    SCOPED_TRACE(file.Name);
    std::string log;
    meshpeek::LoadOptions logged{};
    logged.LogCallback = CollectLog;
    logged.LogCallbackContext = &log;
    meshpeek::LoadResult r = meshpeek::LoadMemory(file.Bytes.data(), file.Bytes.size(), logged);
    meshpeek::LoadResult quiet = meshpeek::LoadMemory(file.Bytes.data(), file.Bytes.size());
    EXPECT_TRUE(Outcome(r) == Outcome(quiet));
    std::vector<std::string> texts = LogWarnings(log);
    ASSERT_EQ(r.Warnings.size(), texts.size());
    EXPECT_EQ(r.Error == meshpeek::kErrorDamaged, !texts.empty());
    for (size_t i = 0; i < texts.size() && i < 50; ++i) {  // files of thousands repeat themselves
      const meshpeek::Warning& w = r.Warnings[i];
      EXPECT_EQ(w.Text, texts[i]);
      ASSERT_FALSE(w.ChunkPath.empty());
      EXPECT_EQ(w.ChunkPath.front(), kMain);
      EXPECT_LE(w.ChunkPath.size(), 7u);
      // The chunk is where the file says, and the log met it there.
      ASSERT_LE(w.ChunkOffset + 2u, file.Bytes.size());
      EXPECT_EQ(file.Bytes[w.ChunkOffset] | file.Bytes[w.ChunkOffset + 1] << 8, w.ChunkId());
      EXPECT_NE(log.find("chunk ID $" + Hex(w.ChunkId()) + " at " + std::to_string(w.ChunkOffset) + ","),
                std::string::npos);
    }
  }
}

TEST(LoadApi, WarningsNameTheChunkBeingHandledAndItsParents) {
  struct Case {
    const char* What;
    std::vector<uint8_t> File;
    std::string Text;
    uint32_t Offset;
    std::vector<uint16_t> Path;
  };
  // Offsets worked out by hand: a header is 6 bytes, the object block's name
  // "Box" 4 more.
  const Case cases[] = {
      {"a vertex list outside any mesh", InEditor({C(kVertexList, Bytes().U16(1).F32(1).F32(2).F32(3))}),
       "No object mesh to hold this chunk.", 12, {kMain, kEditor, kVertexList}},
      {"a face list cut inside its faces",
       InEditor({C(kObjectBlock, Bytes().Str("Box"), {C(kObjectMesh, {C(kFaceList, Bytes().U16(2).U16(0).U16(1))})})}),
       "The list holds fewer entries than its count.", 28, {kMain, kEditor, kObjectBlock, kObjectMesh, kFaceList}},
      {"an editor running past the end of the file", File({WithLength(C(kMain, {WithLength(C(kEditor), 100)}), 12)}),
       "Chunk runs past the end of the file.", 6, {kMain, kEditor}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    meshpeek::LoadResult r = meshpeek::LoadMemory(c.File.data(), c.File.size());
    EXPECT_EQ(r.Error, meshpeek::kErrorDamaged);
    ASSERT_EQ(r.Warnings.size(), 1u);
    EXPECT_EQ(r.Warnings[0].Text, c.Text);
    EXPECT_EQ(r.Warnings[0].ChunkOffset, c.Offset);
    EXPECT_EQ(r.Warnings[0].ChunkPath, c.Path);
  }
}

TEST(LoadApi, ResultsMoveTheirSceneAndReleaseItOnce) {
  std::vector<uint8_t> sample = SampleBoxScene();
  meshpeek::LoadResult first = meshpeek::LoadMemory(sample.data(), sample.size());
  ASSERT_NE(first.Scene, nullptr);
  meshpeek::Scene* scene = first.Scene;
  meshpeek::LoadResult moved(std::move(first));
  EXPECT_EQ(first.Scene, nullptr);
  EXPECT_EQ(moved.Scene, scene);
  meshpeek::LoadResult assigned = meshpeek::LoadMemory(sample.data(), sample.size());
  assigned = std::move(moved);  // the scene it held goes; under the sanitizers a double release fails
  EXPECT_EQ(assigned.Scene, scene);
}

TEST(LoadApi, PastTheMemoryLimitTheLoadFailsWithCode4AndKeepsNothing) {
  std::vector<uint8_t> sample = SampleBoxScene();
  WriteFile("box.3ds", sample);
  // The least limit a load fits in, found by trying; one byte less fails.
  uint64_t least = 0;
  for (uint64_t limit = 1024; limit < (64u << 20); limit += limit / 8) {
    meshpeek::LoadOptions options{};
    options.MemoryLimit = limit;
    if (meshpeek::LoadFile("box.3ds", options).Error == 0) {
      least = limit;
      break;
    }
  }
  ASSERT_NE(least, 0u);
  for (uint64_t step = least / 8; step != 0; step /= 2) {
    meshpeek::LoadOptions options{};
    options.MemoryLimit = least - step;
    if (meshpeek::LoadFile("box.3ds", options).Error == 0) least -= step;
  }
  for (uint64_t limit : {uint64_t(1), least / 2, least - 1}) {
    SCOPED_TRACE(limit);
    meshpeek::LoadOptions options{};
    options.MemoryLimit = limit;
    meshpeek::LoadResult r = meshpeek::LoadFile("box.3ds", options);
    EXPECT_EQ(r.Error, meshpeek::kErrorNoMemory);
    EXPECT_STREQ(r.Message(), "Not enough memory available to load .3DS file!");
    EXPECT_EQ(r.Scene, nullptr);
  }
  meshpeek::LoadOptions enough{};
  enough.MemoryLimit = least;
  EXPECT_EQ(meshpeek::LoadFile("box.3ds", enough).Error, 0u);
}

TEST(LoadApi, MemoryOfFourGibibytesOrMoreIsRefusedWithCode4) {
#if SIZE_MAX > UINT32_MAX
  uint8_t byte = 0;
  meshpeek::LoadResult r = meshpeek::LoadMemory(&byte, size_t(1) << 32);
  EXPECT_EQ(r.Error, meshpeek::kErrorNoMemory);
  EXPECT_EQ(r.Scene, nullptr);
#else
  GTEST_SKIP() << "a 32-bit size_t cannot say 4 GiB";
#endif
}

// Every allocation of a load failing in turn, through both entry points: each
// ends with code 4, no scene and (under LeakSanitizer) no leak, and the log
// that was being written says code 4.
// A scene that takes many blocks: big lists of their own, and records over
// several pool chunks.
std::string Numbered(const char* prefix, int n) {
  std::string name = prefix;  // built in two steps: g++ 12 warns of a false overlap in "text" + string
  name += std::to_string(n);
  return name;
}

std::vector<uint8_t> SceneOfManyBlocks() {
  std::vector<Chunk> editor;
  for (int m = 0; m < 60; ++m) editor.push_back(MaterialNamed(Numbered("M", m)));
  for (int o = 0; o < 3; ++o) {
    editor.push_back(C(kObjectBlock, Bytes().Str(Numbered("Mesh", o)),
                       {C(kObjectMesh, {C(kVertexList, VertexBody(100, 100)), C(kFaceList, FaceBody(100, 100))})}));
  }
  std::vector<Chunk> keyframer;
  for (int t = 0; t < 3; ++t) {
    Bytes keys = KeyListBody(60);
    for (int k = 0; k < 60; ++k) AppendKey(keys, uint32_t(k), 0, 3);
    keyframer.push_back(ObjectTrackNamed(Numbered("Mesh", t), {C(kPositionKeys, keys)}));
  }
  return File({C(kMain, {C(kEditor, editor), C(kKeyframer, keyframer)})});
}

TEST(AllocationFailure, EachAllocationOfALoadFailingInTurnGivesCode4AndLeaksNothing) {
  WriteFile("box.3ds", SceneOfManyBlocks());
  uint64_t failures = 0;
  for (uint64_t k = 1;; ++k) {
    meshpeek::FailAllocationNumber(k);
    meshpeek::LoadResult r = meshpeek::LoadFile("box.3ds");
    meshpeek::FailAllocationNumber(0);
    if (r.Error == 0) break;  // the load took fewer than k blocks
    ++failures;
    ASSERT_EQ(r.Error, meshpeek::kErrorNoMemory) << "allocation " << k;
    EXPECT_EQ(r.Scene, nullptr);
  }
  EXPECT_GT(failures, 10u);
  for (uint64_t k = 1; k <= failures; ++k) {
    SCOPED_TRACE(k);
    meshpeek::Scene* scene = nullptr;
    meshpeek::FailAllocationNumber(k);
    bool ok = meshpeek::Load3DS(scene, "box.3ds");
    meshpeek::FailAllocationNumber(0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(meshpeek::GetError3DS(), meshpeek::kErrorNoMemory);
    EXPECT_EQ(scene, nullptr);
    if (k > 1) {  // the file's image was had: the log was written, with code 4
      std::string log = ReadFileText("3dsload.log");
      EXPECT_NE(log.find(LogText(" ■ ERROR CODE : 4\r\n ■ ERROR MSG  : Not enough memory available to load .3DS file!\r\n")),
                std::string::npos);
    }
  }
}
