// The WebAssembly module's entry points, called by the npm package's
// JavaScript (web/npm/index.js). Each takes over the input bytes it is given
// (malloc'ed by the caller; released once loaded) and returns a Reply that
// the caller reads and then hands back to mp_reply_free; nothing survives a
// call but the replies not yet freed, so that memory goes back after each one.
//
// A reply is three byte strings: Meta, a JSON text (what the call tells: the
// error, the warnings, the records of a scene, the converter's report),
// Blob, binary data (a scene's arrays, a .glb, a JSON document), and Log, the
// debug log. The JavaScript side reads their addresses and sizes from the
// first 24 bytes of the reply (ReplyHeader).
#include <emscripten/emscripten.h>
#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "convert.h"
#include "geometry_json.h"
#include "gltf_writer.h"
#include "json_out.h"
#include "meshpeek/details.h"
#include "meshpeek/geometry.h"
#include "meshpeek/meshpeek.h"
#include "scene_json.h"

namespace {

namespace json = meshpeek::json;
namespace gltf = meshpeek::gltf;

struct ReplyHeader {
  const char* Part[3];  // Meta, Blob, Log
  uint32_t Size[3];
};

struct Reply {
  ReplyHeader Header;  // first: the JavaScript side reads it at the reply's address
  std::string Meta, Blob, Log;
  bool LogFailed = false;  // the log could not be kept whole (no memory)

