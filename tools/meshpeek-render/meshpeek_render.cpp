// meshpeek-render: .3DS scenes into PNG pictures, one file or a contact
// sheet of many.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "image_io.h"
#include "job.h"
#include "memory_failure.h"
#include "parallel_for.h"
#include "sheet.h"
#include "text.h"

namespace {

using namespace meshpeek::render;

// Prefixes the messages and also goes into the picture's "Software" text.
const char kProgram[] = "meshpeek-render";

// Printed alone on standard error after a usage error, and ahead of kHelp for --help.
const char kUsage[] =
    "usage: meshpeek-render [options] FILE.3ds [-o OUT.png]\n"
    "       meshpeek-render [options] FILE.3ds|FOLDER... [-o DIR] [--jobs N]\n"
    "       meshpeek-render --sheet [options] FILE.3ds|FOLDER... -o OUT.png\n";

// Limits and defaults are repeated here as plain text, such as 8192 for --size and 512 or 256 for
// the default sizes; a change in ParseOptions or main has to be made here too.
const char kHelp[] =
    "Renders the meshes of a .3DS scene into a PNG picture, posed by the\n"
    "keyframer at one frame: each face in its material's diffuse colour (else\n"
    "its ambient colour; grey for black or no material), or its first texture\n"
    "map when the map's file lies beside the .3DS file (its exact name, the\n"
    "name in any letter case, or a long name whose 8.3 short form it is),\n"
    "smooth within its smoothing groups, lit by one directional light and an\n"
    "ambient term. Back faces are drawn too (darker where the material is\n"
    "one-sided; --cull leaves them out).\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT.png    the picture to write (- for standard output; default:\n"
    "                          FILE with .png for its extension, beside it; - when\n"
    "                          FILE is -, standard input). Required with --sheet\n"
    "  FILE|FOLDER...          without --sheet, several inputs (folders searched\n"
    "                          for .3ds files in any letter case) give a picture\n"
    "                          each, beside its input or in the folder -o DIR\n"
    "                          (made when missing), NAME.png (a name met before:\n"
    "                          NAME-2.png, NAME-3.png, ...)\n"
    "  --jobs N                files rendered at once (several inputs, sheets;\n"
    "                          default: the cores)\n"
    "  --size WxH              picture size in pixels, 1 to 8192 each (default\n"
    "                          512x512; on a sheet the size of each tile, default\n"
    "                          256x256)\n"
    "  --camera NAME|first     look through the file's camera of that name, or its\n"
    "                          first camera, where its tracks put it at the frame\n"
    "                          (field of view from its lens, 36 mm film, or its\n"
    "                          FOV track; roll in degrees)\n"
    "  --view front|top|side|iso\n"
    "                          an orthographic view in the file's axes (Z up):\n"
    "                          front looks along +Y, top down along -Z (Y up in\n"
    "                          the picture), side along -X, iso from (+1,-1,+1)\n"
    "                          towards the centre\n"
    "                          Without --camera or --view: a three-quarter\n"
    "                          perspective view from above. Every view but a\n"
    "                          camera's frames the posed scene with a 5% margin.\n"
    "  --frame N               the keyframer's frame (fractions allowed; default:\n"
    "                          the file's start frame): every mesh where its\n"
    "                          nodes put it (an instance per node; nodes hidden\n"
    "                          at that frame left out). A file without a\n"
    "                          keyframer shows its meshes as stored.\n"
    "  --pose mesh             the modelling pose instead: meshes and cameras as\n"
    "                          stored, whatever the keyframer says\n"
    "                          (--pose keyframer is the default)\n"
    "  --sheet                 a contact sheet: one tile per file, folders searched\n"
    "                          recursively for .3ds files (any letter case), each\n"
    "                          tile named under it; files that cannot be loaded\n"
    "                          show their error\n"
    "  --columns N             tiles per row on a sheet (default: about square)\n"
    "  --up z|y                the file's up axis (default z, as the format has\n"
    "                          it): y for a file written Y-up (a scene much\n"
    "                          taller in Y than in Z; meshpeek-info hints), whose\n"
    "                          +Y the views then take as up\n"
    "  --textures DIR          also look for texture maps in DIR (repeatable),\n"
    "                          after the .3DS file's folder\n"
    "  --cull                  the strict material rule: back faces drawn for\n"
    "                          two-sided materials only (default: every back\n"
    "                          face is drawn, lit from its own side and a little\n"
    "                          darker where its material is one-sided)\n"
    "  --filter nearest|bilinear\n"
    "                          texture filtering (default bilinear)\n"
    "  --work-limit N          the rasteriser's budget per picture (or tile), in\n"
    "                          units of work: a pixel tested, a block or tile looked\n"
    "                          at (default 2^30, and 64 per pixel of the picture).\n"
    "                          Triangles are drawn nearest first;\n"
    "                          past the budget the farther ones are left out and a\n"
    "                          warning says so (the picture is still written)\n"
    "  --follow-links          texture maps may be symbolic links to files anywhere\n"
    "                          (default: only to files in the .3DS file's folder)\n"
    "  --max-image-bytes N     a texture file of more than N bytes is rejected\n"
    "                          (default 128M; K, M, G allowed)\n"
    "  --max-image-pixels N    a texture declaring more than N pixels is rejected\n"
    "                          (default 16M = 4096x4096); a picture's maps hold\n"
    "                          at most 4 times N together\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 on success; 1 when an input could not be loaded, the\n"
    "picture not written, or nothing was drawn (an empty picture is still\n"
    "written; the cause on standard error); 2 on a usage error.\n"
    "A damaged file is rendered from what could be decoded, with a warning; so\n"
    "is a picture whose drawing budget (--work-limit) ran out, exit status 0.\n"
    "\n"
    "Labels on sheets use DejaVu Sans (fonts-dejavu-core), or the font file\n"
    "named by MESHPEEK_RENDER_FONT.\n";

// The command line as parsed. Zero or empty stands for "not given" in `output`, `columns`,
// `workLimit` and `jobs`; this works because the parser refuses 0 for the three numbers. `size` is
// optional instead, as its default depends on `sheet`, which may come later on the line.
struct Options {
  std::vector<std::string> inputs;
  std::string output;
  std::optional<std::pair<int, int>> size;
  ViewRequest view;
  bool sheet = false;
  int columns = 0;
  TextureFilter filter = TextureFilter::Bilinear;
  bool cull = false;  // --cull
  uint64_t workLimit = 0;
  unsigned jobs = 0;  // --jobs; 0: the cores
  bool help = false, version = false;
};

// Follows symbolic links, so a link to a folder counts as one; a path that cannot be examined
// counts as no folder.
bool IsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Accepts a decimal number only when the whole text is used up and the value lies in [low, high].
// `value` is written even when the result is false, so callers must not use it then.
bool ParseInt(const std::string& text, long low, long high, long& value) {
  if (text.empty() || text.size() > 12) return false;
  char* end = nullptr;
  // strtol leaves errno alone on success, so a stale ERANGE from an earlier call would otherwise
  // reject a good number.
  errno = 0;
  value = std::strtol(text.c_str(), &end, 10);
  // With no digits strtol leaves `end` at the start of the text, so "abc" fails on *end just as
  // "12abc" does.
  return errno == 0 && *end == 0 && value >= low && value <= high;
}

// A frame: a finite real number within the range of the file's frames.
bool ParseFrame(const std::string& text, double& frame) {
  if (text.empty() || text.size() > 32) return false;
  char* end = nullptr;
  errno = 0;
  frame = std::strtod(text.c_str(), &end);
  // strtod also reads "nan" and "inf", which the finiteness test turns away. The bound is the
  // largest 32-bit signed integer, applied to both signs: -2.5 passes, 3e9 does not.
  return errno == 0 && *end == 0 && std::isfinite(frame) && std::fabs(frame) <= 2147483647.0;
}

// Splits at the first x of either case: "640x480" gives 640 and 480. A missing side is an empty
// string, which ParseInt refuses, and "640x480x2" fails because its second part is "480x2". `size`
// is left untouched on failure.
bool ParseSize(const std::string& text, std::pair<int, int>& size) {
  size_t x = text.find_first_of("xX");
  long w, h;
  // The npos test must stay first: npos + 1 wraps to 0, and the later substr would then take the
  // whole text as the height.
  if (x == std::string::npos || !ParseInt(text.substr(0, x), 1, 8192, w) || !ParseInt(text.substr(x + 1), 1, 8192, h)) {
    return false;
  }
  size = {int(w), int(h)};
  return true;
}

// Reads the command line; false with `error` on a usage error.
bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
  // Skips the program's name and copies the words, so the parsed options do not point into argv.
  std::vector<std::string> args(argv + 1, argv + argc);
  // Set by "--" for the rest of the line, so that a file whose name starts with a dash can be
  // given.
  bool onlyFiles = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i], value;
    // A lone "-" is an input, not an option. An empty word also counts as an input here.
    if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
      o.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyFiles = true;
      continue;
    }
    // Moves `i` on to the value, so the loop does not meet it again as a file or option. A value
    // may start with a dash: "--frame -3" takes "-3".
    auto takeValue = [&]() {  // ReadCommandLine has split --name=value and found every value
      if (i + 1 >= args.size()) {
        error = "option '" + arg + "' needs a value (see meshpeek-render --help)";
        return false;
      }
      value = args[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--sheet") {
      o.sheet = true;
    } else if (arg == "-o" || arg == "--output") {
      if (!takeValue()) return false;
      // A repeated option simply overwrites the earlier value; --textures is the exception, adding
      // a folder each time.
      o.output = value;
    } else if (arg == "--size") {
      std::pair<int, int> size;
      if (!takeValue()) return false;
      if (!ParseSize(value, size)) {
        error = "--size wants WxH, each 1 to 8192: " + value;
        return false;
      }
      // Stored only after parsing succeeded, so a set `size` has both sides within 1 to 8192.
      o.size = size;
    } else if (arg == "--camera") {
      if (!takeValue()) return false;
      o.view.camera = value;
    } else if (arg == "--view") {
      if (!takeValue()) return false;
      if (value == "front") o.view.fixed = FixedView::Front;
      else if (value == "top") o.view.fixed = FixedView::Top;
      else if (value == "side") o.view.fixed = FixedView::Side;
      else if (value == "iso") o.view.fixed = FixedView::Iso;
      else {
        error = "--view wants front, top, side or iso: " + value;
        return false;
      }
    } else if (arg == "--columns") {
      long n;
      if (!takeValue()) return false;
      if (!ParseInt(value, 1, 1000, n)) {
        error = "--columns wants a number from 1 to 1000: " + value;
        return false;
      }
      o.columns = int(n);
    } else if (arg == "--frame") {
      double frame;
      if (!takeValue()) return false;
      if (!ParseFrame(value, frame)) {
        error = "--frame wants a frame number (a real number of at most 2147483647 either way): " + value;
        return false;
      }
      o.view.frame = frame;
    } else if (arg == "--pose") {
      if (!takeValue()) return false;
      // Both values assign, so a later "--pose keyframer" undoes an earlier "--pose mesh".
      if (value == "mesh") o.view.modellingPose = true;
      else if (value == "keyframer") o.view.modellingPose = false;
      else {
        error = "--pose wants mesh or keyframer: " + value;
        return false;
      }
    } else if (arg == "--work-limit") {
      if (!takeValue()) return false;
      char* end = nullptr;
      errno = 0;
      // An empty text or one starting with a minus becomes 0 without a call to strtoull, which
      // would accept a minus and wrap the number round to a huge one.
      unsigned long long n = value.empty() || value[0] == '-' ? 0 : std::strtoull(value.c_str(), &end, 10);
      // The order matters: when strtoull was not called `end` is still null, and n == 0 stops the
      // test before *end is read. "12k" fails on the k, and 18446744073709551616 (2^64) fails on
      // errno.
      if (n == 0 || errno != 0 || *end != 0) {
        error = "--work-limit wants a positive whole number: " + value;
        return false;
      }
      o.workLimit = uint64_t(n);
    } else if (arg == "--filter") {
      if (!takeValue()) return false;
      if (value == "nearest") o.filter = TextureFilter::Nearest;
      else if (value == "bilinear") o.filter = TextureFilter::Bilinear;
      else {
        error = "--filter wants nearest or bilinear: " + value;
        return false;
      }
    } else if (arg == "--jobs") {
      long n;
      if (!takeValue()) return false;
      if (!ParseInt(value, 1, 1024, n)) {
        error = "--jobs wants a whole number from 1 to 1024: " + value;
        return false;
      }
      o.jobs = unsigned(n);
    } else if (arg == "--cull") {
      o.cull = true;
    } else if (arg == "--up") {
      if (!takeValue()) return false;
      if (value != "z" && value != "y") {
        error = "--up wants z or y: " + value;
        return false;
      }
      o.view.yUp = value == "y";
    } else if (arg == "--follow-links") {
      o.view.followLinks = true;
    } else if (arg == "--textures") {
      if (!takeValue()) return false;
      // Order is kept, so folders are handed on in the order given.
      o.view.textureDirs.push_back(value);
    } else if (arg == "--max-image-bytes" || arg == "--max-image-pixels") {
      if (!takeValue()) return false;
      // A reference to the chosen limit, so ParseLimit stores straight into the view request and
      // both options share one branch.
      uint64_t& limit = arg == "--max-image-bytes" ? o.view.imageLimits.MaxBytes : o.view.imageLimits.MaxPixels;
      if (!meshpeek::images::ParseLimit(value, limit)) {
        error = arg + " wants a positive whole number (K, M, G allowed): " + value;
        return false;
      }
    } else {
      error = "unknown option '" + arg + "' (see meshpeek-render --help)";
      return false;
    }
  }
  // Leaves before the checks below, so --help and --version need no input file. The loop has run
  // to its end by then, so an unknown option beside --help is still a usage error.
  if (o.help || o.version) return true;
  bool batch = !o.sheet && meshpeek::tools::IsBatch(o.inputs);  // a picture each, -o a folder
  int standardInputs = 0;
  // Adds 1 for each "-" among the inputs, as the comparison converts to 0 or 1.
  for (const std::string& input : o.inputs) standardInputs += input == "-";
  // The checks look at the final state, so the order of options on the line does not matter, and
  // the chain reports only the first problem. This test leads because the later ones assume there
  // is an input.
  if (o.inputs.empty()) error = "no input file";
  else if (o.sheet && o.output.empty()) error = "no output file (-o OUT.png)";
  else if (standardInputs > 1 || (batch && standardInputs > 0)) error = "- (standard input) is the only input when given";
  else if (batch && !o.output.empty() && !IsDirectory(o.output) && meshpeek::tools::HasExtension(o.output, ".png"))
    error = "-o " + o.output + ": several inputs need a folder for -o, not a file (--sheet makes one picture of them)";
  else if (!batch && !o.output.empty() && !meshpeek::tools::ExtensionProblem(o.output, {".png"}).empty())
    error = meshpeek::tools::ExtensionProblem(o.output, {".png"});
  else if (o.view.camera && o.view.fixed) error = "--camera and --view exclude each other";
  else if (o.columns != 0 && !o.sheet) error = "--columns needs --sheet";
  else if (o.view.modellingPose && o.view.frame) error = "--pose mesh and --frame exclude each other";
  // Relies on `error` being empty on entry; main calls this only when reading the command line
  // left no problem.
  return error.empty();
}

