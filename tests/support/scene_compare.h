// A comparator of two loads, field by field: the scene's records and the
// details, reals bit for bit. The writer's round-trip tests and its fuzz
// target use it; it knows nothing of the writer.
//
// What the comparison leaves out, because a file written anew cannot keep
// it: the places of things in the file (a 4000 block's offset, a procedural
// chunk's data offset: their payloads are compared instead when both images
// are given), and, for a damaged original only, a key list's announced count
// where the list held fewer keys (the written file may announce what it holds)
// and the count of node chunks walked past the most a load keeps, and the
// scene's MemoryUsed (its accounting also counts lists a damaged file
// replaced and records it made and dropped; for any input, see anyFile,
// only that the second is no more).
// Scenes() comes before Details(): the key counts of the tracks go from one
// to the other.
//
// Header-only on purpose: the fuzzing tools use it without the test library.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "meshpeek/details.h"
#include "meshpeek/scene3ds.h"

namespace test3ds {

// A borrowed view of a file's bytes: the buffer must stay alive until Details returns.
struct LoadImage {
  const uint8_t* Bytes = nullptr;  // the file the load read; nullptr: payloads are not compared
  size_t Size = 0;
};

// One object serves one pair of loads. The first difference is never cleared, and the key counts
// of the tracks pile up with each call of Scenes, so a second pair would be checked against the
// first one's counts. The first load is the reference, and allowances for damage are made on its
// side.
class LoadComparison {
 public:
  // `damaged`: the first load is of a damaged file (its counts may claim more).
  // `anyFile`: the first file may be any input, where a list met twice for
  // one record replaces the first one without damage (a vertex list in an
  // object block beside its mesh's): the accounting of the second load is
  // then only checked not to exceed the first's.
  explicit LoadComparison(bool damaged = false, bool anyFile = false) : damaged_(damaged), anyFile_(anyFile) {}

  // The first difference found, "" when none.
  const std::string& Difference() const { return difference_; }
  // The loops test this to stop at the first difference, which also saves building labels nobody
  // will read.
  bool Equal() const { return difference_.empty(); }

  // `wholeA`: the details of the first load, for what a damaged file gave
  // the scene and no chunk of the written file can: a texture amount taken
  // by a material that has no texture map block of its own (a map block
  // left before the material, which a bad length made its parent).
  void Scenes(const meshpeek::Scene& a, const meshpeek::Scene& b, const meshpeek::WholeScene* wholeA = nullptr) {
    // The accounting counts what a damaged file made and dropped too.
    if (!damaged_ && !anyFile_) Value("MemoryUsed", a.MemoryUsed, b.MemoryUsed);
    // Value is called just when the second load used more, so here it is sure to fail and reports
    // both numbers.
    if (!damaged_ && anyFile_ && b.MemoryUsed > a.MemoryUsed) Value("MemoryUsed", a.MemoryUsed, b.MemoryUsed);
    // Results may be ignored for plain fields: later comparisons still run, but Fail keeps the
    // first message.
    Value("FrameCount", a.FrameCount, b.FrameCount);
    Value("StartFrame", a.StartFrame, b.StartFrame);
    Value("EndFrame", a.EndFrame, b.EndFrame);
    // The loops below take their bounds from `a` and index both scenes, so different counts must
    // end the comparison here. This also leaves no key counts for Details to use.
    if (!Value("ObjectCount", a.ObjectCount, b.ObjectCount) || !Value("MaterialCount", a.MaterialCount, b.MaterialCount) ||
        !Value("CameraCount", a.CameraCount, b.CameraCount) || !Value("LightCount", a.LightCount, b.LightCount) ||
        !Value("TrackCount", a.TrackCount, b.TrackCount))
      return;
    for (uint32_t i = 0; i < a.ObjectCount && Equal(); ++i) Object(Where("object", i), *a.Objects[i], *b.Objects[i]);
    for (uint32_t i = 0; i < a.MaterialCount && Equal(); ++i) {
      const meshpeek::Material& x = *a.Materials[i];
      const meshpeek::Material& y = *b.Materials[i];
      const std::string at = Where("material", i);
      Text(at + ".Name", x.Name, y.Name);
      // Compared as four raw bytes, so a difference is reported without saying which component it
      // is in.
      Raw(at + ".AmbientColor", x.AmbientColor, y.AmbientColor, 4);
      Text(at + ".TextureFile", x.TextureFile, y.TextureFile);
      // Pairs the scene's material i with the details' material i, so both must list materials in
      // the same order. When this holds, the second load is expected to have amount 0: an amount
      // of 50 without a map block of its own matches 0 and not 50.
      const bool noMap = damaged_ && wholeA != nullptr && i < wholeA->MaterialCount && !HasTextureMap(wholeA->Materials[i]);
      // Value takes both arguments as one type, which the cast on the zero preserves.
      Value(at + ".TextureAmount", noMap ? uint16_t(0) : x.TextureAmount, y.TextureAmount);
    }
    for (uint32_t i = 0; i < a.CameraCount && Equal(); ++i) {
      const meshpeek::Camera& x = *a.Cameras[i];
      const meshpeek::Camera& y = *b.Cameras[i];
      const std::string at = Where("camera", i);
      Text(at + ".Name", x.Name, y.Name);
      Triple(at + ".Position", x.Position, y.Position);
      Triple(at + ".Target", x.Target, y.Target);
      Real(at + ".Roll", x.Roll, y.Roll);
      Real(at + ".Fov", x.Fov, y.Fov);
      Value(at + ".PositionTrack", x.PositionTrack, y.PositionTrack);
      Value(at + ".TargetTrack", x.TargetTrack, y.TargetTrack);
    }
    // The scene part compares a light's name alone; position, colour and the rest are left to
    // LightDetails.
    for (uint32_t i = 0; i < a.LightCount && Equal(); ++i) Text(Where("light", i) + ".Name", a.Lights[i]->Name, b.Lights[i]->Name);
    // Besides comparing, TrackRecord notes how many keys the first load's track holds, and Details
    // reads these notes by the same index.
    for (uint32_t i = 0; i < a.TrackCount && Equal(); ++i) TrackRecord(Where("track", i), *a.Tracks[i], *b.Tracks[i]);
  }

