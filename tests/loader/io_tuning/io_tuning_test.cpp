// What a load does to the operating system: by default it starts no thread,
// asks nothing about memory and makes no call about the page cache; with
// the I/O tuning it may, and gives the same log bytes, scene and warnings.
//
// This program defines the calls in question itself, each counting and then
// passing on to the C library's own (found with dlsym): the loader, linked
// in statically, calls these definitions, and so does the C++ runtime when a
// std::thread starts. Not built under the sanitizers, whose runtimes
// intercept the same calls.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <string>
#include <vector>

#include "../../../fuzz/scene_checks.h"
#include "chunk_writer.h"
#include "hostile_files.h"
#include "load_harness.h"
#include "meshpeek/meshpeek.h"

namespace {

struct SystemCalls {
  std::atomic<int> ThreadsStarted{0};
  std::atomic<int> Madvise{0}, Mincore{0}, Fadvise{0}, SyncFileRange{0}, Syscall{0};
  void Reset() {
    ThreadsStarted = 0;
    Madvise = Mincore = Fadvise = SyncFileRange = Syscall = 0;
  }
  int MemoryOrCacheCalls() const { return Madvise + Mincore + Fadvise + SyncFileRange + Syscall; }
};

SystemCalls Calls;

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) noexcept {
  ++Calls.ThreadsStarted;
  static auto real = Real<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
  return real(thread, attributes, start, argument);
}

int madvise(void* address, size_t length, int advice) noexcept {
  ++Calls.Madvise;
  static auto real = Real<int (*)(void*, size_t, int)>("madvise");
  return real(address, length, advice);
}

int mincore(void* address, size_t length, unsigned char* resident) noexcept {
  ++Calls.Mincore;
  static auto real = Real<int (*)(void*, size_t, unsigned char*)>("mincore");
  return real(address, length, resident);
}

int posix_fadvise(int fd, off_t offset, off_t length, int advice) noexcept {
  ++Calls.Fadvise;
  static auto real = Real<int (*)(int, off_t, off_t, int)>("posix_fadvise");
  return real(fd, offset, length, advice);
}

int sync_file_range(int fd, off64_t offset, off64_t length, unsigned int flags) {
  ++Calls.SyncFileRange;
  static auto real = Real<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
  return real(fd, offset, length, flags);
}

// The loader's raw calls take at most four arguments; six are passed on.
long syscall(long number, ...) noexcept {
  ++Calls.Syscall;
  va_list arguments;
  va_start(arguments, number);
  long a[6];
  for (long& word : a) word = va_arg(arguments, long);
  va_end(arguments);
  static auto real = Real<long (*)(long, ...)>("syscall");
  return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

}  // extern "C"

using namespace test3ds;

