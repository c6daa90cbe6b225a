// meshpeek-gltf: converts a .3DS file into glTF 2.0 (.glb, or .gltf with a
// .bin and image files beside it). See kHelp for the rules it follows.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert.h"
#include "gltf_writer.h"
#include "meshpeek/meshpeek.h"
#include "memory_failure.h"
#include "output_file.h"

namespace {

const char kUsage[] =
    "Usage: meshpeek-gltf [options] FILE.3ds [-o OUT]\n"
    "       meshpeek-gltf --version | --help\n";

const char kHelp[] =
    "Converts a 3D Studio .3DS file into glTF 2.0: OUT.glb by default (binary, images embedded), or\n"
    "OUT.gltf with OUT.bin and the images as files beside it when OUT ends in .gltf.\n"
    "\n"
    "Options:\n"
    "  -o OUT              the output file (default: FILE with .glb for its extension; - writes the .glb to\n"
    "                      standard output, the default when FILE is -, standard input)\n"
    "  --scale S           metres per file unit, 1e-6 to 1e6 (default 1)\n"
    "  --master-scale      also multiply by the file's master scale (chunk 0100; not by default)\n"
    "  --up z|y            the file's up axis (default z, as the format has it): y for a file written\n"
    "                      Y-up (a scene much taller in Y than in Z; meshpeek-info hints), whose axes\n"
    "                      are then kept as stored instead of turned\n"
    "  --pose keyframer    nodes from the keyframer at its start frame, with the animation (default)\n"
    "  --pose mesh         every object as its vertices are stored (modelling pose), no animation\n"
    "  --fps N             frames per second of the animation, 0.001 to 1e6 (default 30)\n"
    "  --aspect W:H        the cameras' aspect ratio, W:H or a number, 0.001 to 1000 (default 4:3)\n"
    "  --normals smooth    NORMAL only for primitives with smoothed faces (default): glTF viewers shade\n"
    "                      primitives without normals flat, which is the faceted look\n"
    "  --normals always    NORMAL for every primitive (faceted faces: their own normal at each corner)\n"
    "  --textures DIR      also look for textures in DIR (repeatable); first beside FILE\n"
    "  --follow-links      textures may be symbolic links to files anywhere (default: only to files\n"
    "                      inside FILE's folder and the --textures folders)\n"
    "  --max-image-bytes N a texture file of more than N bytes is rejected (default 128M; K, M, G allowed)\n"
    "  --max-image-pixels N  a texture declaring more than N pixels is rejected (default 16M = 4096x4096)\n"
    "  --report FILE       also write the report as JSON to FILE (- for standard output)\n"
    "  --strict            a damaged file fails (exit 1) instead of being converted as far as it was read\n"
    "  --quiet             no report on standard error (warnings and errors are still told)\n"
    "  --threads N         threads to use (default: one per core, at most 16)\n"
    "  --timings           tell on standard error how long the load, the conversion and the writing took\n"
    "  --version, --help\n"
    "\n"
    "Rules:\n"
    "  Axes: .3DS is right-handed with Z up, glTF right-handed with Y up: a file point (x, y, z)\n"
    "  becomes (x, z, -y), a turn about X, never a mirror. One file unit is one metre times --scale\n"
    "  (times the master scale with --master-scale); the report states the master scale.\n"
    "  Meshes: one per object, one primitive per material; normals from the smoothing groups\n"
    "  (faceted without them, see --normals); texture v flipped (v' = 1 - v); faces with a corner\n"
    "  beyond the vertex list are left out and reported.\n"
    "  Materials: base colour = diffuse (sRGB made linear), alpha = 1 - transparency, roughness =\n"
    "  1 - shininess, metallic 0, self-illumination as emissive; texture map 1 as base colour\n"
    "  texture, the specular colour and map through KHR_materials_specular.\n"
    "  Cameras: yfov from the lens's horizontal field of view 2*atan(18/lens) and the aspect.\n"
    "  Animation: times are frame / fps. Position and scale keys become CUBICSPLINE channels with\n"
    "  the TCB tangents (the same curve); eased or repeating tracks, rotations and cameras or\n"
    "  spotlights turned to their targets are sampled once per frame (LINEAR), the report giving the\n"
    "  largest deviation at the midpoints between frames; hide keys are STEP channels of the mesh's\n"
    "  scale (0 hidden).\n"
    "  Limits: the sampled channels take at most 65,536 samples plus 256 per key of the file (at\n"
    "  most 4,194,304), sampled more coarsely past that (reported); nodes deeper than 64 levels\n"
    "  hang from their ancestor at level 63, in their place at the start frame, without their\n"
    "  animation (reported); every number written is finite (tangents beyond 1e30 are clamped;\n"
    "  key times that a float cannot tell apart are moved apart by the smallest step; reported).\n"
    "\n"
    "Exit status: 0 converted (also a damaged file, with a warning, unless --strict); 1 the file\n"
    "could not be loaded or the output not written; 2 a usage error.\n";

struct Arguments {
  std::string Input, Output, ReportPath;
  meshpeek::gltf::ConvertOptions Convert;
  bool Strict = false, Quiet = false, Timings = false;
};

int UsageError(const std::string& what) {
  std::fprintf(stderr, "meshpeek-gltf: %s\n%s", what.c_str(), kUsage);
  return 2;
}

bool ParseNumber(const char* text, double& out) {
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !std::isfinite(value)) return false;
  out = value;
  return true;
}

