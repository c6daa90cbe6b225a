#include "load_api.h"

#include <errno.h>

#include <cstdlib>
#include <new>

#include "../scene/finalise.h"
#include "../system/input_file.h"
#include "../system/log_file.h"
#include "../whole/whole_reader.h"
#include "load3ds.h"
#include "load_engine.h"

namespace l3ds {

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
struct LogChoice {
  LogOutput Output{};
  char* Buffer = nullptr;
  CallbackTarget Callback{};
  LogFile File{-1, nullptr, nullptr, 0, nullptr, false, nullptr};
  bool ToFile = false;
  bool Ending = false;  // StartEndingLog was called
  int Errno = 0;
};

void ChooseLog(const LoadOptions& options, LogChoice& log) {
  if (options.LogCallback == nullptr && (options.LogPath == nullptr || options.LogPath[0] == '\0')) return;
  log.Buffer = static_cast<char*>(std::malloc(kLogBufferBytes));
  if (log.Buffer == nullptr) {
    log.Errno = ENOMEM;
    return;
  }
  if (options.LogCallback != nullptr) {
    log.Callback = {options.LogCallback, options.LogCallbackContext};
    log.Output = {WriteToCallback, &log.Callback, nullptr, nullptr};
  } else if (OpenLogFile(log.File, options.LogPath)) {
    log.Output = LogFileOutput(log.File);
    log.ToFile = true;
  } else {
    log.Errno = log.File.Errno;
  }
}

// Ends the log in two steps: a log file replaces the old one while the load
// reads the whole scene and releases its file image.
void StartEndingLog(LogChoice& log, bool whole) {
  log.Ending = true;
  if (log.ToFile) {
    StartClosingLogFile(log.File, whole);
  } else if (log.Output.Write != nullptr && !whole) {
    log.Errno = EPIPE;  // the callback refused a block
  }
}

// Also after a load that ended by an exception: a log file that was being
// written is not whole, and the old one stays.
void FinishEndingLog(LogChoice& log) {
  if (!log.Ending && log.ToFile) StartClosingLogFile(log.File, false);
  if (log.ToFile) log.Errno = FinishClosingLogFile(log.File);
  std::free(log.Buffer);
}

// The details, read in the load's walk: damage found only there makes the
// load damaged too; memory that ran out while they were gathered fails it.
void KeepDetails(const EngineOutcome& outcome, MemoryBudget& budget, LoadResult& result) {
  if (result.Scene == nullptr) return;
  if (budget.Exhausted) {
    ReleaseWholeScene(result.Whole, budget);
    result.Whole = nullptr;
    ReleaseScene(result.Scene);
    result.Scene = nullptr;
    result.Error = kErrorNoMemory;
  } else if (outcome.DetailsDamaged && result.Error == kErrorNone) {
    result.Error = kErrorDamaged;
  }
}

// The load; its log is left being closed, for FinishEndingLog.
void Run(const uint8_t* image, uint32_t size, const char* name, const LoadOptions& options, MemoryBudget& budget,
         LogChoice& log, LoadResult& result) {
  ChooseLog(options, log);
  EngineRun run{image, size, name, log.Output, log.Buffer, &budget, &result.Warnings,
                options.WholeScene ? &result.Whole : nullptr};
  EngineOutcome outcome = RunLoad(run);
  StartEndingLog(log, outcome.LogWhole);
  result.Scene = outcome.Scene;
  result.Error = outcome.Error;
  KeepDetails(outcome, budget, result);
}

void Release(LoadResult& result) {
  MemoryBudget unlimited{};
  ReleaseWholeScene(result.Whole, unlimited);
  if (result.Scene != nullptr) ReleaseScene(result.Scene);
  result.Whole = nullptr;
  result.Scene = nullptr;
}

}  // namespace

const char* LoadResult::Message() const { return Error == kErrorNone ? "" : ErrorText3DS(Error); }

LoadResult::LoadResult(LoadResult&& other) noexcept
    : Scene(other.Scene), Whole(other.Whole), Error(other.Error), Warnings(std::move(other.Warnings)),
      LogErrno(other.LogErrno) {
  other.Scene = nullptr;
  other.Whole = nullptr;
}

LoadResult& LoadResult::operator=(LoadResult&& other) noexcept {
  if (this == &other) return *this;
  Release(*this);
  Scene = other.Scene;
  Whole = other.Whole;
  Error = other.Error;
  Warnings = std::move(other.Warnings);
  LogErrno = other.LogErrno;
  other.Scene = nullptr;
  other.Whole = nullptr;
  return *this;
}

LoadResult::~LoadResult() { Release(*this); }

LoadResult LoadFile(const char* path, const LoadOptions& options) {
  LoadResult result;
  MemoryBudget budget{options.MemoryLimit, 0, false, nullptr};
  FileImage image;
  result.Error = ReadInputFile(path, budget, image);
  if (result.Error != kErrorNone) return result;
  LogChoice log;
  try {
    Run(image.Bytes, image.Size, path, options, budget, log, result);
  } catch (const std::bad_alloc&) {  // a warning's text or list could not grow
    Release(result);
    result.Error = kErrorNoMemory;
  }
  ReleaseInputFile(budget, image);
  EndPrefaulting(budget);
  FinishEndingLog(log);
  result.LogErrno = log.Errno;
  return result;
}

LoadResult LoadMemory(const void* bytes, size_t size, const LoadOptions& options) {
  LoadResult result;
  if (size > UINT32_MAX || (bytes == nullptr && size != 0)) {
    result.Error = kErrorNoMemory;
    return result;
  }
  MemoryBudget budget{options.MemoryLimit, 0, false, nullptr};
  const char* name = options.SourceName != nullptr ? options.SourceName : "";
  LogChoice log;
  try {
    Run(static_cast<const uint8_t*>(bytes), uint32_t(size), name, options, budget, log, result);
  } catch (const std::bad_alloc&) {
    Release(result);
    result.Error = kErrorNoMemory;
  }
  EndPrefaulting(budget);
  FinishEndingLog(log);
  result.LogErrno = log.Errno;
  return result;
}

}  // namespace l3ds
