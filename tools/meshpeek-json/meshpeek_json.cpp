// meshpeek-json: loads .3DS files and prints the scene each gives as a JSON
// document on standard output.
//
//   meshpeek-json [--log] [--full [--normals] [--frame N] [--up z|y]] [--compact] FILE
//   meshpeek-json [--full ...] [--jobs N] FILE|FOLDER...     ("-" for FILE reads standard input)
//   meshpeek-json --version | --help
//
// One FILE gives one document, laid out on many lines (one line with
// --compact). Several, or a folder (searched for .3ds files in any letter
// case), give one compact document per line (JSON Lines), in the order of
// the arguments, loaded on N threads (--jobs, default: the
// cores) and written as they become ready, so that memory holds at most N
// documents. --full adds the whole scene and the geometry ("FieldOfView" per
// camera, "Nodes", maps' "Resolved"); --normals adds "Normals" to every
// object, --frame N evaluates the nodes' "WorldMatrix" at frame N (a real
// number; the start frame without it); --up z|y writes the nodes'
// "WorldMatrix" and "BoundingBox" in a Y-up world as meshpeek-gltf does (z:
// the file's Z up turned to Y up; y: the file's axes as stored) and says
// which in "UpAxis"; --textures DIR also looks for maps in DIR. All imply
// --full.
//
// Exit status: 0 when every load succeeded, 1 when one failed (its document
// then holds the error and whatever scene the load handed out), 2 on a usage
// error, 3 when standard output could not be written. Every failure says on
// standard error what went wrong; a reader that goes away early (| head)
// ends the output quietly, with the status of the loads so far.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "geometry_json.h"
#include "json_out.h"
#include "meshpeek/meshpeek.h"
#include "memory_failure.h"
#include "model_files.h"
#include "output_file.h"
#include "parallel_for.h"
#include "scene_json.h"
#include "input_load.h"
#include "whole_json.h"

