// An arena: small pieces of memory carved out of a few big blocks taken from
// a load's budget, all released together. A scene's pool and the details'
// records are arenas: a load of many small records costs a few allocations
// rather than one per record.
//
// Every block starts with a header (ArenaBlock) that links it; the first
// block may carry bytes of its caller's own in front of its header (the
// scene lives there, so that the scene's pointer is its block's start).
// Later blocks follow the first one in the list, so that the first block's
// header names the whole arena from the arena's start to its release.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory_budget.h"

#if defined(__SANITIZE_ADDRESS__)
#define MESHPEEK_ARENA_GUARDS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MESHPEEK_ARENA_GUARDS 1
#endif
#endif
#ifdef MESHPEEK_ARENA_GUARDS
#include <sanitizer/asan_interface.h>
#endif

namespace meshpeek {

struct alignas(16) ArenaBlock {
  ArenaBlock* Next;
  size_t Bytes;  // the whole block as taken from the budget, header (and caller's bytes) included
};

// Pieces are multiples of 16 bytes starting `Offset` bytes past a multiple of
// 16. A piece that does not fit the room left in the newest shared block
// opens the next one, unless it is more than a quarter of the next one's
// size: it then has a block of its own, and the shared block serves on.
struct Arena {
  ArenaBlock* First = nullptr;  // nullptr until the first block is taken
  char* Cursor = nullptr;       // the room left in the newest shared block
  char* End = nullptr;
  size_t NextBlockBytes = 4096;  // the next shared block, header included; doubles up to LargestBlockBytes
  size_t LargestBlockBytes = size_t(256) << 10;
  size_t Offset = 0;     // 0 or 8
  bool Zeroed = false;   // blocks are taken zero-filled, so every piece is zero-filled
  bool Guarded = false;  // under AddressSanitizer: what is not handed out is poisoned, 16 bytes between pieces
};

#ifdef MESHPEEK_ARENA_GUARDS
constexpr bool kArenaGuards = true;
inline void PoisonArena(const void* at, size_t bytes) { __asan_poison_memory_region(at, bytes); }
inline void UnpoisonArena(const void* at, size_t bytes) { __asan_unpoison_memory_region(at, bytes); }
#else
constexpr bool kArenaGuards = false;
inline void PoisonArena(const void*, size_t) {}
inline void UnpoisonArena(const void*, size_t) {}
#endif

// Takes the first block of `arena`, of `bytes` bytes, whose first `prefix`
// bytes (a multiple of 16) are the caller's; its header follows them. Returns
// the block's start, or nullptr (and the budget exhausted) when refused.
void* OpenArena(Arena& arena, MemoryBudget& budget, size_t bytes, size_t prefix);

// The slow path of ArenaAllocate: `room` does not fit the newest shared block.
void* ArenaAllocateInNewBlock(Arena& arena, MemoryBudget& budget, size_t bytes, size_t room);

// The room left in the newest shared block.
inline size_t ArenaRoomLeft(const Arena& arena) { return size_t(arena.End - arena.Cursor); }

// A piece of `bytes` bytes (not 0); nullptr (and the budget exhausted) when
// the budget refuses a block. Zero-filled when the arena is Zeroed; otherwise
// the contents are unspecified.
inline void* ArenaAllocate(Arena& arena, MemoryBudget& budget, size_t bytes) {
  size_t room = ((bytes + 15) & ~size_t{15}) + (kArenaGuards && arena.Guarded ? 16 : 0);
  if (room > ArenaRoomLeft(arena)) return ArenaAllocateInNewBlock(arena, budget, bytes, room);
  char* piece = arena.Cursor;
  arena.Cursor += room;
  if (kArenaGuards && arena.Guarded) UnpoisonArena(piece, bytes);
  return piece;
}

// Releases every block of the arena whose first block's header is `first`
// (`prefix` bytes into its block; nullptr is ignored): given back to `budget`,
// or straight to the heap when `budget` is nullptr (a load that has ended).
void ReleaseArenaBlocks(MemoryBudget* budget, ArenaBlock* first, size_t prefix);

// What the blocks from `first` on take from the budget, headers included.
uint64_t ArenaBytesHeld(const ArenaBlock* first);

}  // namespace meshpeek
