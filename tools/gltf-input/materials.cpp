// Materials: the base colour as diffuse and ambient colour, its texture as
// texture map 1 with an 8.3 file name, alpha as transparency, double-sided
// as two-sided.
#include <cmath>
#include <cstring>

#include "gltf_parse.h"
#include "import_internal.h"

namespace meshpeek::gltf_input {

namespace {

// Turns each glTF material into a short record, a whole record and a list of maps, pushed together
// onto three vectors of the store, so that one index serves all three. ImportMaterials sizes the
// tables MaterialOf and TextureOfImage first, because the steps below index into them unchecked.
// AddMaterial goes through AddTextureMap to TextureOf, which makes a texture when its image is
// first used and afterwards returns the same index. The mesh code reads MaterialOf, so materials
// must be imported before a mesh is decoded.
double Clamped(double v) { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; }

// A colour chunk of three bytes (0011) as a load reads it.
meshpeek::WholeColor ByteColor(const uint8_t bytes[3]) {
  meshpeek::WholeColor color = {};
  color.Present = true;
  color.Plain.Chunk = 0x0011;
  for (int k = 0; k < 3; ++k) {
    color.Plain.Bytes[k] = bytes[k];
    color.Plain.Rgb[k] = float(bytes[k] / 255.0);
    color.Rgb[k] = color.Plain.Rgb[k];
  }
  return color;
}

// A percentage chunk (0030) as a load reads it.
meshpeek::WholePercent Percent(double fraction) {
  meshpeek::WholePercent p = {};
  p.Present = true;
  p.Chunk = 0x0030;
  // Clamped turns NaN into 0, since its first comparison is then false, so the word stays within
  // 0..100. Fraction is taken from the rounded word to keep the two in step: 0.337 gives 34 and
  // 0.34.
  p.Word = uint16_t(std::lround(Clamped(fraction) * 100.0));
  p.Fraction = float(p.Word / 100.0);
  return p;
}

// Letters, digits, '_' and '-' of `text` (others become '_'), at most `limit`.
std::string DosPart(const std::string& text, size_t limit) {
  std::string out;
  for (char ch : text) {
    // The limit counts bytes, and so does the replacement: a two-byte UTF-8 letter becomes two
    // underscores.
    if (out.size() == limit) break;
    bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
    out += plain ? ch : '_';
  }
  return out;
}

std::string LastPathPart(const std::string& uri) {
  size_t slash = uri.find_last_of("/\\");
  return slash == std::string::npos ? uri : uri.substr(slash + 1);
}

// The 8.3 file name of an image: its name (else its URI's file name) cut to
// eight characters, the extension of its URI or MIME type cut to three.
std::string DosFileName(Context& c, const tinygltf::Image& image) {
  // A data URI has no file name. Its base64 text may contain '/', which LastPathPart would take
  // for a folder.
  bool dataUri = image.uri.compare(0, 5, "data:") == 0;
  std::string file = dataUri ? std::string() : LastPathPart(image.uri);
  std::string stem = image.name.empty() ? file : image.name;
  size_t dot = stem.find_last_of('.');
  // A dot in first place is no extension: ".wood" keeps its whole text, and DosPart later makes
  // the dot an underscore.
  if (dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);
  std::string extension;
  size_t fileDot = file.find_last_of('.');
  if (fileDot != std::string::npos) extension = file.substr(fileDot + 1);
  std::string mime = image.mimeType;
  // In "data:image/jpeg;base64,..." the ';' is at 15, so ten characters from 5 on give
  // "image/jpeg". Without a ';' the type is empty and the extension falls to "png".
  if (dataUri) mime = image.uri.substr(5, image.uri.find(';') == std::string::npos ? 0 : image.uri.find(';') - 5);
  if (extension.empty()) extension = mime == "image/jpeg" ? "jpg" : "png";
  std::string base = DosPart(stem.empty() ? "texture" : stem, 8);
  if (base.empty()) base = "texture";
  // An extension from a URI is only cut, not translated: "jpeg" becomes "jpe", while the MIME type
  // image/jpeg gives "jpg".
  std::string ext = DosPart(extension, 3);
  std::string wanted = base + "." + ext;
  if (NameTaken(c.TextureNames, wanted)) wanted = NumberedName(c.TextureNames, base, 8, "." + ext);  // the stem's end a number
  // Kept in lower case because this book ignores case: "Wood.png" and "wood.png" must count as one
  // name.
  c.TextureNames.Taken.insert(Lowered(wanted));
  std::string original = image.name.empty() ? (dataUri ? "(embedded)" : image.uri) : image.name;
  // An image name without an extension is noted even when nothing was cut: "wood" becomes
  // "wood.png".
  if (wanted != original) c.Note("texture-renamed", original, "texture file named \"" + wanted + "\" (8.3)");
  return wanted;
}

// The texture of glTF image `index`: made once, its bytes copied from the
// model (a buffer view's bounds checked) or its file found in the folder.
int TextureOf(Context& c, int index) {
  // Materials that share an image share its texture and file name. The caller has already checked
  // the index.
  if (c.TextureOfImage[size_t(index)] >= 0) return c.TextureOfImage[size_t(index)];
  const tinygltf::Image& image = c.Model.images[size_t(index)];
  ImportTexture texture;
  texture.FileName = DosFileName(c, image);
  bool dataUri = image.uri.compare(0, 5, "data:") == 0;
  texture.ImageName = !image.name.empty() ? image.name : (dataUri ? std::string("(embedded)") : image.uri);
  texture.MimeType = image.mimeType;
  if (image.bufferView >= 0) {
    bool inside = false;
    if (size_t(image.bufferView) < c.Model.bufferViews.size()) {
      const tinygltf::BufferView& bv = c.Model.bufferViews[size_t(image.bufferView)];
      if (bv.buffer >= 0 && size_t(bv.buffer) < c.Model.buffers.size()) {
        const std::vector<unsigned char>& data = c.Model.buffers[size_t(bv.buffer)].data;
        // The length is compared with what remains after the offset, so no sum can overflow, and
        // the first test keeps the subtraction from wrapping. With 100 bytes, offset 90 and length
        // 20 fail, as 20 > 10.
        inside = bv.byteOffset <= data.size() && bv.byteLength <= data.size() - bv.byteOffset;
        if (inside) texture.Bytes.assign(data.begin() + long(bv.byteOffset), data.begin() + long(bv.byteOffset + bv.byteLength));
      }
    }
    // The texture is still made, without bytes, so that the material's map can name its file.
    if (!inside) c.Note("image-unreadable", texture.ImageName, "its buffer view lies outside the buffers: no bytes kept");
  } else if (!image.image.empty()) {
    texture.Bytes = image.image;
    if (texture.MimeType.empty() && dataUri)
      texture.MimeType = image.uri.substr(5, image.uri.find(';') == std::string::npos ? 0 : image.uri.find(';') - 5);
  } else if (!image.uri.empty()) {
    std::string resolved;
    if (InsideFolder(c.Options.ModelFolder, image.uri, resolved)) texture.ExternalPath = resolved;
    else c.Note("image-not-found", image.uri, "not a file inside the model's folder: the map names it, no bytes kept");
  }
  c.Result.Textures.push_back(std::move(texture));
  c.TextureOfImage[size_t(index)] = int(c.Result.Textures.size() - 1);
  return c.TextureOfImage[size_t(index)];
}

// Tiling bits (A351) of a sampler's wrapping.
uint16_t TilingOf(Context& c, int sampler) {
  if (sampler < 0 || size_t(sampler) >= c.Model.samplers.size()) return 0;
  const tinygltf::Sampler& s = c.Model.samplers[size_t(sampler)];
  // One value covers both directions, so clamping in either wins over mirroring in the other: S
  // clamped and T mirrored gives 0x10. A missing sampler gives 0, as glTF then repeats.
  if (s.wrapS == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE || s.wrapT == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE) return 0x10;
  if (s.wrapS == TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT || s.wrapT == TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT) return 0x2;
  return 0;
}

// Texture map 1 of the material from its base colour texture; false when it has none.
bool AddTextureMap(Context& c, const tinygltf::Material& g, const std::string& name, std::vector<meshpeek::WholeMap>& maps,
                   std::string& fileName) {
  const tinygltf::TextureInfo& info = g.pbrMetallicRoughness.baseColorTexture;
  if (info.index < 0) return false;
  if (size_t(info.index) >= c.Model.textures.size()) {
    c.Note("map-dropped", name, "its base colour texture does not exist");
    return false;
  }
  const tinygltf::Texture& t = c.Model.textures[size_t(info.index)];
  if (t.source < 0 || size_t(t.source) >= c.Model.images.size()) {
    c.Note("map-dropped", name, "its base colour texture has no image (or one in an extension only)");
    return false;
  }
  if (info.texCoord != 0) c.Note("map-approximated", name, "the texture uses TEXCOORD_" + std::to_string(info.texCoord) +
                                                               ": mapped with TEXCOORD_0, the only set kept");
  if (info.extensions.count("KHR_texture_transform") != 0)
    c.Note("map-approximated", name, "its texture transform is left out");
  int texture = TextureOf(c, t.source);
  fileName = c.Result.Textures[size_t(texture)].FileName;
  meshpeek::WholeMap map = {};
  map.Chunk = 0xA200;
  map.Kind = meshpeek::kMapTexture1;
  map.Present = meshpeek::kMapHasFile | meshpeek::kMapHasAmount;
  // The map holds a bare pointer, so the text must be one KeepText keeps; the caller's string ends
  // with AddMaterial.
  map.File = KeepText(c, fileName);
  map.Amount = Percent(1.0);
  map.Tiling = TilingOf(c, t.sampler);
  if (map.Tiling != 0) map.Present |= meshpeek::kMapHasTiling;
  // The map starts zeroed, and a scale of 0 would collapse the texture coordinates.
  map.UScale = map.VScale = 1.0f;
  maps.push_back(map);
  return true;
}

void NoteDroppedMaps(Context& c, const tinygltf::Material& g, const std::string& name) {
  const struct {
    int Index;
    const char* What;
  } others[] = {{g.normalTexture.index, "normal texture"},
                {g.occlusionTexture.index, "occlusion texture"},
                {g.emissiveTexture.index, "emissive texture"},
                {g.pbrMetallicRoughness.metallicRoughnessTexture.index, "metallic-roughness texture"}};
  // An index below 0 means the material has no such texture, so only textures really named are
  // reported.
  for (const auto& other : others)
    if (other.Index >= 0) c.Note("map-dropped", name, std::string(other.What) + ": the format has no place for it");
}

void AddMaterial(Context& c, const tinygltf::Material& g, size_t index) {
  // The name comes first because the notes below use the unique, cut name, the one found in the
  // result.
  std::string name = MakeName(c, c.MaterialNames, g.name, "Material", "material");
  const std::vector<double>& factor = g.pbrMetallicRoughness.baseColorFactor;
  uint8_t bytes[3];
  for (int k = 0; k < 3; ++k) {
    // A factor without exactly four values counts as absent, which in glTF means white and opaque.
    double linear = factor.size() == 4 ? factor[size_t(k)] : 1.0;
    // The cast to a byte relies on SrgbFromLinear returning 0..1. Linear 0.5 becomes about 0.735,
    // which rounds to byte 188.
    bytes[k] = uint8_t(std::lround(SrgbFromLinear(linear) * 255.0));
  }
  double alpha = factor.size() == 4 && std::isfinite(factor[3]) ? Clamped(factor[3]) : 1.0;

  meshpeek::Material record = {};
  StoreName(record.Name, meshpeek::kNameCapacity, name);
  std::memcpy(record.AmbientColor, bytes, 3);
  meshpeek::WholeMaterial w = {};
  w.Name = KeepText(c, name);
  w.Ambient = ByteColor(bytes);
  w.Diffuse = ByteColor(bytes);
  double roughness = g.pbrMetallicRoughness.roughnessFactor;
  // Shininess is the opposite of roughness: 0.3 gives 70 percent. A roughness that is not finite
  // gives 0 percent, as if fully rough.
  w.Shininess = Percent(std::isfinite(roughness) ? 1.0 - Clamped(roughness) : 0.0);
  w.HasShading = true;
  w.Shading = 3;  // Phong
  // Alpha counts only in BLEND mode, as glTF ignores it for opaque materials. An alpha of 0.25
  // gives 75 percent transparency.
  if (g.alphaMode == "BLEND" && alpha < 1.0) w.Transparency = Percent(1.0 - alpha);
  if (g.alphaMode == "MASK") c.Note("material-approximated", name, "alpha mask: drawn opaque");
  if (g.doubleSided) w.Flags |= meshpeek::kMaterialTwoSided;
  std::vector<meshpeek::WholeMap> maps;
  std::string fileName;
  if (AddTextureMap(c, g, name, maps, fileName)) {
    StoreName(record.TextureFile, meshpeek::kTextureNameCapacity, fileName);
    record.TextureAmount = 100;
  }
  NoteDroppedMaps(c, g, name);
  c.Store.Materials.push_back(record);
  c.Store.WholeMaterials.push_back(w);
  // Pushed even when empty, or the lists of later materials would slip out of step with their
  // records.
  c.Store.Maps.push_back(std::move(maps));
  c.MaterialOf[index] = int(c.Store.Materials.size() - 1);
}

}  // namespace

void ImportMaterials(Context& c) {
  // The -1 stays for materials never reached when the loop below stops early, so their faces get
  // no material.
  c.MaterialOf.assign(c.Model.materials.size(), -1);
  c.TextureOfImage.assign(c.Model.images.size(), -1);
  for (size_t i = 0; i < c.Model.materials.size(); ++i) {
    // Tested before each material is added, so the highest index is 65,534 and fits the faces'
    // 16-bit material index.
    if (c.Store.Materials.size() == kMostRecords) {
      c.Note("materials-dropped", "", std::to_string(c.Model.materials.size() - i) +
                                          " materials beyond the format's 65,535: their faces have none");
      break;
    }
    AddMaterial(c, c.Model.materials[i], i);
  }
}

}  // namespace meshpeek::gltf_input
