// Lights and cameras: named after the enclosing object block.
#include "../chunks/reader.h"
#include "../chunks/load_context.h"
#include "../chunks/walker.h"
#include "../text/log.h"
#include "../scene/build.h"
#include "editor_chunks.h"
#include "../chunks/editor_state.h"

namespace meshpeek {

namespace {

// Turns light and camera chunks into scene records, each named from the object name that
// ParseObjectBlock left in ctx.Editor. The appended record becomes the current light or camera,
// and a null one means the scene takes no more. A light chunk yields a name only, while a camera
// chunk is also read for two triples and two single values, logged, and then walked for
// sub-chunks.
template <uint32_t N>
void LogTriple(LoadContext& ctx, int32_t level, const char (&label)[N], const Vector3& v) {
  char* p = LogBegin(ctx.Log, level);
  p = PutText(p, label);
  p = PutReal<3>(p, v.X);
  p = PutText(p, " Y:");
  p = PutReal<3>(p, v.Y);
  p = PutText(p, " Z:");
  LogEnd(ctx.Log, PutReal<3>(p, v.Z));
}

template <uint32_t N>
void LogValue(LoadContext& ctx, int32_t level, const char (&label)[N], float value) {
  char* p = LogBegin(ctx.Log, level);
  p = PutText(p, label);
  LogEnd(ctx.Log, PutReal<3>(p, value));
}

// A triple from the file, stored with its second and third values exchanged.
Vector3 ReadTriple(LoadContext& ctx) {
  // The reads must stay in this order, since each one moves the reader on: file values 1, 2, 3
  // give X 1, Z 2, Y 3.
  Vector3 v;
  v.X = ReadFloat(ctx.Read);
  v.Z = ReadFloat(ctx.Read);
  v.Y = ReadFloat(ctx.Read);
  return v;
}

}  // namespace

void ParseLight(LoadContext& ctx, int32_t Level, uint32_t) {
  ctx.Editor.CurrentLight = AppendLight(ctx.Build, ctx.Editor.CurrentLight);
  if (ctx.Editor.CurrentLight == nullptr) return ReportDamage(ctx, Level, kTooManyLightsWarning);
  StoreName(ctx.Editor.CurrentLight->Name, kNameCapacity, ctx.Editor.CurrentObjectName, ctx.Editor.CurrentObjectNameLength);
}

void ParseCamera(LoadContext& ctx, int32_t Level, uint32_t EndPos) {
  ctx.Editor.CurrentCamera = AppendCamera(ctx.Build, ctx.Editor.CurrentCamera);
  // Read into a local first, so that a camera the scene can't keep is still logged and the reader
  // still gets past its eight floats to the sub-chunks.
  Camera camera = {};
  camera.Position = ReadTriple(ctx);
  camera.Target = ReadTriple(ctx);
  camera.Roll = ReadFloat(ctx.Read);
  camera.Fov = ReadFloat(ctx.Read);
  if (ctx.Editor.CurrentCamera != nullptr) {
    StoreName(ctx.Editor.CurrentCamera->Name, kNameCapacity, ctx.Editor.CurrentObjectName, ctx.Editor.CurrentObjectNameLength);
    ctx.Editor.CurrentCamera->Position = camera.Position;
    ctx.Editor.CurrentCamera->Target = camera.Target;
    ctx.Editor.CurrentCamera->Roll = camera.Roll;
    ctx.Editor.CurrentCamera->Fov = camera.Fov;
  }
  // LogTriple and LogValue don't test LogActive themselves, so their calls must stay inside this
  // check.
  if (LogActive(ctx.Log)) {
    LogTriple(ctx, Level, " - Camera position: X:", camera.Position);
    LogTriple(ctx, Level, " - Camera target:   X:", camera.Target);
    LogValue(ctx, Level, " - Camera roll: ", camera.Roll);
    LogValue(ctx, Level, " - Camera FOV : ", camera.Fov);
  }
  // Like every warning of a handler, after the handler's own lines.
  if (ctx.Editor.CurrentCamera == nullptr) ReportDamage(ctx, Level, kTooManyCamerasWarning);
  ParseChunks(ctx, Level + 2, EndPos);
}

}  // namespace meshpeek
