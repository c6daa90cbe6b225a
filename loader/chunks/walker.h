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

#include "../context/load_context.h"

namespace l3ds {

// Walks the whole file image of `ctx` (its reader set up, its scene made):
// ParseChunks(0, size - 1) from offset 0.
WalkOutcome WalkFile(LoadContext& ctx);

// Walks the chunks that follow one another from the reader's position on
// while they begin before `EndPos`, writing each chunk's line and handing it
// to its handler. Afterwards the reader stands at the end of the last chunk
// walked. Stops at once when the load has run out of memory.
void ParseChunks(LoadContext& ctx, int32_t Level, uint32_t EndPos);

// The handler that reads nothing and notes the chunk as skipped.
void SkipChunk(LoadContext& ctx, int32_t Level, uint32_t EndPos);

// Marks the load as damaged and, unless the chunk being handled has already
// had one, writes the warning line `Level` blanks + " - WARNING! " + `text`
// and notes it among the load's warnings, with the chunks being handled.
// Nothing is reported once the load has run out of memory: it fails anyway.
void ReportDamage(LoadContext& ctx, int32_t Level, const char* text);

}  // namespace l3ds
