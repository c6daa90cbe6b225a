// Writing a text or binary output in big blocks through the tools' safe
// writer (output_file.h), and the numbers of the text formats.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "output_file.h"

namespace meshpeek::convert {

struct BlockOutput {
  meshpeek::tools::OutputFile File;
  std::string Pending;  // flushed past kBlock bytes
  static constexpr size_t kBlock = size_t(1) << 20;
};

bool OpenBlocks(BlockOutput& out, const std::string& path);
void Put(BlockOutput& out, const std::string& text);
void PutBytes(BlockOutput& out, const void* data, size_t size);
void PutU32(BlockOutput& out, uint32_t value);     // little-endian
void PutF32(BlockOutput& out, float value);        // little-endian IEEE single
void PutF32Bytes(float value, char bytes[4]);      // the same into `bytes`
// Flushes and ends the output: false with `error` ("PATH: reason").
bool CloseBlocks(BlockOutput& out, std::string& error);

// A line of text: `prefix`, then each of `values` after a space as
// FloatText writes it, then a line end.
void PutNumbersLine(BlockOutput& out, const char* prefix, const double* values, int count);

// A number in the shortest text that reads back as the same float (a NaN
// or an infinity, which no format here can hold, as 0).
std::string FloatText(double value);

}  // namespace meshpeek::convert
