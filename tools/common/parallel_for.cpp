/*
 * Hands out indices from one atomic counter to the helper threads and the caller, which all run
 * the same loop until the counter reaches the count. The shared state lives on the caller's stack,
 * so the helpers must be joined before ParallelFor returns or throws.
 */
#include "parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace meshpeek::tools {

// hardware_concurrency may return 0 when the number is unknown.
unsigned CoreCount() { return std::max(1u, std::thread::hardware_concurrency()); }

namespace {

struct Shared {
  size_t Count;
  const std::function<void(size_t)>* Work;
  std::atomic<size_t> Next{0};
  std::mutex FailureLock;
  std::exception_ptr Failure;  // the first exception of a call
};

void TakeIndices(Shared& s) {
  for (size_t i = s.Next.fetch_add(1); i < s.Count; i = s.Next.fetch_add(1)) {
    try {
      (*s.Work)(i);
    } catch (...) {
      std::lock_guard<std::mutex> hold(s.FailureLock);
      if (!s.Failure) s.Failure = std::current_exception();
      s.Next.store(s.Count);  // the others stop at their next index
      return;
    }
  }
}

}  // namespace

void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& work) {
  Shared shared;
  shared.Count = count;
  shared.Work = &work;
  size_t helpers = std::min<size_t>(std::max(threads, 1u), count);
  // The caller is one of the threads: 8 threads for 3 indices need 2 helpers.
  helpers = helpers == 0 ? 0 : helpers - 1;
  std::vector<std::thread> pool;
  try {
    pool.reserve(helpers);
    for (size_t t = 0; t < helpers; ++t) pool.emplace_back(TakeIndices, std::ref(shared));
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  TakeIndices(shared);
  for (std::thread& t : pool) t.join();
  // After the joins no other thread can touch Failure, so no lock is needed.
  if (shared.Failure) std::rethrow_exception(shared.Failure);
}

}  // namespace meshpeek::tools
