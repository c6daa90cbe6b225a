// meshpeek where it meets the system: what stands at the log's name (links,
// FIFOs, directories, read-only files), a log that cannot be written whole,
// inputs that are not regular files, and too little memory. Each row runs the
// program in a directory of its own, with a deadline, and checks its console
// line, its standard error and what it left behind.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "chunk_writer.h"
#include "hostile_files.h"
#include "load_harness.h"
#include "sample_scenes.h"

using namespace test3ds;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

constexpr int kDeadlineSeconds = 20;

struct RunOutcome {
  int Status = -1;  // -1: did not exit normally; -2: still running at the deadline (killed)
  std::string Out, Err;
};

// What the child does to itself before it becomes meshpeek.
struct ChildSetup {
  std::vector<uint8_t> Input;         // fed to its standard input through a pipe, when not empty
  rlim_t FileSizeLimit = RLIM_INFINITY;
  rlim_t AddressSpaceLimit = RLIM_INFINITY;
};

RunOutcome RunMeshpeek(const std::string& dir, const std::string& file, const ChildSetup& setup = {}) {
  int feed[2] = {-1, -1};
  if (!setup.Input.empty() && pipe(feed) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    if (feed[0] >= 0 && (dup2(feed[0], 0) < 0 || close(feed[1]) != 0)) _exit(127);
    signal(SIGXFSZ, SIG_IGN);  // a write past the size limit then fails with EFBIG
    struct rlimit fileSize = {setup.FileSizeLimit, setup.FileSizeLimit};
    struct rlimit addressSpace = {setup.AddressSpaceLimit, setup.AddressSpaceLimit};
    if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0 || setrlimit(RLIMIT_AS, &addressSpace) != 0) _exit(126);
    execl(MESHPEEK_PATH, MESHPEEK_PATH, file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::thread feeder;
  if (feed[0] >= 0) {
    close(feed[0]);
    feeder = std::thread([&] {
      size_t done = 0;
      while (done < setup.Input.size()) {
        ssize_t n = write(feed[1], setup.Input.data() + done, setup.Input.size() - done);
        if (n <= 0) break;
        done += size_t(n);
      }
      close(feed[1]);
    });
  }
  RunOutcome run;
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
  pid_t done = 0;
  while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    run.Status = -2;
  } else if (WIFEXITED(status)) {
    run.Status = WEXITSTATUS(status);
  }
  if (feeder.joinable()) feeder.join();
  run.Out = ReadFileText(dir + "/out.txt");
  run.Err = ReadFileText(dir + "/err.txt");
  return run;
}

const std::string kOldLog = "an earlier run's log\r\n";
const char kOk[] = "\xAF Everything went OK.\r\n";
const char kNot3DS[] = "\xAF ERROR! Not a 3DS file or corrupted file!\r\n";
const char kCannotOpen[] = "\xAF ERROR! Can't open .3DS file!\r\n";
const char kNoMemory[] = "\xAF ERROR! Not enough memory available to load .3DS file!\r\n";

std::string NewDirectory(const std::string& name) {
  EXPECT_EQ(mkdir(name.c_str(), 0700), 0) << name;
  WriteFile(name + "/box.3ds", SampleBoxScene());
  return name;
}

std::string LinkTarget(const std::string& path) {
  char target[4096];
  ssize_t n = readlink(path.c_str(), target, sizeof target);
  return n < 0 ? "" : std::string(target, size_t(n));
}

