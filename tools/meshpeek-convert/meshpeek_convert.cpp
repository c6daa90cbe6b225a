// meshpeek-convert: converts .3DS files into glTF (.glb, .gltf), OBJ, STL
// or PLY, the format chosen by the output's name or --to. See kHelp.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "convert_file.h"
#include "memory_failure.h"
#include "model_files.h"
#include "output_file.h"
#include "parallel_for.h"

namespace {

const char kUsage[] =
    "usage: meshpeek-convert [options] FILE.{3ds,glb,gltf} -o OUT.{glb,gltf,obj,stl,ply,3ds}\n"
    "       meshpeek-convert [options] FILE... -o DIR --to FORMAT [--jobs N]\n"
    "       meshpeek-convert --version | --help\n";

// The limits and defaults are repeated here as plain text: the 1 to 256 of --jobs is checked in
// Parse and the 16 applied in Run. A change there needs one here too.
const char kHelp[] =
    "Converts 3D Studio .3DS files (and glTF models: .glb, .gltf). The format comes from OUT's\n"
    "ending, in any letter case:\n"
    "  .glb, .gltf  glTF 2.0, the same conversion as meshpeek-gltf (cameras, lights, animation)\n"
    "  .obj         Wavefront OBJ with STEM.mtl beside it: one o per mesh, usemtl per material,\n"
    "               the smoothing groups as normals, mapping coordinates, the textures copied\n"
    "               beside it as STEM_NAME (or only named, --texture-names)\n"
    "  .stl         binary STL, one solid, Z up\n"
    "  .ply         binary little-endian PLY: normals, mapping coordinates, the material's colour\n"
    "  .3ds         a .3DS file of the scene as read (a damaged file comes out repaired), with\n"
    "               a glTF model's images beside it\n"
    "OBJ, STL and PLY hold the meshes in the world pose (each copy a keyframer node makes, at its\n"
    "start frame, as meshpeek-gltf's default pose), OBJ and PLY with Y up as glTF; the report says\n"
    "what the format cannot hold (cameras, lights, animation, materials, ...).\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT    the output file; - is standard output, for glb, stl, ply and 3ds (give --to)\n"
    "  -o DIR --to FORMAT  every input (files, and folders searched for .3ds files) into DIR\n"
    "                      (created when missing) as DIR/STEM.FORMAT; a name taken already in\n"
    "                      this run (in any letter case) becomes STEM-2, STEM-3, ... in input order\n"
    "  --jobs N            files converted at once, 1 to 256 (default: one per core, at most 16)\n"
    "  --scale S           output units per file unit, 1e-6 to 1e6 (default 1)\n"
    "  --master-scale      also multiply by the file's master scale (chunk 0100)\n"
    "  --up z|y            the file's up axis (default z): y for a file written Y-up\n"
    "  --pose keyframer    the meshes as the keyframer places them at its start frame (default)\n"
    "  --pose mesh         every mesh as its vertices are stored\n"
    "  --textures DIR      also look for textures in DIR (repeatable); first beside FILE\n"
    "  --follow-links      textures may be symbolic links to files anywhere\n"
    "  --texture-names     OBJ: name the textures in the .mtl, copy none\n"
    "  --max-image-bytes N a texture file of more than N bytes is rejected (default 128M)\n"
    "  --max-image-pixels N  a texture declaring more than N pixels is rejected (default 16M)\n"
    "  --report FILE       also write the report as JSON to FILE (- for standard output);\n"
    "                      --report-json FILE is the same\n"
    "  --strict            a damaged file fails (exit 1) instead of being converted as far as read\n"
    "  --quiet             no report on standard error (warnings and errors are still told)\n"
    "  --version, --help\n"
    "Every option with a value takes it as --option value or --option=value.\n"
    "\n"
    "Texture names come from the model and are untrusted: a texture is looked for by its base name\n"
    "in FILE's folder and the --textures folders only, and copied under a name of its own.\n"
    "\n"
    "Exit status: 0 converted; 6 a damaged file converted as far as it was read (its warnings on\n"
    "standard error); 1 a file could not be loaded or an output not written; 2 a usage error.\n";

// What Parse makes of the command line. An empty To means that the output's ending chooses the
// format, and Jobs 0 that Run chooses the number.
struct Arguments {
  std::vector<std::string> Inputs;
  std::string Output, To, ReportPath;
  meshpeek::convert::ConvertOptions Convert;
  unsigned Jobs = 0;
  bool Strict = false, Quiet = false;
};

// Returns the exit status for a usage error, so that callers can print and leave in one statement.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "meshpeek-convert: %s\n%s", what.c_str(), kUsage);
  return 2;
}