namespace {

constexpr int kStatusLoaded = 0;
constexpr int kStatusLoadFailed = 1;
constexpr int kStatusUsage = 2;
constexpr int kStatusOutputFailed = 3;

constexpr char kUsage[] =
    "usage: meshpeek-json [--log] [--full [--normals] [--frame N] [--up z|y] [--textures DIR]] [--compact] FILE [-o OUT.json]\n"
    "       meshpeek-json [--full ...] [--jobs N] FILE|FOLDER... [-o OUT.jsonl]   (one document per line; - reads standard input)\n"
    "       meshpeek-json --version | --help\n";
constexpr char kVersionLine[] = "meshpeek-json " MESHPEEK_VERSION "\n";
constexpr char kStandardInput[] = "-";

struct Arguments {
  std::vector<std::string> Inputs;  // as given: files, folders, "-"
  std::vector<const char*> Files;   // the files: Inputs with folders searched (into FoundFiles)
  std::vector<std::string> FoundFiles;
  bool FolderFailed = false;        // a folder could not be listed or held no .3ds file
  bool WriteLog = false;
  bool Full = false;             // --full: also the whole scene's fields
  bool Normals = false;          // --normals
  std::optional<double> Frame;   // --frame N
  const char* UpAxis = nullptr;  // --up z|y; nullptr: the scene's convention, as without it
  std::vector<std::string> TextureDirs;  // --textures DIR, repeatable
  bool Compact = false;          // --compact
  unsigned Jobs = 0;             // --jobs N; 0: the cores
  const char* Output = nullptr;  // -o OUT: the documents go there instead of standard output
  int OutputFd = 1;              // where they go
  std::string OutputName = "standard output";  // for messages
  bool Help = false;
  bool Version = false;
  const char* Unknown = nullptr;  // the first option whose value is wrong
  std::string Problem;            // what ReadCommandLine found wrong (an unknown option, a missing value)
};

// The value of an option that takes one: argv[i + 1], consumed.
const char* OptionValue(int argc, char** argv, int& i) { return i + 1 < argc ? argv[++i] : nullptr; }

bool ParseFrame(const char* text, std::optional<double>& frame) {
  char* end = nullptr;
  double value = text ? std::strtod(text, &end) : NAN;
  if (text == nullptr || end == text || *end != '\0' || !std::isfinite(value)) return false;
  frame = value;
  return true;
}

bool ParseJobs(const char* text, unsigned& jobs) {
  char* end = nullptr;
  long value = text ? std::strtol(text, &end, 10) : 0;
  if (text == nullptr || end == text || *end != '\0' || value < 1 || value > 1024) return false;
  jobs = unsigned(value);
  return true;
}

// FILEs, options before "--" only, so that any file name can be given.
Arguments ParseArguments(int argc, char** argv) {
  Arguments args;
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    bool option = !optionsDone && arg[0] == '-' && arg[1] != '\0';
    bool valid = true;
    if (!option) {
      args.Inputs.push_back(arg);
    } else if (std::strcmp(arg, "--") == 0) {
      optionsDone = true;
    } else if (std::strcmp(arg, "--log") == 0) {
      args.WriteLog = true;
    } else if (std::strcmp(arg, "--full") == 0) {
      args.Full = true;
    } else if (std::strcmp(arg, "--normals") == 0) {
      args.Full = args.Normals = true;
    } else if (std::strcmp(arg, "--frame") == 0) {
      args.Full = true;
      valid = ParseFrame(OptionValue(argc, argv, i), args.Frame);
    } else if (std::strcmp(arg, "--up") == 0) {
      args.Full = true;
      const char* up = OptionValue(argc, argv, i);
      valid = up != nullptr && (std::strcmp(up, "z") == 0 || std::strcmp(up, "y") == 0);
      if (valid) args.UpAxis = up;
    } else if (std::strcmp(arg, "--textures") == 0) {
      args.Full = true;
      const char* dir = OptionValue(argc, argv, i);
      valid = dir != nullptr;
      if (valid) args.TextureDirs.push_back(dir);
    } else if (std::strcmp(arg, "--compact") == 0) {
      args.Compact = true;
    } else if (std::strcmp(arg, "-o") == 0 || std::strcmp(arg, "--output") == 0) {
      args.Output = OptionValue(argc, argv, i);
      valid = args.Output != nullptr;
    } else if (std::strcmp(arg, "--jobs") == 0) {
      valid = ParseJobs(OptionValue(argc, argv, i), args.Jobs);
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      args.Help = true;
    } else if (std::strcmp(arg, "--version") == 0) {
      args.Version = true;
    } else {
      valid = false;
    }
    if (!valid && args.Unknown == nullptr) args.Unknown = arg;
  }
  return args;
}

// What is wrong with -o: one document is JSON (.json), several JSON Lines
// (.jsonl or .ndjson); "" when nothing is.
std::string OutputProblem(const Arguments& args) {
  if (args.Output == nullptr) return "";
  bool lines = args.Inputs.size() > 1 || meshpeek::tools::IsBatch(args.Inputs);
  return lines ? meshpeek::tools::ExtensionProblem(args.Output, {".jsonl", ".ndjson"})
               : meshpeek::tools::ExtensionProblem(args.Output, {".json"});
}

// Says on standard error what is wrong with the command line, followed by
// the usage lines; false when nothing is.
bool ReportUsageError(const Arguments& args) {
  if (!args.Problem.empty()) {
    std::fprintf(stderr, "meshpeek-json: %s\n", args.Problem.c_str());
  } else if (args.Unknown != nullptr) {
    std::fprintf(stderr, "meshpeek-json: bad value for %s\n", args.Unknown);
  } else if (args.Inputs.empty() && !args.Help && !args.Version) {
    std::fputs("meshpeek-json: no FILE given\n", stderr);
  } else if (args.WriteLog && (args.Files.size() > 1 || meshpeek::tools::IsBatch(args.Inputs))) {
    std::fputs("meshpeek-json: --log takes one FILE only (every load would write 3dsload.log)\n", stderr);
  } else if (!OutputProblem(args).empty()) {
    std::fprintf(stderr, "meshpeek-json: %s\n", OutputProblem(args).c_str());
  } else {
    return false;
  }
  std::fputs(kUsage, stderr);
  return true;
}

