/*
 * Writes a Document either as one .glb file or as a .gltf file with its .bin and images beside it,
 * and appends accessors to a document being built. LayOut fixes the offset of each buffer view;
 * the JSON states those offsets and PutViews writes the bytes with the same padding, so the two
 * have to change together. The JSON is put together in memory first. Files are then written under
 * a temporary name through Open, Put and Close, where the first error sticks in the OutputFile and
 * Close reports it.
 */
#include "gltf_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "json_text.h"

namespace gltf {

namespace {

// Rounds up to a multiple of four by adding 3 and clearing the two low bits: 5 gives 8, 8 stays 8,
// 0 stays 0.
uint64_t Padded(uint64_t size) { return (size + 3) & ~uint64_t(3); }

struct Layout {
  std::vector<uint64_t> Offsets;  // per view
  uint64_t Length = 0;
};

// Views of 5 and 8 bytes get the offsets 0 and 8 and a length of 16. Starting each view on a
// multiple of four meets glTF's alignment rule for float and integer components.
Layout LayOut(const Document& doc) {
  Layout layout;
  for (const BufferView& view : doc.Views) {
    layout.Offsets.push_back(layout.Length);
    layout.Length = Padded(layout.Length + view.Bytes.size());
  }
  return layout;
}

// Writes nothing for a reference without a texture, so callers pass theirs unchecked.
void PutTextureRef(JsonText& j, const char* key, const TextureRef& ref) {
  if (ref.Texture < 0) return;
  j.Key(key);
  j.BeginObject();
  j.Key("index");
  j.Integer(ref.Texture);
  if (ref.HasTransform) {
    j.Key("extensions");
    j.BeginObject();
    j.Key("KHR_texture_transform");
    j.BeginObject();
    j.Key("offset");
    j.Numbers(ref.Offset, 2);
    j.Key("rotation");
    j.Number(ref.Rotation);
    j.Key("scale");
    j.Numbers(ref.Scale, 2);
    j.EndObject();
    j.EndObject();
  }
  j.EndObject();
}

// Looks through the same three references that PutMaterials writes; a further TextureRef in
// Material has to be added in both places.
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

// glTF wants an extension that appears anywhere in the file to be listed here. An empty array is
// not valid there, so with no extension the key is left out.
void PutExtensionsUsed(JsonText& j, const Document& doc) {
  std::vector<const char*> used;
  if (!doc.Lights.empty()) used.push_back("KHR_lights_punctual");
  if (UsesSpecular(doc)) used.push_back("KHR_materials_specular");
  if (UsesTransform(doc)) used.push_back("KHR_texture_transform");
  if (used.empty()) return;
  j.Key("extensionsUsed");
  j.BeginArray();
  for (const char* name : used) j.String(name);
  j.EndArray();
}

void PutBuffers(JsonText& j, const Document& doc, const Layout& layout, const std::string& bufferUri) {
  if (doc.Views.empty()) return;
  j.Key("buffers");
  j.BeginArray();
  j.BeginObject();
  j.Key("byteLength");
  // The padding after the last view is included, so this equals the number of bytes PutViews
  // writes.
  j.Integer(int64_t(layout.Length));
  if (!bufferUri.empty()) {
    j.Key("uri");
    j.String(UriEncode(bufferUri));
  }
  j.EndObject();
  j.EndArray();
  j.Key("bufferViews");
  j.BeginArray();
  for (size_t i = 0; i < doc.Views.size(); ++i) {
    j.BeginObject();
    j.Key("buffer");
    j.Integer(0);
    if (layout.Offsets[i] != 0) {
      j.Key("byteOffset");
      j.Integer(int64_t(layout.Offsets[i]));
    }
    // The view's own size without padding; the gap up to the next offset belongs to no view.
    j.Key("byteLength");
    j.Integer(int64_t(doc.Views[i].Bytes.size()));
    if (doc.Views[i].Target != 0) {
      j.Key("target");
      j.Integer(doc.Views[i].Target);
    }
    j.EndObject();
  }
  j.EndArray();
}

// No byteOffset is written, so an accessor starts at the first byte of its view.
void PutAccessors(JsonText& j, const Document& doc) {
  if (doc.Accessors.empty()) return;
  j.Key("accessors");
  j.BeginArray();
  for (const Accessor& a : doc.Accessors) {
    j.BeginObject();
    j.Key("bufferView");
    j.Integer(a.View);
    j.Key("componentType");
    j.Integer(a.ComponentType);
    j.Key("count");
    j.Integer(a.Count);
    j.Key("type");
    j.String(a.Type);
    // Min decides for both, so Max must be filled whenever Min is.
    if (!a.Min.empty()) {
      j.Key("min");
      j.Numbers(a.Min.data(), a.Min.size());
      j.Key("max");
      j.Numbers(a.Max.data(), a.Max.size());
    }
    j.EndObject();
  }
  j.EndArray();
}

// Position and Indices are written unchecked and must be valid, while the other attributes and the
// material are left out at -1. Without a mode, glTF takes the indices as separate triangles.
void PutMeshes(JsonText& j, const Document& doc) {
  if (doc.Meshes.empty()) return;
  j.Key("meshes");
  j.BeginArray();
  for (const Mesh& mesh : doc.Meshes) {
    j.BeginObject();
    j.Key("name");
    j.String(mesh.Name);
    j.Key("primitives");
    j.BeginArray();
    for (const Primitive& p : mesh.Primitives) {
      j.BeginObject();
      j.Key("attributes");
      j.BeginObject();
      j.Key("POSITION");
      j.Integer(p.Position);
      if (p.Normal >= 0) {
        j.Key("NORMAL");
        j.Integer(p.Normal);
      }
      if (p.TexCoord >= 0) {
        j.Key("TEXCOORD_0");
        j.Integer(p.TexCoord);
      }
      j.EndObject();
      j.Key("indices");
      j.Integer(p.Indices);
      if (p.Material >= 0) {
        j.Key("material");
        j.Integer(p.Material);
      }
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
  }
  j.EndArray();
}

// Compares exactly: a value off by the last bit is still written, and -0.0 counts as 0.0.
bool IsDefault(const double* values, const double* defaults, int count) {
  for (int i = 0; i < count; ++i)
    if (values[i] != defaults[i]) return false;
  return true;
}

// Fields that equal glTF's defaults are left out, which keeps identity nodes short without
// changing their meaning.
void PutNodes(JsonText& j, const Document& doc) {
  static const double kZero[3] = {0.0, 0.0, 0.0};
  static const double kIdentity[4] = {0.0, 0.0, 0.0, 1.0};
  static const double kOne[3] = {1.0, 1.0, 1.0};
  if (doc.Nodes.empty()) return;
  j.Key("nodes");
  j.BeginArray();
  for (const Node& node : doc.Nodes) {
    j.BeginObject();
    j.Key("name");
    j.String(node.Name);
    if (!node.Children.empty()) {
      j.Key("children");
      j.BeginArray();
      for (int child : node.Children) j.Integer(child);
      j.EndArray();
    }
    if (node.Mesh >= 0) {
      j.Key("mesh");
      j.Integer(node.Mesh);
    }
    if (node.Camera >= 0) {
      j.Key("camera");
      j.Integer(node.Camera);
    }
    if (!IsDefault(node.Translation, kZero, 3)) {
      j.Key("translation");
      j.Numbers(node.Translation, 3);
    }
    if (!IsDefault(node.Rotation, kIdentity, 4)) {
      j.Key("rotation");
      j.Numbers(node.Rotation, 4);
    }
    if (!IsDefault(node.Scale, kOne, 3)) {
      j.Key("scale");
      j.Numbers(node.Scale, 3);
    }
    // The light hangs on the node through the extension; its index points into the list that
    // PutLights writes at the root.
    if (node.Light >= 0) {
      j.Key("extensions");
      j.BeginObject();
      j.Key("KHR_lights_punctual");
      j.BeginObject();
      j.Key("light");
      j.Integer(node.Light);
      j.EndObject();
      j.EndObject();
    }
    j.EndObject();
  }
  j.EndArray();
}

void PutMaterials(JsonText& j, const Document& doc) {
  if (doc.Materials.empty()) return;
  j.Key("materials");
  j.BeginArray();
  for (const Material& m : doc.Materials) {
    j.BeginObject();
    j.Key("name");
    j.String(m.Name);
    j.Key("pbrMetallicRoughness");
    j.BeginObject();
    j.Key("baseColorFactor");
    j.Numbers(m.BaseColor, 4);
    PutTextureRef(j, "baseColorTexture", m.BaseColorTexture);
    // Written even at the document's default of 0, because glTF takes a missing metallicFactor as
    // 1.
    j.Key("metallicFactor");
    j.Number(m.Metallic);
    j.Key("roughnessFactor");
    j.Number(m.Roughness);
    j.EndObject();
    // glTF multiplies the emissive texture by this factor, and a missing factor means black. With
    // a black factor the texture would add nothing, so both are skipped together.
    if (m.Emissive[0] != 0.0 || m.Emissive[1] != 0.0 || m.Emissive[2] != 0.0) {
      j.Key("emissiveFactor");
      j.Numbers(m.Emissive, 3);
      PutTextureRef(j, "emissiveTexture", m.EmissiveTexture);
    }
    if (m.Blend) {
      j.Key("alphaMode");
      j.String("BLEND");
    }
    if (m.DoubleSided) {
      j.Key("doubleSided");
      j.Bool(true);
    }
    if (m.HasSpecular) {
      j.Key("extensions");
      j.BeginObject();
      j.Key("KHR_materials_specular");
      j.BeginObject();
      j.Key("specularFactor");
      j.Number(m.SpecularFactor);
      j.Key("specularColorFactor");
      j.Numbers(m.SpecularColor, 3);
      PutTextureRef(j, "specularColorTexture", m.SpecularColorTexture);
      j.EndObject();
      j.EndObject();
    }
    j.EndObject();
  }
  j.EndArray();
}

// An image in a .glb names the buffer view with its bytes, and glTF then requires the MIME type;
// otherwise it names the file that WriteGltf puts beside the .gltf. For a .glb, View must
// therefore be set in each image.
void PutTextures(JsonText& j, const Document& doc, bool glb) {
  if (!doc.Samplers.empty()) {
    j.Key("samplers");
    j.BeginArray();
    for (const Sampler& s : doc.Samplers) {
      j.BeginObject();
      j.Key("magFilter");
      j.Integer(9729);  // LINEAR
      j.Key("minFilter");
      j.Integer(9987);  // LINEAR_MIPMAP_LINEAR
      j.Key("wrapS");
      j.Integer(s.WrapS);
      j.Key("wrapT");
      j.Integer(s.WrapT);
      j.EndObject();
    }
    j.EndArray();
  }
  if (!doc.Images.empty()) {
    j.Key("images");
    j.BeginArray();
    for (const Image& image : doc.Images) {
      j.BeginObject();
      j.Key("name");
      j.String(image.Name);
      if (glb) {
        j.Key("bufferView");
        j.Integer(image.View);
        j.Key("mimeType");
        j.String(image.MimeType);
      } else {
        j.Key("uri");
        j.String(UriEncode(image.FileName));
      }
      j.EndObject();
    }
    j.EndArray();
  }
  if (!doc.Textures.empty()) {
    j.Key("textures");
    j.BeginArray();
    for (const Texture& t : doc.Textures) {
      j.BeginObject();
      j.Key("sampler");
      j.Integer(t.Sampler);
      j.Key("source");
      j.Integer(t.Image);
      j.EndObject();
    }
    j.EndArray();
  }
}

void PutCameras(JsonText& j, const Document& doc) {
  if (doc.Cameras.empty()) return;
  j.Key("cameras");
  j.BeginArray();
  for (const Camera& c : doc.Cameras) {
    j.BeginObject();
    j.Key("name");
    j.String(c.Name);
    j.Key("type");
    j.String("perspective");
    j.Key("perspective");
    j.BeginObject();
    j.Key("aspectRatio");
    j.Number(c.AspectRatio);
    j.Key("yfov");
    j.Number(c.Yfov);
    j.Key("znear");
    j.Number(c.Znear);
    // Without zfar, glTF uses a projection with no far limit.
    if (c.Zfar > 0.0) {
      j.Key("zfar");
      j.Number(c.Zfar);
    }
    j.EndObject();
    j.EndObject();
  }
  j.EndArray();
}

// Opens the root object's "extensions" key. JSON keys should not repeat, so another extension with
// data at the root has to go into this same object.
void PutLights(JsonText& j, const Document& doc) {
  if (doc.Lights.empty()) return;
  j.Key("extensions");
  j.BeginObject();
  j.Key("KHR_lights_punctual");
  j.BeginObject();
  j.Key("lights");
  j.BeginArray();
  for (const Light& l : doc.Lights) {
    j.BeginObject();
    j.Key("name");
    j.String(l.Name);
    j.Key("type");
    j.String(l.Spot ? "spot" : "point");
    j.Key("color");
    j.Numbers(l.Color, 3);
    j.Key("intensity");
    j.Number(l.Intensity);
    // A missing range means that the light reaches without limit, which is how 0 is meant in
    // Light.
    if (l.Range > 0.0) {
      j.Key("range");
      j.Number(l.Range);
    }
    if (l.Spot) {
      j.Key("spot");
      j.BeginObject();
      j.Key("innerConeAngle");
      j.Number(l.InnerCone);
      j.Key("outerConeAngle");
      j.Number(l.OuterCone);
      j.EndObject();
    }
    j.EndObject();
  }
  j.EndArray();
  j.EndObject();
  j.EndObject();
}

// A channel's sampler index counts within its own animation, whereas input, output and node index
// the document's arrays.
void PutAnimations(JsonText& j, const Document& doc) {
  if (doc.Animations.empty()) return;
  j.Key("animations");
  j.BeginArray();
  for (const Animation& a : doc.Animations) {
    j.BeginObject();
    j.Key("name");
    j.String(a.Name);
    j.Key("samplers");
    j.BeginArray();
    for (const AnimationSampler& s : a.Samplers) {
      j.BeginObject();
      j.Key("input");
      j.Integer(s.Input);
      j.Key("output");
      j.Integer(s.Output);
      j.Key("interpolation");
      j.String(s.Interpolation);
      j.EndObject();
    }
    j.EndArray();
    j.Key("channels");
    j.BeginArray();
    for (const Channel& c : a.Channels) {
      j.BeginObject();
      j.Key("sampler");
      j.Integer(c.Sampler);
      j.Key("target");
      j.BeginObject();
      j.Key("node");
      j.Integer(c.Node);
      j.Key("path");
      j.String(c.Path);
      j.EndObject();
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
  }
  j.EndArray();
}

// The sections may come in any order, since records refer to each other by array index. The glb
// flag affects just the images; bufferUri decides separately whether the buffer gets a uri.
std::string JsonOf(const Document& doc, const Layout& layout, const std::string& bufferUri, bool glb) {
  JsonText j;
  j.BeginObject();
  j.Key("asset");
  j.BeginObject();
  j.Key("version");
  j.String("2.0");
  j.Key("generator");
  j.String(doc.Generator);
  j.EndObject();
  PutExtensionsUsed(j, doc);
  j.Key("scene");
  j.Integer(0);
  j.Key("scenes");
  j.BeginArray();
  j.BeginObject();
  j.Key("nodes");
  j.BeginArray();
  for (int root : doc.SceneNodes) j.Integer(root);
  j.EndArray();
  j.EndObject();
  j.EndArray();
  PutNodes(j, doc);
  PutMeshes(j, doc);
  PutMaterials(j, doc);
  PutTextures(j, doc, glb);
  PutCameras(j, doc);
  PutAnimations(j, doc);
  PutAccessors(j, doc);
  PutBuffers(j, doc, layout, bufferUri);
  PutLights(j, doc);
  j.EndObject();
  // Text is a member of a local, which return would copy; the move avoids a second copy of a
  // possibly large string.
  return std::move(j.Text);
}

// A file written under a temporary name beside its final one.
struct OutputFile {
  std::string Path, Temporary;
  // -1 while no file is open.
  int Fd = -1;
  // The first error met, 0 for none. Once set, Put writes no more and Close discards the file.
  int Errno = 0;
};

// The temporary file lies in the target's directory, so the later rename stays within one file
// system. After a failure the caller still calls Close, which turns the stored errno into the
// message.
bool Open(OutputFile& out, const std::string& path) {
  out.Path = path;
  out.Temporary = path + ".part";
  out.Fd = ::open(out.Temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out.Fd < 0) out.Errno = errno;
  return out.Fd >= 0;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped; an interrupted
// call is repeated. A return of 0 sets no errno and is reported as a full disk, which also keeps
// the loop from spinning.
bool Put(OutputFile& out, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (out.Errno == 0 && size > 0) {
    ssize_t written = ::write(out.Fd, p, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      out.Errno = written < 0 ? errno : ENOSPC;
      break;
    }
    p += written;
    size -= size_t(written);
  }
  return out.Errno == 0;
}

// count must not exceed the 4 bytes of kZeros; padding needs at most 3.
bool PutZeros(OutputFile& out, size_t count) {
  static const char kZeros[4] = {0, 0, 0, 0};
  return Put(out, kZeros, count);
}

// Closes the file and moves it into place; on any failure removes it.
bool Close(OutputFile& out, std::string& error) {
  // close can be the first call to report a failed write, so its result counts, but it does not
  // replace an earlier error.
  if (out.Fd >= 0 && ::close(out.Fd) != 0 && out.Errno == 0) out.Errno = errno;
  out.Fd = -1;
  // Renaming replaces an existing file in one step, so until then the old one stays whole.
  if (out.Errno == 0 && ::rename(out.Temporary.c_str(), out.Path.c_str()) != 0) out.Errno = errno;
  if (out.Errno != 0) {
    ::unlink(out.Temporary.c_str());
    // Uses the stored errno, since unlink may have changed the global one.
    error = out.Path + ": " + std::strerror(out.Errno);
    return false;
  }
  return true;
}

// Pads after each view just as LayOut does, which is what makes the offsets in the JSON true.
bool PutViews(OutputFile& out, const Document& doc) {
  for (const BufferView& view : doc.Views) {
    if (!Put(out, view.Bytes.data(), view.Bytes.size())) return false;
    if (!PutZeros(out, size_t(Padded(view.Bytes.size()) - view.Bytes.size()))) return false;
  }
  return true;
}

// Lowest byte first whatever the host's byte order, as .glb demands: 0x46546C67 becomes 67 6C 54
// 46, the letters "glTF".
void PutWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Keeps the slash, so a file name can be appended directly: "a/b.gltf" gives "a/", and "b.gltf"
// gives an empty string, the current directory.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Works byte by byte, so a space becomes %20 and a UTF-8 é becomes %C3%A9. A slash is encoded as
// well, so the argument has to be a single file name, not a path.
std::string UriEncode(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up would be negative and index outside kHex.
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

// An empty bufferUri also selects the .glb form, in which images refer to buffer views.
std::string DocumentJson(const Document& doc, const std::string& bufferUri) {
  return JsonOf(doc, LayOut(doc), bufferUri, bufferUri.empty());
}

bool WriteGlb(const Document& doc, const std::string& path, std::string& error) {
  Layout layout = LayOut(doc);
  std::string json = JsonOf(doc, layout, "", true);
  // A .glb chunk must end on a multiple of four; the JSON one is filled with spaces, which a
  // parser skips.
  json.append(size_t(Padded(json.size()) - json.size()), ' ');
  bool hasBinary = !doc.Views.empty();
  // File header 12, then 8 per chunk header: with 100 bytes of JSON and 16 of binary data that is
  // 12 + 8 + 100 + 8 + 16 = 144.
  uint64_t total = 12 + 8 + json.size() + (hasBinary ? 8 + layout.Length : 0);
  // The header holds the total in 32 bits. Checked before Open, so a scene that is too large
  // leaves an existing file alone.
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
  // The chain stops at the first failure, and the results can be dropped because the error stays
  // in out for Close. hasBinary stands last so that the JSON is written in either case.
  if (Open(out, path) && Put(out, header, sizeof header) && Put(out, json.data(), json.size()) && hasBinary) {
    uint8_t binary[8];
    PutWord(binary, uint32_t(layout.Length));
    PutWord(binary + 4, 0x004E4942);  // "BIN\0"
    if (Put(out, binary, sizeof binary)) PutViews(out, doc);
  }
  return Close(out, error);
}

// The .gltf comes last, so it appears only after the files it names are in place. If a later file
// fails, those already finished remain.
bool WriteGltf(const Document& doc, const std::string& path, std::string& error) {
  std::string stem = path;
  // "x.gltf" leads to "x.bin"; a path with another ending keeps it, so "x.json" leads to
  // "x.json.bin".
  if (stem.size() >= 5 && (stem.compare(stem.size() - 5, 5, ".gltf") == 0 || stem.compare(stem.size() - 5, 5, ".GLTF") == 0))
    stem.resize(stem.size() - 5);
  std::string binPath = stem + ".bin";
  Layout layout = LayOut(doc);
  // The name without its directory, since a reader resolves the uri relative to the .gltf file.
  std::string json = JsonOf(doc, layout, doc.Views.empty() ? "" : BaseName(binPath), false);
  json += '\n';
  std::string directory = DirectoryOf(path);
  for (const Image& image : doc.Images) {
    OutputFile file;
    if (Open(file, directory + image.FileName)) Put(file, image.Bytes.data(), image.Bytes.size());
    if (!Close(file, error)) return false;
  }
  if (!doc.Views.empty()) {
    OutputFile bin;
    if (Open(bin, binPath)) PutViews(bin, doc);
    if (!Close(bin, error)) return false;
  }
  OutputFile out;
  if (Open(out, path)) Put(out, json.data(), json.size());
  return Close(out, error);
}

// Each call adds a view of its own, so accessors made here share no bytes. The count is taken as
// given and has to match the size of bytes.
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

// width must be 1 to 4, as it picks the type name, and values must hold whole elements: 12 floats
// of width 3 make a count of 4.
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
    // Starts from the first element, because starting from 0 would pull zero into the bounds. The
    // values (1, 5) and (3, 2) of width 2 give min (1, 2) and max (3, 5).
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
