/*
 * Streams one loaded scene into a JsonOut as a single JSON object, field by field in output order,
 * with nothing gathered up beforehand. WriteSceneDocument goes through the scene's index arrays
 * with RecordList, which opens an object per record and calls the writer for that kind. Given a
 * whole scene, it then adds that record's further fields by position before closing the object.
 * The record writers therefore emit only keys and values and leave the braces to RecordList, so
 * that two sources can share one object.
 */
#include "scene_json.h"

#include <iterator>

#include "whole_json.h"

namespace meshpeek::json {

// The loader and the project share one version, set in the top CMakeLists.txt.
const char kLoaderVersion[] = MESHPEEK_LOADER_VERSION;

namespace {

using namespace meshpeek;

// `field` arrives as a bare pointer, so the size of its array has to come along separately. The
// default fits the name arrays; a field of another size must pass its own, as TextureFile does.
void Name(JsonOut& out, std::string_view key, const char* field, size_t capacity = kNameCapacity + 1) {
  Key(out, key);
  FieldString(out, field, capacity);
}

// `count` elements of `items` (which may be nullptr only when empty), one per
// line, each written by `write`. Once the output has failed nobody reads the
// rest, so a long list stops there.
template <typename Item, typename Write>
void List(JsonOut& out, std::string_view key, const Item* items, uint32_t count, Write write) {
  Key(out, key);
  BeginArray(out, kMultiline);
  // A null `items` gives an empty array whatever `count` says. Failure is checked before each
  // element, and the array is closed in either case.
  for (uint32_t i = 0; items != nullptr && i < count && !out.Failed; ++i) write(out, items[i]);
  EndArray(out);
}

// A list of records reached through a scene index array, each an object of
// the fields `write` gives and, with a whole scene, of its record's there.
template <typename Record, typename Write>
void RecordList(JsonOut& out, std::string_view key, Record* const* index, uint32_t count, Write write,
                const WholeScene* whole, WholeKind kind, const GeometryJson* geometry) {
  // List hands over the record but not its index, so the index is counted here. This holds because
  // List visits the elements in order from 0 and skips none: the third record gets position 2.
  uint32_t position = 0;
  List(out, key, index, count, [&](JsonOut& o, const Record* record) {
    BeginObject(o, kMultiline);
    write(o, *record);
    // Goes inside the still open object, so the keys written there must differ from those `write`
    // has already used.
    if (whole != nullptr) WriteWholeRecordFields(o, *whole, kind, position, geometry);
    EndObject(o);
    ++position;
  });
}

void WriteVertex(JsonOut& out, const Vertex& vertex) {
  BeginObject(out, kInline);
  Field(out, "X", vertex.X);
  Field(out, "Y", vertex.Y);
  Field(out, "Z", vertex.Z);
  Field(out, "U", vertex.U);
  Field(out, "V", vertex.V);
  EndObject(out);
}

void WriteFace(JsonOut& out, const Face& face) {
  BeginObject(out, kInline);
  Field(out, "A", face.A);
  Field(out, "B", face.B);
  Field(out, "C", face.C);
  Field(out, "EdgeAB", face.EdgeAB);
  Field(out, "EdgeBC", face.EdgeBC);
  Field(out, "EdgeCA", face.EdgeCA);
  Field(out, "WrapU", face.WrapU);
  Field(out, "WrapV", face.WrapV);
  Name(out, "MaterialName", face.MaterialName);
  Field(out, "MaterialIndex", face.MaterialIndex);
  EndObject(out);
}

void WriteObject(JsonOut& out, const MeshObject& object) {
  Name(out, "Name", object.Name);
  Field(out, "VertexCount", object.VertexCount);
  // The same count feeds the number and the list. Vertices and Faces are plain arrays of records,
  // unlike the scene's index arrays of pointers, so they go straight to List.
  List(out, "Vertices", object.Vertices, object.VertexCount, WriteVertex);
  Field(out, "FaceCount", object.FaceCount);
  List(out, "Faces", object.Faces, object.FaceCount, WriteFace);
  Key(out, "Rotation");
  BeginArray(out, kInline);
  // One inner array per row, so the matrix keeps its shape in the output.
  for (const auto& row : object.Rotation) {
    BeginArray(out, kInline);
    for (float value : row) Real(out, value);
    EndArray(out);
  }
  EndArray(out);
  XyzField(out, "Translation", object.Translation);
  Field(out, "Visible", object.Visible);
  Field(out, "TrackIndex", object.TrackIndex);
}

void WriteCamera(JsonOut& out, const Camera& camera) {
  Name(out, "Name", camera.Name);
  XyzField(out, "Position", camera.Position);
  XyzField(out, "Target", camera.Target);
  Field(out, "Roll", camera.Roll);
  Field(out, "Fov", camera.Fov);
  Field(out, "PositionTrack", camera.PositionTrack);
  Field(out, "TargetTrack", camera.TargetTrack);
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
  Field(out, "TextureAmount", material.TextureAmount);
}

// Writes its own key as well as the object, which ends up nested inside the inline object of the
// key it belongs to.
void WriteSpline(JsonOut& out, const SplineParams& spline) {
  Key(out, "Spline");
  BeginObject(out, kInline);
  Field(out, "Flags", spline.Flags);
  Field(out, "Tension", spline.Tension);
  Field(out, "Continuity", spline.Continuity);
  Field(out, "Bias", spline.Bias);
  Field(out, "EaseTo", spline.EaseTo);
  Field(out, "EaseFrom", spline.EaseFrom);
  EndObject(out);
}

// The fields of each kind of key between its Frame and its Spline.
void WriteKeyValues(JsonOut& out, const PositionKey& key) {
  Field(out, "X", key.X);
  Field(out, "Y", key.Y);
  Field(out, "Z", key.Z);
}
void WriteKeyValues(JsonOut& out, const RotationKey& key) {
  Field(out, "Angle", key.Angle);
  Field(out, "AxisX", key.AxisX);
  Field(out, "AxisY", key.AxisY);
  Field(out, "AxisZ", key.AxisZ);
}
void WriteKeyValues(JsonOut& out, const ScaleKey& key) {
  Field(out, "X", key.X);
  Field(out, "Y", key.Y);
  Field(out, "Z", key.Z);
}
// A morph key carries the name of an object where the other kinds carry numbers.
void WriteKeyValues(JsonOut& out, const MorphKey& key) { Name(out, "ObjectName", key.ObjectName); }
void WriteKeyValues(JsonOut& out, const FovKey& key) { Field(out, "Fov", key.Fov); }
void WriteKeyValues(JsonOut& out, const RollKey& key) { Field(out, "Roll", key.Roll); }

// The overload of WriteKeyValues is chosen by the type of key. A new kind needs its overload
// declared above this template, because argument-dependent lookup does not reach into the unnamed
// namespace. It also needs Frame and Spline members.
template <typename KeyRecord>
void WriteKey(JsonOut& out, const KeyRecord& key) {
  BeginObject(out, kInline);
  Field(out, "Frame", key.Frame);
  WriteKeyValues(out, key);
  WriteSpline(out, key.Spline);
  EndObject(out);
}

template <typename KeyRecord>
void KeyList(JsonOut& out, std::string_view countKey, std::string_view listKey, const KeyRecord* keys,
             uint16_t count) {
  Field(out, countKey, count);
  // WriteKey is a template, so its type must be spelled out here: List cannot deduce it from the
  // bare name.
  List(out, listKey, keys, count, WriteKey<KeyRecord>);
}

// All six lists are written whatever TrackType is. A kind of key the track lacks shows as a count
// of 0 and an empty array, so every track has the same keys.
void WriteTrack(JsonOut& out, const Track& track) {
  Field(out, "TrackNumber", track.TrackNumber);
  Field(out, "Parent", track.Parent);
  Field(out, "TrackType", track.TrackType);
  Name(out, "Name", track.Name);
  XyzField(out, "Pivot", track.Pivot);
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
  Field(out, "code", code);
  Key(out, "message");
  // The error text is looked up only for a real error; success gives an empty message without
  // asking.
  String(out, code == kErrorNone ? "" : ErrorText3DS(code));
  EndObject(out);
}

}  // namespace

void WriteSceneDocument(JsonOut& out, std::string_view source, const Scene* loaded, uint32_t errorCode,
                        const WholeScene* whole, const GeometryJson* geometry) {
  // Value-initialised, so the counts are 0 and the pointers null, and a failed load runs through
  // the same code as a good one.
  const Scene none = {};
  const Scene& scene = loaded != nullptr ? *loaded : none;
  BeginObject(out, kMultiline);
  Key(out, "Source");
  String(out, source);
  Key(out, "Loader");
  String(out, kLoaderVersion);
  WriteError(out, errorCode);
  Field(out, "MemoryUsed", scene.MemoryUsed);
  Field(out, "ObjectCount", scene.ObjectCount);
  // The list, the writer and the WholeKind must name the same kind of record, since the whole
  // scene's record is found by kind and position alone.
  RecordList(out, "Objects", scene.Objects, scene.ObjectCount, WriteObject, whole, kWholeObject, geometry);
  Field(out, "CameraCount", scene.CameraCount);
  RecordList(out, "Cameras", scene.Cameras, scene.CameraCount, WriteCamera, whole, kWholeCamera, geometry);
  Field(out, "LightCount", scene.LightCount);
  RecordList(out, "Lights", scene.Lights, scene.LightCount, WriteLight, whole, kWholeLight, geometry);
  Field(out, "MaterialCount", scene.MaterialCount);
  RecordList(out, "Materials", scene.Materials, scene.MaterialCount, WriteMaterial, whole, kWholeMaterial, geometry);
  Field(out, "FrameCount", scene.FrameCount);
  Field(out, "StartFrame", scene.StartFrame);
  Field(out, "EndFrame", scene.EndFrame);
  Field(out, "TrackCount", scene.TrackCount);
  RecordList(out, "Tracks", scene.Tracks, scene.TrackCount, WriteTrack, whole, kWholeTrack, geometry);
  // `geometry` is reached only through the whole scene's writers, so without `whole` it has no
  // effect.
  if (whole != nullptr) WriteWholeSceneFields(out, *whole, geometry);
  EndObject(out);
}

}  // namespace meshpeek::json
