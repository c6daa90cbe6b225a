// The load API for programs: load from a file or from memory, any number of
// loads at once on different threads, each with its own options, and a result
// that owns its scene and holds the error and the warnings as data.
//
//   meshpeek::LoadOptions options{};           // zero means default: no log, no limit
//   meshpeek::LoadResult result = meshpeek::LoadFile("model.3ds", options);
//   if (result.Scene == nullptr) { ... result.Error, result.Message() ... }
//   for (const meshpeek::Warning& w : result.Warnings) { ... w.Text, w.ChunkOffset ... }
//   // the scene is released with `result`
//
// The functions Load3DS, Free3DS, GetError3DS and SetLogFile3DS keep their
// own discipline (one process-wide error code and log choice); these do not
// touch it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export.h"
#include "warning.h"  // Warning: damage found in the file
#include "scene3ds.h"

namespace meshpeek {

struct WholeScene;  // everything else a file holds; see details.h

// Receives the log's bytes in order, in blocks of up to 1 MiB. Returning
// false drops the rest of the log (the load goes on unchanged).
using LogSink = bool (*)(void* context, const char* bytes, size_t length);

// The operating-system tuning a load may use, as bits of
// LoadOptions::IoTuning. None is used by default: the load then starts no
// thread, faults no memory in ahead and makes no call about the page cache;
// it reads the file with plain reads and writes its log itself. Each bit
// changes how fast a load runs, never what it gives (scene, warnings, log
// bytes, error code). A bit the system cannot honour is left unused.
enum IoTuningBits : uint32_t {
  // A regular file from 1 MiB on is read by up to eight threads, each
  // reading its own part into memory fresh from the system.
  kIoReadInParts = 1u << 0,
  // A log file's blocks are written by a thread of their own while the load
  // fills the next, and that thread closes and renames the file while the
  // load releases its memory.
  kIoLogWriterThread = 1u << 1,
  // A helper thread faults in big blocks that the load is about to fill
  // (Linux's MADV_POPULATE_WRITE).
  kIoPrefault = 1u << 2,
  // When a log file replaces an old one: a thread drops the old log's
  // cached pages, and the new log's writeback is started as it is written
  // (Linux's cachestat, posix_fadvise and sync_file_range).
  kIoCacheControl = 1u << 3,
  kIoTuningAll = kIoReadInParts | kIoLogWriterThread | kIoPrefault | kIoCacheControl,
};

// Options of one load. A zero-initialised record (`LoadOptions options{};`)
// is the default; fields added later keep 0 as "as before".
struct LoadOptions {
  // Where the log goes: nowhere when both are null. LogPath is written the
  // safe way: into a new file beside it, renamed over it when the load ends;
  // a LogPath that exists and is not a regular file is never opened.
  const char* LogPath;
  LogSink LogCallback;  // takes precedence over LogPath
  void* LogCallbackContext;
  // Bytes the load may take from the heap (file image, records, arrays,
  // working memory; not the log's buffer); 0 for no limit. Past it the load
  // fails with code 4 and hands out no scene.
  uint64_t MemoryLimit;
  // Also read everything the scene's records leave out (LoadResult::Whole).
  bool WholeScene;
  // The file name the log's header shows for LoadMemory (LoadFile shows its
  // path); nullptr: empty.
  const char* SourceName;
  // IoTuningBits the load may use; 0: none (see IoTuningBits).
  uint32_t IoTuning;
};

// The outcome of one load. Owns its scene (and whole-scene records), which
// its destructor releases; movable, not copyable.
struct L3DS_API LoadResult {
  meshpeek::Scene* Scene = nullptr;           // nullptr for codes 1 to 4
  WholeScene* Whole = nullptr;       // with LoadOptions::WholeScene and a scene
  uint32_t Error = 0;                // 0, or a code of load3ds.h (6: damaged, see Warnings)
  std::vector<Warning> Warnings;     // the same whether a log is written or not
  int LogErrno = 0;                  // why the log could not be written whole; 0 when it was, or none was wanted

  const char* Message() const;       // ErrorText3DS(Error), "" for 0
  bool Ok() const { return Error == 0; }

  LoadResult() = default;
  LoadResult(const LoadResult&) = delete;
  LoadResult& operator=(const LoadResult&) = delete;
  LoadResult(LoadResult&& other) noexcept;
  LoadResult& operator=(LoadResult&& other) noexcept;
  ~LoadResult();
};

// Loads the .3DS file at `path`. Never throws for anything the file or the
// system does; safe to call from any number of threads at once.
L3DS_API LoadResult LoadFile(const char* path, const LoadOptions& options = LoadOptions{});

// Loads a .3DS file from `size` bytes at `bytes` (not copied, not kept after
// the call). Code 4 when `size` is 4 GiB or more. Thread-safe like LoadFile.
L3DS_API LoadResult LoadMemory(const void* bytes, size_t size, const LoadOptions& options = LoadOptions{});

}  // namespace meshpeek
