#include "load_engine.h"

#include <algorithm>
#include <optional>

#include "../chunks/walker.h"
#include "../chunks/load_context.h"
#include "../scene/build.h"
#include "../scene/finalise.h"
#include "../whole/whole_context.h"
#include "../whole/whole_reader.h"
#include "meshpeek/load3ds.h"

namespace meshpeek {

namespace {

// The walk's verdict: code 5 for a file that is not a .3DS file, code 6 for
// damage found anywhere in it.
uint32_t WalkError(const WalkOutcome& outcome) {
  if (outcome.NotMainChunk) return kErrorNot3DS;
  if (outcome.Damaged) return kErrorDamaged;
  return kErrorNone;
}

// The scene is completed only while memory lasts; a load that ran out of it
// fails with code 4 whatever else it found.
uint32_t WalkAndComplete(LoadContext& ctx) {
  SceneBuilder& build = ctx.Build;
  if (NewScene(build) == nullptr) return kErrorNoMemory;
  uint32_t error = WalkError(WalkFile(ctx));
  if (!OutOfMemory(ctx) && BuildIndexes(build)) LinkScene(build);
  EndScenePool(build);
  build.CurrentScene->MemoryUsed = build.MemoryUsed;
  return OutOfMemory(ctx) ? kErrorNoMemory : error;
}

}  // namespace

EngineOutcome RunLoad(const EngineRun& run) {
  LoadContext ctx{};
  StartReading(ctx.Read, run.Image, run.Size);
  ctx.Walk.Warnings = run.Warnings;
  ctx.Build.Budget = *run.Budget;
  StartLog(ctx.Log, run.LogBuffer, run.Log, run.FileName);
  // The log's first block is filled from its start; logs run to 5 to 9
  // bytes per byte of file, so a big enough file fills it whole.
  if (LogActive(ctx.Log)) {
    FaultInAhead(ctx.Build.Budget, run.LogBuffer, std::min<size_t>(kLogBufferBytes, size_t(run.Size) * 8));
  }

  std::optional<whole::Context> details;  // the details, read in the same walk
  if (run.Details != nullptr) {
    details.emplace();
    if (whole::StartDetails(*details, run.Image, run.Size, ctx.Build.Budget)) ctx.Details = &*details;
  }

  EngineOutcome outcome{};
  try {
    outcome.Error = WalkAndComplete(ctx);
    if (ctx.Details != nullptr) {
      if (run.OwnedImage != nullptr) ReleaseInputFile(ctx.Build.Budget, *run.OwnedImage);  // nothing reads it any more
      const size_t warnings = run.Warnings->size();
      *run.Details = whole::FinishDetails(*ctx.Details, outcome.Error != kErrorNoMemory, *run.Warnings);
      outcome.DetailsDamaged = run.Warnings->size() != warnings;
    }
  } catch (...) {  // a warning's text could not be had: the caller releases what was made
    if (ctx.Details != nullptr) whole::FinishDetails(*ctx.Details, false, *run.Warnings);  // gives its blocks back
    EndPrefaulting(ctx.Build.Budget);
    *run.Budget = ctx.Build.Budget;
    throw;
  }
  EndPrefaulting(ctx.Build.Budget);  // from here on blocks are released without the budget
  Scene* scene = ctx.Build.CurrentScene;
  outcome.LogWhole = FinishLog(ctx.Log, scene, ctx.Build.MemoryUsed, outcome.Error, ErrorText3DS(outcome.Error));
  if (outcome.Error == kErrorNoMemory) {
    if (scene != nullptr) ReleaseScene(scene);  // everything of the load goes
    scene = nullptr;
  }
  outcome.Scene = scene;
  *run.Budget = ctx.Build.Budget;
  return outcome;
}

}  // namespace meshpeek
