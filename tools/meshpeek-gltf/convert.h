// The conversion of a loaded .3DS scene into a glTF 2.0 document.
//
// Axes and units: the .3DS world is right-handed with Z up, glTF's is
// right-handed with Y up; a file point (x, y, z) becomes (x, z, -y) (a turn
// of -90 degrees about X, never a mirror), and one file unit one metre times
// ConvertOptions::Scale (times the file's master scale when asked).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "meshpeek/textures.h"
#include "gltf_document.h"
#include "image_policy.h"
#include "meshpeek/meshpeek.h"
#include "meshpeek/details.h"
#include "report_items.h"

namespace meshpeek::gltf {

struct ConvertOptions {
  std::string ModelPath;                 // the .3DS file: textures are looked for beside it
  std::vector<std::string> TextureDirs;  // then in these
  bool FollowLinks = false;              // symbolic links there may lead anywhere, not only into those folders
  meshpeek::images::ImageLimits ImageLimits;     // what a texture file may be
  double Scale = 1.0;                    // metres per file unit
  bool ApplyMasterScale = false;         // also multiply by the file's master scale (0100)
  bool MeshPose = false;                 // place objects as stored, ignore the keyframer
  double Fps = 30.0;                     // frames per second of the animation
  double Aspect = 4.0 / 3.0;             // the cameras' aspect ratio (width / height)
  bool EmbedImages = true;               // images in buffer views (.glb); else files beside a .gltf
  std::string ImagePrefix;               // the images' file names begin with this (.gltf)
  unsigned Threads = 0;                  // 0: one per core (at most 16)
  bool AllNormals = false;               // NORMAL also for primitives of faceted faces only
  bool YUp = false;                      // --up y: the file was written Y-up; its axes are kept as stored
};

// The ranges of the options' numbers (the tool refuses others): beyond them
// the written numbers would leave a float's range (times frame / fps near
// frame 2^32, tangents times fps) or the scene would shrink to nothing.
constexpr double kSmallestScale = 1e-6, kLargestScale = 1e6;  // also for Scale times the master scale
constexpr double kSmallestFps = 1e-3, kLargestFps = 1e6;
constexpr double kSmallestAspect = 1e-3, kLargestAspect = 1e3;
bool InRange(double value, double smallest, double largest);

// One thing that was dropped, approximated or worth telling (kinds such as
// "faces-left-out", "texture-not-found", "map-dropped").
using ReportItem = meshpeek::tools::ReportItem;

struct ReportCounts {
  uint32_t Meshes = 0, Primitives = 0, Nodes = 0, Materials = 0, Textures = 0, Images = 0, Cameras = 0, Lights = 0;
  uint64_t Triangles = 0, Vertices = 0, FacesLeftOut = 0;
  uint32_t Animations = 0, CubicChannels = 0, LinearChannels = 0, StepChannels = 0;
};

struct Report {
  ReportCounts Counts;
  double MasterScale = 1.0;  // the file's 0100 value (1 when absent)
  bool MasterScaleApplied = false;
  double UnitScale = 1.0;    // metres per file unit, as applied
  std::string UpAxis = "z";  // "z", or "y" with ConvertOptions::YUp
  double SampledPositionError = 0.0;  // largest deviation of a sampled vector channel, output units
  double SampledRotationError = 0.0;  // largest deviation of a sampled rotation channel, degrees
  std::vector<ReportItem> Items;
};

// Builds `doc` from the scene (and its whole scene, which may be nullptr)
// and tells in `report` what was written and what was left out. Never fails:
// what cannot be converted is reported (options out of their ranges too,
// which are replaced by their defaults). Every number written is finite.
void ConvertScene(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole, const ConvertOptions& options,
                  Document& doc, Report& report);

// The conversion for the output file `outputPath`: a .gltf (by its
// extension, in any case) gets its images as files named after it
// ("STEM_NAME.png"), any other name a .glb with the images inside; a scene
// without its whole scene (`whole` nullptr: no memory for it) is converted
// and the report says what that leaves out. options.EmbedImages and
// ImagePrefix are set here.
void ConvertForOutput(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole, ConvertOptions options,
                      const std::string& outputPath, Document& doc, Report& report);

// Writes the document made by ConvertForOutput for `outputPath` there: a
// .gltf with its .bin and images beside it, else a .glb ("-": standard
// output). False with `error` ("PATH: reason") when a file could not be
// written; no half file is left.
bool WriteOutputFiles(const Document& doc, const std::string& outputPath, std::string& error);

// Whether `outputPath` names a .gltf (else the output is a .glb).
bool IsGltfPath(const std::string& outputPath);

// The report as text lines (for standard error) and as a JSON document.
std::string ReportText(const Report& report);
std::string ReportJson(const Report& report);

}  // namespace meshpeek::gltf