using meshpeek::tools::ParseNumber;

// Returns -1 when the arguments are good, else the exit status to end with.
int Parse(int argc, char** argv, Arguments& a) {
  bool endOfOptions = false;
  meshpeek::gltf::ConvertOptions& g = a.Convert.Gltf;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next word as the option's value and moves i past it, so the loop doesn't read it
    // as an option. The word may begin with '-', which "-o -" needs. False means the command line
    // ended first.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    // A lone "-" is an input, standard input, and so is whatever follows "--", even when it looks
    // like an option.
    if (endOfOptions || arg.empty() || arg[0] != '-' || arg == "-") {
      a.Inputs.push_back(arg);
      continue;
    }
    std::string v;
    if (arg == "--") {
      endOfOptions = true;
    } else if (arg == "--help" || arg == "-h") {
      // Help and version end the parsing at once: later words are not checked, and no input or
      // output is asked for.
      return meshpeek::tools::PrintOut("meshpeek-convert", std::string(kUsage) + "\n" + kHelp);
    } else if (arg == "--version") {
      return meshpeek::tools::PrintOut("meshpeek-convert", std::string("meshpeek-convert ") + MESHPEEK_VERSION + "\n");
    } else if (arg == "-o" || arg == "--output") {
      if (!value(a.Output) || a.Output.empty()) return UsageError("-o needs a file or folder name");
    } else if (arg == "--to") {
      // The name is checked here, so Run's lookup of a given --to finds an entry.
      if (!value(a.To) || meshpeek::convert::FormatNamed(a.To) == nullptr)
        return UsageError("--to is one of " + meshpeek::convert::FormatNames());
    } else if (arg == "--jobs") {
      double jobs;
      // The range comes first, so the cast below always fits. The floor test refuses 2.5, and NaN
      // too, as NaN differs from itself.
      if (!value(v) || !ParseNumber(v, jobs) || jobs < 1 || jobs > 256 || jobs != std::floor(jobs))
        return UsageError("--jobs needs a whole number from 1 to 256");
      a.Jobs = unsigned(jobs);
    } else if (arg == "--scale") {
      // The number goes straight into the options, even when it is then refused; that does no
      // harm, as Parse ends there.
      if (!value(v) || !ParseNumber(v, g.Scale) ||
          !meshpeek::gltf::InRange(g.Scale, meshpeek::gltf::kSmallestScale, meshpeek::gltf::kLargestScale))
        return UsageError("--scale needs a number from 1e-6 to 1e6");
    } else if (arg == "--master-scale") {
      g.ApplyMasterScale = true;
    } else if (arg == "--up") {
      if (!value(v) || (v != "z" && v != "y")) return UsageError("--up is z or y");
      g.YUp = v == "y";
    } else if (arg == "--pose") {
      if (!value(v) || (v != "keyframer" && v != "mesh")) return UsageError("--pose is keyframer or mesh");
      g.MeshPose = v == "mesh";
    } else if (arg == "--textures") {
      if (!value(v)) return UsageError("--textures needs a directory");
      g.TextureDirs.push_back(v);
    } else if (arg == "--follow-links") {
      g.FollowLinks = true;
    } else if (arg == "--texture-names") {
      a.Convert.CopyTextures = false;
    } else if (arg == "--max-image-bytes") {
      if (!value(v) || !meshpeek::images::ParseLimit(v, g.ImageLimits.MaxBytes))
        return UsageError("--max-image-bytes needs a positive whole number (K, M, G allowed)");
    } else if (arg == "--max-image-pixels") {
      if (!value(v) || !meshpeek::images::ParseLimit(v, g.ImageLimits.MaxPixels))
        return UsageError("--max-image-pixels needs a positive whole number (K, M, G allowed)");
    } else if (arg == "--report" || arg == "--report-json") {
      if (!value(a.ReportPath) || a.ReportPath.empty()) return UsageError(arg + " needs a file name");
    } else if (arg == "--strict") {
      a.Strict = true;
    } else if (arg == "--quiet") {
      a.Quiet = true;
    } else {
      return UsageError("unknown option '" + arg + "' (see meshpeek-convert --help)");
    }
  }
  // These checks wait for the last word, because options and inputs may come in any order.
  if (a.Inputs.empty()) return UsageError("no input file");
  if (a.Output.empty()) return UsageError("no output: -o OUT (its ending gives the format) or -o DIR --to FORMAT");
  if (a.Output == "-" && a.ReportPath == "-") return UsageError("the output and the report cannot both go to standard output");
  return -1;
}

