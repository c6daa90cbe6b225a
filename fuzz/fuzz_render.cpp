// libFuzzer target: the input bytes are a .3DS file, drawn as
// meshpeek-render draws it, at 64x64 (the load with the whole scene, the
// renderer's input at the start frame, the automatic view and the file's
// first camera), textures looked for in the model's own folder, which holds
// nothing but the model.
//
// Rules (a broken one aborts with its reason): the picture is 64x64 RGB; the
// work done stays within the budget plus one triangle's worth (at most every
// pixel, block and tile of the picture once more); no file outside the
// workspace is opened (tool_fuzz.h). Copies placed by instances are held to
// MESHPEEK_FUZZ_COPY_LIMIT vertices and triangles (default 2^18, the
// program's 2^24 being a matter of time only) and the budget to
// MESHPEEK_FUZZ_WORK_LIMIT units (default 2^22), so that an input takes
// milliseconds.
#include <string>
#include <vector>

#include "job.h"
#include "meshpeek/meshpeek.h"
#include "render.h"
#include "scene_input.h"
#include "start_frame.h"
#include "tool_fuzz.h"

namespace {

constexpr int kSize = 64;

void DrawOnce(const meshpeek::render::RenderInput& input, const meshpeek::render::ViewRequest& request, uint64_t workLimit) {
  meshpeek::render::RenderOptions options;
  options.width = options.height = kSize;
  options.workLimit = workLimit;
  meshpeek::render::View view;
  std::string error, warning;
  if (!meshpeek::render::ChooseView(input, request, kSize, kSize, view, error, warning)) return;
  meshpeek::render::RenderStats stats;
  meshpeek::render::Image image = meshpeek::render::Render(input, view, options, &stats);
  if (image.width != kSize || image.height != kSize || image.rgb.size() != size_t(kSize) * kSize * 3)
    toolfuzz::Broken("the picture is not 64x64 RGB");
  const uint64_t oneTriangle = uint64_t(kSize) * kSize + (kSize / 8) * (kSize / 8) + (kSize / 32) * (kSize / 32) + 64;
  if (stats.work > stats.limit + oneTriangle)
    toolfuzz::Broken("the work went beyond the budget and one triangle",
                     std::to_string(stats.work) + " units for a budget of " + std::to_string(stats.limit));
  if (stats.limit != workLimit) toolfuzz::Broken("the budget is not the one asked for");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const toolfuzz::Workspace& w = toolfuzz::TheWorkspace();
  static const uint64_t copyLimit = toolfuzz::NumberFromEnvironment("MESHPEEK_FUZZ_COPY_LIMIT", 1u << 18);
  static const uint64_t workLimit = toolfuzz::NumberFromEnvironment("MESHPEEK_FUZZ_WORK_LIMIT", 1u << 22);
  toolfuzz::WriteModel(data, size);
  toolfuzz::GuardOpens guard;
  meshpeek::LoadOptions load{};
  load.WholeScene = true;
  meshpeek::LoadResult result = meshpeek::LoadFile(w.Model.c_str(), load);
  if (result.Scene == nullptr || result.Error == meshpeek::kErrorNot3DS) return 0;
  meshpeek::render::InputRequest request;
  request.pose.frame = meshpeek::tools::StartFrameOf(*result.Scene, result.Whole);
  request.camera = "first";
  request.copyLimit = size_t(copyLimit);
  std::vector<std::string> warnings;
  meshpeek::render::RenderInput input = meshpeek::render::InputFromScene(*result.Scene, result.Whole, w.Model, request, warnings);
  meshpeek::render::ViewRequest automatic;
  DrawOnce(input, automatic, workLimit);
  meshpeek::render::ViewRequest camera;
  camera.camera = "first";
  camera.missingCameraIsError = false;
  DrawOnce(input, camera, workLimit);
  return 0;
}
