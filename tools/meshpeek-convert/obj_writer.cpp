// Wavefront OBJ: OUT.obj with its materials in STEM.mtl beside it, one `o`
// per mesh copy, `usemtl` per material group, the smoothing groups as
// normals, the mapping coordinates, and the textures copied beside it.
#include <algorithm>
#include <charconv>
#include <map>

#include "command_line.h"
#include "formats.h"
#include "json_out.h"
#include "material_rule.h"
#include "meshpeek/textures.h"
#include "posed_meshes.h"
#include "text_output.h"

namespace meshpeek::convert {

namespace {

std::string ColourLine(const char* key, const float rgb[3]) {
  return std::string(key) + " " + FloatText(rgb[0]) + " " + FloatText(rgb[1]) + " " + FloatText(rgb[2]) + "\n";
}

// Where the texture of each material went: the name the .mtl gives it
// (empty for none).
struct Textures {
  std::vector<std::string> NameOf;      // per scene material
  std::map<std::string, std::string> Copied;  // file found -> name beside the output
};

// The texture of material `m` (its look's map): looked for in the allowed
// folders only (the model's and --textures), by the map's base name; read
// under the image policy; copied beside the output under a name of its own
// (STEM_FILE, made safe and free), or only named with --texture-names.
// `name` in quotes, then `text`.
std::string Quoted(const std::string& name, const std::string& text) {
  std::string out(1, '"');
  out.append(name).append(1, '"').append(text);
  return out;
}

std::string PlaceTexture(const Job& job, const meshpeek::TextureIndex& index, const std::string& outStem, int m,
                         const meshpeek::tools::FaceLook& look, Textures& textures, Report& report, bool& failed,
                         std::string& error) {
  const meshpeek::WholeScene* whole = job.Input.Whole;
  if (look.TextureMap < 0 || whole == nullptr) return "";
  const meshpeek::WholeMaterial& material = meshpeek::MaterialDetails(whole, size_t(m));
  if (uint32_t(look.TextureMap) >= material.MapCount || material.Maps[look.TextureMap].File == nullptr) return "";
  std::string mapName = material.Maps[look.TextureMap].File;
  std::string materialName = meshpeek::json::Utf8FromLatin1(job.Input.Scene.Materials[m]->Name);
  std::string shownMap = meshpeek::json::Utf8FromLatin1(mapName);
  meshpeek::TextureLookup lookup = meshpeek::FindTextureIn(index, mapName);
  if (lookup.Match == meshpeek::kTextureRefused) {
    Tell(report, "texture-rejected", materialName, Quoted(shownMap, ": " + lookup.Refusal));
    return "";
  }
  if (lookup.Match == meshpeek::kTextureNotFound) {
    Tell(report, "texture-not-found", materialName, Quoted(shownMap, " is in none of the texture folders"));
    if (job.Options.CopyTextures) return "";
    size_t slash = mapName.find_last_of("/\\");
    return SafeName(slash == std::string::npos ? mapName : mapName.substr(slash + 1), "texture");
  }
  std::string found = lookup.Path.substr(lookup.Path.find_last_of('/') + 1);
  if (!job.Options.CopyTextures) return SafeName(found, "texture");
  auto done = textures.Copied.find(lookup.File);
  if (done != textures.Copied.end()) return done->second;
  meshpeek::images::ImageRead image =
      meshpeek::images::ReadImageFile(lookup.File, job.Options.Gltf.ImageLimits, 0, false, job.Allowance);
  if (!image.Ok) {
    Tell(report, "texture-rejected", materialName, Quoted(meshpeek::json::Utf8FromLatin1(lookup.Path), " " + image.Error));
    return "";
  }
  std::string safe = SafeName(found, "texture");
  size_t dot = safe.find_last_of('.');
  std::string stem = dot == std::string::npos ? safe : safe.substr(0, dot), ending = dot == std::string::npos ? "" : safe.substr(dot);
  std::string name = ClaimNames(job.Names, outStem + "_" + stem, {ending}) + ending;
  std::string path = DirectoryOf(job.Output) + "/" + name;
  if (!meshpeek::tools::WriteWholeFile(path, image.Bytes.data(), image.Bytes.size(), error)) {
    failed = true;
    return "";
  }
  textures.Copied.emplace(lookup.File, name);
  return name;
}

// The .mtl's text: one material per scene material (and one for faces
// without a material when any has none: `noneUsed`), by the material rule.
std::string MaterialText(const Job& job, const std::vector<std::string>& names, const std::string& noneName,
                         bool noneUsed, const Textures& textures) {
  const meshpeek::Scene& scene = job.Input.Scene;
  std::string text = "# written by meshpeek-convert\n";
  for (size_t m = 0; m <= scene.MaterialCount; ++m) {
    bool none = m == scene.MaterialCount;
    if (none && !noneUsed) break;
    meshpeek::tools::FaceLook look = meshpeek::tools::LookOfMaterial(scene, job.Input.Whole, none ? -1 : int(m));
    text += "\nnewmtl " + (none ? noneName : names[m]) + "\n";
    text += ColourLine("Kd", look.Colour);
    const meshpeek::WholeMaterial* details =
        none || job.Input.Whole == nullptr ? nullptr : &meshpeek::MaterialDetails(job.Input.Whole, m);
    if (details != nullptr && details->Ambient.Present) text += ColourLine("Ka", details->Ambient.Rgb);
    if (details != nullptr && details->Specular.Present) text += ColourLine("Ks", details->Specular.Rgb);
    if (details != nullptr && details->Shininess.Present)
      text += "Ns " + FloatText(1000.0 * std::clamp(double(details->Shininess.Fraction), 0.0, 1.0)) + "\n";
    text += "d " + FloatText(look.Opacity) + "\nillum 2\n";
    if (!none && !textures.NameOf[m].empty()) text += "map_Kd " + textures.NameOf[m] + "\n";
  }
  return text;
}

void AppendIndex(std::string& text, uint64_t index) {
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, index).ptr);
}