// stat follows symbolic links, so a link to a folder counts as one. A path that doesn't exist
// gives false.
bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One file's request and what came of it.
struct Conversion {
  // Filled in while planning, except OneLoad, which Run sets once the number of jobs is known.
  meshpeek::convert::FileRequest Request;
  meshpeek::convert::Outcome Outcome;
};

// The outputs of the batch mode: DIR/STEM.FORMAT, named as every tool
// names a batch's outputs (OutputPathsInFolder), of the stem made safe as
// a word of OBJ's and glTF's texts; each output's name and the files beside
// it are claimed, so that no texture copied takes them.
bool PlanFolder(const Arguments& a, const meshpeek::convert::Format& format, meshpeek::convert::NameRegistry& names,
                std::vector<Conversion>& plan, int& status) {
  std::vector<std::string> errors;
  std::vector<std::string> files = meshpeek::tools::CollectModelFiles(a.Inputs, errors);
  for (const std::string& e : errors) std::fprintf(stderr, "meshpeek-convert: %s\n", e.c_str());
  // An input that can't be collected doesn't stop the others: they are still converted, but the
  // run ends with 1.
  if (!errors.empty()) status = 1;
  // An existing folder is fine. EEXIST also comes when a plain file has the name, so the stat
  // below still has to check.
  if (::mkdir(a.Output.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "meshpeek-convert: %s: cannot make the folder (%s)\n", a.Output.c_str(), std::strerror(errno));
    status = 1;
    return false;
  }
  struct stat info;
  if (::stat(a.Output.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "meshpeek-convert: %s: not a folder (-o with --to names a folder)\n", a.Output.c_str());
    status = 1;
    return false;
  }
  // The names one output takes up: for obj these are .obj and .mtl.
  std::vector<std::string> endings = {format.Ending};
  endings.insert(endings.end(), format.Beside.begin(), format.Beside.end());
  std::vector<std::string> safe;  // the inputs as their safe stems give them
  for (const std::string& file : files)
    safe.push_back(file == "-" ? "-" : meshpeek::convert::SafeName(meshpeek::tools::InputStem(file), "model") + ".3ds");
  std::vector<std::string> outputs = meshpeek::tools::OutputPathsInFolder(safe, a.Output, format.Ending);
  for (size_t i = 0; i < files.size(); ++i) {
    // The stem returned isn't used: the path is already settled in outputs[i], and the call is
    // there to enter its names in the registry.
    meshpeek::convert::ClaimNames(names, meshpeek::tools::InputStem(outputs[i]), endings);
    Conversion c;
    c.Request.Input = files[i];
    c.Request.Output = outputs[i];
    // The entry belongs to the static table, so the pointer outlives the plan.
    c.Request.As = &format;
    c.Request.Strict = a.Strict;
    plan.push_back(std::move(c));
  }
  return true;
}