namespace {

int TasksOfThisProcess() {
  int count = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

// About 5 MB in eight meshes (read in parts when tuned), a log of many 1 MiB
// blocks (written by a thread of its own when tuned), damage at the end.
std::vector<uint8_t> BigDamagedFile() {
  std::vector<Chunk> editor;
  for (int m = 0; m < 8; ++m) {
    std::string name = "Mesh";
    name += std::to_string(m);
    editor.push_back(C(kObjectBlock, Bytes().Str(name), {C(kObjectMesh, {C(kVertexList, VertexBody(50000, 50000))})}));
  }
  editor.push_back(WithLength(C(kEditor), 4));
  return File({C(kMain, {C(kEditor, editor)})});
}

// An old log of 2 MB at the log's name: enough for its cache to be dropped.
void PutOldLog() {
  std::string old;
  while (old.size() < (size_t(2) << 20)) old += "a line of an earlier log\r\n";
  WriteFile("3dsload.log", std::vector<uint8_t>(old.begin(), old.end()));
}

struct Loaded {
  std::string Log;
  std::string Scene;  // the snapshot of the scene, with the error code and the warnings
  int MostTasks = 0;  // the most tasks the process had whenever the log callback was called
};

struct Collector {
  std::string* Log;
  int* MostTasks;
};

bool Collect(void* context, const char* bytes, size_t length) {
  auto& collector = *static_cast<Collector*>(context);
  collector.Log->append(bytes, length);
  int tasks = TasksOfThisProcess();
  if (tasks > *collector.MostTasks) *collector.MostTasks = tasks;
  return true;
}

std::string Outcome(uint32_t error, const meshpeek::Scene* scene, const std::vector<meshpeek::Warning>& warnings) {
  std::string text = "error " + std::to_string(error) + "\n";
  if (scene != nullptr) text += scenecheck::Snapshot(*scene);
  for (const meshpeek::Warning& w : warnings) text += w.Text + " at " + std::to_string(w.ChunkOffset) + "\n";
  return text;
}

enum class Entry { FileToPath, FileToCallback, MemoryToPath, Load3DS };

Loaded LoadBy(Entry entry, uint32_t tuning, const std::vector<uint8_t>& bytes) {
  Loaded loaded;
  PutOldLog();
  meshpeek::LoadOptions options{};
  options.IoTuning = tuning;
  options.LogPath = "3dsload.log";
  options.SourceName = "big.3ds";
  Collector collector{&loaded.Log, &loaded.MostTasks};
  if (entry == Entry::FileToCallback) {
    options.LogCallback = Collect;
    options.LogCallbackContext = &collector;
  }
  if (entry == Entry::Load3DS) {
    meshpeek::SetLogFile3DS("3dsload.log");
    meshpeek::SetIoTuning3DS(tuning);
    meshpeek::Scene* scene = nullptr;
    meshpeek::Load3DS(scene, "big.3ds");
    loaded.Scene = Outcome(meshpeek::GetError3DS(), scene, {});
    if (scene != nullptr) meshpeek::Free3DS(scene);
    meshpeek::SetIoTuning3DS(0);
  } else {
    meshpeek::LoadResult result = entry == Entry::MemoryToPath ? meshpeek::LoadMemory(bytes.data(), bytes.size(), options)
                                                           : meshpeek::LoadFile("big.3ds", options);
    loaded.Scene = Outcome(result.Error, result.Scene, result.Warnings);
  }
  if (entry != Entry::FileToCallback) loaded.Log = ReadFileText("3dsload.log");
  return loaded;
}

}  // namespace

TEST(IoTuning, ADefaultLoadStartsNoThreadAndMakesNoMemoryOrCacheCallWhileTheTuningGivesTheSameBytes) {
  // Big blocks come fresh from the system, as in a process of one load, so
  // that the tuning has work to do.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  const std::vector<uint8_t> bytes = BigDamagedFile();
  ASSERT_GT(bytes.size(), size_t(4) << 20);
  WriteFile("big.3ds", bytes);
  int tunedThreads = 0, tunedMincore = 0;
  for (Entry entry : {Entry::FileToPath, Entry::FileToCallback, Entry::MemoryToPath, Entry::Load3DS}) {
    SCOPED_TRACE(int(entry));
    Calls.Reset();
    Loaded plain = LoadBy(entry, 0, bytes);
    EXPECT_EQ(Calls.ThreadsStarted, 0);
    EXPECT_EQ(Calls.MemoryOrCacheCalls(), 0) << "madvise " << Calls.Madvise << ", mincore " << Calls.Mincore
                                             << ", posix_fadvise " << Calls.Fadvise << ", sync_file_range "
                                             << Calls.SyncFileRange << ", syscall " << Calls.Syscall;
    if (entry == Entry::FileToCallback) {
      EXPECT_EQ(plain.MostTasks, 1);
    }
    ASSERT_GT(plain.Log.size(), size_t(8) << 20);
    ASSERT_NE(plain.Scene.find("error 6\n"), std::string::npos);

    Calls.Reset();
    Loaded tuned = LoadBy(entry, meshpeek::kIoTuningAll, bytes);
    tunedThreads += Calls.ThreadsStarted;
    tunedMincore += Calls.Mincore;
    EXPECT_TRUE(tuned.Log == plain.Log) << "logs of " << tuned.Log.size() << " and " << plain.Log.size() << " bytes";
    EXPECT_TRUE(tuned.Scene == plain.Scene);
    EXPECT_EQ(TasksOfThisProcess(), 1);  // every thread of the load has ended
  }
  // The counting sees the tuning's threads and calls: its zeros above mean something.
  EXPECT_GT(tunedThreads, 0);
  EXPECT_GT(tunedMincore, 0);
}
