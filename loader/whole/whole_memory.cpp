// The memory of the whole-scene records: blocks taken from the load's budget,
// small requests carved out of blocks of 4 KiB growing to 256 KiB, big ones
// in blocks of their own; all released together.
#include <cstring>

#include "whole_context.h"

namespace l3ds {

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
uint8_t* TakeBlock(Context& c, size_t bytes) {
  if (c.OutOfMemory) return nullptr;
  void* memory = TakeBudgeted(*c.Budget, kHeaderRoom + bytes, true);
  if (memory == nullptr) {
    c.OutOfMemory = true;
    return nullptr;
  }
  WholeBlock* block = static_cast<WholeBlock*>(memory);
  block->Next = c.Blocks;
  block->Bytes = kHeaderRoom + bytes;
  c.Blocks = block;
  if (c.Whole != nullptr) c.Whole->Blocks = c.Blocks;
  return static_cast<uint8_t*>(memory) + kHeaderRoom;
}

}  // namespace

void* Allocate(Context& c, size_t bytes) {
  if (bytes == 0) return nullptr;
  bytes = Aligned(bytes);
  if (bytes > c.FreeLeft) {
    if (bytes > c.NextBlockSize / 4) return TakeBlock(c, bytes);  // a big array: its own block
    uint8_t* block = TakeBlock(c, c.NextBlockSize);
    if (block == nullptr) return nullptr;
    c.Free = block;
    c.FreeLeft = c.NextBlockSize;
    if (c.NextBlockSize < kLargestSmallBlock) c.NextBlockSize *= 2;
  }
  void* result = c.Free;
  c.Free += bytes;
  c.FreeLeft -= bytes;
  return result;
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
}  // namespace l3ds
