// ParallelFor: every index exactly once, in increasing order of taking, and
// a call's exception (bad_alloc too) thrown to the caller.
#include "parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(ParallelFor, CallsEveryIndexExactlyOnce) {
  struct Case {
    size_t Count;
    unsigned Threads;
  };
  const Case kCases[] = {{0, 4}, {1, 4}, {7, 1}, {5, 0}, {3, 64}, {10000, 8}};
  for (const Case& c : kCases) {
    std::unique_ptr<std::atomic<int>[]> calls(new std::atomic<int>[c.Count + 1]);
    for (size_t i = 0; i <= c.Count; ++i) calls[i] = 0;
    meshpeek::tools::ParallelFor(c.Count, c.Threads, [&](size_t i) { calls[i < c.Count ? i : c.Count]++; });
    for (size_t i = 0; i < c.Count; ++i) ASSERT_EQ(calls[i].load(), 1) << c.Count << " " << c.Threads << " at " << i;
    EXPECT_EQ(calls[c.Count].load(), 0);
  }
}

TEST(ParallelFor, RunsOnSeveralThreads) {
  std::atomic<int> inside{0}, most{0};
  meshpeek::tools::ParallelFor(64, 4, [&](size_t) {
    int now = ++inside;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --inside;
  });
  EXPECT_GT(most.load(), 1);
  EXPECT_LE(most.load(), 4);
}

// A call may wait for what the call of the index before it publishes, as
// meshpeek-json's batch does: only increasing taking lets this end.
TEST(ParallelFor, TakesIndicesInIncreasingOrder) {
  const size_t kCount = 500;
  std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[kCount]);
  for (size_t i = 0; i < kCount; ++i) done[i] = false;
  meshpeek::tools::ParallelFor(kCount, 8, [&](size_t i) {
    while (i > 0 && !done[i - 1].load()) std::this_thread::yield();
    done[i] = true;
  });
  for (size_t i = 0; i < kCount; ++i) EXPECT_TRUE(done[i].load());
}

TEST(ParallelFor, ACallsExceptionReachesTheCallerAndStopsTheTaking) {
  std::atomic<size_t> calls{0};
  try {
    meshpeek::tools::ParallelFor(100000, 4, [&](size_t i) {
      ++calls;
      if (i == 37) throw std::runtime_error("index 37");
      // Each call takes a while, so that taking them all would take far
      // longer than the exception takes to be caught (also under an emulator).
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "index 37");
  }
  EXPECT_LT(calls.load(), 100000u);
}

TEST(ParallelFor, AnAllocationFailureReachesTheCaller) {
  EXPECT_THROW(meshpeek::tools::ParallelFor(50, 4, [](size_t i) {
                 if (i % 7 == 3) throw std::bad_alloc();
               }),
               std::bad_alloc);
  EXPECT_THROW(meshpeek::tools::ParallelFor(1, 1, [](size_t) { throw std::bad_alloc(); }), std::bad_alloc);
}

}  // namespace