// Writes `text` to standard output and flushes it; on failure says why on
// standard error.
bool PrintOut(const char* text) {
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return true;
  if (meshpeek::tools::ReaderWentAway(errno)) return true;  // | head: quietly
  std::fprintf(stderr, "meshpeek-json: cannot write standard output: %s\n", std::strerror(errno));
  return false;
}

bool IsDirectory(const char* path) {
  struct stat info;
  return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The load of one FILE, with why a file could not be opened or read.
struct Loaded {
  meshpeek::LoadResult Result;
  int SystemError = 0;  // errno of a file that could not be opened or read; 0 when there is none
};

Loaded LoadInput(const char* file, const Arguments& args) {
  bool standardInput = std::strcmp(file, kStandardInput) == 0;
  meshpeek::LoadOptions options{};
  options.LogPath = args.WriteLog ? "3dsload.log" : nullptr;  // without --log the loader formats nothing
  options.WholeScene = args.Full;
  options.IoTuning = meshpeek::kIoTuningAll;  // big files, one load at a time: the loader's threads pay
  meshpeek::tools::InputLoad load = meshpeek::tools::LoadInput(file, options);
  Loaded loaded;
  loaded.Result = std::move(load.Result);
  if (standardInput) {  // why it could not be read whole, if so
    loaded.SystemError = load.InputError;
    return loaded;
  }
  uint32_t error = loaded.Result.Error;
  if (error >= meshpeek::kErrorCannotOpen && error <= meshpeek::kErrorNoMemory) {
    loaded.SystemError = load.LoadErrno;
    // A directory opens; the loader refuses it after a call that succeeded.
    if (error == meshpeek::kErrorCannotOpen && IsDirectory(file)) loaded.SystemError = EISDIR;
  }
  return loaded;
}

// What goes to standard error for a load: "meshpeek-json: FILE: message
// (system's reason)" when it failed, and why its log could not be written.
std::string FailureText(const char* file, const Loaded& loaded) {
  char text[2048];
  std::string all;
  const char* name = std::strcmp(file, kStandardInput) == 0 ? "standard input" : file;
  if (file[0] == '\0') name = "(empty file name)";
  if (!loaded.Result.Ok()) {
    const char* message = meshpeek::ErrorText3DS(loaded.Result.Error);
    if (loaded.SystemError != 0) {
      std::snprintf(text, sizeof text, "meshpeek-json: %s: %s (%s)\n", name, message,
                    std::strerror(loaded.SystemError));
    } else {
      std::snprintf(text, sizeof text, "meshpeek-json: %s: %s\n", name, message);
    }
    all += text;
  }
  if (loaded.Result.LogErrno != 0) {
    std::snprintf(text, sizeof text, "meshpeek-json: cannot write 3dsload.log: %s\n",
                  std::strerror(loaded.Result.LogErrno));
    all += text;
  }
  return all;
}

// The document of one load into `out`.
void WriteDocument(meshpeek::json::JsonOut& out, const char* file, const Loaded& loaded, const Arguments& args) {
  const meshpeek::LoadResult& r = loaded.Result;
  const meshpeek::WholeScene none = {};
  const meshpeek::WholeScene* whole = args.Full ? (r.Whole ? r.Whole : &none) : nullptr;
  std::optional<meshpeek::json::GeometryJson> geometry;
  if (args.Full && r.Scene != nullptr) {
    geometry = meshpeek::json::PrepareGeometryJson(*r.Scene, whole, file, args.Frame.value_or(r.Scene->StartFrame),
                                           args.Normals, args.TextureDirs);
    if (args.UpAxis != nullptr) geometry->UpAxis = args.UpAxis;
  }
  meshpeek::json::WriteSceneDocument(out, file, r.Scene, r.Error, whole, geometry ? &*geometry : nullptr);
}

void ReportOutputFailure(const meshpeek::json::JsonOut& out, const Arguments& args) {
  if (out.FailedErrno != 0) {
    std::fprintf(stderr, "meshpeek-json: cannot write %s: %s\n", args.OutputName.c_str(), std::strerror(out.FailedErrno));
  } else {
    std::fprintf(stderr, "meshpeek-json: cannot write %s\n", args.OutputName.c_str());
  }
}

int RunOne(const char* file, const Arguments& args) {
  Loaded loaded = LoadInput(file, args);
  meshpeek::json::JsonOut out{args.OutputFd};
  out.Compact = args.Compact;
  WriteDocument(out, file, loaded, args);
  bool written = meshpeek::json::Finish(out);
  bool ok = loaded.Result.Ok();
  std::fputs(FailureText(file, loaded).c_str(), stderr);
  if (!written && args.OutputFd == 1 && meshpeek::tools::ReaderWentAway(out.FailedErrno))
    return ok ? kStatusLoaded : kStatusLoadFailed;  // | head: quietly
  if (!written) {
    ReportOutputFailure(out, args);
    return kStatusOutputFailed;
  }
  return ok ? kStatusLoaded : kStatusLoadFailed;
}

// A batch: the calls of a ParallelFor take the files in order and make their
// documents; whichever call finds the next document to write ready writes
// it, and every ready one after it, so that documents leave in the order of
// the arguments as soon as they and all before them are made. A call waits
// while it would run more than four times `jobs` documents ahead of the
// writing, so memory holds a bounded number of documents whatever the
// batch's length. The calls meet on atomic flags, and wake each other only
// when one waits: small files are made faster than a lock could be passed
// around.
struct Batch {
  const Arguments* Args;
  size_t Window;                       // documents made but not yet written, at most
  std::vector<std::string> Documents;  // the document of each file, once made
  std::vector<std::string> Failures;   // what goes to standard error for it
  std::vector<char> Failed;            // the load failed
  std::unique_ptr<std::atomic<uint8_t>[]> Ready;  // the file's slots above are filled
  std::atomic<size_t> NextToWrite{0};  // SIZE_MAX once the output failed
  std::atomic<bool> Writing{false};    // a call is writing documents out
  // Writer buffers given back by finished calls, for the next ones: fresh
  // memory for each document would be page faults, which threads take in turn.
  std::mutex SpareLock;
  std::vector<std::unique_ptr<char[]>> SpareBuffers;
  bool AnyFailed = false;              // a load failed (read and written by the writing call only)
  bool ReaderGone = false;             // the output failed because its reader went away (likewise)
};

// Writes `text` to standard output; false when it could not be written
// (then said on standard error, unless the reader went away).
bool WriteAll(const std::string& text, const Arguments& args, bool& readerGone) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t written = ::write(args.OutputFd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && args.OutputFd == 1 && meshpeek::tools::ReaderWentAway(errno))
      return !(readerGone = true);  // | head: quietly
    if (written <= 0) {
      std::fprintf(stderr, "meshpeek-json: cannot write %s: %s\n", args.OutputName.c_str(),
                   std::strerror(written < 0 ? errno : EIO));
      return false;
    }
    done += size_t(written);
  }
  return true;
}