  void Seal() {
    const std::string* parts[3] = {&Meta, &Blob, &Log};
    for (int i = 0; i < 3; ++i) {
      Header.Part[i] = parts[i]->data();
      Header.Size[i] = uint32_t(parts[i]->size());
    }
  }
};

// Flags of mp_load and mp_to_json.
enum : uint32_t {
  kWantLog = 1,        // the log into Reply::Log
  kStreamLog = 2,      // the log handed block by block to Module.meshpeekLogBlock instead
  kWantWhole = 4,      // the whole scene (LoadOptions::WholeScene)
  kFull = 8,           // mp_to_json: --full
  kNormals = 16,       // mp_to_json: --normals
  kHasFrame = 32,      // mp_to_json: --frame
  kMeshPose = 64,      // mp_to_glb: --pose mesh
  kAllNormals = 128,   // mp_to_glb: --normals always
  kYUp = 256,          // mp_to_glb: --up y
  kParts = 512,        // mp_to_glb: the document's records and arrays handed out (WriteParts), no .glb
};

bool KeepLogBlock(void* context, const char* bytes, size_t length) {
  Reply& reply = *static_cast<Reply*>(context);
  try {
    reply.Log.append(bytes, length);
    return true;
  } catch (const std::bad_alloc&) {
    reply.LogFailed = true;
    std::string().swap(reply.Log);
    return false;
  }
}

// clang-format off
EM_JS(int, HandLogBlockToModule, (const char* bytes, size_t length), {
  return Module["meshpeekLogBlock"](bytes, length) === false ? 0 : 1;
});
// clang-format on

bool StreamLogBlock(void*, const char* bytes, size_t length) { return HandLogBlockToModule(bytes, length) != 0; }

meshpeek::LoadOptions OptionsFor(uint32_t flags, const char* name, Reply& reply) {
  meshpeek::LoadOptions options{};
  options.SourceName = name;
  options.WholeScene = (flags & kWantWhole) != 0;
  if (flags & kStreamLog) {
    options.LogCallback = StreamLogBlock;
  } else if (flags & kWantLog) {
    options.LogCallback = KeepLogBlock;
    options.LogCallbackContext = &reply;
  }
  return options;
}

// The error and the warnings as members of the open object.
void WriteOutcome(json::JsonOut& out, const meshpeek::LoadResult& result, const Reply& reply) {
  json::Key(out, "error");
  json::BeginObject(out, json::kInline);
  json::Field(out, "code", result.Error);
  json::Field(out, "message", result.Message());
  json::EndObject(out);
  json::Field(out, "logFailed", reply.LogFailed);
  json::Key(out, "warnings");
  json::BeginArray(out, json::kInline);
  for (const meshpeek::Warning& w : result.Warnings) {
    json::BeginObject(out, json::kInline);
    json::Key(out, "text");
    json::String(out, w.Text);
    json::Field(out, "offset", w.ChunkOffset);
    json::Key(out, "chunkPath");
    json::BeginArray(out, json::kInline);
    for (uint16_t id : w.ChunkPath) json::Unsigned(out, id);
    json::EndArray(out);
    json::EndObject(out);
  }
  json::EndArray(out);
}

// The scene's arrays go out of the module as they are made, into one
// ArrayBuffer that the JavaScript side allocated for them (BlobSize bytes):
// the module never holds them all at once.
// clang-format off
EM_JS(int, BeginBlobInModule, (double size), {
  return Module["meshpeekBlobBegin"](size) === false ? 0 : 1;
});
EM_JS(void, HandBlobPartToModule, (double at, const void* bytes, size_t length), {
  Module["meshpeekBlobPart"](at, bytes, length);
});
// clang-format on

// The Meta text of a big scene goes out in parts too: once the text holds
// kMetaPart bytes it is handed to the JavaScript side (which keeps the
// parts) and emptied, so that the module never holds the whole text, nor
// the copies of its growth.
// clang-format off
EM_JS(void, HandMetaPartToModule, (const char* text, size_t length), {
  Module["meshpeekMetaPart"](text, length);
});
// clang-format on
constexpr size_t kMetaPart = size_t(1) << 16;

void HandOutMetaPart(json::JsonOut& out) {
  std::string& text = *out.Text;
  if (text.size() < kMetaPart) return;
  HandMetaPartToModule(text.data(), text.size());
  text.clear();
}

struct BlobOut {
  size_t Size = 0;      // bytes handed out so far
  size_t Capacity = 0;  // what the JavaScript side allocated
};

// Hands `count` values out at a multiple of 4 bytes and writes the member
// {"at": offset, "count": count} under `key`.
// (Values of 8 bytes at a multiple of 8.)
template <typename Value>
void BlobArray(json::JsonOut& out, BlobOut& blob, std::string_view key, const Value* values, size_t count) {
  size_t align = sizeof(Value) > 4 ? 8 : 4;
  size_t at = (blob.Size + align - 1) & ~(align - 1);
  size_t bytes = count * sizeof(Value);
  if (at + bytes > blob.Capacity) throw std::bad_alloc();  // never: the capacity counts every array
  if (bytes > 0) HandBlobPartToModule(double(at), values, bytes);
  blob.Size = at + bytes;
  json::Key(out, key);
  json::BeginObject(out, json::kInline);
  json::Field(out, "at", uint64_t(at));
  json::Field(out, "count", uint64_t(count));
  json::EndObject(out);
}

void NameField(json::JsonOut& out, std::string_view key, const char* name, size_t capacity) {
  json::Key(out, key);
  json::FieldString(out, name, capacity + 1);
}

void Triple(json::JsonOut& out, std::string_view key, float x, float y, float z) {
  json::Key(out, key);
  json::BeginArray(out, json::kInline);
  json::Real(out, x);
  json::Real(out, y);
  json::Real(out, z);
  json::EndArray(out);
}

// One object: its record's fields, its arrays in the blob (positions and
// normals as the scene's records hold triples: the file's second value in
// Z), normals per face corner from the smoothing groups (faceted without the
// whole scene).
void WriteObject(json::JsonOut& out, BlobOut& blob, const meshpeek::MeshObject& object,
                 const meshpeek::WholeScene* whole, uint32_t index) {
  json::BeginObject(out, json::kInline);
  NameField(out, "name", object.Name, meshpeek::kNameCapacity);
  json::Field(out, "visible", object.Visible);
  json::Field(out, "trackIndex", object.TrackIndex);
  Triple(out, "translation", object.Translation.X, object.Translation.Y, object.Translation.Z);
  json::Key(out, "rotation");
  json::BeginArray(out, json::kInline);
  for (const auto& row : object.Rotation)
    for (float v : row) json::Real(out, v);
  json::EndArray(out);

  size_t n = object.VertexCount, f = object.FaceCount;
  std::vector<float> positions(3 * n), uvs(2 * n);
  for (size_t i = 0; i < n; ++i) {
    const meshpeek::Vertex& v = object.Vertices[i];
    positions[3 * i] = v.X, positions[3 * i + 1] = v.Y, positions[3 * i + 2] = v.Z;
    uvs[2 * i] = v.U, uvs[2 * i + 1] = v.V;
  }
  BlobArray(out, blob, "positions", positions.data(), positions.size());
  BlobArray(out, blob, "uvs", uvs.data(), uvs.size());
  std::vector<float>().swap(positions);
  std::vector<float>().swap(uvs);

  std::vector<uint16_t> faces(3 * f), materials(f), flags(f);
  for (size_t i = 0; i < f; ++i) {
    const meshpeek::Face& face = object.Faces[i];
    faces[3 * i] = face.A, faces[3 * i + 1] = face.B, faces[3 * i + 2] = face.C;
    materials[i] = face.MaterialName[0] == '\0' ? 0xFFFF : face.MaterialIndex;
    flags[i] = uint16_t((face.EdgeCA ? 1 : 0) | (face.EdgeBC ? 2 : 0) | (face.EdgeAB ? 4 : 0) |
                        (face.WrapU ? 8 : 0) | (face.WrapV ? 16 : 0));
  }
  BlobArray(out, blob, "faces", faces.data(), faces.size());
  BlobArray(out, blob, "faceMaterials", materials.data(), materials.size());
  BlobArray(out, blob, "faceFlags", flags.data(), flags.size());

  const meshpeek::WholeMeshObject& details = meshpeek::ObjectDetails(whole, index);
  BlobArray(out, blob, "smoothingGroups", details.SmoothingGroups, details.SmoothingGroupCount);
  meshpeek::CornerNormals corners = meshpeek::MeshCornerNormals(object, details.SmoothingGroups, details.SmoothingGroupCount);
  std::vector<float> normals(corners.Normals.size() * 3);
  for (size_t i = 0; i < corners.Normals.size(); ++i) {  // file's axes to the records' convention
    normals[3 * i] = float(corners.Normals[i].X);
    normals[3 * i + 1] = float(corners.Normals[i].Z);
    normals[3 * i + 2] = float(corners.Normals[i].Y);
  }
  BlobArray(out, blob, "normals", normals.data(), normals.size());
  json::Field(out, "facesLeftOut", uint64_t(corners.FacesLeftOut.size()));
  json::EndObject(out);
}

// A key list as one Float32Array in the blob: per key its frame, its flags
// word, tension, continuity, bias, ease to, ease from, then its `width`
// values (all exact in a float: frames and flags are 16-bit).
template <typename Key, typename Values>
void WriteKeys(json::JsonOut& out, BlobOut& blob, std::string_view name, const Key* keys, uint16_t count,
               size_t width, Values values) {
  std::vector<float> row, all;
  all.reserve(count * (7 + width));
  for (uint16_t i = 0; i < count; ++i) {
    const meshpeek::SplineParams& s = keys[i].Spline;
    row = {float(keys[i].Frame), float(s.Flags), s.Tension, s.Continuity, s.Bias, s.EaseTo, s.EaseFrom};
    values(keys[i], row);
    all.insert(all.end(), row.begin(), row.end());
  }
  BlobArray(out, blob, name, all.data(), all.size());
}

void WriteTrack(json::JsonOut& out, BlobOut& blob, const meshpeek::Track& t) {
  json::BeginObject(out, json::kInline);
  NameField(out, "name", t.Name, meshpeek::kNameCapacity);
  json::Field(out, "trackNumber", t.TrackNumber);
  json::Field(out, "parent", t.Parent);
  json::Field(out, "type", t.TrackType);
  Triple(out, "pivot", t.Pivot.X, t.Pivot.Y, t.Pivot.Z);
  auto xyz = [](const auto& k, std::vector<float>& row) { row.insert(row.end(), {k.X, k.Y, k.Z}); };
  WriteKeys(out, blob, "positionKeys", t.PositionKeys, t.PositionKeyCount, 3, xyz);
  WriteKeys(out, blob, "rotationKeys", t.RotationKeys, t.RotationKeyCount, 4,
            [](const meshpeek::RotationKey& k, std::vector<float>& row) {
              row.insert(row.end(), {k.Angle, k.AxisX, k.AxisY, k.AxisZ});
            });
  WriteKeys(out, blob, "scaleKeys", t.ScaleKeys, t.ScaleKeyCount, 3, xyz);
  WriteKeys(out, blob, "fovKeys", t.FovKeys, t.FovKeyCount, 1,
            [](const meshpeek::FovKey& k, std::vector<float>& row) { row.push_back(k.Fov); });
  WriteKeys(out, blob, "rollKeys", t.RollKeys, t.RollKeyCount, 1,
            [](const meshpeek::RollKey& k, std::vector<float>& row) { row.push_back(k.Roll); });
  // Morph keys name objects: written as records.
  json::Key(out, "morphKeys");
  json::BeginArray(out, json::kInline);
  for (uint16_t i = 0; i < t.MorphKeyCount; ++i) {
    json::BeginObject(out, json::kInline);
    json::Field(out, "frame", t.MorphKeys[i].Frame);
    NameField(out, "objectName", t.MorphKeys[i].ObjectName, meshpeek::kNameCapacity);
    json::EndObject(out);
  }
  json::EndArray(out);
  json::EndObject(out);
}

// The blob's size for the scene's arrays, so that it is made once.
size_t BlobSize(const meshpeek::Scene& s, const meshpeek::WholeScene* whole) {
  size_t bytes = 0;
  for (uint32_t i = 0; i < s.ObjectCount; ++i) {
    const meshpeek::MeshObject& o = *s.Objects[i];
    bytes += 20 * size_t(o.VertexCount) + (6 + 2 + 2 + 36) * size_t(o.FaceCount) +
             4 * size_t(meshpeek::ObjectDetails(whole, i).SmoothingGroupCount) + 7 * 4;
  }
  for (uint32_t i = 0; i < s.TrackCount; ++i) {
    const meshpeek::Track& t = *s.Tracks[i];
    bytes += 4 * (10 * size_t(t.PositionKeyCount) + 11 * size_t(t.RotationKeyCount) + 10 * size_t(t.ScaleKeyCount) +
                  8 * size_t(t.FovKeyCount) + 8 * size_t(t.RollKeyCount)) + 5 * 4;
  }
  return bytes;
}

void WriteScene(json::JsonOut& out, const meshpeek::Scene& s, const meshpeek::WholeScene* whole) {
  BlobOut blob;
  blob.Capacity = BlobSize(s, whole);
  if (!BeginBlobInModule(double(blob.Capacity))) throw std::bad_alloc();
  json::Key(out, "scene");
  json::BeginObject(out, json::kInline);
  json::Field(out, "memoryUsed", s.MemoryUsed);
  json::Field(out, "startFrame", s.StartFrame);
  json::Field(out, "endFrame", s.EndFrame);
  json::Field(out, "frameCount", s.FrameCount);
  json::Key(out, "objects");
  json::BeginArray(out, json::kInline);
  for (uint32_t i = 0; i < s.ObjectCount; ++i) {
    WriteObject(out, blob, *s.Objects[i], whole, i);
    HandOutMetaPart(out);
  }
  json::EndArray(out);
  json::Key(out, "materials");
  json::BeginArray(out, json::kInline);
  for (uint32_t i = 0; i < s.MaterialCount; ++i) {
    const meshpeek::Material& m = *s.Materials[i];
    json::BeginObject(out, json::kInline);
    NameField(out, "name", m.Name, meshpeek::kNameCapacity);
    json::Key(out, "ambientColor");
    json::BeginArray(out, json::kInline);
    for (int c = 0; c < 3; ++c) json::Unsigned(out, m.AmbientColor[c]);
    json::EndArray(out);
    NameField(out, "textureFile", m.TextureFile, meshpeek::kTextureNameCapacity);
    json::Field(out, "textureAmount", m.TextureAmount);
    json::EndObject(out);
  }
  json::EndArray(out);
  json::Key(out, "cameras");
  json::BeginArray(out, json::kInline);
  for (uint32_t i = 0; i < s.CameraCount; ++i) {
    const meshpeek::Camera& c = *s.Cameras[i];
    json::BeginObject(out, json::kInline);
    NameField(out, "name", c.Name, meshpeek::kNameCapacity);
    Triple(out, "position", c.Position.X, c.Position.Y, c.Position.Z);
    Triple(out, "target", c.Target.X, c.Target.Y, c.Target.Z);
    json::Field(out, "roll", c.Roll);
    json::Field(out, "fov", c.Fov);
    json::Field(out, "positionTrack", c.PositionTrack);
    json::Field(out, "targetTrack", c.TargetTrack);
    json::EndObject(out);
  }
  json::EndArray(out);
  json::Key(out, "lights");
  json::BeginArray(out, json::kInline);
  for (uint32_t i = 0; i < s.LightCount; ++i) {
    json::BeginObject(out, json::kInline);
    NameField(out, "name", s.Lights[i]->Name, meshpeek::kNameCapacity);
    json::EndObject(out);
  }
  json::EndArray(out);
  json::Key(out, "tracks");
  json::BeginArray(out, json::kInline);
  for (uint32_t i = 0; i < s.TrackCount; ++i) {
    WriteTrack(out, blob, *s.Tracks[i]);
    HandOutMetaPart(out);
  }
  json::EndArray(out);
  json::EndObject(out);
}

// The reply that says only that memory ran out: static, its text a
// constant, so that it needs no memory when it is wanted.
Reply& StaticOutOfMemoryReply() {
  static Reply reply;
  return reply;
}

Reply* OutOfMemoryReply() {
  static const char kText[] =
      "{\"error\":{\"code\":4,\"message\":\"Not enough memory available to load .3DS file!\"},\"warnings\":[],\"outOfMemory\":true}";
  Reply& reply = StaticOutOfMemoryReply();
  reply.Header = ReplyHeader{{kText, nullptr, nullptr}, {uint32_t(sizeof kText - 1), 0, 0}};
  return &reply;
}

void FinishMeta(Reply& reply, json::JsonOut& out) {
  json::EndObject(out);
  json::Finish(out, false);
  reply.Seal();
}

json::JsonOut MetaWriter(Reply& reply) {
  json::JsonOut out{-1};
  out.Text = &reply.Meta;
  out.Compact = true;
  json::BeginObject(out, json::kInline);
  return out;
}

// "maps": every map file the materials name, and the file the converter's
// lookup finds for it ("" when none).
void WriteMaps(json::JsonOut& out, const meshpeek::Scene& scene, const meshpeek::WholeScene* whole,
               const gltf::ConvertOptions& convert) {
  json::Key(out, "maps");
  json::BeginArray(out, json::kInline);
  for (const meshpeek::MaterialTexture& t :
       meshpeek::ResolveSceneTextures(scene, whole, convert.ModelPath, convert.TextureDirs)) {
    json::BeginObject(out, json::kInline);
    json::Field(out, "material", uint32_t(t.Material));
    NameField(out, "materialName", scene.Materials[t.Material]->Name, meshpeek::kNameCapacity);
    json::Key(out, "map");
    json::Signed(out, t.Map);
    json::Key(out, "file");
    json::String(out, t.Lookup.MapName);
    json::Key(out, "found");
    json::String(out, t.Lookup.Path);
    json::Field(out, "match", uint32_t(t.Lookup.Match));
    json::EndObject(out);
  }
  json::EndArray(out);
}

// The input bytes, which every entry point takes over (they come from
// malloc on the JavaScript side): released as soon as the load is done, so
// that they are not held beside the conversion's own memory.
struct InputBytes {
  const uint8_t* Bytes;
  ~InputBytes() { Release(); }
  void Release() {
    std::free(const_cast<uint8_t*>(Bytes));
    Bytes = nullptr;
  }
};


size_t Padded4(size_t n) { return (n + 3) & ~size_t(3); }

uint32_t ComponentsOf(const char* type) {
  std::string_view t = type;
  return t == "VEC2" ? 2 : t == "VEC3" ? 3 : t == "VEC4" ? 4 : 1;
}

// The converted document for the three.js builder, without a .glb: the
// buffer views' bytes go out into the blob as they would lie in a .glb's
// binary chunk ("bin": each view at a multiple of 4), each released once it
// is out; the records that come in the thousands go as tables beside them:
//   "views"           per buffer view its offset in bin and length
//   "accessors"       per accessor its offset in bin, count, component type, components
//   "bounds"          per accessor min and max xyz (a VEC3's; NaN for the others)
//   "meshes"          per mesh its first primitive and count
//   "primitives"      position, normal, texcoord, indices accessors, material (-1: none)
//   "nodeTransforms"  translation, rotation xyzw, scale
//   "nodeLinks"       mesh, camera, light, first child in "children", child count
// with "nodeNames" and "meshNames"; all else as glTF's JSON text under
// "document" (materials, textures, images, cameras, lights, animations, the
// scene's roots).
void WriteParts(json::JsonOut& out, gltf::Document& doc) {
  std::vector<uint32_t> viewOffsets, views;  // views: per view its offset in bin and length
  size_t binLength = 0;
  for (const gltf::BufferView& v : doc.Views) {
    viewOffsets.push_back(uint32_t(binLength));
    views.insert(views.end(), {uint32_t(binLength), uint32_t(v.Bytes.size())});
    binLength = Padded4(binLength + v.Bytes.size());
  }
  size_t primitiveCount = 0, childCount = 0;
  for (const gltf::Mesh& m : doc.Meshes) primitiveCount += m.Primitives.size();
  for (const gltf::Node& n : doc.Nodes) childCount += n.Children.size();
  BlobOut blob;
  blob.Capacity = binLength + 8 * doc.Views.size() + 40 * doc.Accessors.size() + 8 * doc.Meshes.size() + 24 * primitiveCount +
                  100 * doc.Nodes.size() + 4 * childCount + 8 * 8;  // the tables, each aligned to 8 at most
  if (!BeginBlobInModule(double(blob.Capacity))) throw std::bad_alloc();
  for (size_t i = 0; i < doc.Views.size(); ++i) {
    std::vector<uint8_t>& bytes = doc.Views[i].Bytes;
    if (!bytes.empty()) HandBlobPartToModule(double(viewOffsets[i]), bytes.data(), bytes.size());
    std::vector<uint8_t>().swap(bytes);
  }
  blob.Size = binLength;
  json::Key(out, "bin");
  json::BeginObject(out, json::kInline);
  json::Field(out, "at", uint64_t(0));
  json::Field(out, "count", uint64_t(binLength));
  json::EndObject(out);
  BlobArray(out, blob, "views", views.data(), views.size());  // the images' bytes are found by their view

  std::vector<uint32_t> accessors;
  std::vector<float> bounds;
  for (const gltf::Accessor& a : doc.Accessors) {
    accessors.insert(accessors.end(), {a.View >= 0 ? viewOffsets[size_t(a.View)] + a.ByteOffset : 0u, a.Count, a.ComponentType,
                                       ComponentsOf(a.Type)});
    bool box = a.Min.size() == 3 && a.Max.size() == 3;  // a VEC3's (the positions')
    for (const std::vector<double>* v : {&a.Min, &a.Max})
      for (size_t k = 0; k < 3; ++k) bounds.push_back(box ? float((*v)[k]) : NAN);
  }
  BlobArray(out, blob, "accessors", accessors.data(), accessors.size());
  BlobArray(out, blob, "bounds", bounds.data(), bounds.size());

  std::vector<int32_t> meshes, primitives;
  for (const gltf::Mesh& m : doc.Meshes) {
    meshes.insert(meshes.end(), {int32_t(primitives.size() / 5), int32_t(m.Primitives.size())});
    for (const gltf::Primitive& p : m.Primitives)
      primitives.insert(primitives.end(), {p.Position, p.Normal, p.TexCoord, p.Indices, p.Material});
  }
  BlobArray(out, blob, "meshes", meshes.data(), meshes.size());
  BlobArray(out, blob, "primitives", primitives.data(), primitives.size());

  std::vector<double> transforms;
  std::vector<int32_t> links, children;
  for (const gltf::Node& n : doc.Nodes) {
    transforms.insert(transforms.end(), n.Translation, n.Translation + 3);
    transforms.insert(transforms.end(), n.Rotation, n.Rotation + 4);
    transforms.insert(transforms.end(), n.Scale, n.Scale + 3);
    links.insert(links.end(), {n.Mesh, n.Camera, n.Light, int32_t(children.size()), int32_t(n.Children.size())});
    children.insert(children.end(), n.Children.begin(), n.Children.end());
  }
  BlobArray(out, blob, "nodeTransforms", transforms.data(), transforms.size());
  BlobArray(out, blob, "nodeLinks", links.data(), links.size());
  BlobArray(out, blob, "children", children.data(), children.size());

  json::Key(out, "nodeNames");
  json::BeginArray(out, json::kInline);
  for (const gltf::Node& n : doc.Nodes) json::Utf8String(out, n.Name);
  json::EndArray(out);
  json::Key(out, "meshNames");
  json::BeginArray(out, json::kInline);
  for (const gltf::Mesh& m : doc.Meshes) json::Utf8String(out, m.Name);
  json::EndArray(out);

  // The rest as glTF's JSON: the writer leaves out the emptied sections.
  std::vector<gltf::Node>().swap(doc.Nodes);
  std::vector<gltf::Mesh>().swap(doc.Meshes);
  std::vector<gltf::Accessor>().swap(doc.Accessors);
  std::vector<gltf::BufferView>().swap(doc.Views);
  json::Key(out, "document");
  json::Utf8String(out, gltf::DocumentJson(doc, ""));
}

}  // namespace

