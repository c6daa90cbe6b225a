// meshpeek-json: loads one .3DS file and prints the scene it gives as one
// JSON document on standard output.
//
//   meshpeek-json [--log] [--full [--normals] [--frame N]] FILE   ("-" for FILE reads standard input)
//   meshpeek-json --version | --help
//
// --full adds the whole scene and the geometry ("FieldOfView" per camera,
// "Nodes", maps' "Resolved"); --normals adds "Normals" to every object,
// --frame N evaluates the nodes' "WorldMatrix" at frame N (a real number;
// the start frame without it). Both imply --full.
//
// Exit status: 0 when the load succeeded, 1 when it failed (the document then
// holds the error and whatever scene the load handed out), 2 on a usage
// error, 3 when standard output could not be written. Every failure says on
// standard error what went wrong.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "geometry_json.h"
#include "json_out.h"
#include "loader3ds.h"
#include "scene_json.h"
#include "whole_json.h"

namespace {

constexpr int kStatusLoaded = 0;
constexpr int kStatusLoadFailed = 1;
constexpr int kStatusUsage = 2;
constexpr int kStatusOutputFailed = 3;

constexpr char kUsage[] =
    "Usage: meshpeek-json [--log] FILE   (FILE - reads standard input)\n"
    "       meshpeek-json --version | --help\n";
constexpr char kVersionLine[] = "meshpeek-json " MESHPEEK_VERSION "\n";
constexpr char kStandardInput[] = "-";

struct Arguments {
  const char* File = nullptr;
  bool WriteLog = false;
  bool Full = false;  // --full: also the whole scene's fields
  bool Normals = false;              // --normals
  std::optional<double> Frame;       // --frame N
  bool Help = false;
  bool Version = false;
  const char* Unknown = nullptr;  // the first option we do not know
  const char* Extra = nullptr;    // the first argument after FILE
};

// One FILE, options before "--" only, so that any file name can be given.
Arguments ParseArguments(int argc, char** argv) {
  Arguments args;
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    bool option = !optionsDone && arg[0] == '-' && arg[1] != '\0';
    if (!option) {
      if (args.File == nullptr) args.File = arg;
      else if (args.Extra == nullptr) args.Extra = arg;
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
      char* end = nullptr;
      double frame = i + 1 < argc ? std::strtod(argv[i + 1], &end) : NAN;
      if (end == nullptr || end == argv[i + 1] || *end != '\0' || !std::isfinite(frame)) {
        if (args.Unknown == nullptr) args.Unknown = arg;
      } else {
        args.Frame = frame;
        ++i;
      }
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      args.Help = true;
    } else if (std::strcmp(arg, "--version") == 0) {
      args.Version = true;
    } else if (args.Unknown == nullptr) {
      args.Unknown = arg;
    }
  }
  return args;
}

