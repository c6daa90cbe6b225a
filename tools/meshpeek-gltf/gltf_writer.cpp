#include "gltf_writer.h"

#include <cmath>
#include <cstring>

#include "json_out.h"
#include "output_file.h"

namespace gltf {

void PutNumber(mpjson::JsonOut& j, double value) {
  // -0 as 0: some readers take "-0" for an integer.
  mpjson::Real(j, std::isfinite(value) && value != 0.0 ? value : 0.0);
}

void PutNumbers(mpjson::JsonOut& j, const double* values, size_t count) {
  BeginArray(j, mpjson::kInline);
  for (size_t i = 0; i < count; ++i) PutNumber(j, values[i]);
  EndArray(j);
}

namespace {

using mptools::OutputFile;

uint64_t Padded(uint64_t size) { return (size + 3) & ~uint64_t(3); }

struct Layout {
  std::vector<uint64_t> Offsets;  // per view
  uint64_t Length = 0;
};

Layout LayOut(const Document& doc) {
  Layout layout;
  for (const BufferView& view : doc.Views) {
    layout.Offsets.push_back(layout.Length);
    layout.Length = Padded(layout.Length + view.Bytes.size());
  }
  return layout;
}

void PutTextureRef(mpjson::JsonOut& j, const char* key, const TextureRef& ref) {
  if (ref.Texture < 0) return;
  Key(j, key);
  BeginObject(j, mpjson::kInline);
  Key(j, "index");
  Signed(j, ref.Texture);
  if (ref.HasTransform) {
    Key(j, "extensions");
    BeginObject(j, mpjson::kInline);
    Key(j, "KHR_texture_transform");
    BeginObject(j, mpjson::kInline);
    Key(j, "offset");
    PutNumbers(j, ref.Offset, 2);
    Key(j, "rotation");
    PutNumber(j, ref.Rotation);
    Key(j, "scale");
    PutNumbers(j, ref.Scale, 2);
    EndObject(j);
    EndObject(j);
  }
  EndObject(j);
}

bool UsesTransform(const Document& doc) {
  for (const Material& m : doc.Materials)
    if (m.BaseColorTexture.HasTransform || m.SpecularColorTexture.HasTransform || m.EmissiveTexture.HasTransform)
      return true;
  return false;
}

bool UsesSpecular(const Document& doc) {
  for (const Material& m : doc.Materials)
    if (m.HasSpecular) return true;
  return false;
}

void PutExtensionsUsed(mpjson::JsonOut& j, const Document& doc) {
  std::vector<const char*> used;
  if (!doc.Lights.empty()) used.push_back("KHR_lights_punctual");
  if (UsesSpecular(doc)) used.push_back("KHR_materials_specular");
  if (UsesTransform(doc)) used.push_back("KHR_texture_transform");
  if (used.empty()) return;
  Key(j, "extensionsUsed");
  BeginArray(j, mpjson::kInline);
  for (const char* name : used) Utf8String(j, name);
  EndArray(j);
}

void PutBuffers(mpjson::JsonOut& j, const Document& doc, const Layout& layout, const std::string& bufferUri) {
  if (doc.Views.empty()) return;
  Key(j, "buffers");
  BeginArray(j, mpjson::kInline);
  BeginObject(j, mpjson::kInline);
  Key(j, "byteLength");
  Signed(j, int64_t(layout.Length));
  if (!bufferUri.empty()) {
    Key(j, "uri");
    Utf8String(j, UriEncode(bufferUri));
  }
  EndObject(j);
  EndArray(j);
  Key(j, "bufferViews");
  BeginArray(j, mpjson::kInline);
  for (size_t i = 0; i < doc.Views.size(); ++i) {
    BeginObject(j, mpjson::kInline);
    Key(j, "buffer");
    Signed(j, 0);
    if (layout.Offsets[i] != 0) {
      Key(j, "byteOffset");
      Signed(j, int64_t(layout.Offsets[i]));
    }
    Key(j, "byteLength");
    Signed(j, int64_t(doc.Views[i].Bytes.size()));
    if (doc.Views[i].Target != 0) {
      Key(j, "target");
      Signed(j, doc.Views[i].Target);
    }
    EndObject(j);
  }
  EndArray(j);
}

void PutAccessors(mpjson::JsonOut& j, const Document& doc) {
  if (doc.Accessors.empty()) return;
  Key(j, "accessors");
  BeginArray(j, mpjson::kInline);
  for (const Accessor& a : doc.Accessors) {
    BeginObject(j, mpjson::kInline);
    Key(j, "bufferView");
    Signed(j, a.View);
    Key(j, "componentType");
    Signed(j, a.ComponentType);
    Key(j, "count");
    Signed(j, a.Count);
    Key(j, "type");
    Utf8String(j, a.Type);
    if (!a.Min.empty()) {
      Key(j, "min");
      PutNumbers(j, a.Min.data(), a.Min.size());
      Key(j, "max");
      PutNumbers(j, a.Max.data(), a.Max.size());
    }
    EndObject(j);
  }
  EndArray(j);
}

void PutMeshes(mpjson::JsonOut& j, const Document& doc) {
  if (doc.Meshes.empty()) return;
  Key(j, "meshes");
  BeginArray(j, mpjson::kInline);
  for (const Mesh& mesh : doc.Meshes) {
    BeginObject(j, mpjson::kInline);
    Key(j, "name");
    Utf8String(j, mesh.Name);
    Key(j, "primitives");
    BeginArray(j, mpjson::kInline);
    for (const Primitive& p : mesh.Primitives) {
      BeginObject(j, mpjson::kInline);
      Key(j, "attributes");
      BeginObject(j, mpjson::kInline);
      Key(j, "POSITION");
      Signed(j, p.Position);
      if (p.Normal >= 0) {
        Key(j, "NORMAL");
        Signed(j, p.Normal);
      }
      if (p.TexCoord >= 0) {
        Key(j, "TEXCOORD_0");
        Signed(j, p.TexCoord);
      }
      EndObject(j);
      Key(j, "indices");
      Signed(j, p.Indices);
      if (p.Material >= 0) {
        Key(j, "material");
        Signed(j, p.Material);
      }
      EndObject(j);
    }
    EndArray(j);
    EndObject(j);
  }
  EndArray(j);
}

bool IsDefault(const double* values, const double* defaults, int count) {
  for (int i = 0; i < count; ++i)
    if (values[i] != defaults[i]) return false;
  return true;
}

void PutNodes(mpjson::JsonOut& j, const Document& doc) {
  static const double kZero[3] = {0.0, 0.0, 0.0};
  static const double kIdentity[4] = {0.0, 0.0, 0.0, 1.0};
  static const double kOne[3] = {1.0, 1.0, 1.0};
  if (doc.Nodes.empty()) return;
  Key(j, "nodes");
  BeginArray(j, mpjson::kInline);
  for (const Node& node : doc.Nodes) {
    BeginObject(j, mpjson::kInline);
    Key(j, "name");
    Utf8String(j, node.Name);
    if (!node.Children.empty()) {
      Key(j, "children");
      BeginArray(j, mpjson::kInline);
      for (int child : node.Children) Signed(j, child);
      EndArray(j);
    }
    if (node.Mesh >= 0) {
      Key(j, "mesh");
      Signed(j, node.Mesh);
    }
    if (node.Camera >= 0) {
      Key(j, "camera");
      Signed(j, node.Camera);
    }
    if (!IsDefault(node.Translation, kZero, 3)) {
      Key(j, "translation");
      PutNumbers(j, node.Translation, 3);
    }
    if (!IsDefault(node.Rotation, kIdentity, 4)) {
      Key(j, "rotation");
      PutNumbers(j, node.Rotation, 4);
    }
    if (!IsDefault(node.Scale, kOne, 3)) {
      Key(j, "scale");
      PutNumbers(j, node.Scale, 3);
    }
    if (node.Light >= 0) {
      Key(j, "extensions");
      BeginObject(j, mpjson::kInline);
      Key(j, "KHR_lights_punctual");
      BeginObject(j, mpjson::kInline);
      Key(j, "light");
      Signed(j, node.Light);
      EndObject(j);
      EndObject(j);
    }
    EndObject(j);
  }
  EndArray(j);
}

void PutMaterials(mpjson::JsonOut& j, const Document& doc) {
  if (doc.Materials.empty()) return;
  Key(j, "materials");
  BeginArray(j, mpjson::kInline);
  for (const Material& m : doc.Materials) {
    BeginObject(j, mpjson::kInline);
    Key(j, "name");
    Utf8String(j, m.Name);
    Key(j, "pbrMetallicRoughness");
    BeginObject(j, mpjson::kInline);
    Key(j, "baseColorFactor");
    PutNumbers(j, m.BaseColor, 4);
    PutTextureRef(j, "baseColorTexture", m.BaseColorTexture);
    Key(j, "metallicFactor");
    PutNumber(j, m.Metallic);
    Key(j, "roughnessFactor");
    PutNumber(j, m.Roughness);
    EndObject(j);
    if (m.Emissive[0] != 0.0 || m.Emissive[1] != 0.0 || m.Emissive[2] != 0.0) {
      Key(j, "emissiveFactor");
      PutNumbers(j, m.Emissive, 3);
      PutTextureRef(j, "emissiveTexture", m.EmissiveTexture);
    }
    if (m.Blend) {
      Key(j, "alphaMode");
      Utf8String(j, "BLEND");
    }
    if (m.DoubleSided) {
      Key(j, "doubleSided");
      Bool(j, true);
    }
    if (m.HasSpecular) {
      Key(j, "extensions");
      BeginObject(j, mpjson::kInline);
      Key(j, "KHR_materials_specular");
      BeginObject(j, mpjson::kInline);
      Key(j, "specularFactor");
      PutNumber(j, m.SpecularFactor);
      Key(j, "specularColorFactor");
      PutNumbers(j, m.SpecularColor, 3);
      PutTextureRef(j, "specularColorTexture", m.SpecularColorTexture);
      EndObject(j);
      EndObject(j);
    }
    EndObject(j);
  }
  EndArray(j);
}

void PutTextures(mpjson::JsonOut& j, const Document& doc, bool glb) {
  if (!doc.Samplers.empty()) {
    Key(j, "samplers");
    BeginArray(j, mpjson::kInline);
    for (const Sampler& s : doc.Samplers) {
      BeginObject(j, mpjson::kInline);
      Key(j, "magFilter");
      Signed(j, 9729);  // LINEAR
      Key(j, "minFilter");
      Signed(j, 9987);  // LINEAR_MIPMAP_LINEAR
      Key(j, "wrapS");
      Signed(j, s.WrapS);
      Key(j, "wrapT");
      Signed(j, s.WrapT);
      EndObject(j);
    }
    EndArray(j);
  }
  if (!doc.Images.empty()) {
    Key(j, "images");
    BeginArray(j, mpjson::kInline);
    for (const Image& image : doc.Images) {
      BeginObject(j, mpjson::kInline);
      Key(j, "name");
      Utf8String(j, image.Name);
      if (glb) {
        Key(j, "bufferView");
        Signed(j, image.View);
        Key(j, "mimeType");
        Utf8String(j, image.MimeType);
      } else {
        Key(j, "uri");
        Utf8String(j, UriEncode(image.FileName));
      }
      EndObject(j);
    }
    EndArray(j);
  }
  if (!doc.Textures.empty()) {
    Key(j, "textures");
    BeginArray(j, mpjson::kInline);
    for (const Texture& t : doc.Textures) {
      BeginObject(j, mpjson::kInline);
      Key(j, "sampler");
      Signed(j, t.Sampler);
      Key(j, "source");
      Signed(j, t.Image);
      EndObject(j);
    }
    EndArray(j);
  }
}

void PutCameras(mpjson::JsonOut& j, const Document& doc) {
  if (doc.Cameras.empty()) return;
  Key(j, "cameras");
  BeginArray(j, mpjson::kInline);
  for (const Camera& c : doc.Cameras) {
    BeginObject(j, mpjson::kInline);
    Key(j, "name");
    Utf8String(j, c.Name);
    Key(j, "type");
    Utf8String(j, "perspective");
    Key(j, "perspective");
    BeginObject(j, mpjson::kInline);
    Key(j, "aspectRatio");
    PutNumber(j, c.AspectRatio);
    Key(j, "yfov");
    PutNumber(j, c.Yfov);
    Key(j, "znear");
    PutNumber(j, c.Znear);
    if (c.Zfar > 0.0) {
      Key(j, "zfar");
      PutNumber(j, c.Zfar);
    }
    EndObject(j);
    EndObject(j);
  }
  EndArray(j);
}

void PutLights(mpjson::JsonOut& j, const Document& doc) {
  if (doc.Lights.empty()) return;
  Key(j, "extensions");
  BeginObject(j, mpjson::kInline);
  Key(j, "KHR_lights_punctual");
  BeginObject(j, mpjson::kInline);
  Key(j, "lights");
  BeginArray(j, mpjson::kInline);
  for (const Light& l : doc.Lights) {
    BeginObject(j, mpjson::kInline);
    Key(j, "name");
    Utf8String(j, l.Name);
    Key(j, "type");
    Utf8String(j, l.Spot ? "spot" : "point");
    Key(j, "color");
    PutNumbers(j, l.Color, 3);
    Key(j, "intensity");
    PutNumber(j, l.Intensity);
    if (l.Range > 0.0) {
      Key(j, "range");
      PutNumber(j, l.Range);
    }
    if (l.Spot) {
      Key(j, "spot");
      BeginObject(j, mpjson::kInline);
      Key(j, "innerConeAngle");
      PutNumber(j, l.InnerCone);
      Key(j, "outerConeAngle");
      PutNumber(j, l.OuterCone);
      EndObject(j);
    }
    EndObject(j);
  }
  EndArray(j);
  EndObject(j);
  EndObject(j);
}

void PutAnimations(mpjson::JsonOut& j, const Document& doc) {
  if (doc.Animations.empty()) return;
  Key(j, "animations");
  BeginArray(j, mpjson::kInline);
  for (const Animation& a : doc.Animations) {
    BeginObject(j, mpjson::kInline);
    Key(j, "name");
    Utf8String(j, a.Name);
    Key(j, "samplers");
    BeginArray(j, mpjson::kInline);
    for (const AnimationSampler& s : a.Samplers) {
      BeginObject(j, mpjson::kInline);
      Key(j, "input");
      Signed(j, s.Input);
      Key(j, "output");
      Signed(j, s.Output);
      Key(j, "interpolation");
      Utf8String(j, s.Interpolation);
      EndObject(j);
    }
    EndArray(j);
    Key(j, "channels");
    BeginArray(j, mpjson::kInline);
    for (const Channel& c : a.Channels) {
      BeginObject(j, mpjson::kInline);
      Key(j, "sampler");
      Signed(j, c.Sampler);
      Key(j, "target");
      BeginObject(j, mpjson::kInline);
      Key(j, "node");
      Signed(j, c.Node);
      Key(j, "path");
      Utf8String(j, c.Path);
      EndObject(j);
      EndObject(j);
    }
    EndArray(j);
    EndObject(j);
  }
  EndArray(j);
}

std::string JsonOf(const Document& doc, const Layout& layout, const std::string& bufferUri, bool glb) {
  std::string text;
  mpjson::JsonOut j{-1};
  j.Text = &text;
  j.Compact = j.Tight = true;
  BeginObject(j, mpjson::kInline);
  Key(j, "asset");
  BeginObject(j, mpjson::kInline);
  Key(j, "version");
  Utf8String(j, "2.0");
  Key(j, "generator");
  Utf8String(j, doc.Generator);
  EndObject(j);
  PutExtensionsUsed(j, doc);
  Key(j, "scene");
  Signed(j, 0);
  Key(j, "scenes");
  BeginArray(j, mpjson::kInline);
  BeginObject(j, mpjson::kInline);
  Key(j, "nodes");
  BeginArray(j, mpjson::kInline);
  for (int root : doc.SceneNodes) Signed(j, root);
  EndArray(j);
  EndObject(j);
  EndArray(j);
  PutNodes(j, doc);
  PutMeshes(j, doc);
  PutMaterials(j, doc);
  PutTextures(j, doc, glb);
  PutCameras(j, doc);
  PutAnimations(j, doc);
  PutAccessors(j, doc);
  PutBuffers(j, doc, layout, bufferUri);
  PutLights(j, doc);
  EndObject(j);
  mpjson::Finish(j, false);
  return text;
}

bool PutViews(OutputFile& out, const Document& doc) {
  static const char kZeros[4] = {0, 0, 0, 0};
  for (const BufferView& view : doc.Views) {
    if (!WriteOutput(out, view.Bytes.data(), view.Bytes.size())) return false;
    if (!WriteOutput(out, kZeros, size_t(Padded(view.Bytes.size()) - view.Bytes.size()))) return false;
  }
  return true;
}

void PutWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string UriEncode(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : name) {
    unsigned char b = static_cast<unsigned char>(c);
    bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                 b == '.' || b == '_' || b == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::string DocumentJson(const Document& doc, const std::string& bufferUri) {
  return JsonOf(doc, LayOut(doc), bufferUri, bufferUri.empty());
}

bool WriteGlb(const Document& doc, const std::string& path, std::string& error) {
  Layout layout = LayOut(doc);
  std::string json = JsonOf(doc, layout, "", true);
  json.append(size_t(Padded(json.size()) - json.size()), ' ');
  bool hasBinary = !doc.Views.empty();
  uint64_t total = 12 + 8 + json.size() + (hasBinary ? 8 + layout.Length : 0);
  if (total > 0xFFFFFFFFull) {
    error = path + ": the scene needs " + std::to_string(total) + " bytes, more than a .glb file can hold (4 GiB)";
    return false;
  }
  uint8_t header[20];
  PutWord(header, 0x46546C67);  // "glTF"
  PutWord(header + 4, 2);
  PutWord(header + 8, uint32_t(total));
  PutWord(header + 12, uint32_t(json.size()));
  PutWord(header + 16, 0x4E4F534A);  // "JSON"
  OutputFile out;
  if (OpenOutput(out, path) && WriteOutput(out, header, sizeof header) && WriteOutput(out, json.data(), json.size()) &&
      hasBinary) {
    uint8_t binary[8];
    PutWord(binary, uint32_t(layout.Length));
    PutWord(binary + 4, 0x004E4942);  // "BIN\0"
    if (WriteOutput(out, binary, sizeof binary)) PutViews(out, doc);
  }
  return CloseOutput(out, error);
}

bool WriteGltf(const Document& doc, const std::string& path, std::string& error) {
  std::string stem = path;
  if (stem.size() >= 5 && (stem.compare(stem.size() - 5, 5, ".gltf") == 0 || stem.compare(stem.size() - 5, 5, ".GLTF") == 0))
    stem.resize(stem.size() - 5);
  std::string binPath = stem + ".bin";
  Layout layout = LayOut(doc);
  std::string json = JsonOf(doc, layout, doc.Views.empty() ? "" : BaseName(binPath), false);
  json += '\n';
  std::string directory = DirectoryOf(path);
  for (const Image& image : doc.Images)
    if (!mptools::WriteWholeFile(directory + image.FileName, image.Bytes.data(), image.Bytes.size(), error)) return false;
  if (!doc.Views.empty()) {
    OutputFile bin;
    if (OpenOutput(bin, binPath)) PutViews(bin, doc);
    if (!CloseOutput(bin, error)) return false;
  }
  return mptools::WriteWholeFile(path, json.data(), json.size(), error);
}

int AddAccessor(Document& doc, std::vector<uint8_t> bytes, uint32_t target, uint32_t componentType, uint32_t count,
                const char* type) {
  BufferView view;
  view.Bytes = std::move(bytes);
  view.Target = target;
  doc.Views.push_back(std::move(view));
  Accessor a;
  a.View = int(doc.Views.size() - 1);
  a.ComponentType = componentType;
  a.Count = count;
  a.Type = type;
  doc.Accessors.push_back(std::move(a));
  return int(doc.Accessors.size() - 1);
}

int AddFloatAccessor(Document& doc, const std::vector<float>& values, int width, bool withBounds, uint32_t target) {
  static const char* const kTypes[] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
  std::vector<uint8_t> bytes(values.size() * sizeof(float));
  if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  uint32_t count = uint32_t(values.size() / size_t(width));
  int index = AddAccessor(doc, std::move(bytes), target, kFloat, count, kTypes[width]);
  if (withBounds && count > 0) {
    Accessor& a = doc.Accessors[size_t(index)];
    a.Min.assign(size_t(width), 0.0);
    a.Max.assign(size_t(width), 0.0);
    for (int c = 0; c < width; ++c) a.Min[size_t(c)] = a.Max[size_t(c)] = values[size_t(c)];
    for (size_t i = 0; i < values.size(); ++i) {
      size_t c = i % size_t(width);
      double v = values[i];
      if (v < a.Min[c]) a.Min[c] = v;
      if (v > a.Max[c]) a.Max[c] = v;
    }
  }
  return index;
}

}  // namespace gltf
