// Writing a scene as a .3DS file: the scene's records (scene3ds.h) and, when
// given, its details (details.h), so that loading what was written gives the
// same scene and details back.
//
//   meshpeek::LoadOptions load{};
//   load.WholeScene = true;
//   meshpeek::LoadResult in = meshpeek::LoadFile("damaged.3ds", load);
//   meshpeek::SaveResult out = meshpeek::SaveFile("repaired.3ds", *in.Scene, in.Whole);
//   if (!out.Ok()) { ... out.Message ... }
//   for (const meshpeek::SaveNote& note : out.Notes) { ... what was cut ... }
//
// A scene does not need to come from a load: any Scene whose index arrays,
// counts and links are consistent (as scene3ds.h describes them) can be
// written, with `whole` nullptr or a WholeScene whose arrays match the
// scene's counts. Where the scene and its details disagree, the details'
// value is written (they keep names in full, and empty where the scene
// shows "$DUMMY$"), so that the reload gives both back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export.h"
#include "scene3ds.h"

namespace meshpeek {

struct WholeScene;  // see details.h

// Options of one save. A zero-initialised record is the default; fields
// added later keep 0 as "as before".
struct SaveOptions {
  // Bytes the save may take from the heap for the file image; 0 for no
  // limit. Past it the save fails with kSaveNoMemory and writes nothing.
  uint64_t MemoryLimit;
  // The image of the file the scene and details were loaded from (LoadMemory's
  // bytes, or the file's), for the one thing the details keep only as a place
  // in it: the payload of procedural map data (WholeProcedural). nullptr:
  // that data is written as as many zero bytes, with a note.
  const void* SourceImage;
  uint64_t SourceSize;
};

// SaveResult::Error values.
enum SaveError : uint32_t {
  kSaveOk = 0,
  kSaveBadScene = 1,   // the scene's counts, arrays or links are inconsistent
  kSaveTooBig = 2,     // the file would reach 4 GiB (a chunk's length is 32 bits)
  kSaveNoMemory = 3,   // the memory limit or the heap ran out
  kSaveCannotWrite = 4 // SaveFile: the file could not be written (see Message)
};

// Something the format could not hold as given, and what was written
// instead (the saved view's camera name cut to its 11 bytes, a list beyond
// 65,535 entries cut, a key count fixed to the keys held ...). Names are
// written in full: the format's names end at their zero byte.
struct SaveNote {
  std::string Kind;  // a short word: "name-cut", "list-cut", "count-fixed", "keys-not-kept", "nodes-dropped",
                     // "data-lost", "type-made" (docs/writing.md lists them)
  std::string Name;  // the record it concerns, may be empty
  std::string Text;  // one line of English
};

struct L3DS_API SaveResult {
  std::vector<uint8_t> Bytes;   // SaveMemory: the file's bytes; empty for SaveFile and on failure
  uint32_t Error = kSaveOk;
  std::string Message;          // "" when Error is kSaveOk
  std::vector<SaveNote> Notes;  // what was cut or changed to fit the format
  int Errno = 0;                // kSaveCannotWrite: the system's reason (an errno value); 0 otherwise
  bool Ok() const { return Error == kSaveOk; }
};

// Writes `scene` (and `whole`, which may be nullptr: then only what the
// scene's records hold) as the bytes of a .3DS file. Never throws for
// anything the scene holds; the scene is only read.
L3DS_API SaveResult SaveMemory(const Scene& scene, const WholeScene* whole, const SaveOptions& options = SaveOptions{});

// Writes the same bytes as SaveMemory to `path`, the safe way: into a new
// file beside it, renamed over it when complete; nothing is left behind on
// failure, and a `path` that exists and is not a regular file is never
// opened.
L3DS_API SaveResult SaveFile(const char* path, const Scene& scene, const WholeScene* whole,
                             const SaveOptions& options = SaveOptions{});

}  // namespace meshpeek