  void Details(const meshpeek::WholeScene& a, const meshpeek::WholeScene& b, LoadImage imageA = {},
               LoadImage imageB = {}) {
    // Kept in members so that Procedural can reach them through MaterialDetails. With the default
    // empty images, procedural chunks are compared by kind and size but not by content.
    imageA_ = imageA;
    imageB_ = imageB;
    Settings(a.Settings, b.Settings);
    // Node chunks past the most records a load keeps are walked, not kept.
    const uint32_t keptNodes = a.TrackCount + a.AmbientNodeCount;
    // For a damaged file the expected count is cut to the nodes kept. If 70 node chunks were
    // walked but 64 tracks and 1 ambient node kept, the second load must report 65. An undamaged
    // file is held to its own count.
    Keyframer(a.Keyframer, b.Keyframer, damaged_ && a.Keyframer.NodeCount > keptNodes ? keptNodes : a.Keyframer.NodeCount);
    // As in Scenes, equal counts are what makes indexing both sides safe for the loops that
    // follow.
    if (!Value("whole.ObjectCount", a.ObjectCount, b.ObjectCount) ||
        !Value("whole.MaterialCount", a.MaterialCount, b.MaterialCount) ||
        !Value("whole.CameraCount", a.CameraCount, b.CameraCount) || !Value("whole.LightCount", a.LightCount, b.LightCount) ||
        !Value("whole.TrackCount", a.TrackCount, b.TrackCount) ||
        !Value("whole.AmbientNodeCount", a.AmbientNodeCount, b.AmbientNodeCount))
      return;
    for (uint32_t i = 0; i < a.ObjectCount && Equal(); ++i) MeshDetails(Where("whole.object", i), a.Objects[i], b.Objects[i]);
    for (uint32_t i = 0; i < a.MaterialCount && Equal(); ++i) MaterialDetails(Where("whole.material", i), a.Materials[i], b.Materials[i]);
    for (uint32_t i = 0; i < a.CameraCount && Equal(); ++i) {
      const meshpeek::WholeCamera& x = a.Cameras[i];
      const meshpeek::WholeCamera& y = b.Cameras[i];
      const std::string at = Where("whole.camera", i);
      Block(at, x.Block, y.Block);
      Real(at + ".Lens", x.Lens, y.Lens);
      Value(at + ".HasRanges", x.HasRanges, y.HasRanges);
      Real(at + ".Near", x.Near, y.Near);
      Real(at + ".Far", x.Far, y.Far);
      Value(at + ".SeeCone", x.SeeCone, y.SeeCone);
    }
    for (uint32_t i = 0; i < a.LightCount && Equal(); ++i) LightDetails(Where("whole.light", i), a.Lights[i], b.Lights[i]);
    // A missing entry, as when Scenes was not called or stopped early, gives a null pointer. Node
    // then has no scene counts to go by and demands equal announced counts for the lists kept by
    // the scene.
    for (uint32_t i = 0; i < a.TrackCount && Equal(); ++i) Node(Where("whole.track", i), a.Tracks[i].Node, b.Tracks[i].Node, i < trackKeys_.size() ? &trackKeys_[i] : nullptr);
    // Ambient nodes have no track in the scene, so no scene key counts exist for them.
    for (uint32_t i = 0; i < a.AmbientNodeCount && Equal(); ++i)
      Node(Where("whole.ambient", i), a.AmbientNodes[i].Node, b.AmbientNodes[i].Node, nullptr);
  }

 private:
  // The keys the scene's track of each kind holds, for the count check of a damaged load.
  struct SceneKeyCounts {
    // Both arrays are indexed by the kind of key list, the same index that WholeNode's Lists uses.
    uint32_t Count[meshpeek::kKeyListKindCount] = {};
    // Tells a kind that the scene's track stores, possibly with no keys, from one it does not
    // store, whose zero in Count means nothing.
    bool Kept[meshpeek::kKeyListKindCount] = {};
  };

  bool damaged_;
  bool anyFile_;
  std::string difference_;
  LoadImage imageA_, imageB_;
  // One entry per track in the scene's order, added by TrackRecord and read by Details.
  std::vector<SceneKeyCounts> trackKeys_;

  // Looks for chunk 0xA200, the texture map block, among the material's maps. Maps of other kinds
  // do not count, so a material with a bump map alone has no texture map here.
  static bool HasTextureMap(const meshpeek::WholeMaterial& m) {
    for (uint32_t k = 0; k < m.MapCount; ++k)
      if (m.Maps[k].Chunk == 0xA200) return true;
    return false;
  }

  // Makes one step of a label: "object" and 3 give "object[3]". Nested steps pass a name with a
  // leading dot, or an empty one for a bare index.
  static std::string Where(const char* kind, uint32_t i) { return std::string(kind) + "[" + std::to_string(i) + "]"; }

  // Keeps the first difference and drops later ones, so the message names the earliest mismatch in
  // comparison order. Returning false lets a comparison end with `return Fail(...)`.
  bool Fail(const std::string& what) {
    if (difference_.empty()) difference_ = what;
    return false;
  }

  // Equality is tested in the type T itself; the 64-bit conversion serves the message alone. A
  // negative number therefore prints as a huge one, which is why some callers first cast signed
  // fields to an unsigned type of their own width.
  template <typename T>
  bool Value(const std::string& what, const T& a, const T& b) {
    if (a == b) return true;
    return Fail(what + ": " + std::to_string(uint64_t(a)) + " vs " + std::to_string(uint64_t(b)));
  }

  // Compares the bit patterns, as == would call 0 and -0 equal and a NaN different from itself.
  // The decimals in the message can look the same for two different reals, hence the note about
  // bits.
  bool Real(const std::string& what, float a, float b) {
    uint32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    if (x == y) return true;
    return Fail(what + ": " + std::to_string(a) + " vs " + std::to_string(b) + " (bits differ)");
  }