// One copy's lines; `base` holds the numbers of the positions, mapping
// coordinates and normals written before it, and moves past this copy's.
void PutCopy(BlockOutput& out, const MeshCopy& copy, const std::string& name, const std::vector<std::string>& materialNames,
             const std::string& noneName, uint64_t base[3]) {
  Put(out, "o " + name + "\n");
  for (const Vec3d& p : copy.Positions) {
    const double xyz[3] = {p.X, p.Y, p.Z};
    PutNumbersLine(out, "v", xyz, 3);
  }
  if (copy.Mapped)
    for (size_t i = 0; i < copy.Positions.size(); ++i) {
      const double uv[2] = {copy.Uvs[2 * i], copy.Uvs[2 * i + 1]};
      PutNumbersLine(out, "vt", uv, 2);
    }
  // A normal per vertex and direction: corners of one vertex share it where
  // the smoothing groups gave them the same.
  constexpr uint64_t kNone = ~uint64_t(0);
  std::vector<uint64_t> lastNormal(copy.Positions.size(), kNone);
  std::vector<Vec3d> lastDirection(copy.Positions.size());
  std::vector<uint64_t> cornerNormal(copy.Normals.size());
  uint64_t normals = 0;
  for (size_t f = 0; f < copy.Faces.size(); ++f) {
    const uint32_t stored[3] = {copy.Faces[f].A, copy.Faces[f].B, copy.Faces[f].C};
    for (size_t k = 0; k < 3; ++k) {
      const Vec3d& n = copy.Normals[3 * f + k];
      const Vec3d& last = lastDirection[stored[k]];
      if (lastNormal[stored[k]] == kNone || last.X != n.X || last.Y != n.Y || last.Z != n.Z) {
        const double xyz[3] = {n.X, n.Y, n.Z};
        PutNumbersLine(out, "vn", xyz, 3);
        lastNormal[stored[k]] = normals++;
        lastDirection[stored[k]] = n;
      }
      cornerNormal[3 * f + k] = lastNormal[stored[k]];
    }
  }
  // The faces by material, in the order of each material's first face.
  std::vector<int> order;
  for (int m : copy.FaceMaterial)
    if (std::find(order.begin(), order.end(), m) == order.end()) order.push_back(m);
  for (int m : order) {
    Put(out, "usemtl " + (m >= 0 && size_t(m) < materialNames.size() ? materialNames[size_t(m)] : noneName) + "\n");
    for (size_t f = 0; f < copy.Faces.size(); ++f) {
      if (copy.FaceMaterial[f] != m) continue;
      const uint32_t stored[3] = {copy.Faces[f].A, copy.Faces[f].B, copy.Faces[f].C};
      std::string line = "f";
      for (size_t k = 0; k < 3; ++k) {
        line += ' ';
        AppendIndex(line, base[0] + stored[k] + 1);
        line += '/';
        if (copy.Mapped) AppendIndex(line, base[1] + stored[k] + 1);
        line += '/';
        AppendIndex(line, base[2] + cornerNormal[3 * f + k] + 1);
      }
      line += '\n';
      Put(out, line);
    }
  }
  base[0] += copy.Positions.size();
  if (copy.Mapped) base[1] += copy.Positions.size();
  base[2] += normals;
}

