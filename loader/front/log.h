// The debug log: a buffered writer of the loader's own, open from OpenLog to
// CloseLog, and the helpers that build its lines in place.
//
// A line is built straight into the writer's buffer:
//   char* p = LogBegin(level);             // the indentation is written
//   p = PutText(p, " - Value: ");
//   p = PutU32(p, value);
//   LogEnd(p);                             // CR LF
// Callers test LogActive() first, so a load without a log formats nothing.
// Between LogBegin and LogEnd a line may use kMaxLogLine bytes.
#pragma once

#include <cstdint>
#include <cstring>

#include "realtext.h"
#include "realtext_inline.h"

namespace l3ds {

// Summary counters: vertices and faces stored by the load.
extern uint32_t TotalVertices;
extern uint32_t TotalFaces;

extern bool LogIsActive;
inline bool LogActive() { return LogIsActive; }

constexpr uint32_t kMaxLogLine = 4096;
constexpr char kBullet = '\xFE';  // the log's "■"

// Zeroes the summary counters, creates the log (when one is wanted) and
// writes its header naming `fileName`. A log that cannot be created or
// written is dropped silently: the load's outcome never depends on it.
void OpenLog(const char* fileName);

// Writes the summary of CurrentScene, MemoryUsed and ErrorCode, and closes
// the log.
void CloseLog();

// The writer's state, inline for the line helpers below: lines are built at
// LogCursor, and a line may start only while LogCursor is before LogRoomEnd.
extern char* LogCursor;
extern char* LogRoomEnd;
void FlushLog();

// The deepest indentation a line can have; the walker's nesting limit keeps
// every level within it.
constexpr int32_t kMaxCheapIndent = 64;
extern const char kBlanks[kMaxCheapIndent];

// Starts a line indented by `level` blanks (at most kMaxCheapIndent) and
// returns where its text goes.
inline char* LogBegin(int32_t level) {
  if (LogCursor >= LogRoomEnd) FlushLog();
  std::memcpy(LogCursor, kBlanks, kMaxCheapIndent);  // one fixed-size copy, cut by the cursor
  return LogCursor + level;
}

// Ends the line at `end` with CR LF.
inline void LogEnd(char* end) {
  end[0] = '\r';
  end[1] = '\n';
  LogCursor = end + 2;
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

}  // namespace l3ds