// Says on standard error what is wrong with the command line, followed by
// the usage lines; false when nothing is.
bool ReportUsageError(const Arguments& args) {
  if (args.Unknown != nullptr) {
    std::fprintf(stderr, "meshpeek-json: unknown option: %s\n", args.Unknown);
  } else if (args.Extra != nullptr) {
    std::fprintf(stderr, "meshpeek-json: one FILE only, but also got: %s\n", args.Extra);
  } else if (args.File == nullptr && !args.Help && !args.Version) {
    std::fputs("meshpeek-json: no FILE given\n", stderr);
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
  std::fprintf(stderr, "meshpeek-json: cannot write standard output: %s\n", std::strerror(errno));
  return false;
}

struct LoadOutcome {
  l3ds::Scene* Scene = nullptr;
  bool Loaded = false;
  uint32_t Error = l3ds::kErrorNone;
  int SystemError = 0;  // errno of a file that could not be opened or read; 0 when there is none
};

// Loads the .3DS file on standard input. For now it goes through the device
// file, which the loader opens like any file: a regular file redirected to
// standard input loads, a pipe reaches the loader as an empty file.
bool LoadStandardInput(l3ds::Scene*& scene) { return l3ds::Load3DS(scene, "/dev/stdin"); }

bool IsDirectory(const char* path) {
  struct stat info;
  return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Loads `file`, or standard input for "-".
LoadOutcome LoadInput(const char* file) {
  bool standardInput = std::strcmp(file, kStandardInput) == 0;
  LoadOutcome outcome;
  errno = 0;
  outcome.Loaded = standardInput ? LoadStandardInput(outcome.Scene) : l3ds::Load3DS(outcome.Scene, file);
  // The loader stops at the system call that failed (only close and free
  // follow it), so errno still says why a file could not be opened or read.
  int afterLoad = errno;
  // The error must be fetched before Free3DS will release a failed load's scene.
  outcome.Error = outcome.Loaded ? l3ds::kErrorNone : l3ds::GetError3DS();
  if (outcome.Error >= l3ds::kErrorCannotOpen && outcome.Error <= l3ds::kErrorNoMemory) {
    outcome.SystemError = afterLoad;
    // A directory opens; the loader refuses it after a call that succeeded.
    if (afterLoad == 0 && outcome.Error == l3ds::kErrorCannotOpen && !standardInput && IsDirectory(file)) {
      outcome.SystemError = EISDIR;
    }
  }
  return outcome;
}

// "meshpeek-json: FILE: message (system's reason)" on standard error.
void ReportLoadFailure(const char* file, const LoadOutcome& outcome) {
  const char* name = std::strcmp(file, kStandardInput) == 0 ? "standard input" : file;
  if (file[0] == '\0') name = "(empty file name)";
  if (outcome.SystemError != 0) {
    std::fprintf(stderr, "meshpeek-json: %s: %s (%s)\n", name, l3ds::ErrorText3DS(outcome.Error),
                 std::strerror(outcome.SystemError));
  } else {
    std::fprintf(stderr, "meshpeek-json: %s: %s\n", name, l3ds::ErrorText3DS(outcome.Error));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away early (`| head`) is a failed write, not the end of
  // the process: exit status 3 and a message instead of death by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);

  Arguments args = ParseArguments(argc, argv);
  if (ReportUsageError(args)) return kStatusUsage;
  if (args.Help) return PrintOut(kUsage) ? kStatusLoaded : kStatusOutputFailed;
  if (args.Version) return PrintOut(kVersionLine) ? kStatusLoaded : kStatusOutputFailed;

  // Without --log the loader formats nothing; with it, it writes its usual log.
  if (!args.WriteLog) l3ds::SetLogFile3DS(nullptr);
  LoadOutcome outcome;
  mpjson::FullLoad full;
  if (args.Full) {
    full = mpjson::LoadFull(args.File);
    outcome.Scene = full.Scene;
    outcome.Loaded = full.Loaded;
    outcome.Error = full.Error;
  } else {
    outcome = LoadInput(args.File);
  }
  const l3ds::WholeScene none = {};
  const l3ds::WholeScene* whole = args.Full ? (full.Whole ? full.Whole : &none) : nullptr;

  mpjson::JsonOut out{1};
  std::optional<mpjson::GeometryJson> geometry;
  if (args.Full && outcome.Scene != nullptr)
    geometry = mpjson::PrepareGeometryJson(*outcome.Scene, whole, args.File,
                                           args.Frame.value_or(outcome.Scene->StartFrame), args.Normals);
  mpjson::WriteSceneDocument(out, args.File, outcome.Scene, outcome.Error, whole, geometry ? &*geometry : nullptr);
  bool written = mpjson::Finish(out);
  if (args.Full) {
    mpjson::ReleaseFull(full);
  } else if (outcome.Scene != nullptr) {
    l3ds::Free3DS(outcome.Scene);
  }

  if (!outcome.Loaded) ReportLoadFailure(args.File, outcome);
  if (!written) {
    if (out.FailedErrno != 0) {
      std::fprintf(stderr, "meshpeek-json: cannot write standard output: %s\n", std::strerror(out.FailedErrno));
    } else {
      std::fputs("meshpeek-json: cannot write standard output\n", stderr);
    }
    return kStatusOutputFailed;
  }
  return outcome.Loaded ? kStatusLoaded : kStatusLoadFailed;
}
