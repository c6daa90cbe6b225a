// The process-wide entry points: one error code and one log choice for the
// whole process, over the same engine as the load API.
#include "load3ds.h"

#include <string>

#include "../scene/finalise.h"
#include "../system/input_file.h"
#include "../system/log_file.h"
#include "load_engine.h"

namespace l3ds {

namespace {

// The state behind Load3DS, Free3DS, GetError3DS and SetLogFile3DS; each
// load has its own context besides.
struct ProcessLoader {
  uint32_t ErrorCode = 0;
  std::string LogPath = "3dsload.log";
  int LogErrno = 0;
  char LogBuffer[kLogBufferBytes];
};

ProcessLoader& Process() {
  static ProcessLoader process;
  return process;
}

}  // namespace

bool Load3DS(Scene*& scene, const char* fileName) {
  ProcessLoader& process = Process();
  if (process.ErrorCode != 0) return false;
  process.LogErrno = 0;
  MemoryBudget budget{};
  FileImage image;
  process.ErrorCode = ReadInputFile(fileName, budget, image);
  if (process.ErrorCode != 0) return false;

  LogFile file;
  EngineRun run{image.Bytes, image.Size, fileName, LogOutput{}, process.LogBuffer, &budget, nullptr};
  bool logged = !process.LogPath.empty();
  if (logged && OpenLogFile(file, process.LogPath.c_str())) {
    run.Log = LogFileOutput(file);
  } else if (logged) {
    process.LogErrno = file.Errno;
    logged = false;
  }
  EngineOutcome outcome = RunLoad(run);
  // The file image goes while the new log replaces the old one.
  if (logged) StartClosingLogFile(file, outcome.LogWhole);
  ReleaseInputFile(budget, image);
  EndPrefaulting(budget);
  if (logged) process.LogErrno = FinishClosingLogFile(file);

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

}  // namespace l3ds
