// The recursive chunk walker.
//
// Safety contract: the walk only moves forward over the file image and stays
// inside it, so it always ends and reads no byte twice as a chunk; a chunk
// whose extent passes the end of the image is handled up to that end; a chunk
// that passes the end of its parent is handled whole, and the walk goes on
// behind it; chunks nested deeper than kMaxNesting are not entered. Damage is
// logged where it is found (one warning line per chunk) and reported in the
// walk's outcome; the walk itself always finishes.
#pragma once

#include <cstdint>

namespace l3ds {

// Real files nest at most six chunks deep. The limit also bounds the log's
// indentation, and with it the log's size per byte of file: at seven levels
// no chunk can make more than 64 log bytes per byte of file.
constexpr int kMaxNesting = 7;

struct WalkOutcome {
  bool NotMainChunk;  // a top-level chunk was not the main chunk, or no chunk fits
  bool Damaged;       // damage was found and logged
};

// Walks the whole file image: ParseChunks(0, size - 1) from offset 0, after
// resetting the reader, the walker and the handlers' per-load state.
WalkOutcome WalkFile(const uint8_t* buffer, uint32_t size);

// Walks the chunks that follow one another from ReadPos on while they begin
// before `EndPos`, writing each chunk's line and handing it to its handler.
// Afterwards ReadPos stands at the end of the last chunk walked.
void ParseChunks(int32_t Level, uint32_t EndPos);

// The handler that reads nothing and notes the chunk as skipped.
void SkipChunk(int32_t Level, uint32_t EndPos);

// Marks the load as damaged and, unless the chunk being handled has already
// had one, writes the warning line `Level` blanks + " - WARNING! " + `text`.
void ReportDamage(int32_t Level, const char* text);

}  // namespace l3ds
