// Faulting in ahead: the helper brings a fresh block's pages in without
// changing a byte, leaves a block alone from the moment it is released, and
// leaves alone memory that is in place already.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/prefault.h"

namespace {

const size_t kPage = size_t(sysconf(_SC_PAGESIZE));

struct FreshBlock {
  explicit FreshBlock(size_t bytes) : Bytes(bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    Start = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
  }
  ~FreshBlock() {
    if (Start != nullptr) munmap(Start, Bytes);
  }
  size_t ResidentPages() const {
    std::vector<unsigned char> resident(Bytes / kPage);
    if (mincore(Start, Bytes, resident.data()) != 0) return SIZE_MAX;
    size_t count = 0;
    for (unsigned char r : resident) count += r & 1;
    return count;
  }
  char* Start;
  size_t Bytes;
};

bool SystemFaultsInAhead() {
#ifdef MADV_POPULATE_WRITE
  FreshBlock probe(kPage);
  return probe.Start != nullptr && madvise(probe.Start, kPage, MADV_POPULATE_WRITE) == 0;
#else
  return false;
#endif
}

// Polls until `block` has `pages` resident pages or five seconds passed.
bool BecomesResident(const FreshBlock& block, size_t pages) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (block.ResidentPages() < pages) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

TEST(Prefault, AFreshBlockComesInWholeAndStaysZeroWhereNothingWasStored) {
  if (!SystemFaultsInAhead()) GTEST_SKIP() << "this system cannot fault memory in ahead";
  FreshBlock block(size_t(32) << 20);
  ASSERT_NE(block.Start, nullptr);
  meshpeek::Prefaulter* helper = nullptr;
  meshpeek::PrefaultAhead(helper, block.Start, block.Bytes);
  ASSERT_NE(helper, nullptr);
  // The load's stores go on at the same time, from the start.
  for (size_t at = 0; at < block.Bytes / 2; at += 64) std::memset(block.Start + at, 0x5A, 32);
  EXPECT_TRUE(BecomesResident(block, block.Bytes / kPage));
  meshpeek::EndPrefaulter(helper);
  EXPECT_EQ(helper, nullptr);
  for (size_t at = 0; at < block.Bytes; at += 32) {
    char expected = at < block.Bytes / 2 && at % 64 == 0 ? 0x5A : 0;
    if (block.Start[at] != expected) FAIL() << "byte " << at << " changed";
  }
}

TEST(Prefault, ABlockReleasedWhileComingInIsNotTouchedAgain) {
  if (!SystemFaultsInAhead()) GTEST_SKIP() << "this system cannot fault memory in ahead";
  FreshBlock first(size_t(512) << 20);
  FreshBlock second(size_t(512) << 20);
  ASSERT_NE(first.Start, nullptr);
  ASSERT_NE(second.Start, nullptr);
  meshpeek::Prefaulter* helper = nullptr;
  meshpeek::PrefaultAhead(helper, first.Start, first.Bytes);
  meshpeek::PrefaultAhead(helper, second.Start, second.Bytes);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  meshpeek::StopPrefaulting(helper, first.Start);
  meshpeek::StopPrefaulting(helper, second.Start);
  size_t firstPages = first.ResidentPages(), secondPages = second.ResidentPages();
  EXPECT_LT(firstPages + secondPages, (first.Bytes + second.Bytes) / kPage) << "both blocks came in before the stop";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(first.ResidentPages(), firstPages);
  EXPECT_EQ(second.ResidentPages(), secondPages);
  meshpeek::EndPrefaulter(helper);
}

TEST(Prefault, MemoryInPlaceAlreadyStartsNoHelper) {
  FreshBlock block(size_t(4) << 20);
  ASSERT_NE(block.Start, nullptr);
  std::memset(block.Start, 1, block.Bytes);  // a block the heap hands out again
  meshpeek::Prefaulter* helper = nullptr;
  meshpeek::PrefaultAhead(helper, block.Start, block.Bytes);
  EXPECT_EQ(helper, nullptr);
  meshpeek::PrefaultAhead(helper, block.Start + 100, 1000);  // not one whole page
  EXPECT_EQ(helper, nullptr);
}

// The log's writing thread faults its spare buffers in itself, while the load
// may already be storing into the first of them.
TEST(Prefault, FaultingInOnTheCallingThreadBringsInOnlyWholePagesOfAFreshBlock) {
  if (!SystemFaultsInAhead()) GTEST_SKIP() << "this system cannot fault memory in ahead";
  FreshBlock block(size_t(4) << 20);
  ASSERT_NE(block.Start, nullptr);
  std::memset(block.Start, 0x33, 100);  // the load's first stores: the last page is still fresh
  // From inside the first page to inside the last: the pages cut by either
  // end are not the block's alone, and stay as they are.
  meshpeek::FaultInFresh(block.Start + 100, block.Bytes - 200);
  EXPECT_EQ(block.ResidentPages(), block.Bytes / kPage - 1);  // the first page was in already
  std::vector<unsigned char> last(1);
  ASSERT_EQ(mincore(block.Start + block.Bytes - kPage, kPage, last.data()), 0);
  EXPECT_EQ(last[0] & 1, 0) << "the page cut by the block's end was brought in";
  for (size_t at = 0; at < block.Bytes - kPage; at += 16) {
    char expected = at < 100 ? 0x33 : 0;
    if (block.Start[at] != expected) FAIL() << "byte " << at << " changed";
  }
  FreshBlock used(size_t(1) << 20);
  ASSERT_NE(used.Start, nullptr);
  used.Start[used.Bytes - 1] = 1;  // its last page is in: taken for memory the heap hands out again
  meshpeek::FaultInFresh(used.Start, used.Bytes);
  EXPECT_EQ(used.ResidentPages(), 1u);
}
