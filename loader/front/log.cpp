/*
 * Gathers the debug log in one static buffer and writes it to a file that is opened anew for each
 * load. OpenLog has to come first: it empties the buffer, opens the file and sets LogIsActive. The
 * line helpers then advance LogCursor, and a full buffer goes out through FlushLog. CloseLog adds
 * the totals, writes what is left and closes the file. All of this state is global, so one log can
 * be open at a time.
 */
#include "log.h"

#include <cstdio>
#include <string>

#include "../scene/build.h"
#include "error_state.h"
#include "load3ds.h"
#include "loader3ds_version.h"

namespace l3ds {

uint32_t TotalVertices = 0;
uint32_t TotalFaces = 0;
bool LogIsActive = false;

namespace {

constexpr uint32_t kBufferSize = 1u << 20;
// A line starts only before kBufferSize, and may then take its indentation
// and kMaxLogLine bytes.
char Buffer[kBufferSize + kMaxCheapIndent + kMaxLogLine + 64];
std::FILE* LogFile = nullptr;
std::string LogPath = "3dsload.log";

// Measures against the buffer's real end, not LogRoomEnd. Requests are at most kMaxLogLine bytes,
// so they fit once the buffer is emptied.
void Reserve(uint32_t bytes) {
  if (uint32_t(Buffer + sizeof Buffer - LogCursor) < bytes) FlushLog();
}

// Texts of any length (the file name is not cut) go through in pieces.
void WriteLongText(const char* text, size_t length) {
  while (length != 0) {
    size_t piece = length < kMaxLogLine ? length : kMaxLogLine;
    Reserve(uint32_t(piece));
    LogCursor = PutText(LogCursor, text, uint32_t(piece));
    text += piece;
    length -= piece;
  }
}

void WriteLine(const char* text) {
  char* p = LogBegin(0);
  LogEnd(PutName(p, text));
}

void WriteEmptyLine() { LogEnd(LogBegin(0)); }

void WriteCountLine(const char* label, uint32_t value) {
  char* p = LogBegin(0);
  p = PutName(p, label);
  LogEnd(PutU32(p, value));
}

void WriteHeader(const char* fileName) {
  WriteEmptyLine();
  WriteLine(" \xFE Morvane - 3DS LOADER DEBUG LOG FILE");
  WriteLine(" \xFE Written by the meshpeek .3DS loader");
  WriteLine(" \xFE Loader version : " LOADER3DS_VERSION);
  const char* label = " \xFE .3DS Filename  : ";
  WriteLongText(label, std::strlen(label));
  WriteLongText(fileName, std::strlen(fileName));
  // The label and the name went in without LogBegin, so this only appends CR LF to their line;
  // level 0 puts it right at the cursor.
  LogEnd(LogBegin(0));
  WriteEmptyLine();
}

void WriteSummary() {
  // CurrentScene must point to a scene whenever a log is still active at CloseLog.
  const Scene& scene = *CurrentScene;
  WriteEmptyLine();
  char* p = LogBegin(0);
  p = PutText(p, " \xFE Memory allocated : ");
  p = PutU32(p, MemoryUsed);
  LogEnd(PutText(p, " bytes."));
  WriteEmptyLine();
  WriteCountLine(" \xFE Number of Objects loaded   : ", scene.ObjectCount);
  WriteCountLine("   - Number of Vertices loaded  : ", TotalVertices);
  WriteCountLine("   - Number of Faces loaded     : ", TotalFaces);
  WriteCountLine(" \xFE Number of Cameras loaded   : ", scene.CameraCount);
  WriteCountLine(" \xFE Number of Lights loaded    : ", scene.LightCount);
  WriteCountLine(" \xFE Number of Materials loaded : ", scene.MaterialCount);
  WriteCountLine(" \xFE Number of Tracks loaded    : ", scene.TrackCount);
  WriteEmptyLine();
  if (ErrorCode == 0) {
    WriteLine(" \xFE Everything went OK.");
    return;
  }
  WriteCountLine(" \xFE ERROR CODE : ", ErrorCode);
  p = LogBegin(0);
  p = PutText(p, " \xFE ERROR MSG  : ");
  LogEnd(PutName(p, ErrorText3DS(ErrorCode)));
}

}  // namespace

// A null or empty path turns the log off. OpenLog reads the path, so a change leaves a log already
// open alone.
void SetLogFile3DS(const char* path) { LogPath = path ? path : ""; }

char* LogCursor = Buffer;
char* LogRoomEnd = Buffer + kBufferSize;

// A write error drops the log for the rest of the load.
void FlushLog() {
  size_t length = size_t(LogCursor - Buffer);
  if (LogFile != nullptr && length != 0 && std::fwrite(Buffer, 1, length, LogFile) != length) LogIsActive = false;
  // The cursor goes back even after a failed write or without a file, so there is room again in
  // every case. LogFile stays set for CloseLog to close.
  LogCursor = Buffer;
}

const char kBlanks[kMaxCheapIndent] = {
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
};

// Five digits or more: eight from two quads with the leading zeros shifted
// out, after the one or two above 10^8.
char* PutLongU32(char* p, uint32_t value) {
  // 4294967295 splits into 42 and 94967295; the second part keeps its leading zeros because it
  // continues the number.
  if (value >= 100000000) {
    const uint32_t high = value / 100000000;
    p = PutU32(p, high);
    digits::Store(p, digits::OctetOf(value - high * 100000000));
    return p + 8;
  }
  // 12345 gives the digits 00012345 with 3 leading zeros; shifting out 24 bits brings the 1 to the
  // front and the text ends at p + 5, though 8 bytes are stored.
  const uint64_t octet = digits::OctetOf(value);
  const int zeros = digits::LeadingZeros(octet, 8);
  digits::Store(p, octet >> (8 * zeros));
  return p + 8 - zeros;
}

char* PutI32(char* p, int32_t value) {
  if (value < 0) {
    *p++ = '-';
    // Negating as unsigned also covers the lowest value, -2147483648, whose magnitude does not fit
    // an int32_t.
    return PutU32(p, 0u - uint32_t(value));
  }
  return PutU32(p, uint32_t(value));
}

void OpenLog(const char* fileName) {
  TotalVertices = 0;
  TotalFaces = 0;
  LogCursor = Buffer;
  // Binary mode, because LogEnd writes CR LF itself and a text stream could translate the LF
  // again.
  LogFile = LogPath.empty() ? nullptr : std::fopen(LogPath.c_str(), "wb");
  LogIsActive = LogFile != nullptr;
  if (LogIsActive) WriteHeader(fileName);
}

void CloseLog() {
  if (LogIsActive) WriteSummary();
  // Tested again because the summary may itself flush and fail, which clears LogIsActive.
  if (LogIsActive) FlushLog();
  if (LogFile != nullptr) std::fclose(LogFile);
  LogFile = nullptr;
  LogIsActive = false;
  LogCursor = Buffer;
}

}  // namespace l3ds
