#include "emitter.h"

#include <cstring>
#include <new>

namespace meshpeek::write {

namespace {

constexpr uint64_t kMostFileBytes = UINT32_MAX;  // a chunk's length is 32 bits, the file's main chunk included

// Room for `count` more bytes, growing by doubling within the limit; false
// (with Error set) when there is none.
bool MakeRoom(ChunkEmitter& out, size_t count) {
  if (out.Error != kSaveOk) return false;
  const uint64_t wanted = uint64_t(out.Used) + count;
  if (wanted <= out.Bytes.size()) [[likely]] return true;
  if (wanted > kMostFileBytes) {
    out.Error = kSaveTooBig;
    return false;
  }
  uint64_t grown = out.Bytes.size() < 4096 ? 4096 : 2 * uint64_t(out.Bytes.size());
  if (grown < wanted) grown = wanted;
  if (out.MemoryLimit != 0 && grown > out.MemoryLimit) grown = out.MemoryLimit;
  if (grown < wanted) {
    out.Error = kSaveNoMemory;
    return false;
  }
  try {
    out.Bytes.resize(size_t(grown));
  } catch (const std::bad_alloc&) {  // the heap's refusal is an answer of the save, not a crash
    out.Error = kSaveNoMemory;
    return false;
  }
  return true;
}

// One value's bytes, least significant first, with one check of the room
// (the image grows by a value at a time: this is the writer's inner loop).
void PutLittleEndian(ChunkEmitter& out, uint32_t value, int bytes) {
  if (!MakeRoom(out, size_t(bytes))) return;
  uint8_t* at = out.Bytes.data() + out.Used;
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
  out.Used += size_t(bytes);
}

}  // namespace

void FinishImage(ChunkEmitter& out) {
  if (out.Error == kSaveOk) out.Bytes.resize(out.Used);
}

void BeginChunk(ChunkEmitter& out, uint16_t id) {
  if (!MakeRoom(out, 6)) return;
  try {
    out.Open.push_back(out.Used);
  } catch (const std::bad_alloc&) {
    out.Error = kSaveNoMemory;
    return;
  }
  PutU16(out, id);
  PutU32(out, 0);
}

void EndChunk(ChunkEmitter& out) {
  if (out.Error != kSaveOk || out.Open.empty()) return;
  const size_t start = out.Open.back();
  out.Open.pop_back();
  const uint32_t length = uint32_t(out.Used - start);
  for (int i = 0; i < 4; ++i) out.Bytes[start + 2 + size_t(i)] = uint8_t(length >> (8 * i));
}

void PutU8(ChunkEmitter& out, uint8_t value) { PutLittleEndian(out, value, 1); }
void PutU16(ChunkEmitter& out, uint16_t value) { PutLittleEndian(out, value, 2); }
void PutU32(ChunkEmitter& out, uint32_t value) { PutLittleEndian(out, value, 4); }

void PutF32(ChunkEmitter& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PutLittleEndian(out, bits, 4);
}

void PutRaw(ChunkEmitter& out, const void* bytes, size_t count) {
  if (count == 0 || !MakeRoom(out, count)) return;
  std::memcpy(out.Bytes.data() + out.Used, bytes, count);
  out.Used += count;
}

void PutText(ChunkEmitter& out, std::string_view text) {
  PutRaw(out, text.data(), text.size());
  PutU8(out, 0);
}

void PutTriple(ChunkEmitter& out, const Vector3& v) {
  PutF32(out, v.X);
  PutF32(out, v.Z);
  PutF32(out, v.Y);
}

}  // namespace meshpeek::write