mode_t KindOf(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// Files whose names start with ".3dsload.log.": new logs left behind.
int LeftoverTempFiles(const std::string& dir) {
  int count = 0;
  std::string listing = dir + "/listing.txt";
  std::string command = "ls -a '" + dir + "' > '" + listing + "'";
  if (std::system(command.c_str()) != 0) return -1;
  std::string names = ReadFileText(listing);
  for (size_t at = names.find(".3dsload.log."); at != std::string::npos; at = names.find(".3dsload.log.", at + 1)) ++count;
  return count;
}

std::string CannotWriteLog(int error) {
  return std::string("meshpeek: cannot write 3dsload.log: ") + std::strerror(error) + "\n";
}

// A valid scene whose log is large: a mesh of `vertices` vertices.
std::vector<uint8_t> SceneWithVertices(uint16_t vertices, int meshes = 1) {
  std::vector<Chunk> objects;
  for (int m = 0; m < meshes; ++m) {
    objects.push_back(C(kObjectBlock, Bytes().Str("Mesh" + std::to_string(m)),
                        {C(kObjectMesh, {C(kVertexList, VertexBody(vertices, vertices))})}));
  }
  return File({C(kMain, {C(kEditor, objects)})});
}

}  // namespace

// What stands at the log's name is never opened, followed or replaced, and
// the program says why on standard error; the console line is unchanged.
TEST(System, WhatStandsAtTheLogsNameIsLeftAloneAndTheFailureIsSaid) {
  struct Row {
    const char* Case;
    std::function<void(const std::string& dir)> Plant;
    int Errno;
    std::function<void(const std::string& dir)> Check;
  };
  const Row rows[] = {
      {"a link to another file",
       [](const std::string& d) {
         WriteFile(d + "/victim.txt", {'v', '\n'});
         ASSERT_EQ(symlink("victim.txt", (d + "/3dsload.log").c_str()), 0);
       },
       ELOOP,
       [](const std::string& d) {
         EXPECT_EQ(ReadFileText(d + "/victim.txt"), "v\n");
         EXPECT_EQ(LinkTarget(d + "/3dsload.log"), "victim.txt");
       }},
      {"a link to the input itself",
       [](const std::string& d) { ASSERT_EQ(symlink("box.3ds", (d + "/3dsload.log").c_str()), 0); }, ELOOP,
       [](const std::string& d) {
         std::vector<uint8_t> sample = SampleBoxScene();
         EXPECT_EQ(ReadFileText(d + "/box.3ds"), std::string(sample.begin(), sample.end()));
       }},
      {"a dangling link", [](const std::string& d) { ASSERT_EQ(symlink("nowhere.txt", (d + "/3dsload.log").c_str()), 0); },
       ELOOP,
       [](const std::string& d) {
         EXPECT_FALSE(FileExists(d + "/nowhere.txt"));
         EXPECT_EQ(LinkTarget(d + "/3dsload.log"), "nowhere.txt");
       }},
      {"a FIFO", [](const std::string& d) { ASSERT_EQ(mkfifo((d + "/3dsload.log").c_str(), 0600), 0); }, EEXIST,
       [](const std::string& d) { EXPECT_EQ(KindOf(d + "/3dsload.log"), mode_t(S_IFIFO)); }},
      {"a directory", [](const std::string& d) { ASSERT_EQ(mkdir((d + "/3dsload.log").c_str(), 0700), 0); }, EISDIR,
       [](const std::string& d) { EXPECT_EQ(KindOf(d + "/3dsload.log"), mode_t(S_IFDIR)); }},
      {"a read-only file",
       [](const std::string& d) {
         WriteFile(d + "/3dsload.log", std::vector<uint8_t>(kOldLog.begin(), kOldLog.end()));
         ASSERT_EQ(chmod((d + "/3dsload.log").c_str(), 0444), 0);
       },
       EACCES, [](const std::string& d) { EXPECT_EQ(ReadFileText(d + "/3dsload.log"), kOldLog); }},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Case);
    std::string dir = NewDirectory("log" + std::to_string(n++));
    row.Plant(dir);
    RunOutcome run = RunMeshpeek(dir, "box.3ds");
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, kOk);
    EXPECT_EQ(run.Err, CannotWriteLog(row.Errno));
    row.Check(dir);
    EXPECT_EQ(LeftoverTempFiles(dir), 0);
  }
}

