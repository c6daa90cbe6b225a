// Measures what one load costs, against the bounds the loader must keep for
// any file: peak heap below 64 x the file's size + 16 MiB, log below
// 64 x the file's size + 64 KiB, and time growing linearly with the file.
//
//   measure_bounds [--all] [--no-time] [<corpus file or directory>...]
//
// Heap: this program replaces malloc and its relatives with counting
// wrappers around glibc's allocator; the peak of the bytes in use (as
// malloc_usable_size gives them) during Load3DS, less what was in use before,
// is the load's peak heap. It includes the file buffer, the scene the load
// returns and the log writer's stream. Log: the size of the log file.
// Time: families of hostile files at three sizes (n, 4n, 16n); the best of
// three loads each, with the log on. A family whose time per byte at 16n is
// more than 3 x that at n is reported as growing faster than the file.
//
// Measures the hostile files of the hostile-case test, then every file named
// (directories: every file in them). Prints the worst ratios and the files
// that gave them, with --all a line per file; exits 1 when a bound breaks.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "hostile_files.h"
#include "meshpeek/meshpeek.h"

// ---------------------------------------------------------------------------
// Counting allocator

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

size_t HeapInUse = 0;
size_t HeapPeak = 0;

void* Counted(void* block) {
  if (block != nullptr) {
    HeapInUse += malloc_usable_size(block);
    if (HeapInUse > HeapPeak) HeapPeak = HeapInUse;
  }
  return block;
}

void Uncount(void* block) {
  if (block != nullptr) HeapInUse -= malloc_usable_size(block);
}

}  // namespace

extern "C" {
void* malloc(size_t size) { return Counted(__libc_malloc(size)); }
void* calloc(size_t count, size_t size) { return Counted(__libc_calloc(count, size)); }
void free(void* block) {
  Uncount(block);
  __libc_free(block);
}
void* realloc(void* block, size_t size) {
  size_t before = block ? malloc_usable_size(block) : 0;
  void* moved = __libc_realloc(block, size);
  if (moved == nullptr) return nullptr;  // the old block stays
  HeapInUse -= before;
  return Counted(moved);
}
void* memalign(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  void* block = Counted(__libc_memalign(alignment, size));
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}
void* valloc(size_t size) { return Counted(__libc_memalign(size_t(sysconf(_SC_PAGESIZE)), size)); }
void* pvalloc(size_t size) {
  size_t page = size_t(sysconf(_SC_PAGESIZE));
  return Counted(__libc_memalign(page, (size + page - 1) / page * page));
}
}

namespace {

constexpr double kFactor = 64;
constexpr double kMemoryConstant = 16 << 20;
constexpr double kLogConstant = 64 << 10;

std::string WorkDir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/meshpeek-measure-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    return std::string(pattern);
  }();
  return dir;
}

