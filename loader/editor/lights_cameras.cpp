// Lights and cameras: named after the enclosing object block.
#include "../chunks/reader.h"
#include "../chunks/walker.h"
#include "../front/log.h"
#include "../scene/build.h"
#include "editor_chunks.h"
#include "editor_state.h"

namespace l3ds {

namespace {

template <uint32_t N>
void LogTriple(int32_t level, const char (&label)[N], const Vector3& v) {
  char* p = LogBegin(level);
  p = PutText(p, label);
  p = PutReal<3>(p, v.X);
  p = PutText(p, " Y:");
  p = PutReal<3>(p, v.Y);
  p = PutText(p, " Z:");
  LogEnd(PutReal<3>(p, v.Z));
}

template <uint32_t N>
void LogValue(int32_t level, const char (&label)[N], float value) {
  char* p = LogBegin(level);
  p = PutText(p, label);
  LogEnd(PutReal<3>(p, value));
}

// A triple from the file, stored with its second and third values exchanged.
Vector3 ReadTriple() {
  Vector3 v;
  v.X = ReadFloat();
  v.Z = ReadFloat();
  v.Y = ReadFloat();
  return v;
}

}  // namespace

void ParseLight(int32_t Level, uint32_t) {
  CurrentLight = AppendLight(CurrentLight);
  if (CurrentLight == nullptr) return ReportDamage(Level, "Too many lights; this one is not kept.");
  StoreName(CurrentLight->Name, kNameCapacity, CurrentObjectName, CurrentObjectNameLength);
}

void ParseCamera(int32_t Level, uint32_t EndPos) {
  CurrentCamera = AppendCamera(CurrentCamera);
  Camera camera = {};
  camera.Position = ReadTriple();
  camera.Target = ReadTriple();
  camera.Roll = ReadFloat();
  camera.Fov = ReadFloat();
  if (CurrentCamera != nullptr) {
    StoreName(CurrentCamera->Name, kNameCapacity, CurrentObjectName, CurrentObjectNameLength);
    CurrentCamera->Position = camera.Position;
    CurrentCamera->Target = camera.Target;
    CurrentCamera->Roll = camera.Roll;
    CurrentCamera->Fov = camera.Fov;
  }
  if (LogActive()) {
    LogTriple(Level, " - Camera position: X:", camera.Position);
    LogTriple(Level, " - Camera target:   X:", camera.Target);
    LogValue(Level, " - Camera roll: ", camera.Roll);
    LogValue(Level, " - Camera FOV : ", camera.Fov);
  }
  // Like every warning of a handler, after the handler's own lines.
  if (CurrentCamera == nullptr) ReportDamage(Level, "Too many cameras; this one is not kept.");
  ParseChunks(Level + 2, EndPos);
}

}  // namespace l3ds
