// Hostile .3DS files: damaged, truncated, oversized and adversarial chunk
// trees, written with the chunk writer. The hostile-case test checks what the
// loader makes of each; the fuzzing seeds and the resource measurements start
// from the same files.
//
// Header-only on purpose: the fuzzing tools use it without the test library.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "chunk_writer.h"
#include "sample_scenes.h"

namespace test3ds {

using FileBytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Building blocks

// A key-list body: the five header words, the count and its high word.
inline Bytes KeyListBody(uint16_t count, uint16_t high = 0) {
  Bytes b;
  for (int i = 0; i < 5; ++i) b.U16(0);
  return b.U16(count).U16(high);
}

// One key: frame, flags and one f32 per set flag bit, then `values` f32s.
inline Bytes& AppendKey(Bytes& b, uint32_t frame, uint16_t flags, int values) {
  b.U32(frame).U16(flags);
  for (int bit = 0; bit < 16; ++bit)
    if (flags & (1u << bit)) b.F32(0.25f * float(bit + 1));
  for (int i = 0; i < values; ++i) b.F32(float(i + 1));
  return b;
}

inline Bytes VertexBody(uint16_t count, int present) {
  Bytes b;
  b.U16(count);
  for (int i = 0; i < present; ++i) b.F32(float(i)).F32(float(2 * i)).F32(float(3 * i));
  return b;
}

inline Bytes FaceBody(uint16_t count, int present, uint16_t corner = 0) {
  Bytes b;
  b.U16(count);
  for (int i = 0; i < present; ++i) b.U16(corner).U16(uint16_t(corner + 1)).U16(uint16_t(corner + 2)).U16(7);
  return b;
}

inline Bytes MappingBody(uint16_t count, int present) {
  Bytes b;
  b.U16(count);
  for (int i = 0; i < present; ++i) b.F32(0.5f * float(i)).F32(0.25f * float(i));
  return b;
}

inline Bytes FaceMaterialBody(const std::string& name, uint16_t count, const std::vector<uint16_t>& faces) {
  Bytes b;
  b.Str(name).U16(count);
  for (uint16_t face : faces) b.U16(face);
  return b;
}

inline Chunk MaterialNamed(const std::string& name) { return C(kMaterialBlock, {C(kMaterialName, Bytes().Str(name))}); }

inline Chunk ObjectTrackNamed(const std::string& name, std::vector<Chunk> more = {}) {
  std::vector<Chunk> children = {C(kTrackName, Bytes().Str(name).U16(0).U16(0).U16(65535))};
  for (Chunk& chunk : more) children.push_back(std::move(chunk));
  return C(kObjectTrack, std::move(children));
}

// Main > Editor > `chunks`.
inline FileBytes InEditor(std::vector<Chunk> chunks) { return File({C(kMain, {C(kEditor, std::move(chunks))})}); }
// Main > Keyframer > `chunks`.
inline FileBytes InKeyframer(std::vector<Chunk> chunks) {
  return File({C(kMain, {C(kKeyframer, std::move(chunks))})});
}
// Main > Editor > Object block "Obj" > Object mesh > `chunks`.
inline FileBytes InMesh(std::vector<Chunk> chunks) {
  return InEditor({C(kObjectBlock, Bytes().Str("Obj"), {C(kObjectMesh, std::move(chunks))})});
}
// Main > Keyframer > Object track > `chunks`.
inline FileBytes InTrackNode(std::vector<Chunk> chunks) { return InKeyframer({C(kObjectTrack, std::move(chunks))}); }

// Offset of the only chunk header with `id` and `length`; SIZE_MAX when there
// is none or more than one.
inline size_t FindHeader(const FileBytes& file, uint16_t id, uint32_t length) {
  Bytes pattern;
  pattern.U16(id).U32(length);
  size_t found = SIZE_MAX;
  for (size_t i = 0; i + 6 <= file.size(); ++i) {
    if (std::memcmp(file.data() + i, pattern.Data.data(), 6) != 0) continue;
    if (found != SIZE_MAX) return SIZE_MAX;
    found = i;
  }
  return found;
}

inline void PatchLength(FileBytes& file, size_t start, uint32_t length) {
  for (int i = 0; i < 4; ++i) file[start + 2 + i] = uint8_t(length >> (8 * i));
}

// ---------------------------------------------------------------------------
// A chunk with a bad length, at every level of the tree

// Where the chunk with the bad length (the "victim") stands. A sibling of the
// same level follows it, so the file shows whether the rest of the level is
// read.
enum class Place { Top, InMain, InEditor, InKeyframer, InObjectBlock, InMesh, InFaceList, InTrackNode };

enum class BadLength { Zero, One, Two, Three, Four, Five, OneTooMany, AllOnes, PastTheEnd, WrapsAround };

struct PlaceInfo {
  Place Where;
  const char* Label;
  int Level;               // indentation of the victim's chunk line
  uint16_t VictimId;
  const char* VictimName;  // as the log names it
  bool VictimWalksOn;      // the victim walks sub-chunks to its end, so a sibling inside its extent is read too
};

inline const std::vector<PlaceInfo>& Places() {
  static const std::vector<PlaceInfo> places = {
      {Place::Top, "AtTopLevel", 0, kMain, "Main", true},
      {Place::InMain, "InMain", 2, kEditor, "Editor", true},
      {Place::InEditor, "InEditor", 4, kMaterialBlock, "Material block", true},
      {Place::InKeyframer, "InKeyframer", 4, kObjectTrack, "Object track info", true},
      {Place::InObjectBlock, "InObjectBlock", 8, kObjectMesh, "Object mesh", true},
      {Place::InMesh, "InMesh", 12, kVertexList, "Vertex list", false},
      {Place::InFaceList, "InFaceList", 16, kFacesMappingList, "Faces mapping list", false},
      {Place::InTrackNode, "InTrackNode", 8, kPositionKeys, "Track position keys", false},
  };
  return places;
}

struct BadLengthInfo {
  BadLength Kind;
  const char* Label;
};

inline const std::vector<BadLengthInfo>& BadLengths() {
  static const std::vector<BadLengthInfo> lengths = {
      {BadLength::Zero, "ZeroLength"},          {BadLength::One, "LengthOne"},
      {BadLength::Two, "LengthTwo"},            {BadLength::Three, "LengthThree"},
      {BadLength::Four, "LengthFour"},          {BadLength::Five, "LengthFive"},
      {BadLength::OneTooMany, "LengthOneTooMany"}, {BadLength::AllOnes, "LengthAllOnes"},
      {BadLength::PastTheEnd, "LengthPastTheEnd"}, {BadLength::WrapsAround, "LengthWrapsAround"},
  };
  return lengths;
}

// The victim of each place holds a record the scene shows when its body is
// read; the sibling holds another one. Names: "Victim" and "Sibling".
inline Chunk VictimAt(Place where) {
  switch (where) {
    case Place::Top: return C(kMain, {C(kEditor, {MaterialNamed("Victim")})});
    case Place::InMain: return C(kEditor, {MaterialNamed("Victim")});
    case Place::InEditor: return MaterialNamed("Victim");
    case Place::InKeyframer: return ObjectTrackNamed("Victim");
    case Place::InObjectBlock: return C(kObjectMesh, {C(kVertexList, VertexBody(1, 1))});
    case Place::InMesh: return C(kVertexList, VertexBody(2, 2));
    case Place::InFaceList: return C(kFacesMappingList, FaceMaterialBody("Victim", 1, {0}));
    case Place::InTrackNode: {
      Bytes keys = KeyListBody(1);
      AppendKey(keys, 5, 0, 3);
      return C(kPositionKeys, keys);
    }
  }
  return {};
}

inline Chunk SiblingAt(Place where) {
  switch (where) {
    case Place::Top: return C(kMain, {C(kEditor, {MaterialNamed("Sibling")})});
    case Place::InMain: return C(kEditor, {MaterialNamed("Sibling")});
    case Place::InEditor: return MaterialNamed("Sibling");
    case Place::InKeyframer: return ObjectTrackNamed("Sibling");
    case Place::InObjectBlock: return C(kLight, Bytes().F32(0).F32(0).F32(0));
    case Place::InMesh: return C(kFaceList, FaceBody(1, 1));
    case Place::InFaceList: return C(kFacesMappingList, FaceMaterialBody("Sibling", 1, {1}));
    case Place::InTrackNode: return C(kTrackPivot, Bytes().F32(1).F32(2).F32(3));
  }
  return {};
}

// The file around `level` (the victim and, when wanted, its sibling). The
// chunks of the level are the last in every enclosing chunk, so a victim
// without its sibling ends where the file ends.
inline FileBytes AroundPlace(Place where, std::vector<Chunk> level) {
  switch (where) {
    case Place::Top: {
      std::vector<Chunk> top = {C(kMain, {C(kEditor, {MaterialNamed("Before")})})};
      for (Chunk& chunk : level) top.push_back(std::move(chunk));
      return File(top);
    }
    case Place::InMain: return File({C(kMain, std::move(level))});
    case Place::InEditor: return InEditor(std::move(level));
    case Place::InKeyframer: return InKeyframer(std::move(level));
    case Place::InObjectBlock: return InEditor({C(kObjectBlock, Bytes().Str("Obj"), std::move(level))});
    case Place::InMesh: return InMesh(std::move(level));
    case Place::InFaceList: return InMesh({C(kVertexList, VertexBody(3, 3)), C(kFaceList, FaceBody(2, 2), std::move(level))});
    case Place::InTrackNode: return InTrackNode(std::move(level));
  }
  return {};
}

struct PlacedFile {
  FileBytes Bytes;
  uint32_t VictimStart = 0;
  uint32_t VictimLength = 0;  // as its header states it
  bool HasSibling = true;
};

// The file of `where` whose victim states the length `kind`. A length one too
// many is given to a victim that ends the file, so it reaches one byte past it.
inline PlacedFile WithBadLength(Place where, BadLength kind) {
  constexpr uint32_t kMarker = 0xDEADBEEF;  // found again to learn the victim's offset
  Chunk victim = VictimAt(where);
  uint32_t trueLength = uint32_t(File({victim}).size());
  PlacedFile placed;
  placed.HasSibling = kind != BadLength::OneTooMany;
  std::vector<Chunk> level = {WithLength(victim, kMarker)};
  if (placed.HasSibling) level.push_back(SiblingAt(where));
  placed.Bytes = AroundPlace(where, std::move(level));
  size_t start = FindHeader(placed.Bytes, VictimAt(where).Id, kMarker);
  placed.VictimStart = uint32_t(start);
  uint32_t size = uint32_t(placed.Bytes.size());
  switch (kind) {
    case BadLength::Zero: placed.VictimLength = 0; break;
    case BadLength::One: placed.VictimLength = 1; break;
    case BadLength::Two: placed.VictimLength = 2; break;
    case BadLength::Three: placed.VictimLength = 3; break;
    case BadLength::Four: placed.VictimLength = 4; break;
    case BadLength::Five: placed.VictimLength = 5; break;
    case BadLength::OneTooMany: placed.VictimLength = trueLength + 1; break;
    case BadLength::AllOnes: placed.VictimLength = 0xFFFFFFFFu; break;
    case BadLength::PastTheEnd: placed.VictimLength = size - placed.VictimStart + 1000; break;
    case BadLength::WrapsAround: placed.VictimLength = uint32_t(0x100000000ull - placed.VictimStart + 3); break;
  }
  if (start != SIZE_MAX) PatchLength(placed.Bytes, start, placed.VictimLength);
  return placed;
}

// ---------------------------------------------------------------------------
// Counts, indices, names, flags

// The kinds of list whose count can claim more entries than the chunk holds.
enum class ListKind { Vertices, Faces, Mapping, FaceMaterials, PositionKeys, RotationKeys, ScaleKeys, FovKeys, RollKeys, MorphKeys };

// A list of `kind` whose count says 65,535 but that holds two entries.
inline FileBytes CountClaimsTooMany(ListKind kind) {
  constexpr uint16_t kClaim = 65535;
  auto keys = [&](uint16_t id, int values) {
    Bytes body = KeyListBody(kClaim);
    AppendKey(body, 0, 0, values);
    AppendKey(body, 10, 1, values);
    return InTrackNode({C(id, body)});
  };
  switch (kind) {
    case ListKind::Vertices: return InMesh({C(kVertexList, VertexBody(kClaim, 2))});
    case ListKind::Faces: return InMesh({C(kVertexList, VertexBody(3, 3)), C(kFaceList, FaceBody(kClaim, 2))});
    case ListKind::Mapping: return InMesh({C(kVertexList, VertexBody(3, 3)), C(kMappingList, MappingBody(kClaim, 2))});
    case ListKind::FaceMaterials:
      return InMesh({C(kVertexList, VertexBody(3, 3)),
                     C(kFaceList, FaceBody(2, 2), {C(kFacesMappingList, FaceMaterialBody("Red", kClaim, {0, 1}))})});
    case ListKind::PositionKeys: return keys(kPositionKeys, 3);
    case ListKind::RotationKeys: return keys(kRotationKeys, 4);
    case ListKind::ScaleKeys: return keys(kScaleKeys, 3);
    case ListKind::FovKeys: return keys(kFovKeys, 1);
    case ListKind::RollKeys: return keys(kRollKeys, 1);
    case ListKind::MorphKeys: {
      Bytes body = KeyListBody(kClaim);
      AppendKey(body, 0, 0, 0).Str("Box");
      AppendKey(body, 10, 1, 0).Str("Ball");
      return InTrackNode({C(kMorphKeys, body)});
    }
  }
  return {};
}

// Two faces; the face-material list names faces 1, 12 and 65535.
inline FileBytes FaceMaterialIndexBeyondTheFaces() {
  return InMesh({C(kVertexList, VertexBody(3, 3)),
                 C(kFaceList, FaceBody(2, 2), {C(kFacesMappingList, FaceMaterialBody("Red", 3, {1, 12, 65535}))})});
}

// A face whose corners name vertices 1000 to 1002 of a three-vertex mesh.
inline FileBytes FaceCornersBeyondTheVertices() {
  return InMesh({C(kVertexList, VertexBody(3, 3)), C(kFaceList, FaceBody(1, 1, 1000))});
}

// Five mapping entries for a two-vertex mesh.
inline FileBytes MappingLongerThanTheVertices() {
  return InMesh({C(kVertexList, VertexBody(2, 2)), C(kMappingList, MappingBody(5, 5))});
}

// The chunks that carry a zero-terminated name.
enum class NameKind { ObjectBlock, MaterialName, TextureFile, FaceMaterials, TrackName, MorphKey };

// A file that ends inside `kind`'s name: no zero byte follows it. Every chunk
// ends exactly at the end of the file.
inline FileBytes NameRunsToTheEnd(NameKind kind, const std::string& name = "Unterminated") {
  switch (kind) {
    case NameKind::ObjectBlock: return InEditor({C(kObjectBlock, Bytes().Raw(name))});
    case NameKind::MaterialName: return InEditor({C(kMaterialBlock, {C(kMaterialName, Bytes().Raw(name))})});
    case NameKind::TextureFile:
      return InEditor({C(kMaterialBlock, {C(kTextureData, {C(kTextureFile, Bytes().Raw(name))})})});
    case NameKind::FaceMaterials:
      return InMesh({C(kVertexList, VertexBody(3, 3)), C(kFaceList, FaceBody(1, 1), {C(kFacesMappingList, Bytes().Raw(name))})});
    case NameKind::TrackName: return InTrackNode({C(kTrackName, Bytes().Raw(name))});
    case NameKind::MorphKey: {
      Bytes body = KeyListBody(1);
      AppendKey(body, 0, 0, 0).Raw(name);
      return InTrackNode({C(kMorphKeys, body)});
    }
  }
  return {};
}

// `kind`'s name given as `length` bytes 'N' and a zero (and a well-formed rest).
inline FileBytes LongName(NameKind kind, size_t length = 300) {
  std::string name(length, 'N');
  switch (kind) {
    case NameKind::ObjectBlock:
      return InEditor({C(kObjectBlock, Bytes().Str(name), {C(kObjectMesh, {C(kVertexList, VertexBody(0, 0))})})});
    case NameKind::MaterialName: return InEditor({C(kMaterialBlock, {C(kMaterialName, Bytes().Str(name))})});
    case NameKind::TextureFile:
      return InEditor({C(kMaterialBlock, {C(kTextureData, {C(kTextureFile, Bytes().Str(name))})})});
    case NameKind::FaceMaterials:
      return InMesh({C(kVertexList, VertexBody(3, 3)),
                     C(kFaceList, FaceBody(1, 1), {C(kFacesMappingList, FaceMaterialBody(name, 1, {0}))})});
    case NameKind::TrackName: return InTrackNode({C(kTrackName, Bytes().Str(name).U16(0).U16(0).U16(7))});
    case NameKind::MorphKey: {
      Bytes body = KeyListBody(1);
      AppendKey(body, 0, 0, 0).Str(name);
      return InTrackNode({C(kMorphKeys, body)});
    }
  }
  return {};
}

// A position-key list of two keys: the first whole, the second with flags
// 0xFFFF (16 spline values announced) but only its three position values.
inline FileBytes SplineFlagsBeyondTheKey(uint16_t keyList = kPositionKeys, int values = 3) {
  Bytes body = KeyListBody(2);
  AppendKey(body, 0, 0, values);
  body.U32(10).U16(0xFFFF);
  for (int i = 0; i < values; ++i) body.F32(float(i));
  return InTrackNode({C(keyList, body)});
}

// ---------------------------------------------------------------------------
// Size and depth

// `depth` containers each holding the next, innermost a material block.
// Written directly: the chunk writer would recurse once per level.
inline FileBytes NestedContainers(uint32_t depth, uint16_t container = kMain) {
  Chunk innermost = MaterialNamed("Deep");
  FileBytes inner = File({innermost});
  FileBytes file(size_t(depth) * 6 + inner.size());
  for (uint32_t i = 0; i < depth; ++i) {
    uint8_t* header = file.data() + size_t(i) * 6;
    uint32_t length = uint32_t(file.size() - size_t(i) * 6);
    uint16_t id = i == 0 ? uint16_t(kMain) : container;
    header[0] = uint8_t(id);
    header[1] = uint8_t(id >> 8);
    for (int b = 0; b < 4; ++b) header[2 + b] = uint8_t(length >> (8 * b));
  }
  std::memcpy(file.data() + size_t(depth) * 6, inner.data(), inner.size());
  return file;
}

// `count` empty chunks `id` of 6 bytes each, one after another.
inline FileBytes RepeatedEmptyChunks(uint16_t id, uint32_t count) {
  FileBytes chunks(size_t(count) * 6);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* header = chunks.data() + size_t(i) * 6;
    header[0] = uint8_t(id);
    header[1] = uint8_t(id >> 8);
    header[2] = 6;
  }
  return chunks;
}

