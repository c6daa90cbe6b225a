// The writer's entry points: the checks of the scene, the file's top level
// (version, editor, keyframer) and the safe write of a file.
#include "meshpeek/save3ds.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "../platform/log_file.h"
#include "save_context.h"

namespace meshpeek {

namespace {

using write::SaveContext;

// A null pointer passes as long as its count is 0, so an empty list needs no storage, while a
// count of 1 with nullptr fails. Only the pointer is tested; that the array really holds `count`
// entries is up to the caller.
template <typename T>
bool ArrayOk(const T* items, uint32_t count) {
  return count == 0 || items != nullptr;
}

// Every index array and every record array the counts announce is there.
const char* SceneProblem(const Scene& s) {
  // The index arrays come first because the loops below read their entries; a null array with a
  // count of 2 has to be turned down before s.Objects[0] is touched.
  if (!ArrayOk(s.Objects, s.ObjectCount) || !ArrayOk(s.Materials, s.MaterialCount) ||
      !ArrayOk(s.Cameras, s.CameraCount) || !ArrayOk(s.Lights, s.LightCount) || !ArrayOk(s.Tracks, s.TrackCount))
    return "an index array is missing for its count";
  for (uint32_t i = 0; i < s.ObjectCount; ++i) {
    const MeshObject* o = s.Objects[i];
    if (o == nullptr) return "an object's entry is nullptr";
    if (!ArrayOk(o->Vertices, o->VertexCount) || !ArrayOk(o->Faces, o->FaceCount)) return "an object's list is missing";
  }
  for (uint32_t i = 0; i < s.MaterialCount; ++i)
    if (s.Materials[i] == nullptr) return "a material's entry is nullptr";
  for (uint32_t i = 0; i < s.CameraCount; ++i)
    if (s.Cameras[i] == nullptr) return "a camera's entry is nullptr";
  for (uint32_t i = 0; i < s.LightCount; ++i)
    if (s.Lights[i] == nullptr) return "a light's entry is nullptr";
  for (uint32_t i = 0; i < s.TrackCount; ++i) {
    const Track* t = s.Tracks[i];
    if (t == nullptr) return "a track's entry is nullptr";
    // A track carries all six lists whatever its type, so each is checked against its own count.
    if (!ArrayOk(t->PositionKeys, t->PositionKeyCount) || !ArrayOk(t->RotationKeys, t->RotationKeyCount) ||
        !ArrayOk(t->ScaleKeys, t->ScaleKeyCount) || !ArrayOk(t->MorphKeys, t->MorphKeyCount) ||
        !ArrayOk(t->FovKeys, t->FovKeyCount) || !ArrayOk(t->RollKeys, t->RollKeyCount))
      return "a track's key list is missing";
  }
  return nullptr;
}

// Covers the four lists that only the details carry, for tracks and ambient nodes alike; a track's
// other six lists belong to the scene and are checked by SceneProblem.
const char* NodeProblem(const WholeNode& n) {
  if (!ArrayOk(n.ColorKeys, n.ColorKeyCount) || !ArrayOk(n.HotspotKeys, n.HotspotKeyCount) ||
      !ArrayOk(n.FalloffKeys, n.FalloffKeyCount) || !ArrayOk(n.HideKeys, n.HideKeyCount))
    return "a node's key list of the details is missing";
  return nullptr;
}

// The details hold one record per scene record of each kind, and their arrays.
const char* DetailsProblem(const Scene& s, const WholeScene& w) {
  // The writer uses one index for a scene record and its details, as WriteTrackNode does with
  // Records.Tracks and Whole->Tracks. With 3 tracks and details for 2, index 2 would read past the
  // details' array. Ambient nodes have no counterpart in the scene, so their count is free.
  if (w.ObjectCount != s.ObjectCount || w.MaterialCount != s.MaterialCount || w.CameraCount != s.CameraCount ||
      w.LightCount != s.LightCount || w.TrackCount != s.TrackCount)
    return "the details' counts differ from the scene's";
  if (!ArrayOk(w.Objects, w.ObjectCount) || !ArrayOk(w.Materials, w.MaterialCount) ||
      !ArrayOk(w.Cameras, w.CameraCount) || !ArrayOk(w.Lights, w.LightCount) || !ArrayOk(w.Tracks, w.TrackCount) ||
      !ArrayOk(w.AmbientNodes, w.AmbientNodeCount))
    return "a details array is missing for its count";
  for (uint32_t i = 0; i < w.ObjectCount; ++i) {
    const WholeMeshObject& o = w.Objects[i];
    if (!ArrayOk(o.SmoothingGroups, o.SmoothingGroupCount) || !ArrayOk(o.PointFlags, o.PointFlagCount))
      return "an object's list of the details is missing";
  }
  for (uint32_t i = 0; i < w.MaterialCount; ++i) {
    const WholeMaterial& m = w.Materials[i];
    if (!ArrayOk(m.Maps, m.MapCount) || !ArrayOk(m.Procedurals, m.ProceduralCount)) return "a material's maps are missing";
  }
  for (uint32_t i = 0; i < w.LightCount; ++i)
    if (!ArrayOk(w.Lights[i].Excludes, w.Lights[i].ExcludeCount)) return "a light's exclude list is missing";
  for (uint32_t i = 0; i < w.TrackCount; ++i)
    if (const char* problem = NodeProblem(w.Tracks[i].Node)) return problem;
  for (uint32_t i = 0; i < w.AmbientNodeCount; ++i)
    if (const char* problem = NodeProblem(w.AmbientNodes[i].Node)) return problem;
  return nullptr;
}

const char* ErrorMessage(uint32_t error) {
  switch (error) {
    case kSaveTooBig: return "the file would reach 4 GiB";
    case kSaveNoMemory: return "out of memory";
    default: return "";
  }
}

// Main > version, editor (materials, settings, object blocks), keyframer.
void WriteFile(SaveContext& c) {
  // Chunks nest by call order: this one stays open until the last EndChunk, so its length takes in
  // everything written between.
  write::BeginChunk(c.Out, 0x4D4D);
  // Without details a version chunk is always written, with the value 3; with details it appears
  // only if they have one, and then with their value.
  const bool version = c.Whole == nullptr || c.Whole->Settings.HasVersion;
  if (version) {
    write::BeginChunk(c.Out, 0x0002);
    write::PutU32(c.Out, c.Whole ? c.Whole->Settings.Version : 3);
    write::EndChunk(c.Out);
  }
  write::BeginChunk(c.Out, 0x3D3D);
  // These calls run in file order, which the context's LastByteColor and LastWordValue depend on:
  // they hold what a reader would have met so far, so moving a section changes what the later ones
  // must write.
  write::WriteSettingsHead(c);
  write::WriteMaterials(c);
  write::WriteSettings(c);
  write::WriteObjectBlocks(c);
  write::EndChunk(c.Out);
  write::WriteKeyframer(c);
  write::EndChunk(c.Out);
}

SaveResult Save(const Scene& scene, const WholeScene* whole, const SaveOptions& options) {
  SaveResult result;
  const char* problem = SceneProblem(scene);
  // The details are compared with a scene that has already passed its own check.
  if (problem == nullptr && whole != nullptr) problem = DetailsProblem(scene, *whole);
  if (problem != nullptr) {
    result.Error = kSaveBadScene;
    result.Message = problem;
    return result;
  }
  try {
    // The context refers to result.Notes instead of owning a list, so notes made before a failure
    // still reach the caller.
    SaveContext c{write::ChunkEmitter{}, scene, whole, options, result.Notes};
    // The limit has to be in place before the first chunk, since it is consulted each time the
    // image grows.
    c.Out.MemoryLimit = options.MemoryLimit;
    WriteFile(c);
    // Growth by doubling leaves spare room at the end: 5000 bytes written may sit in a vector of
    // 8192, and the cut makes its size 5000 before it is handed over.
    write::FinishImage(c.Out);
    result.Error = c.Out.Error;
    if (result.Ok()) result.Bytes = std::move(c.Out.Bytes);
  } catch (const std::bad_alloc&) {  // a note's or a name table's memory: the save's answer, not a crash
    result.Error = kSaveNoMemory;
  }
  if (!result.Ok()) {
    result.Message = ErrorMessage(result.Error);
    result.Bytes.clear();
    result.Bytes.shrink_to_fit();
  }
  return result;
}

}  // namespace

SaveResult SaveMemory(const Scene& scene, const WholeScene* whole, const SaveOptions& options) {
  return Save(scene, whole, options);
}

// The whole image is built in memory before the path is looked at, so a scene that can't be saved
// never touches an existing file.
SaveResult SaveFile(const char* path, const Scene& scene, const WholeScene* whole, const SaveOptions& options) {
  SaveResult result = Save(scene, whole, options);
  if (!result.Ok()) return result;
  // The image moves out of the result, so a file save returns with Bytes empty even when it
  // succeeds.
  const std::vector<uint8_t> bytes = std::move(result.Bytes);
  result.Bytes.clear();
  if (path == nullptr || *path == 0) {
    result.Error = kSaveCannotWrite;
    result.Errno = ENOENT;
    result.Message = "no path given";
    return result;
  }
  // The log file's safe write: a new file beside the path, renamed over it
  // once whole; a path that is not a regular file is never opened.
  LogFile file{};
  int error = 0;
  if (!OpenLogFile(file, path, LogFileTuning{false, false}, nullptr)) {
    // A failure that left no code becomes EIO, because below a zero `error` means success.
    error = file.Errno != 0 ? file.Errno : EIO;  // nothing was created
  } else {
    const bool written = WriteLogFile(&file, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Closing follows a failed write too, and is told through `written` whether the content is
    // whole.
    StartClosingLogFile(file, written);
    error = FinishClosingLogFile(file);
    // A failed write must not pass for success just because closing reported nothing.
    if (!written && error == 0) error = EIO;
  }
  if (error != 0) {
    result.Error = kSaveCannotWrite;
    result.Errno = error;
    result.Message = std::string(path) + ": " + std::strerror(error);
  }
  return result;
}

}  // namespace meshpeek
