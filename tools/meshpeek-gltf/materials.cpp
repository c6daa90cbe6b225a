// Materials (metallic-roughness) from the .3DS materials that faces use, with
// their textures and images.
//
// The rules: baseColorFactor is the colour of the tools' material rule
// (material_rule.h: the diffuse colour, else the ambient one, else grey)
// taken as sRGB and turned linear, its alpha the rule's opacity (BLEND when
// below 1); with texture map 1 the colour factor is white (the map is shown
// as it is, as at 100 %). Objects without mapping coordinates get a copy
// of a textured material without its textures (the rule's colour).
// metallicFactor 0; roughnessFactor 1 − shininess. Self-illumination makes
// the diffuse colour (times its amount) emissive. The specular colour and
// shininess strength go to KHR_materials_specular, with the specular map as
// its colour texture. Tiling: mirror → MIRRORED_REPEAT, no tiling or decal →
// CLAMP_TO_EDGE, else REPEAT; scale, offset and rotation (degrees, turned
// into radians) through KHR_texture_transform.
#include <algorithm>
#include <cmath>
#include <map>

#include "convert_internal.h"
#include "material_rule.h"
#include "parallel_for.h"
#include "images.h"

namespace meshpeek::gltf {

namespace {

double Clamped(double v) {
  if (!(v > 0.0)) return 0.0;
  return v < 1.0 ? v : 1.0;
}

double LinearFromSrgb(double c) {
  c = Clamped(c);
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

const char* MapKindName(uint8_t kind) {
  static const char* const kNames[] = {"texture map 1", "texture map 2", "opacity map", "bump map",
                                       "specular map", "shininess map", "self-illumination map", "reflection map"};
  return kind < meshpeek::kMapKindCount ? kNames[kind] : "map";
}

uint32_t WrapOf(uint16_t tiling) {
  if ((tiling & 0x2) != 0) return kMirroredRepeat;
  if ((tiling & 0x10) != 0 || (tiling & 0x1) != 0) return kClampToEdge;
  return kRepeat;
}

struct ImageJob {
  std::string Path;  // as found in its folder (names the image)
  std::string File;  // what to read: Path, or the target of a link
  std::string MapName;
  ImageFile Result;
  int Image = -1;  // its glTF image once a texture uses it
};

// The maps' files are found and read first (in parallel), then the
// materials are made with what was read.
struct MaterialBuilder {
  explicit MaterialBuilder(Context& c) : C(c) {}

  Context& C;
  bool Collecting = true;  // the first pass: only find the files
  std::map<std::string, meshpeek::TextureLookup> LookupOf;  // by map file name
  bool Indexed = false;
  meshpeek::TextureIndex Folders;  // listed once, on the first map name
  std::map<std::string, int> JobOfFile;
  std::vector<ImageJob> Jobs;
  std::map<std::string, int> NamesTaken;
  std::map<std::pair<uint32_t, uint32_t>, int> SamplerOf;

  int SamplerFor(uint32_t wrapS, uint32_t wrapT) {
    auto found = SamplerOf.find({wrapS, wrapT});
    if (found != SamplerOf.end()) return found->second;
    Sampler s;
    s.WrapS = wrapS;
    s.WrapT = wrapT;
    C.Doc.Samplers.push_back(s);
    int index = int(C.Doc.Samplers.size() - 1);
    SamplerOf[{wrapS, wrapT}] = index;
    return index;
  }

  int ImageOf(ImageJob& job);

  const meshpeek::TextureLookup& Lookup(const std::string& file) {
    auto known = LookupOf.find(file);
    if (known != LookupOf.end()) return known->second;
    if (!Indexed) {
      meshpeek::TextureLookupOptions options;
      options.Directories = C.Options.TextureDirs;
      options.Links = C.Options.FollowLinks ? meshpeek::kLinksAnywhere : meshpeek::kLinksInsideFolders;
      Folders = meshpeek::IndexTextureFolders(C.Options.ModelPath, options);
      Indexed = true;
    }
    return LookupOf.emplace(file, meshpeek::FindTextureIn(Folders, file)).first->second;
  }

  // A texture of map file `file`, or -1 (reported) when it was not found or
  // cannot be read. In the first pass, only notes the file.
  int TextureFor(const std::string& material, const char* kind, const std::string& file, uint16_t tiling) {
    const meshpeek::TextureLookup& lookup = Lookup(file);
    if (Collecting) {
      if (!lookup.File.empty() && JobOfFile.emplace(lookup.File, int(Jobs.size())).second)
        Jobs.push_back(ImageJob{lookup.Path, lookup.File, file, {}, -1});
      return -1;
    }
    if (lookup.Match == meshpeek::kTextureRefused) {
      C.Tell("texture-rejected", material,
             std::string(kind) + " " + NameOf(lookup.Path.c_str()) + " is " + lookup.Refusal +
                 " (--follow-links allows it): the material keeps its colour");
      return -1;
    }
    if (lookup.Path.empty()) {
      std::string where = "beside the model";
      for (const std::string& dir : C.Options.TextureDirs) where += ", in " + dir;
      C.Tell("texture-not-found", material,
             std::string(kind) + " \"" + NameOf(file.c_str()) + "\" was not found (" + where + "): the material keeps its colour");
      return -1;
    }
    ImageJob& job = Jobs[size_t(JobOfFile[lookup.File])];
    if (!job.Result.Ok) {
      C.Tell("texture-rejected", material,
             std::string(kind) + " " + NameOf(job.Path.c_str()) + " " + job.Result.Error + ": the material keeps its colour");
      return -1;
    }
    Texture t;
    uint32_t wrap = WrapOf(tiling);
    t.Sampler = SamplerFor(wrap, wrap);
    t.Image = ImageOf(job);
    C.Doc.Textures.push_back(t);
    return int(C.Doc.Textures.size() - 1);
  }
};

std::string StemOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

std::string ExtensionOf(const std::string& mime) { return mime == "image/jpeg" ? ".jpg" : ".png"; }

int MaterialBuilder::ImageOf(ImageJob& job) {
  if (job.Image >= 0) return job.Image;
  Image image;
  image.Name = NameOf(job.MapName.c_str());
  image.MimeType = job.Result.MimeType;
  std::string stem = C.Options.ImagePrefix + NameOf(StemOf(job.Path).c_str());
  int taken = NamesTaken[stem]++;
  image.FileName = stem;
  if (taken > 0) {
    image.FileName += '_';
    image.FileName += std::to_string(taken + 1);
  }
  image.FileName += ExtensionOf(image.MimeType);
  if (job.Result.Converted) C.Tell("texture-converted", image.Name, NameOf(job.Path.c_str()) + " converted to PNG");
  image.Bytes = std::move(job.Result.Bytes);
  if (C.Options.EmbedImages) {
    BufferView view;
    view.Bytes = std::move(image.Bytes);
    C.Doc.Views.push_back(std::move(view));
    image.View = int(C.Doc.Views.size() - 1);
    image.Bytes.clear();
  }
  job.Image = int(C.Doc.Images.size());
  C.Doc.Images.push_back(std::move(image));
  return job.Image;
}

void SetTransform(TextureRef& ref, const meshpeek::WholeMap& map, Context& c, const std::string& material) {
  double su = map.UScale, sv = map.VScale, ou = map.UOffset, ov = map.VOffset;
  double degrees = map.Rotation;
  if (!std::isfinite(su) || !std::isfinite(sv) || !std::isfinite(ou) || !std::isfinite(ov) || !std::isfinite(degrees)) {
    c.Tell("map-transform", material, "the map's scale, offset or rotation is not finite: left out");
    return;
  }
  if (su == 1.0 && sv == 1.0 && ou == 0.0 && ov == 0.0 && degrees == 0.0) return;
  // In the file's mapping space (v up) a map coordinate is t = R(θ)·(S·uv) + o.
  // glTF's v runs down (v' = 1 − v): the same map is
  // t' = R'(θ)·(S·uv') + (o_u − s_v·sin θ, 1 − o_v − s_v·cos θ), R' being
  // KHR_texture_transform's rotation (the standard one by −θ).
  double theta = degrees * 3.14159265358979323846 / 180.0;
  ref.HasTransform = true;
  ref.Scale[0] = su;
  ref.Scale[1] = sv;
  ref.Rotation = theta;
  ref.Offset[0] = ou - sv * std::sin(theta);
  ref.Offset[1] = 1.0 - ov - sv * std::cos(theta);
}

// The whole-scene material's glTF material.
Material FromWhole(MaterialBuilder& b, const meshpeek::WholeMaterial& w, const meshpeek::tools::FaceLook& look,
                   const std::string& name, bool& textured) {
  Context& c = b.C;
  Material m;
  m.Name = name;
  for (int k = 0; k < 3; ++k) m.BaseColor[k] = LinearFromSrgb(look.Colour[k]);
  m.BaseColor[3] = look.Opacity;
  m.Blend = look.Blended;
  m.Roughness = 1.0 - (w.Shininess.Present ? Clamped(w.Shininess.Fraction) : 0.0);
  m.DoubleSided = (w.Flags & meshpeek::kMaterialTwoSided) != 0;
  double selfIllum = w.SelfIllumination.Present ? Clamped(w.SelfIllumination.Fraction) : 0.0;
  if (selfIllum == 0.0 && (w.Flags & meshpeek::kMaterialSelfIllumFlag) != 0 && !w.SelfIllumination.Present) selfIllum = 1.0;
  for (int k = 0; k < 3; ++k) m.Emissive[k] = m.BaseColor[k] * selfIllum;
  if (w.Specular.Present) {
    m.HasSpecular = true;
    for (int k = 0; k < 3; ++k) m.SpecularColor[k] = LinearFromSrgb(w.Specular.Rgb[k]);
    m.SpecularFactor = w.ShininessStrength.Present ? Clamped(w.ShininessStrength.Fraction) : 1.0;
  }
  if ((w.Flags & meshpeek::kMaterialWire) != 0) c.Tell("material-approximated", name, "wire rendering: drawn as solid faces");
  if ((w.Flags & meshpeek::kMaterialAdditive) != 0)
    c.Tell("material-approximated", name, "additive transparency: written as ordinary blending");
  if (w.HasShading && w.Shading == 4) c.Tell("material-approximated", name, "metal shading: written as metallicFactor 0");
  if (w.Transparency.Present && (w.Flags & meshpeek::kMaterialUseFalloff) != 0)
    c.Tell("material-approximated", name, "transparency falloff: the transparency is uniform");
  for (uint32_t i = 0; w.Maps != nullptr && i < w.MapCount; ++i) {
    const meshpeek::WholeMap& map = w.Maps[i];
    std::string file = map.File;
    bool base = map.Kind == meshpeek::kMapTexture1 && !map.IsMask;
    bool specular = map.Kind == meshpeek::kMapSpecular && !map.IsMask;
    std::string kind = std::string(MapKindName(map.Kind)) + (map.IsMask ? " mask" : "");
    if (!base && !specular) {
      c.Tell("map-dropped", name,
             kind + (file.empty() ? "" : " \"" + NameOf(file.c_str()) + "\"") + ": glTF has no place for it; left out");
      continue;
    }
    if (file.empty()) continue;
    int texture = b.TextureFor(name, kind.c_str(), file, map.Tiling);
    if (texture < 0) continue;
    TextureRef& ref = base ? m.BaseColorTexture : m.SpecularColorTexture;
    ref.Texture = texture;
    SetTransform(ref, map, c, name);
    textured = true;
    if ((map.Tiling & 0x1) != 0) c.Tell("map-approximated", name, kind + ": decal tiling written as clamping to the edge");
    if (base) {
      for (int k = 0; k < 3; ++k) m.BaseColor[k] = 1.0;
      for (int k = 0; k < 3; ++k) m.Emissive[k] = selfIllum;
      if (selfIllum > 0.0) m.EmissiveTexture = ref;
      double amount = map.Amount.Present ? map.Amount.Fraction : 1.0;
      if (amount < 1.0)
        c.Tell("map-approximated", name,
               kind + " at " + std::to_string(int(std::lround(amount * 100.0))) + " %: shown at 100 % (glTF multiplies, it does not blend)");
    } else if (!m.HasSpecular) {
      m.HasSpecular = true;
      m.SpecularFactor = w.ShininessStrength.Present ? Clamped(w.ShininessStrength.Fraction) : 1.0;
    }
  }
  for (uint32_t i = 0; w.Procedurals != nullptr && i < w.ProceduralCount; ++i)
    c.Tell("map-dropped", name, std::string("procedural data of the ") + MapKindName(w.Procedurals[i].Kind) + ": left out");
  return m;
}

// Without the whole scene: the scene's texture name only.
Material FromScene(MaterialBuilder& b, const meshpeek::Material& s, const meshpeek::tools::FaceLook& look, const std::string& name,
                   bool& textured) {
  Material m;
  m.Name = name;
  for (int k = 0; k < 3; ++k) m.BaseColor[k] = LinearFromSrgb(look.Colour[k]);
  std::string file = s.TextureFile;
  if (!file.empty() && file != "$DUMMY$") {
    int texture = b.TextureFor(name, "texture map 1", file, 0);
    if (texture >= 0) {
      m.BaseColorTexture.Texture = texture;
      for (int k = 0; k < 3; ++k) m.BaseColor[k] = 1.0;
      textured = true;
    }
  }
  return m;
}

// A textured material on an object without mapping coordinates shows its
// colour (the material rule): a copy without textures for those objects.
void AddUnmappedCopies(Context& c, bool wholeMaterials) {
  size_t count = c.MaterialOf.size();
  c.UnmappedOf.assign(count, -1);
  std::vector<bool> usedUnmapped(count, false);
  for (size_t o = 0; o < c.Groups.size(); ++o) {
    if (HasMapping(*c.Scene.Objects[o])) continue;
    for (const meshpeek::MaterialGroup& g : c.Groups[o])
      if (g.MaterialIndex >= 0 && size_t(g.MaterialIndex) < count) usedUnmapped[size_t(g.MaterialIndex)] = true;
  }
  for (size_t i = 0; i < count; ++i) {
    int written = c.MaterialOf[i];
    if (!usedUnmapped[i] || written < 0 || !c.MaterialTextured[size_t(written)]) continue;
    meshpeek::tools::FaceLook look = meshpeek::tools::LookOfMaterial(c.Scene, wholeMaterials ? c.Whole : nullptr, int(i));
    Material copy = c.Doc.Materials[size_t(written)];
    copy.Name += " (no mapping)";
    copy.BaseColorTexture = TextureRef{};
    copy.EmissiveTexture = TextureRef{};
    copy.SpecularColorTexture = TextureRef{};
    for (int k = 0; k < 3; ++k) copy.BaseColor[k] = LinearFromSrgb(look.Colour[k]);
    c.Tell("texture-unmapped", c.Doc.Materials[size_t(written)].Name,
           "objects without mapping coordinates use it: they show its colour, not its texture");
    c.UnmappedOf[i] = int(c.Doc.Materials.size());
    c.Doc.Materials.push_back(std::move(copy));
    c.MaterialTextured.push_back(false);
  }
}

}  // namespace

bool HasMapping(const meshpeek::MeshObject& object) {
  for (size_t v = 0; object.Vertices != nullptr && v < object.VertexCount; ++v)
    if (object.Vertices[v].U != 0.0f || object.Vertices[v].V != 0.0f) return true;
  return false;
}

void BuildMaterials(Context& c) {
  size_t count = c.Scene.Materials == nullptr ? 0 : c.Scene.MaterialCount;
  c.MaterialOf.assign(count, -1);
  std::vector<bool> used(count, false);
  for (const auto& groups : c.Groups)
    for (const meshpeek::MaterialGroup& g : groups)
      if (g.MaterialIndex >= 0 && size_t(g.MaterialIndex) < count) used[size_t(g.MaterialIndex)] = true;
  const bool detailsRead = meshpeek::DetailsWereRead(c.Whole);  // else only the scene's fields
  MaterialBuilder b(c);
  size_t told = c.Out.Items.size();
  for (int pass = 0; pass < 2; ++pass) {
    b.Collecting = pass == 0;
    if (pass == 1) {
      c.Out.Items.resize(told);  // what the first pass found is told again by the second
      c.Doc.Materials.reserve(size_t(std::count(used.begin(), used.end(), true)));  // no growth by doubling
      meshpeek::images::DecodeAllowance allowance(meshpeek::images::kDefaultDecodeAllowance);
      meshpeek::tools::ParallelFor(b.Jobs.size(), c.Threads, [&](size_t i) {
        b.Jobs[i].Result = LoadImageFile(b.Jobs[i].File, c.Options.ImageLimits, &allowance);
      });
    }
    for (size_t i = 0; i < count; ++i) {
      if (!used[i]) continue;
      const meshpeek::WholeMaterial& details = meshpeek::MaterialDetails(c.Whole, i);
      std::string name = NameOf(detailsRead ? details.Name : c.Scene.Materials[i]->Name);
      bool textured = false;
      meshpeek::tools::FaceLook look = meshpeek::tools::LookOfMaterial(c.Scene, detailsRead ? c.Whole : nullptr, int(i));
      Material m = detailsRead ? FromWhole(b, details, look, name, textured)
                               : FromScene(b, *c.Scene.Materials[i], look, name, textured);
      if (b.Collecting) continue;
      c.MaterialOf[i] = int(c.Doc.Materials.size());
      c.Doc.Materials.push_back(std::move(m));
      c.MaterialTextured.push_back(textured);
    }
  }
  for (size_t i = 0; i < count; ++i)
    if (!used[i]) c.Tell("material-unused", NameOf(c.Scene.Materials[i]->Name), "no face uses the material: not written");
  AddUnmappedCopies(c, detailsRead);
}

}  // namespace meshpeek::gltf
