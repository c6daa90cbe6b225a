/*
 * Holds the table of output formats and the helpers around it. A caller picks a Format by ending
 * or name, claims the output's names, and reaches the writer through the entry's Write pointer;
 * TellNotHeld compares the entry's HoldsWhat bits with the scene. The table is constant and
 * static, so pointers to its entries stay good for the whole run. NameRegistry is the state that
 * jobs share, and ClaimNames changes it under its lock. The glTF writer is here too, since it only
 * hands the job on to meshpeek-gltf's library.
 */
#include "formats.h"

#include <cctype>

namespace meshpeek::convert {

namespace {

// The one table of formats. glTF's files beside a .gltf (STEM.bin, the
// images STEM_NAME.png) are claimed by their stem's .bin.
const Format kFormats[] = {
    {"glb", ".glb", true, kHoldsObjects | kHoldsMaterials | kHoldsColours | kHoldsUvs | kHoldsNormals | kHoldsTextures | kHoldsScene,
     {}, WriteGltfFamily},
    {"gltf", ".gltf", false, kHoldsObjects | kHoldsMaterials | kHoldsColours | kHoldsUvs | kHoldsNormals | kHoldsTextures | kHoldsScene,
     {".bin"}, WriteGltfFamily},
    {"obj", ".obj", false, kHoldsObjects | kHoldsMaterials | kHoldsColours | kHoldsUvs | kHoldsNormals | kHoldsTextures,
     {".mtl"}, WriteObj},
    {"stl", ".stl", true, 0, {}, WriteStl},
    {"ply", ".ply", true, kHoldsColours | kHoldsUvs | kHoldsNormals, {}, WritePly},
    {"3ds", ".3ds", true, kHoldsObjects | kHoldsMaterials | kHoldsColours | kHoldsUvs | kHoldsNormals | kHoldsTextures | kHoldsScene,
     {}, Write3ds},
};

std::string Lower(std::string text) {
  // The cast is needed because std::tolower is undefined for a negative char, which a byte above
  // 127 may be.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

// Something other than a slash must stand before the ending, so that the file has a stem:
// "out/a.OBJ" gives the obj entry, while ".obj" and "out/.obj" give nullptr.
const Format* FormatOfPath(const std::string& path) {
  std::string lower = Lower(path);
  for (const Format& format : kFormats)
    if (EndsWith(lower, format.Ending) && lower.size() > std::string(format.Ending).size() &&
        lower[lower.size() - std::string(format.Ending).size() - 1] != '/')
      return &format;
  return nullptr;
}

const Format* FormatNamed(const std::string& name) {
  std::string lower = Lower(name);
  for (const Format& format : kFormats)
    if (lower == format.Name) return &format;
  return nullptr;
}

std::string FormatNames() {
  std::string out;
  for (const Format& format : kFormats) out += (out.empty() ? "" : ", ") + std::string(format.Name);
  return out;
}

std::vector<std::string> FormatEndings() {
  std::vector<std::string> endings;
  for (const Format& format : kFormats) endings.push_back(format.Ending);
  return endings;
}

std::string ClaimNames(NameRegistry& registry, const std::string& stem, const std::vector<std::string>& endings) {
  std::lock_guard<std::mutex> hold(registry.Lock);
  // A stem not seen before starts at 0, so its first try is n = 1, the plain stem. Later claims go
  // on after the last number tried: with "Box" claimed, "box" begins at n = 2 and gets "box-2" if
  // that is free.
  unsigned& tried = registry.Tried[Lower(stem)];
  for (unsigned n = tried + 1;; ++n) {
    tried = n;
    std::string candidate = n == 1 ? stem : stem + "-" + std::to_string(n);
    bool free = true;
    // All the endings are checked before one is inserted, so a claim takes the whole group or
    // nothing. With .obj and .mtl, a taken "a.mtl" alone sends both files on to "a-2".
    for (const std::string& ending : endings) free = free && registry.Taken.count(Lower(candidate + ending)) == 0;
    if (!free) continue;
    for (const std::string& ending : endings) registry.Taken.insert(Lower(candidate + ending));
    return candidate;
  }
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For a file in the root, as "/a.obj", the slash is at 0 and substr would give an empty name, so
  // "/" is returned.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string SafeName(const std::string& name, const std::string& fallback) {
  std::string out;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    // The test against 128 keeps the locale out of isalnum. A letter of two UTF-8 bytes becomes
    // two underscores, so different names can come out equal; ClaimNames is what keeps them apart.
    bool keep = (u < 128 && std::isalnum(u)) || c == '.' || c == '-' || c == '_';
    out += keep ? c : '_';
  }
  if (!out.empty() && out[0] == '.') out[0] = '_';  // no hidden file, no "." or ".."
  return out.empty() ? fallback : out;
}

namespace {

bool AnyTextureMap(const Model& model) {
  const meshpeek::Scene& scene = model.Scene;
  for (size_t m = 0; m < scene.MaterialCount; ++m) {
    // With the whole scene read, one map of whatever kind counts; without it only the basic
    // material's texture name can be asked.
    if (model.Whole != nullptr ? meshpeek::MaterialDetails(model.Whole, m).MapCount > 0
                               : scene.Materials[m]->TextureFile[0] != '\0')
      return true;
  }
  return false;
}

// Coordinates that are all zero count as no mapping, and the search stops at the first vertex that
// has some.
bool AnyMapping(const meshpeek::Scene& scene) {
  for (size_t i = 0; i < scene.ObjectCount; ++i) {
    const meshpeek::MeshObject& object = *scene.Objects[i];
    for (uint32_t v = 0; v < object.VertexCount; ++v)
      if (object.Vertices[v].U != 0 || object.Vertices[v].V != 0) return true;
  }
  return false;
}

}  // namespace

// A remark is made when the format lacks the bit and, but for the smoothing groups, the scene has
// something to lose. STL with one object, two materials and no lights is told of the materials and
// the smoothing groups, not of objects or lights.
void TellNotHeld(const Format& format, const Model& model, bool meshPose, Report& report) {
  const meshpeek::Scene& scene = model.Scene;
  std::string what = format.Name;
  for (char& c : what) c = char(std::toupper(static_cast<unsigned char>(c)));
  auto lacks = [&](uint32_t held) { return (format.HoldsWhat & held) == 0; };
  auto tell = [&](const std::string& text) { Tell(report, "not-held", "", text); };
  if (lacks(kHoldsScene)) {
    if (scene.CameraCount > 0) tell(std::to_string(scene.CameraCount) + " cameras: " + what + " cannot hold them, left out");
    if (scene.LightCount > 0) tell(std::to_string(scene.LightCount) + " lights: " + what + " cannot hold them, left out");
    if (scene.TrackCount > 0)
      tell(meshPose ? "the keyframer's nodes and animation: left out (--pose mesh)"
                    : "the keyframer's animation and node tree: only the meshes at the start frame are written");
  }
  if (lacks(kHoldsMaterials) && scene.MaterialCount > 0)
    tell(std::to_string(scene.MaterialCount) + " materials: " + what +
         (lacks(kHoldsColours) ? " cannot hold them, left out" : " holds their colours only (per vertex), not their names"));
  if (lacks(kHoldsObjects) && scene.ObjectCount > 1)
    tell(std::to_string(scene.ObjectCount) + " objects: " + what + " holds one mesh of them all, without their names");
  if (lacks(kHoldsUvs) && AnyMapping(model.Scene)) tell("mapping coordinates: " + what + " cannot hold them, left out");
  if (lacks(kHoldsNormals)) tell("smoothing groups: " + what + " holds one normal per face (faceted)");
  if (lacks(kHoldsTextures) && AnyTextureMap(model)) tell("texture maps: " + what + " cannot name them, left out");
}

bool WriteGltfFamily(const Job& job, Report& report, std::string& error) {
  meshpeek::gltf::Document doc;
  meshpeek::gltf::Report gltfReport;
  // The document is converted whole in memory before a file is opened. The counts are copied only
  // after the files are written, so a failed write leaves the report as it came in.
  meshpeek::gltf::ConvertForOutput(job.Input.Scene, job.Input.Whole, job.Options.Gltf, job.Output, doc, gltfReport);
  if (!meshpeek::gltf::WriteOutputFiles(doc, job.Output, error)) return false;
  report.Objects = gltfReport.Counts.Meshes;
  report.Triangles = gltfReport.Counts.Triangles;
  report.Vertices = gltfReport.Counts.Vertices;
  report.Materials = gltfReport.Counts.Materials;
  report.Textures = gltfReport.Counts.Images;
  report.OwnText = meshpeek::gltf::ReportText(gltfReport);
  report.OwnJson = meshpeek::gltf::ReportJson(gltfReport);
  return true;
}

}  // namespace meshpeek::convert