// A chunk `id` holding `payload` and then `body`, an image of chunks.
inline FileBytes Wrapped(uint16_t id, const FileBytes& body, const Bytes& payload = {}) {
  Bytes header;
  header.U16(id).U32(uint32_t(6 + payload.Data.size() + body.size()));
  FileBytes out = header.Data;
  out.insert(out.end(), payload.Data.begin(), payload.Data.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline FileBytes ManyMaterialBlocks(uint32_t count) {
  return Wrapped(kMain, Wrapped(kEditor, RepeatedEmptyChunks(kMaterialBlock, count)));
}
inline FileBytes ManyTrackNodes(uint32_t count) {
  return Wrapped(kMain, Wrapped(kKeyframer, RepeatedEmptyChunks(kObjectTrack, count)));
}
inline FileBytes ManyLights(uint32_t count) {
  return Wrapped(kMain, Wrapped(kEditor, Wrapped(kObjectBlock, RepeatedEmptyChunks(kLight, count), Bytes().Str("L"))));
}
// `count` object meshes in one object block "M".
inline FileBytes ManyObjectMeshes(uint32_t count) {
  return Wrapped(kMain, Wrapped(kEditor, Wrapped(kObjectBlock, RepeatedEmptyChunks(kObjectMesh, count), Bytes().Str("M"))));
}

// One mesh whose `count` vertex lists of 8 bytes each claim 65,535 vertices.
inline FileBytes ManyVertexListsClaimingTheMost(uint32_t count) {
  std::vector<Chunk> lists(count, C(kVertexList, Bytes().U16(65535)));
  return InMesh(std::move(lists));
}

// ---------------------------------------------------------------------------
// Sub-chunks before any record of their kind

inline FileBytes MaterialChunksBeforeAnyMaterial() {
  return InEditor({C(kMaterialName, Bytes().Str("Orphan")),
                   C(kMaterialAmbient, {C(kByteColor, Bytes().U8(1).U8(2).U8(3))}),
                   C(kTextureData, {C(kWordValue, Bytes().U16(50))}), C(kTextureFile, Bytes().Str("ORPHAN.BMP")),
                   MaterialNamed("Real")});
}

inline Bytes MatrixBody() {
  Bytes b;
  for (int i = 0; i < 12; ++i) b.F32(float(i));
  return b;
}

// Mesh sub-chunks straight in the editor, before any object mesh.
inline std::vector<Chunk> MeshChunksWithoutMesh() {
  return {C(kVertexList, VertexBody(2, 2)),
          C(kFaceList, FaceBody(1, 1), {C(kFacesMappingList, FaceMaterialBody("Red", 1, {0}))}),
          C(kMappingList, MappingBody(2, 2)), C(kObjectMatrix, MatrixBody()), C(kObjectVisibility, Bytes().U8(0))};
}

inline FileBytes MeshChunksBeforeAnyMesh() {
  std::vector<Chunk> chunks = MeshChunksWithoutMesh();
  chunks.push_back(C(kObjectBlock, Bytes().Str("Real"), {C(kObjectMesh, {C(kVertexList, VertexBody(1, 1))})}));
  return InEditor(std::move(chunks));
}

inline FileBytes TrackChunksBeforeAnyTrack() {
  Bytes positions = KeyListBody(1);
  AppendKey(positions, 0, 0, 3);
  Bytes rotations = KeyListBody(1);
  AppendKey(rotations, 0, 0, 4);
  Bytes scales = KeyListBody(1);
  AppendKey(scales, 0, 0, 3);
  Bytes fovs = KeyListBody(1);
  AppendKey(fovs, 0, 0, 1);
  Bytes rolls = KeyListBody(1);
  AppendKey(rolls, 0, 0, 1);
  Bytes morphs = KeyListBody(1);
  AppendKey(morphs, 0, 0, 0).Str("Box");
  return InKeyframer({C(kTrackName, Bytes().Str("Orphan").U16(0).U16(0).U16(1)), C(kTrackNumber, Bytes().U16(0)),
                      C(kTrackPivot, Bytes().F32(1).F32(2).F32(3)), C(kPositionKeys, positions),
                      C(kRotationKeys, rotations), C(kScaleKeys, scales), C(kFovKeys, fovs), C(kRollKeys, rolls),
                      C(kMorphKeys, morphs), ObjectTrackNamed("Real")});
}

// ---------------------------------------------------------------------------
// Adversarial names for the name-to-position passes

// `count` distinct names of 9 letters that crowd a hash table: the
// name-to-position passes must stay linear for names an attacker picks,
// whatever their tables are built on. These agree in the low 17 bits of the
// 32-bit FNV-1a hash (offset basis 2166136261, prime 16777619), so they all
// fall on one slot of any such table of up to 2^17 slots. Found by meeting in
// the middle: the low bits of FNV-1a depend only on the low bits of its
// state, and one step is invertible for a known byte.
inline std::vector<std::string> CollidingNames(uint32_t count, uint32_t target = 0) {
  constexpr int kBits = 17;
  constexpr uint32_t kMask = (1u << kBits) - 1;
  constexpr uint32_t kPrime = 16777619u;
  uint32_t inverse = kPrime;  // Newton's iteration for the inverse modulo 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2 - kPrime * inverse;
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // For each state before the last two letters, the pair that leads to `target`.
  std::vector<uint16_t> pairToTarget(size_t(1) << kBits, 0xFFFF);
  for (size_t a = 0; a < letters.size(); ++a) {
    for (size_t b = 0; b < letters.size(); ++b) {
      uint32_t state = ((target * inverse) & kMask) ^ uint8_t(letters[b]);
      state = ((state * inverse) & kMask) ^ uint8_t(letters[a]);
      pairToTarget[state] = uint16_t(a * letters.size() + b);
    }
  }
  std::vector<std::string> names;
  for (uint32_t prefix = 0; names.size() < count; ++prefix) {
    std::string name = "n";
    for (uint32_t p = prefix, i = 0; i < 4; ++i, p /= uint32_t(letters.size())) name += letters[p % letters.size()];
    uint32_t base = 2166136261u;
    for (unsigned char c : name) base = (base ^ c) * kPrime;
    for (size_t c1 = 0; c1 < letters.size() && names.size() < count; ++c1) {
      uint32_t s1 = (base ^ uint8_t(letters[c1])) * kPrime;
      for (size_t c2 = 0; c2 < letters.size(); ++c2) {
        uint32_t s2 = (s1 ^ uint8_t(letters[c2])) * kPrime;
        uint16_t pair = pairToTarget[s2 & kMask];
        if (pair == 0xFFFF) continue;
        names.push_back(name + letters[c1] + letters[c2] + letters[pair / letters.size()] +
                        letters[pair % letters.size()]);
        break;  // one name per first letter keeps the names distinct
      }
    }
  }
  return names;
}

// `count` materials with colliding names, then one mesh of `faces` faces that
// alternate between two more colliding names no material has.
inline FileBytes CollidingMaterialNames(uint32_t count, uint16_t faces) {
  std::vector<std::string> names = CollidingNames(count + 2);
  std::vector<Chunk> editor;
  for (uint32_t i = 0; i < count; ++i) editor.push_back(MaterialNamed(names[i]));
  std::vector<uint16_t> even, odd;
  for (uint16_t f = 0; f < faces; ++f) (f % 2 ? odd : even).push_back(f);
  editor.push_back(C(kObjectBlock, Bytes().Str("Obj"),
                     {C(kObjectMesh, {C(kVertexList, VertexBody(3, 3)),
                                      C(kFaceList, FaceBody(faces, faces),
                                        {C(kFacesMappingList, FaceMaterialBody(names[count], uint16_t(even.size()), even)),
                                         C(kFacesMappingList, FaceMaterialBody(names[count + 1], uint16_t(odd.size()), odd))})})}));
  return InEditor(std::move(editor));
}

// `count` object tracks with colliding names and `count` meshes named after
// other colliding names no track has.
inline FileBytes CollidingTrackNames(uint32_t count) {
  std::vector<std::string> names = CollidingNames(2 * count);
  std::vector<Chunk> editor, keyframer;
  for (uint32_t i = 0; i < count; ++i) {
    editor.push_back(C(kObjectBlock, Bytes().Str(names[count + i]), {C(kObjectMesh)}));
    keyframer.push_back(ObjectTrackNamed(names[i]));
  }
  return File({C(kMain, {C(kEditor, std::move(editor)), C(kKeyframer, std::move(keyframer))})});
}

// `count` editor chunks one after another in the main chunk, each holding
// only the header of a main chunk that reaches to the end of the file; a
// material block ends the file. Each of those main chunks ends past its
// parent, taking in every editor chunk after it.
inline FileBytes ChunksEndingPastTheirParents(uint32_t count) {
  FileBytes tail = File({MaterialNamed("M")});
  uint32_t total = 6 + 12 * count + uint32_t(tail.size());
  Bytes b;
  b.U16(kMain).U32(total);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t start = 6 + 12 * i;
    b.U16(kEditor).U32(12).U16(kMain).U32(total - (start + 6));
  }
  FileBytes file = b.Data;
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

// ---------------------------------------------------------------------------
// Chunks whose few bytes make many log lines

// `count` empty transformation matrices in one mesh: each logs its twelve
// missing values as zeros.
inline FileBytes ManyEmptyMatrices(uint32_t count) {
  return InMesh(std::vector<Chunk>(count, C(kObjectMatrix)));
}

// `count` empty cameras in one object block.
inline FileBytes ManyEmptyCameras(uint32_t count) {
  return InEditor({C(kObjectBlock, Bytes().Str("Cam"), std::vector<Chunk>(count, C(kCamera)))});
}

// `count` empty chunks `id` inside `depth` main chunks, the first the file's:
// with as many walks nested as the walker allows, their lines stand deepest.
inline FileBytes DeepEmptyChunks(uint16_t id, uint32_t count, int depth) {
  FileBytes file = RepeatedEmptyChunks(id, count);
  for (int i = 0; i < depth; ++i) file = Wrapped(kMain, file);
  return file;
}

// One position-key list of `count` keys, each with all 16 spline values.
inline FileBytes ManySplineKeys(uint16_t count) {
  Bytes body = KeyListBody(count);
  for (uint16_t i = 0; i < count; ++i) AppendKey(body, i, 0xFFFF, 3);
  return InTrackNode({C(kPositionKeys, body)});
}

// ---------------------------------------------------------------------------
// Well-formed scenes that together touch every chunk of the catalogue

// The chunks SampleBoxScene leaves out: the colour containers, the float
// colour, the spotlight and omnilight nodes, morph and hide keys, spline
// values, and an unknown chunk.
inline FileBytes CatalogueTourScene() {
  Bytes spline = KeyListBody(2);
  AppendKey(spline, 0, 0x1F, 3);
  AppendKey(spline, 20, 0x0003, 3);
  Bytes morphs = KeyListBody(2);
  AppendKey(morphs, 0, 0, 0).Str("Box");
  AppendKey(morphs, 15, 0x10, 0).Str("Ball");
  Bytes hide = KeyListBody(1);
  hide.U32(5).U16(0);
  return File({C(kMain,
                 {C(kEditor,
                    {C(kBackgroundColor, {C(kFloatColor, Bytes().F32(0.5f).F32(1.0f).F32(0.0f))}),
                     C(kAmbientColor, {C(kByteColor, Bytes().U8(10).U8(20).U8(30)),
                                       C(kFloatColor, Bytes().F32(0.1f).F32(0.2f).F32(0.3f))}),
                     C(0x0100, Bytes().F32(1.0f)),
                     C(kObjectBlock, Bytes().Str("Spot"), {C(kLight, Bytes().F32(1).F32(2).F32(3))})}),
                  C(kKeyframer,
                    {C(kFramesInfo, Bytes().U32(100).U32(0)),
                     C(kSpotlightTrack, {C(kTrackNumber, Bytes().U16(0)),
                                         C(kTrackName, Bytes().Str("Spot").U16(0).U16(0).U16(65535)),
                                         C(kPositionKeys, spline)}),
                     C(kSpotlightTargetTrack, {C(kTrackNumber, Bytes().U16(1)),
                                               C(kTrackName, Bytes().Str("Spot.Target").U16(0).U16(0).U16(65535)),
                                               C(kTrackPivot, Bytes().F32(1).F32(2).F32(3))}),
                     C(kOmnilightTrack, {C(kTrackNumber, Bytes().U16(2)),
                                         C(kTrackName, Bytes().Str("Omni").U16(0).U16(0).U16(65535)),
                                         C(kMorphKeys, morphs), C(kHideKeys, hide)})})})});
}

// The 40 identifiers of the loader's catalogue.
inline const std::vector<uint16_t>& CatalogueIds() {
  static const std::vector<uint16_t> ids = {
      kFloatColor, kByteColor, kWordValue, kBackgroundColor, kAmbientColor, kEditor, kObjectBlock, kObjectMesh,
      kVertexList, kFaceList, kFacesMappingList, kMappingList, kObjectMatrix, kObjectVisibility, kLight, kCamera,
      kMain, kMaterialName, kMaterialAmbient, kTextureData, kTextureFile, kMaterialBlock, kKeyframer, kObjectTrack,
      kCameraTrack, kCameraTargetTrack, kSpotlightTrack, kSpotlightTargetTrack, kOmnilightTrack, kFramesInfo,
      kTrackName, kTrackPivot, kPositionKeys, kRotationKeys, kScaleKeys, kFovKeys, kRollKeys, kMorphKeys, kHideKeys,
      kTrackNumber};
  return ids;
}

// ---------------------------------------------------------------------------
// The whole collection, for the fuzzing seeds and the measurements

struct NamedFile {
  std::string Name;
  FileBytes Bytes;
};

inline std::vector<NamedFile> HostileFiles() {
  std::vector<NamedFile> files;
  auto add = [&](std::string name, FileBytes bytes) { files.push_back({std::move(name), std::move(bytes)}); };
  add("SampleBoxScene", SampleBoxScene());
  add("CatalogueTourScene", CatalogueTourScene());
  for (const PlaceInfo& place : Places())
    for (const BadLengthInfo& length : BadLengths())
      add(std::string(length.Label) + place.Label, WithBadLength(place.Where, length.Kind).Bytes);
  const char* lists[] = {"Vertices", "Faces", "Mapping", "FaceMaterials", "PositionKeys",
                         "RotationKeys", "ScaleKeys", "FovKeys", "RollKeys", "MorphKeys"};
  for (int k = 0; k <= int(ListKind::MorphKeys); ++k)
    add(std::string("CountClaimsTooMany") + lists[k], CountClaimsTooMany(ListKind(k)));
  add("FaceMaterialIndexBeyondTheFaces", FaceMaterialIndexBeyondTheFaces());
  add("FaceCornersBeyondTheVertices", FaceCornersBeyondTheVertices());
  add("MappingLongerThanTheVertices", MappingLongerThanTheVertices());
  const char* names[] = {"ObjectBlock", "MaterialName", "TextureFile", "FaceMaterials", "TrackName", "MorphKey"};
  for (int k = 0; k <= int(NameKind::MorphKey); ++k) {
    add(std::string("NameRunsToTheEnd") + names[k], NameRunsToTheEnd(NameKind(k)));
    add(std::string("LongName") + names[k], LongName(NameKind(k)));
  }
  add("SplineFlagsBeyondTheKey", SplineFlagsBeyondTheKey());
  add("NestedContainers100000", NestedContainers(100000));
  add("ManyMaterialBlocks70000", ManyMaterialBlocks(70000));
  add("ManyObjectMeshes70000", ManyObjectMeshes(70000));
  add("ManyTrackNodes70000", ManyTrackNodes(70000));
  add("ManyLights70000", ManyLights(70000));
  add("ManyVertexListsClaimingTheMost", ManyVertexListsClaimingTheMost(20000));
  add("MaterialChunksBeforeAnyMaterial", MaterialChunksBeforeAnyMaterial());
  add("MeshChunksBeforeAnyMesh", MeshChunksBeforeAnyMesh());
  add("TrackChunksBeforeAnyTrack", TrackChunksBeforeAnyTrack());
  add("CollidingMaterialNames", CollidingMaterialNames(2000, 2000));
  add("CollidingTrackNames", CollidingTrackNames(2000));
  add("ManyEmptyMatrices", ManyEmptyMatrices(20000));
  add("ManyEmptyCameras", ManyEmptyCameras(20000));
  add("ManySplineKeys", ManySplineKeys(5000));
  add("ChunksEndingPastTheirParents", ChunksEndingPastTheirParents(12));
  for (uint16_t id : {kCamera, kPositionKeys, kFacesMappingList, kTrackName, kObjectMatrix})
    add("DeepEmptyChunks" + std::to_string(id), DeepEmptyChunks(id, 20000, 6));
  return files;
}

}  // namespace test3ds
