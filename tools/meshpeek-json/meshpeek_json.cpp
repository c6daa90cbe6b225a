// meshpeek-json: loads one .3DS file and prints the scene it gives as one
// JSON document on standard output.
//
//   meshpeek-json [--log] [--full [--normals] [--frame N]] FILE
//
// --full adds the whole scene and the geometry ("FieldOfView" per camera,
// "Nodes", maps' "Resolved"); --normals adds "Normals" to every object,
// --frame N evaluates the nodes' "WorldMatrix" at frame N (a real number;
// the start frame without it). Both imply --full.
//
// Exit status: 0 when the load succeeded, 1 when it failed (the document then
// holds the error and whatever scene the load handed out), 2 on a usage
// error, 3 when standard output could not be written.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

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

constexpr char kUsage[] = "Usage: meshpeek-json [--log] FILE\n";

struct Arguments {
  const char* File = nullptr;
  bool WriteLog = false;
  bool Full = false;  // --full: also the whole scene's fields
  bool Normals = false;              // --normals
  std::optional<double> Frame;       // --frame N
  bool Help = false;
  bool Valid = true;
};

// One FILE, options before "--" only, so that any file name can be given.
Arguments ParseArguments(int argc, char** argv) {
  Arguments args;
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!optionsDone && std::strcmp(arg, "--") == 0) {
      optionsDone = true;
    } else if (!optionsDone && std::strcmp(arg, "--log") == 0) {
      args.WriteLog = true;
    } else if (!optionsDone && std::strcmp(arg, "--full") == 0) {
      args.Full = true;
    } else if (!optionsDone && std::strcmp(arg, "--normals") == 0) {
      args.Full = args.Normals = true;
    } else if (!optionsDone && std::strcmp(arg, "--frame") == 0) {
      args.Full = true;
      char* end = nullptr;
      double frame = i + 1 < argc ? std::strtod(argv[i + 1], &end) : NAN;
      if (end == nullptr || end == argv[i + 1] || *end != '\0' || !std::isfinite(frame)) {
        args.Valid = false;
      } else {
        args.Frame = frame;
        ++i;
      }
    } else if (!optionsDone && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
      args.Help = true;
    } else if (!optionsDone && arg[0] == '-' && arg[1] != '\0') {
      args.Valid = false;
    } else if (args.File == nullptr) {
      args.File = arg;
    } else {
      args.Valid = false;
    }
  }
  if (args.File == nullptr && !args.Help) args.Valid = false;
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args = ParseArguments(argc, argv);
  if (!args.Valid) {
    std::fputs(kUsage, stderr);
    return kStatusUsage;
  }
  if (args.Help) {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? kStatusLoaded : kStatusOutputFailed;
  }
  // Without --log the loader formats nothing; with it, it writes its usual log.
  if (!args.WriteLog) l3ds::SetLogFile3DS(nullptr);

  // The error must be fetched before Free3DS will release a failed load's scene.
  mpjson::FullLoad load;
  if (args.Full) {
    load = mpjson::LoadFull(args.File);
  } else {
    load.Loaded = l3ds::Load3DS(load.Scene, args.File);
    load.Error = load.Loaded ? l3ds::kErrorNone : l3ds::GetError3DS();
  }
  const l3ds::WholeScene none = {};
  const l3ds::WholeScene* whole = args.Full ? (load.Whole ? load.Whole : &none) : nullptr;

  mpjson::JsonOut out{1};
  std::optional<mpjson::GeometryJson> geometry;
  if (args.Full && load.Scene != nullptr)
    geometry = mpjson::PrepareGeometryJson(*load.Scene, whole, args.File, args.Frame.value_or(load.Scene->StartFrame),
                                           args.Normals);
  mpjson::WriteSceneDocument(out, load.Scene, load.Error, whole, geometry ? &*geometry : nullptr);
  bool written = mpjson::Finish(out);
  mpjson::ReleaseFull(load);
  bool loaded = load.Loaded;

  if (!written) {
    std::fputs("meshpeek-json: cannot write standard output\n", stderr);
    return kStatusOutputFailed;
  }
  return loaded ? kStatusLoaded : kStatusLoadFailed;
}
