// The memory of the details: chains of blocks (whole_context.h, BlockChain)
// taken from the load's budget.
#include <cstring>

#include "whole_context.h"

namespace meshpeek {

// The header in front of every block; the records follow it.
struct WholeBlock {
  WholeBlock* Next;
  size_t Bytes;  // the whole block, header included
};

namespace whole {

namespace {

constexpr size_t kAlignment = 16;
constexpr size_t kHeaderRoom = (sizeof(WholeBlock) + kAlignment - 1) / kAlignment * kAlignment;
constexpr size_t kLargestSmallBlock = 256 * 1024;

size_t Aligned(size_t bytes) { return (bytes + kAlignment - 1) / kAlignment * kAlignment; }

// A new zero-filled block of `bytes` bytes for records, linked in front.
uint8_t* TakeBlock(Context& c, BlockChain& chain, size_t bytes) {
  if (c.OutOfMemory) return nullptr;
  void* memory = TakeBudgeted(*c.Budget, kHeaderRoom + bytes, true);
  if (memory == nullptr) {
    c.OutOfMemory = true;
    return nullptr;
  }
  WholeBlock* block = static_cast<WholeBlock*>(memory);
  block->Next = chain.Blocks;
  block->Bytes = kHeaderRoom + bytes;
  chain.Blocks = block;
  if (c.Whole != nullptr) c.Whole->Blocks = c.Kept.Blocks;
  return static_cast<uint8_t*>(memory) + kHeaderRoom;
}

}  // namespace

void* AllocateIn(Context& c, BlockChain& chain, size_t bytes) {
  if (bytes == 0) return nullptr;
  bytes = Aligned(bytes);
  if (bytes > chain.FreeLeft) {
    if (bytes > chain.NextBlockSize / 4) return TakeBlock(c, chain, bytes);  // a big array: its own block
    uint8_t* block = TakeBlock(c, chain, chain.NextBlockSize);
    if (block == nullptr) return nullptr;
    chain.Free = block;
    chain.FreeLeft = chain.NextBlockSize;
    if (chain.NextBlockSize < kLargestSmallBlock) chain.NextBlockSize *= 2;
  }
  void* result = chain.Free;
  chain.Free += bytes;
  chain.FreeLeft -= bytes;
  return result;
}

uint64_t BlockBytes(const WholeBlock* blocks) {
  uint64_t bytes = 0;
  for (; blocks != nullptr; blocks = blocks->Next) bytes += blocks->Bytes;
  return bytes;
}

void ReleaseBlocks(MemoryBudget& budget, WholeBlock* blocks) {
  while (blocks != nullptr) {
    WholeBlock* next = blocks->Next;
    GiveBackBudgeted(budget, blocks, blocks->Bytes);
    blocks = next;
  }
}

namespace {

const char* CopyText(Context& c, const uint8_t* bytes, uint32_t length) {
  char* text = static_cast<char*>(Allocate(c, size_t(length) + 1));
  if (text == nullptr) return nullptr;
  if (length != 0) std::memcpy(text, bytes, length);
  text[length] = '\0';
  return text;
}

}  // namespace

const char* ReadText(Context& c) {
  uint32_t left = BytesLeft(c);
  const uint8_t* start = c.Read.Buffer + c.Read.Pos;
  const void* zero = left ? std::memchr(start, 0, left) : nullptr;
  uint32_t length = zero ? uint32_t(static_cast<const uint8_t*>(zero) - start) : left;
  const char* text = CopyText(c, start, length);
  c.Read.Pos += length;
  ReadU8(c);  // the terminator; past the limit this is the overrun that ends the text
  return text;
}

const char* ReadFixedText(Context& c, uint32_t length) {
  uint32_t present = length < BytesLeft(c) ? length : BytesLeft(c);
  const uint8_t* start = c.Read.Buffer + c.Read.Pos;
  const void* zero = present ? std::memchr(start, 0, present) : nullptr;
  uint32_t kept = zero ? uint32_t(static_cast<const uint8_t*>(zero) - start) : present;
  const char* text = CopyText(c, start, kept);
  ReadBytes(c, length);
  return text;
}

}  // namespace whole
}  // namespace meshpeek
