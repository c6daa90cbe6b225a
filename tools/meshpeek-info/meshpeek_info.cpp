// meshpeek-info FILE|FOLDER... [--json]: what each .3DS file holds, for people.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "info.h"
#include "memory_failure.h"
#include "model_files.h"
#include "output_file.h"
#include "parallel_for.h"

namespace {

const char kUsage[] =
    "usage: meshpeek-info [--json] [--textures DIR] [--jobs N] FILE|FOLDER|-... [-o OUT.txt|OUT.json]\n"
    "       meshpeek-info --version | --help\n";
const char kHelp[] =
    "Sums up each .3DS file: counts (objects, vertices, faces, materials, maps\n"
    "found beside it or missing, cameras, lights, nodes, frames), the box and\n"
    "size in each axis of the vertices its faces use (as stored, the file's\n"
    "axes, Z up), with a hint when the scene is much taller in Y than in Z\n"
    "(perhaps written Y-up: then give --up y to meshpeek-gltf and\n"
    "meshpeek-render), its master scale, every load warning with its chunk's\n"
    "offset and path, and the load's time. Folders are searched recursively\n"
    "for .3ds files in any letter case; - reads one file from standard input.\n"
    "\n"
    "Options:\n"
    "  --json            one JSON document: {\"files\": [...]}, the same fields\n"
    "  --textures DIR    also look for maps in DIR (repeatable), after the file's folder\n"
    "  --jobs N          load N files at once (default: the cores); the output keeps their order\n"
    "  -o, --output OUT  write to OUT (.txt, or .json with --json) instead of standard output\n"
    "  --                what follows is FILE, even if it begins with -\n"
    "  --help, -h, --version\n"
    "\n"
    "Exit status: 0 when every file was loaded (a damaged one, loaded as far\n"
    "as it was whole, counts: its warnings say so); 1 when one could not be\n"
    "loaded or read (the file and the reason on standard error); 2 on a usage\n"
    "error.\n";

struct Arguments {
  bool Json = false;
  std::vector<std::string> Inputs, TextureDirs;
  std::string Output;  // -o; "" for standard output
  unsigned Jobs = 0;   // --jobs; 0: the cores
};

int UsageError(const std::string& what) {
  std::fprintf(stderr, "meshpeek-info: %s\n%s", what.c_str(), kUsage);
  return 2;
}

// Reads the command line into `a`; -1 when it is good, else the exit status.
int Parse(int argc, char** argv, Arguments& a) {
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (optionsDone || arg == "-" || arg.empty() || arg[0] != '-') {
      a.Inputs.push_back(arg);
    } else if (arg == "--") {
      optionsDone = true;
    } else if (arg == "--json") {
      a.Json = true;
    } else if (arg == "--textures") {
      if (!value(v)) return UsageError("--textures needs a folder");
      a.TextureDirs.push_back(v);
    } else if (arg == "--jobs") {
      char* end = nullptr;
      long jobs = value(v) ? std::strtol(v.c_str(), &end, 10) : 0;
      if (v.empty() || *end != '\0' || jobs < 1 || jobs > 1024) return UsageError("--jobs needs a whole number from 1 to 1024");
      a.Jobs = unsigned(jobs);
    } else if (arg == "-o" || arg == "--output") {
      if (!value(a.Output)) return UsageError("-o needs a file name");
    } else if (arg == "--help" || arg == "-h") {
      return meshpeek::tools::PrintOut("meshpeek-info", std::string(kUsage) + kHelp);
    } else if (arg == "--version") {
      return meshpeek::tools::PrintOut("meshpeek-info", std::string("meshpeek-info ") + MESHPEEK_VERSION + "\n");
    } else {
      return UsageError("unknown option '" + arg + "' (see meshpeek-info --help)");
    }
  }
  if (a.Inputs.empty()) return UsageError("no FILE given");
  if (!a.Output.empty()) {
    std::string problem = meshpeek::tools::ExtensionProblem(a.Output, {a.Json ? ".json" : ".txt"});
    if (!problem.empty()) return UsageError(problem);
  }
  return -1;
}

// Writes `text` whole to `fd`; false with errno when it could not.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    done += size_t(written);
  }
  return true;
}

