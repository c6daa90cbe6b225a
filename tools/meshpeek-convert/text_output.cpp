/*
 * Gathers output in memory and hands it to the file in large blocks, for text lines and
 * little-endian binary values alike. Callers open, put and close in that order; the tail of the
 * data reaches the file only in CloseBlocks. Numbers are narrowed to float, and non-finite ones
 * are written as zero.
 */
#include "text_output.h"

#include <charconv>
#include <cmath>

namespace meshpeek::convert {

namespace {

void FlushIfFull(BlockOutput& out) {
  if (out.Pending.size() < BlockOutput::kBlock) return;
  meshpeek::tools::WriteOutput(out.File, out.Pending.data(), out.Pending.size());
  out.Pending.clear();
}

}  // namespace

bool OpenBlocks(BlockOutput& out, const std::string& path) { return meshpeek::tools::OpenOutput(out.File, path); }

void Put(BlockOutput& out, const std::string& text) {
  out.Pending += text;
  FlushIfFull(out);
}

void PutBytes(BlockOutput& out, const void* data, size_t size) {
  out.Pending.append(static_cast<const char*>(data), size);
  FlushIfFull(out);
}

void PutU32(BlockOutput& out, uint32_t value) {
  const char bytes[4] = {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF), char(value >> 24)};
  PutBytes(out, bytes, 4);
}

// The shifts fix the byte order whatever the machine: 1.0f has the bits 0x3F800000 and gives 00 00
// 80 3F.
void PutF32Bytes(float value, char bytes[4]) {
  if (!std::isfinite(value)) value = 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  for (int i = 0; i < 4; ++i) bytes[i] = char((bits >> (8 * i)) & 0xFF);
}

void PutF32(BlockOutput& out, float value) {
  char bytes[4];
  PutF32Bytes(value, bytes);
  PutBytes(out, bytes, 4);
}

// Write results are not checked along the way, so this return value is what tells a caller about
// failure. WriteObj calls it even after a failed OpenBlocks, to obtain the error text.
bool CloseBlocks(BlockOutput& out, std::string& error) {
  if (!out.Pending.empty()) meshpeek::tools::WriteOutput(out.File, out.Pending.data(), out.Pending.size());
  out.Pending.clear();
  return meshpeek::tools::CloseOutput(out.File, error);
}

namespace {

// FloatText's characters at `text` (room for 32); returns their end.
char* PutFloatText(char* text, double value) {
  float f = float(value);
  // Catches negative zero too, so "-0" is not written.
  if (!std::isfinite(f) || f == 0.0f) {
    *text = '0';
    return text + 1;
  }
  return std::to_chars(text, text + 32, f).ptr;
}

}  // namespace

std::string FloatText(double value) {
  char text[32];
  return std::string(text, PutFloatText(text, value));
}

void PutNumbersLine(BlockOutput& out, const char* prefix, const double* values, int count) {
  // Room for a prefix of 16 and four numbers, each a space plus up to 32 characters.
  char line[16 + 33 * 4];
  size_t used = std::strlen(prefix);
  if (used > 16 || count > 4) return;  // the writers' own lines only
  std::memcpy(line, prefix, used);
  char* end = line + used;
  for (int i = 0; i < count; ++i) {
    *end++ = ' ';
    end = PutFloatText(end, values[i]);
  }
  *end++ = '\n';
  PutBytes(out, line, size_t(end - line));
}

}  // namespace meshpeek::convert
