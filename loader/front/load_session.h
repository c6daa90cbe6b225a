// One load from its start to its end, the same for every entry point
// (Load3DS, LoadFile, LoadMemory): the input read, the log opened, the walk,
// the whole-scene records, the log closed, the input released.
#pragma once

#include <cstdint>
#include <vector>

#include "../platform/memory_budget.h"
#include "meshpeek/load_api.h"

namespace meshpeek {

struct TempLogSlot;

// Where the file comes from: a path to read, or bytes in memory.
struct LoadSource {
  bool FromFile;
  const char* Path;      // with FromFile
  const uint8_t* Bytes;  // without FromFile: `Size` bytes, not kept after the load
  uint32_t Size;
};

// What a session needs beyond the options.
struct SessionPlace {
  char* LogBuffer;                 // kLogBufferBytes of the caller's; nullptr: taken from the heap for the load
  std::vector<Warning>* Warnings;  // nullptr: damage only in the log
  TempLogSlot* TempLog;            // records a log file's new file for a signal handler; nullptr: not recorded
};

struct SessionOutcome {
  meshpeek::Scene* Scene;  // nullptr for codes 1 to 4; also when memory ran out later
  WholeScene* Whole;   // with options.WholeScene and a scene
  uint32_t Error;      // 0 or a code of load3ds.h
  int LogErrno;        // why the log could not be written whole; 0 when it was or none was wanted
};

// Runs one load as `options` ask, its log named by LogCallback or LogPath
// (the header shows the path of a file, else options.SourceName). Codes 1 to
// 3 (and 4 when the file does not fit) come before the log is opened, so no
// log is written then. Nothing of the load runs on after the return: every
// thread it started has ended. Never throws for want of memory (code 4).
SessionOutcome RunLoadSession(const LoadSource& source, const LoadOptions& options, const SessionPlace& place);

// Releases a scene and its whole-scene records (either may be nullptr; both
// are set to nullptr), the records' blocks given back to `budget`.
void ReleaseSessionScene(meshpeek::Scene*& scene, WholeScene*& whole, MemoryBudget& budget);

}  // namespace meshpeek
