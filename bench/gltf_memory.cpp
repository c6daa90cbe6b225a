// The heap of one conversion as the WebAssembly module makes it (the file's
// bytes in memory, the load with its details, the bytes released, the
// conversion on one thread, the scene released, the .glb written), counted
// between its steps: where the memory of a conversion is held. The scene
// geometry the conversion starts from is also measured alone.
//   gltf_memory FILE.3ds [OUT.glb]   (OUT default /dev/null)
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "convert.h"
#include "gltf_writer.h"
#include "heap_count.h"
#include "meshpeek/geometry.h"
#include "meshpeek/meshpeek.h"

namespace {

double Mb(int64_t bytes) { return double(bytes) / 1e6; }

void Step(const char* name, double fileSize) {
  std::printf("%-34s in use %8.2f MB  peak so far %8.2f MB (%5.2fx the file)\n", name, Mb(bench3ds::HeapInUse()),
              Mb(bench3ds::HeapPeakSoFar()), double(bench3ds::HeapPeakSoFar()) / fileSize);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gltf_memory FILE.3ds [OUT.glb]\n");
    return 2;
  }
  std::string out = argc > 2 ? argv[2] : "/dev/null";
  bench3ds::StartHeapCount();
  std::vector<uint8_t>* bytes = nullptr;
  {
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    bytes = new std::vector<uint8_t>(size_t(std::max<std::streamoff>(0, in.tellg())));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes->data()), std::streamsize(bytes->size()));
  }
  double fileSize = double(bytes->size());
  Step("the file's bytes", fileSize);
  meshpeek::LoadOptions options{};
  options.WholeScene = true;
  options.SourceName = argv[1];
  meshpeek::LoadResult result = meshpeek::LoadMemory(bytes->data(), bytes->size(), options);
  Step("loaded", fileSize);
  delete bytes;
  Step("the bytes released", fileSize);
  if (result.Scene == nullptr) return 1;
  {
    // The converter's starting geometry alone, made and released here: it
    // stays below the conversion's peak, which holds it and more.
    int64_t before = bench3ds::HeapInUse();
    meshpeek::SceneGeometry geometry = meshpeek::PrepareSceneGeometry(*result.Scene, result.Whole);
    int64_t held = bench3ds::HeapInUse() - before;
    std::printf("%-34s %8.2f MB (%.0f bytes a node)\n", "the scene geometry alone", Mb(held),
                geometry.Nodes.Nodes.empty() ? 0.0 : double(held) / double(geometry.Nodes.Nodes.size()));
  }
  meshpeek::gltf::ConvertOptions convert;
  convert.ModelPath = argv[1];
  convert.Threads = 1;
  meshpeek::gltf::Document doc;
  meshpeek::gltf::Report report;
  meshpeek::gltf::ConvertForOutput(*result.Scene, result.Whole, convert, "model.glb", doc, report);
  Step("converted", fileSize);
  result = meshpeek::LoadResult{};
  Step("the scene released", fileSize);
  std::string error;
  if (!meshpeek::gltf::WriteGlb(doc, out, error)) std::fprintf(stderr, "%s\n", error.c_str());
  Step("written", fileSize);
  return 0;
}
