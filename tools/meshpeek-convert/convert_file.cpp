/*
 * Converts one model file, or standard input, to the format the request names, and collects
 * messages, notes and an exit status in an Outcome. ConvertModelFile first asks IsGltfInput which
 * way to go: a glTF model goes through ConvertGltfFile where that is built in, anything else
 * through LoadInput and TellLoad. Both ways end in WriteModel, which calls the format's own writer
 * and turns a failure into a status. Standard input is read once, up front, and the same bytes
 * serve the detection and the load.
 */
#include "convert_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "command_line.h"
#include "input_load.h"
#ifdef MESHPEEK_CONVERT_GLTF_INPUT
#include "gltf_input.h"
#endif

namespace meshpeek::convert {

namespace {

// The bytes of the input: standard input's as read, a regular file's size.
uint64_t InputBytes(const std::string& input, const meshpeek::tools::StandardInput& in) {
  // A file that cannot be examined, or is not a regular one, counts as 0 bytes; no error is told
  // here.
  if (input == "-") return in.Bytes.Size;
  struct stat info;
  return ::stat(input.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? uint64_t(info.st_size) : 0;
}

void Line(Outcome& outcome, const std::string& text) { outcome.Messages += "meshpeek-convert: " + text + "\n"; }

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// Changes only A to Z, whatever the locale, and leaves the bytes of other characters as they are.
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
    // Saved at once, because the calls below may change errno before it is looked at.
    int writeError = errno;
    // The writers tell the system's reason in words only; a stdio write may
    // have lost its errno: ReaderWentAway then asks the pipe itself.
    if (request.Output == "-" && (EndsWith(error, std::strerror(EPIPE)) || meshpeek::tools::ReaderWentAway(writeError))) {
      // Status is left as it was: 6 from a damaged input stays 6, while a real write error below
      // replaces it with 1.
      outcome.Quiet = true;  // the reader has gone (| head): quietly
      return;
    }
    Line(outcome, "cannot write " + error);
    outcome.Status = 1;
    return;
  }
  // A writer that filled in OwnText is not given the general account of what the format cannot
  // hold.
  if (outcome.Written.OwnText.empty()) TellNotHeld(*request.As, model, given.Gltf.MeshPose, outcome.Written);
  // Whole is null when the rest of the scene could not be read; the model is still written, and
  // the report says what is missing.
  if (model.Whole == nullptr)
    Tell(outcome.Written, "whole-scene", "", "the file's materials and smoothing groups could not be read (out of memory): left out");
}

#ifdef MESHPEEK_CONVERT_GLTF_INPUT
// A glTF model as a scene, written as any other input: its up axis and
// scale are applied as it is imported (--up y keeps its axes, --scale is
// metres per file unit as for every output), its notes join the report.
Outcome ConvertGltfFile(const FileRequest& request, const meshpeek::tools::StandardInput& in, const ConvertOptions& options,
                        NameRegistry& names, meshpeek::images::DecodeAllowance* allowance) {
  Outcome outcome;
  // The importer's scale is the reciprocal of the option: 0.01 metres per unit becomes 100 units
  // per metre.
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
  // The model points at the textures inside `imported`, which must therefore live until WriteModel
  // has returned.
  Model model{imported.scene(), imported.whole(), request.Input, 0, true, &imported.Textures};
  WriteModel(request, given, model, names, allowance, outcome);
  // The importer's notes are told even when writing failed, since WriteModel reports through
  // `outcome` and does not throw the result away.
  for (const meshpeek::gltf_input::ImportNote& note : imported.Notes) Tell(outcome.Written, note.Kind, note.Name, note.Text);
  return outcome;
}
#endif

}  // namespace

// Standard input has no name to go by, so its contents decide; a file is judged by its ending
// alone, in either case of letters, without being opened.
bool IsGltfInput(const std::string& input, const uint8_t* standardInput, size_t size) {
  if (input == "-") {
    size_t first = 0;
    while (first < size && (standardInput[first] == ' ' || standardInput[first] == '\n' ||
                            standardInput[first] == '\r' || standardInput[first] == '\t'))
      ++first;
    // The binary form must have its four letters at the very start, while JSON may have white
    // space before its brace. Empty input is neither, as both size tests come before the bytes are
    // touched.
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
  meshpeek::tools::StandardInput in;
  if (request.Input == "-") in = meshpeek::tools::ReadStandardInput();
  std::string name = meshpeek::tools::InputName(request.Input);
  // When reading standard input failed there is nothing to detect, and LoadInput below gets `in`
  // with its error.
  if (in.Error == 0 && IsGltfInput(request.Input, in.Bytes.Data.get(), in.Bytes.Size)) {
#ifdef MESHPEEK_CONVERT_GLTF_INPUT
    return ConvertGltfFile(request, in, options, names, allowance);
#else
    Line(outcome, name + ": a glTF model, and this meshpeek-convert was built without glTF input (tinygltf)");
    outcome.Status = 1;
    return outcome;
#endif
  }
  uint64_t bytes = InputBytes(request.Input, in);
  meshpeek::tools::InputLoad loaded = meshpeek::tools::LoadInput(request.Input, in, load);
  // Refused input ends here with status 1. Damaged input is still written, with status 6 kept to
  // tell the caller.
  switch (meshpeek::tools::TellLoad("meshpeek-convert", request.Input, loaded, request.Strict, outcome.Messages)) {
    case meshpeek::tools::LoadVerdict::kRefused: outcome.Status = 1; return outcome;
    case meshpeek::tools::LoadVerdict::kDamaged: outcome.Status = 6; break;
    case meshpeek::tools::LoadVerdict::kWhole: break;
  }
  // A reference into `loaded`: the scene it leads to is used by the writer, so `loaded` must stay
  // in scope until the end.
  const meshpeek::LoadResult& result = loaded.Result;
  // The options come in as const and may serve other files, so the input's path is set in a copy.
  ConvertOptions given = options;
  given.Gltf.ModelPath = request.Input;
  Model model{*result.Scene, result.Whole, request.Input, bytes};
  WriteModel(request, given, model, names, allowance, outcome);
  return outcome;
}

}  // namespace meshpeek::convert
