// The meshpeek program, run as a user runs it: `meshpeek <file> > out.txt`
// in a directory of its own. Its console line and exit status, and which log
// it leaves behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "chunk_writer.h"
#include "hostile_files.h"
#include "load_harness.h"
#include "sample_scenes.h"

using namespace test3ds;

namespace {

struct RunResult {
  int Status = -1;  // the exit status; -1 when the program did not exit normally
  std::string Out;  // what it wrote to its standard output
  std::string Err;
};

// Runs meshpeek with `args` in `directory`, its standard output redirected to
// `outPath` (relative to the directory) and its error output to err.txt.
// With `under`, the program runs under that command (its path and options).
RunResult RunMeshpeek(const std::string& directory, const std::vector<std::string>& args,
                const std::string& outPath = "out.txt", const std::vector<std::string>& under = {}) {
  std::vector<char*> argv;
  for (const std::string& word : under) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(const_cast<char*>(MESHPEEK_PATH));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  RunResult run;
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return run;
  if (WIFEXITED(status)) run.Status = WEXITSTATUS(status);
  run.Out = ReadFileText(directory + "/" + outPath);
  run.Err = ReadFileText(directory + "/err.txt");
  return run;
}

const std::string kOldLog = "an earlier run's log\r\n";

// A fresh directory named `name`, holding an earlier log, a valid scene, a
// file that is not a .3DS file, a damaged one and a folder.
std::string Workplace(const std::string& name, bool withOldLog = true) {
  EXPECT_EQ(mkdir(name.c_str(), 0700), 0);
  if (withOldLog) WriteFile(name + "/3dsload.log", std::vector<uint8_t>(kOldLog.begin(), kOldLog.end()));
  WriteFile(name + "/box.3ds", SampleBoxScene());
  WriteFile(name + "/notes.txt", File({C(0x6F6E)}));
  WriteFile(name + "/damaged.3ds", File({C(kMain, {WithLength(C(kEditor), 4)})}));
  EXPECT_EQ(mkdir((name + "/folder.3ds").c_str(), 0700), 0);
  return name;
}

const char kUsage[] = "\xAF ERROR! Usage: MESHPEEK <filename.3DS>\r\n";

}  // namespace

TEST(Driver, FailuresBeforeTheLoadPrintTheirLineAndLeaveTheOldLog) {
  struct Row {
    const char* Case;
    std::vector<std::string> Args;
    std::string Out;
    int Status;
  };
  const Row rows[] = {
      {"no argument", {}, kUsage, 1},
      {"two arguments", {"box.3ds", "box.3ds"}, kUsage, 1},
      {"three arguments", {"a", "b", "c"}, kUsage, 1},
      {"missing file", {"missing.3ds"}, "\xAF ERROR! Can't open .3DS file!\r\n", 0},
      {"empty name", {""}, "\xAF ERROR! Filename is empty!\r\n", 0},
      {"directory", {"folder.3ds"}, "\xAF ERROR! Can't open .3DS file!\r\n", 0},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Case);
    std::string dir = Workplace("early" + std::to_string(n++));
    RunResult run = RunMeshpeek(dir, row.Args);
    EXPECT_EQ(run.Out, row.Out);
    EXPECT_EQ(run.Status, row.Status);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(ReadFileText(dir + "/3dsload.log"), kOldLog);
  }
}

TEST(Driver, WrongArgumentCountCreatesNoLog) {
  std::string dir = Workplace("usage", false);
  RunResult none = RunMeshpeek(dir, {});
  RunResult two = RunMeshpeek(dir, {"box.3ds", "box.3ds"});
  EXPECT_EQ(none.Out, kUsage);
  EXPECT_EQ(two.Out, kUsage);
  EXPECT_FALSE(FileExists(dir + "/3dsload.log"));
}

