// The safe output writer: OUT is replaced only once whole, never through a
// symbolic link, and nothing of a failed or killed write is left behind;
// devices and FIFOs are written directly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "output_file.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory for one case (the test program runs in a temporary directory).
fs::path FreshDirectory(const std::string& name) {
  fs::path dir = fs::current_path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

bool Write(const fs::path& path, const std::string& text, std::string& error) {
  return meshpeek::tools::WriteWholeFile(path.string(), text.data(), text.size(), error);
}

TEST(OutputFile, ReplacesARegularFileOnlyWhenWholeWithTheUmasksMode) {
  fs::path dir = FreshDirectory("replace");
  WriteText(dir / "out.bin", "old");
  mode_t saved = ::umask(027);
  meshpeek::tools::OutputFile out;
  ASSERT_TRUE(meshpeek::tools::OpenOutput(out, (dir / "out.bin").string()));
  ASSERT_TRUE(meshpeek::tools::WriteOutput(out, "new ", 4));
  EXPECT_EQ(ReadAll(dir / "out.bin"), "old");  // readers see the old file until the end
  EXPECT_EQ(Names(dir).size(), 2u);
  ASSERT_TRUE(meshpeek::tools::WriteOutput(out, "text", 4));
  std::string error;
  ASSERT_TRUE(meshpeek::tools::CloseOutput(out, error)) << error;
  ::umask(saved);
  EXPECT_EQ(ReadAll(dir / "out.bin"), "new text");
  EXPECT_EQ(Names(dir), std::set<std::string>{"out.bin"});
  struct stat info;
  ASSERT_EQ(::stat((dir / "out.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(meshpeek::tools::LiveTemporaryCount(), 0);
}

// Symbolic links planted where a temporary could be made, pointing at a file
// that must stay as it is.
TEST(OutputFile, NeverFollowsASymbolicLinkAtATemporaryName) {
  fs::path dir = FreshDirectory("planted");
  WriteText(dir / "victim", "victim");
  const char* const kPlanted[] = {"out.glb.part", ".out.glb.tmp", "out.glb.tmp", ".out.glb.AAAAAAAA.tmp"};
  for (const char* name : kPlanted) fs::create_symlink(dir / "victim", dir / name);
  // The name the writer would draw, planted: refused, not followed.
  meshpeek::tools::OutputFile through;
  EXPECT_FALSE(meshpeek::tools::OpenOutputThrough(through, (dir / "out.glb").string(), (dir / ".out.glb.AAAAAAAA.tmp").string()));
  EXPECT_EQ(through.Errno, EEXIST);
  // A dangling link, which O_CREAT alone would create its target through.
  fs::create_symlink(dir / "created-through-link", dir / ".out.glb.BBBBBBBB.tmp");
  meshpeek::tools::OutputFile dangling;
  EXPECT_FALSE(meshpeek::tools::OpenOutputThrough(dangling, (dir / "out.glb").string(), (dir / ".out.glb.BBBBBBBB.tmp").string()));
  EXPECT_FALSE(fs::exists(dir / "created-through-link"));
  std::string error;
  ASSERT_TRUE(Write(dir / "out.glb", "scene", error)) << error;
  EXPECT_EQ(ReadAll(dir / "out.glb"), "scene");
  EXPECT_EQ(ReadAll(dir / "victim"), "victim");
  for (const char* name : kPlanted) EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
  EXPECT_EQ(Names(dir).size(), 3u + std::size(kPlanted));  // victim, out.glb, the links; no temporary
}

TEST(OutputFile, ASymbolicLinkAtOutIsReplacedAndItsTargetKept) {
  fs::path dir = FreshDirectory("link-out");
  WriteText(dir / "target", "target");
  fs::create_symlink(dir / "target", dir / "out.png");
  std::string error;
  ASSERT_TRUE(Write(dir / "out.png", "picture", error)) << error;
  EXPECT_FALSE(fs::is_symlink(dir / "out.png"));
  EXPECT_EQ(ReadAll(dir / "out.png"), "picture");
  EXPECT_EQ(ReadAll(dir / "target"), "target");
}

TEST(OutputFile, AFifoAtOutIsStreamedToAndStaysAFifo) {
  fs::path dir = FreshDirectory("fifo");
  fs::path fifo = dir / "out.gltf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string text(1 << 20, 'x');  // more than a pipe holds: the writer must not wait for the end
  std::string received;
  std::thread reader([&] { received = ReadAll(fifo); });
  std::string error;
  bool written = Write(fifo, text, error);
  reader.join();
  EXPECT_TRUE(written) << error;
  EXPECT_EQ(received, text);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(Names(dir), std::set<std::string>{"out.gltf"});
}

TEST(OutputFile, DevNullStaysADevice) {
  std::string error;
  ASSERT_TRUE(Write("/dev/null", "nothing", error)) << error;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(meshpeek::tools::LiveTemporaryCount(), 0);
}

TEST(OutputFile, DashIsStandardOutput) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  int saved = ::dup(1);
  ::dup2(pipeFds[1], 1);
  std::string error;
  bool written = meshpeek::tools::WriteWholeFile("-", "to stdout", 9, error);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(pipeFds[1]);
  char got[32] = {};
  ssize_t n = ::read(pipeFds[0], got, sizeof got);
  ::close(pipeFds[0]);
  EXPECT_TRUE(written) << error;
  EXPECT_EQ(std::string(got, size_t(std::max<ssize_t>(n, 0))), "to stdout");
  EXPECT_NE(::fcntl(1, F_GETFD), -1);  // standard output stays open
}

TEST(OutputFile, ADirectoryAtOutIsRefusedAndLeftAsItIs) {
  fs::path dir = FreshDirectory("directory");
  fs::create_directories(dir / "out.glb" / "inside");
  std::string error;
  EXPECT_FALSE(Write(dir / "out.glb", "scene", error));
  EXPECT_NE(error.find("out.glb: "), std::string::npos) << error;
  EXPECT_TRUE(fs::is_directory(dir / "out.glb" / "inside"));
  EXPECT_EQ(Names(dir), std::set<std::string>{"out.glb"});
}

TEST(OutputFile, AnAbandonedOutputLeavesNoTemporaryAndTheOldOut) {
  fs::path dir = FreshDirectory("abandoned");
  WriteText(dir / "out.bin", "old");
  {
    meshpeek::tools::OutputFile out;
    ASSERT_TRUE(meshpeek::tools::OpenOutput(out, (dir / "out.bin").string()));
    meshpeek::tools::WriteOutput(out, "half", 4);
  }  // never closed: as when the caller fails between the writes
  EXPECT_EQ(Names(dir), std::set<std::string>{"out.bin"});
  EXPECT_EQ(ReadAll(dir / "out.bin"), "old");
  EXPECT_EQ(meshpeek::tools::LiveTemporaryCount(), 0);
}

// A write that the system refuses half way (the file size limit, in a child
// process so that the limit stays there): no temporary left, OUT as it was.
TEST(OutputFile, AFailedWriteLeavesNoTemporaryAndTheOldOut) {
  fs::path dir = FreshDirectory("failed");
  WriteText(dir / "out.bin", "old");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string text(1 << 16, 'x'), error;
    bool written = Write(dir / "out.bin", text, error);
    ::_exit(!written && error.find("File too large") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Names(dir), std::set<std::string>{"out.bin"});
  EXPECT_EQ(ReadAll(dir / "out.bin"), "old");
}

// A process ended by a signal in the middle of a write: the handler removes
// the temporary and the process still dies of that signal.
TEST(OutputFile, ASignalMidWriteLeavesNoTemporary) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    fs::path dir = FreshDirectory("signal-" + std::to_string(signal));
    WriteText(dir / "out.bin", "old");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      meshpeek::tools::OutputFile out;
      meshpeek::tools::OpenOutput(out, (dir / "out.bin").string());
      meshpeek::tools::WriteOutput(out, "half", 4);
      ::write(ready[1], "r", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(Names(dir).size(), 2u);  // the temporary is there while the write goes on
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
    EXPECT_EQ(Names(dir), std::set<std::string>{"out.bin"}) << signal;
    EXPECT_EQ(ReadAll(dir / "out.bin"), "old");
  }
}

}  // namespace
