// meshpeek-gltf: converts a .3DS file into glTF 2.0 (.glb, or .gltf with a
// .bin and image files beside it). See kHelp for the rules it follows.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "convert.h"
#include "gltf_writer.h"
#include "input_load.h"
#include "meshpeek/meshpeek.h"
#include "memory_failure.h"
#include "model_files.h"
#include "output_file.h"
#include "parallel_for.h"

namespace {

// Turns command-line words into one or more conversion jobs, runs them and reduces their outcomes
// to one exit status. Parse fills an Arguments, main has the jobs planned and their output places
// prepared, and ConvertAll runs ConvertFile once for each job. A job loads its input, converts it
// to a document in memory, writes the output and then the optional JSON report. Jobs running side
// by side share just the constant Arguments: each collects its messages in its own string, and
// ConvertAll prints these in job order.
const char kUsage[] =
    "usage: meshpeek-gltf [options] FILE.3ds [-o OUT.glb|OUT.gltf]\n"
    "       meshpeek-gltf [options] FILE.3ds|FOLDER... [-o DIR] [--jobs N]\n"
    "       meshpeek-gltf --version | --help\n";

// Printed after kUsage by --help. The defaults and ranges told here are plain text, as are those
// in Parse's error messages, so a change to a limit has to be made in each place.
const char kHelp[] =
    "Converts a 3D Studio .3DS file into glTF 2.0: OUT.glb by default (binary, images embedded), or\n"
    "OUT.gltf with OUT.bin and the images as files beside it when OUT ends in .gltf.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT    the output file, .glb or .gltf (default: FILE with .glb for its extension;\n"
    "                      - writes the .glb to standard output, the default when FILE is -, standard\n"
    "                      input)\n"
    "  FILE|FOLDER...      several inputs, folders searched for .3ds files in any letter case: one .glb\n"
    "                      each, beside its input or in the folder -o DIR (made when missing), named\n"
    "                      after the input (NAME.glb; a name met before gets NAME-2.glb, NAME-3.glb)\n"
    "  --jobs N            with several inputs: convert N files at once (default: the cores)\n"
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
    "Exit status: 0 converted (also a damaged file, with a warning, unless --strict); 1 a file\n"
    "could not be loaded or an output not written; 2 a usage error (an output whose extension is not\n"
    ".glb or .gltf too).\n";

// Filled by Parse and constant from then on. An empty ReportPath means no JSON report is written,
// and Convert.Threads left at 0 means --threads was not given, which ConvertAll relies on.
struct Arguments {
  std::vector<std::string> Inputs;  // as given: files, folders, "-"
  std::string Output, ReportPath;   // Output: -o as given ("" without it)
  meshpeek::gltf::ConvertOptions Convert;
  bool Strict = false, Quiet = false, Timings = false;
  unsigned Jobs = 0;  // --jobs; 0: the cores
};

// One conversion of a batch: the input and where its glTF goes.
using Job = meshpeek::tools::FileJob;

// Returns the status 2 so that a caller can tell the problem and leave in one statement; main
// takes any status of 0 or more from Parse as the end of the run.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "meshpeek-gltf: %s\n%s", what.c_str(), kUsage);
  return 2;
}

using meshpeek::tools::ParseNumber;

// Reads "16:9" as 16 / 9 = 1.777..., or a plain number such as "1.85" as it is. The range from
// 0.001 to 1000 is left to the caller, which checks it after this succeeds.
bool ParseAspect(const std::string& text, double& out) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) return ParseNumber(text.c_str(), out) && out > 0.0;
  double w, h;
  if (!ParseNumber(text.substr(0, colon).c_str(), w) || !ParseNumber(text.substr(colon + 1).c_str(), h)) return false;
  // Written as "not greater than zero" so that a NaN, for which every comparison is false, is
  // refused along with zero and negative sides.
  if (!(w > 0.0) || !(h > 0.0)) return false;
  out = w / h;
  // Two finite sides can still overflow when divided: 1e300:1e-300 gives infinity.
  return std::isfinite(out);
}

