#include "arena.h"

#include <algorithm>
#include <cstdlib>

namespace meshpeek {

namespace {

// A block of `bytes` bytes with its header `prefix` bytes in, linked behind
// the first block (or as the first).
ArenaBlock* TakeArenaBlock(Arena& arena, MemoryBudget& budget, size_t bytes, size_t prefix) {
  char* memory = static_cast<char*>(TakeBudgeted(budget, bytes, arena.Zeroed));
  if (memory == nullptr) return nullptr;
  auto* block = reinterpret_cast<ArenaBlock*>(memory + prefix);
  block->Bytes = bytes;
  if (arena.First == nullptr) {
    block->Next = nullptr;
    arena.First = block;
  } else {
    block->Next = arena.First->Next;
    arena.First->Next = block;
  }
  return block;
}

// Pieces are carved from the room between the header of `block` and `end`.
void StartCarving(Arena& arena, ArenaBlock* block, char* end) {
  arena.Cursor = reinterpret_cast<char*>(block + 1) + arena.Offset;
  arena.End = end;
  if (arena.Guarded) PoisonArena(arena.Cursor, ArenaRoomLeft(arena));
}

void GrowNextBlock(Arena& arena) { arena.NextBlockBytes = std::min(2 * arena.NextBlockBytes, arena.LargestBlockBytes); }

}  // namespace

void* OpenArena(Arena& arena, MemoryBudget& budget, size_t bytes, size_t prefix) {
  arena.First = nullptr;
  ArenaBlock* block = TakeArenaBlock(arena, budget, bytes, prefix);
  if (block == nullptr) return nullptr;
  char* start = reinterpret_cast<char*>(block) - prefix;
  StartCarving(arena, block, start + bytes);
  arena.NextBlockBytes = 2 * bytes;
  return start;
}

void* ArenaAllocateInNewBlock(Arena& arena, MemoryBudget& budget, size_t bytes, size_t room) {
  const size_t header = sizeof(ArenaBlock) + arena.Offset;
  if (room > arena.NextBlockBytes / 4) {  // a big piece: a block of its own, the shared one kept
    ArenaBlock* block = TakeArenaBlock(arena, budget, header + room, 0);
    if (block == nullptr) return nullptr;
    return reinterpret_cast<char*>(block) + header;
  }
  const size_t size = arena.NextBlockBytes;
  ArenaBlock* block = TakeArenaBlock(arena, budget, size, 0);
  if (block == nullptr) return nullptr;
  GrowNextBlock(arena);
  StartCarving(arena, block, reinterpret_cast<char*>(block) + size);
  char* piece = arena.Cursor;
  arena.Cursor += room;
  if (arena.Guarded) UnpoisonArena(piece, bytes);
  return piece;
}

void ReleaseArenaBlocks(MemoryBudget* budget, ArenaBlock* first, size_t prefix) {
  if (first == nullptr) return;
  ArenaBlock* block = first->Next;
  char* firstStart = reinterpret_cast<char*>(first) - prefix;
  if (budget != nullptr) {
    GiveBackBudgeted(*budget, firstStart, first->Bytes);
  } else {
    std::free(firstStart);  // the heap takes poisoned bytes back as freed
  }
  while (block != nullptr) {
    ArenaBlock* next = block->Next;
    if (budget != nullptr) {
      GiveBackBudgeted(*budget, block, block->Bytes);
    } else {
      std::free(block);
    }
    block = next;
  }
}

uint64_t ArenaBytesHeld(const ArenaBlock* first) {
  uint64_t bytes = 0;
  for (; first != nullptr; first = first->Next) bytes += first->Bytes;
  return bytes;
}

}  // namespace meshpeek
