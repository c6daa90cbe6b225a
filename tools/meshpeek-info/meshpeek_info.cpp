// meshpeek-info FILE|FOLDER... [--json]: what each .3DS file holds, for people.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "info.h"
#include "memory_failure.h"
#include "model_files.h"

namespace {

const char kUsage[] = "usage: meshpeek-info [--json] FILE|FOLDER|-...\n       meshpeek-info --version | --help\n";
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
    "  --json      one JSON document: {\"files\": [...]}, the same fields\n"
    "  --          what follows is FILE, even if it begins with -\n"
    "  --help, -h, --version\n"
    "\n"
    "Exit status: 0 when every file was loaded (a damaged one, loaded as far\n"
    "as it was whole, counts: its warnings say so); 1 when one could not be\n"
    "loaded or read (the file and the reason on standard error); 2 on a usage\n"
    "error.\n";

}  // namespace

int main(int argc, char** argv) {
  meshpeek::tools::QuietBrokenPipe();  // a closed pipe (| head) ends the output quietly, below
  bool json = false, optionsDone = false;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsDone || arg == "-" || arg.empty() || arg[0] != '-') {
      inputs.push_back(arg);
    } else if (arg == "--") {
      optionsDone = true;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("meshpeek-info %s\n", MESHPEEK_VERSION);
      return 0;
    } else {
      std::fprintf(stderr, "meshpeek-info: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "meshpeek-info: no FILE given\n%s", kUsage);
    return 2;
  }
  std::vector<std::string> errors;
  std::vector<std::string> files = meshpeek::tools::CollectModelFiles(inputs, errors);
  int status = errors.empty() ? 0 : 1;
  for (const std::string& e : errors) std::fprintf(stderr, "meshpeek-info: %s\n", e.c_str());
  std::string text;
  meshpeek::json::JsonOut out{1};
  if (json) {
    meshpeek::json::BeginObject(out, meshpeek::json::kMultiline);
    meshpeek::json::Key(out, "files");
    meshpeek::json::BeginArray(out, meshpeek::json::kMultiline);
  }
  for (const std::string& file : files) {
    meshpeek::info::FileInfo info;
    // Out of memory on one file: that file named with the reason, the others still summed up.
    int failed = meshpeek::tools::ExitOnMemoryFailure("meshpeek-info", file, 1, [&] {
      info = meshpeek::info::InspectFile(file);
      return 0;
    });
    if (failed != 0) {
      status = 1;
      continue;
    }
    if (!info.Loaded) {
      std::fprintf(stderr, "meshpeek-info: %s: %s\n", meshpeek::tools::InputName(file).c_str(), info.Error.c_str());
      status = 1;
    }
    if (json) {
      meshpeek::info::WriteInfoJson(out, info);
      continue;
    }
    std::string block = meshpeek::info::InfoText(info);
    if (std::fwrite(block.data(), 1, block.size(), stdout) != block.size() || std::fflush(stdout) != 0) {
      if (meshpeek::tools::ReaderWentAway(errno)) return status;  // the reader has gone (| head): quietly
      std::fprintf(stderr, "meshpeek-info: standard output: %s\n", std::strerror(errno));
      return 1;
    }
  }
  if (json) {
    meshpeek::json::EndArray(out);
    meshpeek::json::EndObject(out);
    if (!meshpeek::json::Finish(out)) {
      if (meshpeek::tools::ReaderWentAway(errno)) return status;
      std::fprintf(stderr, "meshpeek-info: standard output: %s\n", std::strerror(errno));
      return 1;
    }
  }
  return status;
}
