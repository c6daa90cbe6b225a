// Writing a log file the safe way: into a new file beside it, renamed over it
// once the log is whole, so that readers see the whole old log or the whole
// new one, and a link, FIFO, directory or device of the log's name is never
// opened, followed or replaced.
#pragma once

#include <atomic>
#include <cstddef>

namespace meshpeek {

struct LogFileWriter;
struct OldLogDropper;

// What a log file may do beside the load; both off: the loading thread
// writes every block itself, and no call about the page cache is made.
struct LogFileTuning {
  bool WriterThread;  // blocks are written by a thread of the file's own while the load fills the next
  // The old log's cached pages are dropped by a thread of their own, and the
  // new log's writeback is started as it is written (Linux only).
  bool CacheControl;
};

// The new file of the log being written, for a signal handler to remove:
// Set while the new file exists under Path, from its creation until it was
// renamed or removed. A path too long for Path is not recorded.
struct TempLogSlot {
  char Path[4096];
  std::atomic<bool> Set;
};

struct LogFile {
  int Fd;          // the new file's descriptor; -1 when none is open
  char* Path;      // the log's path (owned)
  char* TempPath;  // the new file beside it (owned)
  int Errno;       // the first failure; 0 while all is well
  LogFileWriter* Writer;  // the thread that writes handed blocks, once one was handed; owned
  bool Replacing;  // a log was at the path when the new file was opened
  OldLogDropper* Dropper;  // the thread that drops the old log's cache, while it runs; owned
  LogFileTuning Tuning;
  TempLogSlot* Slot;  // where the new file is recorded; nullptr: nowhere
};

// Creates the new file for a log at `path` (mode 0644 less the umask),
// recorded in `slot` unless that is nullptr. Returns false, with
// `file.Errno` set, when `path` exists and is not a regular file (ELOOP for
// a symbolic link, EISDIR for a directory, EEXIST for anything else), is a
// regular file nobody may write (EACCES), or the new file cannot be created.
bool OpenLogFile(LogFile& file, const char* path, LogFileTuning tuning, TempLogSlot* slot);

// Removes the new file recorded in `slot`, if any; async-signal-safe, for
// a handler of a signal that ends the process. The old log stays.
void RemoveTempLog(TempLogSlot& slot);

// The LogOutput writer of an open LogFile (`target`): false on a write error.
bool WriteLogFile(void* target, const char* bytes, size_t length);

// The LogOutput's Hand and Settle of an open LogFile: a block handed is
// written by a thread of the file's own while the load fills the other
// buffer, in the order handed; the file stays the load's alone, and its
// bytes and errors are those WriteLogFile gives. When no thread or second
// buffer can be had, the block is written at once.
char* HandLogFileBlock(void* target, char* filled, size_t length);
bool SettleLogFile(void* target);

// The whole LogOutput of an open LogFile: with Hand and Settle when its
// tuning has WriterThread, else only Write.
struct LogOutput;
LogOutput LogFileOutput(LogFile& file);

// Ends the log, once every block is written: when `whole` and every write
// succeeded, the new file replaces the log; otherwise it is removed and the
// old log stays. In two steps, so that the caller can release what it no
// longer needs while the replacement is under way: the writing thread, if
// there is one, closes and renames the file (the rename waits for the file
// system to free the old log's blocks), and `file` is not to be touched
// until FinishClosingLogFile, which waits for it and returns 0 when the log
// was replaced, else the errno of the failure. Without a writing thread the
// first step does it all.
void StartClosingLogFile(LogFile& file, bool whole);
int FinishClosingLogFile(LogFile& file);

}  // namespace meshpeek
