// The memory of the details: arenas (platform/arena.h) of zero-filled
// blocks taken from the load's budget.
#include <cstring>

#include "whole_context.h"

namespace meshpeek {
namespace whole {

void* AllocateIn(Context& c, Arena& chain, size_t bytes) {
  if (bytes == 0) return nullptr;
  // Once the memory ran out no block is taken any more; room left is still used.
  if (c.OutOfMemory && ((bytes + 15) & ~size_t{15}) > ArenaRoomLeft(chain)) return nullptr;
  void* piece = ArenaAllocate(chain, *c.Budget, bytes);
  if (piece == nullptr) c.OutOfMemory = true;
  return piece;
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
