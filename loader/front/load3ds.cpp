#include "load3ds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "../chunks/walker.h"
#include "../scene/build.h"
#include "../scene/finalise.h"
#include "error_state.h"
#include "log.h"

namespace l3ds {

uint32_t ErrorCode = 0;

namespace {

struct FileImage {
  uint8_t* Bytes = nullptr;
  uint32_t Size = 0;
};

bool ReadWhole(int fd, uint8_t* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = ::read(fd, bytes + done, size - done);
    if (got <= 0) return false;  // an error, or the file shrank
    done += size_t(got);
  }
  return true;
}

// Steps 3 to 7 of a load: the file into memory, or the code of the failure.
uint32_t ReadFileImage(const char* fileName, FileImage& image) {
  if (fileName == nullptr || fileName[0] == '\0') return kErrorEmptyFileName;
  int fd = ::open(fileName, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kErrorCannotOpen;
  struct stat info;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return kErrorCannotOpen;
  }
  if (info.st_size < 0 || uint64_t(info.st_size) > UINT32_MAX) {  // sizes are 32-bit
    ::close(fd);
    return kErrorNoMemory;
  }
  image.Size = uint32_t(info.st_size);
  image.Bytes = static_cast<uint8_t*>(std::malloc(image.Size ? image.Size : 1));
  if (image.Bytes == nullptr) {
    ::close(fd);
    return kErrorNoMemory;
  }
  bool complete = ReadWhole(fd, image.Bytes, image.Size);
  ::close(fd);
  if (!complete) {
    std::free(image.Bytes);
    return kErrorCannotRead;
  }
  return kErrorNone;
}

// The walk's verdict: code 5 for a file that is not a .3DS file, code 6 for
// damage found anywhere in it.
uint32_t WalkError(const WalkOutcome& outcome) {
  if (outcome.NotMainChunk) return kErrorNot3DS;
  if (outcome.Damaged) return kErrorDamaged;
  return kErrorNone;
}

}  // namespace

bool Load3DS(Scene*& scene, const char* fileName) {
  if (ErrorCode != 0) return false;
  FileImage image;
  ErrorCode = ReadFileImage(fileName, image);
  if (ErrorCode != 0) return false;

  OpenLog(fileName);
  MemoryUsed = 0;
  CurrentScene = NewScene();
  ErrorCode = WalkError(WalkFile(image.Bytes, image.Size));
  BuildIndexes();
  LinkScene();
  EndScenePool();
  CurrentScene->MemoryUsed = MemoryUsed;
  CloseLog();

  std::free(image.Bytes);
  scene = CurrentScene;
  CurrentScene = nullptr;
  return ErrorCode == 0;
}

bool Free3DS(Scene*& scene) {
  if (ErrorCode != 0) return false;
  if (scene == nullptr) {
    ErrorCode = kErrorCannotFree;
    return false;
  }
  ReleaseScene(scene);
  scene = nullptr;
  return true;
}

uint32_t GetError3DS() {
  uint32_t code = ErrorCode;
  ErrorCode = 0;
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

}  // namespace l3ds
