// The chunk emitter: a growing file image with the chunks still open, whose
// lengths are filled in when they are closed.
//
// Contract: once a write fails (the memory limit, the heap, a file of 4 GiB
// or more) every later write is a no-op and Error tells why; the image is
// then not to be used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "meshpeek/save3ds.h"
#include "meshpeek/scene3ds.h"

namespace meshpeek::write {

struct ChunkEmitter {
  std::vector<uint8_t> Bytes;  // the image in Bytes[0, Used); the rest is room, cut off by FinishImage
  size_t Used = 0;
  std::vector<size_t> Open;  // header offsets of the chunks not yet closed, outermost first
  uint64_t MemoryLimit = 0;  // SaveOptions::MemoryLimit: bytes of image the heap may hold; 0 for none
  uint32_t Error = kSaveOk;
};

// Cuts the image to the bytes written (after the last chunk is closed).
void FinishImage(ChunkEmitter& out);

// Opens a chunk: its identifier and a length to be filled in by EndChunk.
void BeginChunk(ChunkEmitter& out, uint16_t id);
// Closes the chunk opened last: its length counts its header and all written since.
void EndChunk(ChunkEmitter& out);

void PutU8(ChunkEmitter& out, uint8_t value);
void PutU16(ChunkEmitter& out, uint16_t value);
void PutU32(ChunkEmitter& out, uint32_t value);
void PutF32(ChunkEmitter& out, float value);  // the float's bits as they are (NaN, -0.0 kept)
void PutRaw(ChunkEmitter& out, const void* bytes, size_t count);
// The text's bytes and a terminating zero.
void PutText(ChunkEmitter& out, std::string_view text);
// A triple of the scene's convention in the file's order: X, then Z, then Y.
void PutTriple(ChunkEmitter& out, const Vector3& v);

// A chunk without payload (a flag).
inline void PutFlagChunk(ChunkEmitter& out, uint16_t id) {
  BeginChunk(out, id);
  EndChunk(out);
}

}  // namespace meshpeek::write