// One file's report is the document itself; a batch gives an object with a "files" list in the
// order of the plan. Without batch, done must hold an entry, as done[0] is read.
bool WriteReports(const Arguments& a, const std::vector<Conversion>& done, bool batch) {
  std::string json;
  if (!batch) {
    json = meshpeek::convert::ReportJson(done[0].Outcome.Written);
  } else {
    json = "{\"files\":[";
    for (size_t i = 0; i < done.size(); ++i) {
      const Conversion& c = done[i];
      json.append(i ? ",{" : "{").append("\"input\":").append(meshpeek::convert::JsonText(c.Request.Input));
      json.append(",\"output\":").append(meshpeek::convert::JsonText(c.Request.Output));
      json.append(",\"status\":").append(std::to_string(c.Outcome.Status)).append(",\"report\":");
      // Status 1 means that nothing usable was written, so the report is null; a damaged file
      // converted with status 6 has one.
      json.append(c.Outcome.Status == 1 ? "null" : meshpeek::convert::ReportJson(c.Outcome.Written)).append("}");
    }
    json += "]}\n";
  }
  std::string error;
  if (!meshpeek::tools::WriteWholeFile(a.ReportPath, json.data(), json.size(), error)) {
    std::fprintf(stderr, "meshpeek-convert: cannot write the report: %s\n", error.c_str());
    return false;
  }
  return true;
}

