// The object block and the mesh chunks that fill the latest mesh object.
#include <array>
#include <cstddef>
#include <cstring>

#include "../chunks/reader.h"
#include "../chunks/load_context.h"
#include "../chunks/walker.h"
#include "../text/log.h"
#include "../scene/build.h"
#include "editor_chunks.h"
#include "../chunks/editor_state.h"

namespace meshpeek {

namespace {

// Entries of `size` bytes that lie wholly inside the chunk, up to `announced`.
uint32_t EntriesPresent(LoadContext& ctx, uint16_t announced, uint32_t size) {
  uint32_t room = BytesLeft(ctx.Read) / size;
  return announced < room ? announced : room;
}

void LogFound(LoadContext& ctx, int32_t level, uint16_t count, const char* what) {
  if (!LogActive(ctx.Log)) return;
  char* p = LogBegin(ctx.Log, level);
  p = PutText(p, " - Found ");
  p = PutU32(p, count);
  LogEnd(ctx.Log, PutName(p, what));
}

void LogVertex(LoadContext& ctx, int32_t level, uint32_t index, const Vertex& vertex) {
  char* p = LogBegin(ctx.Log, level);
  p = PutText(p, " - Vertex ");
  p = PutU32(p, index);
  p = PutText(p, ". X:");
  p = PutReal<3>(p, vertex.X);
  p = PutText(p, " Y:");
  p = PutReal<3>(p, vertex.Y);
  p = PutText(p, " Z:");
  LogEnd(ctx.Log, PutReal<3>(p, vertex.Z));
}

// The face line's text from " AB:" to " Flags:" depends only on the five
// flag bits: it is made once for each of their 32 values.
struct FlagText {
  char Text[64];
  uint8_t Length;
};

FlagText MakeFlagText(unsigned bits) {
  char line[64];
  char* p = line;
  p = PutText(p, " AB:");
  p = PutBool(p, bits & 4, 5);
  p = PutText(p, " BC:");
  p = PutBool(p, bits & 2, 5);
  p = PutText(p, " CA:");
  p = PutBool(p, bits & 1, 5);
  p = PutText(p, " UWrap:");
  p = PutBool(p, bits & 8);
  p = PutText(p, " VWrap:");
  p = PutBool(p, bits & 16);
  p = PutText(p, " Flags:");
  FlagText text = {};
  text.Length = uint8_t(p - line);
  std::memcpy(text.Text, line, text.Length);
  return text;
}

const FlagText& FlagTextOf(uint16_t flags) {
  static const auto table = [] {
    struct {
      FlagText Entries[32];
    } all;
    for (unsigned bits = 0; bits < 32; ++bits) all.Entries[bits] = MakeFlagText(bits);
    return all;
  }();
  return table.Entries[flags & 31];
}

void LogFace(LoadContext& ctx, int32_t level, uint32_t index, const Face& face, uint16_t flags) {
  char* p = LogBegin(ctx.Log, level);
  p = PutText(p, " - Face ");
  p = PutU32(p, index);
  p = PutText(p, ". A:");
  p = PutU32(p, face.A);
  p = PutText(p, " B:");
  p = PutU32(p, face.B);
  p = PutText(p, " C:");
  p = PutU32(p, face.C);
  const FlagText& text = FlagTextOf(flags);
  std::memcpy(p, text.Text, sizeof text.Text);  // fixed size; the cursor cuts it
  p += text.Length;
  LogEnd(ctx.Log, PutU32(p, flags));
}

// The file's X, Z, Y as the vertex's X, Y, Z; no mapping yet.
Vertex DecodeVertex(const uint8_t* bytes) {
  return {LoadFloat(bytes), LoadFloat(bytes + 8), LoadFloat(bytes + 4), 0.0f, 0.0f};
}

// The five flag booleans as the bytes they are in a face, EdgeAB first, for
// each value of the flag bits; the bytes after them are the first three of
// the empty material name.
constexpr size_t kFlagsAt = offsetof(Face, EdgeAB);
static_assert(offsetof(Face, EdgeBC) == kFlagsAt + 1 && offsetof(Face, EdgeCA) == kFlagsAt + 2 &&
                  offsetof(Face, WrapU) == kFlagsAt + 3 && offsetof(Face, WrapV) == kFlagsAt + 4 &&
                  offsetof(Face, MaterialName) == kFlagsAt + 5 && sizeof(bool) == 1,
              "the flag booleans stand together, right before the material name");
constexpr std::array<uint64_t, 32> kFlagBytes = [] {
  std::array<uint64_t, 32> bytes{};
  for (unsigned bits = 0; bits < 32; ++bits) {
    bytes[bits] = uint64_t((bits >> 2) & 1) | uint64_t((bits >> 1) & 1) << 8 | uint64_t(bits & 1) << 16 |
                  uint64_t((bits >> 3) & 1) << 24 | uint64_t((bits >> 4) & 1) << 32;
  }
  return bytes;
}();

// Decodes a face's corners and flags into `face`, whose material name and
// index start empty: the whole record is written with a few word stores.
void DecodeFace(const uint8_t* bytes, Face& face) {
  face = Face{};
  face.A = LoadWord(bytes);
  face.B = LoadWord(bytes + 2);
  face.C = LoadWord(bytes + 4);
  const uint64_t flags = kFlagBytes[LoadWord(bytes + 6) & 31];
  std::memcpy(reinterpret_cast<char*>(&face) + kFlagsAt, &flags, sizeof flags);
}

// Replaces the object's vertex array; the old one is released at once. When
// memory runs out the object keeps no vertices (and the load fails).
Vertex* NewVertexList(LoadContext& ctx, MeshObject& object, uint32_t count) {
  ReleaseMemory(ctx.Build, object.Vertices, sizeof(Vertex) * object.VertexCount);
  object.Vertices = NewArrayFilledByCaller<Vertex>(ctx.Build, count);  // ParseVertexList writes each whole
  object.VertexCount = object.Vertices != nullptr ? uint16_t(count) : 0;
  ctx.Build.MemoryUsed += kVertexAmount * count;
  ctx.Log.TotalVertices += count;
  return object.Vertices;
}

Face* NewFaceList(LoadContext& ctx, MeshObject& object, uint32_t count) {
  ReleaseMemory(ctx.Build, object.Faces, sizeof(Face) * object.FaceCount);
  object.Faces = NewArrayFilledByCaller<Face>(ctx.Build, count);  // ParseFaceList writes each whole
  object.FaceCount = object.Faces != nullptr ? uint16_t(count) : 0;
  ctx.Build.MemoryUsed += kFaceAmount * count;
  ctx.Log.TotalFaces += count;
  return object.Faces;
}

void LogMatrixRow(LoadContext& ctx, int32_t level, float x, float y, float z) {
  char* p = LogBegin(ctx.Log, level);
  p = PutText(p, "   | ");
  p = PutReal<5, 13>(p, x);
  *p++ = ' ';
  p = PutReal<5, 13>(p, y);
  *p++ = ' ';
  p = PutReal<5, 13>(p, z);
  LogEnd(ctx.Log, PutText(p, "  |"));
}

}  // namespace

void ParseObjectBlock(LoadContext& ctx, int32_t Level, uint32_t EndPos) {
  ctx.Editor.CurrentObjectNameLength = ReadAsciiz(ctx.Read, ctx.Editor.CurrentObjectName);
  if (LogActive(ctx.Log)) {
    char* p = LogBegin(ctx.Log, Level);
    p = PutText(p, " - Object name: ");
    LogEnd(ctx.Log, PutText(p, ctx.Editor.CurrentObjectName, ctx.Editor.CurrentObjectNameLength));
  }
  ParseChunks(ctx, Level + 2, EndPos);
}

void ParseObjectMesh(LoadContext& ctx, int32_t Level, uint32_t EndPos) {
  ctx.Editor.CurrentObject = AppendObject(ctx.Build, ctx.Editor.CurrentObject);
  if (ctx.Editor.CurrentObject == nullptr) {
    ReportDamage(ctx, Level, kTooManyObjectsWarning);
  } else {
    StoreName(ctx.Editor.CurrentObject->Name, kNameCapacity, ctx.Editor.CurrentObjectName, ctx.Editor.CurrentObjectNameLength);
  }
  ParseChunks(ctx, Level + 2, EndPos);
}

void ParseVertexList(LoadContext& ctx, int32_t Level, uint32_t) {
  uint16_t announced = ReadWord(ctx.Read);
  uint32_t present = EntriesPresent(ctx, announced, 12);
  LogFound(ctx, Level, announced, " vertexes.");
  Vertex* vertices = ctx.Editor.CurrentObject ? NewVertexList(ctx, *ctx.Editor.CurrentObject, present) : nullptr;
  const uint8_t* bytes = ReadBytes(ctx.Read, present * 12);
  if (vertices != nullptr && !LogActive(ctx.Log)) {
    for (uint32_t i = 0; i < present; ++i) vertices[i] = DecodeVertex(bytes + 12 * i);
  } else {
    for (uint32_t i = 0; i < present; ++i, bytes += 12) {
      Vertex vertex = DecodeVertex(bytes);
      if (vertices) vertices[i] = vertex;
      if (LogActive(ctx.Log)) LogVertex(ctx, Level, i, vertex);
    }
  }
  if (ctx.Editor.CurrentObject == nullptr) ReportDamage(ctx, Level, kNoObjectWarning);
  if (present < announced) ReportDamage(ctx, Level, kShortListWarning);
}

void ParseFaceList(LoadContext& ctx, int32_t Level, uint32_t EndPos) {
  uint16_t announced = ReadWord(ctx.Read);
  uint32_t present = EntriesPresent(ctx, announced, 8);
  LogFound(ctx, Level, announced, " faces.");
  Face* faces = ctx.Editor.CurrentObject ? NewFaceList(ctx, *ctx.Editor.CurrentObject, present) : nullptr;
  const uint8_t* bytes = ReadBytes(ctx.Read, present * 8);
  if (faces != nullptr && !LogActive(ctx.Log)) {
    for (uint32_t i = 0; i < present; ++i) DecodeFace(bytes + 8 * i, faces[i]);
  } else {
    Face scratch;  // faces that no mesh can hold are decoded for the log only
    for (uint32_t i = 0; i < present; ++i, bytes += 8) {
      Face& face = faces ? faces[i] : scratch;
      DecodeFace(bytes, face);
      if (LogActive(ctx.Log)) LogFace(ctx, Level, i, face, LoadWord(bytes + 6));
    }
  }
  if (ctx.Editor.CurrentObject == nullptr) ReportDamage(ctx, Level, kNoObjectWarning);
  if (present < announced) {
    // The chunk ends inside the faces: there is no room for sub-chunks.
    ReportDamage(ctx, Level, kShortListWarning);
    return;
  }
  ParseChunks(ctx, Level + 2, EndPos);
}

void ParseFaceMaterials(LoadContext& ctx, int32_t Level, uint32_t) {
  char name[kMaxAsciizLength + 1];
  uint32_t length = ReadAsciiz(ctx.Read, name);
  char stored[kNameCapacity + 1] = {};
  StoreName(stored, kNameCapacity, name, length);
  uint16_t announced = ReadWord(ctx.Read);
  if (LogActive(ctx.Log)) {
    char* p = LogBegin(ctx.Log, Level);
    p = PutText(p, " - Material name for the faces following: ");
    LogEnd(ctx.Log, PutText(p, name, length));
    p = LogBegin(ctx.Log, Level);
    p = PutText(p, " - Number of faces with this material: ");
    LogEnd(ctx.Log, PutU32(p, announced));
  }
  uint32_t present = EntriesPresent(ctx, announced, 2);
  const uint8_t* bytes = ReadBytes(ctx.Read, present * 2);
  MeshObject* object = ctx.Editor.CurrentObject;
  Face* faces = object ? object->Faces : nullptr;
  const uint32_t faceCount = object ? object->FaceCount : 0;
  const bool logged = LogActive(ctx.Log);  // read once: the name copies could alias it
  bool outside = false;
  for (uint32_t i = 0; i < present; ++i) {
    uint16_t face = LoadWord(bytes + 2 * i);
    if (face < faceCount) {
      std::memcpy(faces[face].MaterialName, stored, sizeof stored);
    } else {
      outside = true;
    }
    if (logged) {
      char* p = LogBegin(ctx.Log, Level);
      p = PutText(p, " - Face ");
      p = PutU32(p, face);
      LogEnd(ctx.Log, PutText(p, "."));
    }
  }
  if (object == nullptr) ReportDamage(ctx, Level, kNoObjectWarning);
  if (present < announced) ReportDamage(ctx, Level, kShortListWarning);
  if (outside) ReportDamage(ctx, Level, kFaceIndexBeyondWarning);
}

void ParseMappingList(LoadContext& ctx, int32_t Level, uint32_t) {
  uint16_t announced = ReadWord(ctx.Read);
  LogFound(ctx, Level, announced, " vertex mappings.");
  uint32_t present = EntriesPresent(ctx, announced, 8);
  const uint8_t* bytes = ReadBytes(ctx.Read, present * 8);
  MeshObject* object = ctx.Editor.CurrentObject;
  uint32_t stored = object == nullptr ? 0 : (present < object->VertexCount ? present : object->VertexCount);
  for (uint32_t i = 0; i < stored; ++i) {
    object->Vertices[i].U = LoadFloat(bytes + 8 * i);
    object->Vertices[i].V = LoadFloat(bytes + 8 * i + 4);
  }
  if (object == nullptr) ReportDamage(ctx, Level, kNoObjectWarning);
  if (present < announced) ReportDamage(ctx, Level, kShortListWarning);
  if (object != nullptr && present > object->VertexCount)
    ReportDamage(ctx, Level, kLongMappingWarning);
}

void ParseObjectMatrix(LoadContext& ctx, int32_t Level, uint32_t) {
  // A matrix means something only whole: a chunk too short for its twelve
  // values is neither stored nor logged (which also keeps the log of many
  // empty matrix chunks in proportion to the file).
  const uint8_t* bytes = ReadBytes(ctx.Read, 48);
  if (bytes == nullptr) return;  // the walker reports the chunk as damaged
  float f[12];
  for (int i = 0; i < 12; ++i) f[i] = LoadFloat(bytes + 4 * i);
  // The file's four triples (three axes, then the origin) with Y and Z
  // exchanged on both indices.
  const float rotation[3][3] = {{f[0], f[2], f[1]}, {f[6], f[8], f[7]}, {f[3], f[5], f[4]}};
  const Vector3 translation = {f[9], f[11], f[10]};
  if (ctx.Editor.CurrentObject != nullptr) {
    std::memcpy(ctx.Editor.CurrentObject->Rotation, rotation, sizeof rotation);
    ctx.Editor.CurrentObject->Translation = translation;
  }
  if (LogActive(ctx.Log)) {
    LogEnd(ctx.Log, PutText(LogBegin(ctx.Log, Level), " - The rotation matrix is: "));
    for (const auto& row : rotation) LogMatrixRow(ctx, Level, row[0], row[1], row[2]);
    LogEnd(ctx.Log, PutText(LogBegin(ctx.Log, Level), " - The translation matrix is:"));
    LogMatrixRow(ctx, Level, translation.X, translation.Y, translation.Z);
  }
  if (ctx.Editor.CurrentObject == nullptr) ReportDamage(ctx, Level, kNoObjectWarning);
}

void ParseObjectVisibility(LoadContext& ctx, int32_t Level, uint32_t) {
  bool visible = ReadByte(ctx.Read) == 0;
  if (ctx.Editor.CurrentObject != nullptr) ctx.Editor.CurrentObject->Visible = visible;
  if (LogActive(ctx.Log)) LogEnd(ctx.Log, PutName(LogBegin(ctx.Log, Level), visible ? " - Object is visible." : " - Object is invisible."));
  if (ctx.Editor.CurrentObject == nullptr) ReportDamage(ctx, Level, kNoObjectWarning);
}

}  // namespace meshpeek
