#include "walker.h"

#include <new>

#include "../text/log.h"
#include "catalogue.h"
#include "reader.h"

namespace l3ds {

namespace {

constexpr uint16_t kMainChunk = 0x4D4D;

// Each walk indents by at most four blanks more than its parent (two from the
// walker, two from a handler's own walk), and value lines stand two deeper.
static_assert(4 * kMaxNesting + 4 <= kMaxCheapIndent, "indentation beyond the log's cheap blanks");
constexpr uint32_t kHeaderSize = 6;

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

// The body of a known chunk, read with the reader limited to the chunk.
void EnterChunk(LoadContext& ctx, int32_t level, const ChunkInfo& info, uint32_t end) {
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
  if (reader.Overrun) ReportDamage(ctx, level + 2, "Chunk ends before its data.");
  reader.Limit = outerLimit;
  reader.Overrun = outerOverrun;
}

// Everything after the chunk line; returns false when the level ends here.
bool HandleChunk(LoadContext& ctx, int32_t level, uint32_t levelEnd, const ChunkInfo& info, uint32_t start,
                 uint32_t length) {
  if (length < kHeaderSize) {
    // What follows would be read from inside this header: nothing of this
    // level can be trusted any more.
    ReportDamage(ctx, level + 2, "Chunk is shorter than its header; the rest of this level is not read.");
    return false;
  }
  uint32_t end = start + length;
  if (length > ctx.Read.Size - start) {
    ReportDamage(ctx, level + 2, "Chunk runs past the end of the file.");
    end = ctx.Read.Size;
  } else if (level != 0 && end > levelEnd) {
    // (The top level's end stands one byte before the end of the file.)
    ReportDamage(ctx, level + 2, "Chunk runs past the end of its parent.");
  }
  if (info.Known) EnterChunk(ctx, level, info, end);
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
  if (reader.Size - start < kHeaderSize) {
    if (level != 0) {
      ReportDamage(ctx, level, "Chunk header cut off by the end of the file.");
    } else if (!walk.TopChunkSeen) {
      walk.Outcome.NotMainChunk = true;  // an empty file, or one of 2 to 5 bytes
    }
    return false;  // bytes after the last top-level chunk are ignored
  }
  uint16_t identifier = LoadWord(reader.Buffer + start);
  uint32_t length = LoadDword(reader.Buffer + start + 2);
  reader.Pos = start + kHeaderSize;
  if (length == 0) return false;
  if (level == 0) {
    if (identifier != kMainChunk) {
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
  bool more = HandleChunk(ctx, level, levelEnd, info, start, length);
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

void ParseChunks(LoadContext& ctx, int32_t Level, uint32_t EndPos) {
  WalkState& walk = ctx.Walk;
  if (walk.Nesting >= kMaxNesting) {
    // Only a walk that has chunks to read is refused; an empty one is no damage.
    if (ctx.Read.Pos < EndPos) ReportDamage(ctx, Level, "Chunks nested too deeply; they are not read.");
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

}  // namespace l3ds