// Settles the format, refuses what doesn't fit together, plans the outputs and checks their
// places; only then are files loaded. The conversions may run side by side, but their messages and
// reports are printed afterwards, in the order of the plan.
int Run(Arguments& a) {
  // With --to, -o names a folder, unless it is "-": then one input is streamed and --to only gives
  // the format.
  bool batch = !a.To.empty() && a.Output != "-";
  const meshpeek::convert::Format* format =
      !a.To.empty() ? meshpeek::convert::FormatNamed(a.To) : meshpeek::convert::FormatOfPath(a.Output);
  // Only an output without --to gets here, as Parse has checked the name given to --to.
  if (format == nullptr) {
    if (a.Output == "-") return UsageError("-o - needs --to FORMAT");
    std::string problem = meshpeek::tools::ExtensionProblem(a.Output, meshpeek::convert::FormatEndings());
    return UsageError(!problem.empty() ? problem : a.Output + ": give --to FORMAT (" + meshpeek::convert::FormatNames() + ")");
  }
  // A format that writes files beside its output, as .gltf and .obj do, has no place for them on a
  // stream.
  if (a.Output == "-" && !format->Streams)
    return UsageError(std::string(format->Name) + " cannot be written to standard output (glb, stl and ply can)");
  // Without a folder there is one output name, so exactly one input can be taken.
  if (!batch && a.Inputs.size() != 1) return UsageError("more than one input: give -o DIR --to FORMAT");
  // As in every tool: several inputs go into a folder, never into a file's name.
  if (batch && meshpeek::tools::IsBatch(a.Inputs) && meshpeek::tools::HasExtension(a.Output, format->Ending) &&
      !IsFolder(a.Output))
    return UsageError("-o " + a.Output + ": several inputs need a folder for -o, not a file");

  int status = 0;
  meshpeek::convert::NameRegistry names;
  std::vector<Conversion> plan;
  if (batch) {
    // PlanFolder has printed the reason and set the status when it returns false.
    if (!PlanFolder(a, *format, names, plan, status)) return status;
  } else {
    Conversion c;
    c.Request.Input = a.Inputs[0];
    c.Request.Output = a.Output;
    c.Request.As = format;
    c.Request.Strict = a.Strict;
    std::vector<std::string> endings = {""};
    endings.insert(endings.end(), format->Beside.begin(), format->Beside.end());
    // Here the output keeps the name the user gave. The claim only enters it in the registry, and
    // the stem returned is not used.
    meshpeek::convert::ClaimNames(names, meshpeek::tools::InputStem(a.Output), endings);
    plan.push_back(std::move(c));
  }
  // Every output's folder must be writable before anything is loaded.
  std::vector<meshpeek::tools::FileJob> places;
  for (const Conversion& c : plan) places.push_back({c.Request.Input, c.Request.Output});
  std::vector<std::string> problems = meshpeek::tools::PrepareOutputPlaces(a.Inputs, "", places);
  for (const std::string& p : problems) std::fprintf(stderr, "meshpeek-convert: %s\n", p.c_str());
  // One bad place stops the whole run, before time is spent on loading.
  if (!problems.empty()) return 1;
  unsigned jobs = a.Jobs != 0 ? a.Jobs : std::min(16u, meshpeek::tools::CoreCount());
  // No more jobs than files: 3 files on 8 cores run as 3 jobs. An empty plan, when no input was
  // found, still counts as one job.
  if (jobs > plan.size()) jobs = unsigned(plan.size() == 0 ? 1 : plan.size());
  // Otherwise the threads would multiply: 16 jobs of 16 threads each are 256. This must be set
  // before the jobs start, because they all read the same options.
  if (jobs > 1) a.Convert.Gltf.Threads = 1;  // the files are the parallel work
  // One allowance for the whole run, shared by the jobs, so that what they may decode doesn't grow
  // with their number.
  meshpeek::images::DecodeAllowance allowance(meshpeek::images::kDefaultDecodeAllowance);
  meshpeek::tools::ParallelFor(plan.size(), jobs, [&](size_t i) {
    // Each job works on its own entry, and the plan doesn't grow meanwhile, so the entries need no
    // lock. What the jobs do share are the options, the registry and the allowance.
    Conversion& c = plan[i];
    // With several jobs the loads overlap, so none may act as the only one.
    c.Request.OneLoad = jobs == 1;
    c.Outcome.Status = meshpeek::tools::ExitOnMemoryFailure("meshpeek-convert", c.Request.Input, 1, [&] {
      c.Outcome = meshpeek::convert::ConvertModelFile(c.Request, a.Convert, names, &allowance);
      return c.Outcome.Status;
    });
  });
  bool quiet = false;
  for (const Conversion& c : plan) {
    // Printed here and not by the jobs, so that the lines of different files never mix. --quiet
    // doesn't hold them back.
    std::fputs(c.Outcome.Messages.c_str(), stderr);
    quiet = quiet || c.Outcome.Quiet;
    // The worst status wins: 1 over 6 over 0. Files that end with 6, 1 and 0 give 1, in whatever
    // order. A failed file has no report to print.
    if (c.Outcome.Status == 1) {
      status = 1;
      continue;
    }
    if (c.Outcome.Status == 6 && status == 0) status = 6;
    if (!a.Quiet && !c.Outcome.Quiet) {
      std::string text = meshpeek::convert::ReportText(c.Outcome.Written);
      if (batch) text = c.Request.Output + ":\n" + text;
      std::fputs(text.c_str(), stderr);
    }
  }
  // With an empty plan no report is written. A report that can't be written makes the run fail,
  // even when the conversions went well.
  if (!a.ReportPath.empty() && !plan.empty() && !WriteReports(a, plan, batch)) return 1;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before anything is printed, as --help and --version may be read through a pipe too.
  meshpeek::tools::QuietBrokenPipe();  // a closed pipe (| head) ends the output quietly
  // The first list holds the options that take a value, the second those that don't. Both must
  // agree with Parse's branches, so a new option is entered here and there.
  meshpeek::tools::CommandLine line = meshpeek::tools::ReadCommandLine(
      "meshpeek-convert", argc, argv,
      {{"-o", "--output", "--to", "--jobs", "--scale", "--up", "--pose", "--textures", "--max-image-bytes",
        "--max-image-pixels", "--report", "--report-json"},
       {"--help", "-h", "--version", "--master-scale", "--follow-links", "--texture-names", "--strict", "--quiet"}});
  if (!line.Problem.empty()) return UsageError(line.Problem);
  // The pointers are used only while Parse runs; it copies what it keeps into strings.
  std::vector<char*> words = line.Argv();
  Arguments a;
  int status = Parse(int(line.Words.size()), words.data(), a);
  // Only -1 goes on: 0 and above are exit statuses, as after --help or a usage error.
  if (status >= 0) return status;
  // Inputs[0] exists, because Parse refuses a command line without inputs.
  return meshpeek::tools::ExitOnMemoryFailure("meshpeek-convert", a.Inputs[0], 1, [&] { return Run(a); });
}