  // The size is tested first because an empty list may have null pointers, which memcmp must not
  // be given.
  bool Raw(const std::string& what, const void* a, const void* b, size_t size) {
    if (size == 0 || std::memcmp(a, b, size) == 0) return true;
    return Fail(what + ": bytes differ");
  }

  // A null pointer counts as an empty string, so a load that leaves a name null matches one that
  // stores "".
  bool Text(const std::string& what, const char* a, const char* b) {
    const std::string x = a ? a : "", y = b ? b : "";
    if (x == y) return true;
    return Fail(what + ": \"" + x + "\" vs \"" + y + "\"");
  }

  // Runs all three comparisons whatever their results; Fail sees to it that the first differing
  // axis is the one reported.
  void Triple(const std::string& what, const meshpeek::Vector3& a, const meshpeek::Vector3& b) {
    Real(what + ".X", a.X, b.X);
    Real(what + ".Y", a.Y, b.Y);
    Real(what + ".Z", a.Z, b.Z);
  }

  // `count` must fit both arrays, as neither length is known here. The index in the label is the
  // place in the flat array.
  void Reals(const std::string& what, const float* a, const float* b, size_t count) {
    for (size_t i = 0; i < count && Equal(); ++i) Real(what + "[" + std::to_string(i) + "]", a[i], b[i]);
  }

  // Two overloads with the same fields, one for the scene's keys and one for the details' keys.
  // Keys calls Spline without naming a type, so the key type picks the overload; a field added to
  // one is not compared by the other.
  void Spline(const std::string& at, const meshpeek::SplineParams& a, const meshpeek::SplineParams& b) {
    Value(at + ".Flags", a.Flags, b.Flags);
    Real(at + ".Tension", a.Tension, b.Tension);
    Real(at + ".Continuity", a.Continuity, b.Continuity);
    Real(at + ".Bias", a.Bias, b.Bias);
    Real(at + ".EaseTo", a.EaseTo, b.EaseTo);
    Real(at + ".EaseFrom", a.EaseFrom, b.EaseFrom);
  }
  void Spline(const std::string& at, const meshpeek::WholeSpline& a, const meshpeek::WholeSpline& b) {
    Value(at + ".Flags", a.Flags, b.Flags);
    Real(at + ".Tension", a.Tension, b.Tension);
    Real(at + ".Continuity", a.Continuity, b.Continuity);
    Real(at + ".Bias", a.Bias, b.Bias);
    Real(at + ".EaseTo", a.EaseTo, b.EaseTo);
    Real(at + ".EaseFrom", a.EaseFrom, b.EaseFrom);
  }

  void Object(const std::string& at, const meshpeek::MeshObject& a, const meshpeek::MeshObject& b) {
    Text(at + ".Name", a.Name, b.Name);
    // The 3 by 3 matrix is read as nine reals in a row, so "Rotation[5]" means row 1, column 2.
    Reals(at + ".Rotation", &a.Rotation[0][0], &b.Rotation[0][0], 9);
    Triple(at + ".Translation", a.Translation, b.Translation);
    Value(at + ".Visible", a.Visible, b.Visible);
    Value(at + ".TrackIndex", a.TrackIndex, b.TrackIndex);
    // Returns before the loops, which would otherwise read past the end of the shorter array.
    if (!Value(at + ".VertexCount", a.VertexCount, b.VertexCount) || !Value(at + ".FaceCount", a.FaceCount, b.FaceCount)) return;
    for (uint32_t i = 0; i < a.VertexCount && Equal(); ++i) {
      const meshpeek::Vertex& x = a.Vertices[i];
      const meshpeek::Vertex& y = b.Vertices[i];
      // Labels build on the one passed in, as in "object[0].vertex[2].X". They are made for equal
      // vertices too, so large meshes pay for them.
      const std::string v = at + Where(".vertex", i);
      Real(v + ".X", x.X, y.X);
      Real(v + ".Y", x.Y, y.Y);
      Real(v + ".Z", x.Z, y.Z);
      Real(v + ".U", x.U, y.U);
      Real(v + ".V", x.V, y.V);
    }
    for (uint32_t i = 0; i < a.FaceCount && Equal(); ++i) {
      const meshpeek::Face& x = a.Faces[i];
      const meshpeek::Face& y = b.Faces[i];
      const std::string f = at + Where(".face", i);
      Value(f + ".A", x.A, y.A);
      Value(f + ".B", x.B, y.B);
      Value(f + ".C", x.C, y.C);
      Value(f + ".EdgeAB", x.EdgeAB, y.EdgeAB);
      Value(f + ".EdgeBC", x.EdgeBC, y.EdgeBC);
      Value(f + ".EdgeCA", x.EdgeCA, y.EdgeCA);
      Value(f + ".WrapU", x.WrapU, y.WrapU);
      Value(f + ".WrapV", x.WrapV, y.WrapV);
      // Both the name and the index are compared, so a changed name is caught even when the index
      // stays the same, and the other way round.
      Text(f + ".MaterialName", x.MaterialName, y.MaterialName);
      Value(f + ".MaterialIndex", x.MaterialIndex, y.MaterialIndex);
    }
  }

  // A key list of the scene's tracks (16-bit counts) or of the details' (32-bit).
  template <typename Key, typename Compare>
  void Keys(const std::string& at, const Key* a, uint32_t countA, const Key* b, uint32_t countB, Compare compare) {
    // With different counts no key is looked at, and the message gives just the counts.
    if (!Value(at + ".count", countA, countB)) return;
    for (uint32_t i = 0; i < countA && Equal(); ++i) {
      // An empty kind adds a bare index to the list's label, giving "track[1].position[0]".
      const std::string k = at + Where("", i);
      Value(k + ".Frame", a[i].Frame, b[i].Frame);
      Spline(k + ".Spline", a[i].Spline, b[i].Spline);
      // Frame and spline are common to all kinds of key; `compare` adds the values that belong to
      // one kind.
      compare(k, a[i], b[i]);
    }
  }

