/*
 * Turns one scene file into one picture, with its problems gathered as text instead of printed.
 * RenderFile drives the steps in a fixed order: load, settle the frame, build the renderer's
 * input, turn Y-up data, choose the view, draw. The turn comes before the view because ChooseView
 * measures the bounds from the positions it is handed. A failed load or an unmet camera request
 * returns early without an image; damage, fallbacks and an empty picture only add warnings. No
 * state is kept between calls here, but the decode allowance passed on may be shared with other
 * files.
 */
#include "job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <meshpeek/meshpeek.h>

#include "scene_input.h"
#include "input_load.h"
#include "start_frame.h"

namespace meshpeek::render {

namespace {

// Why the file cannot be read, as the system says it; "" when it can.
std::string OpenProblem(const std::string& path) {
  // Opening alone does not prove the path readable as a file: a folder opens read-only without
  // error, so the fstat below is what catches it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat info;
  std::string problem;
  if (::fstat(fd, &info) != 0) {
    // The text is copied into `problem` at once, since the close further down may change errno.
    problem = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    problem = std::strerror(EISDIR);
  }
  ::close(fd);
  return problem;
}

// A file written Y-up turned so that its +Y is the views' up (+Z): a turn
// of 90 degrees about X, (x, y, z) -> (x, -z, y), never a mirror.
void TurnYUpToZUp(RenderInput& input) {
  // The right side is built whole before it is assigned, so v.y is still the old one when z takes
  // it: (1, 2, 3) becomes (1, -3, 2). A pure rotation has no translation, so points and directions
  // can share it.
  auto turn = [](Vec3& v) { v = Vec3{v.x, -v.z, v.y}; };
  for (Vec3& p : input.positions) turn(p);
  for (Vec3& n : input.normals) turn(n);
  for (SceneCamera& camera : input.cameras) {
    turn(camera.eye);
    turn(camera.right);
    turn(camera.up);
    turn(camera.forward);
  }
}

// Why a picture shows nothing, as far as the input tells.
std::string EmptyPictureReason(const RenderInput& input, const RenderOptions& options) {
  std::string why = "nothing was drawn: the picture is empty";
  // Tested first: without triangles the reasons below, which speak of faces, would mislead.
  if (input.triangles.empty()) return why + " (the scene has no faces in this pose)";
  if (options.cull) return why + " (every face is outside the view or, with --cull, turned away)";
  return why + " (every face is outside the view, or has no area)";
}

// The load's warnings in one line: how many, and the first with its place.
std::string WarningSummary(const std::vector<meshpeek::Warning>& warnings) {
  // Needs at least one warning; RenderFile calls this only for a non-empty list.
  const meshpeek::Warning& first = warnings.front();
  char place[64];
  std::snprintf(place, sizeof place, " (chunk %04X at offset %u)", unsigned(first.ChunkId()), unsigned(first.ChunkOffset));
  std::string line = std::to_string(warnings.size()) + (warnings.size() == 1 ? " load warning: " : " load warnings, the first: ");
  return line + first.Text + place;
}

}  // namespace

// When names repeat, the earliest camera in the list wins, and "first" matches whichever camera
// leads the list, whatever its name.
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
    // A file without cameras never fails a request for "first": it gets the fallback and a warning
    // even when a missing camera is an error.
    if (request.missingCameraIsError && *request.camera != "first") {
      error = what;
      return false;
    }
    warning = what + "; rendering the automatic view";
  }
  view = request.fixed ? FixedAxisView(*request.fixed, bounds, width, height) : AutomaticView(bounds, width, height);
  return true;
}

FileResult RenderFile(const std::string& path, const ViewRequest& request, const RenderOptions& options) {
  FileResult result;
  meshpeek::LoadOptions loadOptions{};
  // Asked for because `load.Whole` is read below, for the start frame and for the renderer's
  // input.
  loadOptions.WholeScene = true;
  loadOptions.IoTuning = meshpeek::kIoTuningAll;  // big files, one load at a time: the loader's threads pay
  // "-": standard input, read whole within the loader's cap; textures from the current folder.
  meshpeek::tools::InputLoad loaded = meshpeek::tools::LoadInput(path, loadOptions);
  const meshpeek::LoadResult& load = loaded.Result;
  std::string problem = loaded.InputError != 0 ? std::strerror(loaded.InputError) : "";
  uint32_t code = load.Error;
  // A damaged file that still yielded a scene passes this test and goes on; past it, `load.Scene`
  // may be dereferenced.
  if (load.Scene == nullptr || code == meshpeek::kErrorNot3DS) {
    // A range test, so it depends on the numeric order of the loader's codes. Standard input has
    // no path to open again, and keeps the cause found above.
    if (path != "-" && code >= meshpeek::kErrorEmptyFileName && code <= meshpeek::kErrorNoMemory) problem = OpenProblem(path);
    result.error = meshpeek::ErrorText3DS(code);
    if (!problem.empty()) result.error += " (" + problem + ")";
    return result;
  }
  if (code == meshpeek::kErrorDamaged) {
    result.warnings.push_back(std::string(meshpeek::ErrorText3DS(code)) + " The file is damaged: rendering what was decoded");
  }
  if (!load.Warnings.empty()) result.warnings.push_back(WarningSummary(load.Warnings));
  InputRequest wanted;
  wanted.pose.modelling = request.modellingPose;
  wanted.pose.frame = request.frame ? *request.frame : meshpeek::tools::StartFrameOf(*load.Scene, load.Whole);
  if (request.camera) wanted.camera = *request.camera;
  wanted.followLinks = request.followLinks;
  wanted.textureDirs = request.textureDirs;
  wanted.imageLimits = request.imageLimits;
  wanted.allowance = request.allowance;
  RenderInput input = InputFromScene(*load.Scene, load.Whole, path, wanted, result.warnings);
  if (request.yUp) TurnYUpToZUp(input);
  // Set before the view is chosen, so a missing camera shows as loaded but failed, distinct from a
  // file that could not be read.
  result.loaded = true;
  View view;
  std::string warning;
  if (!ChooseView(input, request, options.width, options.height, view, result.error, warning)) {
    result.failed = true;
    return result;
  }
  if (!warning.empty()) result.warnings.push_back(warning);
  RenderStats stats;
  result.image = Render(input, view, options, &stats);
  if (stats.limitReached)
    result.warnings.push_back("the picture's drawing budget of " + std::to_string(stats.limit) +
                              " units of work (--work-limit) was reached: " + std::to_string(stats.drawn) + " of " +
                              std::to_string(stats.triangles) + " triangles drawn, the farther ones left out");
  if (stats.pixels == 0) {
    // Not a failure: the image is still returned, and the caller decides what an empty picture
    // means.
    result.empty = true;
    result.warnings.push_back(EmptyPictureReason(input, options));
  }
  return result;
}

}  // namespace meshpeek::render
