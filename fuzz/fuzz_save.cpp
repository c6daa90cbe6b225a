// libFuzzer target of the writer: for every input the loader hands a scene
// out for (codes 0, 5 and 6), the scene and its details written back and
// loaded again give the same scene and details field by field, reals bit for
// bit (tests/support/scene_compare.h; for a damaged input the written file
// announces the keys and nodes it holds); the written file loads with code 0
// and no warning; and writing that second load again gives the same bytes.
// A broken rule aborts with its reason, which libFuzzer reports as a crash
// and keeps the input. Replay one with build-fuzz/fuzz/fuzz_save <file>.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "meshpeek/details.h"
#include "meshpeek/meshpeek.h"
#include "scene_compare.h"

namespace {

[[noreturn]] void Broken(const char* rule, const std::string& detail = "") {
  std::fprintf(stderr, "\n*** meshpeek fuzz_save: broken rule: %s%s%s\n", rule, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

std::string WarningTexts(const std::vector<meshpeek::Warning>& warnings) {
  std::string text;
  for (const meshpeek::Warning& w : warnings) text += w.Text + " @" + std::to_string(w.ChunkOffset) + "; ";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  meshpeek::LoadOptions load{};
  load.WholeScene = true;
  meshpeek::LoadResult first = meshpeek::LoadMemory(data, size, load);
  if (first.Scene == nullptr || first.Whole == nullptr) return 0;

  meshpeek::SaveOptions options{};
  options.SourceImage = data;
  options.SourceSize = size;
  meshpeek::SaveResult saved = meshpeek::SaveMemory(*first.Scene, first.Whole, options);
  if (!saved.Ok()) Broken("a loaded scene could not be written", saved.Message);

  meshpeek::LoadResult second = meshpeek::LoadMemory(saved.Bytes.data(), saved.Bytes.size(), load);
  if (second.Error != 0 || !second.Warnings.empty() || second.Whole == nullptr)
    Broken("the written file does not load cleanly", "code " + std::to_string(second.Error) + ": " + WarningTexts(second.Warnings));

  test3ds::LoadComparison compare(first.Error != 0 || !first.Warnings.empty(), true);
  compare.Scenes(*first.Scene, *second.Scene, first.Whole);
  compare.Details(*first.Whole, *second.Whole, {data, size}, {saved.Bytes.data(), saved.Bytes.size()});
  if (!compare.Equal()) Broken("the written file loads differently", compare.Difference());

  options.SourceImage = saved.Bytes.data();
  options.SourceSize = saved.Bytes.size();
  meshpeek::SaveResult again = meshpeek::SaveMemory(*second.Scene, second.Whole, options);
  if (!again.Ok() || again.Bytes != saved.Bytes) Broken("the written file written again gives other bytes");
  return 0;
}