  void TrackRecord(const std::string& at, const meshpeek::Track& a, const meshpeek::Track& b) {
    Value(at + ".TrackNumber", a.TrackNumber, b.TrackNumber);
    Value(at + ".Parent", a.Parent, b.Parent);
    Value(at + ".TrackType", a.TrackType, b.TrackType);
    Text(at + ".Name", a.Name, b.Name);
    Triple(at + ".Pivot", a.Pivot, b.Pivot);
    // Written with auto parameters so that it serves position and scale keys alike, whatever their
    // types, as long as they have X, Y and Z.
    auto xyz = [this](const std::string& k, const auto& x, const auto& y) {
      Real(k + ".X", x.X, y.X);
      Real(k + ".Y", x.Y, y.Y);
      Real(k + ".Z", x.Z, y.Z);
    };
    Keys(at + ".position", a.PositionKeys, a.PositionKeyCount, b.PositionKeys, b.PositionKeyCount, xyz);
    Keys(at + ".scale", a.ScaleKeys, a.ScaleKeyCount, b.ScaleKeys, b.ScaleKeyCount, xyz);
    Keys(at + ".rotation", a.RotationKeys, a.RotationKeyCount, b.RotationKeys, b.RotationKeyCount,
         [this](const std::string& k, const meshpeek::RotationKey& x, const meshpeek::RotationKey& y) {
           Real(k + ".Angle", x.Angle, y.Angle);
           Real(k + ".AxisX", x.AxisX, y.AxisX);
           Real(k + ".AxisY", x.AxisY, y.AxisY);
           Real(k + ".AxisZ", x.AxisZ, y.AxisZ);
         });
    Keys(at + ".morph", a.MorphKeys, a.MorphKeyCount, b.MorphKeys, b.MorphKeyCount,
         [this](const std::string& k, const meshpeek::MorphKey& x, const meshpeek::MorphKey& y) {
           Text(k + ".ObjectName", x.ObjectName, y.ObjectName);
         });
    Keys(at + ".fov", a.FovKeys, a.FovKeyCount, b.FovKeys, b.FovKeyCount,
         [this](const std::string& k, const meshpeek::FovKey& x, const meshpeek::FovKey& y) { Real(k + ".Fov", x.Fov, y.Fov); });
    Keys(at + ".roll", a.RollKeys, a.RollKeyCount, b.RollKeys, b.RollKeyCount,
         [this](const std::string& k, const meshpeek::RollKey& x, const meshpeek::RollKey& y) { Real(k + ".Roll", x.Roll, y.Roll); });
    SceneKeyCounts counts;
    // The order position, rotation, scale, fov, roll is that of the first five list kinds and
    // differs from the order of the comparisons above. The loop uses the place in this array as
    // the kind, so a swap here would give Node wrong counts for damaged files.
    const uint16_t kept[] = {a.PositionKeyCount, a.RotationKeyCount, a.ScaleKeyCount, a.FovKeyCount, a.RollKeyCount};
    for (int k = 0; k < 5; ++k) counts.Count[k] = kept[k], counts.Kept[k] = true;
    // Morph keys do not follow directly on the first five kinds, so they are stored by their named
    // index.
    counts.Count[meshpeek::kMorphList] = a.MorphKeyCount;
    counts.Kept[meshpeek::kMorphList] = true;
    // Added even when a difference was found, so that entry i stays with track i.
    trackKeys_.push_back(counts);
  }

  // The reals and the raw bytes are both compared, whichever form the colour's chunk had. The
  // unused form must therefore hold the same default in both loads.
  void ColorValue(const std::string& at, const meshpeek::WholeColorValue& a, const meshpeek::WholeColorValue& b) {
    Value(at + ".Chunk", a.Chunk, b.Chunk);
    Reals(at + ".Rgb", a.Rgb, b.Rgb, 3);
    Raw(at + ".Bytes", a.Bytes, b.Bytes, 3);
  }
  // Present does not switch off the rest: the values of an absent colour are compared as well,
  // which catches a load that leaves them in a different state.
  void Color(const std::string& at, const meshpeek::WholeColor& a, const meshpeek::WholeColor& b) {
    Value(at + ".Present", a.Present, b.Present);
    Reals(at + ".Rgb", a.Rgb, b.Rgb, 3);
    ColorValue(at + ".Plain", a.Plain, b.Plain);
    ColorValue(at + ".Linear", a.Linear, b.Linear);
  }
  // Checks the computed fraction as well as the stored chunk and word, so two files that reach the
  // same fraction from different records still differ.
  void Percent(const std::string& at, const meshpeek::WholePercent& a, const meshpeek::WholePercent& b) {
    Value(at + ".Present", a.Present, b.Present);
    Real(at + ".Fraction", a.Fraction, b.Fraction);
    Value(at + ".Chunk", a.Chunk, b.Chunk);
    Value(at + ".Word", a.Word, b.Word);
  }

