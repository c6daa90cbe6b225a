// The catalogue of chunks, as the walker sees it. Its table lives above the
// handlers it names (catalogue/catalogue.cpp), so that this folder includes
// none of them.
#pragma once

#include <cstdint>

namespace meshpeek {

struct LoadContext;
namespace whole {
struct Context;
}

// Reads a chunk's body. `Level` is the indentation of its log lines, `EndPos`
// the offset just past the chunk; the reader stands behind the chunk's header.
using ChunkHandler = void (*)(LoadContext& ctx, int32_t Level, uint32_t EndPos);

// Reads the details of the chunk being handled (whole/whole_context.h):
// `ordinary` when the scene's walk handles the chunk too. Returns false when
// the chunk, where it stands, holds none.
using DetailsHandler = bool (*)(whole::Context& details, uint16_t identifier, bool ordinary);

// Room of a chunk line's opening text, zero-padded, so that the walker writes
// it with one copy of fixed size.
constexpr uint32_t kLineStartRoom = 64;

struct ChunkInfo {
  bool Known;             // the log names it and the scene's walk enters it
  const char* LineStart;  // " ■ <name> chunk ID $", in kLineStartRoom bytes; "Unknown" for chunks not Known
  uint8_t LineStartLength;
  ChunkHandler Handler;   // nullptr: a container the walker descends into, or not Known
  DetailsHandler Details; // nullptr: the chunk holds no details
};

// Exact lookup of `identifier` in the catalogue: the 40 chunks the log names
// and those that only hold details; unlisted ones share the entry named
// "Unknown". The entries live as long as the program.
const ChunkInfo& LookupChunk(uint16_t identifier);

}  // namespace meshpeek
