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
l3ds::Scene* SceneWithPooledAndHeapBlocks() {
  l3ds::SceneBuilder build{};
  l3ds::Scene* scene = l3ds::NewScene(build);
  l3ds::MeshObject* object = l3ds::AppendObject(build, nullptr);
  object->Vertices = l3ds::NewArray<l3ds::Vertex>(build, 8);
  l3ds::ReleaseMemory(build, object->Vertices, 8 * sizeof(l3ds::Vertex));  // pooled: stays until the scene goes
  object->Vertices = l3ds::NewArray<l3ds::Vertex>(build, 8);
  object->VertexCount = 8;
  object->Faces = l3ds::NewArray<l3ds::Face>(build, 1000);  // beyond the pooled size
  object->FaceCount = 1000;
  l3ds::BuildIndexes(build);
  l3ds::EndScenePool(build);
  return scene;
}

TEST(ScenePool, PooledAndHeapBlocksAreZeroedWritableAndReleasedWithTheScene) {
  l3ds::Scene* first = SceneWithPooledAndHeapBlocks();
  l3ds::Scene* second = SceneWithPooledAndHeapBlocks();
  for (l3ds::Scene* scene : {first, second}) {
    l3ds::MeshObject& object = *scene->Objects[0];
    for (uint32_t i = 0; i < object.VertexCount; ++i) EXPECT_EQ(object.Vertices[i].X, 0.0f);
    for (uint32_t i = 0; i < object.FaceCount; ++i) EXPECT_EQ(object.Faces[i].MaterialName[0], '\0');
    std::memset(object.Vertices, 0x7F, sizeof(l3ds::Vertex) * object.VertexCount);
    std::memset(object.Faces, 0x7F, sizeof(l3ds::Face) * object.FaceCount);
  }
  // Under LeakSanitizer, anything not released fails the test; the first
  // scene goes after the second was made.
  l3ds::ReleaseScene(first);
  l3ds::ReleaseScene(second);
}

TEST(ScenePool, BlocksTakenOutsideALoadComeFromTheHeap) {
  l3ds::Scene* scene = SceneWithPooledAndHeapBlocks();
  l3ds::SceneBuilder outside{};  // no scene, no pool
  auto* loose = l3ds::NewArray<l3ds::Vertex>(outside, 4);
  l3ds::ReleaseScene(scene);
  loose[3].X = 1.0f;  // still valid: it never was the scene's
  l3ds::ReleaseMemory(outside, loose, 4 * sizeof(l3ds::Vertex));
}

#ifdef POOL_TEST_ASAN
TEST(ScenePoolDeathTest, AWriteJustPastAPooledArrayIsCaught) {
  EXPECT_DEATH(
      {
        l3ds::SceneBuilder build{};
        l3ds::NewScene(build);
        auto* vertices = l3ds::NewArray<l3ds::Vertex>(build, 3);
        reinterpret_cast<volatile char*>(vertices)[3 * sizeof(l3ds::Vertex)] = 1;
      },
      "AddressSanitizer");
}

TEST(ScenePoolDeathTest, AWriteJustPastAHeapArrayIsCaught) {
  EXPECT_DEATH(
      {
        l3ds::SceneBuilder build{};
        l3ds::NewScene(build);
        auto* vertices = l3ds::NewArray<l3ds::Vertex>(build, 1001);  // 20,020 bytes: a heap block of its own
        reinterpret_cast<volatile char*>(vertices)[1001 * sizeof(l3ds::Vertex)] = 1;
      },
      "AddressSanitizer");
}

TEST(ScenePoolDeathTest, AWriteThroughAStalePointerToAReplacedPooledArrayIsCaught) {
  EXPECT_DEATH(
      {
        l3ds::SceneBuilder build{};
        l3ds::NewScene(build);
        auto* vertices = l3ds::NewArray<l3ds::Vertex>(build, 3);
        l3ds::ReleaseMemory(build, vertices, 3 * sizeof(l3ds::Vertex));
        reinterpret_cast<volatile float*>(vertices)[0] = 1.0f;
      },
      "AddressSanitizer");
}
#endif

// A scene kept to the end of a program is reachable from its pointer alone:
// the scene opens its first pool chunk, and heap arrays are held by their
// starts, so leak checkers see no block reached only through its inside.
TEST(ScenePool, TheSceneAndItsHeapArraysAreHeldByTheirBlocksStarts) {
  l3ds::Scene* scene = SceneWithPooledAndHeapBlocks();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(scene) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(scene->Objects[0]->Faces) % 16, 0u);  // a heap array
  EXPECT_EQ(reinterpret_cast<uintptr_t>(scene->Objects[0]->Vertices) % 16, 8u);  // a pool block
  l3ds::ReleaseScene(scene);
}

}  // namespace