  // Goes through all settings without an early return. A flag that says whether a record was
  // present or is in use is compared apart from its values, and the values are compared even when
  // both flags are off. Since the first difference wins, a wrong flag is reported before the
  // values that follow it.
  void Settings(const meshpeek::WholeSettings& a, const meshpeek::WholeSettings& b) {
    const std::string at = "settings";
    Value(at + ".HasVersion", a.HasVersion, b.HasVersion);
    Value(at + ".Version", a.Version, b.Version);
    Value(at + ".HasMeshVersion", a.HasMeshVersion, b.HasMeshVersion);
    Value(at + ".MeshVersion", a.MeshVersion, b.MeshVersion);
    Value(at + ".HasMasterScale", a.HasMasterScale, b.HasMasterScale);
    Real(at + ".MasterScale", a.MasterScale, b.MasterScale);
    Value(at + ".HasConstructionOrigin", a.HasConstructionOrigin, b.HasConstructionOrigin);
    Triple(at + ".ConstructionOrigin", a.ConstructionOrigin, b.ConstructionOrigin);
    Color(at + ".AmbientLight", a.AmbientLight, b.AmbientLight);
    Color(at + ".Background", a.Background, b.Background);
    Value(at + ".UseBackground", a.UseBackground, b.UseBackground);
    Text(at + ".BackgroundBitmap", a.BackgroundBitmap, b.BackgroundBitmap);
    Value(at + ".UseBitmap", a.UseBitmap, b.UseBitmap);
    Value(at + ".HasGradient", a.HasGradient, b.HasGradient);
    Real(at + ".GradientMidpoint", a.GradientMidpoint, b.GradientMidpoint);
    for (int k = 0; k < 3; ++k) Color(at + Where(".Gradient", uint32_t(k)), a.GradientColors[k], b.GradientColors[k]);
    Value(at + ".UseGradient", a.UseGradient, b.UseGradient);
    Value(at + ".Fog.Present", a.Fog.Present, b.Fog.Present);
    // A single real passed as an array of one, so a difference in the near plane is labelled
    // "settings.Fog[0]", while the other fog fields carry their own names.
    Reals(at + ".Fog", &a.Fog.NearPlane, &b.Fog.NearPlane, 1);
    Real(at + ".Fog.NearDensity", a.Fog.NearDensity, b.Fog.NearDensity);
    Real(at + ".Fog.FarPlane", a.Fog.FarPlane, b.Fog.FarPlane);
    Real(at + ".Fog.FarDensity", a.Fog.FarDensity, b.Fog.FarDensity);
    Color(at + ".Fog.Color", a.Fog.Color, b.Fog.Color);
    Value(at + ".Fog.Background", a.Fog.Background, b.Fog.Background);
    Value(at + ".UseFog", a.UseFog, b.UseFog);
    Value(at + ".LayerFog.Present", a.LayerFog.Present, b.LayerFog.Present);
    Real(at + ".LayerFog.ZMin", a.LayerFog.ZMin, b.LayerFog.ZMin);
    Real(at + ".LayerFog.ZMax", a.LayerFog.ZMax, b.LayerFog.ZMax);
    Real(at + ".LayerFog.Density", a.LayerFog.Density, b.LayerFog.Density);
    Value(at + ".LayerFog.Flags", a.LayerFog.Flags, b.LayerFog.Flags);
    Color(at + ".LayerFog.Color", a.LayerFog.Color, b.LayerFog.Color);
    Value(at + ".UseLayerFog", a.UseLayerFog, b.UseLayerFog);
    Value(at + ".DistanceCue.Present", a.DistanceCue.Present, b.DistanceCue.Present);
    Real(at + ".DistanceCue.NearPlane", a.DistanceCue.NearPlane, b.DistanceCue.NearPlane);
    Real(at + ".DistanceCue.NearDimming", a.DistanceCue.NearDimming, b.DistanceCue.NearDimming);
    Real(at + ".DistanceCue.FarPlane", a.DistanceCue.FarPlane, b.DistanceCue.FarPlane);
    Real(at + ".DistanceCue.FarDimming", a.DistanceCue.FarDimming, b.DistanceCue.FarDimming);
    Value(at + ".DistanceCue.Background", a.DistanceCue.Background, b.DistanceCue.Background);
    Value(at + ".UseDistanceCue", a.UseDistanceCue, b.UseDistanceCue);
    Value(at + ".HasLowShadowBias", a.HasLowShadowBias, b.HasLowShadowBias);
    Real(at + ".LowShadowBias", a.LowShadowBias, b.LowShadowBias);
    Value(at + ".HasHighShadowBias", a.HasHighShadowBias, b.HasHighShadowBias);
    Real(at + ".HighShadowBias", a.HighShadowBias, b.HighShadowBias);
    Value(at + ".HasShadowMapSize", a.HasShadowMapSize, b.HasShadowMapSize);
    // The casts make both sides compare and print as unsigned 16-bit numbers, so -1 would show as
    // 65535.
    Value(at + ".ShadowMapSize", uint16_t(a.ShadowMapSize), uint16_t(b.ShadowMapSize));
    Value(at + ".HasShadowFilter", a.HasShadowFilter, b.HasShadowFilter);
    Real(at + ".ShadowFilter", a.ShadowFilter, b.ShadowFilter);
    Value(at + ".HasRayBias", a.HasRayBias, b.HasRayBias);
    Real(at + ".RayBias", a.RayBias, b.RayBias);
    Value(at + ".UseRaytrace", a.UseRaytrace, b.UseRaytrace);
    const meshpeek::WholeDefaultView& x = a.DefaultView;
    const meshpeek::WholeDefaultView& y = b.DefaultView;
    Value(at + ".View.Present", x.Present, y.Present);
    Value(at + ".View.Chunk", x.Chunk, y.Chunk);
    Triple(at + ".View.Center", x.Center, y.Center);
    Real(at + ".View.Width", x.Width, y.Width);
    Real(at + ".View.HorizontalAngle", x.HorizontalAngle, y.HorizontalAngle);
    Real(at + ".View.VerticalAngle", x.VerticalAngle, y.VerticalAngle);
    Real(at + ".View.Roll", x.Roll, y.Roll);
    Text(at + ".View.CameraName", x.CameraName, y.CameraName);
  }

  // `nodes` is the count expected of the second load, worked out by Details. The first load's own
  // NodeCount is not read here, as it may include nodes that were walked and not kept.
  void Keyframer(const meshpeek::WholeKeyframer& a, const meshpeek::WholeKeyframer& b, uint32_t nodes) {
    Value("keyframer.HasHeader", a.HasHeader, b.HasHeader);
    Value("keyframer.Revision", a.Revision, b.Revision);
    Text("keyframer.FileName", a.FileName, b.FileName);
    Value("keyframer.AnimationLength", a.AnimationLength, b.AnimationLength);
    Value("keyframer.HasSegment", a.HasSegment, b.HasSegment);
    // Cast so that a negative frame prints as a 32-bit number: -1 shows as 4294967295.
    Value("keyframer.SegmentStart", uint32_t(a.SegmentStart), uint32_t(b.SegmentStart));
    Value("keyframer.SegmentEnd", uint32_t(a.SegmentEnd), uint32_t(b.SegmentEnd));
    Value("keyframer.HasCurrentFrame", a.HasCurrentFrame, b.HasCurrentFrame);
    Value("keyframer.CurrentFrame", uint32_t(a.CurrentFrame), uint32_t(b.CurrentFrame));
    Value("keyframer.NodeCount", nodes, b.NodeCount);
  }

