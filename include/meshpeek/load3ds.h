// Loading and releasing scenes, and the loader's error codes.
//
// These functions share one process-wide state (the error code, the log
// choice): call them from one thread at a time. Their error discipline: an
// operation that fails sets the error code and returns false; while the code
// is set, Load3DS and Free3DS refuse to work, until GetError3DS has fetched
// (and cleared) it. For loads on many threads at once, see load_api.h.
#pragma once

#include <cstdint>

#include "export.h"
#include "scene3ds.h"

namespace meshpeek {

// Error codes; ErrorText3DS gives their messages.
enum : uint32_t {
  kErrorNone = 0,
  kErrorEmptyFileName = 1,  // "Filename is empty!"
  kErrorCannotOpen = 2,     // "Can't open .3DS file!"
  kErrorCannotRead = 3,     // "Can't read .3DS file!"
  kErrorNoMemory = 4,       // "Not enough memory available to load .3DS file!"
  kErrorNot3DS = 5,         // "Not a 3DS file or corrupted file!"
  kErrorDamaged = 6,        // "Fatal error in .3DS file!"
  kErrorCannotFree = 7,     // "Can't free up 3DS structure!"
};

// Loads the .3DS file `fileName` into a new Scene and writes the debug log.
// Returns true when the load ended with no error. Refuses (false, nothing
// touched) while an earlier error is pending. Codes 1 to 4 leave `scene`
// unchanged; codes 1 to 3, and 4 when the file itself does not fit in
// memory, write no log, while a load that runs out of memory later writes
// its log with code 4 and releases all it made. Otherwise `scene` receives
// the new scene, also when the load failed (code 5: not a .3DS file; code 6:
// the file is damaged, and the scene holds everything that could be decoded);
// the caller owns it. A scene that `scene` held before is not released: pass
// a nullptr variable.
L3DS_API bool Load3DS(Scene*& scene, const char* fileName);

// Releases `scene` and everything it owns, and sets it to nullptr. Returns
// false without touching anything while an error is pending (so after a
// failed load, GetError3DS comes first), and sets code 7 when `scene` is
// nullptr.
L3DS_API bool Free3DS(Scene*& scene);

// Returns the pending error code (0 when none) and clears it.
L3DS_API uint32_t GetError3DS();

// The message of an error code; "Unknown error!" for 0 and unknown codes.
L3DS_API const char* ErrorText3DS(uint32_t code);

// Chooses where the next loads write their debug log: `path`, or no log at all
// when `path` is nullptr or empty. The default is "3dsload.log" in the current
// directory. Without a log a load does no formatting work and gives the same
// scene, result and error codes. The log is written into a new file beside
// `path` and renamed over it when the load ends; a `path` that exists and is
// not a regular file, or is read-only, is left alone.
L3DS_API void SetLogFile3DS(const char* path);

// Why the latest Load3DS could not write its log whole (an errno value: the
// old log, if any, was then left as it was), or 0 when it was written or no
// log was wanted. Does not touch the error code.
L3DS_API int LogError3DS();

// Chooses the operating-system tuning of the next loads: IoTuningBits of
// load_api.h (such as kIoTuningAll), or 0, the default, for none: a load
// then starts no thread and makes no call about memory or the page cache.
// The scene, the log's bytes and the error codes are the same either way.
L3DS_API void SetIoTuning3DS(uint32_t bits);

// Removes the new log file of a Load3DS under way, if any, so that no
// hidden ".<log's name>.<random>" file stays behind; the old log stays as
// it was. Async-signal-safe: for the handler of a signal that ends the
// program, which then ends it (say, by raising the signal again with its
// default action). The load must not go on afterwards.
L3DS_API void RemoveUnfinishedLog3DS();

}  // namespace meshpeek
