// What the tools' command lines share beyond the files of folders
// (model_files.h) and standard input (standard_input.h): the names of
// outputs derived from inputs, the check of an output's extension and of
// the folder it goes into, the quiet end when the reader of standard
// output goes away (`| head`), help text and numbers of options.
//
//   meshpeek::tools::QuietBrokenPipe();                    // first thing in main
//   std::string out = DerivedOutputPath("a/Box.3DS", ".glb");   // "a/Box.glb"
//   if (auto why = UnwritableFolderProblem(out); !why.empty()) ...  // fail before loading
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace meshpeek::tools {

// The exit statuses every tool shares.
constexpr int kExitUsage = 2;

// The options a tool knows by name ("--jobs", "-o"): those that take a
// value and those that do not.
struct OptionNames {
  std::vector<std::string> WithValue, Flags;
};

// The command line as the tool's own reading takes it, or what is wrong.
struct CommandLine {
  std::vector<std::string> Words;  // argv[0] first, then the arguments
  std::string Problem;             // "" when the words are good; else the usage error's message
  // The words as an argv for the tool's own reading; valid while Words lives.
  std::vector<char*> Argv();
};

// Reads the arguments of `tool` ("meshpeek-info") the same way in every
// tool: "--name=value" of an option that takes a value becomes the two
// words "--name" "value"; the word after such an option is its value
// whatever it looks like; after "--" every word is a FILE. Problem (the
// first found) is "unknown option '--x' (see TOOL --help)", "option '--x'
// needs a value (see TOOL --help)" or "option '--x' takes no value (see
// TOOL --help)".
CommandLine ReadCommandLine(const char* tool, int argc, char** argv, const OptionNames& names);

// Makes a write to a pipe whose reader has gone fail with EPIPE instead of
// ending the process by SIGPIPE; the tool then stops quietly where it
// checks ReaderWentAway. Call once, before any thread is started.
void QuietBrokenPipe();

// Whether a failed write of standard output failed because its reader went
// away (`error` the write's errno, EPIPE; or standard output is a pipe or
// socket whose other end is closed). Then the tool ends without a word.
bool ReaderWentAway(int error);

// Writes `text` (help or version) to standard output: 0, also when its
// reader has gone early; 1 when the write failed, said on standard error as
// "PROGRAM: cannot write standard output: REASON".
int PrintOut(const char* program, const std::string& text);

// Reads `text` whole as a finite number (strtod's forms) into `out`; false,
// `out` untouched, for anything else.
bool ParseNumber(const std::string& text, double& out);

// The name of an input in messages: "standard input" for "-", else the path.
std::string InputName(const std::string& path);

// Whether `path` ends in `extension` (".glb"), in any letter case.
bool HasExtension(const std::string& path, const char* extension);

// An output whose extension fits none of `extensions` (".glb", ".gltf"):
// the usage error's message, "OUT: the extension .png does not fit: give
// .glb or .gltf" (or "... has no extension ..."); "" when it fits. "-"
// (standard output) and an existing file that is not a regular one
// (/dev/null, a FIFO), which are written directly, always fit.
std::string ExtensionProblem(const std::string& path, std::initializer_list<const char*> extensions);
std::string ExtensionProblem(const std::string& path, const std::vector<std::string>& extensions);

// The file name of `input` without its folder and its last extension
// ("a/Box.3DS" -> "Box"; "a/.hidden" -> ".hidden").
std::string InputStem(const std::string& input);

// The default output of `input`: beside it, its stem with `extension`
// ("a/Box.3DS", ".glb" -> "a/Box.glb").
std::string DerivedOutputPath(const std::string& input, const char* extension);

// The outputs of `inputs` in `folder`, one per input in order: the stem and
// `extension`; a stem met before (in any letter case, so that the names
// differ on a case-insensitive file system too) gets "-2", "-3", ... before
// the extension, the first free one ("box.glb", "box-2.glb").
std::vector<std::string> OutputPathsInFolder(const std::vector<std::string>& inputs, const std::string& folder,
                                             const char* extension);

// Why a new file `output` could not be created in its folder ("" when it
// can): "cannot write OUT: FOLDER is not writable (Permission denied); -o
// chooses another place". The check asks the system (access W_OK|X_OK), so
// it holds for root too, who may write anywhere.
std::string UnwritableFolderProblem(const std::string& output);

// One input of a tool that writes a file per input, and where it goes.
struct FileJob {
  std::string Input, Output;
};

// Whether `inputs` ask for a batch: more than one, or a folder.
bool IsBatch(const std::vector<std::string>& inputs);

// The jobs of `inputs` (folders searched as CollectModelFiles does, whose
// `errors` it appends) for the -o value `output` ("" when not given) and
// the default `extension` (".glb"). One input: to `output` (a file, which
// the writer refuses when it is a folder), else beside the input
// (DerivedOutputPath; "-" goes to "-"). A batch: each into the folder `output`
// (OutputPathsInFolder), else each beside its input.
std::vector<FileJob> PlanFileJobs(const std::vector<std::string>& inputs, const std::string& output,
                                  const char* extension, std::vector<std::string>& errors);

// Makes ready the places the jobs write, before anything is loaded: a
// batch's folder `output` is made when missing (one level); every job's
// folder must be writable (UnwritableFolderProblem; jobs whose input does
// not exist are left to their load, which names them). Returns the
// problems, each "INPUT: reason" (a folder told once, with its first
// job); empty when all is ready.
std::vector<std::string> PrepareOutputPlaces(const std::vector<std::string>& inputs, const std::string& output,
                                             const std::vector<FileJob>& jobs);

}  // namespace meshpeek::tools
