// The process-wide entry points: one error code and one log choice for the
// whole process, over the same engine as the load API.
#include "meshpeek/load3ds.h"

#include <string>

#include "../platform/log_file.h"
#include "../scene/finalise.h"
#include "../text/log.h"
#include "load_session.h"

namespace meshpeek {

namespace {

// The state behind Load3DS, Free3DS, GetError3DS and SetLogFile3DS; each
// load has its own context besides.
struct ProcessLoader {
  uint32_t ErrorCode = 0;
  std::string LogPath = "3dsload.log";
  uint32_t IoTuning = 0;
  int LogErrno = 0;
  char LogBuffer[kLogBufferBytes];
};

// The new file of the log a Load3DS is writing, for RemoveUnfinishedLog3DS.
// Initialised as the program starts (no guard a signal handler could meet).
constinit TempLogSlot UnfinishedLog{};

ProcessLoader& Process() {
  static ProcessLoader process;
  return process;
}

}  // namespace

bool Load3DS(Scene*& scene, const char* fileName) {
  ProcessLoader& process = Process();
  if (process.ErrorCode != 0) return false;
  LoadOptions options{};
  options.LogPath = process.LogPath.c_str();
  options.IoTuning = process.IoTuning;
  SessionPlace place{process.LogBuffer, nullptr, &UnfinishedLog};
  SessionOutcome outcome = RunLoadSession(LoadSource{true, fileName, nullptr, 0}, options, place);
  process.LogErrno = outcome.LogErrno;
  process.ErrorCode = outcome.Error;
  if (outcome.Scene != nullptr) scene = outcome.Scene;
  return process.ErrorCode == 0;
}

bool Free3DS(Scene*& scene) {
  ProcessLoader& process = Process();
  if (process.ErrorCode != 0) return false;
  if (scene == nullptr) {
    process.ErrorCode = kErrorCannotFree;
    return false;
  }
  ReleaseScene(scene);
  scene = nullptr;
  return true;
}

uint32_t GetError3DS() {
  ProcessLoader& process = Process();
  uint32_t code = process.ErrorCode;
  process.ErrorCode = 0;
  return code;
}

const char* ErrorText3DS(uint32_t code) {
  switch (code) {
    case kErrorEmptyFileName: return "Filename is empty!";
    case kErrorCannotOpen: return "Can't open .3DS file!";
    case kErrorCannotRead: return "Can't read .3DS file!";
    case kErrorNoMemory: return "Not enough memory available to load .3DS file!";
    case kErrorNot3DS: return "Not a 3DS file or corrupted file!";
    case kErrorDamaged: return "Fatal error in .3DS file!";
    case kErrorCannotFree: return "Can't free up 3DS structure!";
    default: return "Unknown error!";
  }
}

void SetLogFile3DS(const char* path) { Process().LogPath = path ? path : ""; }

int LogError3DS() { return Process().LogErrno; }

void SetIoTuning3DS(uint32_t bits) { Process().IoTuning = bits; }

void RemoveUnfinishedLog3DS() { RemoveTempLog(UnfinishedLog); }

}  // namespace meshpeek
