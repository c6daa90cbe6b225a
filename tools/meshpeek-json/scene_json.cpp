#include "scene_json.h"

#include <iterator>

#include "loader3ds_version.h"
#include "whole_json.h"

namespace mpjson {

namespace {

using namespace l3ds;

void Name(JsonOut& out, std::string_view key, const char* field, size_t capacity = kNameCapacity + 1) {
  Key(out, key);
  FieldString(out, field, capacity);
}

void Number(JsonOut& out, std::string_view key, uint64_t value) {
  Key(out, key);
  Unsigned(out, value);
}

void Flag(JsonOut& out, std::string_view key, bool value) {
  Key(out, key);
  Bool(out, value);
}

void Float(JsonOut& out, std::string_view key, float value) {
  Key(out, key);
  Real(out, value);
}

void Triple(JsonOut& out, std::string_view key, const Vector3& v) {
  Key(out, key);
  BeginObject(out, kInline);
  Float(out, "X", v.X);
  Float(out, "Y", v.Y);
  Float(out, "Z", v.Z);
  EndObject(out);
}

// `count` elements of `items` (which may be nullptr only when empty), one per
// line, each written by `write`. Once the output has failed nobody reads the
// rest, so a long list stops there.
template <typename Item, typename Write>
void List(JsonOut& out, std::string_view key, const Item* items, uint32_t count, Write write) {
  Key(out, key);
  BeginArray(out, kMultiline);
  for (uint32_t i = 0; items != nullptr && i < count && !out.Failed; ++i) write(out, items[i]);
  EndArray(out);
}

// A list of records reached through a scene index array, each an object of
// the fields `write` gives and, with a whole scene, of its record's there.
template <typename Record, typename Write>
void RecordList(JsonOut& out, std::string_view key, Record* const* index, uint32_t count, Write write,
                const WholeScene* whole, WholeKind kind, const GeometryJson* geometry) {
  uint32_t position = 0;
  List(out, key, index, count, [&](JsonOut& o, const Record* record) {
    BeginObject(o, kMultiline);
    write(o, *record);
    if (whole != nullptr) WriteWholeRecordFields(o, *whole, kind, position, geometry);
    EndObject(o);
    ++position;
  });
}

void WriteVertex(JsonOut& out, const Vertex& vertex) {
  BeginObject(out, kInline);
  Float(out, "X", vertex.X);
  Float(out, "Y", vertex.Y);
  Float(out, "Z", vertex.Z);
  Float(out, "U", vertex.U);
  Float(out, "V", vertex.V);
  EndObject(out);
}

void WriteFace(JsonOut& out, const Face& face) {
  BeginObject(out, kInline);
  Number(out, "A", face.A);
  Number(out, "B", face.B);
  Number(out, "C", face.C);
  Flag(out, "EdgeAB", face.EdgeAB);
  Flag(out, "EdgeBC", face.EdgeBC);
  Flag(out, "EdgeCA", face.EdgeCA);
  Flag(out, "WrapU", face.WrapU);
  Flag(out, "WrapV", face.WrapV);
  Name(out, "MaterialName", face.MaterialName);
  Number(out, "MaterialIndex", face.MaterialIndex);
  EndObject(out);
}

void WriteObject(JsonOut& out, const MeshObject& object) {
  Name(out, "Name", object.Name);
  Number(out, "VertexCount", object.VertexCount);
  List(out, "Vertices", object.Vertices, object.VertexCount, WriteVertex);
  Number(out, "FaceCount", object.FaceCount);
  List(out, "Faces", object.Faces, object.FaceCount, WriteFace);
  Key(out, "Rotation");
  BeginArray(out, kInline);
  for (const auto& row : object.Rotation) {
    BeginArray(out, kInline);
    for (float value : row) Real(out, value);
    EndArray(out);
  }
  EndArray(out);
  Triple(out, "Translation", object.Translation);
  Flag(out, "Visible", object.Visible);
  Number(out, "TrackIndex", object.TrackIndex);
}

void WriteCamera(JsonOut& out, const Camera& camera) {
  Name(out, "Name", camera.Name);
  Triple(out, "Position", camera.Position);
  Triple(out, "Target", camera.Target);
  Float(out, "Roll", camera.Roll);
  Float(out, "Fov", camera.Fov);
  Number(out, "PositionTrack", camera.PositionTrack);
  Number(out, "TargetTrack", camera.TargetTrack);
}

void WriteLight(JsonOut& out, const Light& light) {
  Name(out, "Name", light.Name);
}

void WriteMaterial(JsonOut& out, const Material& material) {
  Name(out, "Name", material.Name);
  Key(out, "AmbientColor");
  BeginArray(out, kInline);
  for (uint8_t channel : material.AmbientColor) Unsigned(out, channel);
  EndArray(out);
  Name(out, "TextureFile", material.TextureFile, kTextureNameCapacity + 1);
  Number(out, "TextureAmount", material.TextureAmount);
}

void WriteSpline(JsonOut& out, const SplineParams& spline) {
  Key(out, "Spline");
  BeginObject(out, kInline);
  Number(out, "Flags", spline.Flags);
  Float(out, "Tension", spline.Tension);
  Float(out, "Continuity", spline.Continuity);
  Float(out, "Bias", spline.Bias);
  Float(out, "EaseTo", spline.EaseTo);
  Float(out, "EaseFrom", spline.EaseFrom);
  EndObject(out);
}

// The fields of each kind of key between its Frame and its Spline.
void WriteKeyValues(JsonOut& out, const PositionKey& key) {
  Float(out, "X", key.X);
  Float(out, "Y", key.Y);
  Float(out, "Z", key.Z);
}
void WriteKeyValues(JsonOut& out, const RotationKey& key) {
  Float(out, "Angle", key.Angle);
  Float(out, "AxisX", key.AxisX);
  Float(out, "AxisY", key.AxisY);
  Float(out, "AxisZ", key.AxisZ);
}
void WriteKeyValues(JsonOut& out, const ScaleKey& key) {
  Float(out, "X", key.X);
  Float(out, "Y", key.Y);
  Float(out, "Z", key.Z);
}
void WriteKeyValues(JsonOut& out, const MorphKey& key) { Name(out, "ObjectName", key.ObjectName); }
void WriteKeyValues(JsonOut& out, const FovKey& key) { Float(out, "Fov", key.Fov); }
void WriteKeyValues(JsonOut& out, const RollKey& key) { Float(out, "Roll", key.Roll); }

template <typename KeyRecord>
void WriteKey(JsonOut& out, const KeyRecord& key) {
  BeginObject(out, kInline);
  Number(out, "Frame", key.Frame);
  WriteKeyValues(out, key);
  WriteSpline(out, key.Spline);
  EndObject(out);
}

template <typename KeyRecord>
void KeyList(JsonOut& out, std::string_view countKey, std::string_view listKey, const KeyRecord* keys,
             uint16_t count) {
  Number(out, countKey, count);
  List(out, listKey, keys, count, WriteKey<KeyRecord>);
}

void WriteTrack(JsonOut& out, const Track& track) {
  Number(out, "TrackNumber", track.TrackNumber);
  Number(out, "Parent", track.Parent);
  Number(out, "TrackType", track.TrackType);
  Name(out, "Name", track.Name);
  Triple(out, "Pivot", track.Pivot);
  KeyList(out, "PositionKeyCount", "PositionKeys", track.PositionKeys, track.PositionKeyCount);
  KeyList(out, "RotationKeyCount", "RotationKeys", track.RotationKeys, track.RotationKeyCount);
  KeyList(out, "ScaleKeyCount", "ScaleKeys", track.ScaleKeys, track.ScaleKeyCount);
  KeyList(out, "MorphKeyCount", "MorphKeys", track.MorphKeys, track.MorphKeyCount);
  KeyList(out, "FovKeyCount", "FovKeys", track.FovKeys, track.FovKeyCount);
  KeyList(out, "RollKeyCount", "RollKeys", track.RollKeys, track.RollKeyCount);
}

void WriteError(JsonOut& out, uint32_t code) {
  Key(out, "error");
  BeginObject(out, kInline);
  Number(out, "code", code);
  Key(out, "message");
  String(out, code == kErrorNone ? "" : ErrorText3DS(code));
  EndObject(out);
}

}  // namespace

void WriteSceneDocument(JsonOut& out, std::string_view source, const Scene* loaded, uint32_t errorCode,
                        const WholeScene* whole, const GeometryJson* geometry) {
  const Scene none = {};
  const Scene& scene = loaded != nullptr ? *loaded : none;
  BeginObject(out, kMultiline);
  Key(out, "Source");
  String(out, source);
  Key(out, "Loader");
  String(out, LOADER3DS_VERSION);
  WriteError(out, errorCode);
  Number(out, "MemoryUsed", scene.MemoryUsed);
  Number(out, "ObjectCount", scene.ObjectCount);
  RecordList(out, "Objects", scene.Objects, scene.ObjectCount, WriteObject, whole, kWholeObject, geometry);
  Number(out, "CameraCount", scene.CameraCount);
  RecordList(out, "Cameras", scene.Cameras, scene.CameraCount, WriteCamera, whole, kWholeCamera, geometry);
  Number(out, "LightCount", scene.LightCount);
  RecordList(out, "Lights", scene.Lights, scene.LightCount, WriteLight, whole, kWholeLight, geometry);
  Number(out, "MaterialCount", scene.MaterialCount);
  RecordList(out, "Materials", scene.Materials, scene.MaterialCount, WriteMaterial, whole, kWholeMaterial, geometry);
  Number(out, "FrameCount", scene.FrameCount);
  Number(out, "StartFrame", scene.StartFrame);
  Number(out, "EndFrame", scene.EndFrame);
  Number(out, "TrackCount", scene.TrackCount);
  RecordList(out, "Tracks", scene.Tracks, scene.TrackCount, WriteTrack, whole, kWholeTrack, geometry);
  if (whole != nullptr) WriteWholeSceneFields(out, *whole, geometry);
  EndObject(out);
}

}  // namespace mpjson
