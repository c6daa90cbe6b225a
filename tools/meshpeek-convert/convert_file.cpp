#include "convert_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "command_line.h"
#include "standard_input.h"

namespace meshpeek::convert {

namespace {

// Loads `input` ("-": standard input); `readError` the errno of standard
// input that could not be read whole (EFBIG beyond the cap), else 0.
meshpeek::LoadResult LoadInput(const std::string& input, meshpeek::LoadOptions load, uint64_t& bytesRead,
                               int& readError) {
  if (input != "-") {
    struct stat info;
    bytesRead = ::stat(input.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? uint64_t(info.st_size) : 0;
    return meshpeek::LoadFile(input.c_str(), load);
  }
  // Within the loader's cap, as every tool reads standard input.
  meshpeek::tools::BoundedInput bytes = meshpeek::tools::ReadBounded(0, meshpeek::tools::StandardInputCap());
  bytesRead = bytes.Size;
  if (!bytes.Ok()) {
    meshpeek::LoadResult refused;
    refused.Error = bytes.Errno != 0 ? meshpeek::kErrorCannotRead : meshpeek::kErrorNoMemory;
    readError = bytes.Errno != 0 ? bytes.Errno : bytes.TooLarge ? EFBIG : ENOMEM;
    return refused;
  }
  load.SourceName = "-";
  return meshpeek::LoadMemory(bytes.Data.get(), bytes.Size, load);
}

void Line(Outcome& outcome, const std::string& text) { outcome.Messages += "meshpeek-convert: " + text + "\n"; }

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

Outcome ConvertModelFile(const FileRequest& request, const ConvertOptions& options, NameRegistry& names,
                         meshpeek::images::DecodeAllowance* allowance) {
  Outcome outcome;
  meshpeek::LoadOptions load{};
  load.WholeScene = true;
  if (request.OneLoad) load.IoTuning = meshpeek::kIoTuningAll;
  uint64_t bytes = 0;
  int readError = 0;
  meshpeek::LoadResult result = LoadInput(request.Input, load, bytes, readError);
  std::string name = meshpeek::tools::InputName(request.Input);
  if (result.Scene == nullptr || result.Error == meshpeek::kErrorNot3DS) {
    std::string why = result.Message();
    if (readError != 0) {
      why += std::string(" (") + std::strerror(readError) + ")";
    } else if (request.Input != "-" &&
               (result.Error == meshpeek::kErrorCannotOpen || result.Error == meshpeek::kErrorCannotRead)) {
      std::FILE* probe = std::fopen(request.Input.c_str(), "rb");
      if (probe == nullptr) why += std::string(" (") + std::strerror(errno) + ")";
      else std::fclose(probe);
    }
    Line(outcome, name + ": " + why);
    outcome.Status = 1;
    return outcome;
  }
  if (result.Error != 0) {
    Line(outcome, "warning: " + name + ": " + result.Message());
    for (const meshpeek::Warning& w : result.Warnings) {
      char where[64];
      std::snprintf(where, sizeof where, " (chunk %04X at offset %u)", unsigned(w.ChunkId()), unsigned(w.ChunkOffset));
      Line(outcome, "warning: " + w.Text + where);
    }
    if (request.Strict) {
      Line(outcome, name + ": not converted (--strict)");
      outcome.Status = 1;
      return outcome;
    }
    Line(outcome, "converting what was read");
    outcome.Status = 6;
  }
  ConvertOptions given = options;
  given.Gltf.ModelPath = request.Input;
  Model model{*result.Scene, result.Whole, request.Input, bytes};
  Job job{model, given, request.Output, names, allowance};
  outcome.Written.Format = request.As->Name;
  std::string error;
  if (!request.As->Write(job, outcome.Written, error)) {
    int writeError = errno;
    // The writers tell the system's reason in words only; a stdio write may
    // have lost its errno: ReaderWentAway then asks the pipe itself.
    if (request.Output == "-" && (EndsWith(error, std::strerror(EPIPE)) || meshpeek::tools::ReaderWentAway(writeError))) {
      outcome.Quiet = true;  // the reader has gone (| head): quietly
      return outcome;
    }
    Line(outcome, "cannot write " + error);
    outcome.Status = 1;
    return outcome;
  }
  if (outcome.Written.OwnText.empty()) TellNotHeld(*request.As, model, options.Gltf.MeshPose, outcome.Written);
  if (result.Whole == nullptr)
    Tell(outcome.Written, "whole-scene", "", "the file's materials and smoothing groups could not be read (out of memory): left out");
  return outcome;
}

}  // namespace meshpeek::convert