  // Shared by meshes, cameras and lights, whose details each hold one of these blocks.
  void Block(const std::string& at, const meshpeek::WholeObjectBlock& a, const meshpeek::WholeObjectBlock& b) {
    Value(at + ".Block.ObjectFlags", a.ObjectFlags, b.ObjectFlags);
    Value(at + ".Block.HasHierarchy", a.HasHierarchy, b.HasHierarchy);
    Value(at + ".Block.HierarchyId", a.HierarchyId, b.HierarchyId);
    Value(at + ".Block.HasHierarchyParent", a.HasHierarchyParent, b.HasHierarchyParent);
    Value(at + ".Block.HierarchyParent", a.HierarchyParent, b.HierarchyParent);
  }

  void MeshDetails(const std::string& at, const meshpeek::WholeMeshObject& a, const meshpeek::WholeMeshObject& b) {
    Block(at, a.Block, b.Block);
    Value(at + ".HasMatrix", a.HasMatrix, b.HasMatrix);
    // The twelve numbers are compared even without a matrix in the file, so both loads must fill
    // in the same default.
    Reals(at + ".Matrix", a.Matrix, b.Matrix, 12);
    // Raw runs only on equal counts, with four bytes to each smoothing group. The size is computed
    // as size_t so that a large count is not multiplied in 32 bits.
    if (Value(at + ".SmoothingGroupCount", a.SmoothingGroupCount, b.SmoothingGroupCount))
      Raw(at + ".SmoothingGroups", a.SmoothingGroups, b.SmoothingGroups, 4 * size_t(a.SmoothingGroupCount));
    // A damaged file's mesh colour can disagree with the scene's visibility
    // (a 4165 cut short): the written file holds the visibility's byte, 0 or 1.
    const bool visibilityByte = damaged_ && b.HasColor && b.Color <= 1 && (a.HasColor != b.HasColor || a.Color != b.Color);
    // If the first load has no colour and the second has colour 1, the pair is skipped as the
    // visibility's byte. A second colour of 5 cannot be that byte and is still compared, and for
    // an undamaged file no such difference is let through.
    if (!visibilityByte) {
      Value(at + ".HasColor", a.HasColor, b.HasColor);
      Value(at + ".Color", a.Color, b.Color);
    }
    const meshpeek::WholeTextureInfo& x = a.TextureInfo;
    const meshpeek::WholeTextureInfo& y = b.TextureInfo;
    Value(at + ".TextureInfo.Present", x.Present, y.Present);
    Value(at + ".TextureInfo.MapType", x.MapType, y.MapType);
    Real(at + ".TextureInfo.TileU", x.TileU, y.TileU);
    Real(at + ".TextureInfo.TileV", x.TileV, y.TileV);
    Triple(at + ".TextureInfo.IconPosition", x.IconPosition, y.IconPosition);
    Real(at + ".TextureInfo.IconScale", x.IconScale, y.IconScale);
    Reals(at + ".TextureInfo.IconMatrix", x.IconMatrix, y.IconMatrix, 12);
    Real(at + ".TextureInfo.PlanarWidth", x.PlanarWidth, y.PlanarWidth);
    Real(at + ".TextureInfo.PlanarHeight", x.PlanarHeight, y.PlanarHeight);
    Real(at + ".TextureInfo.CylinderHeight", x.CylinderHeight, y.CylinderHeight);
    // Point flags take two bytes each, against four for the smoothing groups.
    if (Value(at + ".PointFlagCount", a.PointFlagCount, b.PointFlagCount))
      Raw(at + ".PointFlags", a.PointFlags, b.PointFlags, 2 * size_t(a.PointFlagCount));
    Value(at + ".BoxMap.Present", a.BoxMap.Present, b.BoxMap.Present);
    // Goes through all six names even when the box map is absent; Text treats null and "" alike,
    // so unset names match.
    for (int k = 0; k < 6; ++k) Text(at + Where(".BoxMap", uint32_t(k)), a.BoxMap.Materials[k], b.BoxMap.Materials[k]);
  }

  // Covers texture maps and masks of all kinds. The fields are compared whether or not Present is
  // set, and the tints as three raw bytes each.
  void Map(const std::string& at, const meshpeek::WholeMap& a, const meshpeek::WholeMap& b) {
    Value(at + ".Chunk", a.Chunk, b.Chunk);
    Value(at + ".Kind", a.Kind, b.Kind);
    Value(at + ".IsMask", a.IsMask, b.IsMask);
    Value(at + ".Present", a.Present, b.Present);
    Text(at + ".File", a.File, b.File);
    Percent(at + ".Amount", a.Amount, b.Amount);
    Value(at + ".Tiling", a.Tiling, b.Tiling);
    Real(at + ".Blur", a.Blur, b.Blur);
    Real(at + ".UScale", a.UScale, b.UScale);
    Real(at + ".VScale", a.VScale, b.VScale);
    Real(at + ".UOffset", a.UOffset, b.UOffset);
    Real(at + ".VOffset", a.VOffset, b.VOffset);
    Real(at + ".Rotation", a.Rotation, b.Rotation);
    Raw(at + ".Tint1", a.Tint1, b.Tint1, 3);
    Raw(at + ".Tint2", a.Tint2, b.Tint2, 3);
    Raw(at + ".TintR", a.TintR, b.TintR, 3);
    Raw(at + ".TintG", a.TintG, b.TintG, 3);
    Raw(at + ".TintB", a.TintB, b.TintB, 3);
  }

