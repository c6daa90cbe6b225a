// The object block and the mesh chunks that fill the latest mesh object.
#include <array>
#include <cstddef>
#include <cstring>

#include "../chunks/reader.h"
#include "../chunks/walker.h"
#include "../front/log.h"
#include "../scene/build.h"
#include "editor_chunks.h"
#include "editor_state.h"

namespace l3ds {

namespace {

// Entries of `size` bytes that lie wholly inside the chunk, up to `announced`.
uint32_t EntriesPresent(uint16_t announced, uint32_t size) {
  uint32_t room = BytesLeft() / size;
  return announced < room ? announced : room;
}

void LogFound(int32_t level, uint16_t count, const char* what) {
  if (!LogActive()) return;
  char* p = LogBegin(level);
  p = PutText(p, " - Found ");
  p = PutU32(p, count);
  LogEnd(PutName(p, what));
}

void LogVertex(int32_t level, uint32_t index, const Vertex& vertex) {
  char* p = LogBegin(level);
  p = PutText(p, " - Vertex ");
  p = PutU32(p, index);
  p = PutText(p, ". X:");
  p = PutReal<3>(p, vertex.X);
  p = PutText(p, " Y:");
  p = PutReal<3>(p, vertex.Y);
  p = PutText(p, " Z:");
  LogEnd(PutReal<3>(p, vertex.Z));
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

void LogFace(int32_t level, uint32_t index, const Face& face, uint16_t flags) {
  char* p = LogBegin(level);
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
  LogEnd(PutU32(p, flags));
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

// Replaces the object's vertex array; the old one is released at once.
Vertex* NewVertexList(MeshObject& object, uint32_t count) {
  ReleaseMemory(object.Vertices, sizeof(Vertex) * object.VertexCount);
  object.Vertices = NewArrayFilledByCaller<Vertex>(count);  // ParseVertexList writes each whole
  object.VertexCount = uint16_t(count);
  MemoryUsed += kVertexAmount * count;
  TotalVertices += count;
  return object.Vertices;
}

Face* NewFaceList(MeshObject& object, uint32_t count) {
  ReleaseMemory(object.Faces, sizeof(Face) * object.FaceCount);
  object.Faces = NewArrayFilledByCaller<Face>(count);  // ParseFaceList writes each whole
  object.FaceCount = uint16_t(count);
  MemoryUsed += kFaceAmount * count;
  TotalFaces += count;
  return object.Faces;
}

void LogMatrixRow(int32_t level, float x, float y, float z) {
  char* p = LogBegin(level);
  p = PutText(p, "   | ");
  p = PutReal<5, 13>(p, x);
  *p++ = ' ';
  p = PutReal<5, 13>(p, y);
  *p++ = ' ';
  p = PutReal<5, 13>(p, z);
  LogEnd(PutText(p, "  |"));
}

}  // namespace

void ParseObjectBlock(int32_t Level, uint32_t EndPos) {
  CurrentObjectNameLength = ReadAsciiz(CurrentObjectName);
  if (LogActive()) {
    char* p = LogBegin(Level);
    p = PutText(p, " - Object name: ");
    LogEnd(PutText(p, CurrentObjectName, CurrentObjectNameLength));
  }
  ParseChunks(Level + 2, EndPos);
}

void ParseObjectMesh(int32_t Level, uint32_t EndPos) {
  CurrentObject = AppendObject(CurrentObject);
  if (CurrentObject == nullptr) {
    ReportDamage(Level, "Too many objects; this one is not kept.");
  } else {
    StoreName(CurrentObject->Name, kNameCapacity, CurrentObjectName, CurrentObjectNameLength);
  }
  ParseChunks(Level + 2, EndPos);
}

void ParseVertexList(int32_t Level, uint32_t) {
  uint16_t announced = ReadWord();
  uint32_t present = EntriesPresent(announced, 12);
  LogFound(Level, announced, " vertexes.");
  Vertex* vertices = CurrentObject ? NewVertexList(*CurrentObject, present) : nullptr;
  const uint8_t* bytes = ReadBytes(present * 12);
  if (vertices != nullptr && !LogActive()) {
    for (uint32_t i = 0; i < present; ++i) vertices[i] = DecodeVertex(bytes + 12 * i);
  } else {
    for (uint32_t i = 0; i < present; ++i, bytes += 12) {
      Vertex vertex = DecodeVertex(bytes);
      if (vertices) vertices[i] = vertex;
      if (LogActive()) LogVertex(Level, i, vertex);
    }
  }
  if (CurrentObject == nullptr) ReportDamage(Level, kNoObjectWarning);
  if (present < announced) ReportDamage(Level, kShortListWarning);
}

void ParseFaceList(int32_t Level, uint32_t EndPos) {
  uint16_t announced = ReadWord();
  uint32_t present = EntriesPresent(announced, 8);
  LogFound(Level, announced, " faces.");
  Face* faces = CurrentObject ? NewFaceList(*CurrentObject, present) : nullptr;
  const uint8_t* bytes = ReadBytes(present * 8);
  if (faces != nullptr && !LogActive()) {
    for (uint32_t i = 0; i < present; ++i) DecodeFace(bytes + 8 * i, faces[i]);
  } else {
    Face scratch;  // faces that no mesh can hold are decoded for the log only
    for (uint32_t i = 0; i < present; ++i, bytes += 8) {
      Face& face = faces ? faces[i] : scratch;
      DecodeFace(bytes, face);
      if (LogActive()) LogFace(Level, i, face, LoadWord(bytes + 6));
    }
  }
  if (CurrentObject == nullptr) ReportDamage(Level, kNoObjectWarning);
  if (present < announced) {
    // The chunk ends inside the faces: there is no room for sub-chunks.
    ReportDamage(Level, kShortListWarning);
    return;
  }
  ParseChunks(Level + 2, EndPos);
}

void ParseFaceMaterials(int32_t Level, uint32_t) {
  char name[kMaxAsciizLength + 1];
  uint32_t length = ReadAsciiz(name);
  char stored[kNameCapacity + 1] = {};
  StoreName(stored, kNameCapacity, name, length);
  uint16_t announced = ReadWord();
  if (LogActive()) {
    char* p = LogBegin(Level);
    p = PutText(p, " - Material name for the faces following: ");
    LogEnd(PutText(p, name, length));
    p = LogBegin(Level);
    p = PutText(p, " - Number of faces with this material: ");
    LogEnd(PutU32(p, announced));
  }
  uint32_t present = EntriesPresent(announced, 2);
  const uint8_t* bytes = ReadBytes(present * 2);
  MeshObject* object = CurrentObject;
  bool outside = false;
  for (uint32_t i = 0; i < present; ++i) {
    uint16_t face = LoadWord(bytes + 2 * i);
    if (object && face < object->FaceCount) {
      std::memcpy(object->Faces[face].MaterialName, stored, sizeof stored);
    } else {
      outside = true;
    }
    if (LogActive()) {
      char* p = LogBegin(Level);
      p = PutText(p, " - Face ");
      p = PutU32(p, face);
      LogEnd(PutText(p, "."));
    }
  }
  if (object == nullptr) ReportDamage(Level, kNoObjectWarning);
  if (present < announced) ReportDamage(Level, kShortListWarning);
  if (outside) ReportDamage(Level, "Face index beyond the face list; it names no face.");
}

void ParseMappingList(int32_t Level, uint32_t) {
  uint16_t announced = ReadWord();
  LogFound(Level, announced, " vertex mappings.");
  uint32_t present = EntriesPresent(announced, 8);
  const uint8_t* bytes = ReadBytes(present * 8);
  MeshObject* object = CurrentObject;
  uint32_t stored = object == nullptr ? 0 : (present < object->VertexCount ? present : object->VertexCount);
  for (uint32_t i = 0; i < stored; ++i) {
    object->Vertices[i].U = LoadFloat(bytes + 8 * i);
    object->Vertices[i].V = LoadFloat(bytes + 8 * i + 4);
  }
  if (object == nullptr) ReportDamage(Level, kNoObjectWarning);
  if (present < announced) ReportDamage(Level, kShortListWarning);
  if (object != nullptr && present > object->VertexCount)
    ReportDamage(Level, "Mapping list longer than the vertex list.");
}

void ParseObjectMatrix(int32_t Level, uint32_t) {
  // A matrix means something only whole: a chunk too short for its twelve
  // values is neither stored nor logged (which also keeps the log of many
  // empty matrix chunks in proportion to the file).
  const uint8_t* bytes = ReadBytes(48);
  if (bytes == nullptr) return;  // the walker reports the chunk as damaged
  float f[12];
  for (int i = 0; i < 12; ++i) f[i] = LoadFloat(bytes + 4 * i);
  // The file's four triples (three axes, then the origin) with Y and Z
  // exchanged on both indices.
  const float rotation[3][3] = {{f[0], f[2], f[1]}, {f[6], f[8], f[7]}, {f[3], f[5], f[4]}};
  const Vector3 translation = {f[9], f[11], f[10]};
  if (CurrentObject != nullptr) {
    std::memcpy(CurrentObject->Rotation, rotation, sizeof rotation);
    CurrentObject->Translation = translation;
  }
  if (LogActive()) {
    LogEnd(PutText(LogBegin(Level), " - The rotation matrix is: "));
    for (const auto& row : rotation) LogMatrixRow(Level, row[0], row[1], row[2]);
    LogEnd(PutText(LogBegin(Level), " - The translation matrix is:"));
    LogMatrixRow(Level, translation.X, translation.Y, translation.Z);
  }
  if (CurrentObject == nullptr) ReportDamage(Level, kNoObjectWarning);
}

void ParseObjectVisibility(int32_t Level, uint32_t) {
  bool visible = ReadByte() == 0;
  if (CurrentObject != nullptr) CurrentObject->Visible = visible;
  if (LogActive()) LogEnd(PutName(LogBegin(Level), visible ? " - Object is visible." : " - Object is invisible."));
  if (CurrentObject == nullptr) ReportDamage(Level, kNoObjectWarning);
}

}  // namespace l3ds