// The summaries of `files` into `fd`, loaded N at once and written in their
// order as they become ready; the exit status (0, 1 when one could not be
// loaded, or when the output failed: said on standard error, unless its
// reader went away, which ends the output quietly).
int Summarise(const Arguments& a, const std::vector<std::string>& files, int fd, const std::string& outputName,
              int status, bool& outputFailed) {
  meshpeek::json::JsonOut out{fd};
  if (a.Json) {
    meshpeek::json::BeginObject(out, meshpeek::json::kMultiline);
    meshpeek::json::Key(out, "files");
    meshpeek::json::BeginArray(out, meshpeek::json::kMultiline);
  }
  unsigned jobs = a.Jobs != 0 ? a.Jobs : meshpeek::tools::CoreCount();
  // Batches of a few per thread: memory holds a bounded number of summaries.
  size_t step = std::max<size_t>(1, 4 * size_t(jobs));
  for (size_t first = 0; first < files.size(); first += step) {
    size_t count = std::min(step, files.size() - first);
    std::vector<meshpeek::info::FileInfo> infos(count);
    std::vector<char> outOfMemory(count, 0);
    meshpeek::tools::ParallelFor(count, jobs, [&](size_t k) {
      // Out of memory on one file: that file named with the reason, the others still summed up.
      outOfMemory[k] = meshpeek::tools::ExitOnMemoryFailure("meshpeek-info", files[first + k], 1, [&] {
        infos[k] = meshpeek::info::InspectFile(files[first + k], a.TextureDirs);
        return 0;
      }) != 0;
    });
    for (size_t k = 0; k < count; ++k) {
      const meshpeek::info::FileInfo& info = infos[k];
      if (outOfMemory[k]) {
        status = 1;
        continue;
      }
      if (!info.Loaded) {
        std::fprintf(stderr, "meshpeek-info: %s: %s\n", meshpeek::tools::InputName(files[first + k]).c_str(),
                     info.Error.c_str());
        status = 1;
      }
      if (a.Json) {
        meshpeek::info::WriteInfoJson(out, info);
        continue;
      }
      if (!WriteAll(fd, meshpeek::info::InfoText(info))) {
        if (fd == 1 && meshpeek::tools::ReaderWentAway(errno)) return status;  // the reader has gone (| head): quietly
        std::fprintf(stderr, "meshpeek-info: cannot write %s: %s\n", outputName.c_str(), std::strerror(errno));
        outputFailed = true;
        return 1;
      }
    }
  }
  if (a.Json) {
    meshpeek::json::EndArray(out);
    meshpeek::json::EndObject(out);
    if (!meshpeek::json::Finish(out)) {
      if (fd == 1 && meshpeek::tools::ReaderWentAway(out.FailedErrno)) return status;
      std::fprintf(stderr, "meshpeek-info: cannot write %s: %s\n", outputName.c_str(), std::strerror(out.FailedErrno));
      outputFailed = true;
      return 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  meshpeek::tools::QuietBrokenPipe();  // a closed pipe (| head) ends the output quietly, in Summarise
  meshpeek::tools::CommandLine line = meshpeek::tools::ReadCommandLine(
      "meshpeek-info", argc, argv, {{"--textures", "--jobs", "-o", "--output"}, {"--json", "--help", "-h", "--version"}});
  if (!line.Problem.empty()) return UsageError(line.Problem);
  std::vector<char*> words = line.Argv();
  Arguments a;
  int parsed = Parse(int(line.Words.size()), words.data(), a);
  if (parsed >= 0) return parsed;
  std::vector<std::string> errors;
  std::vector<std::string> files = meshpeek::tools::CollectModelFiles(a.Inputs, errors);
  int status = errors.empty() ? 0 : 1;
  for (const std::string& e : errors) std::fprintf(stderr, "meshpeek-info: %s\n", e.c_str());
  bool outputFailed = false;
  if (a.Output.empty() || a.Output == "-") return Summarise(a, files, 1, "standard output", status, outputFailed);
  // Into the file -o names, through the safe output writer (never half a file).
  meshpeek::tools::OutputFile file;
  std::string error;
  if (!meshpeek::tools::OpenOutput(file, a.Output)) {
    meshpeek::tools::CloseOutput(file, error);
    std::fprintf(stderr, "meshpeek-info: cannot write %s\n", error.c_str());
    return 1;
  }
  status = Summarise(a, files, file.Fd, a.Output, status, outputFailed);
  if (outputFailed) {
    meshpeek::tools::AbandonOutput(file);  // the file stays as it was
    return 1;
  }
  if (!meshpeek::tools::CloseOutput(file, error)) {
    std::fprintf(stderr, "meshpeek-info: cannot write %s\n", error.c_str());
    return 1;
  }
  return status;
}
