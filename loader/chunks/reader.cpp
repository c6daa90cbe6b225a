#include "reader.h"

#include <bit>
#include <cstring>

namespace l3ds {

const uint8_t* FileBuffer = nullptr;
uint32_t FileSize3DS = 0;
uint32_t ReadPos = 0;
uint32_t ReadLimit = 0;
bool ReadOverrun = false;

void StartReading(const uint8_t* buffer, uint32_t size) {
  FileBuffer = buffer;
  FileSize3DS = size;
  ReadPos = 0;
  ReadLimit = size;
  ReadOverrun = false;
}

uint32_t ReadAsciiz(char* text) {
  uint32_t left = BytesLeft();
  const uint8_t* start = FileBuffer + ReadPos;
  const void* zero = left ? std::memchr(start, 0, left) : nullptr;
  uint32_t length = zero ? uint32_t(static_cast<const uint8_t*>(zero) - start) : left;
  uint32_t kept = length < kMaxAsciizLength ? length : kMaxAsciizLength;
  std::memcpy(text, start, kept);
  text[kept] = '\0';
  ReadPos += length;
  ReadByte();  // the terminator; past the limit this is the overrun that ends the name
  if (kept == 0) {
    std::memcpy(text, "$DUMMY$", 8);
    return 7;
  }
  return kept;
}

namespace {

// "00" to "FF": the two hexadecimal digits of every byte value.
struct HexPairs {
  char Text[2 * 256];
};
constexpr HexPairs kHexPairs = [] {
  HexPairs pairs{};
  for (int i = 0; i < 256; ++i) {
    pairs.Text[2 * i] = "0123456789ABCDEF"[i >> 4];
    pairs.Text[2 * i + 1] = "0123456789ABCDEF"[i & 15];
  }
  return pairs;
}();

}  // namespace

// Up to four digits (chunk identifiers) from two byte pairs; more as eight
// nibbles spread over the bytes of a word and turned into characters in all
// lanes at once. One store writes the digits that count.
char* PutLongHex(char* out, uint32_t value) {
  const int digits = (35 - std::countl_zero(value | 1)) / 4;
  if (value < 0x10000) {
    uint16_t high, low;
    std::memcpy(&high, kHexPairs.Text + 2 * (value >> 8), 2);
    std::memcpy(&low, kHexPairs.Text + 2 * (value & 0xFF), 2);
    const uint32_t text = (high | uint32_t{low} << 16) >> (8 * (4 - digits));
    std::memcpy(out, &text, sizeof text);
    return out + digits;
  }
  uint64_t x = value;
  x = (x | x << 16) & 0x0000FFFF0000FFFFULL;
  x = (x | x << 8) & 0x00FF00FF00FF00FFULL;
  x = (x | x << 4) & 0x0F0F0F0F0F0F0F0FULL;  // nibble i in byte i
  const uint64_t letters = ((x + 0x0606060606060606ULL) >> 4) & 0x0101010101010101ULL;  // nibbles 10 to 15
  x = __builtin_bswap64(x + 0x3030303030303030ULL + letters * ('A' - '0' - 10));   // reading order
  x >>= 8 * (8 - digits);
  std::memcpy(out, &x, sizeof x);
  return out + digits;
}

}  // namespace l3ds