extern "C" {

// Loads the `size` bytes at `bytes`; the log's header names `name`. Meta:
// {"error", "logFailed", "warnings", "scene" (when the load handed one out)};
// Blob: the scene's arrays; Log: the log (with kWantLog).
EMSCRIPTEN_KEEPALIVE Reply* mp_load(const uint8_t* bytes, uint32_t size, const char* name, uint32_t flags) {
  InputBytes input{bytes};
  try {
    auto reply = std::make_unique<Reply>();  // released into the caller's hands at the end
    meshpeek::LoadResult result = meshpeek::LoadMemory(bytes, size, OptionsFor(flags, name, *reply));
    input.Release();
    json::JsonOut out = MetaWriter(*reply);
    WriteOutcome(out, result, *reply);
    if (result.Scene != nullptr) WriteScene(out, *result.Scene, result.Whole);
    FinishMeta(*reply, out);
    return reply.release();
  } catch (...) {  // std::bad_alloc, or a length past what the heap can hold
    return OutOfMemoryReply();
  }
}

// meshpeek-json's document of the bytes, its "Source" being `name` (and,
// with kFull, its maps looked for beside `name` in the in-memory file
// system). Meta: {"error", "warnings"}; Blob: the document.
EMSCRIPTEN_KEEPALIVE Reply* mp_to_json(const uint8_t* bytes, uint32_t size, const char* name, uint32_t flags,
                                       double frame) {
  InputBytes input{bytes};
  try {
    auto reply = std::make_unique<Reply>();  // released into the caller's hands at the end
    meshpeek::LoadOptions options = OptionsFor(flags & ~uint32_t(kWantLog | kStreamLog), name, *reply);
    options.WholeScene = (flags & kFull) != 0;
    meshpeek::LoadResult r = meshpeek::LoadMemory(bytes, size, options);
    input.Release();
    const meshpeek::WholeScene none = {};
    bool full = (flags & kFull) != 0;
    const meshpeek::WholeScene* whole = full ? (r.Whole ? r.Whole : &none) : nullptr;
    std::optional<json::GeometryJson> geometry;
    if (full && r.Scene != nullptr)
      geometry = json::PrepareGeometryJson(*r.Scene, whole, name, (flags & kHasFrame) ? frame : r.Scene->StartFrame,
                                             (flags & kNormals) != 0);
    {
      json::JsonOut doc{-1};
      doc.Text = &reply->Blob;
      json::WriteSceneDocument(doc, name, r.Scene, r.Error, whole, geometry ? &*geometry : nullptr);
      json::Finish(doc);
    }
    json::JsonOut out = MetaWriter(*reply);
    WriteOutcome(out, r, *reply);
    FinishMeta(*reply, out);
    return reply.release();
  } catch (...) {  // std::bad_alloc, or a length past what the heap can hold
    return OutOfMemoryReply();
  }
}

// meshpeek-gltf's conversion of the bytes into a .glb, the textures looked
// for beside `modelPath` and then in the `dirCount` folders `dirs` (of the
// in-memory file system), the .glb written to `glbDevice`. Meta: {"error",
// "warnings", "writeError", "report" (the converter's report as JSON text),
// "reportText"}. A file that is no scene (codes 1 to 5) gives no .glb, as
// the tool writes none. With kParts, no .glb: the document goes out as
// WriteParts hands it.
EMSCRIPTEN_KEEPALIVE Reply* mp_to_glb(const uint8_t* bytes, uint32_t size, const char* modelPath,
                                      const char* const* dirs, uint32_t dirCount, uint32_t flags,
                                      const char* glbDevice) {
  InputBytes input{bytes};
  try {
    auto reply = std::make_unique<Reply>();  // released into the caller's hands at the end
    meshpeek::LoadOptions options{};
    options.WholeScene = true;
    options.SourceName = modelPath;
    meshpeek::LoadResult result = meshpeek::LoadMemory(bytes, size, options);
    input.Release();
    json::JsonOut out = MetaWriter(*reply);
    WriteOutcome(out, result, *reply);
    if (result.Scene != nullptr && result.Error != meshpeek::kErrorNot3DS) {
      gltf::ConvertOptions convert;
      convert.ModelPath = modelPath;
      for (uint32_t i = 0; i < dirCount; ++i) convert.TextureDirs.push_back(dirs[i]);
      convert.MeshPose = (flags & kMeshPose) != 0;
      convert.AllNormals = (flags & kAllNormals) != 0;
      convert.YUp = (flags & kYUp) != 0;
      convert.Threads = 1;
      WriteMaps(out, *result.Scene, result.Whole, convert);
      gltf::Document doc;
      gltf::Report report;
      gltf::ConvertForOutput(*result.Scene, result.Whole, convert, "model.glb", doc, report);
      result = meshpeek::LoadResult{};  // the scene goes before the .glb is made
      // The .glb goes to the device that the JavaScript side made (a
      // character device: the writer writes it directly), which passes
      // every block on out of the module's memory as it comes.
      std::string glbError;
      if (flags & kParts) WriteParts(out, doc);
      else gltf::WriteGlb(doc, glbDevice, glbError);
      json::Field(out, "writeError", glbError.c_str());
      json::Key(out, "report");
      json::Utf8String(out, gltf::ReportJson(report));
      json::Key(out, "reportText");
      json::Utf8String(out, gltf::ReportText(report));
    }
    FinishMeta(*reply, out);
    return reply.release();
  } catch (...) {  // std::bad_alloc, or a length past what the heap can hold
    return OutOfMemoryReply();
  }
}

// Bytes of the heap in use: what a leak check compares between calls.
EMSCRIPTEN_KEEPALIVE uint32_t mp_heap_in_use() { return uint32_t(mallinfo().uordblks); }

// The most bytes the heap has held at once since the module started.
EMSCRIPTEN_KEEPALIVE uint32_t mp_heap_peak() { return uint32_t(mallinfo().usmblks); }

EMSCRIPTEN_KEEPALIVE void mp_reply_free(Reply* reply) {
  if (reply != &StaticOutOfMemoryReply()) delete reply;
}

}  // extern "C"
