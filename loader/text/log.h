// The debug log: a buffered writer, one per load, and the helpers that build
// its lines in place.
//
// A line is built straight into the writer's buffer:
//   char* p = LogBegin(log, level);        // the indentation is written
//   p = PutText(p, " - Value: ");
//   p = PutU32(p, value);
//   LogEnd(log, p);                        // CR LF
// Callers test LogActive(log) first, so a load without a log formats nothing.
// Between LogBegin and LogEnd a line may use kMaxLogLine bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "realtext.h"
#include "realtext_inline.h"

namespace meshpeek {

struct Scene;

constexpr uint32_t kMaxLogLine = 4096;
constexpr char kBullet = '\xFE';  // the log's "■"

// The deepest indentation a line can have; the walker's nesting limit keeps
// every level within it.
constexpr int32_t kMaxCheapIndent = 64;
extern const char kBlanks[kMaxCheapIndent];

// Where the log's bytes go, in order, in blocks of up to kLogBlockBytes.
// Write returns false when they could not be taken; the log then stops.
// An output that may go on writing a block while the load fills the next
// also has Hand and Settle: Hand takes the filled buffer (kLogBufferBytes)
// and returns the buffer to fill next, one the output is done with, or
// nullptr when a write failed; Settle waits until every block handed is
// written and returns false when any write failed. Without them, blocks go
// to Write, one at a time.
struct LogOutput {
  bool (*Write)(void* target, const char* bytes, size_t length);
  void* Target;
  char* (*Hand)(void* target, char* filled, size_t length);
  bool (*Settle)(void* target);
};

constexpr uint32_t kLogBlockBytes = 1u << 20;
// The buffer a writer needs: a line starts only before kLogBlockBytes, and
// may then take its indentation and kMaxLogLine bytes.
constexpr uint32_t kLogBufferBytes = kLogBlockBytes + kMaxCheapIndent + kMaxLogLine + 64;

// The log of one load. Lines are built at Cursor, and a line may start only
// while Cursor is before RoomEnd.
struct LogWriter {
  char* Cursor;
  char* RoomEnd;
  char* Buffer;  // kLogBufferBytes bytes: the caller's, or one the output handed back
  bool Active;   // a log is being written, and every block so far was taken
  LogOutput Output;
  // Summary counters: vertices and faces stored by the load.
  uint32_t TotalVertices;
  uint32_t TotalFaces;
};

inline bool LogActive(const LogWriter& log) { return log.Active; }

// Zeroes the summary counters and, when `output.Write` is set, starts the
// log in `buffer` (kLogBufferBytes bytes) with its header naming `fileName`.
// Without an output the writer stays inactive and nothing is formatted.
void StartLog(LogWriter& log, char* buffer, LogOutput output, const char* fileName);

// Writes the summary (counts of `scene`, which may be nullptr, the memory
// total and the error code with its message) and hands out the last block.
// Returns true when every byte of the log was taken by the output.
bool FinishLog(LogWriter& log, const Scene* scene, uint32_t memoryUsed, uint32_t errorCode, const char* errorText);

// Hands the filled part of the buffer to the output. A write error drops the
// log for the rest of the load.
void FlushLog(LogWriter& log);

// Starts a line indented by `level` blanks (at most kMaxCheapIndent) and
// returns where its text goes.
inline char* LogBegin(LogWriter& log, int32_t level) {
  if (log.Cursor >= log.RoomEnd) FlushLog(log);
  char* cursor = log.Cursor;
  std::memcpy(cursor, kBlanks, kMaxCheapIndent);  // one fixed-size copy, cut by the cursor
  return cursor + level;
}

// Ends the line at `end` with CR LF.
inline void LogEnd(LogWriter& log, char* end) {
  end[0] = '\r';
  end[1] = '\n';
  log.Cursor = end + 2;
}

inline char* PutText(char* p, const char* text, uint32_t length) {
  std::memcpy(p, text, length);
  return p + length;
}
template <uint32_t N>
inline char* PutText(char* p, const char (&literal)[N]) {
  return PutText(p, literal, N - 1);
}
inline char* PutName(char* p, const char* name) { return PutText(p, name, uint32_t(std::strlen(name))); }

char* PutLongU32(char* p, uint32_t value);

// Unsigned and signed decimal integers, without leading zeros. Numbers below
// 10^4, most of the log's, are one table load and one 4-byte store; a number
// may fill up to 10 bytes from `p`.
inline char* PutU32(char* p, uint32_t value) {
  if (value < 10000) {
    digits::Store(p, digits::kNumberTexts.Text[value]);
    return p + digits::kNumberTexts.Length[value];
  }
  return PutLongU32(p, value);
}
char* PutI32(char* p, int32_t value);

// "TRUE" or "FALSE", padded on the left to `width` (0 or 5).
inline char* PutBool(char* p, bool value, int width = 0) {
  if (width == 5) {
    std::memcpy(p, value ? " TRUE" : "FALSE", 5);
    return p + 5;
  }
  if (value) return PutText(p, "TRUE");
  return PutText(p, "FALSE");
}
// Reals with a fixed number of places and field width, the log's usual
// form, take the inline path.
template <int decimals, int width = 0>
inline char* PutReal(char* p, float value) {
  return FormatRealFixed<decimals, width>(p, value);
}

}  // namespace meshpeek