bool ParseAspect(const std::string& text, double& out) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) return ParseNumber(text.c_str(), out) && out > 0.0;
  double w, h;
  if (!ParseNumber(text.substr(0, colon).c_str(), w) || !ParseNumber(text.substr(colon + 1).c_str(), h)) return false;
  if (!(w > 0.0) || !(h > 0.0)) return false;
  out = w / h;
  return std::isfinite(out);
}

std::string DefaultOutput(const std::string& input) {
  size_t slash = input.find_last_of('/');
  size_t dot = input.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == (slash == std::string::npos ? 0 : slash + 1))
    return input + ".glb";
  return input.substr(0, dot) + ".glb";
}

// Returns -1 when the arguments are good, else the exit status to end with.
int Parse(int argc, char** argv, Arguments& a) {
  bool endOfOptions = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* name, std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      (void)name;
      return true;
    };
    if (endOfOptions || arg.empty() || arg[0] != '-' || arg == "-") {
      files.push_back(arg);
      continue;
    }
    std::string v;
    if (arg == "--") {
      endOfOptions = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs("\n", stdout);
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (arg == "--version") {
      std::printf("meshpeek-gltf %s\n", MESHPEEK_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (arg == "-o") {
      if (!value("-o", a.Output)) return UsageError("-o needs a file name");
    } else if (arg == "--scale") {
      if (!value("--scale", v) || !ParseNumber(v.c_str(), a.Convert.Scale) ||
          !meshpeek::gltf::InRange(a.Convert.Scale, meshpeek::gltf::kSmallestScale, meshpeek::gltf::kLargestScale))
        return UsageError("--scale needs a number from 1e-6 to 1e6");
    } else if (arg == "--master-scale") {
      a.Convert.ApplyMasterScale = true;
    } else if (arg == "--up") {
      if (!value("--up", v) || (v != "z" && v != "y")) return UsageError("--up is z or y");
      a.Convert.YUp = v == "y";
    } else if (arg == "--pose") {
      if (!value("--pose", v) || (v != "keyframer" && v != "mesh")) return UsageError("--pose is keyframer or mesh");
      a.Convert.MeshPose = v == "mesh";
    } else if (arg == "--fps") {
      if (!value("--fps", v) || !ParseNumber(v.c_str(), a.Convert.Fps) ||
          !meshpeek::gltf::InRange(a.Convert.Fps, meshpeek::gltf::kSmallestFps, meshpeek::gltf::kLargestFps))
        return UsageError("--fps needs a number from 0.001 to 1e6");
    } else if (arg == "--aspect") {
      if (!value("--aspect", v) || !ParseAspect(v, a.Convert.Aspect) ||
          !meshpeek::gltf::InRange(a.Convert.Aspect, meshpeek::gltf::kSmallestAspect, meshpeek::gltf::kLargestAspect))
        return UsageError("--aspect needs W:H or a number, from 0.001 to 1000");
    } else if (arg == "--textures") {
      if (!value("--textures", v)) return UsageError("--textures needs a directory");
      a.Convert.TextureDirs.push_back(v);
    } else if (arg == "--follow-links") {
      a.Convert.FollowLinks = true;
    } else if (arg == "--max-image-bytes") {
      if (!value("--max-image-bytes", v) || !meshpeek::images::ParseLimit(v, a.Convert.ImageLimits.MaxBytes))
        return UsageError("--max-image-bytes needs a positive whole number (K, M, G allowed)");
    } else if (arg == "--max-image-pixels") {
      if (!value("--max-image-pixels", v) || !meshpeek::images::ParseLimit(v, a.Convert.ImageLimits.MaxPixels))
        return UsageError("--max-image-pixels needs a positive whole number (K, M, G allowed)");
    } else if (arg == "--report") {
      if (!value("--report", a.ReportPath)) return UsageError("--report needs a file name");
    } else if (arg == "--strict") {
      a.Strict = true;
    } else if (arg == "--normals") {
      if (!value("--normals", v) || (v != "always" && v != "smooth")) return UsageError("--normals is always or smooth");
      a.Convert.AllNormals = v == "always";
    } else if (arg == "--timings") {
      a.Timings = true;
    } else if (arg == "--quiet") {
      a.Quiet = true;
    } else if (arg == "--threads") {
      double threads;
      if (!value("--threads", v) || !ParseNumber(v.c_str(), threads) || threads < 1 || threads > 256 ||
          threads != std::floor(threads))
        return UsageError("--threads needs a whole number from 1 to 256");
      a.Convert.Threads = unsigned(threads);
    } else {
      return UsageError("unknown option " + arg);
    }
  }
  if (files.size() != 1) return UsageError(files.empty() ? "no input file" : "more than one input file");
  a.Input = files[0];
  if (a.Output.empty()) a.Output = a.Input == "-" ? "-" : DefaultOutput(a.Input);  // - streams through
  return -1;
}

// FILE, or the bytes of standard input for "-" (textures are then looked
// for in the current folder).
meshpeek::LoadResult LoadInput(const std::string& input, meshpeek::LoadOptions load) {
  if (input != "-") return meshpeek::LoadFile(input.c_str(), load);
  std::vector<char> bytes;
  char block[1 << 16];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, stdin)) > 0) bytes.insert(bytes.end(), block, block + n);
  load.SourceName = "-";
  return meshpeek::LoadMemory(bytes.data(), bytes.size(), load);
}

}  // namespace

