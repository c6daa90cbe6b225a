// The catalogue of known chunks.
#pragma once

#include <cstdint>

namespace l3ds {

struct LoadContext;

// Reads a chunk's body. `Level` is the indentation of its log lines, `EndPos`
// the offset just past the chunk; the reader stands behind the chunk's header.
using ChunkHandler = void (*)(LoadContext& ctx, int32_t Level, uint32_t EndPos);

// Room of a chunk line's opening text, zero-padded, so that the walker writes
// it with one copy of fixed size.
constexpr uint32_t kLineStartRoom = 64;

struct ChunkInfo {
  bool Known;
  const char* LineStart;  // " ■ <name> chunk ID $", in kLineStartRoom bytes; "Unknown" for unlisted chunks
  uint8_t LineStartLength;
  ChunkHandler Handler;   // nullptr: a container the walker descends into, or unlisted
};

// Exact lookup of `identifier` among the 40 known chunks; unlisted ones share
// the entry named "Unknown". The entries live as long as the program.
const ChunkInfo& LookupChunk(uint16_t identifier);

}  // namespace l3ds
