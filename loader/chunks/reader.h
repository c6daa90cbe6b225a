// Taking little-endian values and names out of the file image.
//
// Safety contract: no read leaves the buffer, nor passes Reader::Limit, the
// end of the chunk being handled. A read that would pass it yields 0 (a name
// ends there), leaves Pos at the limit and sets Overrun, which the walker
// reports as damage of that chunk.
#pragma once

#include <cstdint>
#include <cstring>

namespace meshpeek {

// Longest name ReadAsciiz delivers; further bytes are consumed but dropped.
constexpr uint32_t kMaxAsciizLength = 255;

// The reading state of one load.
struct Reader {
  const uint8_t* Buffer;  // the file image
  uint32_t Size;          // its size in bytes
  uint32_t Pos;           // offset of the next byte to read
  uint32_t Limit;         // reads stop here; never beyond Size
  bool Overrun;           // a read tried to pass Limit
};

// Points `reader` at a new file image: Pos 0, limit at its end.
void StartReading(Reader& reader, const uint8_t* buffer, uint32_t size);

// Bytes left before the limit (0 when Pos stands at or past it).
inline uint32_t BytesLeft(const Reader& r) { return r.Pos < r.Limit ? r.Limit - r.Pos : 0; }

// The `count` bytes at Pos, consumed; nullptr (with the overrun rule) when
// fewer are left.
inline const uint8_t* ReadBytes(Reader& r, uint32_t count) {
  if (count > BytesLeft(r)) {
    if (r.Pos < r.Limit) r.Pos = r.Limit;
    r.Overrun = true;
    return nullptr;
  }
  const uint8_t* bytes = r.Buffer + r.Pos;
  r.Pos += count;
  return bytes;
}

inline uint16_t LoadWord(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LoadDword(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline float LoadFloat(const uint8_t* p) {
  uint32_t bits = LoadDword(p);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline uint8_t ReadByte(Reader& r) {
  const uint8_t* p = ReadBytes(r, 1);
  return p ? p[0] : 0;
}
inline uint16_t ReadWord(Reader& r) {
  const uint8_t* p = ReadBytes(r, 2);
  return p ? LoadWord(p) : 0;
}
inline uint32_t ReadDword(Reader& r) {
  const uint8_t* p = ReadBytes(r, 4);
  return p ? LoadDword(p) : 0;
}
// The four bytes taken bit for bit as an IEEE single.
inline float ReadFloat(Reader& r) {
  const uint8_t* p = ReadBytes(r, 4);
  return p ? LoadFloat(p) : 0.0f;
}

// Reads a zero-terminated name into `text` (room for kMaxAsciizLength + 1
// bytes), zero-terminated, and returns its length. Bytes past the 255th are
// consumed but dropped; an empty name reads as "$DUMMY$".
uint32_t ReadAsciiz(Reader& r, char* text);

// Writes `value` in upper-case hexadecimal without leading zeros ("0" for 0)
// and returns one past the last digit. One digit, the usual flag, takes no
// call. Contract: `out` has 8 bytes of room, which one store may fill.
char* PutLongHex(char* out, uint32_t value);
inline char* HexStr(char* out, uint32_t value) {
  if (value < 16) {
    *out = "0123456789ABCDEF"[value];
    return out + 1;
  }
  return PutLongHex(out, value);
}

}  // namespace meshpeek
