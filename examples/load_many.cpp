// Loads every file named on the command line, each on a thread of its own,
// and prints per file its error, its objects and its warnings with their
// place: the load API needs no lock and keeps no state between loads.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <meshpeek/meshpeek.h>

int main(int argc, char** argv) {
  std::vector<meshpeek::LoadResult> results(argc > 1 ? size_t(argc - 1) : 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&results, argv, i] {
      meshpeek::LoadOptions options{};         // zero is the default: no log, no memory limit
      options.MemoryLimit = 512u << 20;    // past it: code 4, nothing kept
      results[i] = meshpeek::LoadFile(argv[i + 1], options);
    });
  }
  for (std::thread& thread : threads) thread.join();

  int failed = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    const meshpeek::LoadResult& r = results[i];
    std::printf("%s: %s\n", argv[i + 1], r.Ok() ? "loaded" : r.Message());
    if (r.Scene != nullptr) {  // also for code 6: everything that was decoded
      for (int o = 0; o < r.Scene->ObjectCount; ++o) {
        const meshpeek::MeshObject& object = *r.Scene->Objects[o];
        std::printf("  %s: %u vertices, %u faces\n", object.Name, object.VertexCount, object.FaceCount);
      }
    }
    for (const meshpeek::Warning& w : r.Warnings) {
      std::printf("  warning at %u (chunk %04X, %zu deep): %s\n", w.ChunkOffset, w.ChunkId(), w.ChunkPath.size(),
                  w.Text.c_str());
    }
    failed += r.Ok() ? 0 : 1;
  }  // each result releases its scene
  return failed == 0 ? 0 : 1;
}
