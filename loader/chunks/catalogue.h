// The catalogue of known chunks.
#pragma once

#include <cstdint>

namespace l3ds {

// Reads a chunk's body. `Level` is the indentation of its log lines, `EndPos`
// the offset just past the chunk; ReadPos stands behind the chunk's header.
using ChunkHandler = void (*)(int32_t Level, uint32_t EndPos);

struct ChunkInfo {
  bool Known;
  const char* Name;      // as the log writes it; "Unknown" for unlisted chunks
  uint8_t NameLength;
  ChunkHandler Handler;  // nullptr: a container the walker descends into, or unlisted
};

// Exact lookup of `identifier` among the 40 known chunks.
ChunkInfo LookupChunk(uint16_t identifier);

// Clears the per-load state of every chunk handler.
void ResetHandlerState();

}  // namespace l3ds