// A log cut short by a write failure never replaces the old one: readers see
// the whole old log, and the program says so.
TEST(System, ALogThatCannotBeWrittenWholeLeavesTheOldLogWhole) {
  std::string dir = NewDirectory("cut");
  WriteFile(dir + "/big.3ds", SceneWithVertices(3000));  // a log of about 150 KB
  WriteFile(dir + "/3dsload.log", std::vector<uint8_t>(kOldLog.begin(), kOldLog.end()));
  ChildSetup small;
  small.FileSizeLimit = 64 * 1024;  // writes beyond fail (EFBIG), as on a full disk
  RunOutcome run = RunMeshpeek(dir, "big.3ds", small);
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, kOk);
  EXPECT_EQ(run.Err, CannotWriteLog(EFBIG));
  EXPECT_EQ(ReadFileText(dir + "/3dsload.log"), kOldLog);
  EXPECT_EQ(LeftoverTempFiles(dir), 0);

  // Written whole, the new log replaces the old one.
  RunOutcome again = RunMeshpeek(dir, "big.3ds");
  EXPECT_EQ(again.Err, "");
  std::string log = ReadFileText(dir + "/3dsload.log");
  EXPECT_GT(log.size(), 100000u);
  EXPECT_NE(log.find(LogText(" ■ Everything went OK.\r\n")), std::string::npos);
}

// A log of more blocks than the writer keeps in flight, over an old log of
// many megabytes: cut at any block it leaves the old log byte for byte;
// written whole, it is the log a callback receives, in the same order.
TEST(System, ALongLogOverALongOldLogIsWrittenInOrderOrNotAtAll) {
  std::string dir = NewDirectory("long");
  std::vector<uint8_t> scene = SceneWithVertices(60000, 3);  // a log of about 9 MB
  WriteFile(dir + "/big.3ds", scene);
  std::string expected;
  meshpeek::LoadOptions toCallback{};
  toCallback.LogCallback = [](void* context, const char* bytes, size_t length) {
    static_cast<std::string*>(context)->append(bytes, length);
    return true;
  };
  toCallback.LogCallbackContext = &expected;
  toCallback.SourceName = "big.3ds";
  meshpeek::LoadResult reference = meshpeek::LoadMemory(scene.data(), scene.size(), toCallback);
  ASSERT_EQ(reference.Error, 0u);
  ASSERT_GT(expected.size(), size_t(8) << 20);

  std::string oldLog;
  for (int line = 0; oldLog.size() < (size_t(12) << 20); ++line) oldLog += "old line " + std::to_string(line) + "\r\n";
  for (rlim_t limit : {rlim_t(1) << 20, rlim_t(5) << 20, rlim_t(expected.size() - 1)}) {
    SCOPED_TRACE(limit);
    WriteFile(dir + "/3dsload.log", std::vector<uint8_t>(oldLog.begin(), oldLog.end()));
    ChildSetup cut;
    cut.FileSizeLimit = limit;
    RunOutcome run = RunMeshpeek(dir, "big.3ds", cut);
    EXPECT_EQ(run.Out, kOk);
    EXPECT_EQ(run.Err, CannotWriteLog(EFBIG));
    EXPECT_TRUE(ReadFileText(dir + "/3dsload.log") == oldLog);
    EXPECT_EQ(LeftoverTempFiles(dir), 0);
  }
  RunOutcome whole = RunMeshpeek(dir, "big.3ds");
  EXPECT_EQ(whole.Err, "");
  EXPECT_TRUE(ReadFileText(dir + "/3dsload.log") == expected);
}

