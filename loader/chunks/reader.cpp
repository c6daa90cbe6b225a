#include "reader.h"

#include <bit>
#include <cstring>

namespace l3ds {

void StartReading(Reader& reader, const uint8_t* buffer, uint32_t size) {
  reader = Reader{buffer, size, 0, size, false};
}

uint32_t ReadAsciiz(Reader& r, char* text) {
  uint32_t left = BytesLeft(r);
  const uint8_t* start = r.Buffer + r.Pos;
  const void* zero = left ? std::memchr(start, 0, left) : nullptr;
  uint32_t length = zero ? uint32_t(static_cast<const uint8_t*>(zero) - start) : left;
  uint32_t kept = length < kMaxAsciizLength ? length : kMaxAsciizLength;
  std::memcpy(text, start, kept);
  text[kept] = '\0';
  r.Pos += length;
  ReadByte(r);  // the terminator; past the limit this is the overrun that ends the name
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

// Four digits from two byte pairs, one store writing those that count;
// above four, the high half's digits first, then the low half's four.
char* PutLongHex(char* out, uint32_t value) {
  if (value >= 0x10000) out = PutLongHex(out, value >> 16);
  const uint32_t low = value & 0xFFFF;
  const int digits = value >= 0x10000 ? 4 : (35 - std::countl_zero(low | 1)) / 4;
  uint16_t high, last;
  std::memcpy(&high, kHexPairs.Text + 2 * (low >> 8), 2);
  std::memcpy(&last, kHexPairs.Text + 2 * (low & 0xFF), 2);
  const uint32_t text = (high | uint32_t{last} << 16) >> (8 * (4 - digits));
  std::memcpy(out, &text, sizeof text);
  return out + digits;
}

}  // namespace l3ds
