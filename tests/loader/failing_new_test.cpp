// No memory where the standard library takes it: every operator new of a
// logged load failing in turn (the warnings kept as data, the threads that
// read the file, write the log, drop the old log's cache and fault memory
// in). Each load returns, with code 4 and the old log kept, or with its
// scene and its whole log where the load could go on without that block; it
// leaves no temporary file, and no thread waits for ever.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "chunk_writer.h"
#include "hostile_files.h"
#include "load_harness.h"
#include "meshpeek/meshpeek.h"

namespace {

// 0: no failure; n > 0: the n-th operator new from now fails.
std::atomic<long> FailingNew{0};

void* Allocate(std::size_t size) {
  if (FailingNew.load(std::memory_order_relaxed) > 0 && FailingNew.fetch_sub(1, std::memory_order_relaxed) == 1) {
    throw std::bad_alloc();
  }
  void* block = std::malloc(size ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

namespace {

void* AllocateOrNull(std::size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

// Every form, so that all of them take the same blocks (a sanitizer keeps
// forms of its own otherwise, and tells a block of one freed by another).
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

using namespace test3ds;

namespace {

// Over 1 MiB, so that it is read in parts; a log of several blocks, so that
// the log has its writing thread; damage after the first blocks, so that
// warnings are noted while that thread runs.
std::vector<uint8_t> BigDamagedFile() {
  std::vector<Chunk> editor;
  for (int m = 0; m < 2; ++m) {
    std::string name = "Mesh";
    name += std::to_string(m);
    editor.push_back(C(kObjectBlock, Bytes().Str(name), {C(kObjectMesh, {C(kVertexList, VertexBody(50000, 50000))})}));
  }
  editor.push_back(C(kObjectBlock, Bytes().Str("Cut"), {C(kObjectMesh, {C(kVertexList, VertexBody(100, 40))})}));
  editor.push_back(WithLength(C(kEditor), 4));
  return File({C(kMain, {C(kEditor, editor)})});
}

}  // namespace

TEST(FailingNew, EachFailingNewOfALoggedLoadEndsInCode4OrTheWholeLogAndLeavesNothingBehind) {
  // Big blocks come fresh from the system at every load, as in a process of
  // one load, so that the file is read in parts each time.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  WriteFile("big.3ds", BigDamagedFile());
  meshpeek::LoadOptions options{};
  options.LogPath = "3dsload.log";
  options.IoTuning = meshpeek::kIoTuningAll;  // every thread the loader may start, each of which may fail to be had
  {
    meshpeek::LoadResult reference = meshpeek::LoadFile("big.3ds", options);
    ASSERT_EQ(reference.Error, meshpeek::kErrorDamaged);
    ASSERT_FALSE(reference.Warnings.empty());
  }
  const std::string wholeLog = ReadFileText("3dsload.log");
  ASSERT_GT(wholeLog.size(), size_t(3) << 20);
  std::string oldLog;  // big enough that its cached pages are dropped by a thread of their own
  while (oldLog.size() < (size_t(2) << 20)) oldLog += "a line of the old log\r\n";
  int failedLoads = 0;
  for (long k = 1; k < 2000; ++k) {
    SCOPED_TRACE(k);
    WriteFile("3dsload.log", std::vector<uint8_t>(oldLog.begin(), oldLog.end()));
    FailingNew.store(k);
    meshpeek::LoadResult result = meshpeek::LoadFile("big.3ds", options);
    const bool reached = FailingNew.exchange(0) <= 0;
    if (!reached) break;  // the load made fewer than k
    const std::string log = ReadFileText("3dsload.log");
    if (result.Error == meshpeek::kErrorNoMemory) {
      ++failedLoads;
      EXPECT_EQ(result.Scene, nullptr);
      // A block refused as memory running out ends the walk, and the log is
      // whole up to its code 4 lines; an exception ends the load, and the
      // new log is not whole: the old one stays.
      const std::string code4 = "Not enough memory available to load .3DS file!\r\n";
      const bool endsWithCode4 =
          log.size() > code4.size() && log.compare(log.size() - code4.size(), code4.size(), code4) == 0;
      EXPECT_TRUE(log == oldLog || (endsWithCode4 && result.LogErrno == 0)) << "a log of " << log.size() << " bytes";
      if (log == oldLog) {
        EXPECT_NE(result.LogErrno, 0);
      }
    } else {
      // A thread that could not be had: the load went on without it.
      EXPECT_EQ(result.Error, meshpeek::kErrorDamaged);
      EXPECT_EQ(result.LogErrno, 0);
      EXPECT_TRUE(log == wholeLog) << "a log of " << log.size() << " bytes";
    }
    EXPECT_EQ(test3ds::TemporaryLogFiles(), 0);
    if (HasFailure()) return;
  }
  EXPECT_GT(failedLoads, 0);
}
