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

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "convert.h"
#include "geometry/geometry.h"
#include "geometry_json.h"
#include "gltf_writer.h"
#include "json_out.h"
#include "loader3ds.h"
#include "scene_json.h"
#include "whole/whole_scene.h"

namespace {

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

l3ds::LoadOptions OptionsFor(uint32_t flags, const char* name, Reply& reply) {
  l3ds::LoadOptions options{};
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
void WriteOutcome(mpjson::JsonOut& out, const l3ds::LoadResult& result, const Reply& reply) {
  mpjson::Key(out, "error");
  mpjson::BeginObject(out, mpjson::kInline);
  mpjson::Field(out, "code", result.Error);
  mpjson::Field(out, "message", result.Message());
  mpjson::EndObject(out);
  mpjson::Field(out, "logFailed", reply.LogFailed);
  mpjson::Key(out, "warnings");
  mpjson::BeginArray(out, mpjson::kInline);
  for (const l3ds::Warning& w : result.Warnings) {
    mpjson::BeginObject(out, mpjson::kInline);
    mpjson::Key(out, "text");
    mpjson::String(out, w.Text);
    mpjson::Field(out, "offset", w.ChunkOffset);
    mpjson::Key(out, "chunkPath");
    mpjson::BeginArray(out, mpjson::kInline);
    for (uint16_t id : w.ChunkPath) mpjson::Unsigned(out, id);
    mpjson::EndArray(out);
    mpjson::EndObject(out);
  }
  mpjson::EndArray(out);
}

// Appends `count` values to the blob at a multiple of 4 bytes and writes
// the member {"at": offset, "count": count} under `key`.
template <typename Value>
void BlobArray(mpjson::JsonOut& out, std::string& blob, std::string_view key, const Value* values, size_t count) {
  blob.resize((blob.size() + 3) & ~size_t(3));
  size_t at = blob.size();
  blob.append(reinterpret_cast<const char*>(values), count * sizeof(Value));
  mpjson::Key(out, key);
  mpjson::BeginObject(out, mpjson::kInline);
  mpjson::Field(out, "at", uint64_t(at));
  mpjson::Field(out, "count", uint64_t(count));
  mpjson::EndObject(out);
}

void NameField(mpjson::JsonOut& out, std::string_view key, const char* name, size_t capacity) {
  mpjson::Key(out, key);
  mpjson::FieldString(out, name, capacity + 1);
}

void Triple(mpjson::JsonOut& out, std::string_view key, float x, float y, float z) {
  mpjson::Key(out, key);
  mpjson::BeginArray(out, mpjson::kInline);
  mpjson::Real(out, x);
  mpjson::Real(out, y);
  mpjson::Real(out, z);
  mpjson::EndArray(out);
}

// One object: its record's fields, its arrays in the blob (positions and
// normals as the scene's records hold triples: the file's second value in
// Z), normals per face corner from the smoothing groups (faceted without the
// whole scene).
void WriteObject(mpjson::JsonOut& out, std::string& blob, const l3ds::MeshObject& object,
                 const l3ds::WholeScene* whole, uint32_t index) {
  mpjson::BeginObject(out, mpjson::kInline);
  NameField(out, "name", object.Name, l3ds::kNameCapacity);
  mpjson::Field(out, "visible", object.Visible);
  mpjson::Field(out, "trackIndex", object.TrackIndex);
  Triple(out, "translation", object.Translation.X, object.Translation.Y, object.Translation.Z);
  mpjson::Key(out, "rotation");
  mpjson::BeginArray(out, mpjson::kInline);
  for (const auto& row : object.Rotation)
    for (float v : row) mpjson::Real(out, v);
  mpjson::EndArray(out);

  size_t n = object.VertexCount, f = object.FaceCount;
  std::vector<float> positions(3 * n), uvs(2 * n);
  for (size_t i = 0; i < n; ++i) {
    const l3ds::Vertex& v = object.Vertices[i];
    positions[3 * i] = v.X, positions[3 * i + 1] = v.Y, positions[3 * i + 2] = v.Z;
    uvs[2 * i] = v.U, uvs[2 * i + 1] = v.V;
  }
  BlobArray(out, blob, "positions", positions.data(), positions.size());
  BlobArray(out, blob, "uvs", uvs.data(), uvs.size());
  std::vector<float>().swap(positions);
  std::vector<float>().swap(uvs);

  std::vector<uint16_t> faces(3 * f), materials(f), flags(f);
  for (size_t i = 0; i < f; ++i) {
    const l3ds::Face& face = object.Faces[i];
    faces[3 * i] = face.A, faces[3 * i + 1] = face.B, faces[3 * i + 2] = face.C;
    materials[i] = face.MaterialName[0] == '\0' ? 0xFFFF : face.MaterialIndex;
    flags[i] = uint16_t((face.EdgeCA ? 1 : 0) | (face.EdgeBC ? 2 : 0) | (face.EdgeAB ? 4 : 0) |
                        (face.WrapU ? 8 : 0) | (face.WrapV ? 16 : 0));
  }
  BlobArray(out, blob, "faces", faces.data(), faces.size());
  BlobArray(out, blob, "faceMaterials", materials.data(), materials.size());
  BlobArray(out, blob, "faceFlags", flags.data(), flags.size());

  const l3ds::WholeMeshObject& details = l3ds::ObjectDetails(whole, index);
  BlobArray(out, blob, "smoothingGroups", details.SmoothingGroups, details.SmoothingGroupCount);
  l3ds::CornerNormals corners = l3ds::MeshCornerNormals(object, details.SmoothingGroups, details.SmoothingGroupCount);
  std::vector<float> normals(corners.Normals.size() * 3);
  for (size_t i = 0; i < corners.Normals.size(); ++i) {  // file's axes to the records' convention
    normals[3 * i] = float(corners.Normals[i].X);
    normals[3 * i + 1] = float(corners.Normals[i].Z);
    normals[3 * i + 2] = float(corners.Normals[i].Y);
  }
  BlobArray(out, blob, "normals", normals.data(), normals.size());
  mpjson::Field(out, "facesLeftOut", uint64_t(corners.FacesLeftOut.size()));
  mpjson::EndObject(out);
}

// A key list as one Float32Array in the blob: per key its frame, its flags
// word, tension, continuity, bias, ease to, ease from, then its `width`
// values (all exact in a float: frames and flags are 16-bit).
template <typename Key, typename Values>
void WriteKeys(mpjson::JsonOut& out, std::string& blob, std::string_view name, const Key* keys, uint16_t count,
               size_t width, Values values) {
  std::vector<float> row, all;
  all.reserve(count * (7 + width));
  for (uint16_t i = 0; i < count; ++i) {
    const l3ds::SplineParams& s = keys[i].Spline;
    row = {float(keys[i].Frame), float(s.Flags), s.Tension, s.Continuity, s.Bias, s.EaseTo, s.EaseFrom};
    values(keys[i], row);
    all.insert(all.end(), row.begin(), row.end());
  }
  BlobArray(out, blob, name, all.data(), all.size());
}

void WriteTrack(mpjson::JsonOut& out, std::string& blob, const l3ds::Track& t) {
  mpjson::BeginObject(out, mpjson::kInline);
  NameField(out, "name", t.Name, l3ds::kNameCapacity);
  mpjson::Field(out, "trackNumber", t.TrackNumber);
  mpjson::Field(out, "parent", t.Parent);
  mpjson::Field(out, "type", t.TrackType);
  Triple(out, "pivot", t.Pivot.X, t.Pivot.Y, t.Pivot.Z);
  auto xyz = [](const auto& k, std::vector<float>& row) { row.insert(row.end(), {k.X, k.Y, k.Z}); };
  WriteKeys(out, blob, "positionKeys", t.PositionKeys, t.PositionKeyCount, 3, xyz);
  WriteKeys(out, blob, "rotationKeys", t.RotationKeys, t.RotationKeyCount, 4,
            [](const l3ds::RotationKey& k, std::vector<float>& row) {
              row.insert(row.end(), {k.Angle, k.AxisX, k.AxisY, k.AxisZ});
            });
  WriteKeys(out, blob, "scaleKeys", t.ScaleKeys, t.ScaleKeyCount, 3, xyz);
  WriteKeys(out, blob, "fovKeys", t.FovKeys, t.FovKeyCount, 1,
            [](const l3ds::FovKey& k, std::vector<float>& row) { row.push_back(k.Fov); });
  WriteKeys(out, blob, "rollKeys", t.RollKeys, t.RollKeyCount, 1,
            [](const l3ds::RollKey& k, std::vector<float>& row) { row.push_back(k.Roll); });
  // Morph keys name objects: written as records.
  mpjson::Key(out, "morphKeys");
  mpjson::BeginArray(out, mpjson::kInline);
  for (uint16_t i = 0; i < t.MorphKeyCount; ++i) {
    mpjson::BeginObject(out, mpjson::kInline);
    mpjson::Field(out, "frame", t.MorphKeys[i].Frame);
    NameField(out, "objectName", t.MorphKeys[i].ObjectName, l3ds::kNameCapacity);
    mpjson::EndObject(out);
  }
  mpjson::EndArray(out);
  mpjson::EndObject(out);
}

// The blob's size for the scene's arrays, so that it is made once.
size_t BlobSize(const l3ds::Scene& s, const l3ds::WholeScene* whole) {
  size_t bytes = 0;
  for (uint32_t i = 0; i < s.ObjectCount; ++i) {
    const l3ds::MeshObject& o = *s.Objects[i];
    bytes += 20 * size_t(o.VertexCount) + (6 + 2 + 2 + 36) * size_t(o.FaceCount) +
             4 * size_t(l3ds::ObjectDetails(whole, i).SmoothingGroupCount) + 7 * 4;
  }
  for (uint32_t i = 0; i < s.TrackCount; ++i) {
    const l3ds::Track& t = *s.Tracks[i];
    bytes += 4 * (10 * size_t(t.PositionKeyCount) + 11 * size_t(t.RotationKeyCount) + 10 * size_t(t.ScaleKeyCount) +
                  8 * size_t(t.FovKeyCount) + 8 * size_t(t.RollKeyCount)) + 5 * 4;
  }
  return bytes;
}

void WriteScene(mpjson::JsonOut& out, std::string& blob, const l3ds::Scene& s, const l3ds::WholeScene* whole) {
  blob.reserve(BlobSize(s, whole));
  mpjson::Key(out, "scene");
  mpjson::BeginObject(out, mpjson::kInline);
  mpjson::Field(out, "memoryUsed", s.MemoryUsed);
  mpjson::Field(out, "startFrame", s.StartFrame);
  mpjson::Field(out, "endFrame", s.EndFrame);
  mpjson::Field(out, "frameCount", s.FrameCount);
  mpjson::Key(out, "objects");
  mpjson::BeginArray(out, mpjson::kInline);
  for (uint32_t i = 0; i < s.ObjectCount; ++i) WriteObject(out, blob, *s.Objects[i], whole, i);
  mpjson::EndArray(out);
  mpjson::Key(out, "materials");
  mpjson::BeginArray(out, mpjson::kInline);
  for (uint32_t i = 0; i < s.MaterialCount; ++i) {
    const l3ds::Material& m = *s.Materials[i];
    mpjson::BeginObject(out, mpjson::kInline);
    NameField(out, "name", m.Name, l3ds::kNameCapacity);
    mpjson::Key(out, "ambientColor");
    mpjson::BeginArray(out, mpjson::kInline);
    for (int c = 0; c < 3; ++c) mpjson::Unsigned(out, m.AmbientColor[c]);
    mpjson::EndArray(out);
    NameField(out, "textureFile", m.TextureFile, l3ds::kTextureNameCapacity);
    mpjson::Field(out, "textureAmount", m.TextureAmount);
    mpjson::EndObject(out);
  }
  mpjson::EndArray(out);
  mpjson::Key(out, "cameras");
  mpjson::BeginArray(out, mpjson::kInline);
  for (uint32_t i = 0; i < s.CameraCount; ++i) {
    const l3ds::Camera& c = *s.Cameras[i];
    mpjson::BeginObject(out, mpjson::kInline);
    NameField(out, "name", c.Name, l3ds::kNameCapacity);
    Triple(out, "position", c.Position.X, c.Position.Y, c.Position.Z);
    Triple(out, "target", c.Target.X, c.Target.Y, c.Target.Z);
    mpjson::Field(out, "roll", c.Roll);
    mpjson::Field(out, "fov", c.Fov);
    mpjson::Field(out, "positionTrack", c.PositionTrack);
    mpjson::Field(out, "targetTrack", c.TargetTrack);
    mpjson::EndObject(out);
  }
  mpjson::EndArray(out);
  mpjson::Key(out, "lights");
  mpjson::BeginArray(out, mpjson::kInline);
  for (uint32_t i = 0; i < s.LightCount; ++i) {
    mpjson::BeginObject(out, mpjson::kInline);
    NameField(out, "name", s.Lights[i]->Name, l3ds::kNameCapacity);
    mpjson::EndObject(out);
  }
  mpjson::EndArray(out);
  mpjson::Key(out, "tracks");
  mpjson::BeginArray(out, mpjson::kInline);
  for (uint32_t i = 0; i < s.TrackCount; ++i) WriteTrack(out, blob, *s.Tracks[i]);
  mpjson::EndArray(out);
  mpjson::EndObject(out);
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

void FinishMeta(Reply& reply, mpjson::JsonOut& out) {
  mpjson::EndObject(out);
  mpjson::Finish(out, false);
  reply.Seal();
}

mpjson::JsonOut MetaWriter(Reply& reply) {
  mpjson::JsonOut out{-1};
  out.Text = &reply.Meta;
  out.Compact = true;
  mpjson::BeginObject(out, mpjson::kInline);
  return out;
}

// "maps": every map file the materials name, and the file the converter's
// lookup finds for it ("" when none).
void WriteMaps(mpjson::JsonOut& out, const l3ds::Scene& scene, const l3ds::WholeScene* whole,
               const gltf::ConvertOptions& convert) {
  mpjson::Key(out, "maps");
  mpjson::BeginArray(out, mpjson::kInline);
  for (const l3ds::MaterialTexture& t :
       l3ds::ResolveSceneTextures(scene, whole, convert.ModelPath, convert.TextureDirs)) {
    mpjson::BeginObject(out, mpjson::kInline);
    mpjson::Field(out, "material", uint32_t(t.Material));
    NameField(out, "materialName", scene.Materials[t.Material]->Name, l3ds::kNameCapacity);
    mpjson::Key(out, "map");
    mpjson::Signed(out, t.Map);
    mpjson::Key(out, "file");
    mpjson::String(out, t.Lookup.MapName);
    mpjson::Key(out, "found");
    mpjson::String(out, t.Lookup.Path);
    mpjson::Field(out, "match", uint32_t(t.Lookup.Match));
    mpjson::EndObject(out);
  }
  mpjson::EndArray(out);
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

}  // namespace

extern "C" {

// Loads the `size` bytes at `bytes`; the log's header names `name`. Meta:
// {"error", "logFailed", "warnings", "scene" (when the load handed one out)};
// Blob: the scene's arrays; Log: the log (with kWantLog).
EMSCRIPTEN_KEEPALIVE Reply* mp_load(const uint8_t* bytes, uint32_t size, const char* name, uint32_t flags) {
  InputBytes input{bytes};
  try {
    auto reply = std::make_unique<Reply>();  // released into the caller's hands at the end
    l3ds::LoadResult result = l3ds::LoadMemory(bytes, size, OptionsFor(flags, name, *reply));
    input.Release();
    mpjson::JsonOut out = MetaWriter(*reply);
    WriteOutcome(out, result, *reply);
    if (result.Scene != nullptr) WriteScene(out, reply->Blob, *result.Scene, result.Whole);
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
    l3ds::LoadOptions options = OptionsFor(flags & ~uint32_t(kWantLog | kStreamLog), name, *reply);
    options.WholeScene = (flags & kFull) != 0;
    l3ds::LoadResult r = l3ds::LoadMemory(bytes, size, options);
    input.Release();
    const l3ds::WholeScene none = {};
    bool full = (flags & kFull) != 0;
    const l3ds::WholeScene* whole = full ? (r.Whole ? r.Whole : &none) : nullptr;
    std::optional<mpjson::GeometryJson> geometry;
    if (full && r.Scene != nullptr)
      geometry = mpjson::PrepareGeometryJson(*r.Scene, whole, name, (flags & kHasFrame) ? frame : r.Scene->StartFrame,
                                             (flags & kNormals) != 0);
    {
      mpjson::JsonOut doc{-1};
      doc.Text = &reply->Blob;
      mpjson::WriteSceneDocument(doc, name, r.Scene, r.Error, whole, geometry ? &*geometry : nullptr);
      mpjson::Finish(doc);
    }
    mpjson::JsonOut out = MetaWriter(*reply);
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
// the tool writes none.
EMSCRIPTEN_KEEPALIVE Reply* mp_to_glb(const uint8_t* bytes, uint32_t size, const char* modelPath,
                                      const char* const* dirs, uint32_t dirCount, uint32_t flags,
                                      const char* glbDevice) {
  InputBytes input{bytes};
  try {
    auto reply = std::make_unique<Reply>();  // released into the caller's hands at the end
    l3ds::LoadOptions options{};
    options.WholeScene = true;
    options.SourceName = modelPath;
    l3ds::LoadResult result = l3ds::LoadMemory(bytes, size, options);
    input.Release();
    mpjson::JsonOut out = MetaWriter(*reply);
    WriteOutcome(out, result, *reply);
    if (result.Scene != nullptr && result.Error != l3ds::kErrorNot3DS) {
      gltf::ConvertOptions convert;
      convert.ModelPath = modelPath;
      for (uint32_t i = 0; i < dirCount; ++i) convert.TextureDirs.push_back(dirs[i]);
      convert.MeshPose = (flags & kMeshPose) != 0;
      convert.AllNormals = (flags & kAllNormals) != 0;
      convert.Threads = 1;
      WriteMaps(out, *result.Scene, result.Whole, convert);
      gltf::Document doc;
      gltf::Report report;
      gltf::ConvertForOutput(*result.Scene, result.Whole, convert, "model.glb", doc, report);
      result = l3ds::LoadResult{};  // the scene goes before the .glb is made
      // The .glb goes to the device that the JavaScript side made (a
      // character device: the writer writes it directly), which passes
      // every block on out of the module's memory as it comes.
      std::string glbError;
      gltf::WriteGlb(doc, glbDevice, glbError);
      mpjson::Field(out, "writeError", glbError.c_str());
      mpjson::Key(out, "report");
      mpjson::Utf8String(out, gltf::ReportJson(report));
      mpjson::Key(out, "reportText");
      mpjson::Utf8String(out, gltf::ReportText(report));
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
