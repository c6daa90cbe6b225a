// libFuzzer target: the input bytes are a .3DS file, converted to glTF as
// meshpeek-gltf converts it (load with the whole scene, ConvertForOutput,
// WriteOutputFiles to out/out.glb), on one thread, textures looked for in
// the model's own folder, which holds nothing but the model.
//
// Rules (a broken one aborts with its reason):
// - the .glb passes the checker of gltf_check.h (container, indices, views
//   and accessors within their buffers, floats finite and within their
//   bounds, node tree acyclic and at most 64 levels deep, ...);
// - its size stays within the budget
//       128 x the input's size + 40 x the animation's sample budget + 1 MiB
//   (the sample budget: 65,536 + 256 per key of the file, at most 4,194,304;
//   a sample is at most 40 bytes; meshes, nodes and materials take at most
//   a few dozen bytes of output per byte of input);
// - no file outside the workspace is opened (tool_fuzz.h), no temporary
//   file is left in out/.
#include <dirent.h>

#include <cstring>
#include <string>

#include "convert.h"
#include "convert_internal.h"
#include "meshpeek/scene_geometry.h"
#include "gltf_check.h"
#include "meshpeek/meshpeek.h"
#include "tool_fuzz.h"

namespace {

void CheckNoTemporary() {
  DIR* d = ::opendir(toolfuzz::TheWorkspace().Out.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d))
    if (std::strstr(e->d_name, ".tmp") != nullptr) toolfuzz::Broken("a temporary file was left", e->d_name);
  ::closedir(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const toolfuzz::Workspace& w = toolfuzz::TheWorkspace();
  toolfuzz::WriteModel(data, size);
  toolfuzz::ClearOut();
  const std::string out = w.Out + "out.glb";
  std::string glb;
  uint64_t budget = 0;
  {
    toolfuzz::GuardOpens guard;
    meshpeek::LoadOptions load{};
    load.WholeScene = true;
    meshpeek::LoadResult result = meshpeek::LoadFile(w.Model.c_str(), load);
    if (result.Scene == nullptr || result.Error == meshpeek::kErrorNot3DS) return 0;
    meshpeek::gltf::ConvertOptions options;
    options.ModelPath = w.Model;
    options.Threads = 1;
    meshpeek::gltf::Document doc;
    meshpeek::gltf::Report report;
    meshpeek::gltf::ConvertForOutput(*result.Scene, result.Whole, options, out, doc, report);
    std::string error;
    if (!meshpeek::gltf::WriteOutputFiles(doc, out, error)) {
      // Only a scene beyond what a .glb can hold may fail, and no input of a
      // fuzzing run is that large.
      toolfuzz::Broken("the .glb could not be written", error);
    }
    (void)meshpeek::gltf::ReportJson(report);
    meshpeek::gltf::SampleBudget samples = meshpeek::gltf::AnimationSampleBudget(meshpeek::PrepareSceneGeometry(*result.Scene, result.Whole));
    budget = 128 * uint64_t(size) + 40 * samples.Samples + (uint64_t(1) << 20);
  }
  CheckNoTemporary();
  glb = toolfuzz::ReadWhole(out);
  if (glb.size() > budget)
    toolfuzz::Broken("the .glb is beyond its budget", std::to_string(glb.size()) + " bytes for an input of " +
                                                          std::to_string(size) + " (budget " + std::to_string(budget) + ")");
  std::string broken = toolfuzz::BrokenGlbRule(glb, meshpeek::gltf::kMostNodeLevels);
  if (!broken.empty()) toolfuzz::Broken("the .glb breaks a glTF rule", broken);
  static const bool report = std::getenv("MESHPEEK_FUZZ_REPORT") != nullptr;
  if (report) std::fprintf(stderr, "glb of %zu bytes for %zu bytes of input\n", glb.size(), size);
  return 0;
}
