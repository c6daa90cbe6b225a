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

#include "load_context.h"
#include "catalogue.h"

namespace meshpeek {

// Walks the whole file image of `ctx` (its reader set up, its scene made):
// ParseChunks(0, size - 1) from offset 0.
WalkOutcome WalkFile(LoadContext& ctx);

// Walks the chunks that follow one another from the reader's position on
// while they begin before `EndPos`, writing each chunk's line and handing it
// to its handler. Afterwards the reader stands at the end of the last chunk
// walked. Stops at once when the load has run out of memory.
void ParseChunks(LoadContext& ctx, int32_t Level, uint32_t EndPos);

// The body of a chunk the scene's walk knows (`info.Known`), the reader
// standing behind its header: its scene handler, or the walk of its
// sub-chunks for a container; damage when the body passes `end`.
void EnterKnownChunk(LoadContext& ctx, int32_t level, const ChunkInfo& info, uint32_t end);

// With the details asked for (ctx.Details), the walker hands every chunk it
// meets to this function (whole/whole_walk.cpp) instead of EnterKnownChunk:
// it reads the chunk's details and runs EnterKnownChunk for a known chunk
// exactly once, so that the scene's records and the log come out as without
// the details.
void VisitChunkDetails(LoadContext& ctx, int32_t level, const ChunkInfo& info, uint16_t identifier, uint32_t start,
                       uint32_t end);

// The handler that reads nothing and notes the chunk as skipped.
void SkipChunk(LoadContext& ctx, int32_t Level, uint32_t EndPos);

// Marks the load as damaged and, unless the chunk being handled has already
// had one, writes the warning line `Level` blanks + " - WARNING! " + `text`
// and notes it among the load's warnings, with the chunks being handled.
// Nothing is reported once the load has run out of memory: it fails anyway.
void ReportDamage(LoadContext& ctx, int32_t Level, const char* text);

}  // namespace meshpeek
