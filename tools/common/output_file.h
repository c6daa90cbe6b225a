// The tools' one way of writing an output file, so that a reader of OUT
// never sees half a file:
//
//   meshpeek::tools::OutputFile out;
//   if (OpenOutput(out, "scene.glb")) WriteOutput(out, bytes, size);
//   if (!CloseOutput(out, error)) ...   // error: "scene.glb: No space left on device"
//
// The bytes go to a new file beside OUT (".OUT.XXXXXXXX.tmp", created
// exclusively, never through a symbolic link, with the mode 0666 less the
// umask), which is renamed over OUT once it is whole and removed on any
// failure, and also when SIGINT, SIGTERM or SIGHUP ends the process (when
// the signal's action was the default one: a handler of the program's, such
// as Python's, is left alone). An OUT that exists and is not a regular file
// (/dev/null, a terminal, a FIFO, /dev/stdout) is written directly instead,
// and "-" is standard output.
#pragma once

#include <cstddef>
#include <string>

namespace meshpeek::tools {

struct OutputFile {
  std::string Path;       // OUT as given
  std::string Temporary;  // the file renamed over OUT at the end; empty when OUT is written directly
  int Fd = -1;
  bool OwnsFd = false;    // false for standard output, which stays open
  int Errno = 0;          // the first failure; the rest of the output is dropped
  int Slot = -1;          // the temporary's place among the paths removed on a signal; -1 for none

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // An output never closed is abandoned: its temporary file is removed.
  ~OutputFile();
};

// Starts writing `path` ("-" for standard output). False (with out.Errno)
// when it cannot be created; CloseOutput then tells why.
bool OpenOutput(OutputFile& out, const std::string& path);

// OpenOutput for a regular OUT, through the temporary file named `temporary`
// (beside `path`), which must not exist: false (EEXIST) when anything is
// there, a symbolic link too, which is never followed. OpenOutput draws
// random names until one is free.
bool OpenOutputThrough(OutputFile& out, const std::string& path, const std::string& temporary);

// Appends `size` bytes; false once any write failed.
bool WriteOutput(OutputFile& out, const void* data, size_t size);

// Ends the output: the temporary file is closed and renamed over OUT, or,
// after any failure, removed (OUT is then as it was). Returns false with
// `error` = "PATH: reason" when the output was not written whole.
bool CloseOutput(OutputFile& out, std::string& error);

// Ends the output without keeping it: the temporary is removed, OUT left as
// it was (a device or FIFO keeps what was streamed to it).
void AbandonOutput(OutputFile& out);

// `size` bytes at `data` as the whole file `path`, as above.
bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string& error);

// The number of temporary files that a signal would remove now (for tests).
int LiveTemporaryCount();

}  // namespace meshpeek::tools
