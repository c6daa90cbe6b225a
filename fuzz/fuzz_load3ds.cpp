// libFuzzer target: the input bytes are a .3DS file, loaded through the
// public API exactly as a user's program loads one.
//
// Each input is loaded three times: twice with the log on (written into this
// process's own temporary directory) and once with it off. Every load must
// pass the scene checks (scene_checks.h), return 0, 5 or 6 with a scene, stay
// within the memory and log bounds, and free cleanly; the second load must
// give the same scene field by field and the same log bytes as the first
// (nothing leaks from one load into the next), the quiet load the same scene
// and code (the log changes nothing). A broken rule aborts with its reason,
// which libFuzzer reports as a crash and keeps the input.
//
// Bounds, per load: peak heap below 64 x the file's size + 16 MiB (measured
// with the sanitizer allocator's hooks, so only under AddressSanitizer), log
// below 64 x the file's size + 64 KiB. MESHPEEK_FUZZ_NO_LOG_BOUND=1 switches
// the log bound off, for a campaign that must go on past a known breach;
// MESHPEEK_FUZZ_REPORT=1 prints each load's peak heap.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "meshpeek/meshpeek.h"
#include "scene_checks.h"
#include "workspace.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MESHPEEK_FUZZ_HEAP_HOOKS 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace {

constexpr uint64_t kBoundFactor = 64;
constexpr uint64_t kLogConstant = 64u << 10;