void Report(const std::string& line) { std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str()); }

// Writes the picture to `output`; false, with why in `said`, when it could
// not be (a reader of standard output gone away is no failure, and quiet).
bool Write(const std::string& output, const std::vector<std::string>& sources, const Image& image, std::string& said) {
  std::string error;
  std::string source;
  // One source per line, with no newline at the end: "a.3ds" and "b.3ds" give "a.3ds\nb.3ds".
  for (const std::string& input : sources) source += (source.empty() ? "" : "\n") + input;
  std::vector<TextChunk> chunks = {{"Source", source}, {"Software", std::string(kProgram) + " " + MESHPEEK_VERSION}};
  if (WritePng(output, image, chunks, error)) return true;
  if (output == "-" && meshpeek::tools::ReaderWentAway(errno)) return true;
  // Appended to `said` instead of printed, because pictures of a batch are written from several
  // threads and their messages would mix.
  said += std::string(kProgram) + ": " + output + ": cannot write: " + error + "\n";
  return false;
}

// The sheet's variant: it runs outside the parallel loop, so it can print at once. The picture's
// "Source" text lists the inputs as typed, with a folder standing for the files found in it.
bool Write(const Options& o, const Image& image) {
  std::string said;
  bool written = Write(o.output, o.inputs, image, said);
  std::fputs(said.c_str(), stderr);
  return written;
}

