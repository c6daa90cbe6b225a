// The one engine behind every entry point: a load of a file image that is
// already in memory, with its log and its budget.
#pragma once

#include <cstdint>
#include <vector>

#include "../platform/input_file.h"
#include "../platform/memory_budget.h"
#include "meshpeek/scene3ds.h"
#include "../text/log.h"
#include "meshpeek/load_api.h"

namespace meshpeek {

struct EngineRun {
  const uint8_t* Image;
  uint32_t Size;
  const char* FileName;            // shown in the log's header
  LogOutput Log;                   // Write == nullptr: no log
  char* LogBuffer;                 // kLogBufferBytes, when a log is written
  MemoryBudget* Budget;            // every block of the load goes through it
  std::vector<Warning>* Warnings;  // nullptr: damage only in the log
  WholeScene** Details = nullptr;  // nullptr: no details; else they are read in the same walk, into here
  // The image when the load read it from a file (taken from *Budget), else
  // nullptr: with details it is released once the walk no longer reads it,
  // before they are gathered into their arrays, so that the load's peak
  // does not hold both.
  FileImage* OwnedImage = nullptr;
};

struct EngineOutcome {
  meshpeek::Scene* Scene;  // nullptr when memory ran out (code 4): everything made was released
  uint32_t Error; // 0, 4, 5 or 6
  bool LogWhole;  // every byte of the log was taken by its output
  bool DetailsDamaged;  // the details found damage of their own (appended to the warnings)
};

// Walks the image, completes the scene and writes the log from its header to
// its summary.
EngineOutcome RunLoad(const EngineRun& run);

}  // namespace meshpeek