void WriteFile(const std::string& path, const test3ds::FileBytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Cost {
  size_t FileSize = 0;
  size_t PeakHeap = 0;
  size_t LogSize = 0;
  double Seconds = 0;
  uint32_t Code = 0;
};

// One load of `bytes` with the log on.
Cost Measure(const test3ds::FileBytes& bytes) {
  const std::string input = WorkDir() + "/input.3ds", log = WorkDir() + "/3dsload.log";
  WriteFile(input, bytes);
  meshpeek::SetLogFile3DS(log.c_str());
  meshpeek::Scene* scene = nullptr;
  Cost cost;
  cost.FileSize = bytes.size();
  size_t before = HeapInUse;
  HeapPeak = HeapInUse;
  auto start = std::chrono::steady_clock::now();
  meshpeek::Load3DS(scene, input.c_str());
  cost.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.PeakHeap = HeapPeak - before;
  cost.Code = meshpeek::GetError3DS();
  if (scene != nullptr) meshpeek::Free3DS(scene);
  meshpeek::GetError3DS();
  std::error_code error;
  cost.LogSize = size_t(std::filesystem::file_size(log, error));
  return cost;
}

struct Worst {
  const char* What = "";
  double Constant = 0;
  double Ratio = -1;         // value / size
  std::string RatioFile;
  double Slope = -1e300;     // (value - constant) / size: the bound holds while this is at most 64
  std::string SlopeFile;
  size_t Breaches = 0;

  void Take(const std::string& name, size_t value, size_t size) {
    double bytes = double(size == 0 ? 1 : size);
    if (double(value) / bytes > Ratio) {
      Ratio = double(value) / bytes;
      RatioFile = name;
    }
    double slope = (double(value) - Constant) / bytes;
    if (slope > Slope) {
      Slope = slope;
      SlopeFile = name;
    }
    if (double(value) > kFactor * double(size) + Constant) {
      ++Breaches;
      std::printf("  BOUND BROKEN: %s of %s: %zu bytes for a file of %zu bytes (bound %.0f)\n", What, name.c_str(), value,
                  size, kFactor * double(size) + Constant);
    }
  }

  void Print() const {
    std::printf("%-9s worst ratio %10.2f x the file (%s); worst (value - %.0f KiB) / size %8.2f (%s); %zu over the bound\n",
                What, Ratio, RatioFile.c_str(), Constant / 1024, Slope, SlopeFile.c_str(), Breaches);
  }
};

struct Family {
  const char* Name;
  uint32_t Base;
  std::function<test3ds::FileBytes(uint32_t)> Make;
};

test3ds::FileBytes DistinctMaterialNames(uint32_t count) {
  using namespace test3ds;
  std::vector<Chunk> editor;
  for (uint32_t i = 0; i < count; ++i) editor.push_back(MaterialNamed("m" + std::to_string(i)));
  std::vector<uint16_t> faces;
  for (uint32_t f = 0; f < count; ++f) faces.push_back(uint16_t(f));
  editor.push_back(C(kObjectBlock, Bytes().Str("Obj"),
                     {C(kObjectMesh, {C(kVertexList, VertexBody(3, 3)),
                                      C(kFaceList, FaceBody(uint16_t(count), int(count)),
                                        {C(kFacesMappingList, FaceMaterialBody("absent", uint16_t(count), faces))})})}));
  return InEditor(std::move(editor));
}

const std::vector<Family>& Families() {
  using namespace test3ds;
  static const std::vector<Family> families = {
      {"NestedContainers", 6250, [](uint32_t n) { return NestedContainers(n); }},
      {"ManyMaterialBlocks", 4000, [](uint32_t n) { return ManyMaterialBlocks(n); }},
      {"ManyObjectMeshes", 4000, [](uint32_t n) { return ManyObjectMeshes(n); }},
      {"ManyTrackNodes", 4000, [](uint32_t n) { return ManyTrackNodes(n); }},
      {"ManyLights", 4000, [](uint32_t n) { return ManyLights(n); }},
      {"ManyVertexListsClaimingTheMost", 5000, [](uint32_t n) { return ManyVertexListsClaimingTheMost(n); }},
      {"ManyEmptyMatrices", 2500, [](uint32_t n) { return ManyEmptyMatrices(n); }},
      {"ManyEmptyCameras", 2500, [](uint32_t n) { return ManyEmptyCameras(n); }},
      {"ManySplineKeys", 1000, [](uint32_t n) { return ManySplineKeys(uint16_t(n)); }},
      {"DistinctMaterialNames", 1000, [](uint32_t n) { return DistinctMaterialNames(n); }},
      {"CollidingMaterialNames", 1000, [](uint32_t n) { return CollidingMaterialNames(n, uint16_t(n)); }},
      {"CollidingTrackNames", 1000, [](uint32_t n) { return CollidingTrackNames(n); }},
      {"ChunksEndingPastTheirParents", 250, [](uint32_t n) { return ChunksEndingPastTheirParents(n); }},
  };
  return families;
}

// Returns the number of families that grow faster than the file.
int MeasureTime() {
  std::printf("\nTime of one load (best of 3, log on), per byte of file, at n, 4n, 16n:\n");
  int superlinear = 0;
  for (const Family& family : Families()) {
    double perByte[3];
    size_t sizes[3];
    for (int s = 0; s < 3; ++s) {
      test3ds::FileBytes bytes = family.Make(family.Base << (2 * s));
      double best = 1e300;
      for (int run = 0; run < 3; ++run) best = std::min(best, Measure(bytes).Seconds);
      sizes[s] = bytes.size();
      perByte[s] = best / double(bytes.size()) * 1e9;
    }
    double growth = perByte[2] / perByte[0];
    bool linear = growth <= 3.0;
    if (!linear) ++superlinear;
    std::printf("  %-32s %9zu B %7.1f ns/B | %9zu B %7.1f ns/B | %9zu B %7.1f ns/B | x%.2f %s\n", family.Name, sizes[0],
                perByte[0], sizes[1], perByte[1], sizes[2], perByte[2], growth,
                linear ? "linear" : "GROWS FASTER THAN THE FILE");
  }
  return superlinear;
}

test3ds::FileBytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return test3ds::FileBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  bool all = false, time = true;
  std::vector<std::filesystem::path> paths;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--all") {
      all = true;
    } else if (arg == "--no-time") {
      time = false;
    } else {
      paths.emplace_back(arg);
    }
  }
  Worst heap, log;
  heap.What = "heap";
  heap.Constant = kMemoryConstant;
  log.What = "log";
  log.Constant = kLogConstant;
  size_t files = 0;
  auto take = [&](const std::string& name, const test3ds::FileBytes& bytes) {
    Cost cost = Measure(bytes);
    heap.Take(name, cost.PeakHeap, cost.FileSize);
    log.Take(name, cost.LogSize, cost.FileSize);
    ++files;
    if (all)
      std::printf("  %-44s %9zu B  heap %10zu B (%8.2f x)  log %10zu B (%8.2f x)  code %u  %.4f s\n", name.c_str(),
                  cost.FileSize, cost.PeakHeap, double(cost.PeakHeap) / double(cost.FileSize ? cost.FileSize : 1),
                  cost.LogSize, double(cost.LogSize) / double(cost.FileSize ? cost.FileSize : 1), cost.Code, cost.Seconds);
  };
  for (const test3ds::NamedFile& file : test3ds::HostileFiles()) take(file.Name, file.Bytes);
  for (const auto& path : paths) {
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file()) take(entry.path().string(), ReadBytes(entry.path()));
    } else {
      take(path.string(), ReadBytes(path));
    }
  }
  std::printf("\nMeasured %zu files (bounds: 64 x size + 16 MiB heap, 64 x size + 64 KiB log):\n", files);
  heap.Print();
  log.Print();
  int superlinear = time ? MeasureTime() : 0;
  std::filesystem::remove_all(WorkDir());
  return heap.Breaches + log.Breaches + size_t(superlinear) == 0 ? 0 : 1;
}
