#include "walker.h"

#include <new>

#include "../text/log.h"
#include "catalogue.h"
#include "format.h"
#include "reader.h"

namespace meshpeek {

namespace {

// Each walk indents by at most four blanks more than its parent (two from the
// walker, two from a handler's own walk), and value lines stand two deeper.
static_assert(4 * kMaxNesting + 4 <= kMaxCheapIndent, "indentation beyond the log's cheap blanks");

void WriteChunkLine(LogWriter& log, int32_t level, const ChunkInfo& info, uint16_t identifier, uint32_t start,
                    uint32_t length) {
  char* p = LogBegin(log, level);
  std::memcpy(p, info.LineStart, kLineStartRoom);  // fixed size; the line goes on at its length
  p = HexStr(p + info.LineStartLength, identifier);
  p = PutText(p, " at ");
  p = PutU32(p, start);
  p = PutText(p, ", size: ");
  p = PutU32(p, length);
  LogEnd(log, PutText(p, " bytes."));
}

// The body of a known chunk, read by its scene handler with the reader
// limited to the chunk.
inline void EnterChunk(LoadContext& ctx, int32_t level, const ChunkInfo& info, uint32_t end) {
  Reader& reader = ctx.Read;
  uint32_t outerLimit = reader.Limit;
  bool outerOverrun = reader.Overrun;
  reader.Limit = end;
  reader.Overrun = false;
  if (info.Handler != nullptr) {
    info.Handler(ctx, level + 2, end);
  } else {
    ParseChunks(ctx, level + 2, end);
  }
  if (reader.Overrun) ReportDamage(ctx, level + 2, kCutShortWarning);
  reader.Limit = outerLimit;
  reader.Overrun = outerOverrun;
}

// Everything after the chunk line; returns false when the level ends here.
bool HandleChunk(LoadContext& ctx, int32_t level, uint32_t levelEnd, const ChunkInfo& info, uint16_t identifier,
                 uint32_t start, uint32_t length) {
  if (ShorterThanHeader(length)) {
    ReportDamage(ctx, level + 2, kBelowHeaderWarning);
    return false;
  }
  uint32_t end;
  if (const char* damage = ChunkReach(ctx.Read, start, length, level == 0, levelEnd, end)) {
    ReportDamage(ctx, level + 2, damage);
  }
  if (ctx.Details != nullptr) {
    VisitChunkDetails(ctx, level, info, identifier, start, end);
  } else if (info.Known) {
    EnterChunk(ctx, level, info, end);
  }
  // Never back: the bytes a chunk passing its parent's end has covered are
  // not walked again at the parent's level.
  if (ctx.Read.Pos < end) ctx.Read.Pos = end;
  return true;
}

// One chunk at the reader's position; returns false when the walk of this
// level ends.
bool WalkOneChunk(LoadContext& ctx, int32_t level, uint32_t levelEnd) {
  Reader& reader = ctx.Read;
  WalkState& walk = ctx.Walk;
  uint32_t start = reader.Pos;
  if (HeaderCutOff(reader, start)) {
    if (level != 0) {
      ReportDamage(ctx, level, kHeaderCutWarning);
    } else if (!walk.TopChunkSeen) {
      walk.Outcome.NotMainChunk = true;  // an empty file, or one of 2 to 5 bytes
    }
    return false;  // bytes after the last top-level chunk are ignored
  }
  uint16_t identifier = LoadWord(reader.Buffer + start);
  uint32_t length = LoadDword(reader.Buffer + start + 2);
  reader.Pos = start + kHeaderSize;
  if (EndsLevel(length)) return false;
  if (level == 0) {
    if (EndsTopLevel(true, identifier)) {
      walk.Outcome.NotMainChunk = true;
      return false;
    }
    walk.TopChunkSeen = true;
  }
  const ChunkInfo& info = LookupChunk(identifier);
  bool outerWarned = walk.WarnedInChunk;
  walk.WarnedInChunk = false;
  // The chunks being handled are kept only where warnings are kept as data:
  // a load of many small chunks feels each store.
  const bool noted = walk.Warnings != nullptr;
  if (noted) walk.Open[walk.OpenCount++] = {start, identifier};
  if (LogActive(ctx.Log)) WriteChunkLine(ctx.Log, level, info, identifier, start, length);
  bool more = HandleChunk(ctx, level, levelEnd, info, identifier, start, length);
  if (noted) --walk.OpenCount;
  walk.WarnedInChunk = outerWarned;
  return more;
}

// The warning as data: its text and the chunks being handled, innermost last.
void NoteWarning(LoadContext& ctx, const char* text) {
  const WalkState& walk = ctx.Walk;
  Warning warning;
  warning.Text = text;
  warning.ChunkOffset = walk.OpenCount > 0 ? walk.Open[walk.OpenCount - 1].Offset : 0;
  for (int i = 0; i < walk.OpenCount; ++i) warning.ChunkPath.push_back(walk.Open[i].Identifier);
  walk.Warnings->push_back(std::move(warning));
}

}  // namespace

void ReportDamage(LoadContext& ctx, int32_t Level, const char* text) {
  WalkState& walk = ctx.Walk;
  if (OutOfMemory(ctx)) return;
  walk.Outcome.Damaged = true;
  if (walk.WarnedInChunk) return;
  walk.WarnedInChunk = true;
  if (walk.Warnings != nullptr) {
    try {
      NoteWarning(ctx, text);
    } catch (const std::bad_alloc&) {  // the standard containers' only way to say it
      ctx.Build.Budget.Exhausted = true;
      return;
    }
  }
  if (!LogActive(ctx.Log)) return;
  char* p = LogBegin(ctx.Log, Level);
  p = PutText(p, " - WARNING! ");
  LogEnd(ctx.Log, PutName(p, text));
}

void EnterKnownChunk(LoadContext& ctx, int32_t level, const ChunkInfo& info, uint32_t end) {
  EnterChunk(ctx, level, info, end);
}

void ParseChunks(LoadContext& ctx, int32_t Level, uint32_t EndPos) {
  WalkState& walk = ctx.Walk;
  if (walk.Nesting >= kMaxNesting) {
    // Only a walk that has chunks to read is refused; an empty one is no damage.
    if (ctx.Read.Pos < EndPos) ReportDamage(ctx, Level, kTooDeepWarning);
    return;
  }
  ++walk.Nesting;
  while (ctx.Read.Pos < EndPos && !OutOfMemory(ctx) && WalkOneChunk(ctx, Level, EndPos)) {
  }
  --walk.Nesting;
}

void SkipChunk(LoadContext& ctx, int32_t Level, uint32_t) {
  if (!LogActive(ctx.Log)) return;
  LogEnd(ctx.Log, PutText(LogBegin(ctx.Log, Level), " - Chunk was skipped!"));
}

WalkOutcome WalkFile(LoadContext& ctx) {
  // The top level ends one byte before the end (0 - 1 wraps for an empty file).
  ParseChunks(ctx, 0, ctx.Read.Size - 1);
  return ctx.Walk.Outcome;
}

}  // namespace meshpeek
