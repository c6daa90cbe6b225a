#include "walker.h"

#include "../front/log.h"
#include "catalogue.h"
#include "reader.h"

namespace l3ds {

namespace {

constexpr uint16_t kMainChunk = 0x4D4D;

// Each walk indents by at most four blanks more than its parent (two from the
// walker, two from a handler's own walk), and value lines stand two deeper.
static_assert(4 * kMaxNesting + 4 <= kMaxCheapIndent, "indentation beyond the log's cheap blanks");
constexpr uint32_t kHeaderSize = 6;

int Nesting = 0;            // ParseChunks calls active
bool TopChunkSeen = false;  // a main chunk has been met at the top level
bool WarnedInChunk = false; // the chunk being handled has had its warning line
WalkOutcome Outcome;

void WriteChunkLine(int32_t level, const ChunkInfo& info, uint16_t identifier, uint32_t start, uint32_t length) {
  char* p = LogBegin(level);
  std::memcpy(p, info.LineStart, kLineStartRoom);  // fixed size; the line goes on at its length
  p = HexStr(p + info.LineStartLength, identifier);
  p = PutText(p, " at ");
  p = PutU32(p, start);
  p = PutText(p, ", size: ");
  p = PutU32(p, length);
  LogEnd(PutText(p, " bytes."));
}

// The body of a known chunk, read with the reader limited to the chunk.
void EnterChunk(int32_t level, const ChunkInfo& info, uint32_t end) {
  uint32_t outerLimit = ReadLimit;
  bool outerOverrun = ReadOverrun;
  ReadLimit = end;
  ReadOverrun = false;
  if (info.Handler != nullptr) {
    info.Handler(level + 2, end);
  } else {
    ParseChunks(level + 2, end);
  }
  if (ReadOverrun) ReportDamage(level + 2, "Chunk ends before its data.");
  ReadLimit = outerLimit;
  ReadOverrun = outerOverrun;
}

// Everything after the chunk line; returns false when the level ends here.
bool HandleChunk(int32_t level, uint32_t levelEnd, const ChunkInfo& info, uint32_t start, uint32_t length) {
  if (length < kHeaderSize) {
    // What follows would be read from inside this header: nothing of this
    // level can be trusted any more.
    ReportDamage(level + 2, "Chunk is shorter than its header; the rest of this level is not read.");
    return false;
  }
  uint32_t end = start + length;
  if (length > FileSize3DS - start) {
    ReportDamage(level + 2, "Chunk runs past the end of the file.");
    end = FileSize3DS;
  } else if (level != 0 && end > levelEnd) {
    // (The top level's end stands one byte before the end of the file.)
    ReportDamage(level + 2, "Chunk runs past the end of its parent.");
  }
  if (info.Known) EnterChunk(level, info, end);
  // Never back: the bytes a chunk passing its parent's end has covered are
  // not walked again at the parent's level.
  if (ReadPos < end) ReadPos = end;
  return true;
}

// One chunk at ReadPos; returns false when the walk of this level ends.
bool WalkOneChunk(int32_t level, uint32_t levelEnd) {
  uint32_t start = ReadPos;
  if (FileSize3DS - start < kHeaderSize) {
    if (level != 0) {
      ReportDamage(level, "Chunk header cut off by the end of the file.");
    } else if (!TopChunkSeen) {
      Outcome.NotMainChunk = true;  // an empty file, or one of 2 to 5 bytes
    }
    return false;  // bytes after the last top-level chunk are ignored
  }
  uint16_t identifier = LoadWord(FileBuffer + start);
  uint32_t length = LoadDword(FileBuffer + start + 2);
  ReadPos = start + kHeaderSize;
  if (length == 0) return false;
  if (level == 0) {
    if (identifier != kMainChunk) {
      Outcome.NotMainChunk = true;
      return false;
    }
    TopChunkSeen = true;
  }
  const ChunkInfo& info = LookupChunk(identifier);
  bool outerWarned = WarnedInChunk;
  WarnedInChunk = false;
  if (LogActive()) WriteChunkLine(level, info, identifier, start, length);
  bool more = HandleChunk(level, levelEnd, info, start, length);
  WarnedInChunk = outerWarned;
  return more;
}

}  // namespace

void ReportDamage(int32_t Level, const char* text) {
  Outcome.Damaged = true;
  if (WarnedInChunk) return;
  WarnedInChunk = true;
  if (!LogActive()) return;
  char* p = LogBegin(Level);
  p = PutText(p, " - WARNING! ");
  LogEnd(PutName(p, text));
}

void ParseChunks(int32_t Level, uint32_t EndPos) {
  if (Nesting >= kMaxNesting) {
    // Only a walk that has chunks to read is refused; an empty one is no damage.
    if (ReadPos < EndPos) ReportDamage(Level, "Chunks nested too deeply; they are not read.");
    return;
  }
  ++Nesting;
  while (ReadPos < EndPos && WalkOneChunk(Level, EndPos)) {
  }
  --Nesting;
}

void SkipChunk(int32_t Level, uint32_t) {
  if (!LogActive()) return;
  LogEnd(PutText(LogBegin(Level), " - Chunk was skipped!"));
}

WalkOutcome WalkFile(const uint8_t* buffer, uint32_t size) {
  StartReading(buffer, size);
  Nesting = 0;
  TopChunkSeen = false;
  WarnedInChunk = false;
  Outcome = {};
  ResetHandlerState();
  ParseChunks(0, size - 1);  // the top level ends one byte before the end (0 - 1 wraps for an empty file)
  return Outcome;
}

}  // namespace l3ds