// stat follows symbolic links, so a link to a folder counts as a folder; a path that doesn't exist
// or can't be examined gives false.
bool IsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Returns -1 when the arguments are good, else the exit status to end with.
int Parse(int argc, char** argv, Arguments& a) {
  // Set by "--"; every later word is then an input, even one that starts with a dash.
  bool endOfOptions = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the word after the option as its value and moves i onto it, so the loop doesn't see it
    // again. The word is taken whatever it looks like, which lets "-o -" name standard output.
    // False means the option was the last word.
    auto value = [&](const char* name, std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      (void)name;
      return true;
    };
    // A lone "-" is an input (standard input), not an option. An empty word goes the same way, and
    // testing for it first keeps arg[0] meaningful.
    if (endOfOptions || arg.empty() || arg[0] != '-' || arg == "-") {
      files.push_back(arg);
      continue;
    }
    std::string v;
    if (arg == "--") {
      endOfOptions = true;
    } else if (arg == "--help" || arg == "-h") {
      // Ends the parse at once with the status of the printing, so the words after it are not
      // looked at here and no input file is required.
      return meshpeek::tools::PrintOut("meshpeek-gltf", std::string(kUsage) + "\n" + kHelp);
    } else if (arg == "--version") {
      return meshpeek::tools::PrintOut("meshpeek-gltf", std::string("meshpeek-gltf ") + MESHPEEK_VERSION + "\n");
    } else if (arg == "-o" || arg == "--output") {
      if (!value("-o", a.Output)) return UsageError("-o needs a file name");
    } else if (arg == "--jobs") {
      double jobs;
      // The order matters: jobs has no value until ParseNumber succeeds, and the range is checked
      // while it is still a double, so the cast to unsigned below can't overflow. Comparing with
      // floor refuses 2.5, and a NaN too, as it never equals itself.
      if (!value("--jobs", v) || !ParseNumber(v.c_str(), jobs) || jobs < 1 || jobs > 1024 || jobs != std::floor(jobs))
        return UsageError("--jobs needs a whole number from 1 to 1024");
      a.Jobs = unsigned(jobs);
    } else if (arg == "--scale") {
      // The number goes straight into the options before its range is checked; that does no harm,
      // since a refused value ends the program.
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
      // Repeatable: the folders are kept in the order given, whereas most other options keep the
      // last value given.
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
      // The same checks in the same order as for --jobs. The upper bound of 256 applies to an
      // explicit request; the 16 in the help text is the bound of the default.
      if (!value("--threads", v) || !ParseNumber(v.c_str(), threads) || threads < 1 || threads > 256 ||
          threads != std::floor(threads))
        return UsageError("--threads needs a whole number from 1 to 256");
      a.Convert.Threads = unsigned(threads);
    } else {
      return UsageError("unknown option '" + arg + "' (see meshpeek-gltf --help)");
    }
  }
  // The checks from here on need the whole command line, as options may stand before or after the
  // inputs.
  if (files.empty()) return UsageError("no input file");
  a.Inputs = files;
  // Decides what -o means below: an output file for a single input, a folder for a batch.
  bool several = meshpeek::tools::IsBatch(files);
  for (const std::string& file : files)
    if (file == "-" && several) return UsageError("- (standard input) is the only input when given");
  // Every job of a batch would write its report to the same path, each replacing the one before.
  if (several && !a.ReportPath.empty()) return UsageError("--report takes one input file");
  if (!several && !a.Output.empty()) {
    std::string problem = meshpeek::tools::ExtensionProblem(a.Output, {".glb", ".gltf"});
    if (!problem.empty()) return UsageError(problem);
  }
  // A folder that exists is accepted whatever its name, even "out.glb". Otherwise "-o out.glb"
  // with several inputs is taken for a mistaken file name and refused, while "-o out" passes as a
  // folder still to be made.
  if (several && !a.Output.empty() && !IsDirectory(a.Output) &&
      (meshpeek::tools::HasExtension(a.Output, ".glb") || meshpeek::tools::HasExtension(a.Output, ".gltf")))
    return UsageError("-o " + a.Output + ": several inputs need a folder for -o, not a file");
  if (!a.ReportPath.empty()) {
    std::string problem = meshpeek::tools::ExtensionProblem(a.ReportPath, {".json"});
    if (!problem.empty()) return UsageError("--report " + problem);
  }
  // No exit status is negative, so -1 can't be mistaken for one.
  return -1;
}