// Loads, converts and writes as `a` says; the exit status.
static int ConvertFile(Arguments& a) {
  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); };
  Clock::time_point started = Clock::now();
  meshpeek::LoadOptions load{};
  load.WholeScene = true;
  load.IoTuning = meshpeek::kIoTuningAll;  // big files, one load at a time: the loader's threads pay
  meshpeek::LoadResult result = LoadInput(a.Input, load);
  if (result.Scene == nullptr || result.Error == meshpeek::kErrorNot3DS) {
    std::string why = result.Message();
    if (result.Error == meshpeek::kErrorCannotOpen || result.Error == meshpeek::kErrorCannotRead) {
      std::FILE* probe = std::fopen(a.Input.c_str(), "rb");
      if (probe == nullptr) why += std::string(" (") + std::strerror(errno) + ")";
      else std::fclose(probe);
    }
    std::fprintf(stderr, "meshpeek-gltf: %s: %s\n", a.Input.c_str(), why.c_str());
    return 1;
  }
  if (result.Error != 0) {
    std::fprintf(stderr, "meshpeek-gltf: warning: %s: %s\n", a.Input.c_str(), result.Message());
    for (const meshpeek::Warning& w : result.Warnings)
      std::fprintf(stderr, "meshpeek-gltf: warning: %s (chunk %04X at offset %u)\n", w.Text.c_str(), w.ChunkId(),
                   w.ChunkOffset);
    if (a.Strict) {
      std::fprintf(stderr, "meshpeek-gltf: %s: not converted (--strict)\n", a.Input.c_str());
      return 1;
    }
    std::fprintf(stderr, "meshpeek-gltf: converting what was read\n");
  }

  double loadMs = since(started);
  Clock::time_point converting = Clock::now();
  a.Convert.ModelPath = a.Input;
  meshpeek::gltf::Document doc;
  meshpeek::gltf::Report report;
  meshpeek::gltf::ConvertForOutput(*result.Scene, result.Whole, a.Convert, a.Output, doc, report);

  double convertMs = since(converting);
  Clock::time_point writing = Clock::now();
  std::string error;
  if (!meshpeek::gltf::WriteOutputFiles(doc, a.Output, error)) {
    std::fprintf(stderr, "meshpeek-gltf: cannot write %s\n", error.c_str());
    return 1;
  }
  if (a.Timings)
    std::fprintf(stderr, "meshpeek-gltf: load %.1f ms, conversion %.1f ms, writing %.1f ms\n", loadMs, convertMs,
                 since(writing));
  if (!a.Quiet) std::fputs(meshpeek::gltf::ReportText(report).c_str(), stderr);
  std::string reportJson = a.ReportPath.empty() ? "" : meshpeek::gltf::ReportJson(report);
  if (!a.ReportPath.empty() && !meshpeek::tools::WriteWholeFile(a.ReportPath, reportJson.data(), reportJson.size(), error)) {
    std::fprintf(stderr, "meshpeek-gltf: cannot write the report: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  Arguments a;
  int status = Parse(argc, argv, a);
  if (status >= 0) return status;
  return meshpeek::tools::ExitOnMemoryFailure("meshpeek-gltf", a.Input, 1, [&] { return ConvertFile(a); });
}
