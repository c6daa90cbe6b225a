/*
 * Writes what the whole scene knows beyond the loader's own records, into JSON objects that the
 * caller has already opened. WriteWholeRecordFields picks the record by kind and position and adds
 * its fields to that record's object; WriteWholeSceneFields adds the settings, the keyframer data
 * and the ambient nodes to the end of the document. Most values the file may lack keep their key
 * and become null, so a reader can tell absent from zero. `geometry` may be null and is handed
 * down to the writers that use it.
 */
#include "whole_json.h"

#include <cstdio>
#include <vector>

#include "geometry_json.h"

namespace meshpeek::json {

namespace {

using namespace meshpeek;

// A value that the file may lack: null then.
void Optional(JsonOut& out, std::string_view key, bool present, float value) {
  Key(out, key);
  if (present) Real(out, value);
  else Null(out);
}
// Callers cast integers to uint64_t to reach this overload. A narrower integer converts equally
// well to float and to uint64_t, so without the cast the call would be ambiguous.
void Optional(JsonOut& out, std::string_view key, bool present, uint64_t value) {
  Key(out, key);
  if (present) Unsigned(out, value);
  else Null(out);
}

// Taking the array by reference keeps its length of 3, which the loop below needs.
void Rgb(JsonOut& out, std::string_view key, const float (&rgb)[3]) {
  Key(out, key);
  BeginArray(out, kInline);
  for (float channel : rgb) Real(out, channel);
  EndArray(out);
}

// A colour property: its colour, or null when the file has none.
void Color(JsonOut& out, std::string_view key, const WholeColor& color) {
  if (color.Present) return Rgb(out, key, color.Rgb);
  Key(out, key);
  Null(out);
}

// Indexed by WholeMap::Kind without a range check, so the order must follow the values of the map
// kinds. The array size is fixed by kMapKindCount: a kind added without a name here would compile
// and leave a null pointer.
constexpr const char* kMapKindNames[kMapKindCount] = {"Texture1", "Texture2", "Opacity", "Bump",
                                                       "Specular", "Shininess", "SelfIllumination", "Reflection"};

// `material` and `index` are not written. They only tell WriteResolvedMap which map of which
// material is meant.
void WriteMap(JsonOut& out, const WholeMap& map, const GeometryJson* geometry, uint32_t material, uint32_t index) {
  BeginObject(out, kInline);
  Field(out, "Kind", kMapKindNames[map.Kind]);
  Field(out, "Mask", map.IsMask);
  Field(out, "File", map.File);
  Field(out, "Amount", map.Amount.Fraction);
  Field(out, "Tiling", uint64_t(map.Tiling));
  Field(out, "Blur", map.Blur);
  Field(out, "UScale", map.UScale);
  Field(out, "VScale", map.VScale);
  Field(out, "UOffset", map.UOffset);
  Field(out, "VOffset", map.VOffset);
  Field(out, "Rotation", map.Rotation);
  // The key is out before the call, so WriteResolvedMap has to supply exactly one value, also when
  // `geometry` is null.
  Key(out, "Resolved");
  WriteResolvedMap(out, geometry, material, index);
  EndObject(out);
}

void WriteMaterial(JsonOut& out, const WholeMaterial& m, const GeometryJson* geometry, uint32_t position) {
  Color(out, "Ambient", m.Ambient);
  Color(out, "Diffuse", m.Diffuse);
  Color(out, "Specular", m.Specular);
  Field(out, "Shininess", m.Shininess.Fraction);
  Field(out, "ShininessStrength", m.ShininessStrength.Fraction);
  Field(out, "Transparency", m.Transparency.Fraction);
  Field(out, "TransparencyFalloff", m.TransparencyFalloff.Fraction);
  Field(out, "ReflectionBlur", m.ReflectionBlur.Fraction);
  Field(out, "SelfIllumination", m.SelfIllumination.Fraction);
  // The comparison with 0 turns the masked bit into a bool; without it the number of the bit would
  // be passed on.
  Field(out, "SelfIlluminationOn", (m.Flags & kMaterialSelfIllumFlag) != 0);
  Field(out, "TwoSided", (m.Flags & kMaterialTwoSided) != 0);
  Field(out, "Additive", (m.Flags & kMaterialAdditive) != 0);
  Field(out, "Wire", (m.Flags & kMaterialWire) != 0);
  Optional(out, "WireSize", m.HasWireSize, m.WireSize);
  Optional(out, "Shading", m.HasShading, uint64_t(m.Shading));
  Key(out, "Maps");
  BeginArray(out, kMultiline);
  for (uint32_t i = 0; i < m.MapCount; ++i) WriteMap(out, m.Maps[i], geometry, position, i);
  EndArray(out);
}

struct FlagName {
  uint16_t Bit;
  const char* Name;
};
// The names come out in the order of this table, and a bit without an entry does not show in the
// output.
constexpr FlagName kObjectFlagNames[] = {
    {kObjectHidden, "Hidden"},         {kObjectVisibleInLofter, "VisibleInLofter"},
    {kObjectNoCastShadows, "NoCastShadows"}, {kObjectMatte, "Matte"},
    {kObjectFastDisplay, "FastDisplay"}, {kObjectProcedural, "Procedural"},
    {kObjectFrozen, "Frozen"},         {kObjectNoReceiveShadows, "NoReceiveShadows"},
};

// Shared by objects, lights and cameras, which each carry such a block. With kObjectHidden and
// kObjectFrozen set the array is "Hidden", "Frozen"; with no known bit set it is empty.
void ObjectFlags(JsonOut& out, const WholeObjectBlock& block) {
  Key(out, "Flags");
  BeginArray(out, kInline);
  for (const FlagName& flag : kObjectFlagNames)
    if (block.ObjectFlags & flag.Bit) String(out, flag.Name);
  EndArray(out);
}

void WriteObject(JsonOut& out, const WholeMeshObject& o) {
  // Matrix is written whether or not this is true, so a reader should look at HasMatrix before
  // relying on the numbers.
  Field(out, "HasMatrix", o.HasMatrix);
  Key(out, "Matrix");
  BeginArray(out, kInline);
  for (float value : o.Matrix) Real(out, value);
  EndArray(out);
  Key(out, "SmoothingGroups");
  BeginArray(out, kInline);
  for (uint32_t i = 0; i < o.SmoothingGroupCount; ++i) Unsigned(out, o.SmoothingGroups[i]);
  EndArray(out);
  ObjectFlags(out, o.Block);
  Optional(out, "MeshColor", o.HasColor, uint64_t(o.Color));
}

void WriteSpot(JsonOut& out, const WholeLight& light) {
  Key(out, "Spot");
  // The key is already out, so the null completes the pair for a light that is not a spot.
  if (!light.IsSpot) return Null(out);
  BeginObject(out, kInline);
  XyzField(out, "Target", light.Spot.Target);
  Field(out, "Hotspot", light.Spot.Hotspot);
  Field(out, "Falloff", light.Spot.Falloff);
  Field(out, "Roll", light.Spot.Roll);
  Field(out, "Shadowed", light.Spot.Shadowed);
  Field(out, "Projector", light.Spot.Projector);
  EndObject(out);
}

void WriteLight(JsonOut& out, const WholeLight& light) {
  XyzField(out, "Position", light.Position);
  Color(out, "Color", light.Color);
  Field(out, "Multiplier", light.Multiplier);
  Field(out, "Off", light.Off);
  Field(out, "Attenuate", light.Attenuate);
  // Each range has its own presence flag, so one can be null while the other has a value. A
  // camera's Near and Far share a single flag and are null together.
  Optional(out, "InnerRange", light.HasInnerRange, light.InnerRange);
  Optional(out, "OuterRange", light.HasOuterRange, light.OuterRange);
  WriteSpot(out, light);
  ObjectFlags(out, light.Block);
}

void WriteCamera(JsonOut& out, const WholeCamera& camera) {
  Field(out, "Lens", camera.Lens);
  Optional(out, "Near", camera.HasRanges, camera.Near);
  Optional(out, "Far", camera.HasRanges, camera.Far);
  ObjectFlags(out, camera.Block);
}

// The template parameter Key hides the function of that name, hence the qualified call below.
// `values` writes the fields between Frame and SplineFlags and must leave the object open.
template <typename Key, typename Values>
void Keys(JsonOut& out, std::string_view key, const Key* keys, uint32_t count, Values values) {
  meshpeek::json::Key(out, key);
  BeginArray(out, kMultiline);
  for (uint32_t i = 0; i < count; ++i) {
    BeginObject(out, kInline);
    Field(out, "Frame", uint64_t(keys[i].Frame));
    values(keys[i]);
    Field(out, "SplineFlags", uint64_t(keys[i].Spline.Flags));
    EndObject(out);
  }
  EndArray(out);
}

// Indexed by the list kind in WriteNode, so the order must match the indices of WholeNode::Lists.
constexpr const char* kListNames[kKeyListKindCount] = {"Position", "Rotation", "Scale", "Fov",     "Roll",
                                                       "Color",    "Morph",    "Hotspot", "Falloff", "Hide"};

// Serves both tracks and ambient nodes, and the caller opens the object. For a track, WriteTrack
// has already put Name into the same object, so the node's own name needs the distinct key
// NodeName.
void WriteNode(JsonOut& out, const WholeNode& node) {
  Field(out, "NodeIndex", uint64_t(node.NodeIndex));
  Optional(out, "NodeId", node.HasNodeId, uint64_t(node.NodeId));
  Field(out, "NodeName", node.Name);
  Field(out, "Flags1", uint64_t(node.Flags1));
  Field(out, "Flags2", uint64_t(node.Flags2));
  Field(out, "InstanceName", node.InstanceName);
  Key(out, "BoundBox");
  if (node.HasBoundBox) {
    BeginObject(out, kInline);
    XyzField(out, "Min", node.BoundMin);
    XyzField(out, "Max", node.BoundMax);
    EndObject(out);
  } else {
    Null(out);
  }
  Optional(out, "MorphSmooth", node.HasMorphSmooth, node.MorphSmooth);
  Key(out, "TrackFlags");
  BeginObject(out, kInline);
  // Absent lists are left out here instead of shown as null. A list that is present with flags 0
  // still appears, as 0.
  for (int kind = 0; kind < kKeyListKindCount; ++kind)
    if (node.Lists[kind].Present) Field(out, kListNames[kind], uint64_t(node.Lists[kind].Flags));
  EndObject(out);
  // These four kinds of key are the ones WriteTrack does not write.
  Keys(out, "ColorKeys", node.ColorKeys, node.ColorKeyCount, [&](const WholeColorKey& k) { Rgb(out, "Color", k.Rgb); });
  Keys(out, "HotspotKeys", node.HotspotKeys, node.HotspotKeyCount,
       [&](const WholeAngleKey& k) { Field(out, "Hotspot", k.Angle); });
  Keys(out, "FalloffKeys", node.FalloffKeys, node.FalloffKeyCount,
       [&](const WholeAngleKey& k) { Field(out, "Falloff", k.Angle); });
  // A hide key has no value of its own: its entry is just Frame and SplineFlags.
  Keys(out, "HideKeys", node.HideKeys, node.HideKeyCount, [](const WholeHideKey&) {});
}

void WriteSettings(JsonOut& out, const WholeSettings& s) {
  Key(out, "Settings");
  BeginObject(out, kMultiline);
  Optional(out, "Version", s.HasVersion, uint64_t(s.Version));
  Optional(out, "MeshVersion", s.HasMeshVersion, uint64_t(s.MeshVersion));
  Field(out, "MasterScale", s.MasterScale);
  Color(out, "AmbientLight", s.AmbientLight);
  Key(out, "Background");
  BeginObject(out, kInline);
  Color(out, "Color", s.Background);
  // The Use fields are independent of the values beside them. A colour, bitmap, gradient or fog
  // can be stored while its switch is off, so both are written.
  Field(out, "UseColor", s.UseBackground);
  Field(out, "Bitmap", s.BackgroundBitmap);
  Field(out, "UseBitmap", s.UseBitmap);
  Key(out, "Gradient");
  if (s.HasGradient) {
    BeginObject(out, kInline);
    Field(out, "Midpoint", s.GradientMidpoint);
    Color(out, "Top", s.GradientColors[0]);
    Color(out, "Middle", s.GradientColors[1]);
    Color(out, "Bottom", s.GradientColors[2]);
    EndObject(out);
  } else {
    Null(out);
  }
  Field(out, "UseGradient", s.UseGradient);
  EndObject(out);
  Key(out, "Fog");
  if (s.Fog.Present) {
    BeginObject(out, kInline);
    Field(out, "NearPlane", s.Fog.NearPlane);
    Field(out, "NearDensity", s.Fog.NearDensity);
    Field(out, "FarPlane", s.Fog.FarPlane);
    Field(out, "FarDensity", s.Fog.FarDensity);
    Color(out, "Color", s.Fog.Color);
    Field(out, "Background", s.Fog.Background);
    EndObject(out);
  } else {
    Null(out);
  }
  Field(out, "UseFog", s.UseFog);
  EndObject(out);
}

// A signed frame number; a negative one (which JSON integers here cannot
// show) as a real, exact up to 2^24.
void Frame(JsonOut& out, int32_t frame) {
  // A start of 30 goes out as an integer, a start of -10 as a real.
  if (frame >= 0) Unsigned(out, uint64_t(frame));
  else Real(out, float(frame));
}

void WriteKeyframer(JsonOut& out, const WholeKeyframer& k) {
  Key(out, "Keyframer");
  BeginObject(out, kInline);
  // Revision and AnimationLength depend on the same header and are null together; FileName is
  // written in any case.
  Optional(out, "Revision", k.HasHeader, uint64_t(k.Revision));
  Field(out, "FileName", k.FileName);
  Optional(out, "AnimationLength", k.HasHeader, uint64_t(k.AnimationLength));
  Key(out, "Segment");
  if (k.HasSegment) {
    BeginArray(out, kInline);
    Frame(out, k.SegmentStart);
    Frame(out, k.SegmentEnd);
    EndArray(out);
  } else {
    Null(out);
  }
  Field(out, "NodeCount", uint64_t(k.NodeCount));
  EndObject(out);
}

}  // namespace

// `position` counts within the records of one kind and must be valid for the whole scene, as it is
// passed on unchecked. The caller's order therefore has to match the whole scene's.
void WriteWholeRecordFields(JsonOut& out, const WholeScene& whole, WholeKind kind, uint32_t position,
                            const GeometryJson* geometry) {
  // There is no default case, so a new WholeKind writes nothing here until it gets its own.
  switch (kind) {
    case kWholeObject: WriteObject(out, ObjectDetails(&whole, position)); break;
    case kWholeCamera: WriteCamera(out, CameraDetails(&whole, position)); break;
    case kWholeLight: WriteLight(out, LightDetails(&whole, position)); break;
    case kWholeMaterial: WriteMaterial(out, MaterialDetails(&whole, position), geometry, position); break;
    case kWholeTrack: WriteNode(out, TrackDetails(&whole, position)); break;
  }
  // Comes last, so the geometry's fields follow the whole scene's in the same object.
  if (geometry != nullptr) WriteGeometryRecordFields(out, *geometry, kind, position);
}

void WriteWholeSceneFields(JsonOut& out, const WholeScene& whole, const GeometryJson* geometry) {
  WriteSettings(out, whole.Settings);
  WriteKeyframer(out, whole.Keyframer);
  Key(out, "AmbientNodes");
  BeginArray(out, kMultiline);
  for (uint32_t i = 0; i < whole.AmbientNodeCount; ++i) {
    // No RecordList surrounds these nodes, so the object for WriteNode is opened here.
    BeginObject(out, kMultiline);
    WriteNode(out, whole.AmbientNodes[i].Node);
    EndObject(out);
  }
  EndArray(out);
  if (geometry != nullptr) WriteGeometrySceneFields(out, *geometry);
}

}  // namespace meshpeek::json
