/*
 * Turns the words of a command line into checked input and output paths, and prints results with
 * an exit status. ReadCommandLine brings the options into one plain form and keeps the first
 * problem as text for the caller. PlanFileJobs then pairs each input with an output, and
 * PrepareOutputPlaces, run on those jobs before any work, makes the batch folder and reports
 * folders that cannot be written. In paths "-" means standard input or output. Problems come back
 * as strings, where empty means none; only PrintOut writes messages itself.
 */
#include "command_line.h"

#include "model_files.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <set>

namespace meshpeek::tools {

namespace {

bool Among(const std::vector<std::string>& names, const std::string& word) {
  for (const std::string& name : names)
    if (name == word) return true;
  return false;
}

std::string SeeHelp(const char* tool) { return std::string(" (see ") + tool + " --help)"; }

}  // namespace

// The pointers lead into Words, so they hold only while this object lives and Words is unchanged.
// The closing null follows the C rule for argv and is not part of the argument count.
std::vector<char*> CommandLine::Argv() {
  std::vector<char*> argv;
  for (std::string& word : Words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// Rewrites "--name=value" as the two words "--name" and "value", so later code meets a single
// form. Reading goes on after a problem, but only the first one is kept.
CommandLine ReadCommandLine(const char* tool, int argc, char** argv, const OptionNames& names) {
  CommandLine line;
  line.Words.push_back(argc > 0 ? argv[0] : tool);
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    // A lone "-" is a file name, and after "--" so is every word, even one that begins with a
    // dash.
    bool option = !onlyFiles && word.size() > 1 && word[0] == '-';
    if (!option || word == "--") {
      onlyFiles = onlyFiles || word == "--";
      line.Words.push_back(word);
      continue;
    }
    // Only words with two dashes are split at "=". For others `equals` is npos, substr returns the
    // whole word, and "-o=x" is looked up under just that name.
    size_t equals = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
    std::string name = word.substr(0, equals);
    bool problem = !line.Problem.empty();
    if (Among(names.WithValue, name)) {
      line.Words.push_back(name);
      if (equals != std::string::npos) {
        line.Words.push_back(word.substr(equals + 1));
      } else if (i + 1 < argc) {
        // Takes the next word whatever it looks like, so "-o -" gives the value "-". The increment
        // keeps the loop from reading it again as a file.
        line.Words.push_back(argv[++i]);
      } else if (!problem) {
        line.Problem = "option '" + name + "' needs a value" + SeeHelp(tool);
      }
    } else if (Among(names.Flags, name)) {
      if (equals != std::string::npos && !problem) line.Problem = "option '" + name + "' takes no value" + SeeHelp(tool);
      line.Words.push_back(name);
    } else if (!problem) {
      line.Problem = "unknown option '" + name + "'" + SeeHelp(tool);
    }
  }
  return line;
}

// Without this a write to a closed pipe would end the process; ignored, the signal becomes an
// EPIPE error that PrintOut can handle. It must therefore run before the first output.
void QuietBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

bool ReaderWentAway(int error) {
  if (error == EPIPE) return true;
  // A stdio write may have lost its errno on the way (fflush after fputs):
  // a pipe or socket without a reader reports POLLERR or POLLHUP at once.
  struct stat info;
  // Only pipes and sockets can lose their reader; for a regular file the error is a real one, such
  // as a full disk.
  if (::fstat(1, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) return false;
  pollfd out{1, POLLOUT, 0};
  return ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

// Returns an exit status: 0 when the text was written or the reader has gone, 1 after a message on
// standard error.
int PrintOut(const char* program, const std::string& text) {
  // A long text fails in fputs itself (its buffer written out and lost),
  // after which fflush has nothing left to fail on: both are checked.
  errno = 0;
  bool written = std::fputs(text.c_str(), stdout) != EOF;
  // Kept at once, because the fflush that follows may change errno.
  int error = errno;
  if (std::fflush(stdout) != 0) {
    written = false;
    error = errno;
  }
  // ferror also catches an earlier failed write to stdout that nobody has reported yet.
  if ((written && !std::ferror(stdout)) || ReaderWentAway(error)) return 0;
  std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, std::strerror(error != 0 ? error : EIO));
  return 1;
}

// Accepts the text only as a whole: "", "12x", "1e999", "inf" and "nan" all fail, and `out` then
// keeps its old value.
bool ParseNumber(const std::string& text, double& out) {
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || errno != 0 || !std::isfinite(value)) return false;
  out = value;
  return true;
}

std::string InputName(const std::string& path) { return path == "-" ? "standard input" : path; }

bool HasExtension(const std::string& path, const char* extension) {
  size_t n = std::strlen(extension);
  if (path.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) !=
        std::tolower(static_cast<unsigned char>(extension[i])))
      return false;
  return true;
}

namespace {

// The last extension of `path`'s file name (".png"), or "" when it has none.
std::string ExtensionOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.find_last_of('.');
  // A dot in a folder's name or at the start of the file name is no extension: "a.b/c" and ".png"
  // both give "".
  if (dot == std::string::npos || dot <= start) return "";
  return path.substr(dot);
}

// True for things such as /dev/null or a named pipe, whose names need no fitting extension and
// whose folder need not be writable. stat follows links, so the target decides.
bool IsExistingNonRegular(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string ExtensionProblem(const std::string& path, std::initializer_list<const char*> extensions) {
  return ExtensionProblem(path, std::vector<std::string>(extensions.begin(), extensions.end()));
}

std::string ExtensionProblem(const std::string& path, const std::vector<std::string>& extensions) {
  if (path == "-" || IsExistingNonRegular(path)) return "";
  std::string wanted;
  for (size_t i = 0; i < extensions.size(); ++i) {
    if (HasExtension(path, extensions[i].c_str())) return "";
    // Joins the choices as a sentence would: one gives ".a", three give ".a, .b or .c".
    wanted += (i == 0 ? "" : i + 1 == extensions.size() ? " or " : ", ") + extensions[i];
  }
  std::string extension = ExtensionOf(path);
  if (extension.empty()) return path + ": the output has no extension: give " + wanted;
  return path + ": the extension " + extension + " does not fit the output: give " + wanted;
}

// Drops the folder and only the last extension: "in/a.b.3ds" gives "a.b". A name that merely
// starts with a dot, like ".3ds", is kept whole.
std::string InputStem(const std::string& input) {
  size_t slash = input.find_last_of('/');
  std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

std::string DerivedOutputPath(const std::string& input, const char* extension) {
  size_t slash = input.find_last_of('/');
  std::string folder = slash == std::string::npos ? "" : input.substr(0, slash + 1);
  return folder + InputStem(input) + extension;
}

std::vector<std::string> OutputPathsInFolder(const std::vector<std::string>& inputs, const std::string& folder,
                                             const char* extension) {
  // An empty folder adds no slash, as "/" alone would move the outputs to the root.
  std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  std::set<std::string> taken;  // lower-case file names given out
  std::vector<std::string> outputs;
  for (const std::string& input : inputs) {
    std::string stem = input == "-" ? "stdin" : InputStem(input);
    std::string name = stem + extension;
    // Names are compared in lower case, so that outputs stay apart on file systems that ignore
    // case: "a/Box.3ds" and "b/box.3ds" give "Box.png" and "box-2.png". The outputs keep the order
    // of the inputs, on which PlanFileJobs relies.
    for (int n = 2; taken.count(Lower(name)) != 0; ++n) name = stem + "-" + std::to_string(n) + extension;
    taken.insert(Lower(name));
    outputs.push_back(prefix + name);
  }
  return outputs;
}

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  // "x.png" lies in "." and "/x.png" in "/"; without the second case the root would come out as an
  // empty path.
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string UnwritableFolderProblem(const std::string& output) {
  if (output == "-" || IsExistingNonRegular(output)) return "";
  std::string folder = FolderOf(output);
  // Making a file in a folder takes both write and search permission.
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return "";
  return "cannot write " + output + ": the folder " + folder + " is not writable (" + std::strerror(errno) +
         "); -o chooses another place";
}

namespace {

bool IsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// A single folder counts as a batch even if it holds just one model, so `output` then names a
// folder and not a file.
bool IsBatch(const std::vector<std::string>& inputs) {
  return inputs.size() > 1 || (inputs.size() == 1 && inputs[0] != "-" && IsDirectory(inputs[0]));
}

std::vector<FileJob> PlanFileJobs(const std::vector<std::string>& inputs, const std::string& output,
                                  const char* extension, std::vector<std::string>& errors) {
  std::vector<std::string> files = CollectModelFiles(inputs, errors);
  std::vector<FileJob> jobs;
  if (!IsBatch(inputs)) {
    for (const std::string& input : files) {
      std::string out = output;
      // Without an output path, standard input goes to standard output, and a file's result lands
      // beside it with the new extension.
      if (out.empty()) out = input == "-" ? "-" : DerivedOutputPath(input, extension);
      jobs.push_back({input, out});
    }
    return jobs;
  }
  // With no output folder `files` only fills the variable; the loop then derives each path from
  // its input and does not read `outputs`.
  std::vector<std::string> outputs = output.empty() ? files : OutputPathsInFolder(files, output, extension);
  for (size_t i = 0; i < files.size(); ++i)
    jobs.push_back({files[i], output.empty() ? DerivedOutputPath(files[i], extension) : outputs[i]});
  return jobs;
}

std::vector<std::string> PrepareOutputPlaces(const std::vector<std::string>& inputs, const std::string& output,
                                             const std::vector<FileJob>& jobs) {
  std::vector<std::string> problems;
  // The folder has to exist before the checks below look at it. If it cannot be made, that one
  // problem is returned, as each job would only repeat it.
  if (IsBatch(inputs) && !output.empty() && !IsDirectory(output) && ::mkdir(output.c_str(), 0777) != 0) {
    problems.push_back(output + ": cannot make the folder: " + std::strerror(errno));
    return problems;
  }
  std::set<std::string> told;  // the folders found unwritable: each told once
  for (const FileJob& job : jobs) {
    struct stat input;
    // An input that cannot be found gets no complaint about its output place.
    if (job.Input != "-" && ::stat(job.Input.c_str(), &input) != 0) continue;
    if (told.count(FolderOf(job.Output)) != 0) continue;
    std::string problem = UnwritableFolderProblem(job.Output);
    if (problem.empty()) continue;
    problems.push_back(InputName(job.Input) + ": " + problem);
    told.insert(FolderOf(job.Output));
  }
  return problems;
}

}  // namespace meshpeek::tools
