// Loads on many threads at once give exactly what loads one after another
// give: the same scenes, the same warnings, the same log bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../../fuzz/scene_checks.h"
#include "file_sets.h"
#include "meshpeek/meshpeek.h"

using namespace test3ds;

namespace {

bool CollectLog(void* context, const char* bytes, size_t length) {
  static_cast<std::string*>(context)->append(bytes, length);
  return true;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The error, the scene, the warnings and the log of one load, as one text.
// The log goes to a callback, or with `logPath` to that file, with every
// I/O tuning bit (so that big logs are written by a thread of the file's own
// and big blocks are faulted in ahead).
std::string LoadedText(const NamedFile& file, const std::string& logPath = "") {
  std::string log;
  meshpeek::LoadOptions options{};
  if (logPath.empty()) {
    options.LogCallback = CollectLog;
    options.LogCallbackContext = &log;
  } else {
    options.LogPath = logPath.c_str();
    options.IoTuning = meshpeek::kIoTuningAll;
  }
  options.SourceName = file.Name.c_str();
  meshpeek::LoadResult r = meshpeek::LoadMemory(file.Bytes.data(), file.Bytes.size(), options);
  if (!logPath.empty()) log = r.LogErrno == 0 ? FileText(logPath) : "log not written";
  std::string text = "error " + std::to_string(r.Error) + "\n";
  if (r.Scene != nullptr) text += scenecheck::Snapshot(*r.Scene);
  for (const meshpeek::Warning& w : r.Warnings) {
    text += w.Text + " " + std::to_string(w.ChunkOffset) + " " + std::to_string(w.ChunkPath.size()) + "\n";
  }
  return text + log;
}

}  // namespace

TEST(ConcurrentLoads, SixteenThreadsLoadingForSecondsMatchTheSequentialLoads) {
  std::vector<NamedFile> files = DamagedAndSampleFiles(11);
  for (NamedFile& file : RealAndShippedFiles()) files.push_back(std::move(file));
  std::vector<std::string> expected;
  for (const NamedFile& file : files) expected.push_back(LoadedText(file));

  constexpr int kThreads = 16;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::atomic<uint64_t> loads{0}, mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread starts elsewhere in the list, so that different files meet.
      const std::string logPath = "thread" + std::to_string(t) + ".log";
      for (size_t i = size_t(t) * 7; std::chrono::steady_clock::now() < until; ++i) {
        size_t which = i % files.size();
        // Every third load writes its log to a file of the thread's own.
        if (LoadedText(files[which], i % 3 == 0 ? logPath : "") != expected[which]) ++mismatches;
        ++loads;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0u);
  EXPECT_GT(loads.load(), uint64_t(kThreads));
  std::printf("%llu loads of %zu files on %d threads\n", static_cast<unsigned long long>(loads.load()), files.size(),
              kThreads);
}
