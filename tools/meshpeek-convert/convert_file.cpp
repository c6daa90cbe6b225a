#include "convert_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "command_line.h"
#include "standard_input.h"
#ifdef MESHPEEK_CONVERT_GLTF_INPUT
#include "gltf_input.h"
#endif

namespace meshpeek::convert {

namespace {

// Standard input read whole, within the loader's cap, as every tool reads it.
struct StandardInput {
  meshpeek::tools::BoundedInput Bytes;
  int Error = 0;  // the errno of standard input that could not be read whole (EFBIG beyond the cap), else 0
};

StandardInput ReadStandardInput() {
  StandardInput in;
  in.Bytes = meshpeek::tools::ReadBounded(0, meshpeek::tools::StandardInputCap());
  if (!in.Bytes.Ok()) in.Error = in.Bytes.Errno != 0 ? in.Bytes.Errno : in.Bytes.TooLarge ? EFBIG : ENOMEM;
  return in;
}

// Loads `input` ("-": the bytes of standard input in `in`).
meshpeek::LoadResult LoadInput(const std::string& input, const StandardInput& in, meshpeek::LoadOptions load,
                               uint64_t& bytesRead) {
  if (input != "-") {
    struct stat info;
    bytesRead = ::stat(input.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? uint64_t(info.st_size) : 0;
    return meshpeek::LoadFile(input.c_str(), load);
  }
  bytesRead = in.Bytes.Size;
  if (in.Error != 0) {
    meshpeek::LoadResult refused;
    refused.Error = in.Bytes.Errno != 0 ? meshpeek::kErrorCannotRead : meshpeek::kErrorNoMemory;
    return refused;
  }
  load.SourceName = "-";
  return meshpeek::LoadMemory(in.Bytes.Data.get(), in.Bytes.Size, load);
}

void Line(Outcome& outcome, const std::string& text) { outcome.Messages += "meshpeek-convert: " + text + "\n"; }

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// Writes the model as the request's format and tells what was left out.
void WriteModel(const FileRequest& request, const ConvertOptions& given, const Model& model, NameRegistry& names,
                meshpeek::images::DecodeAllowance* allowance, Outcome& outcome) {
  Job job{model, given, request.Output, names, allowance};
  outcome.Written.Format = request.As->Name;
  std::string error;
  if (!request.As->Write(job, outcome.Written, error)) {
    int writeError = errno;
    // The writers tell the system's reason in words only; a stdio write may
    // have lost its errno: ReaderWentAway then asks the pipe itself.
    if (request.Output == "-" && (EndsWith(error, std::strerror(EPIPE)) || meshpeek::tools::ReaderWentAway(writeError))) {
      outcome.Quiet = true;  // the reader has gone (| head): quietly
      return;
    }
    Line(outcome, "cannot write " + error);
    outcome.Status = 1;
    return;
  }
  if (outcome.Written.OwnText.empty()) TellNotHeld(*request.As, model, given.Gltf.MeshPose, outcome.Written);
  if (model.Whole == nullptr)
    Tell(outcome.Written, "whole-scene", "", "the file's materials and smoothing groups could not be read (out of memory): left out");
}

#ifdef MESHPEEK_CONVERT_GLTF_INPUT
// A glTF model as a scene, written as any other input: its up axis and
// scale are applied as it is imported (--up y keeps its axes, --scale is
// metres per file unit as for every output), its notes join the report.
Outcome ConvertGltfFile(const FileRequest& request, const StandardInput& in, const ConvertOptions& options,
                        NameRegistry& names, meshpeek::images::DecodeAllowance* allowance) {
  Outcome outcome;
  meshpeek::gltf_input::ImportOptions import;
  import.KeepAxes = options.Gltf.YUp;
  import.Scale = 1.0 / options.Gltf.Scale;
  meshpeek::gltf_input::ImportResult imported =
      request.Input == "-" ? meshpeek::gltf_input::ImportGltf(in.Bytes.Data.get(), in.Bytes.Size, import)
                           : meshpeek::gltf_input::ImportGltfFile(request.Input, import);
  if (imported.Error != meshpeek::gltf_input::ImportError::kNone) {
    Line(outcome, meshpeek::tools::InputName(request.Input) + ": " + imported.Message);
    outcome.Status = 1;
    return outcome;
  }
  ConvertOptions given = options;
  given.Gltf.ModelPath = request.Input;
  Model model{imported.scene(), imported.whole(), request.Input, 0, true, &imported.Textures};
  WriteModel(request, given, model, names, allowance, outcome);
  for (const meshpeek::gltf_input::ImportNote& note : imported.Notes) Tell(outcome.Written, note.Kind, note.Name, note.Text);
  return outcome;
}
#endif

}  // namespace

bool IsGltfInput(const std::string& input, const uint8_t* standardInput, size_t size) {
  if (input == "-") {
    size_t first = 0;
    while (first < size && (standardInput[first] == ' ' || standardInput[first] == '\n' ||
                            standardInput[first] == '\r' || standardInput[first] == '\t'))
      ++first;
    return (size >= 4 && std::memcmp(standardInput, "glTF", 4) == 0) || (first < size && standardInput[first] == '{');
  }
  std::string lower = Lower(input);
  return EndsWith(lower, ".glb") || EndsWith(lower, ".gltf");
}

Outcome ConvertModelFile(const FileRequest& request, const ConvertOptions& options, NameRegistry& names,
                         meshpeek::images::DecodeAllowance* allowance) {
  Outcome outcome;
  meshpeek::LoadOptions load{};
  load.WholeScene = true;
  if (request.OneLoad) load.IoTuning = meshpeek::kIoTuningAll;
  StandardInput in;
  if (request.Input == "-") in = ReadStandardInput();
  std::string name = meshpeek::tools::InputName(request.Input);
  if (in.Error == 0 && IsGltfInput(request.Input, in.Bytes.Data.get(), in.Bytes.Size)) {
#ifdef MESHPEEK_CONVERT_GLTF_INPUT
    return ConvertGltfFile(request, in, options, names, allowance);
#else
    Line(outcome, name + ": a glTF model, and this meshpeek-convert was built without glTF input (tinygltf)");
    outcome.Status = 1;
    return outcome;
#endif
  }
  uint64_t bytes = 0;
  meshpeek::LoadResult result = LoadInput(request.Input, in, load, bytes);
  if (result.Scene == nullptr || result.Error == meshpeek::kErrorNot3DS) {
    std::string why = result.Message();
    if (in.Error != 0) {
      why += std::string(" (") + std::strerror(in.Error) + ")";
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
  WriteModel(request, given, model, names, allowance, outcome);
  return outcome;
}

}  // namespace meshpeek::convert