TEST(Driver, ValidFileIsEverythingWentOKAndTheLogGoesToItsFile) {
  std::string dir = Workplace("valid");
  RunResult run = RunMeshpeek(dir, {"box.3ds"});
  EXPECT_EQ(run.Out, "\xAF Everything went OK.\r\n");
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  std::string log = ReadFileText(dir + "/3dsload.log");
  EXPECT_EQ(log.substr(0, LogLines(LogHeader("box.3ds")).size()), LogLines(LogHeader("box.3ds")));
  std::string last = LogText("\r\n ■ Everything went OK.\r\n");
  ASSERT_GE(log.size(), last.size());
  EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

TEST(Driver, FileThatIsNot3DSPrintsCode5AndTheLogEndsWithTheErrorLines) {
  std::string dir = Workplace("foreign");
  RunResult run = RunMeshpeek(dir, {"notes.txt"});
  EXPECT_EQ(run.Out, "\xAF ERROR! Not a 3DS file or corrupted file!\r\n");
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  std::vector<std::string> log = LogHeader("notes.txt");
  for (const char* line : {"", " ■ Memory allocated : 60 bytes.", "", " ■ Number of Objects loaded   : 0",
                           "   - Number of Vertices loaded  : 0", "   - Number of Faces loaded     : 0",
                           " ■ Number of Cameras loaded   : 0", " ■ Number of Lights loaded    : 0",
                           " ■ Number of Materials loaded : 0", " ■ Number of Tracks loaded    : 0", "",
                           " ■ ERROR CODE : 5", " ■ ERROR MSG  : Not a 3DS file or corrupted file!"}) {
    log.push_back(line);
  }
  EXPECT_EQ(ReadFileText(dir + "/3dsload.log"), LogLines(log));
}

TEST(Driver, DamagedFilePrintsCode6) {
  std::string dir = Workplace("damaged");
  RunResult run = RunMeshpeek(dir, {"damaged.3ds"});
  EXPECT_EQ(run.Out, "\xAF ERROR! Fatal error in .3DS file!\r\n");
  EXPECT_EQ(run.Status, 0);
  std::string log = ReadFileText(dir + "/3dsload.log");
  EXPECT_NE(log.find(LogText("   ■ Editor chunk ID $3D3D at 6, size: 4 bytes.\r\n"
                             "     - WARNING! Chunk is shorter than its header; the rest of this level is not read.\r\n")),
            std::string::npos);
  std::string last = LogText(" ■ ERROR CODE : 6\r\n ■ ERROR MSG  : Fatal error in .3DS file!\r\n");
  ASSERT_GE(log.size(), last.size());
  EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

TEST(Driver, FileNameLongerThan255CharactersIsOpenedAsGiven) {
  std::string dir = Workplace("long");
  std::string sub = std::string(180, 's');
  ASSERT_EQ(mkdir((dir + "/" + sub).c_str(), 0700), 0);
  std::string name = sub + "/" + std::string(120, 'b') + ".3ds";
  WriteFile(dir + "/" + name, File({C(kMain)}));
  RunResult run = RunMeshpeek(dir, {name});
  EXPECT_EQ(run.Out, "\xAF Everything went OK.\r\n");
  EXPECT_EQ(run.Status, 0);
  std::string log = ReadFileText(dir + "/3dsload.log");
  EXPECT_EQ(log.substr(0, LogLines(LogHeader(name)).size()), LogLines(LogHeader(name)));
}

TEST(Driver, ConsoleThatCannotBeWrittenEndsWithANonZeroStatus) {
  std::string dir = Workplace("full");
  RunResult run = RunMeshpeek(dir, {"box.3ds"}, "/dev/full");
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Status, -1);
}

#if defined(__SANITIZE_ADDRESS__)
#define DRIVER_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRIVER_TEST_ASAN 1
#endif
#endif

// The driver keeps the scene of a failed load to its end. A leak checker
// must see it as still reachable, not as lost: every block of it is held by
// its start (heap arrays included), or lies inside one that is.
TEST(Driver, ScenesKeptToTheEndAreStillReachableUnderValgrind) {
#ifdef DRIVER_TEST_ASAN
  GTEST_SKIP() << "valgrind cannot run a program built with AddressSanitizer";
#else
  const std::string valgrind = "/usr/bin/valgrind";
  if (access(valgrind.c_str(), X_OK) != 0) GTEST_SKIP() << "valgrind is not installed";
  std::string dir = Workplace("valgrind");
  Bytes vertices;
  vertices.U16(200).Fill(200 * 12, 0);  // beyond the pool's small blocks: a heap array of its own
  const Chunk object = C(kObjectBlock, Bytes().Str("Box"), {C(kObjectMesh, {C(kVertexList, vertices)})});
  WriteFile(dir + "/big_damaged.3ds", File({C(kMain, {C(kEditor, {object, WithLength(C(kEditor), 4)})})}));
  const std::vector<std::string> under = {valgrind, "-q", "--error-exitcode=99", "--leak-check=full",
                                          "--errors-for-leak-kinds=definite,possible"};
  for (const char* file : {"big_damaged.3ds", "damaged.3ds", "notes.txt", "box.3ds"}) {
    SCOPED_TRACE(file);
    RunResult run = RunMeshpeek(dir, {file}, "out.txt", under);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
  }
#endif
}

namespace {

// About 5 MB, its log about 40 MB: a load that writes for a long while.
std::vector<uint8_t> BigScene() {
  std::vector<Chunk> editor;
  for (int m = 0; m < 8; ++m) {
    std::string name = "Mesh";
    name += std::to_string(m);
    editor.push_back(C(kObjectBlock, Bytes().Str(name), {C(kObjectMesh, {C(kVertexList, VertexBody(50000, 50000))})}));
  }
  return File({C(kMain, {C(kEditor, editor)})});
}

// What became of a meshpeek sent `signal` while it was writing its log.
struct StoppedRun {
  bool Caught = false;    // the signal reached it while its new log file existed
  int EndingSignal = 0;   // the signal that ended it; 0 when it exited
  int LeftTemporaryLogs = -1;
};

// Starts meshpeek on big.3ds in `dir`, stops it once its new log file
// exists, sends `signal` and lets it go on: the signal is then handled at
// once, while the log is still being written.
StoppedRun SignalWhileLogging(const std::string& dir, int signal) {
  StoppedRun run;
  pid_t child = fork();
  if (child == 0) {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);  // as from a terminal
    if (chdir(dir.c_str()) != 0) _exit(127);
    int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || dup2(out, 1) < 0) _exit(127);
    execl(MESHPEEK_PATH, MESHPEEK_PATH, "big.3ds", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child < 0) return run;
  int status = 0;
  while (test3ds::TemporaryLogFiles(dir) == 0 && waitpid(child, &status, WNOHANG) == 0) {
  }
  if (kill(child, SIGSTOP) == 0 && waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status)) {
    run.Caught = test3ds::TemporaryLogFiles(dir) == 1;
    kill(child, signal);
    kill(child, SIGCONT);
    waitpid(child, &status, 0);
  }
  if (WIFSIGNALED(status)) run.EndingSignal = WTERMSIG(status);
  run.LeftTemporaryLogs = test3ds::TemporaryLogFiles(dir);
  return run;
}

}  // namespace

// A meshpeek stopped by a signal leaves the old log as it was and no new log
// file beside it, and ends by that signal.
TEST(Driver, ASignalThatEndsTheProgramLeavesTheOldLogAndNoTemporaryFile) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    std::string dir = Workplace("signal" + std::to_string(signal));
    WriteFile(dir + "/big.3ds", BigScene());
    StoppedRun run;
    for (int attempt = 0; attempt < 5 && !run.Caught; ++attempt) run = SignalWhileLogging(dir, signal);
    ASSERT_TRUE(run.Caught) << "the load never ran long enough to be stopped while logging";
    EXPECT_EQ(run.EndingSignal, signal);
    EXPECT_EQ(run.LeftTemporaryLogs, 0);
    EXPECT_EQ(ReadFileText(dir + "/3dsload.log"), kOldLog);
    EXPECT_EQ(ReadFileText(dir + "/out.txt"), "");
  }
}
