/*
 * Loads a scene file and sums up what it holds: counts, bounding box, texture maps found or
 * missing, warnings and load time. InspectFile gathers everything into one FileInfo, which
 * InfoText and WriteInfoJson then only format, so neither touches the scene again. A failed load
 * still gives a usable FileInfo with Loaded false and an error text. A scene that loaded with an
 * error is measured as usual and keeps the error beside its figures.
 */
#include "info.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "meshpeek/details.h"
#include "meshpeek/load_api.h"
#include "meshpeek/meshpeek.h"
#include "meshpeek/textures.h"
#include "input_load.h"

namespace meshpeek::info {

namespace {

// Four upper-case digits with leading zeros, so 0x00A0 becomes "00A0". A 16-bit id always fits the
// buffer.
std::string Hex(uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", unsigned(id));
  return text;
}

// Six significant digits, for reading only; the JSON passes the full values to its writer.
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// The box of the stored vertices that faces name (finite ones only): stray
// vertices no face uses may hold anything.
void MeasureBox(const meshpeek::Scene& scene, FileInfo& info) {
  // Faces are walked instead of the vertex list, so a shared vertex is measured more than once,
  // which does not change the result.
  for (uint32_t o = 0; scene.Objects != nullptr && o < scene.ObjectCount; ++o) {
    const meshpeek::MeshObject& mesh = *scene.Objects[o];
    for (uint32_t f = 0; mesh.Faces != nullptr && f < mesh.FaceCount; ++f) {
      const uint16_t corners[3] = {mesh.Faces[f].A, mesh.Faces[f].B, mesh.Faces[f].C};
      for (uint16_t corner : corners) {
        // A face may name a vertex the mesh does not have; such a corner is skipped.
        if (mesh.Vertices == nullptr || corner >= mesh.VertexCount) continue;
        const meshpeek::Vertex& v = mesh.Vertices[corner];
        // The scene's records hold (x, z, y) of the file's axes.
        const double p[3] = {v.X, v.Z, v.Y};
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
        for (int k = 0; k < 3; ++k) {
          // The first usable vertex sets both bounds directly, so the initial values of Min and
          // Max never enter the box.
          info.Min[k] = info.HasBox ? std::min(info.Min[k], p[k]) : p[k];
          info.Max[k] = info.HasBox ? std::max(info.Max[k], p[k]) : p[k];
        }
        // Set only after all three axes are stored. Set inside the loop, it would make the second
        // axis of the first vertex compare with a bound that was never measured.
        info.HasBox = true;
      }
    }
  }
  // A hint only: Y the largest extent and much more than Z (a flat ground,
  // as wide in X as in Y, is no hint).
  double x = info.Max[0] - info.Min[0], y = info.Max[1] - info.Min[1], z = info.Max[2] - info.Min[2];
  // Extents of x 100, y 180, z 20 give the hint, since 180 is more than 40 and more than 100. With
  // x 200 there is none, because Y is no longer the largest.
  if (info.HasBox && y > 2.0 * z && y > x)
    info.UpHint = "much taller in Y (" + Number(y) + ") than in Z (" + Number(z) +
                  "): perhaps written by a Y-up program; if it looks lying down, try --up y";
}

void CountMaps(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole, const std::string& path,
               const std::vector<std::string>& textureDirs, FileInfo& info) {
  for (const meshpeek::MaterialTexture& t : meshpeek::ResolveSceneTextures(scene, whole, path, textureDirs)) {
    if (!t.Lookup.File.empty()) {
      ++info.MapsFound;
      continue;
    }
    ++info.MapsMissing;
    // The missing name comes from the detailed record when the texture has a map index there, and
    // otherwise from the basic material's single texture file.
    std::string name = t.Map >= 0 && whole != nullptr ? whole->Materials[t.Material].Maps[t.Map].File
                                                     : scene.Materials[t.Material]->TextureFile;
    info.Missing.push_back(name);
  }
}

}  // namespace

// The path "-" reads standard input. Every early return leaves Loaded false, with the counts and
// box unfilled, so readers must test Loaded first.
FileInfo InspectFile(const std::string& path, const std::vector<std::string>& textureDirs) {
  FileInfo info;
  info.Path = path;
  meshpeek::LoadOptions options{};
  options.WholeScene = true;
  meshpeek::tools::StandardInput in;
  if (path == "-") in = meshpeek::tools::ReadStandardInput();  // before the clock: the load's time is the loader's
  auto started = std::chrono::steady_clock::now();
  meshpeek::tools::InputLoad loaded = meshpeek::tools::LoadInput(path, in, options);
  const meshpeek::LoadResult& load = loaded.Result;
  info.ErrorCode = load.Error;
  // The input itself could not be read, so there is neither a load time nor a list of warnings to
  // report.
  if (loaded.InputError != 0) {
    info.Error = std::string(meshpeek::ErrorText3DS(info.ErrorCode)) + " (" + std::strerror(loaded.InputError) + ")";
    return info;
  }
  int reason = loaded.LoadErrno;
  // Taken right after the load, so measuring the box and looking for textures do not add to it.
  info.LoadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  for (const meshpeek::Warning& w : load.Warnings) {
    InfoWarning out{w.Text, w.ChunkOffset, ""};
    // Ids are joined from first to last with slashes, so 0x4D4D and 0x3D3D give "4D4D/3D3D".
    for (uint16_t id : w.ChunkPath) {
      if (!out.ChunkPath.empty()) out.ChunkPath += '/';
      out.ChunkPath += Hex(id);
    }
    info.Warnings.push_back(std::move(out));
  }
  if (load.Scene == nullptr) {
    info.Error = meshpeek::ErrorText3DS(load.Error);
    // The system's reason is added only for error codes from cannot-open to no-memory. For other
    // codes, such as damaged content, the errno value would say nothing about the cause.
    bool systemFailure = load.Error >= meshpeek::kErrorCannotOpen && load.Error <= meshpeek::kErrorNoMemory;
    if (systemFailure && path != "-" && reason != 0) info.Error += std::string(" (") + std::strerror(reason) + ")";
    return info;
  }
  // A scene can come back together with an error. It is still counted and measured, and InfoText
  // then calls it damaged.
  if (load.Error != 0) info.Error = meshpeek::ErrorText3DS(load.Error);
  info.Loaded = true;
  const meshpeek::Scene& scene = *load.Scene;
  // A null object array counts as no objects, which also keeps the loop below from indexing it.
  info.Objects = scene.Objects == nullptr ? 0 : scene.ObjectCount;
  for (uint64_t o = 0; o < info.Objects; ++o) {
    info.Vertices += scene.Objects[o]->VertexCount;
    info.Faces += scene.Objects[o]->FaceCount;
  }
  info.Materials = scene.MaterialCount;
  info.Cameras = scene.CameraCount;
  info.Lights = scene.LightCount;
  info.Nodes = scene.TrackCount;
  info.Frames = scene.FrameCount;
  info.StartFrame = scene.StartFrame;
  info.EndFrame = scene.EndFrame;
  // Without a stored master scale the flag stays false, and the writers show "none (1)" or null in
  // place of a number.
  if (load.Whole != nullptr && load.Whole->Settings.HasMasterScale) {
    info.HasMasterScale = true;
    info.MasterScale = load.Whole->Settings.MasterScale;
  }
  MeasureBox(scene, info);
  CountMaps(scene, load.Whole, path, textureDirs, info);
  return info;
}

std::string InfoText(const FileInfo& i) {
  std::string out = i.Path + "\n";
  // Warnings are not listed in the text for a file that did not load; the JSON includes them in
  // both cases.
  if (!i.Loaded) return out + "  not loaded: " + i.Error + "\n";
  if (!i.Error.empty()) out += "  damaged: " + i.Error + "\n";
  out += "  objects " + std::to_string(i.Objects) + ", vertices " + std::to_string(i.Vertices) + ", faces " +
         std::to_string(i.Faces) + ", materials " + std::to_string(i.Materials) + ", maps " +
         std::to_string(i.MapsFound + i.MapsMissing) + " (" + std::to_string(i.MapsFound) + " found, " +
         std::to_string(i.MapsMissing) + " missing)\n";
  for (const std::string& name : i.Missing) out += "  missing map: " + name + "\n";
  out += "  cameras " + std::to_string(i.Cameras) + ", lights " + std::to_string(i.Lights) + ", nodes " +
         std::to_string(i.Nodes) + ", frames " + std::to_string(i.Frames) + " (" + std::to_string(i.StartFrame) +
         " to " + std::to_string(i.EndFrame) + ")\n";
  if (i.HasBox) {
    out += "  box (file axes, as stored): x " + Number(i.Min[0]) + " to " + Number(i.Max[0]) + ", y " + Number(i.Min[1]) +
           " to " + Number(i.Max[1]) + ", z " + Number(i.Min[2]) + " to " + Number(i.Max[2]) + "\n";
    out += "  size: x " + Number(i.Max[0] - i.Min[0]) + ", y " + Number(i.Max[1] - i.Min[1]) + ", z " +
           Number(i.Max[2] - i.Min[2]) + "\n";
  } else {
    out += "  box: none (no face uses a vertex)\n";
  }
  if (!i.UpHint.empty()) out += "  up axis hint: " + i.UpHint + "\n";
  out += "  master scale: " + (i.HasMasterScale ? Number(i.MasterScale) : std::string("none (1)")) + "\n";
  out += "  warnings: " + std::to_string(i.Warnings.size()) + "\n";
  for (const InfoWarning& w : i.Warnings)
    out += "    at " + std::to_string(w.ChunkOffset) + " (" + w.ChunkPath + "): " + w.Text + "\n";
  char ms[32];
  std::snprintf(ms, sizeof ms, "%.3f", i.LoadMs);
  out += std::string("  load time: ") + ms + " ms\n";
  return out;
}

// Writes one object into a writer the caller owns, so several files can share one output. The
// path, error, warnings and load time are present for every file, while counts, maps, box, hint
// and master scale appear only when it loaded.
void WriteInfoJson(meshpeek::json::JsonOut& out, const FileInfo& i) {
  using namespace meshpeek::json;
  BeginObject(out, kMultiline);
  Key(out, "path");
  // The path's bytes are taken as Latin-1 and converted, so any byte sequence gives valid UTF-8.
  Utf8String(out, Utf8FromLatin1(i.Path));
  Key(out, "loaded");
  Bool(out, i.Loaded);
  Key(out, "error");
  Unsigned(out, i.ErrorCode);
  Key(out, "message");
  String(out, i.Error);
  if (i.Loaded) {
    const std::pair<const char*, uint64_t> counts[] = {
        {"objects", i.Objects}, {"vertices", i.Vertices}, {"faces", i.Faces}, {"materials", i.Materials},
        {"mapsFound", i.MapsFound}, {"mapsMissing", i.MapsMissing}, {"cameras", i.Cameras}, {"lights", i.Lights},
        {"nodes", i.Nodes}, {"frames", i.Frames}, {"startFrame", i.StartFrame}, {"endFrame", i.EndFrame}};
    Key(out, "counts");
    BeginObject(out, kInline);
    for (const auto& c : counts) {
      Key(out, c.first);
      Unsigned(out, c.second);
    }
    EndObject(out);
    Key(out, "missingMaps");
    BeginArray(out, kInline);
    for (const std::string& name : i.Missing) String(out, name);
    EndArray(out);
    Key(out, "box");
    if (i.HasBox) {
      BeginObject(out, kInline);
      const char* const names[2] = {"min", "max"};
      // The pointers let one loop write both corners; they refer to the FileInfo's own arrays and
      // are used only inside this block.
      const double* values[2] = {i.Min, i.Max};
      for (int b = 0; b < 2; ++b) {
        Key(out, names[b]);
        BeginArray(out, kInline);
        for (int k = 0; k < 3; ++k) Real(out, values[b][k]);
        EndArray(out);
      }
      Key(out, "size");
      BeginArray(out, kInline);
      for (int k = 0; k < 3; ++k) Real(out, i.Max[k] - i.Min[k]);
      EndArray(out);
      EndObject(out);
    } else {
      // Absent values are written as null and not left out, so a reader finds the same keys for
      // every loaded file.
      Null(out);
    }
    Key(out, "upHint");
    if (i.UpHint.empty()) Null(out);
    else String(out, i.UpHint);
    Key(out, "masterScale");
    if (i.HasMasterScale) Real(out, i.MasterScale);
    else Null(out);
  }
  Key(out, "warnings");
  BeginArray(out, kMultiline);
  for (const InfoWarning& w : i.Warnings) {
    BeginObject(out, kInline);
    Key(out, "offset");
    Unsigned(out, w.ChunkOffset);
    Key(out, "path");
    String(out, w.ChunkPath);
    Key(out, "text");
    String(out, w.Text);
    EndObject(out);
  }
  EndArray(out);
  Key(out, "loadMs");
  Real(out, i.LoadMs);
  EndObject(out);
}


}  // namespace meshpeek::info