// One picture of one file: what it says goes to `said`; the exit status.
int RenderJob(const meshpeek::tools::FileJob& job, const Options& o, const RenderOptions& render, std::string& said) {
  std::string name = meshpeek::tools::InputName(job.Input);
  FileResult r = RenderFile(job.Input, o.view, render);
  // Warnings go first, so that they are told even when an error follows.
  for (const std::string& warning : r.warnings) said += std::string(kProgram) + ": " + name + ": warning: " + warning + "\n";
  // Both cases leave no image to write, so the output file is not touched.
  if (!r.loaded || r.failed) {
    said += std::string(kProgram) + ": " + name + ": error: " + r.error + "\n";
    return 1;
  }
  bool written = Write(job.Output, {job.Input}, r.image, said);
  // An empty picture has been written by now, yet gives status 1, so that a script notices it.
  return written && !r.empty ? 0 : 1;
}

// One picture per input (one input, or a batch of files and folders): the
// outputs' places are checked before anything is loaded; a batch renders N
// files at once and tells what each said in the order of the inputs.
int RenderEach(const Options& o, const RenderOptions& render) {
  std::vector<std::string> errors;
  // Inputs that cannot be planned are reported, but the remaining jobs still run; they only force
  // the final status to 1.
  std::vector<meshpeek::tools::FileJob> jobs = meshpeek::tools::PlanFileJobs(o.inputs, o.output, ".png", errors);
  for (const std::string& e : errors) Report(e);
  std::vector<std::string> problems = meshpeek::tools::PrepareOutputPlaces(o.inputs, o.output, jobs);
  for (const std::string& p : problems) Report(p);
  // Unlike a bad input, a problem with the places for the outputs stops the whole run before a
  // file is loaded.
  if (!problems.empty()) return 1;
  bool batch = meshpeek::tools::IsBatch(o.inputs);
  // One slot per job, sized before the threads start. Each call writes only its own index, so no
  // lock is needed; a vector<bool> would break this, as its neighbours share bytes.
  std::vector<int> status(jobs.size(), 0);
  std::vector<std::string> said(jobs.size());
  unsigned threads = o.jobs != 0 ? o.jobs : meshpeek::tools::CoreCount();
  // A single input runs with one thread even when --jobs asks for more.
  meshpeek::tools::ParallelFor(jobs.size(), batch ? threads : 1, [&](size_t i) {
    // Declared outside the inner call, so messages already collected are not lost if RenderJob is
    // cut short by an exception.
    std::string text;
    status[i] = meshpeek::tools::ExitOnMemoryFailure(kProgram, jobs[i].Input, 1,
                                                     [&] { return RenderJob(jobs[i], o, render, text); });
    said[i] = text;
  });
  // Starts from the planning errors, then takes the highest status: jobs ending 0, 1, 0 give 1.
  int worst = errors.empty() ? 0 : 1;
  for (size_t i = 0; i < jobs.size(); ++i) {
    // Printed only after the loop, which puts the messages in input order however the threads
    // finished.
    std::fputs(said[i].c_str(), stderr);
    worst = std::max(worst, status[i]);
  }
  return worst;
}