  void Procedural(const std::string& at, const meshpeek::WholeProcedural& a, const meshpeek::WholeProcedural& b) {
    Value(at + ".Chunk", a.Chunk, b.Chunk);
    Value(at + ".Kind", a.Kind, b.Kind);
    Value(at + ".IsMask", a.IsMask, b.IsMask);
    // Stops for two different reasons: a size mismatch has already been recorded as a difference,
    // while a missing image means that the content goes unchecked and the chunks count as equal.
    if (!Value(at + ".DataSize", a.DataSize, b.DataSize) || imageA_.Bytes == nullptr || imageB_.Bytes == nullptr) return;
    // Added in 64 bits because a 32-bit sum could wrap: offset 0xFFFFFFF0 plus size 0x20 would
    // come out as 0x10 and pass the test.
    if (uint64_t(a.DataOffset) + a.DataSize > imageA_.Size || uint64_t(b.DataOffset) + b.DataSize > imageB_.Size) {
      Fail(at + ": data outside the image");
      return;
    }
    // The offsets may differ between the files, so each side uses its own; one size serves both,
    // as they were found equal above.
    Raw(at + ".data", imageA_.Bytes + a.DataOffset, imageB_.Bytes + b.DataOffset, a.DataSize);
  }

  // Compares the surface values first, then maps and procedurals entry by entry. Order matters:
  // the same maps stored in a different order are reported as a difference.
  void MaterialDetails(const std::string& at, const meshpeek::WholeMaterial& a, const meshpeek::WholeMaterial& b) {
    Text(at + ".Name", a.Name, b.Name);
    Color(at + ".Ambient", a.Ambient, b.Ambient);
    Color(at + ".Diffuse", a.Diffuse, b.Diffuse);
    Color(at + ".Specular", a.Specular, b.Specular);
    Percent(at + ".Shininess", a.Shininess, b.Shininess);
    Percent(at + ".ShininessStrength", a.ShininessStrength, b.ShininessStrength);
    Percent(at + ".Shininess3", a.Shininess3, b.Shininess3);
    Percent(at + ".Transparency", a.Transparency, b.Transparency);
    Percent(at + ".TransparencyFalloff", a.TransparencyFalloff, b.TransparencyFalloff);
    Percent(at + ".ReflectionBlur", a.ReflectionBlur, b.ReflectionBlur);
    Percent(at + ".SelfIllumination", a.SelfIllumination, b.SelfIllumination);
    Percent(at + ".BumpAmount", a.BumpAmount, b.BumpAmount);
    Value(at + ".Flags", a.Flags, b.Flags);
    Value(at + ".HasWireSize", a.HasWireSize, b.HasWireSize);
    Real(at + ".WireSize", a.WireSize, b.WireSize);
    Value(at + ".HasShading", a.HasShading, b.HasShading);
    Value(at + ".Shading", a.Shading, b.Shading);
    const meshpeek::WholeAutoCubic& x = a.AutoCubic;
    const meshpeek::WholeAutoCubic& y = b.AutoCubic;
    Value(at + ".AutoCubic.Present", x.Present, y.Present);
    // This block's numbers are cast to unsigned types of a fixed width, so that negative values
    // give short, readable messages.
    Value(at + ".AutoCubic.First", uint8_t(x.First), uint8_t(y.First));
    Value(at + ".AutoCubic.AntiAlias", uint8_t(x.AntiAlias), uint8_t(y.AntiAlias));
    Value(at + ".AutoCubic.Flags", uint16_t(x.Flags), uint16_t(y.Flags));
    Value(at + ".AutoCubic.MapSize", uint32_t(x.MapSize), uint32_t(y.MapSize));
    Value(at + ".AutoCubic.NthFrame", uint32_t(x.NthFrame), uint32_t(y.NthFrame));
    // Equal counts are required before the entries are compared, as the loop is bounded by the
    // first load's count. The loop after it follows the same pattern.
    if (Value(at + ".MapCount", a.MapCount, b.MapCount))
      for (uint32_t k = 0; k < a.MapCount && Equal(); ++k) Map(at + Where(".map", k), a.Maps[k], b.Maps[k]);
    if (Value(at + ".ProceduralCount", a.ProceduralCount, b.ProceduralCount))
      for (uint32_t k = 0; k < a.ProceduralCount && Equal(); ++k)
        Procedural(at + Where(".procedural", k), a.Procedurals[k], b.Procedurals[k]);
  }

  void LightDetails(const std::string& at, const meshpeek::WholeLight& a, const meshpeek::WholeLight& b) {
    Block(at, a.Block, b.Block);
    Triple(at + ".Position", a.Position, b.Position);
    Color(at + ".Color", a.Color, b.Color);
    Value(at + ".HasMultiplier", a.HasMultiplier, b.HasMultiplier);
    Real(at + ".Multiplier", a.Multiplier, b.Multiplier);
    Value(at + ".Off", a.Off, b.Off);
    Value(at + ".Attenuate", a.Attenuate, b.Attenuate);
    Value(at + ".HasAttenuateValue", a.HasAttenuateValue, b.HasAttenuateValue);
    Real(at + ".AttenuateValue", a.AttenuateValue, b.AttenuateValue);
    Value(at + ".HasInnerRange", a.HasInnerRange, b.HasInnerRange);
    Real(at + ".InnerRange", a.InnerRange, b.InnerRange);
    Value(at + ".HasOuterRange", a.HasOuterRange, b.HasOuterRange);
    Real(at + ".OuterRange", a.OuterRange, b.OuterRange);
    // Excluded names are matched by position, so the same names in another order count as a
    // difference.
    if (Value(at + ".ExcludeCount", a.ExcludeCount, b.ExcludeCount))
      for (uint32_t k = 0; k < a.ExcludeCount && Equal(); ++k) Text(at + Where(".Exclude", k), a.Excludes[k], b.Excludes[k]);
    Value(at + ".IsSpot", a.IsSpot, b.IsSpot);
    const meshpeek::WholeSpot& x = a.Spot;
    const meshpeek::WholeSpot& y = b.Spot;
    // The spotlight's fields are compared for other lights too, where both loads must have left
    // the same defaults. IsSpot comes first, so a light that changed its kind is reported as such.
    Triple(at + ".Spot.Target", x.Target, y.Target);
    Real(at + ".Spot.Hotspot", x.Hotspot, y.Hotspot);
    Real(at + ".Spot.Falloff", x.Falloff, y.Falloff);
    Real(at + ".Spot.Roll", x.Roll, y.Roll);
    Value(at + ".Spot.Shadowed", x.Shadowed, y.Shadowed);
    Value(at + ".Spot.RayShadows", x.RayShadows, y.RayShadows);
    Value(at + ".Spot.SeeCone", x.SeeCone, y.SeeCone);
    Value(at + ".Spot.Rectangular", x.Rectangular, y.Rectangular);
    Value(at + ".Spot.Overshoot", x.Overshoot, y.Overshoot);
    Value(at + ".Spot.HasLocalShadow", x.HasLocalShadow, y.HasLocalShadow);
    Real(at + ".Spot.ShadowBias", x.ShadowBias, y.ShadowBias);
    Real(at + ".Spot.ShadowFilter", x.ShadowFilter, y.ShadowFilter);
    Value(at + ".Spot.ShadowMapSize", uint16_t(x.ShadowMapSize), uint16_t(y.ShadowMapSize));
    Text(at + ".Spot.Projector", x.Projector, y.Projector);
    Value(at + ".Spot.HasAspect", x.HasAspect, y.HasAspect);
    Real(at + ".Spot.Aspect", x.Aspect, y.Aspect);
    Value(at + ".Spot.HasRayBias", x.HasRayBias, y.HasRayBias);
    Real(at + ".Spot.RayBias", x.RayBias, y.RayBias);
  }