// printf into `text`, however long the line.
void Say(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats twice: once without a buffer to learn the length, then into the grown string. Appending
// "12" to "ab" grows it from 2 to 5 characters, the last for the terminating zero, and then trims
// it to 4.
void Say(std::string& text, const char* format, ...) {
  va_list values, again;
  va_start(values, format);
  // The first vsnprintf uses up `values`, so the second needs its own copy, taken beforehand.
  va_copy(again, values);
  int length = std::vsnprintf(nullptr, 0, format, values);
  va_end(values);
  // A negative length is a formatting error; then, as with an empty result, the text stays as it
  // was.
  if (length > 0) {
    size_t start = text.size();
    // vsnprintf always writes a terminating zero, so room for it is made here and taken away again
    // after the call.
    text.resize(start + size_t(length) + 1);
    std::vsnprintf(&text[start], size_t(length) + 1, format, again);
    text.resize(start + size_t(length));
  }
  va_end(again);
}

}  // namespace

// Loads, converts and writes one job as `a` says; the exit status. What
// goes to standard error is appended to `say`.
static int ConvertFile(const Arguments& options, const Job& job, std::string& say) {
  // A private copy, because the output and the model path are set for each job while `options` is
  // shared by all jobs of a batch, possibly on several threads.
  Arguments a = options;
  a.Output = job.Output;
  const std::string input = job.Input;
  const std::string name = meshpeek::tools::InputName(input);
  using Clock = std::chrono::steady_clock;
  // Milliseconds from t until now, by a clock that never runs backwards, so a change of the system
  // time can't distort --timings.
  auto since = [](Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); };
  Clock::time_point started = Clock::now();
  meshpeek::LoadOptions load{};
  load.WholeScene = true;
  load.IoTuning = meshpeek::kIoTuningAll;  // big files, one load at a time: the loader's threads pay
  meshpeek::tools::InputLoad loaded = meshpeek::tools::LoadInput(input, load);
  if (meshpeek::tools::TellLoad("meshpeek-gltf", input, loaded, a.Strict, say) == meshpeek::tools::LoadVerdict::kRefused)
    return 1;
  // A reference into `loaded`, which therefore has to live until the conversion is done.
  const meshpeek::LoadResult& result = loaded.Result;

  double loadMs = since(started);
  Clock::time_point converting = Clock::now();
  a.Convert.ModelPath = input;
  meshpeek::gltf::Document doc;
  meshpeek::gltf::Report report;
  meshpeek::gltf::ConvertForOutput(*result.Scene, result.Whole, a.Convert, a.Output, doc, report);

  double convertMs = since(converting);
  Clock::time_point writing = Clock::now();
  std::string error;
  if (!meshpeek::gltf::WriteOutputFiles(doc, a.Output, error)) {
    // errno has to be read right after the failed write, before another library call can change
    // it. A reader of standard output that has gone away counts as success, and the timings and
    // report are then left out.
    if (a.Output == "-" && meshpeek::tools::ReaderWentAway(errno)) return 0;  // | head: quietly
    Say(say, "meshpeek-gltf: %s: cannot write %s\n", name.c_str(), error.c_str());
    return 1;
  }
  // Independent of --quiet, which holds back just the report text below.
  if (a.Timings)
    Say(say, "meshpeek-gltf: load %.1f ms, conversion %.1f ms, writing %.1f ms\n", loadMs, convertMs,
                 since(writing));
  if (!a.Quiet) say += meshpeek::gltf::ReportText(report);
  std::string reportJson = a.ReportPath.empty() ? "" : meshpeek::gltf::ReportJson(report);
  // The converted output is already written by now and stays in place if the report fails, though
  // the job still ends with status 1.
  if (!a.ReportPath.empty() && !meshpeek::tools::WriteWholeFile(a.ReportPath, reportJson.data(), reportJson.size(), error)) {
    if (a.ReportPath == "-" && meshpeek::tools::ReaderWentAway(errno)) return 0;
    Say(say, "meshpeek-gltf: cannot write the report: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

// Converts the jobs, N at once (each with one thread unless --threads says
// otherwise); what each says goes to standard error in the order of the
// jobs, each under its input's name when there are several.
static int ConvertAll(const Arguments& a, const std::vector<Job>& jobs) {
  // A single job keeps the thread setting as Parse left it, and its messages are printed without a
  // heading naming the input.
  if (jobs.size() == 1) {
    std::string say;
    int status = meshpeek::tools::ExitOnMemoryFailure("meshpeek-gltf", meshpeek::tools::InputName(jobs[0].Input), 1,
                                                      [&] { return ConvertFile(a, jobs[0], say); });
    // Printed whatever the status, since the messages of a failed job are in the same string.
    std::fputs(say.c_str(), stderr);
    return status;
  }
  unsigned threads = a.Jobs != 0 ? a.Jobs : meshpeek::tools::CoreCount();
  Arguments each = a;
  // With 8 jobs at once and no --threads, each file gets 1 thread, so the two levels don't
  // multiply. With --jobs 1 the setting stays 0, and an explicit --threads 4 stays 4 for every
  // file.
  if (each.Convert.Threads == 0 && threads > 1) each.Convert.Threads = 1;  // the files are the parallel work
  // One slot per job in both vectors, sized before the loop: each call writes just its own
  // elements, so no lock is needed. A vector<bool> would not do here, as its neighbouring elements
  // share memory.
  std::vector<int> status(jobs.size(), 0);
  std::vector<std::string> said(jobs.size());
  meshpeek::tools::ParallelFor(jobs.size(), threads, [&](size_t i) {
    std::string say;
    status[i] = meshpeek::tools::ExitOnMemoryFailure("meshpeek-gltf", jobs[i].Input, 1,
                                                     [&] { return ConvertFile(each, jobs[i], say); });
    // The heading is left out just when --quiet is set and the job had nothing to tell; without
    // --quiet even a silent job gets its "a.3ds -> a.glb" line.
    said[i] = a.Quiet && say.empty() ? "" : jobs[i].Input + " -> " + jobs[i].Output + "\n" + say;
  });
  // The highest status wins, so one failed file makes the whole batch fail while the others are
  // still converted. An empty job list gives 0.
  int worst = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    std::fputs(said[i].c_str(), stderr);
    worst = std::max(worst, status[i]);
  }
  return worst;
}

int main(int argc, char** argv) {
  meshpeek::tools::QuietBrokenPipe();
  // The first list holds the options that take a value, the second those that don't. A new option
  // has to be added to the right list here as well as to Parse.
  meshpeek::tools::CommandLine line = meshpeek::tools::ReadCommandLine(
      "meshpeek-gltf", argc, argv,
      {{"-o", "--output", "--jobs", "--scale", "--up", "--pose", "--fps", "--aspect", "--textures", "--max-image-bytes",
        "--max-image-pixels", "--report", "--normals", "--threads"},
       {"--help", "-h", "--version", "--master-scale", "--follow-links", "--strict", "--timings", "--quiet"}});
  if (!line.Problem.empty()) return UsageError(line.Problem);
  // Parse copies what it keeps into strings of its own, so these pointers are needed no longer
  // than that call.
  std::vector<char*> words = line.Argv();
  Arguments a;
  int status = Parse(int(line.Words.size()), words.data(), a);
  if (status >= 0) return status;
  std::vector<std::string> errors;
  std::vector<Job> jobs = meshpeek::tools::PlanFileJobs(a.Inputs, a.Output, ".glb", errors);
  // An input that couldn't be planned doesn't stop the others: the planned jobs still run, and the
  // exit status is 1 at the end.
  for (const std::string& e : errors) std::fprintf(stderr, "meshpeek-gltf: %s\n", e.c_str());
  std::vector<std::string> problems = meshpeek::tools::PrepareOutputPlaces(a.Inputs, a.Output, jobs);
  for (const std::string& p : problems) std::fprintf(stderr, "meshpeek-gltf: %s\n", p.c_str());
  // Trouble with the output places, by contrast, ends the run before any file is converted.
  if (!problems.empty()) return 1;
  int converted = ConvertAll(a, jobs);
  // Planning errors outrank the result of the jobs, which also covers the case where no job was
  // left to run.
  return errors.empty() ? converted : 1;
}
