// The output formats as one table: per format its name, its file name's
// ending, whether it may stream to standard output, what it holds, and its
// writer. A new format (the .3DS writer, glTF input's round trip) is one more
// entry in kFormats (formats.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "convert_options.h"
#include "convert_report.h"
#include "image_policy.h"
#include "meshpeek/meshpeek.h"
#include "meshpeek/details.h"

namespace meshpeek::gltf_input {
struct ImportTexture;  // gltf_input.h
}

namespace meshpeek::convert {

// The names taken in one output folder (output files and copied textures),
// compared without ASCII case, so that outputs of one run never overwrite
// each other, on any file system. Shared by the jobs of a run.
struct NameRegistry {
  std::mutex Lock;
  std::set<std::string> Taken;  // lower case
  std::map<std::string, unsigned> Tried;  // per stem (lower case): the suffixes tried, so that many equal names cost no more
};

// Claims `stem` + each of `endings` together: `stem` itself when all are
// free, else `stem-2`, `stem-3`, ...; returns the stem claimed.
std::string ClaimNames(NameRegistry& registry, const std::string& stem, const std::vector<std::string>& endings);

// What a format can hold of a scene, for the report of what it cannot.
enum Holds : uint32_t {
  kHoldsObjects = 1u << 0,    // objects apart, by name
  kHoldsMaterials = 1u << 1,  // materials by name
  kHoldsColours = 1u << 2,    // the material rule's colour
  kHoldsUvs = 1u << 3,
  kHoldsNormals = 1u << 4,    // normals from the smoothing groups
  kHoldsTextures = 1u << 5,
  kHoldsScene = 1u << 6,      // cameras, lights, animation, the node tree
};

struct Model {
  const meshpeek::Scene& Scene;
  const meshpeek::WholeScene* Whole;  // nullptr when it could not be read
  std::string Path;                   // as given ("-" for standard input)
  uint64_t Bytes = 0;                 // the file's size
  // A glTF input: its up axis and scale were applied when it was imported,
  // and its images are here (for the .3DS output, which names them).
  bool FromGltf = false;
  const std::vector<meshpeek::gltf_input::ImportTexture>* Textures = nullptr;
};

struct Job {
  const Model& Input;
  const ConvertOptions& Options;
  std::string Output;                 // the file to write ("-": standard output)
  NameRegistry& Names;                // of the output's folder
  meshpeek::images::DecodeAllowance* Allowance;  // shared by the jobs; nullptr: none
};

struct Format {
  const char* Name;     // as --to takes it
  const char* Ending;   // of the output's name, lower case
  bool Streams;         // may be written to standard output
  uint32_t HoldsWhat;   // Holds bits
  std::vector<std::string> Beside;  // the endings of the files written beside it, named after it
  // Writes the job's output; false with `error` ("PATH: reason") when a
  // file could not be written (no half file is left).
  bool (*Write)(const Job& job, Report& report, std::string& error);
};

// The format for an output file's name by its ending (any case), or for
// --to's name; nullptr when none fits.
const Format* FormatOfPath(const std::string& path);
const Format* FormatNamed(const std::string& name);
// The formats' names, "glb, gltf, ...", for messages.
std::string FormatNames();
// The formats' endings, ".glb", ".gltf", ..., for the check of an output's name.
std::vector<std::string> FormatEndings();

// The writers of kFormats.
bool WriteGltfFamily(const Job& job, Report& report, std::string& error);
bool WriteObj(const Job& job, Report& report, std::string& error);
bool WriteStl(const Job& job, Report& report, std::string& error);
bool WritePly(const Job& job, Report& report, std::string& error);
bool Write3ds(const Job& job, Report& report, std::string& error);  // write_3ds.cpp

// Tells in `report` what of the scene `format` cannot hold.
void TellNotHeld(const Format& format, const Model& model, bool meshPose, Report& report);

// Helpers the writers share.
std::string DirectoryOf(const std::string& path);  // "." when it has none
// A name made safe as one word of a text format and as a file name:
// ASCII letters, digits, '.', '-' and '_' kept, every other byte '_', no
// leading '.'; `fallback` when empty.
std::string SafeName(const std::string& name, const std::string& fallback);

}  // namespace meshpeek::convert