int RenderSheet(const Options& o, const RenderOptions& render) {
  std::vector<SheetEntry> entries;
  CollectSheetFiles(o.inputs, entries);
  // Nothing to draw is an error, and no sheet is written.
  if (entries.empty()) {
    Report("no .3ds files found in the inputs");
    return 1;
  }
  std::string tried;
  FontHandle font = LoadSystemFont(tried);
  // Only a warning: `font` stays null, and MakeSheet is then given a null pointer.
  if (font == nullptr) Report("warning: no font found (tried " + tried + "): tiles without names");
  SheetOptions sheet;
  sheet.tile = render;
  sheet.request = o.view;
  // `request` is a copy, so `o.view` is unchanged. With this off, a file lacking the named camera
  // gets the automatic view in ChooseView, since one --camera name rarely fits every file of a
  // sheet.
  sheet.request.missingCameraIsError = false;
  sheet.columns = o.columns;
  // 0 when --jobs was not given, passed on as it is; RenderEach, in contrast, works out the core
  // count itself.
  sheet.threads = int(o.jobs);
  SheetOutcome outcome = MakeSheet(entries, sheet, font.get());
  for (const std::string& message : outcome.messages) Report(message);
  // Written even when some files failed, since their tiles are part of the sheet; the failures
  // still make the status 1.
  bool written = Write(o, outcome.image);
  return written && outcome.failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  meshpeek::tools::QuietBrokenPipe();
  Options o;
  // The first list holds the options that take a value, the second the plain switches.
  // ParseOptions tests for the same names, so a new option has to be added in both places, and in
  // the list that matches whether its branch calls takeValue.
  meshpeek::tools::CommandLine line = meshpeek::tools::ReadCommandLine(
      kProgram, argc, argv,
      {{"-o", "--output", "--size", "--camera", "--view", "--columns", "--frame", "--pose", "--work-limit", "--filter",
        "--jobs", "--up", "--textures", "--max-image-bytes", "--max-image-pixels"},
       {"--help", "-h", "--version", "--sheet", "--cull", "--follow-links"}});
  std::string error = line.Problem;
  std::vector<char*> words = line.Argv();
  // ParseOptions is skipped when reading the line already found a problem, which keeps that first
  // message.
  if (!error.empty() || !ParseOptions(int(line.Words.size()), words.data(), o, error)) {
    Report(error);
    std::fputs(kUsage, stderr);
    return 2;
  }
  // --help wins when --version is given too.
  if (o.help) return meshpeek::tools::PrintOut(kProgram, std::string(kUsage) + "\n" + kHelp);
  if (o.version) return meshpeek::tools::PrintOut(kProgram, std::string(kProgram) + " " + MESHPEEK_VERSION + "\n");
  // Lives in main so that it outlasts the renders: `o.view` holds only a pointer to it, and the
  // sheet's copy of the request shares the same one. Textures of all files in the run therefore
  // draw on one allowance.
  meshpeek::images::DecodeAllowance allowance(meshpeek::images::kDefaultDecodeAllowance);
  o.view.allowance = &allowance;
  RenderOptions render;
  // On a sheet the size is that of one tile, not of the whole picture, hence the smaller default.
  int defaultSize = o.sheet ? 256 : 512;
  render.width = o.size ? o.size->first : defaultSize;
  render.height = o.size ? o.size->second : defaultSize;
  render.filter = o.filter;
  // 0 when --work-limit was not given; the parser refuses an explicit 0, so the two cannot be
  // confused.
  render.workLimit = o.workLimit;
  render.cull = o.cull;
  if (!o.sheet) return RenderEach(o, render);
  std::string subject = o.output + " (a sheet of " + std::to_string(o.inputs.size()) + " inputs)";
  // The sheet is one picture, so running out of memory is handled once for the whole of it;
  // RenderEach does this per file, letting the other files of a batch go on.
  return meshpeek::tools::ExitOnMemoryFailure(kProgram, subject, 1, [&] { return RenderSheet(o, render); });
}
