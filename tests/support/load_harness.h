// Runs loads on files built by the tests and hands back what they produced:
// the result, the error code, the scene and the log's bytes.
//
// Every test program runs in a fresh temporary directory of its own (the log
// is written to the current directory), see InTemporaryDirectory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "meshpeek/meshpeek.h"

namespace test3ds {

struct LoadResult {
  bool Ok = false;
  uint32_t Error = 0;            // fetched with GetError3DS right after the load
  meshpeek::Scene* Scene = nullptr;  // owned: released by the destructor
  bool LogWritten = false;
  std::string Log;  // the bytes of 3dsload.log

  LoadResult() = default;
  LoadResult(const LoadResult&) = delete;
  LoadResult& operator=(const LoadResult&) = delete;
  LoadResult(LoadResult&& other) noexcept;
  ~LoadResult();

  // The lines of the walk: between the log's header and its summary, without
  // their CR LF.
  std::vector<std::string> WalkLines() const;
  // The summary's lines, from its "Memory allocated" line on.
  std::vector<std::string> SummaryLines() const;
};

// Changes into a new temporary directory; called once per test program.
void InTemporaryDirectory();

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// How many hidden new log files (".3dsload.log.<random>", a log being
// written before its rename) `dir` holds; -1 when it cannot be listed.
int TemporaryLogFiles(const std::string& dir = ".");
std::string ReadFileText(const std::string& path);  // "" when missing
bool FileExists(const std::string& path);

// Loads the file at `path` with the log switched on (to 3dsload.log here).
LoadResult LoadFile(const std::string& path);
// Writes `bytes` to `fileName` and loads it with the log switched on.
LoadResult LoadBytes(const std::vector<uint8_t>& bytes, const std::string& fileName = "input.3ds");

// A readable log text: "■" in `text` becomes the bullet byte 0xFE and "»"
// the byte 0xAF.
std::string LogText(std::string_view text);
// The six header lines of the log of a load of `fileName`, readable form.
std::vector<std::string> LogHeader(const std::string& fileName);
// Lines joined by CR LF, each ended by it; "■" and "»" converted.
std::string LogLines(const std::vector<std::string>& lines);
std::vector<std::string> Converted(const std::vector<std::string>& lines);

}  // namespace test3ds
