#include "tool_fuzz.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "workspace.h"

extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_open64(const char* path, int flags, ...);
int __real_openat(int dirfd, const char* path, int flags, ...);
FILE* __real_fopen(const char* path, const char* mode);
FILE* __real_fopen64(const char* path, const char* mode);
DIR* __real_opendir(const char* path);
}

namespace toolfuzz {

namespace {

constexpr char kPrefix[] = "meshpeek-toolfuzz-";

// The guard's state: the harness's own, read by the wrapped calls of any
// thread (the tools may open files on their worker threads).
std::atomic<int> Guarding{0};
const Workspace* Guarded = nullptr;

void RemoveOwnWorkspace() { fuzzspace::RemoveTree(TheWorkspace().Dir); }

// `path` made absolute against the working directory (the tools pass
// absolute paths here; a relative one would be relative to it).
std::string Absolute(const char* path) {
  if (path[0] == '/') return path;
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

// Whether `path` lies inside the workspace: below its folder, with no ".."
// step that could lead out.
bool Inside(const char* path) {
  std::string p = Absolute(path);
  const std::string& dir = Guarded->Dir;
  if (p.compare(0, dir.size(), dir) != 0 || (p.size() > dir.size() && p[dir.size()] != '/')) return false;
  return p.find("/../") == std::string::npos && (p.size() < 3 || p.compare(p.size() - 3, 3, "/..") != 0);
}

// libFuzzer's own files, which it writes when an input breaks a rule while
// the guard is on: "<prefix>crash-<40 hex digits>" (also leak-, timeout-,
// oom-, slow-unit-). No lookup of a tool opens such a name outside its folders.
bool IsFuzzerArtifact(const char* path) {
  std::string name = path;
  size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  for (const char* kind : {"crash-", "leak-", "timeout-", "oom-", "slow-unit-"}) {
    size_t at = name.find(kind);
    if (at == std::string::npos) continue;
    std::string digits = name.substr(at + std::strlen(kind));
    if (digits.size() == 40 && digits.find_first_not_of("0123456789abcdef") == std::string::npos) return true;
  }
  return false;
}

void Check(const char* call, const char* path) {
  if (Guarding.load() == 0 || path == nullptr) return;
  if (!Inside(path) && !IsFuzzerArtifact(path)) Broken("a file outside the allowed folders was opened", std::string(call) + " " + path);
}

}  // namespace

void Broken(const char* rule, const std::string& detail) {
  std::fprintf(stderr, "\n*** meshpeek tool fuzz: broken rule: %s%s%s\n", rule, detail.empty() ? "" : ": ",
               detail.c_str());
  std::abort();
}

const Workspace& TheWorkspace() {
  static const Workspace* const workspace = [] {
    std::string pattern = fuzzspace::MakeWorkspaceFolder(kPrefix);
    if (pattern.empty()) Broken("cannot create the temporary directory");
    if (::mkdir((pattern + "/model").c_str(), 0700) != 0 || ::mkdir((pattern + "/out").c_str(), 0700) != 0)
      Broken("cannot create the workspace's folders");
    auto* w = new Workspace{pattern, pattern + "/model/in.3ds", pattern + "/out/"};
    std::atexit(RemoveOwnWorkspace);
    return w;
  }();
  return *workspace;
}

void WriteModel(const uint8_t* data, size_t size) {
  if (!fuzzspace::WriteWhole(TheWorkspace().Model, data, size)) Broken("cannot write the input file");
}

void ClearOut() {
  std::string out = TheWorkspace().Out;
  if (DIR* d = __real_opendir(out.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ::unlink((out + e->d_name).c_str());
    ::closedir(d);
  }
}

GuardOpens::GuardOpens() {
  Guarded = &TheWorkspace();
  Guarding.fetch_add(1);
}

GuardOpens::~GuardOpens() { Guarding.fetch_sub(1); }

uint64_t NumberFromEnvironment(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtoull(text, nullptr, 10);
}

}  // namespace toolfuzz

// The wrapped calls: checked, then passed on.
extern "C" {

int __wrap_open(const char* path, int flags, ...) {
  toolfuzz::Check("open", path);
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & O_CREAT) != 0 ? mode_t(va_arg(args, int)) : 0;
  va_end(args);
  return __real_open(path, flags, mode);
}

int __wrap_open64(const char* path, int flags, ...) {
  toolfuzz::Check("open64", path);
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & O_CREAT) != 0 ? mode_t(va_arg(args, int)) : 0;
  va_end(args);
  return __real_open64(path, flags, mode);
}

int __wrap_openat(int dirfd, const char* path, int flags, ...) {
  if (dirfd == AT_FDCWD || (path != nullptr && path[0] == '/')) toolfuzz::Check("openat", path);
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & O_CREAT) != 0 ? mode_t(va_arg(args, int)) : 0;
  va_end(args);
  return __real_openat(dirfd, path, flags, mode);
}

FILE* __wrap_fopen(const char* path, const char* mode) {
  toolfuzz::Check("fopen", path);
  return __real_fopen(path, mode);
}

FILE* __wrap_fopen64(const char* path, const char* mode) {
  toolfuzz::Check("fopen64", path);
  return __real_fopen64(path, mode);
}

DIR* __wrap_opendir(const char* path) {
  toolfuzz::Check("opendir", path);
  return __real_opendir(path);
}

}  // extern "C"
