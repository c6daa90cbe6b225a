/*
 * Builds the text log of a load in a buffer and passes it on in blocks: StartLog writes the
 * header, FinishLog the summary, and callers add their lines in between. Short lines go through
 * LogBegin and LogEnd, longer text through WriteLongText, and both rely on FlushLog to empty the
 * buffer. Active ties these together: a refused block clears it, and later text is then dropped
 * until the next StartLog.
 */
#include "log.h"

#include "meshpeek/scene3ds.h"
#include "loader3ds_version.h"

namespace meshpeek {

namespace {

// Measures against the end of the whole buffer, not RoomEnd, so text may run into the reserve
// behind it. After a flush the full buffer is free, which is ample for a piece of kMaxLogLine
// bytes.
void Reserve(LogWriter& log, uint32_t bytes) {
  if (uint32_t(log.Buffer + kLogBufferBytes - log.Cursor) < bytes) FlushLog(log);
}

// Texts of any length (the file name is not cut) go through in pieces.
void WriteLongText(LogWriter& log, const char* text, size_t length) {
  while (length != 0) {
    size_t piece = length < kMaxLogLine ? length : kMaxLogLine;
    Reserve(log, uint32_t(piece));
    log.Cursor = PutText(log.Cursor, text, uint32_t(piece));
    text += piece;
    length -= piece;
  }
}

void WriteLine(LogWriter& log, const char* text) {
  char* p = LogBegin(log, 0);
  LogEnd(log, PutName(p, text));
}

void WriteEmptyLine(LogWriter& log) { LogEnd(log, LogBegin(log, 0)); }

void WriteCountLine(LogWriter& log, const char* label, uint32_t value) {
  char* p = LogBegin(log, 0);
  p = PutName(p, label);
  LogEnd(log, PutU32(p, value));
}

void WriteHeader(LogWriter& log, const char* fileName) {
  WriteEmptyLine(log);
  WriteLine(log, " \xFE Morvane - 3DS LOADER DEBUG LOG FILE");
  WriteLine(log, " \xFE Written by the meshpeek .3DS loader");
  WriteLine(log, " \xFE Loader version : " LOADER3DS_VERSION);
  const char* label = " \xFE .3DS Filename  : ";
  WriteLongText(log, label, std::strlen(label));
  WriteLongText(log, fileName, std::strlen(fileName));
  // Level 0 adds no blanks, so this only puts CR LF after the file name.
  LogEnd(log, LogBegin(log, 0));
  WriteEmptyLine(log);
}

void WriteSummary(LogWriter& log, const Scene* scene, uint32_t memoryUsed, uint32_t errorCode,
                  const char* errorText) {
  const Scene counts = scene != nullptr ? *scene : Scene{};
  WriteEmptyLine(log);
  char* p = LogBegin(log, 0);
  p = PutText(p, " \xFE Memory allocated : ");
  p = PutU32(p, memoryUsed);
  LogEnd(log, PutText(p, " bytes."));
  WriteEmptyLine(log);
  WriteCountLine(log, " \xFE Number of Objects loaded   : ", counts.ObjectCount);
  WriteCountLine(log, "   - Number of Vertices loaded  : ", log.TotalVertices);
  WriteCountLine(log, "   - Number of Faces loaded     : ", log.TotalFaces);
  WriteCountLine(log, " \xFE Number of Cameras loaded   : ", counts.CameraCount);
  WriteCountLine(log, " \xFE Number of Lights loaded    : ", counts.LightCount);
  WriteCountLine(log, " \xFE Number of Materials loaded : ", counts.MaterialCount);
  WriteCountLine(log, " \xFE Number of Tracks loaded    : ", counts.TrackCount);
  WriteEmptyLine(log);
  if (errorCode == 0) {
    WriteLine(log, " \xFE Everything went OK.");
    return;
  }
  WriteCountLine(log, " \xFE ERROR CODE : ", errorCode);
  p = LogBegin(log, 0);
  p = PutText(p, " \xFE ERROR MSG  : ");
  LogEnd(log, PutName(p, errorText));
}

}  // namespace

// LogBegin copies the whole array, so a larger kMaxCheapIndent needs more blanks here; entries
// left out would be zero bytes in the log.
const char kBlanks[kMaxCheapIndent] = {
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
};

void FlushLog(LogWriter& log) {
  size_t length = size_t(log.Cursor - log.Buffer);
  if (log.Active && length != 0) {
    if (log.Output.Hand == nullptr) {
      log.Active = log.Output.Write(log.Output.Target, log.Buffer, length);
    } else if (char* next = log.Output.Hand(log.Output.Target, log.Buffer, length)) {
      log.Buffer = next;
      log.RoomEnd = next + kLogBlockBytes;
    } else {
      log.Active = false;
    }
  }
  // Comes after the swap so that Cursor points into the new buffer. It is reset after a failure
  // too, which keeps later lines within bounds.
  log.Cursor = log.Buffer;
}

// Five digits or more: eight from two quads with the leading zeros shifted
// out, after the one or two above 10^8.
char* PutLongU32(char* p, uint32_t value) {
  if (value >= 100000000) {
    const uint32_t high = value / 100000000;
    p = PutU32(p, high);
    // Keeps its leading zeros: 1200000034 gives "12", then "00000034".
    digits::Store(p, digits::OctetOf(value - high * 100000000));
    return p + 8;
  }
  const uint64_t octet = digits::OctetOf(value);
  const int zeros = digits::LeadingZeros(octet, 8);
  // For 12345 the octet reads "00012345"; shifting out 3 bytes leaves the digits first, and the
  // zero bytes stored behind them lie past the returned end.
  digits::Store(p, octet >> (8 * zeros));
  return p + 8 - zeros;
}

char* PutI32(char* p, int32_t value) {
  if (value < 0) {
    *p++ = '-';
    // Negating as unsigned also holds for the lowest value, giving 2147483648 without signed
    // overflow.
    return PutU32(p, 0u - uint32_t(value));
  }
  return PutU32(p, uint32_t(value));
}

void StartLog(LogWriter& log, char* buffer, LogOutput output, const char* fileName) {
  log.TotalVertices = 0;
  log.TotalFaces = 0;
  log.Buffer = buffer;
  log.Cursor = buffer;
  log.RoomEnd = buffer != nullptr ? buffer + kLogBlockBytes : nullptr;
  log.Output = output;
  log.Active = output.Write != nullptr && buffer != nullptr;
  // Active must be set by now, since a long file name can already cause a flush.
  if (log.Active) WriteHeader(log, fileName);
}

bool FinishLog(LogWriter& log, const Scene* scene, uint32_t memoryUsed, uint32_t errorCode, const char* errorText) {
  if (log.Active) WriteSummary(log, scene, memoryUsed, errorCode, errorText);
  if (log.Active) FlushLog(log);
  // With Hand, a failed write of the last block shows only here, so whole is read afterwards.
  if (log.Active && log.Output.Settle != nullptr) log.Active = log.Output.Settle(log.Output.Target);
  bool whole = log.Active;
  log.Active = false;
  log.Cursor = log.Buffer;
  return whole;
}

}  // namespace meshpeek
