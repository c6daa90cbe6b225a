// The heap a load holds and the most it held during the load, for a load of
// the scene alone and one with its details: where a load's memory goes.
//   load_memory FILE.3ds...
// Per file and kind of load: the heap in use once the load returned (the
// scene, and its details), the load's peak, both beyond the heap in use
// before (the file's bytes are read by the load, log off), and the blocks
// taken. The load reads the file itself, so the peak includes its bytes.
#include <cstdio>

#include "heap_count.h"
#include "meshpeek/meshpeek.h"

namespace {

double Mb(int64_t bytes) { return double(bytes) / 1e6; }

long FileBytes(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return -1;
  std::fseek(file, 0, SEEK_END);
  long size = std::ftell(file);
  std::fclose(file);
  return size;
}

void Measure(const char* path, bool whole, double fileBytes) {
  meshpeek::LoadOptions options{};
  options.WholeScene = whole;
  bench3ds::StartHeapCount();
  meshpeek::LoadResult result = meshpeek::LoadFile(path, options);
  const int64_t held = bench3ds::HeapInUse();
  const int64_t blocks = bench3ds::HeapBlocksTaken();
  const int64_t peak = bench3ds::StopHeapCount();
  std::printf("  %-16s after the load %8.2f MB (%4.2fx)  peak %8.2f MB (%4.2fx)  blocks %8lld  code %u\n",
              whole ? "scene + details" : "scene", Mb(held), double(held) / fileBytes, Mb(peak),
              double(peak) / fileBytes, static_cast<long long>(blocks), result.Error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: load_memory FILE.3ds...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    const long bytes = FileBytes(argv[i]);
    if (bytes <= 0) {
      std::fprintf(stderr, "%s: cannot read\n", argv[i]);
      return 1;
    }
    std::printf("%s (%.2f MB)\n", argv[i], Mb(bytes));
    Measure(argv[i], false, double(bytes));
    Measure(argv[i], true, double(bytes));
  }
  return 0;
}
