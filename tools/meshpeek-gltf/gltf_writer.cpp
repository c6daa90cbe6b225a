/*
 * Serialises a finished Document as one .glb, as a .gltf with its .bin and image files, or as a
 * JSON string, and appends accessors to a Document that is still being built. LayOut first gives
 * each buffer view its place in the single buffer; the JSON quotes those places and PutViews then
 * writes the bytes, so the two must pad alike. Both kinds of output run through PutDocument, which
 * calls one function per glTF array. The .glb way calls it twice, so it must give the same text
 * for the same arguments. Indices between records are mostly written as they stand, so the
 * Document has to be consistent before it gets here.
 */
#include "gltf_writer.h"

#include <cmath>
#include <cstring>

#include "json_out.h"
#include "output_file.h"

namespace meshpeek::gltf {

// JSON has no spelling for NaN or infinity, so these go out as 0 too. The test against 0.0 holds
// for -0.0 as well, which sends it to the literal.
void PutNumber(meshpeek::json::JsonOut& j, double value) {
  // -0 as 0: some readers take "-0" for an integer.
  meshpeek::json::Real(j, std::isfinite(value) && value != 0.0 ? value : 0.0);
}

void PutNumbers(meshpeek::json::JsonOut& j, const double* values, size_t count) {
  BeginArray(j, meshpeek::json::kInline);
  for (size_t i = 0; i < count; ++i) PutNumber(j, values[i]);
  EndArray(j);
}

// The document's int and uint32_t fields both fit int64_t, so a large count such as 4294967295
// stays positive.
void IntegerField(meshpeek::json::JsonOut& j, std::string_view key, int64_t value) {
  Key(j, key);
  Signed(j, value);
}

void NumberField(meshpeek::json::JsonOut& j, std::string_view key, double value) {
  Key(j, key);
  PutNumber(j, value);
}

void NumbersField(meshpeek::json::JsonOut& j, std::string_view key, const double* values, size_t count) {
  Key(j, key);
  PutNumbers(j, values, count);
}

void TextField(meshpeek::json::JsonOut& j, std::string_view key, std::string_view text) {
  Key(j, key);
  Utf8String(j, text);
}

void BoolField(meshpeek::json::JsonOut& j, std::string_view key, bool value) {
  Key(j, key);
  Bool(j, value);
}

namespace {

using meshpeek::tools::OutputFile;

// Rounds up to a multiple of 4, the alignment that .glb chunks and float or 32-bit index data
// need: 5 gives 8, 8 stays 8, 0 stays 0.
uint64_t Padded(uint64_t size) { return (size + 3) & ~uint64_t(3); }

struct Layout {
  std::vector<uint64_t> Offsets;  // per view
  // Counts the padding after the last view as well, so it is a multiple of 4 and serves unchanged
  // as the length of the .glb's binary chunk.
  uint64_t Length = 0;
};

// Views of 5 and 8 bytes get offsets 0 and 8 and a length of 16. As each view starts on a multiple
// of 4, padding the running total adds the same bytes as padding each view's own size, which is
// what PutViews does.
Layout LayOut(const Document& doc) {
  Layout layout;
  for (const BufferView& view : doc.Views) {
    layout.Offsets.push_back(layout.Length);
    layout.Length = Padded(layout.Length + view.Bytes.size());
  }
  return layout;
}

// An unset reference writes nothing, not even its key, so callers pass their references without
// testing them.
void PutTextureRef(meshpeek::json::JsonOut& j, const char* key, const TextureRef& ref) {
  if (ref.Texture < 0) return;
  Key(j, key);
  BeginObject(j, meshpeek::json::kInline);
  IntegerField(j, "index", ref.Texture);
  if (ref.HasTransform) {
    Key(j, "extensions");
    BeginObject(j, meshpeek::json::kInline);
    Key(j, "KHR_texture_transform");
    BeginObject(j, meshpeek::json::kInline);
    NumbersField(j, "offset", ref.Offset, 2);
    NumberField(j, "rotation", ref.Rotation);
    NumbersField(j, "scale", ref.Scale, 2);
    EndObject(j);
    EndObject(j);
  }
  EndObject(j);
}

// Has to look at every TextureRef that a Material holds: a transform written by PutTextureRef but
// missed here would leave its extension undeclared.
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

// glTF wants every extension that occurs in the file named in this list. Whoever makes another
// function here write a new extension must add its condition here too. With none in use the key is
// left out, since glTF allows no empty array.
void PutExtensionsUsed(meshpeek::json::JsonOut& j, const Document& doc) {
  std::vector<const char*> used;
  if (!doc.Lights.empty()) used.push_back("KHR_lights_punctual");
  if (UsesSpecular(doc)) used.push_back("KHR_materials_specular");
  if (UsesTransform(doc)) used.push_back("KHR_texture_transform");
  bool pointers = false;
  for (const Animation& a : doc.Animations)
    for (const Channel& c : a.Channels) pointers = pointers || !c.Pointer.empty();
  if (pointers) used.push_back("KHR_animation_pointer");  // used, not required: viewers without it keep the start
  if (used.empty()) return;
  Key(j, "extensionsUsed");
  BeginArray(j, meshpeek::json::kInline);
  for (const char* name : used) Utf8String(j, name);
  EndArray(j);
}

void PutBuffers(meshpeek::json::JsonOut& j, const Document& doc, const Layout& layout, const std::string& bufferUri) {
  if (doc.Views.empty()) return;
  Key(j, "buffers");
  BeginArray(j, meshpeek::json::kInline);
  BeginObject(j, meshpeek::json::kInline);
  IntegerField(j, "byteLength", int64_t(layout.Length));
  if (!bufferUri.empty()) {
    TextField(j, "uri", UriEncode(bufferUri));
  }
  EndObject(j);
  EndArray(j);
  Key(j, "bufferViews");
  BeginArray(j, meshpeek::json::kInline);
  for (size_t i = 0; i < doc.Views.size(); ++i) {
    BeginObject(j, meshpeek::json::kInline);
    IntegerField(j, "buffer", 0);
    if (layout.Offsets[i] != 0) {
      IntegerField(j, "byteOffset", int64_t(layout.Offsets[i]));
    }
    // The view's own size without its padding; the next view's offset already skips that.
    IntegerField(j, "byteLength", int64_t(doc.Views[i].Bytes.size()));
    if (doc.Views[i].Stride != 0) {
      IntegerField(j, "byteStride", doc.Views[i].Stride);
    }
    if (doc.Views[i].Target != 0) {
      IntegerField(j, "target", doc.Views[i].Target);
    }
    EndObject(j);
  }
  EndArray(j);
}

// An accessor's bound: a float accessor's in the shortest text of the
// float it is (its bounds are its floats; the double's text is longer).
void BoundsField(meshpeek::json::JsonOut& j, const char* key, const std::vector<double>& values, uint32_t componentType) {
  if (componentType != kFloat) return NumbersField(j, key, values.data(), values.size());
  Key(j, key);
  BeginArray(j, meshpeek::json::kInline);
  for (double v : values) {
    // Narrowing first keeps the text short: the float nearest 0.1 is written as 0.1, while the
    // same value as a double needs 0.10000000149011612.
    float f = float(v);
    meshpeek::json::Real(j, std::isfinite(f) && f != 0.0f ? f : 0.0f);  // as PutNumber: no -0, no NaN
  }
  EndArray(j);
}

// The view index is written untested, so each accessor needs its view by now.
void PutAccessors(meshpeek::json::JsonOut& j, const Document& doc) {
  if (doc.Accessors.empty()) return;
  Key(j, "accessors");
  BeginArray(j, meshpeek::json::kInline);
  for (const Accessor& a : doc.Accessors) {
    BeginObject(j, meshpeek::json::kInline);
    IntegerField(j, "bufferView", a.View);
    if (a.ByteOffset != 0) {
      IntegerField(j, "byteOffset", a.ByteOffset);
    }
    IntegerField(j, "componentType", a.ComponentType);
    IntegerField(j, "count", a.Count);
    TextField(j, "type", a.Type);
    // Min alone decides for both bounds, so Max must be filled whenever Min is.
    if (!a.Min.empty()) {
      BoundsField(j, "min", a.Min, a.ComponentType);
      BoundsField(j, "max", a.Max, a.ComponentType);
    }
    EndObject(j);
  }
  EndArray(j);
}

// Position and Indices are written untested, so a primitive must have both. The other indices are
// optional and are left out when negative.
void PutMeshes(meshpeek::json::JsonOut& j, const Document& doc) {
  if (doc.Meshes.empty()) return;
  Key(j, "meshes");
  BeginArray(j, meshpeek::json::kInline);
  for (const Mesh& mesh : doc.Meshes) {
    BeginObject(j, meshpeek::json::kInline);
    TextField(j, "name", mesh.Name);
    Key(j, "primitives");
    BeginArray(j, meshpeek::json::kInline);
    for (const Primitive& p : mesh.Primitives) {
      BeginObject(j, meshpeek::json::kInline);
      Key(j, "attributes");
      BeginObject(j, meshpeek::json::kInline);
      IntegerField(j, "POSITION", p.Position);
      if (p.Normal >= 0) {
        IntegerField(j, "NORMAL", p.Normal);
      }
      if (p.TexCoord >= 0) {
        IntegerField(j, "TEXCOORD_0", p.TexCoord);
      }
      EndObject(j);
      IntegerField(j, "indices", p.Indices);
      if (p.Material >= 0) {
        IntegerField(j, "material", p.Material);
      }
      EndObject(j);
    }
    EndArray(j);
    EndObject(j);
  }
  EndArray(j);
}

// The comparison is exact, so a value that is merely close to the default is still written. -0
// counts as 0, and a NaN equals nothing and so is written, as 0 by PutNumber.
bool IsDefault(const double* values, const double* defaults, int count) {
  for (int i = 0; i < count; ++i)
    if (values[i] != defaults[i]) return false;
  return true;
}

// The transform goes out as separate translation, rotation and scale, not as a matrix, because
// glTF lets animation channels target only nodes given that way. Parts at glTF's defaults are left
// out.
void PutNodes(meshpeek::json::JsonOut& j, const Document& doc) {
  static const double kZero[3] = {0.0, 0.0, 0.0};
  static const double kIdentity[4] = {0.0, 0.0, 0.0, 1.0};
  static const double kOne[3] = {1.0, 1.0, 1.0};
  if (doc.Nodes.empty()) return;
  Key(j, "nodes");
  BeginArray(j, meshpeek::json::kInline);
  for (const Node& node : doc.Nodes) {
    BeginObject(j, meshpeek::json::kInline);
    TextField(j, "name", node.Name);
    // A leaf gets no key, as glTF forbids an empty children array.
    if (!node.Children.empty()) {
      Key(j, "children");
      BeginArray(j, meshpeek::json::kInline);
      for (int child : node.Children) Signed(j, child);
      EndArray(j);
    }
    if (node.Mesh >= 0) {
      IntegerField(j, "mesh", node.Mesh);
    }
    if (node.Camera >= 0) {
      IntegerField(j, "camera", node.Camera);
    }
    if (!IsDefault(node.Translation, kZero, 3)) {
      NumbersField(j, "translation", node.Translation, 3);
    }
    if (!IsDefault(node.Rotation, kIdentity, 4)) {
      NumbersField(j, "rotation", node.Rotation, 4);
    }
    if (!IsDefault(node.Scale, kOne, 3)) {
      NumbersField(j, "scale", node.Scale, 3);
    }
    // Lights are no core property of a node. The index points into the list that PutLights writes
    // at the root of the document.
    if (node.Light >= 0) {
      Key(j, "extensions");
      BeginObject(j, meshpeek::json::kInline);
      Key(j, "KHR_lights_punctual");
      BeginObject(j, meshpeek::json::kInline);
      IntegerField(j, "light", node.Light);
      EndObject(j);
      EndObject(j);
    }
    EndObject(j);
  }
  EndArray(j);
}

void PutMaterials(meshpeek::json::JsonOut& j, const Document& doc) {
  if (doc.Materials.empty()) return;
  Key(j, "materials");
  BeginArray(j, meshpeek::json::kInline);
  for (const Material& m : doc.Materials) {
    BeginObject(j, meshpeek::json::kInline);
    TextField(j, "name", m.Name);
    Key(j, "pbrMetallicRoughness");
    BeginObject(j, meshpeek::json::kInline);
    NumbersField(j, "baseColorFactor", m.BaseColor, 4);
    PutTextureRef(j, "baseColorTexture", m.BaseColorTexture);
    NumberField(j, "metallicFactor", m.Metallic);
    NumberField(j, "roughnessFactor", m.Roughness);
    EndObject(j);
    // glTF multiplies the emissive texture by this factor, and the factor's default is black. A
    // texture without a factor would therefore show nothing, so both are left out together.
    if (m.Emissive[0] != 0.0 || m.Emissive[1] != 0.0 || m.Emissive[2] != 0.0) {
      NumbersField(j, "emissiveFactor", m.Emissive, 3);
      PutTextureRef(j, "emissiveTexture", m.EmissiveTexture);
    }
    // Opaque and single-sided are glTF's defaults, so only the departures from them are written.
    if (m.Blend) {
      TextField(j, "alphaMode", "BLEND");
    }
    if (m.DoubleSided) {
      BoolField(j, "doubleSided", true);
    }
    if (m.HasSpecular) {
      Key(j, "extensions");
      BeginObject(j, meshpeek::json::kInline);
      Key(j, "KHR_materials_specular");
      BeginObject(j, meshpeek::json::kInline);
      NumberField(j, "specularFactor", m.SpecularFactor);
      NumbersField(j, "specularColorFactor", m.SpecularColor, 3);
      PutTextureRef(j, "specularColorTexture", m.SpecularColorTexture);
      EndObject(j);
      EndObject(j);
    }
    EndObject(j);
  }
  EndArray(j);
}

// The flag changes only how images are found: in a .glb through a buffer view, which Image::View
// must then name, otherwise through a file beside the .gltf. Each of the three arrays is left out
// on its own when empty.
void PutTextures(meshpeek::json::JsonOut& j, const Document& doc, bool glb) {
  if (!doc.Samplers.empty()) {
    Key(j, "samplers");
    BeginArray(j, meshpeek::json::kInline);
    for (const Sampler& s : doc.Samplers) {
      BeginObject(j, meshpeek::json::kInline);
      Key(j, "magFilter");
      Signed(j, 9729);  // LINEAR
      Key(j, "minFilter");
      Signed(j, 9987);  // LINEAR_MIPMAP_LINEAR
      IntegerField(j, "wrapS", s.WrapS);
      IntegerField(j, "wrapT", s.WrapT);
      EndObject(j);
    }
    EndArray(j);
  }
  if (!doc.Images.empty()) {
    Key(j, "images");
    BeginArray(j, meshpeek::json::kInline);
    for (const Image& image : doc.Images) {
      BeginObject(j, meshpeek::json::kInline);
      TextField(j, "name", image.Name);
      if (glb) {
        IntegerField(j, "bufferView", image.View);
        // glTF requires the type with a buffer view, where no file name can hint at it.
        TextField(j, "mimeType", image.MimeType);
      } else {
        // Only the reference is encoded; WriteGltf names the file itself with the plain FileName.
        // An image "my map.png" is referred to as "my%20map.png".
        TextField(j, "uri", UriEncode(image.FileName));
      }
      EndObject(j);
    }
    EndArray(j);
  }
  if (!doc.Textures.empty()) {
    Key(j, "textures");
    BeginArray(j, meshpeek::json::kInline);
    for (const Texture& t : doc.Textures) {
      BeginObject(j, meshpeek::json::kInline);
      IntegerField(j, "sampler", t.Sampler);
      IntegerField(j, "source", t.Image);
      EndObject(j);
    }
    EndArray(j);
  }
}

void PutCameras(meshpeek::json::JsonOut& j, const Document& doc) {
  if (doc.Cameras.empty()) return;
  Key(j, "cameras");
  BeginArray(j, meshpeek::json::kInline);
  for (const Camera& c : doc.Cameras) {
    BeginObject(j, meshpeek::json::kInline);
    TextField(j, "name", c.Name);
    TextField(j, "type", "perspective");
    Key(j, "perspective");
    BeginObject(j, meshpeek::json::kInline);
    NumberField(j, "aspectRatio", c.AspectRatio);
    NumberField(j, "yfov", c.Yfov);
    NumberField(j, "znear", c.Znear);
    // A missing zfar means an infinite projection in glTF, while a written 0 would be invalid.
    if (c.Zfar > 0.0) {
      NumberField(j, "zfar", c.Zfar);
    }
    EndObject(j);
    EndObject(j);
  }
  EndArray(j);
}

// Opens the "extensions" object of the document's root. Another extension at the root would have
// to go inside this same object, as a second key of that name would clash with it.
void PutLights(meshpeek::json::JsonOut& j, const Document& doc) {
  if (doc.Lights.empty()) return;
  Key(j, "extensions");
  BeginObject(j, meshpeek::json::kInline);
  Key(j, "KHR_lights_punctual");
  BeginObject(j, meshpeek::json::kInline);
  Key(j, "lights");
  BeginArray(j, meshpeek::json::kInline);
  for (const Light& l : doc.Lights) {
    BeginObject(j, meshpeek::json::kInline);
    TextField(j, "name", l.Name);
    TextField(j, "type", l.Spot ? "spot" : "point");
    NumbersField(j, "color", l.Color, 3);
    NumberField(j, "intensity", l.Intensity);
    if (l.Range > 0.0) {
      NumberField(j, "range", l.Range);
    }
    if (l.Spot) {
      Key(j, "spot");
      BeginObject(j, meshpeek::json::kInline);
      NumberField(j, "innerConeAngle", l.InnerCone);
      NumberField(j, "outerConeAngle", l.OuterCone);
      EndObject(j);
    }
    EndObject(j);
  }
  EndArray(j);
  EndObject(j);
  EndObject(j);
}

// A channel's sampler index counts within its own animation, not across the document. Both arrays
// are written even when empty, which glTF does not allow, so an Animation needs at least one
// sampler and one channel.
void PutAnimations(meshpeek::json::JsonOut& j, const Document& doc) {
  if (doc.Animations.empty()) return;
  Key(j, "animations");
  BeginArray(j, meshpeek::json::kInline);
  for (const Animation& a : doc.Animations) {
    BeginObject(j, meshpeek::json::kInline);
    TextField(j, "name", a.Name);
    Key(j, "samplers");
    BeginArray(j, meshpeek::json::kInline);
    for (const AnimationSampler& s : a.Samplers) {
      BeginObject(j, meshpeek::json::kInline);
      IntegerField(j, "input", s.Input);
      IntegerField(j, "output", s.Output);
      TextField(j, "interpolation", s.Interpolation);
      EndObject(j);
    }
    EndArray(j);
    Key(j, "channels");
    BeginArray(j, meshpeek::json::kInline);
    for (const Channel& c : a.Channels) {
      BeginObject(j, meshpeek::json::kInline);
      IntegerField(j, "sampler", c.Sampler);
      Key(j, "target");
      BeginObject(j, meshpeek::json::kInline);
      // The pointer form must not name a node: the JSON pointer alone says what is animated, and
      // the path is the fixed word "pointer".
      if (c.Pointer.empty()) {
        IntegerField(j, "node", c.Node);
        TextField(j, "path", c.Path);
      } else {
        TextField(j, "path", "pointer");
        Key(j, "extensions");
        BeginObject(j, meshpeek::json::kInline);
        Key(j, "KHR_animation_pointer");
        BeginObject(j, meshpeek::json::kInline);
        TextField(j, "pointer", c.Pointer);
        EndObject(j);
        EndObject(j);
      }
      EndObject(j);
      EndObject(j);
    }
    EndArray(j);
    EndObject(j);
  }
  EndArray(j);
}

// The text may depend on nothing but the arguments. WriteGlb puts the length counted in a first
// run into the header and then relies on a second run giving the same number of bytes.
void PutDocument(meshpeek::json::JsonOut& j, const Document& doc, const Layout& layout, const std::string& bufferUri,
                 bool glb) {
  j.Compact = j.Tight = true;
  BeginObject(j, meshpeek::json::kInline);
  Key(j, "asset");
  BeginObject(j, meshpeek::json::kInline);
  TextField(j, "version", "2.0");
  TextField(j, "generator", doc.Generator);
  EndObject(j);
  PutExtensionsUsed(j, doc);
  // Index of the one scene written just below, whose nodes are the document's roots.
  IntegerField(j, "scene", 0);
  Key(j, "scenes");
  BeginArray(j, meshpeek::json::kInline);
  BeginObject(j, meshpeek::json::kInline);
  if (!doc.SceneNodes.empty()) {  // glTF allows no empty array: a scene without nodes has none
    Key(j, "nodes");
    BeginArray(j, meshpeek::json::kInline);
    for (int root : doc.SceneNodes) Signed(j, root);
    EndArray(j);
  }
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
  meshpeek::json::Finish(j, false);
}

// Holds the whole text in memory, which the .gltf and the plain string need; the .glb goes through
// PassJson instead.
std::string JsonOf(const Document& doc, const Layout& layout, const std::string& bufferUri, bool glb) {
  std::string text;
  meshpeek::json::JsonOut j{-1};
  j.Text = &text;
  PutDocument(j, doc, layout, bufferUri, glb);
  return text;
}

// A .glb's JSON is never held whole: a first pass only counts its bytes
// (the header comes first and holds its length), a second writes it as it
// is made. A text held whole grew by doubling, beside the document.
struct JsonPass {
  OutputFile* Out = nullptr;  // nullptr: count only
  uint64_t Bytes = 0;
};

// Receives the JSON piece by piece; `context` is the JsonPass set in PassJson. The count grows
// whether or not the write succeeds, so equal counts say that both passes made the same amount of
// text, not that it reached the file.
void PassBlock(void* context, const char* bytes, size_t size) {
  JsonPass& pass = *static_cast<JsonPass*>(context);
  pass.Bytes += size;
  if (pass.Out != nullptr) WriteOutput(*pass.Out, bytes, size);
}

// Both passes must be given the same document and layout. The empty URI and the true flag select
// the .glb form.
uint64_t PassJson(const Document& doc, const Layout& layout, OutputFile* out) {
  JsonPass pass;
  pass.Out = out;
  meshpeek::json::JsonOut j{-1};
  j.Sink = PassBlock;
  j.SinkContext = &pass;
  PutDocument(j, doc, layout, "", true);
  return pass.Bytes;
}

// Writes the views in the order LayOut placed them and stops at the first failed write.
bool PutViews(OutputFile& out, const Document& doc) {
  static const char kZeros[4] = {0, 0, 0, 0};
  for (const BufferView& view : doc.Views) {
    if (!WriteOutput(out, view.Bytes.data(), view.Bytes.size())) return false;
    // The padding is 0 to 3 bytes, so the four zeros suffice: a view of 5 bytes is followed by 3
    // of them.
    if (!WriteOutput(out, kZeros, size_t(Padded(view.Bytes.size()) - view.Bytes.size()))) return false;
  }
  return true;
}

// Shifting puts the lowest byte first whatever the host's byte order, as .glb wants: 2 becomes 02
// 00 00 00.
void PutWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Keeps the final slash, so a file name can be appended directly: "out/a.gltf" gives "out/", and a
// bare "a.gltf" gives an empty string.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Keeps the characters that URIs leave unreserved and writes every other byte as a percent sign
// and two hex digits. It works on bytes, so a UTF-8 "é" becomes "%C3%A9". A slash is encoded too,
// which makes this fit for a file name but not for a path.
std::string UriEncode(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : name) {
    // A plain char may be signed; without the cast a byte above 127 would give a negative index
    // into kHex.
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

// An empty URI selects the .glb form, where images refer to buffer views; otherwise the images are
// named by file.
std::string DocumentJson(const Document& doc, const std::string& bufferUri) {
  return JsonOf(doc, LayOut(doc), bufferUri, bufferUri.empty());
}

// The header holds the lengths, so everything is measured before the file is opened.
bool WriteGlb(const Document& doc, const std::string& path, std::string& error) {
  // Spaces after the JSON text keep the chunk valid JSON, which zeros would not; the binary chunk
  // is padded with zeros.
  static const char kSpaces[4] = {' ', ' ', ' ', ' '};
  Layout layout = LayOut(doc);
  uint64_t jsonLength = PassJson(doc, layout, nullptr);
  uint64_t jsonChunk = Padded(jsonLength);
  bool hasBinary = !doc.Views.empty();
  // 12 bytes of file header and 8 of header per chunk. A JSON text of 101 bytes and 16 bytes of
  // views give 12 + 8 + 104 + 8 + 16 = 148.
  uint64_t total = 12 + 8 + jsonChunk + (hasBinary ? 8 + layout.Length : 0);
  // The format stores lengths in 32 bits. The sum is made in 64 bits and tested before the casts
  // below, which would otherwise cut it short unnoticed.
  if (total > 0xFFFFFFFFull) {
    error = path + ": the scene needs " + std::to_string(total) + " bytes, more than a .glb file can hold (4 GiB)";
    return false;
  }
  // The file header of 12 bytes and the JSON chunk's header of 8, written in one go.
  uint8_t header[20];
  PutWord(header, 0x46546C67);  // "glTF"
  PutWord(header + 4, 2);
  PutWord(header + 8, uint32_t(total));
  PutWord(header + 12, uint32_t(jsonChunk));
  PutWord(header + 16, 0x4E4F534A);  // "JSON"
  OutputFile out;
  // The order is the file's order, and the first step that fails skips the rest.
  bool jsonWritten = OpenOutput(out, path) && WriteOutput(out, header, sizeof header) &&
                     PassJson(doc, layout, &out) == jsonLength &&
                     WriteOutput(out, kSpaces, size_t(jsonChunk - jsonLength));
  // A failure that left an error number does not stop here but goes on to CloseOutput, which fills
  // in the caller's error.
  if (!jsonWritten && out.Errno == 0) {  // the two passes differ: never a header that lies
    AbandonOutput(out);
    error = path + ": the document's text changed while it was written";
    return false;
  }
  if (jsonWritten && hasBinary) {
    uint8_t binary[8];
    PutWord(binary, uint32_t(layout.Length));
    PutWord(binary + 4, 0x004E4942);  // "BIN\0"
    // The result of PutViews is dropped because the function's answer comes from CloseOutput.
    if (WriteOutput(out, binary, sizeof binary)) PutViews(out, doc);
  }
  return CloseOutput(out, error);
}

// Writes the images first, then the .bin, and the .gltf last, so the document is not written when
// a file it refers to has failed. The first failure returns at once, and nothing here removes the
// files written before it.
bool WriteGltf(const Document& doc, const std::string& path, std::string& error) {
  std::string stem = path;
  // The size test comes first because size() - 5 would wrap round on a shorter path. "scene.gltf"
  // gives "scene.bin"; a path with any other ending keeps it, so "scene.Gltf" gives
  // "scene.Gltf.bin".
  if (stem.size() >= 5 && (stem.compare(stem.size() - 5, 5, ".gltf") == 0 || stem.compare(stem.size() - 5, 5, ".GLTF") == 0))
    stem.resize(stem.size() - 5);
  std::string binPath = stem + ".bin";
  Layout layout = LayOut(doc);
  // The .bin lies in the .gltf's directory and URIs are relative to the .gltf, so the bare name is
  // enough.
  std::string json = JsonOf(doc, layout, doc.Views.empty() ? "" : BaseName(binPath), false);
  json += '\n';
  std::string directory = DirectoryOf(path);
  for (const Image& image : doc.Images)
    if (!meshpeek::tools::WriteWholeFile(directory + image.FileName, image.Bytes.data(), image.Bytes.size(), error)) return false;
  if (!doc.Views.empty()) {
    OutputFile bin;
    if (OpenOutput(bin, binPath)) PutViews(bin, doc);
    if (!CloseOutput(bin, error)) return false;
  }
  return meshpeek::tools::WriteWholeFile(path, json.data(), json.size(), error);
}

// Each call makes a new view with a single accessor that starts at its first byte. The caller must
// see that `bytes` holds `count` elements, as this is not checked. `type` is kept as a pointer, so
// it has to outlive the document, as a string literal does.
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

// `width` must be 1 to 4, since it divides the size and picks the type's name, and the number of
// values a multiple of it. Six floats of width 3 make a VEC3 accessor with count 2. glTF requires
// bounds for vertex positions and for animation times.
int AddFloatAccessor(Document& doc, const std::vector<float>& values, int width, bool withBounds, uint32_t target) {
  static const char* const kTypes[] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
  std::vector<uint8_t> bytes(values.size() * sizeof(float));
  // An empty vector's data() may be null, which memcpy does not allow even for 0 bytes. The copy
  // keeps the host's byte order, and glTF data is little-endian.
  if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  uint32_t count = uint32_t(values.size() / size_t(width));
  int index = AddAccessor(doc, std::move(bytes), target, kFloat, count, kTypes[width]);
  // Without elements there is no first value to start from; Min then stays empty and PutAccessors
  // writes no bounds.
  if (withBounds && count > 0) {
    // Taken only after AddAccessor, whose push_back may move the array's elements.
    Accessor& a = doc.Accessors[size_t(index)];
    a.Min.assign(size_t(width), 0.0);
    a.Max.assign(size_t(width), 0.0);
    // Starts from the first element, not from 0; otherwise values between 5 and 9 would get a
    // minimum of 0.
    for (int c = 0; c < width; ++c) a.Min[size_t(c)] = a.Max[size_t(c)] = values[size_t(c)];
    for (size_t i = 0; i < values.size(); ++i) {
      // The values lie element after element, so the remainder is the component: with width 3,
      // value 4 is the second element's y.
      size_t c = i % size_t(width);
      double v = values[i];
      if (v < a.Min[c]) a.Min[c] = v;
      if (v > a.Max[c]) a.Max[c] = v;
    }
  }
  return index;
}

}  // namespace meshpeek::gltf