// Writes the ready documents from NextToWrite on, unless another call is at
// it. A document made while that call finishes is seen by one of the two:
// the maker sets Ready before it tries Writing, the writer clears Writing
// before it looks at Ready once more (both sequentially consistent).
void WriteReady(Batch& batch) {
  size_t count = batch.Documents.size();
  while (!batch.Writing.exchange(true)) {
    size_t index = batch.NextToWrite.load();
    for (; index < count && batch.Ready[index].load() != 0; ++index) {
      std::string document, failure;
      document.swap(batch.Documents[index]);
      failure.swap(batch.Failures[index]);
      batch.AnyFailed = batch.AnyFailed || batch.Failed[index];
      if (!failure.empty()) std::fputs(failure.c_str(), stderr);
      if (!WriteAll(document, *batch.Args, batch.ReaderGone)) {  // the other calls stop at their next file
        index = SIZE_MAX;
        break;
      }
      batch.NextToWrite.store(index + 1);
      batch.NextToWrite.notify_all();
    }
    if (index == SIZE_MAX) {
      batch.NextToWrite.store(SIZE_MAX);
      batch.NextToWrite.notify_all();
    }
    batch.Writing.store(false);
    if (index >= count || batch.Ready[index].load() == 0) return;
  }
}

// The document of a file whose document could not be made for want of
// memory: the scene's document of a failed load, code 4.
std::string MemoryFailureDocument(const char* file) {
  std::string document;
  meshpeek::json::JsonOut out{-1};
  out.Text = &document;
  out.Compact = true;
  meshpeek::json::WriteSceneDocument(out, file, nullptr, meshpeek::kErrorNoMemory, nullptr, nullptr);
  meshpeek::json::Finish(out);
  return document;
}

