// The one block allocator of the loader: where pieces sit, which blocks they
// take from the budget, and that a release gives every byte back. The
// expected addresses and sizes are worked out by hand from the block sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/arena.h"

namespace {

using meshpeek::Arena;
using meshpeek::ArenaAllocate;
using meshpeek::ArenaBytesHeld;
using meshpeek::MemoryBudget;
using meshpeek::ReleaseArenaBlocks;

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(Arena, PiecesSitAtTheOffsetAndNeverOverlap) {
  for (size_t offset : {size_t{0}, size_t{8}}) {
    MemoryBudget budget{};
    Arena arena;
    arena.Offset = offset;
    struct Piece {
      char* At;
      size_t Bytes;
    };
    std::vector<Piece> pieces;
    for (int round = 0; round < 200; ++round) {
      for (size_t bytes : {1, 15, 16, 17, 100, 1000}) {
        char* at = static_cast<char*>(ArenaAllocate(arena, budget, bytes));
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(Address(at) % 16, offset);
        std::memset(at, round & 0xff, bytes);
        pieces.push_back({at, bytes});
      }
    }
    for (size_t i = 0; i < pieces.size(); ++i) {  // each still holds what was written into it
      for (size_t k = 0; k < pieces[i].Bytes; ++k) ASSERT_EQ(uint8_t(pieces[i].At[k]), uint8_t((i / 6) & 0xff));
    }
    ReleaseArenaBlocks(&budget, arena.First, 0);
    EXPECT_EQ(budget.Taken, 0u);
  }
}

TEST(Arena, AZeroedArenaHandsOutZeroedPiecesAcrossBlocks) {
  MemoryBudget budget{};
  Arena arena;
  arena.Zeroed = true;
  for (int i = 0; i < 3000; ++i) {
    size_t bytes = 1 + size_t(i * 37) % 900;
    auto* at = static_cast<uint8_t*>(ArenaAllocate(arena, budget, bytes));
    ASSERT_NE(at, nullptr);
    for (size_t k = 0; k < bytes; ++k) ASSERT_EQ(at[k], 0u) << "piece " << i;
    std::memset(at, 0xff, bytes);  // a later piece over this one would show
  }
  ReleaseArenaBlocks(&budget, arena.First, 0);
  EXPECT_EQ(budget.Taken, 0u);
}

// Blocks of 4096, 8192 and then 16384 bytes (the largest here), each with a
// 16-byte header: pieces of 1008 bytes fit 4, 8 and 16 to a block.
TEST(Arena, SharedBlocksDoubleUpToTheLargestAndAreAllCounted) {
  MemoryBudget budget{};
  Arena arena;
  arena.LargestBlockBytes = 16384;
  for (int i = 0; i < 40; ++i) ASSERT_NE(ArenaAllocate(arena, budget, 1008), nullptr);
  EXPECT_EQ(ArenaBytesHeld(arena.First), 4096u + 8192u + 16384u + 16384u);
  EXPECT_EQ(budget.Taken, 4096u + 8192u + 16384u + 16384u);
  EXPECT_EQ(meshpeek::ArenaRoomLeft(arena), 16384u - 16u - 12u * 1008u);
  ReleaseArenaBlocks(&budget, arena.First, 0);
  EXPECT_EQ(budget.Taken, 0u);
}

// A piece that does not fit the shared block and is more than a quarter of
// the next one has a block of its own.
TEST(Arena, ABigPieceHasABlockOfItsOwnAndTheSharedBlockServesOn) {
  MemoryBudget budget{};
  Arena arena;
  char* first = static_cast<char*>(ArenaAllocate(arena, budget, 16));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ArenaBytesHeld(arena.First), 4096u);
  // 4064 bytes are left; the next shared block would have 8192, a quarter 2048.
  ASSERT_NE(ArenaAllocate(arena, budget, 4080), nullptr);
  EXPECT_EQ(ArenaBytesHeld(arena.First), 4096u + 16u + 4080u);
  EXPECT_EQ(static_cast<char*>(ArenaAllocate(arena, budget, 16)), first + 16);
  EXPECT_EQ(ArenaBytesHeld(arena.First), 4096u + 16u + 4080u);
  ReleaseArenaBlocks(&budget, arena.First, 0);
  EXPECT_EQ(budget.Taken, 0u);
}

TEST(Arena, ARefusedBlockChangesNothingAndTheRoomLeftIsStillUsed) {
  MemoryBudget budget{};
  budget.Limit = 4096 + 100;
  Arena arena;
  char* first = static_cast<char*>(ArenaAllocate(arena, budget, 16));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ArenaAllocate(arena, budget, 4080), nullptr);
  EXPECT_TRUE(budget.Exhausted);
  EXPECT_EQ(ArenaBytesHeld(arena.First), 4096u);
  EXPECT_EQ(static_cast<char*>(ArenaAllocate(arena, budget, 16)), first + 16);
  ReleaseArenaBlocks(&budget, arena.First, 0);
  EXPECT_EQ(budget.Taken, 0u);
}

// The first block's caller's bytes come before its header; pieces follow it.
TEST(Arena, TheFirstBlockKeepsItsCallersBytesInFront) {
  MemoryBudget budget{};
  Arena arena;
  arena.Offset = 8;
  char* start = static_cast<char*>(meshpeek::OpenArena(arena, budget, 4096, 64));
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(Address(arena.First), Address(start) + 64);
  EXPECT_EQ(static_cast<char*>(ArenaAllocate(arena, budget, 10)), start + 64 + 16 + 8);
  EXPECT_EQ(arena.NextBlockBytes, 8192u);
  std::memset(start, 0xab, 64);  // the caller's bytes are not the arena's
  for (int i = 0; i < 20; ++i) ASSERT_NE(ArenaAllocate(arena, budget, 1000), nullptr);
  EXPECT_EQ(ArenaBytesHeld(arena.First), budget.Taken);
  ReleaseArenaBlocks(&budget, arena.First, 64);
  EXPECT_EQ(budget.Taken, 0u);
}

}  // namespace
