/*
 * Gives a process its own folder under /tmp and clears away those of processes that are gone, with
 * helpers for whole files beside it. MakeWorkspaceFolder puts the process id right behind the
 * prefix, and the sweep it runs first reads the id back from there, so both must keep the same
 * name form. Removal ignores errors, while WriteWhole reports a failed open or write.
 */
#include "workspace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fuzzspace {

namespace {

void RemoveFoldersOfEndedProcesses(const std::string& prefix) {
  DIR* tmp = ::opendir("/tmp");
  if (tmp == nullptr) return;
  while (const dirent* entry = ::readdir(tmp)) {
    const std::string name = entry->d_name;
    if (name.rfind(prefix, 0) != 0) continue;
    const long owner = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    // Signal 0 only probes. ESRCH means that no such process exists; another error, such as EPERM,
    // means that it does, so its folder stays. Ids of 0 or below are left out because kill takes
    // them as process groups.
    if (owner > 0 && ::kill(pid_t(owner), 0) != 0 && errno == ESRCH) RemoveTree("/tmp/" + name);
  }
  ::closedir(tmp);
}

}  // namespace

std::string MakeWorkspaceFolder(const char* prefix) {
  RemoveFoldersOfEndedProcesses(prefix);
  std::string pattern = "/tmp/" + std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX";
  return mkdtemp(pattern.data()) == nullptr ? std::string() : pattern;
}

void RemoveTree(const std::string& dir) {
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string path = dir + "/" + name;
      struct stat info;
      if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) RemoveTree(path);
      else ::unlink(path.c_str());
    }
    ::closedir(d);
  }
  ::rmdir(dir.c_str());
}

bool WriteWhole(const std::string& path, const uint8_t* data, size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  for (size_t done = 0; done < size;) {
    ssize_t wrote = ::write(fd, data + done, size - done);
    if (wrote <= 0) {
      ::close(fd);
      return false;
    }
    done += size_t(wrote);
  }
  ::close(fd);
  return true;
}

std::string ReadWhole(const std::string& path) {
  std::string text;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[65536];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(got));
  ::close(fd);
  return text;
}

}  // namespace fuzzspace