[[noreturn]] void Broken(const char* rule, const std::string& detail = "") {
  std::fprintf(stderr, "\n*** meshpeek fuzz: broken rule: %s%s%s\n", rule, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

struct Workspace {
  std::string Dir, Input, Log;
};

constexpr char kWorkspacePrefix[] = "meshpeek-fuzz-";

void RemoveOwnWorkspace();

// Never destroyed: the exit handler that removes it runs after the static
// objects are gone.
const Workspace& TheWorkspace() {
  static const Workspace* const workspace = [] {
    std::string dir = fuzzspace::MakeWorkspaceFolder(kWorkspacePrefix);
    if (dir.empty()) Broken("cannot create the temporary directory");
    auto* w = new Workspace{dir, dir + "/input.3ds", dir + "/3dsload.log"};
    std::atexit(RemoveOwnWorkspace);
    return w;
  }();
  return *workspace;
}

void RemoveOwnWorkspace() { fuzzspace::RemoveTree(TheWorkspace().Dir); }

// Heap in use while a load runs, and its peak.
#ifdef MESHPEEK_FUZZ_HEAP_HOOKS
constexpr uint64_t kMemoryConstant = 16u << 20;
bool Tracking = false;
int64_t HeapInUse = 0;
int64_t HeapPeak = 0;

void OnMalloc(const volatile void*, size_t size) {
  if (!Tracking) return;
  HeapInUse += int64_t(size);
  if (HeapInUse > HeapPeak) HeapPeak = HeapInUse;
}

void OnFree(const volatile void* block) {
  if (Tracking && block != nullptr) HeapInUse -= int64_t(__sanitizer_get_allocated_size(block));
}

[[maybe_unused]] const bool kHooksInstalled = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
#endif

struct LoadOutcome {
  uint32_t Code = 0;
  std::string Scene;  // snapshot
  std::string Log;
};

LoadOutcome LoadOnce(size_t fileSize, bool withLog) {
  const Workspace& w = TheWorkspace();
  if (meshpeek::GetError3DS() != 0) Broken("an error was pending before the load");
  ::unlink(w.Log.c_str());
  meshpeek::SetLogFile3DS(withLog ? w.Log.c_str() : nullptr);
  meshpeek::Scene* scene = nullptr;
#ifdef MESHPEEK_FUZZ_HEAP_HOOKS
  HeapInUse = HeapPeak = 0;
  Tracking = true;
#endif
  bool ok = meshpeek::Load3DS(scene, w.Input.c_str());
#ifdef MESHPEEK_FUZZ_HEAP_HOOKS
  Tracking = false;
  static const bool report = std::getenv("MESHPEEK_FUZZ_REPORT") != nullptr;
  if (report) std::fprintf(stderr, "load of %zu bytes: peak heap %lld bytes\n", fileSize, (long long)HeapPeak);
  if (uint64_t(HeapPeak) > kBoundFactor * fileSize + kMemoryConstant)
    Broken("peak heap of a load beyond 64 x the file's size + 16 MiB", std::to_string(HeapPeak) + " bytes");
#endif
  LoadOutcome outcome;
  outcome.Code = meshpeek::GetError3DS();
  if (ok != (outcome.Code == 0)) Broken("the result disagrees with the error code");
  if (outcome.Code != 0 && outcome.Code != 5 && outcome.Code != 6)
    Broken("an existing file gave an error other than 5 or 6", std::to_string(outcome.Code));
  if (scene == nullptr) Broken("no scene");
  std::string broken = scenecheck::BrokenInvariant(*scene);
  if (!broken.empty()) Broken("scene invariant", broken);
  outcome.Scene = scenecheck::Snapshot(*scene);
  if (withLog) {
    static const bool logBound = std::getenv("MESHPEEK_FUZZ_NO_LOG_BOUND") == nullptr;
    struct stat info;
    uint64_t logSize = ::stat(w.Log.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
    if (logBound && logSize > kBoundFactor * fileSize + kLogConstant)
      Broken("log beyond 64 x the file's size + 64 KiB", std::to_string(logSize) + " bytes");
    outcome.Log = fuzzspace::ReadWhole(w.Log);
    broken = scenecheck::BrokenLogRule(outcome.Log, outcome.Code, *scene);
    if (!broken.empty()) Broken("log rule", broken);
  } else if (::access(w.Log.c_str(), F_OK) == 0) {
    Broken("a load with the log off wrote a log");
  }
  if (!meshpeek::Free3DS(scene) || scene != nullptr) Broken("Free3DS failed");
  if (meshpeek::GetError3DS() != 0) Broken("Free3DS left an error");
  return outcome;
}

// The load API on the same bytes, from an exact-size copy: the scene and the
// code of the process-wide load, its warnings those of the log, and the
// whole-scene reading beside it without breaking anything.
void CheckLoadApi(const uint8_t* data, size_t size, const LoadOutcome& classic) {
  std::vector<uint8_t> copy(data, data + size);
  meshpeek::LoadResult plain = meshpeek::LoadMemory(copy.data(), copy.size());
  if (plain.Error != classic.Code) Broken("LoadMemory gave another error code");
  if (plain.Scene == nullptr || scenecheck::Snapshot(*plain.Scene) != classic.Scene) Broken("LoadMemory gave another scene");
  if (plain.Warnings.size() != scenecheck::detail::DamageLines(classic.Log)) Broken("the warnings are not the log's");
  for (const meshpeek::Warning& w : plain.Warnings) {
    if (w.ChunkPath.empty() || w.ChunkPath.size() > 7 || w.ChunkOffset + 2 > size ||
        (data[w.ChunkOffset] | data[w.ChunkOffset + 1] << 8) != w.ChunkId())
      Broken("a warning's chunk is not where the file has it");
  }
  meshpeek::LoadOptions options{};
  options.WholeScene = true;
  meshpeek::LoadResult whole = meshpeek::LoadMemory(copy.data(), copy.size(), options);
  if (whole.Scene == nullptr || scenecheck::Snapshot(*whole.Scene) != classic.Scene)
    Broken("the whole-scene load gave another scene");
  if (whole.Error != classic.Code && !(classic.Code == 0 && whole.Error == 6))
    Broken("the whole-scene load gave another error code");
  if (whole.Whole == nullptr) Broken("the whole-scene load gave no whole scene");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzspace::WriteWhole(TheWorkspace().Input, data, size)) Broken("cannot write the input file");
  LoadOutcome first = LoadOnce(size, true);
  LoadOutcome second = LoadOnce(size, true);
  if (second.Code != first.Code) Broken("a second load gave another error code");
  if (second.Scene != first.Scene) Broken("a second load gave another scene");
  if (second.Log != first.Log) Broken("a second load gave another log");
  LoadOutcome quiet = LoadOnce(size, false);
  if (quiet.Code != first.Code) Broken("a load without log gave another error code");
  if (quiet.Scene != first.Scene) Broken("a load without log gave another scene");
  CheckLoadApi(data, size, first);
  return 0;
}