TEST(System, AFullDiskLeavesTheOldLogWhole) {
  std::string dir = NewDirectory("disk");
  if (geteuid() != 0 || mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=96k") != 0) {
    GTEST_SKIP() << "no small file system can be mounted here (needs root); the file-size limit test covers it";
  }
  WriteFile(dir + "/big.3ds", SceneWithVertices(3000));  // 36 KB, its log about 150 KB
  WriteFile(dir + "/3dsload.log", std::vector<uint8_t>(kOldLog.begin(), kOldLog.end()));
  RunOutcome run = RunMeshpeek(dir, "big.3ds");
  EXPECT_EQ(run.Out, kOk);
  EXPECT_EQ(run.Err, CannotWriteLog(ENOSPC));
  EXPECT_EQ(ReadFileText(dir + "/3dsload.log"), kOldLog);
  EXPECT_EQ(LeftoverTempFiles(dir), 0);
  umount(dir.c_str());
}

// No kind of input blocks the program: pipes and FIFOs are read to their end,
// a FIFO with no writer reads as empty, devices are refused at once.
TEST(System, EveryKindOfInputIsReadOrRefusedAtOnce) {
  std::vector<uint8_t> sample = SampleBoxScene();
  std::string sampleText(sample.begin(), sample.end());
  struct Row {
    const char* Case;
    std::function<std::string(const std::string& dir)> Prepare;  // returns the argument
    ChildSetup Setup;
    const char* Out;
  };
  ChildSetup piped;
  piped.Input = sample;
  const Row rows[] = {
      {"a FIFO with no writer",
       [](const std::string& d) {
         EXPECT_EQ(mkfifo((d + "/in.3ds").c_str(), 0600), 0);
         return std::string("in.3ds");
       },
       {}, kNot3DS},
      {"a FIFO fed a valid file",
       [](const std::string& d) {
         EXPECT_EQ(mkfifo((d + "/fed.3ds").c_str(), 0600), 0);
         std::string command = "cat '" + d + "/box.3ds' > '" + d + "/fed.3ds' &";
         EXPECT_EQ(std::system(command.c_str()), 0);
         return std::string("fed.3ds");
       },
       {}, kOk},
      {"a pipe on standard input", [](const std::string&) { return std::string("/dev/stdin"); }, piped, kOk},
      {"a /proc file", [](const std::string&) { return std::string("/proc/self/status"); }, {}, kNot3DS},
      {"/dev/zero", [](const std::string&) { return std::string("/dev/zero"); }, {}, kCannotOpen},
      {"/dev/null", [](const std::string&) { return std::string("/dev/null"); }, {}, kCannotOpen},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Case);
    std::string dir = NewDirectory("input" + std::to_string(n++));
    std::string argument = row.Prepare(dir);
    auto start = std::chrono::steady_clock::now();
    RunOutcome run = RunMeshpeek(dir, argument, row.Setup);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, row.Out);
    EXPECT_EQ(run.Err, "");
    EXPECT_LT(seconds, 10.0);  // not a speed goal: a hang shows as the deadline
    if (std::string(row.Out) == kOk) {
      std::string log = ReadFileText(dir + "/3dsload.log");
      EXPECT_NE(log.find(LogText(" ■ Everything went OK.")), std::string::npos);
    }
  }
}

// Too little memory for the scene ends the load with code 4, a whole log and
// the console line, never with the process killed.
TEST(System, TooLittleMemoryIsCode4WithAWholeLogAndNoCrash) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
  std::string dir = NewDirectory("memory");
  WriteFile(dir + "/large.3ds", SceneWithVertices(60000, 10));  // 7 MB; its vertices take 12 MB
  ChildSetup tight;
  tight.AddressSpaceLimit = 24u << 20;  // the program (7 MB) and the file fit, the scene does not
  RunOutcome run = RunMeshpeek(dir, "large.3ds", tight);
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, kNoMemory);
  std::string log = ReadFileText(dir + "/3dsload.log");
  if (!log.empty()) {  // the log was written whole, with the code
    std::string last = LogText(" ■ ERROR CODE : 4\r\n ■ ERROR MSG  : Not enough memory available to load .3DS file!\r\n");
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
  }
  EXPECT_EQ(LeftoverTempFiles(dir), 0);
}