// The document of file `index`, made into its slots and written when its turn has come.
std::unique_ptr<char[]> TakeBuffer(Batch& batch) {
  std::lock_guard<std::mutex> hold(batch.SpareLock);
  if (batch.SpareBuffers.empty()) return std::unique_ptr<char[]>(new char[meshpeek::json::kBufferSize]);
  std::unique_ptr<char[]> buffer = std::move(batch.SpareBuffers.back());
  batch.SpareBuffers.pop_back();
  return buffer;
}

void GiveBack(Batch& batch, std::unique_ptr<char[]> buffer) {
  std::lock_guard<std::mutex> hold(batch.SpareLock);
  batch.SpareBuffers.push_back(std::move(buffer));
}

void MakeDocument(Batch& batch, size_t index) {
  const char* file = batch.Args->Files[index];
  for (size_t next; (next = batch.NextToWrite.load()) != SIZE_MAX && index >= next + batch.Window;)
    batch.NextToWrite.wait(next);
  if (batch.NextToWrite.load() == SIZE_MAX) return;  // the output failed
  Loaded loaded;
  std::string document, failure;
  try {
    loaded = LoadInput(file, *batch.Args);
    meshpeek::json::JsonOut out{-1, TakeBuffer(batch)};
    out.Text = &document;
    out.Compact = true;
    WriteDocument(out, file, loaded, *batch.Args);
    meshpeek::json::Finish(out);
    GiveBack(batch, std::move(out.Buffer));
    failure = FailureText(file, loaded);
  } catch (const std::exception& e) {
    // Out of memory after the load: this file fails, named, and the batch
    // goes on (its slot must be filled, or the calls after it would wait).
    if (!meshpeek::tools::IsMemoryFailure(e)) throw;
    loaded = Loaded{};
    loaded.Result.Error = meshpeek::kErrorNoMemory;
    document = MemoryFailureDocument(file);
    failure = meshpeek::tools::MemoryFailureLine("meshpeek-json", file, e);
  }
  // The slots of `index` are this call's until Ready says otherwise.
  batch.Failures[index] = std::move(failure);
  batch.Failed[index] = !loaded.Result.Ok();
  loaded = Loaded{};  // the scene goes before the document waits its turn
  batch.Documents[index] = std::move(document);
  batch.Ready[index].store(1);
  WriteReady(batch);
}

