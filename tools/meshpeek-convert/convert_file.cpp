#include "convert_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace meshpeek::convert {

namespace {

meshpeek::LoadResult LoadInput(const std::string& input, meshpeek::LoadOptions load, uint64_t& bytesRead) {
  if (input != "-") {
    struct stat info;
    bytesRead = ::stat(input.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? uint64_t(info.st_size) : 0;
    return meshpeek::LoadFile(input.c_str(), load);
  }
  std::vector<char> bytes;
  char block[1 << 16];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, stdin)) > 0) bytes.insert(bytes.end(), block, block + n);
  load.SourceName = "-";
  bytesRead = bytes.size();
  return meshpeek::LoadMemory(bytes.data(), bytes.size(), load);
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
  meshpeek::LoadResult result = LoadInput(request.Input, load, bytes);
  if (result.Scene == nullptr || result.Error == meshpeek::kErrorNot3DS) {
    std::string why = result.Message();
    if (result.Error == meshpeek::kErrorCannotOpen || result.Error == meshpeek::kErrorCannotRead) {
      std::FILE* probe = std::fopen(request.Input.c_str(), "rb");
      if (probe == nullptr) why += std::string(" (") + std::strerror(errno) + ")";
      else std::fclose(probe);
    }
    Line(outcome, request.Input + ": " + why);
    outcome.Status = 1;
    return outcome;
  }
  if (result.Error != 0) {
    Line(outcome, "warning: " + request.Input + ": " + result.Message());
    for (const meshpeek::Warning& w : result.Warnings) {
      char where[64];
      std::snprintf(where, sizeof where, " (chunk %04X at offset %u)", unsigned(w.ChunkId()), unsigned(w.ChunkOffset));
      Line(outcome, "warning: " + w.Text + where);
    }
    if (request.Strict) {
      Line(outcome, request.Input + ": not converted (--strict)");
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
    if (request.Output == "-" && EndsWith(error, std::strerror(EPIPE))) {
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