// Unique names made safe, in order; `fallback` + number for an empty one.
std::vector<std::string> UniqueNames(const std::vector<std::string>& given, const std::string& fallback,
                                     NameRegistry& taken) {
  std::vector<std::string> out;
  for (size_t i = 0; i < given.size(); ++i)
    out.push_back(ClaimNames(taken, SafeName(given[i], fallback + std::to_string(i + 1)), {""}));
  return out;
}

}  // namespace

bool WriteObj(const Job& job, Report& report, std::string& error) {
  const meshpeek::Scene& scene = job.Input.Scene;
  PosedScene posed = PoseMeshes(scene, job.Input.Whole, PoseRequestOf(job, OutputUp::Y, report), report);
  std::string stem = meshpeek::tools::InputStem(job.Output);

  NameRegistry materialsTaken;
  std::vector<std::string> given;
  for (size_t m = 0; m < scene.MaterialCount; ++m) given.push_back(meshpeek::json::Utf8FromLatin1(scene.Materials[m]->Name));
  std::vector<std::string> materialNames = UniqueNames(given, "material", materialsTaken);
  std::string noneName = ClaimNames(materialsTaken, "no_material", {""});

  meshpeek::TextureLookupOptions lookupOptions;
  lookupOptions.Directories = job.Options.Gltf.TextureDirs;
  lookupOptions.Links = job.Options.Gltf.FollowLinks ? meshpeek::kLinksAnywhere : meshpeek::kLinksInsideFolders;
  meshpeek::TextureIndex index = meshpeek::IndexTextureFolders(job.Input.Path == "-" ? "" : job.Input.Path, lookupOptions);
  Textures textures;
  textures.NameOf.assign(scene.MaterialCount, "");
  bool failed = false;
  for (size_t m = 0; m < scene.MaterialCount && !failed; ++m) {
    meshpeek::tools::FaceLook look = meshpeek::tools::LookOfMaterial(scene, job.Input.Whole, int(m));
    textures.NameOf[m] = PlaceTexture(job, index, stem, int(m), look, textures, report, failed, error);
  }
  if (failed) return false;
  bool noneUsed = false;
  for (const MeshCopy& copy : posed.Copies)
    for (int m : copy.FaceMaterial) noneUsed = noneUsed || m < 0 || size_t(m) >= materialNames.size();
  std::string mtl = MaterialText(job, materialNames, noneName, noneUsed, textures);
  if (!meshpeek::tools::WriteWholeFile(DirectoryOf(job.Output) + "/" + stem + ".mtl", mtl.data(), mtl.size(), error))
    return false;

  NameRegistry objectsTaken;
  std::vector<std::string> objectNames;
  for (const MeshCopy& copy : posed.Copies) objectNames.push_back(copy.Name);
  objectNames = UniqueNames(objectNames, "object", objectsTaken);
  BlockOutput out;
  if (OpenBlocks(out, job.Output)) {
    Put(out, "# written by meshpeek-convert, Y up\nmtllib " + stem + ".mtl\n");
    uint64_t base[3] = {0, 0, 0};
    for (size_t i = 0; i < posed.Copies.size(); ++i) PutCopy(out, posed.Copies[i], objectNames[i], materialNames, noneName, base);
  }
  if (!CloseBlocks(out, error)) return false;
  report.Objects = posed.Copies.size();
  report.Triangles = posed.Triangles;
  report.Vertices = posed.Vertices;
  report.Materials = scene.MaterialCount;
  report.Textures = job.Options.CopyTextures ? textures.Copied.size() : 0;
  return true;
}

}  // namespace meshpeek::convert
