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

void PutF32(BlockOutput& out, float value) {
  if (!std::isfinite(value)) value = 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutU32(out, bits);
}

bool CloseBlocks(BlockOutput& out, std::string& error) {
  if (!out.Pending.empty()) meshpeek::tools::WriteOutput(out.File, out.Pending.data(), out.Pending.size());
  out.Pending.clear();
  return meshpeek::tools::CloseOutput(out.File, error);
}

std::string FloatText(double value) {
  float f = float(value);
  if (!std::isfinite(f) || f == 0.0f) return "0";
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, f);
  return std::string(text, result.ptr);
}

}  // namespace meshpeek::convert