  // `kept` holds the key counts of the scene's track with the same index, or is null when there is
  // none. It matters for damaged loads alone; otherwise the announced counts must be equal.
  void Node(const std::string& at, const meshpeek::WholeNode& a, const meshpeek::WholeNode& b, const SceneKeyCounts* kept) {
    Value(at + ".Chunk", a.Chunk, b.Chunk);
    Value(at + ".NodeIndex", a.NodeIndex, b.NodeIndex);
    Value(at + ".HasNodeId", a.HasNodeId, b.HasNodeId);
    Value(at + ".NodeId", a.NodeId, b.NodeId);
    Value(at + ".HasHeader", a.HasHeader, b.HasHeader);
    Text(at + ".Name", a.Name, b.Name);
    Value(at + ".Flags1", a.Flags1, b.Flags1);
    Value(at + ".Flags2", a.Flags2, b.Flags2);
    Value(at + ".Parent", a.Parent, b.Parent);
    Text(at + ".InstanceName", a.InstanceName, b.InstanceName);
    Value(at + ".HasBoundBox", a.HasBoundBox, b.HasBoundBox);
    Triple(at + ".BoundMin", a.BoundMin, b.BoundMin);
    Triple(at + ".BoundMax", a.BoundMax, b.BoundMax);
    Value(at + ".HasMorphSmooth", a.HasMorphSmooth, b.HasMorphSmooth);
    Real(at + ".MorphSmooth", a.MorphSmooth, b.MorphSmooth);
    Text(at + ".ParentName", a.ParentName, b.ParentName);
    // Indexed by the kind of list, so the order must follow the library's kinds. The zeros stand
    // for lists whose keys are in the scene's track and not in these details; their real counts
    // come through `kept`.
    const uint32_t detailCounts[meshpeek::kKeyListKindCount] = {0, 0, 0, 0, 0, a.ColorKeyCount, 0, a.HotspotKeyCount,
                                                                a.FalloffKeyCount, a.HideKeyCount};
    for (int k = 0; k < meshpeek::kKeyListKindCount && Equal(); ++k) {
      const meshpeek::WholeKeyListHeader& x = a.Lists[k];
      const meshpeek::WholeKeyListHeader& y = b.Lists[k];
      const std::string l = at + Where(".list", uint32_t(k));
      Value(l + ".Present", x.Present, y.Present);
      Value(l + ".Flags", x.Flags, y.Flags);
      Value(l + ".Reserved0", x.Reserved[0], y.Reserved[0]);
      Value(l + ".Reserved1", x.Reserved[1], y.Reserved[1]);
      // A damaged list announces more keys than it holds; the written one what it holds.
      const bool keysKnown = (kept != nullptr && kept->Kept[k]) || k == meshpeek::kColorList || k >= meshpeek::kHotspotList;
      // The scene's count is used where its track stores this kind, otherwise the details' own
      // count.
      const uint32_t held = kept != nullptr && kept->Kept[k] ? kept->Count[k] : detailCounts[k];
      // Say a damaged list announces 10 keys and holds 4. A second list announcing 4 is accepted
      // through this test, one announcing 10 matches the original number, and one announcing 7 is
      // reported. A list that announces fewer keys than it holds gets no such allowance.
      const bool fixed = damaged_ && keysKnown && x.Present && x.KeyCount > held && y.KeyCount == held;
      const uint32_t expected = fixed ? held : x.KeyCount;
      Value(l + ".KeyCount", expected, y.KeyCount);
    }
    // Reached even if the loop above stopped early; Fail then keeps the earlier message.
    Keys(at + ".color", a.ColorKeys, a.ColorKeyCount, b.ColorKeys, b.ColorKeyCount,
              [this](const std::string& k, const meshpeek::WholeColorKey& x, const meshpeek::WholeColorKey& y) {
                Reals(k + ".Rgb", x.Rgb, y.Rgb, 3);
              });
    // Hotspot and falloff keys share one type, so one comparison serves both lists.
    auto angle = [this](const std::string& k, const meshpeek::WholeAngleKey& x, const meshpeek::WholeAngleKey& y) {
      Real(k + ".Angle", x.Angle, y.Angle);
    };
    Keys(at + ".hotspot", a.HotspotKeys, a.HotspotKeyCount, b.HotspotKeys, b.HotspotKeyCount, angle);
    Keys(at + ".falloff", a.FalloffKeys, a.FalloffKeyCount, b.FalloffKeys, b.FalloffKeyCount, angle);
    // The comparison is empty because a hide key is checked by its frame and spline alone, which
    // Keys does itself.
    Keys(at + ".hide", a.HideKeys, a.HideKeyCount, b.HideKeys, b.HideKeyCount,
              [](const std::string&, const meshpeek::WholeHideKey&, const meshpeek::WholeHideKey&) {});
  }
};

}  // namespace test3ds
