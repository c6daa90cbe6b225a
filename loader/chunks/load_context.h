// The state of one load: everything the walker, the chunk handlers, the
// scene builder and the log writer share while a file is being read.
//
// Every handler receives the context of its load; nothing of a load lives
// outside it, so any number of loads may run at once on different threads.
// (Passed, not thread_local: an explicit argument costs the same as a global
// in the handlers' loops, measured in instructions per load, and keeps a
// load's state visible in every signature.)
#pragma once

#include <cstdint>
#include <vector>

#include "../scene/build.h"
#include "../text/log.h"
#include "editor_state.h"
#include "format.h"
#include "keyframer_state.h"
#include "reader.h"
#include "meshpeek/warning.h"

namespace meshpeek {

namespace whole {
struct Context;  // the reading of the details (whole/whole_context.h)
}

struct WalkOutcome {
  bool NotMainChunk;  // a top-level chunk was not the main chunk, or no chunk fits
  bool Damaged;       // damage was found and logged
};

// A chunk being handled: where its header starts and what it is.
struct OpenChunk {
  uint32_t Offset;
  uint16_t Identifier;
};

struct WalkState {
  int Nesting;             // ParseChunks calls active
  bool TopChunkSeen;       // a main chunk has been met at the top level
  bool WarnedInChunk;      // the chunk being handled has had its warning line
  WalkOutcome Outcome;
  int OpenCount;           // chunks being handled, outermost first in Open
  OpenChunk Open[kMaxNesting + 1];
  std::vector<Warning>* Warnings;  // where damage is noted as data; nullptr: only in the log
};

struct LoadContext {
  Reader Read;
  WalkState Walk;
  SceneBuilder Build;
  EditorState Editor;
  KeyframerState Keyframer;
  LogWriter Log;
  whole::Context* Details;  // nullptr: the details are not read
};

// Whether the load has run out of memory: the walk then stops and the load
// fails with code 4.
inline bool OutOfMemory(const LoadContext& ctx) { return ctx.Build.Budget.Exhausted; }

}  // namespace meshpeek
