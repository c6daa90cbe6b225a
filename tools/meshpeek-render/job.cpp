#include "job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <loader3ds.h>

#include "scene_input.h"

namespace mprender {

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Why the file cannot be read, as the system says it; "" when it can.
std::string OpenProblem(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat info;
  std::string problem;
  if (::fstat(fd, &info) != 0) {
    problem = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    problem = std::strerror(EISDIR);
  }
  ::close(fd);
  return problem;
}

}  // namespace

bool ChooseView(const RenderInput& input, const ViewRequest& request, int width, int height, View& view,
                std::string& error, std::string& warning) {
  Bounds bounds = BoundsOf(input);
  if (request.camera) {
    const SceneCamera* chosen = nullptr;
    for (const SceneCamera& c : input.cameras) {
      if (*request.camera == "first" || c.name == *request.camera) {
        chosen = &c;
        break;
      }
    }
    if (chosen != nullptr) {
      view = CameraView(*chosen, bounds, width, height);
      return true;
    }
    std::string what = *request.camera == "first" ? "the file has no camera" : "no camera named " + *request.camera;
    if (request.missingCameraIsError && *request.camera != "first") {
      error = what;
      return false;
    }
    warning = what + "; rendering the automatic view";
  }
  view = request.fixed ? FixedAxisView(*request.fixed, bounds, width, height) : AutomaticView(bounds, width, height);
  return true;
}

FileResult RenderFile(const std::string& path, const ViewRequest& request, const RenderOptions& options,
                      std::mutex& loaderLock) {
  FileResult result;
  l3ds::Scene* scene = nullptr;
  uint32_t code;
  {
    std::lock_guard<std::mutex> hold(loaderLock);
    l3ds::SetLogFile3DS(nullptr);
    l3ds::Load3DS(scene, path.c_str());
    code = l3ds::GetError3DS();
  }
  if (scene == nullptr || code == l3ds::kErrorNot3DS) {
    std::string problem = code >= l3ds::kErrorEmptyFileName && code <= l3ds::kErrorNoMemory ? OpenProblem(path) : "";
    result.error = l3ds::ErrorText3DS(code);
    if (!problem.empty()) result.error += " (" + problem + ")";
    if (scene != nullptr) {
      std::lock_guard<std::mutex> hold(loaderLock);
      l3ds::Free3DS(scene);
    }
    return result;
  }
  if (code == l3ds::kErrorDamaged) {
    result.warnings.push_back(std::string(l3ds::ErrorText3DS(code)) + " The file is damaged: rendering what was decoded");
  }
  RenderInput input = InputFromScene(*scene, FolderOf(path), result.warnings);
  {
    std::lock_guard<std::mutex> hold(loaderLock);
    l3ds::Free3DS(scene);
  }
  result.loaded = true;
  View view;
  std::string warning;
  if (!ChooseView(input, request, options.width, options.height, view, result.error, warning)) {
    result.failed = true;
    return result;
  }
  if (!warning.empty()) result.warnings.push_back(warning);
  result.image = Render(input, view, options);
  return result;
}

}  // namespace mprender
