// What every fuzz target's workspace needs (fuzz_load3ds.cpp and the tools'
// tool_fuzz.cpp): a temporary folder of the process's own, the removal of
// those that ended processes left behind, and whole-file reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzspace {

// Makes /tmp/PREFIX<process id>-XXXXXX and returns its path ("" when it
// cannot be made). First removes the folders of PREFIX whose process has
// ended: libFuzzer ends a timed run without the exit handlers, so a
// workspace can outlive its process.
std::string MakeWorkspaceFolder(const char* prefix);

// Removes `dir` and everything below it (links are removed, not followed).
void RemoveTree(const std::string& dir);

// Writes `data` as the whole file at `path`; false when it cannot.
bool WriteWhole(const std::string& path, const uint8_t* data, size_t size);

// The whole file at `path` (empty when it cannot be read).
std::string ReadWhole(const std::string& path);

}  // namespace fuzzspace
