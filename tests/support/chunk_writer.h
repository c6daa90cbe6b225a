// Builds .3DS files for tests from a readable description of the chunk tree:
//
//   auto file = File({C(0x4D4D, {C(0x3D3D, {C(0x4000, Bytes().Str("Box"), {...})})})});
//
// Lengths are computed from the contents unless a chunk says otherwise
// (`.Length(n)`), so hostile files are as easy to write as good ones.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace test3ds {

struct Bytes {
  std::vector<uint8_t> Data;

  Bytes& U8(uint8_t v) {
    Data.push_back(v);
    return *this;
  }
  Bytes& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
  Bytes& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
  Bytes& F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
  }
  Bytes& F32Bits(uint32_t bits) { return U32(bits); }
  // The text and its terminating zero.
  Bytes& Str(const std::string& text) { return Raw(text).U8(0); }
  // The text without a terminator.
  Bytes& Raw(const std::string& text) {
    Data.insert(Data.end(), text.begin(), text.end());
    return *this;
  }
  Bytes& Fill(size_t count, uint8_t value) {
    Data.insert(Data.end(), count, value);
    return *this;
  }
};

struct Chunk {
  uint16_t Id = 0;
  std::vector<uint8_t> Payload;    // written right after the header
  std::vector<Chunk> Children;     // written after the payload
  std::optional<uint32_t> Length;  // overrides the computed length

  Chunk& SetLength(uint32_t length) {
    Length = length;
    return *this;
  }
};

inline Chunk C(uint16_t id, std::vector<Chunk> children = {}) { return Chunk{id, {}, std::move(children), {}}; }
inline Chunk C(uint16_t id, const Bytes& payload, std::vector<Chunk> children = {}) {
  return Chunk{id, payload.Data, std::move(children), {}};
}
// A chunk whose header states `length`, whatever it holds.
inline Chunk WithLength(Chunk chunk, uint32_t length) {
  chunk.Length = length;
  return chunk;
}

inline void Append(std::vector<uint8_t>& out, const Chunk& chunk) {
  size_t start = out.size();
  Bytes header;
  header.U16(chunk.Id).U32(0);
  out.insert(out.end(), header.Data.begin(), header.Data.end());
  out.insert(out.end(), chunk.Payload.begin(), chunk.Payload.end());
  for (const Chunk& child : chunk.Children) Append(out, child);
  uint32_t length = chunk.Length ? *chunk.Length : uint32_t(out.size() - start);
  for (int i = 0; i < 4; ++i) out[start + 2 + i] = uint8_t(length >> (8 * i));
}

// The file image of `chunks`, one after another, followed by `tail`.
inline std::vector<uint8_t> File(const std::vector<Chunk>& chunks, const Bytes& tail = {}) {
  std::vector<uint8_t> out;
  for (const Chunk& chunk : chunks) Append(out, chunk);
  out.insert(out.end(), tail.Data.begin(), tail.Data.end());
  return out;
}

// Common chunk identifiers, by the names the log gives them.
enum : uint16_t {
  kFloatColor = 0x0010,
  kByteColor = 0x0011,
  kWordValue = 0x0030,
  kBackgroundColor = 0x1200,
  kAmbientColor = 0x2100,
  kEditor = 0x3D3D,
  kObjectBlock = 0x4000,
  kObjectMesh = 0x4100,
  kVertexList = 0x4110,
  kFaceList = 0x4120,
  kFacesMappingList = 0x4130,
  kMappingList = 0x4140,
  kObjectMatrix = 0x4160,
  kObjectVisibility = 0x4165,
  kLight = 0x4600,
  kCamera = 0x4700,
  kMain = 0x4D4D,
  kMaterialName = 0xA000,
  kMaterialAmbient = 0xA010,
  kTextureData = 0xA200,
  kTextureFile = 0xA300,
  kMaterialBlock = 0xAFFF,
  kKeyframer = 0xB000,
  kObjectTrack = 0xB002,
  kCameraTrack = 0xB003,
  kCameraTargetTrack = 0xB004,
  kSpotlightTrack = 0xB005,
  kSpotlightTargetTrack = 0xB006,
  kOmnilightTrack = 0xB007,
  kFramesInfo = 0xB008,
  kTrackName = 0xB010,
  kTrackPivot = 0xB013,
  kPositionKeys = 0xB020,
  kRotationKeys = 0xB021,
  kScaleKeys = 0xB022,
  kFovKeys = 0xB023,
  kRollKeys = 0xB024,
  kMorphKeys = 0xB026,
  kHideKeys = 0xB029,
  kTrackNumber = 0xB030,
};

}  // namespace test3ds
