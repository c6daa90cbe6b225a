// The scene's pool: records and small arrays share a few heap blocks that go
// with the scene, and a write past a pooled block is still caught by
// AddressSanitizer.
#include <gtest/gtest.h>

#include <cstring>

#include "scene/build.h"
#include "scene/finalise.h"

#if defined(__SANITIZE_ADDRESS__)
#define POOL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOL_TEST_ASAN 1
#endif
#endif

namespace {

// A scene made by hand as a load makes it: pooled records and small arrays,
// a big array of the heap, a replaced small array.
meshpeek::Scene* SceneWithPooledAndHeapBlocks() {
  meshpeek::SceneBuilder build{};
  meshpeek::Scene* scene = meshpeek::NewScene(build);
  meshpeek::MeshObject* object = meshpeek::AppendObject(build, nullptr);
  object->Vertices = meshpeek::NewArray<meshpeek::Vertex>(build, 8);
  meshpeek::ReleaseMemory(build, object->Vertices, 8 * sizeof(meshpeek::Vertex));  // pooled: stays until the scene goes
  object->Vertices = meshpeek::NewArray<meshpeek::Vertex>(build, 8);
  object->VertexCount = 8;
  object->Faces = meshpeek::NewArray<meshpeek::Face>(build, 1000);  // beyond the pooled size
  object->FaceCount = 1000;
  meshpeek::BuildIndexes(build);
  meshpeek::EndScenePool(build);
  return scene;
}

TEST(ScenePool, PooledAndHeapBlocksAreZeroedWritableAndReleasedWithTheScene) {
  meshpeek::Scene* first = SceneWithPooledAndHeapBlocks();
  meshpeek::Scene* second = SceneWithPooledAndHeapBlocks();
  for (meshpeek::Scene* scene : {first, second}) {
    meshpeek::MeshObject& object = *scene->Objects[0];
    for (uint32_t i = 0; i < object.VertexCount; ++i) EXPECT_EQ(object.Vertices[i].X, 0.0f);
    for (uint32_t i = 0; i < object.FaceCount; ++i) EXPECT_EQ(object.Faces[i].MaterialName[0], '\0');
    std::memset(object.Vertices, 0x7F, sizeof(meshpeek::Vertex) * object.VertexCount);
    std::memset(object.Faces, 0x7F, sizeof(meshpeek::Face) * object.FaceCount);
  }
  // Under LeakSanitizer, anything not released fails the test; the first
  // scene goes after the second was made.
  meshpeek::ReleaseScene(first);
  meshpeek::ReleaseScene(second);
}

TEST(ScenePool, BlocksTakenOutsideALoadComeFromTheHeap) {
  meshpeek::Scene* scene = SceneWithPooledAndHeapBlocks();
  meshpeek::SceneBuilder outside{};  // no scene, no pool
  auto* loose = meshpeek::NewArray<meshpeek::Vertex>(outside, 4);
  meshpeek::ReleaseScene(scene);
  loose[3].X = 1.0f;  // still valid: it never was the scene's
  meshpeek::ReleaseMemory(outside, loose, 4 * sizeof(meshpeek::Vertex));
}

#ifdef POOL_TEST_ASAN
TEST(ScenePoolDeathTest, AWriteJustPastAPooledArrayIsCaught) {
  EXPECT_DEATH(
      {
        meshpeek::SceneBuilder build{};
        meshpeek::NewScene(build);
        auto* vertices = meshpeek::NewArray<meshpeek::Vertex>(build, 3);
        reinterpret_cast<volatile char*>(vertices)[3 * sizeof(meshpeek::Vertex)] = 1;
      },
      "AddressSanitizer");
}

TEST(ScenePoolDeathTest, AWriteJustPastAHeapArrayIsCaught) {
  EXPECT_DEATH(
      {
        meshpeek::SceneBuilder build{};
        meshpeek::NewScene(build);
        auto* vertices = meshpeek::NewArray<meshpeek::Vertex>(build, 1001);  // 20,020 bytes: a heap block of its own
        reinterpret_cast<volatile char*>(vertices)[1001 * sizeof(meshpeek::Vertex)] = 1;
      },
      "AddressSanitizer");
}

TEST(ScenePoolDeathTest, AWriteThroughAStalePointerToAReplacedPooledArrayIsCaught) {
  EXPECT_DEATH(
      {
        meshpeek::SceneBuilder build{};
        meshpeek::NewScene(build);
        auto* vertices = meshpeek::NewArray<meshpeek::Vertex>(build, 3);
        meshpeek::ReleaseMemory(build, vertices, 3 * sizeof(meshpeek::Vertex));
        reinterpret_cast<volatile float*>(vertices)[0] = 1.0f;
      },
      "AddressSanitizer");
}
#endif

// A scene kept to the end of a program is reachable from its pointer alone:
// the scene opens its first pool chunk, and heap arrays are held by their
// starts, so leak checkers see no block reached only through its inside.
TEST(ScenePool, TheSceneAndItsHeapArraysAreHeldByTheirBlocksStarts) {
  meshpeek::Scene* scene = SceneWithPooledAndHeapBlocks();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(scene) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(scene->Objects[0]->Faces) % 16, 0u);  // a heap array
  EXPECT_EQ(reinterpret_cast<uintptr_t>(scene->Objects[0]->Vertices) % 16, 8u);  // a pool block
  meshpeek::ReleaseScene(scene);
}

}  // namespace
