// Checks that hold for the outcome of every load, whatever the file: the
// scene's lists, counts, index arrays and links are consistent, every name
// ends within its field, the log's summary tells the scene and the error
// code, and damage shows as a warning line. Used by the fuzz target on every
// input and by the hostile-case test on every case.
//
// Header-only; each check returns "" when it holds, else what is broken.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "chunks/warnings.h"  // the loader's warnings, as data
#include "meshpeek/meshpeek.h"

namespace scenecheck {

namespace detail {

// A name ends within its field and the rest of the field is zero: linking
// compares names as whole fields.
inline bool ZeroPadded(const char* field, size_t capacity) {
  // `capacity` leaves out the terminator, so a field is capacity + 1 bytes long. No zero within
  // them means that the name runs past its field.
  const void* zero = std::memchr(field, 0, capacity + 1);
  if (zero == nullptr) return false;
  // Starts at the first zero and runs to the field's end. With a capacity of 3, the bytes "a", 0,
  // 0, 0 pass, while "a", 0, "x", 0 fail although both read as "a".
  for (const char* p = static_cast<const char*>(zero); p != field + capacity + 1; ++p) {
    if (*p != 0) return false;
  }
  return true;
}

// The float's bit pattern, copied with memcpy because reading it through a cast pointer would
// break the aliasing rules. Comparing bits separates -0.0 (0x80000000) from +0.0 (0) and lets a
// NaN equal itself.
inline uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The list from `first` along Next holds exactly `count` records, those of
// `index` in order; index and head are nullptr exactly when count is 0.
template <typename Record>
std::string ListAgrees(const char* kind, uint16_t count, Record* const* index, const Record* first) {
  // Both sides are yes/no values, so this fails in either direction: an array with a zero count,
  // or a count without an array.
  if ((count == 0) != (index == nullptr)) return std::string(kind) + ": index array present iff count > 0";
  if ((count == 0) != (first == nullptr)) return std::string(kind) + ": list head present iff count > 0";
  const Record* record = first;
  // The count bounds the walk, so a list that loops back on itself still ends here.
  for (uint32_t i = 0; i < count; ++i, record = record->Next) {
    // Comes before the index comparison and before the loop's step reads record->Next, so a short
    // list is reported and not dereferenced.
    if (record == nullptr) return std::string(kind) + ": list shorter than its count";
    if (index[i] != record) return std::string(kind) + ": index entry " + std::to_string(i) + " is not the list's record";
  }
  // After `count` steps `record` is what follows the last counted one. For a count of 2 and a list
  // A, B it is nullptr; a third record, or a link back to A, is caught here.
  if (record != nullptr) return std::string(kind) + ": list longer than its count";
  return "";
}

// Compares only the pointer with the count and does not read the keys; their contents are left to
// SplinesAgree and TracksAgree.
template <typename Key>
std::string KeysAgree(const char* kind, uint16_t count, const Key* keys) {
  if ((count == 0) != (keys == nullptr)) return std::string(kind) + ": key array present iff count > 0";
  return "";
}

// Spline values whose flag bit is clear stay +0.0.
inline std::string SplineAgrees(const meshpeek::SplineParams& s) {
  // The order matters: the position in this array is the number of the flag bit, from bit 0 for
  // Tension to bit 4 for EaseFrom.
  const float values[5] = {s.Tension, s.Continuity, s.Bias, s.EaseTo, s.EaseFrom};
  // With Flags 0x05, Tension and Bias may hold anything, and the other three must be +0.0. The
  // test is on bits, so -0.0 fails too. A set flag with a value of zero is accepted.
  for (int bit = 0; bit < 5; ++bit)
    if ((s.Flags & (1u << bit)) == 0 && Bits(values[bit]) != 0) return "spline value set without its flag bit";
  return "";
}

// Stops at the first key whose spline is broken. With a count of 0 `keys` is not touched, so
// nullptr is fine then.
template <typename Key>
std::string SplinesAgree(uint16_t count, const Key* keys) {
  for (uint32_t i = 0; i < count; ++i) {
    std::string broken = SplineAgrees(keys[i].Spline);
    if (!broken.empty()) return broken;
  }
  return "";
}

// Position of the last record named `name` among `count` records, or -1.
template <typename Record, typename Accept>
std::unordered_map<std::string_view, uint32_t> LastByName(uint16_t count, Record* const* index, Accept accept) {
  // The keys are views into the records' own names, so the map must not outlive the scene. A later
  // record overwrites an earlier one: the names A, B, A give A -> 2 and B -> 1. A name that no
  // accepted record has gets no entry, and the caller picks the fallback.
  std::unordered_map<std::string_view, uint32_t> last;
  for (uint32_t i = 0; i < count; ++i)
    if (accept(*index[i])) last[std::string_view(index[i]->Name)] = i;
  return last;
}

// Recomputes each object's and face's link from the names alone and compares it with the stored
// index. The maps are built once, so each link costs one lookup and not a scan of the list.
inline std::string ObjectsAgree(const meshpeek::Scene& scene) {
  auto materials = LastByName(scene.MaterialCount, scene.Materials, [](const meshpeek::Material&) { return true; });
  // Tracks of every type are accepted here, so an object may link to any track that shares its
  // name; CamerasAgree filters by type instead.
  auto tracks = LastByName(scene.TrackCount, scene.Tracks, [](const meshpeek::Track&) { return true; });
  for (uint32_t o = 0; o < scene.ObjectCount; ++o) {
    const meshpeek::MeshObject& object = *scene.Objects[o];
    if (!ZeroPadded(object.Name, meshpeek::kNameCapacity)) return "object name not zero-padded";
    if ((object.VertexCount == 0) != (object.Vertices == nullptr)) return "vertex array present iff count > 0";
    if ((object.FaceCount == 0) != (object.Faces == nullptr)) return "face array present iff count > 0";
    // Index 0 is allowed even when the scene has no tracks, since 0 is also the value for "no
    // match".
    if (object.TrackIndex >= scene.TrackCount && object.TrackIndex != 0) return "object track index out of range";
    auto track = tracks.find(std::string_view(object.Name));
    // With tracks named A, B, A, an object A must hold 2 and an object C must hold 0. So 0 alone
    // does not tell a link to the first track from no link at all.
    if (object.TrackIndex != (track == tracks.end() ? 0u : track->second))
      return "object track index is not the last track of its name";
    for (uint32_t f = 0; f < object.FaceCount; ++f) {
      const meshpeek::Face& face = object.Faces[f];
      if (!ZeroPadded(face.MaterialName, meshpeek::kNameCapacity)) return "face material name not zero-padded";
      // The same rule as for object tracks: 0 stands both for the first material and for no
      // material of that name, so it is valid with an empty material list.
      if (face.MaterialIndex >= scene.MaterialCount && face.MaterialIndex != 0) return "face material index out of range";
      auto material = materials.find(std::string_view(face.MaterialName));
      if (face.MaterialIndex != (material == materials.end() ? 0u : material->second))
        return "face material index is not the last material of its name";
    }
  }
  return "";
}

// Like ObjectsAgree, but a camera has two links, each to a track of its own type, and a missing
// one is kNoTrack and not 0.
inline std::string CamerasAgree(const meshpeek::Scene& scene) {
  auto positions = LastByName(scene.TrackCount, scene.Tracks,
                              [](const meshpeek::Track& t) { return t.TrackType == meshpeek::kCameraTrack; });
  auto targets = LastByName(scene.TrackCount, scene.Tracks,
                            [](const meshpeek::Track& t) { return t.TrackType == meshpeek::kCameraTargetTrack; });
  for (uint32_t c = 0; c < scene.CameraCount; ++c) {
    const meshpeek::Camera& camera = *scene.Cameras[c];
    if (!ZeroPadded(camera.Name, meshpeek::kNameCapacity)) return "camera name not zero-padded";
    // Pairs each link with the map it must agree with. The maps go in by address, as the pair
    // would otherwise copy them for each camera.
    for (auto [link, tracks] : {std::pair{camera.PositionTrack, &positions}, std::pair{camera.TargetTrack, &targets}}) {
      if (link >= scene.TrackCount && link != meshpeek::kNoTrack) return "camera track link out of range";
      auto track = tracks->find(std::string_view(camera.Name));
      // The cast loses nothing, because a position is below TrackCount, which is 16 bits wide. If
      // a camera's name is on position tracks 1 and 4 and on no target track, its links must be 4
      // and kNoTrack.
      if (link != (track == tracks->end() ? meshpeek::kNoTrack : uint16_t(track->second)))
        return "camera track link is not the last track of its name and type";
    }
  }
  return "";
}

inline std::string TracksAgree(const meshpeek::Scene& scene) {
  for (uint32_t t = 0; t < scene.TrackCount; ++t) {
    const meshpeek::Track& track = *scene.Tracks[t];
    if (!ZeroPadded(track.Name, meshpeek::kNameCapacity)) return "track name not zero-padded";
    // The listed types only leave the switch; any other value fails. A new node type has to be
    // added here, or scenes that use it are reported as broken.
    switch (track.TrackType) {
      case meshpeek::kObjectTrack: case meshpeek::kCameraTrack: case meshpeek::kCameraTargetTrack:
      case meshpeek::kSpotlightTrack: case meshpeek::kSpotlightTargetTrack: case meshpeek::kOmnilightTrack: break;
      default: return "track type is not one of the six node types";
    }
    // For each of the six key lists, first the pointer against the count, then the spline values;
    // the first failure in this order is the one returned.
    for (const std::string& broken :
         {KeysAgree("position keys", track.PositionKeyCount, track.PositionKeys),
          KeysAgree("rotation keys", track.RotationKeyCount, track.RotationKeys),
          KeysAgree("scale keys", track.ScaleKeyCount, track.ScaleKeys),
          KeysAgree("morph keys", track.MorphKeyCount, track.MorphKeys),
          KeysAgree("FOV keys", track.FovKeyCount, track.FovKeys),
          KeysAgree("roll keys", track.RollKeyCount, track.RollKeys),
          SplinesAgree(track.PositionKeyCount, track.PositionKeys), SplinesAgree(track.RotationKeyCount, track.RotationKeys),
          SplinesAgree(track.ScaleKeyCount, track.ScaleKeys), SplinesAgree(track.MorphKeyCount, track.MorphKeys),
          SplinesAgree(track.FovKeyCount, track.FovKeys), SplinesAgree(track.RollKeyCount, track.RollKeys)})
      if (!broken.empty()) return broken;
    // Morph keys carry an object name besides their spline, so they need the padding check as
    // well.
    for (uint32_t k = 0; k < track.MorphKeyCount; ++k)
      if (!ZeroPadded(track.MorphKeys[k].ObjectName, meshpeek::kNameCapacity)) return "morph key name not zero-padded";
  }
  return "";
}

// The accounting amounts of what the scene holds; MemoryUsed also counts
// lists that were replaced, so it may only be larger.
inline uint64_t LeastMemoryUsed(const meshpeek::Scene& scene) {
  // The factors are fixed accounting amounts, not sizeof values, so they do not follow changes to
  // the structs. One object with 3 vertices and 1 face gives 60 + 4 + 202 + 60 + 48 = 374. The ull
  // factors make the sum 64 bits wide, so it does not wrap at 32 bits.
  uint64_t total = 60 + 4ull * (scene.ObjectCount + scene.CameraCount + scene.LightCount + scene.MaterialCount +
                                scene.TrackCount);
  total += 202ull * scene.ObjectCount + 66ull * scene.MaterialCount + 74ull * scene.CameraCount +
           38ull * scene.LightCount + 94ull * scene.TrackCount;
  for (uint32_t o = 0; o < scene.ObjectCount; ++o)
    total += 20ull * scene.Objects[o]->VertexCount + 48ull * scene.Objects[o]->FaceCount;
  for (uint32_t t = 0; t < scene.TrackCount; ++t) {
    const meshpeek::Track& track = *scene.Tracks[t];
    total += 36ull * track.PositionKeyCount + 56ull * track.RotationKeyCount + 36ull * track.ScaleKeyCount +
             58ull * track.MorphKeyCount + 28ull * track.FovKeyCount + 28ull * track.RollKeyCount;
  }
  return total;
}

}  // namespace detail

// The scene's structure: lists, counts, index arrays, links, names, keys.
inline std::string BrokenInvariant(const meshpeek::Scene& scene) {
  using namespace detail;
  // Must come first: everything after this loop reads the index arrays up to their counts, and
  // that holds only once arrays, lists and counts agree.
  for (const std::string& broken :
       {ListAgrees("objects", scene.ObjectCount, scene.Objects, scene.FirstObject),
        ListAgrees("cameras", scene.CameraCount, scene.Cameras, scene.FirstCamera),
        ListAgrees("lights", scene.LightCount, scene.Lights, scene.FirstLight),
        ListAgrees("materials", scene.MaterialCount, scene.Materials, scene.FirstMaterial),
        ListAgrees("tracks", scene.TrackCount, scene.Tracks, scene.FirstTrack)})
    if (!broken.empty()) return broken;
  // Material names are checked before ObjectsAgree builds its map, which reads them as
  // zero-terminated strings.
  for (uint32_t m = 0; m < scene.MaterialCount; ++m) {
    const meshpeek::Material& material = *scene.Materials[m];
    if (!ZeroPadded(material.Name, meshpeek::kNameCapacity)) return "material name not zero-padded";
    if (!ZeroPadded(material.TextureFile, meshpeek::kTextureNameCapacity)) return "texture file not zero-padded";
    if (material.AmbientColor[3] != 0) return "fourth ambient byte is not 0";
  }
  for (uint32_t l = 0; l < scene.LightCount; ++l)
    if (!ZeroPadded(scene.Lights[l]->Name, meshpeek::kNameCapacity)) return "light name not zero-padded";
  // The links between lists come after the lists themselves. Each function returns its first
  // broken rule, and the first non-empty answer is passed on.
  for (const std::string& broken : {ObjectsAgree(scene), CamerasAgree(scene), TracksAgree(scene)})
    if (!broken.empty()) return broken;
  // The difference is taken signed, so a reversed range counts as well: start 10 and end 4 give -6
  // and call for a FrameCount of 6.
  int32_t frames = int32_t(scene.EndFrame) - int32_t(scene.StartFrame);
  if (scene.FrameCount != uint16_t(frames < 0 ? -frames : frames)) return "frame count is not |end - start|";
  uint64_t least = LeastMemoryUsed(scene);
  // A minimum that does not fit in 32 bits is not compared at all. MemoryUsed above the minimum is
  // accepted.
  if (least <= UINT32_MAX && scene.MemoryUsed < least) return "MemoryUsed is below the amounts of what the scene holds";
  return "";
}

namespace detail {

// Appends values to one byte string without separators. Two snapshots can be compared because each
// value has a fixed size and each list is preceded by its count.
struct Writer {
  std::string Out;
  template <typename T>
  void Raw(const T& value) {
    // Copies the value's bytes as they lie in memory. Pass only types without padding, since
    // padding bytes could differ between equal values; structs are therefore written field by
    // field.
    Out.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void F(float value) { Raw(Bits(value)); }
  // Writes the whole field, terminator and padding included, so the length does not depend on the
  // name and bytes behind the first zero count as well.
  void Name(const char* field, size_t capacity) { Out.append(field, capacity + 1); }
  void Spline(const meshpeek::SplineParams& s) {
    Raw(s.Flags);
    for (float v : {s.Tension, s.Continuity, s.Bias, s.EaseTo, s.EaseFrom}) F(v);
  }
};

}  // namespace detail

// Every field of the scene, in a fixed order, as bytes (names whole, floats
// by their bits, links by value; no addresses): equal snapshots mean equal
// scenes field by field. Call on a scene that passed BrokenInvariant.
inline std::string Snapshot(const meshpeek::Scene& scene) {
  detail::Writer w;
  // All list counts go in before any record, so scenes that divide their records differently among
  // the lists differ from here on. A new field of the scene has to be added to this function, or a
  // difference in it goes unseen.
  w.Raw(scene.MemoryUsed);
  for (uint16_t v : {scene.ObjectCount, scene.CameraCount, scene.LightCount, scene.MaterialCount, scene.TrackCount,
                     scene.FrameCount, scene.StartFrame, scene.EndFrame})
    w.Raw(v);
  for (uint32_t o = 0; o < scene.ObjectCount; ++o) {
    const meshpeek::MeshObject& m = *scene.Objects[o];
    w.Name(m.Name, meshpeek::kNameCapacity);
    // Written before the vertices, so that the bytes of one object's vertices cannot be taken for
    // those of what follows.
    w.Raw(m.VertexCount);
    for (uint32_t i = 0; i < m.VertexCount; ++i)
      for (float v : {m.Vertices[i].X, m.Vertices[i].Y, m.Vertices[i].Z, m.Vertices[i].U, m.Vertices[i].V}) w.F(v);
    w.Raw(m.FaceCount);
    for (uint32_t i = 0; i < m.FaceCount; ++i) {
      const meshpeek::Face& f = m.Faces[i];
      for (uint16_t v : {f.A, f.B, f.C, f.MaterialIndex}) w.Raw(v);
      for (bool b : {f.EdgeAB, f.EdgeBC, f.EdgeCA, f.WrapU, f.WrapV}) w.Raw(b);
      w.Name(f.MaterialName, meshpeek::kNameCapacity);
    }
    for (const auto& row : m.Rotation)
      for (float v : row) w.F(v);
    for (float v : {m.Translation.X, m.Translation.Y, m.Translation.Z}) w.F(v);
    w.Raw(m.Visible);
    w.Raw(m.TrackIndex);
  }
  for (uint32_t c = 0; c < scene.CameraCount; ++c) {
    const meshpeek::Camera& cam = *scene.Cameras[c];
    w.Name(cam.Name, meshpeek::kNameCapacity);
    for (float v : {cam.Position.X, cam.Position.Y, cam.Position.Z, cam.Target.X, cam.Target.Y, cam.Target.Z, cam.Roll,
                    cam.Fov})
      w.F(v);
    w.Raw(cam.PositionTrack);
    w.Raw(cam.TargetTrack);
  }
  for (uint32_t l = 0; l < scene.LightCount; ++l) w.Name(scene.Lights[l]->Name, meshpeek::kNameCapacity);
  for (uint32_t i = 0; i < scene.MaterialCount; ++i) {
    const meshpeek::Material& mat = *scene.Materials[i];
    w.Name(mat.Name, meshpeek::kNameCapacity);
    // Raw takes its argument by reference, so the whole colour array is written, including the
    // fourth byte.
    w.Raw(mat.AmbientColor);
    w.Name(mat.TextureFile, meshpeek::kTextureNameCapacity);
    w.Raw(mat.TextureAmount);
  }
  for (uint32_t t = 0; t < scene.TrackCount; ++t) {
    const meshpeek::Track& tr = *scene.Tracks[t];
    w.Raw(tr.TrackNumber);
    w.Raw(tr.Parent);
    w.Raw(tr.TrackType);
    w.Name(tr.Name, meshpeek::kNameCapacity);
    for (float v : {tr.Pivot.X, tr.Pivot.Y, tr.Pivot.Z}) w.F(v);
    // Each of the six key lists below follows the same pattern: count, then for each key the
    // frame, its values and its spline. With a count of 0 the array pointer is not read.
    w.Raw(tr.PositionKeyCount);
    for (uint32_t k = 0; k < tr.PositionKeyCount; ++k) {
      const meshpeek::PositionKey& key = tr.PositionKeys[k];
      w.Raw(key.Frame);
      for (float v : {key.X, key.Y, key.Z}) w.F(v);
      w.Spline(key.Spline);
    }
    w.Raw(tr.RotationKeyCount);
    for (uint32_t k = 0; k < tr.RotationKeyCount; ++k) {
      const meshpeek::RotationKey& key = tr.RotationKeys[k];
      w.Raw(key.Frame);
      for (float v : {key.Angle, key.AxisX, key.AxisY, key.AxisZ}) w.F(v);
      w.Spline(key.Spline);
    }
    w.Raw(tr.ScaleKeyCount);
    for (uint32_t k = 0; k < tr.ScaleKeyCount; ++k) {
      const meshpeek::ScaleKey& key = tr.ScaleKeys[k];
      w.Raw(key.Frame);
      for (float v : {key.X, key.Y, key.Z}) w.F(v);
      w.Spline(key.Spline);
    }
    w.Raw(tr.MorphKeyCount);
    for (uint32_t k = 0; k < tr.MorphKeyCount; ++k) {
      w.Raw(tr.MorphKeys[k].Frame);
      w.Name(tr.MorphKeys[k].ObjectName, meshpeek::kNameCapacity);
      w.Spline(tr.MorphKeys[k].Spline);
    }
    w.Raw(tr.FovKeyCount);
    for (uint32_t k = 0; k < tr.FovKeyCount; ++k) {
      w.Raw(tr.FovKeys[k].Frame);
      w.F(tr.FovKeys[k].Fov);
      w.Spline(tr.FovKeys[k].Spline);
    }
    w.Raw(tr.RollKeyCount);
    for (uint32_t k = 0; k < tr.RollKeyCount; ++k) {
      w.Raw(tr.RollKeys[k].Frame);
      w.F(tr.RollKeys[k].Roll);
      w.Spline(tr.RollKeys[k].Spline);
    }
  }
  // Out is a member of `w` and not a local variable itself, so without std::move the return would
  // copy the whole string.
  return std::move(w.Out);
}

namespace detail {

inline bool EndsWith(std::string_view text, std::string_view tail) {
  // The size test comes first because the subtraction is unsigned and would wrap for a text
  // shorter than `tail`.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The value after the last occurrence of `label` in `log`, up to the line's end.
inline std::string_view ValueAfter(std::string_view log, std::string_view label) {
  // The last occurrence is taken because the summary closes the log, while a name printed earlier
  // could contain the same label.
  size_t at = log.rfind(label);
  // A missing label gives an empty view. It equals none of the expected values, and Number turns
  // it into 0.
  if (at == std::string_view::npos) return {};
  size_t start = at + label.size();
  size_t end = log.find("\r\n", start);
  return log.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// A decimal number; 0 for anything else.
inline uint64_t Number(std::string_view digits) {
  uint64_t value = 0;
  // Ten digits are enough for the largest 32-bit value, 4294967295, and cannot overflow 64 bits.
  // Eleven digits give 0, even if they are leading zeros.
  if (digits.empty() || digits.size() > 10) return 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + uint64_t(c - '0');
  }
  return value;
}

// Lines "<blanks> - WARNING! <text>" that report damage: <text> is one of
// the loader's warnings, all of them fixed sentences (the track-number
// notice is not damage, and a name that holds a line break may start a line
// with anything else).
inline bool IsLoaderWarning(std::string_view text) {
  // The whole text must match; a known warning with anything before or behind it does not count.
  for (const char* warning : meshpeek::kLoaderWarnings)
    if (text == warning) return true;
  return false;
}

// Counts the damage lines of the whole log. BrokenLogRule uses only whether the result is 0.
inline uint32_t DamageLines(std::string_view log) {
  uint32_t count = 0;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find("\r\n", start);
    // A last line without a line end runs to the end of the log; `start` then lands past the end
    // and the loop stops.
    if (end == std::string_view::npos) end = log.size();
    std::string_view line = log.substr(start, end - start);
    size_t text = line.find_first_not_of(' ');
    // The marker "- WARNING! " is 11 characters long, hence the 11 below; change both together.
    // The blanks before it may be of any number, including none.
    if (text != std::string_view::npos && line.substr(text).starts_with("- WARNING! ") &&
        IsLoaderWarning(line.substr(text + 11)))
      ++count;
    start = end + 2;
  }
  return count;
}

}  // namespace detail

// The log of a load that returned `code` and `scene`: its summary shows the
// scene's memory total and counts and the outcome, and a load reports damage
// (code 6) exactly when the log has a warning line for it.
inline std::string BrokenLogRule(const std::string& log, uint32_t code, const meshpeek::Scene& scene) {
  using detail::ValueAfter;
  // The checks run from the log's end mark through the totals and counts to the outcome lines, and
  // the first failure is returned.
  std::string_view text = log;
  if (!detail::EndsWith(text, "\r\n")) return "log does not end with a line end";
  if (ValueAfter(text, " \xFE Memory allocated : ") != std::to_string(scene.MemoryUsed) + " bytes.")
    return "summary memory total differs from the scene's";
  // ValueAfter looks for the exact text, so the blanks before each colon are part of the label and
  // must match the loader's output.
  const std::pair<const char*, uint16_t> counts[] = {
      {" \xFE Number of Objects loaded   : ", scene.ObjectCount}, {" \xFE Number of Cameras loaded   : ", scene.CameraCount},
      {" \xFE Number of Lights loaded    : ", scene.LightCount}, {" \xFE Number of Materials loaded : ", scene.MaterialCount},
      {" \xFE Number of Tracks loaded    : ", scene.TrackCount}};
  for (const auto& [label, count] : counts)
    if (ValueAfter(text, label) != std::to_string(count)) return std::string("summary count differs:") + label;
  uint64_t vertices = 0, faces = 0;
  for (uint32_t o = 0; o < scene.ObjectCount; ++o) {
    vertices += scene.Objects[o]->VertexCount;
    faces += scene.Objects[o]->FaceCount;
  }
  // Only a lower bound: the log may report more than the scene holds. A missing or unreadable
  // total counts as 0, which fails as soon as the scene has a vertex.
  if (detail::Number(ValueAfter(text, "   - Number of Vertices loaded  : ")) < vertices)
    return "summary vertex total missing or below the scene's vertices";
  if (detail::Number(ValueAfter(text, "   - Number of Faces loaded     : ")) < faces)
    return "summary face total missing or below the scene's faces";
  if (code == 0) {
    // The leading line end in the pattern makes sure that the OK line is a line of its own and not
    // the tail of another.
    if (!detail::EndsWith(text, "\r\n \xFE Everything went OK.\r\n")) return "OK load without the OK line";
  } else {
    // Builds the two closing lines in full, so the number and the message must both belong to
    // `code`, with nothing after them.
    std::string tail = "\r\n \xFE ERROR CODE : " + std::to_string(code) + "\r\n \xFE ERROR MSG  : " +
                       meshpeek::ErrorText3DS(code) + "\r\n";
    if (!detail::EndsWith(text, tail)) return "failed load without its error lines";
  }
  // Only codes 0 and 6 are tied to warning lines; a load that failed with another code may have
  // them or not.
  uint32_t damage = detail::DamageLines(text);
  if (code == 6 && damage == 0) return "damaged load (code 6) without a warning line";
  if (code == 0 && damage != 0) return "warning line in a load that went OK";
  return "";
}

}  // namespace scenecheck