int RunBatch(const Arguments& args) {
  size_t count = args.Files.size();
  unsigned jobs = args.Jobs != 0 ? args.Jobs : meshpeek::tools::CoreCount();
  if (jobs > count) jobs = unsigned(count);
  Batch batch;
  batch.Args = &args;
  batch.Window = 4 * size_t(jobs);
  batch.Documents.resize(count);
  batch.Failures.resize(count);
  batch.Failed.assign(count, 0);
  batch.Ready.reset(new std::atomic<uint8_t>[count]);
  for (size_t i = 0; i < count; ++i) batch.Ready[i].store(0, std::memory_order_relaxed);
  meshpeek::tools::ParallelFor(count, jobs, [&](size_t index) { MakeDocument(batch, index); });
  if (batch.NextToWrite.load() == SIZE_MAX && !batch.ReaderGone) return kStatusOutputFailed;
  return batch.AnyFailed ? kStatusLoadFailed : kStatusLoaded;
}

// The loads and their documents, once the command line is known good.
int Run(const Arguments& args) {
  if (!meshpeek::tools::IsBatch(args.Inputs)) {
    const char* file = args.Files[0];
    return meshpeek::tools::ExitOnMemoryFailure("meshpeek-json", std::strcmp(file, kStandardInput) == 0 ? "standard input" : file,
                                        kStatusLoadFailed, [&] { return RunOne(file, args); });
  }
  if (args.Files.empty()) return kStatusLoadFailed;  // folders without .3ds files, said before
  int status = RunBatch(args);
  return status == kStatusLoaded && args.FolderFailed ? kStatusLoadFailed : status;
}

// The documents into the file -o names, through the safe output writer: a
// reader sees the old file or the whole new one, never half of it.
int RunIntoFile(Arguments& args) {
  meshpeek::tools::OutputFile file;
  std::string error;
  if (!meshpeek::tools::OpenOutput(file, args.Output)) {
    meshpeek::tools::CloseOutput(file, error);
    std::fprintf(stderr, "meshpeek-json: cannot write %s\n", error.c_str());
    return kStatusOutputFailed;
  }
  args.OutputFd = file.Fd;
  args.OutputName = args.Output;
  int status = Run(args);
  if (status == kStatusOutputFailed) {
    meshpeek::tools::AbandonOutput(file);
    return status;
  }
  if (!meshpeek::tools::CloseOutput(file, error)) {
    std::fprintf(stderr, "meshpeek-json: cannot write %s\n", error.c_str());
    return kStatusOutputFailed;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away early (`| head`) ends the output quietly, not the
  // process by SIGPIPE.
  meshpeek::tools::QuietBrokenPipe();

  meshpeek::tools::CommandLine line = meshpeek::tools::ReadCommandLine(
      "meshpeek-json", argc, argv,
      {{"--frame", "--up", "--textures", "-o", "--output", "--jobs"},
       {"--log", "--full", "--normals", "--compact", "--help", "-h", "--version"}});
  std::vector<char*> words = line.Argv();
  Arguments args = ParseArguments(int(line.Words.size()), words.data());
  args.Problem = line.Problem;
  if (ReportUsageError(args)) return kStatusUsage;
  if (args.Help) return PrintOut(kUsage) ? kStatusLoaded : kStatusOutputFailed;
  if (args.Version) return PrintOut(kVersionLine) ? kStatusLoaded : kStatusOutputFailed;
  std::vector<std::string> folderErrors;
  args.FoundFiles = meshpeek::tools::CollectModelFiles(args.Inputs, folderErrors);
  for (const std::string& file : args.FoundFiles) args.Files.push_back(file.c_str());
  for (const std::string& e : folderErrors) std::fprintf(stderr, "meshpeek-json: %s\n", e.c_str());
  args.FolderFailed = !folderErrors.empty();
  if (args.Output != nullptr && std::strcmp(args.Output, "-") != 0) return RunIntoFile(args);
  return Run(args);
}
