// The chunk format's limits and the walking rules: the one place that says
// how far a chunk reaches and when a level of chunks ends. The walker
// (walker.cpp) applies them to every chunk, for the scene's records and for
// their details alike.
#pragma once

#include <cstdint>

#include "reader.h"
#include "warnings.h"

namespace meshpeek {

constexpr uint32_t kHeaderSize = 6;     // identifier (2 bytes), length (4 bytes, header included)
constexpr uint16_t kMainChunk = 0x4D4D;  // the only chunk a file may hold at its top level

// Real files nest at most six chunks deep. The limit also bounds the log's
// indentation, and with it the log's size per byte of file: at seven levels
// no chunk can make more than 64 log bytes per byte of file.
constexpr int kMaxNesting = 7;

// The warnings of the rules, the same in the log and in the warnings as data.

// The rules, in the order a walk applies them to the chunk at `start` of a
// level that ends at `levelEnd` (`top`: the file's top level, which ends one
// byte before the file's end and holds only main chunks). MeasureChunk below
// applies them all at once; the scene's walker applies them one by one, as
// its log lines fall between them.

// Fewer than kHeaderSize bytes left in the file: the level ends.
inline bool HeaderCutOff(const Reader& reader, uint32_t start) { return reader.Size - start < kHeaderSize; }
// A length of 0: the level ends, quietly.
inline bool EndsLevel(uint32_t length) { return length == 0; }
// A top-level chunk other than the main chunk: the walk ends.
inline bool EndsTopLevel(bool top, uint16_t identifier) { return top && identifier != kMainChunk; }
// A length shorter than the header: what follows would be read from inside
// this header, so nothing of this level can be trusted any more; the level
// ends, damaged.
inline bool ShorterThanHeader(uint32_t length) { return length < kHeaderSize; }
// Where the chunk is read to (`end`, never past the file) and what is wrong
// with its extent (nullptr when nothing). A chunk passing the end of the
// file is read up to that end; one passing the end of its parent is read
// whole, and its parent's level goes on behind it (never back).
inline const char* ChunkReach(const Reader& reader, uint32_t start, uint32_t length, bool top, uint32_t levelEnd,
                              uint32_t& end) {
  end = start + length;
  if (length > reader.Size - start) {
    end = reader.Size;
    return kPastFileWarning;
  }
  return !top && end > levelEnd ? kPastParentWarning : nullptr;
}

// What the rules make of the bytes at a chunk's start.
enum class ChunkStart : uint8_t {
  Walked,        // a chunk to walk: see ChunkExtent
  HeaderCut,     // HeaderCutOff
  Empty,         // EndsLevel
  NotMain,       // EndsTopLevel
  BelowHeader,   // ShorterThanHeader
};

struct ChunkExtent {
  ChunkStart Start;
  uint16_t Identifier;
  uint32_t Length;      // as the header says
  uint32_t End;         // where the chunk is read to (ChunkReach)
  const char* Damage;   // what is wrong with the extent (ChunkReach)
};

inline ChunkExtent MeasureChunk(const Reader& reader, uint32_t start, bool top, uint32_t levelEnd) {
  ChunkExtent chunk = {ChunkStart::HeaderCut, 0, 0, 0, nullptr};
  if (HeaderCutOff(reader, start)) return chunk;
  chunk.Identifier = LoadWord(reader.Buffer + start);
  chunk.Length = LoadDword(reader.Buffer + start + 2);
  if (EndsLevel(chunk.Length)) {
    chunk.Start = ChunkStart::Empty;
  } else if (EndsTopLevel(top, chunk.Identifier)) {
    chunk.Start = ChunkStart::NotMain;
  } else if (ShorterThanHeader(chunk.Length)) {
    chunk.Start = ChunkStart::BelowHeader;
  } else {
    chunk.Start = ChunkStart::Walked;
    chunk.Damage = ChunkReach(reader, start, chunk.Length, top, levelEnd, chunk.End);
  }
  return chunk;
}

}  // namespace meshpeek
