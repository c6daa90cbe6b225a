#include "load_session.h"

#include <cerrno>

#include <cstdlib>
#include <new>

#include "../platform/input_file.h"
#include "../platform/log_file.h"
#include "../scene/finalise.h"
#include "../whole/whole_reader.h"
#include "meshpeek/load3ds.h"
#include "load_engine.h"

namespace meshpeek {

namespace {

struct CallbackTarget {
  LogSink Sink;
  void* Context;
};

bool WriteToCallback(void* target, const char* bytes, size_t length) {
  auto& callback = *static_cast<CallbackTarget*>(target);
  return callback.Sink(callback.Context, bytes, length);
}

// Where the log of one load goes, and the buffer it is built in.
struct SessionLog {
  LogOutput Output{};
  char* Buffer = nullptr;
  bool OwnsBuffer = false;
  CallbackTarget Callback{};
  LogFile File{};
  bool ToFile = false;
  bool Ending = false;  // StartEndingLog was called
  int Errno = 0;
};

void OpenLog(const LoadOptions& options, const SessionPlace& place, SessionLog& log) {
  if (options.LogCallback == nullptr && (options.LogPath == nullptr || options.LogPath[0] == '\0')) return;
  log.Buffer = place.LogBuffer;
  if (log.Buffer == nullptr) {
    log.Buffer = static_cast<char*>(std::malloc(kLogBufferBytes));
    log.OwnsBuffer = true;
  }
  if (log.Buffer == nullptr) {
    log.Errno = ENOMEM;
    return;
  }
  if (options.LogCallback != nullptr) {
    log.Callback = {options.LogCallback, options.LogCallbackContext};
    log.Output = {WriteToCallback, &log.Callback, nullptr, nullptr};
    return;
  }
  const LogFileTuning tuning{(options.IoTuning & kIoLogWriterThread) != 0, (options.IoTuning & kIoCacheControl) != 0};
  if (OpenLogFile(log.File, options.LogPath, tuning, place.TempLog)) {
    log.Output = LogFileOutput(log.File);
    log.ToFile = true;
  } else {
    log.Errno = log.File.Errno;
  }
}

// The first of the log's two ends: a log file's writing thread, if it has
// one, replaces the old log while the load releases its file image.
void StartEndingLog(SessionLog& log, bool whole) {
  log.Ending = true;
  if (log.ToFile) {
    StartClosingLogFile(log.File, whole);
  } else if (log.Output.Write != nullptr && !whole) {
    log.Errno = EPIPE;  // the callback refused a block
  }
}

// Also after a load that ended by an exception: a log file that was being
// written is not whole, and the old one stays.
void FinishEndingLog(SessionLog& log) {
  if (!log.Ending && log.ToFile) StartClosingLogFile(log.File, false);
  if (log.ToFile) log.Errno = FinishClosingLogFile(log.File);
  if (log.OwnsBuffer) std::free(log.Buffer);
}

// The details, read in the load's walk: damage found only there makes the
// load damaged too; memory that ran out while they were gathered fails it.
void KeepDetails(const EngineOutcome& walked, MemoryBudget& budget, SessionOutcome& outcome) {
  if (outcome.Scene == nullptr) return;
  if (budget.Exhausted) {
    ReleaseSessionScene(outcome.Scene, outcome.Whole, budget);
    outcome.Error = kErrorNoMemory;
  } else if (walked.DetailsDamaged && outcome.Error == kErrorNone) {
    outcome.Error = kErrorDamaged;
  }
}

// The walk and what follows it; the log is left being closed, for
// FinishEndingLog.
void Walk(const uint8_t* image, uint32_t size, const char* name, const LoadOptions& options,
          const SessionPlace& place, MemoryBudget& budget, SessionLog& log, SessionOutcome& outcome,
          FileImage* ownedImage) {
  EngineRun run{image, size, name, log.Output, log.Buffer, &budget, place.Warnings,
                options.WholeScene ? &outcome.Whole : nullptr, ownedImage};
  EngineOutcome walked = RunLoad(run);
  StartEndingLog(log, walked.LogWhole);
  outcome.Scene = walked.Scene;
  outcome.Error = walked.Error;
  KeepDetails(walked, budget, outcome);
}

}  // namespace

SessionOutcome RunLoadSession(const LoadSource& source, const LoadOptions& options, const SessionPlace& place) {
  SessionOutcome outcome{};
  MemoryBudget budget{options.MemoryLimit, 0, false, nullptr, (options.IoTuning & kIoPrefault) != 0};
  FileImage image{};
  const uint8_t* bytes = source.Bytes;
  uint32_t size = source.Size;
  const char* name = options.SourceName != nullptr ? options.SourceName : "";
  if (source.FromFile) {
    outcome.Error = ReadInputFile(source.Path, budget, image, (options.IoTuning & kIoReadInParts) != 0);
    if (outcome.Error != kErrorNone) return outcome;
    bytes = image.Bytes;
    size = image.Size;
    name = source.Path;
  }
  SessionLog log;
  OpenLog(options, place, log);
  try {
    Walk(bytes, size, name, options, place, budget, log, outcome, source.FromFile ? &image : nullptr);
  } catch (const std::bad_alloc&) {  // a warning's text or list could not grow
    EndPrefaulting(budget);  // before any block goes
    ReleaseSessionScene(outcome.Scene, outcome.Whole, budget);
    outcome.Error = kErrorNoMemory;
  }
  // The file image goes while a log file's writing thread replaces the old log.
  ReleaseInputFile(budget, image);
  EndPrefaulting(budget);
  FinishEndingLog(log);
  outcome.LogErrno = log.Errno;
  return outcome;
}

void ReleaseSessionScene(meshpeek::Scene*& scene, WholeScene*& whole, MemoryBudget& budget) {
  ReleaseWholeScene(whole, budget);
  if (scene != nullptr) ReleaseScene(scene);
  whole = nullptr;
  scene = nullptr;
}

}  // namespace meshpeek
