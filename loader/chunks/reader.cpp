#include "reader.h"

#include <bit>
#include <cstring>

namespace meshpeek {

void StartReading(Reader& reader, const uint8_t* buffer, uint32_t size) {
  reader = Reader{buffer, size, 0, size, false};
}

namespace {

// Whether a word holds a zero byte, as the lowest set bit of the result: the
// flag of a byte above the first zero may be false, that of the first never.
uint64_t ZeroBytes(uint64_t word) {
  return (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
}

}  // namespace

// Most names end within their first two or three words: they are scanned and
// copied a word at a time while a whole word lies before the limit and fits
// the text; the last bytes of a chunk byte by byte, a long name by memchr.
uint32_t ReadAsciiz(Reader& r, char* text) {
  const uint32_t left = BytesLeft(r);
  const uint8_t* start = r.Buffer + r.Pos;
  uint32_t length = 0;  // bytes before the terminator, or before the limit without one
  for (;;) {
    if (left - length < 8 || length + 8 > kMaxAsciizLength) {
      uint32_t end = length;
      if (left - length < 8) {
        while (end < left && start[end] != 0) ++end;  // a name that ends its chunk
      } else {
        const void* zero = std::memchr(start + length, 0, left - length);
        end = zero ? uint32_t(static_cast<const uint8_t*>(zero) - start) : left;
      }
      if (end > length && length < kMaxAsciizLength) {
        std::memcpy(text + length, start + length, (end < kMaxAsciizLength ? end : kMaxAsciizLength) - length);
      }
      length = end;
      break;
    }
    uint64_t word;
    std::memcpy(&word, start + length, sizeof word);
    std::memcpy(text + length, &word, sizeof word);  // within the text: length + 8 <= 255
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);  // the first byte lowest, as the scan wants it
#endif
    if (uint64_t zeros = ZeroBytes(word)) {
      length += uint32_t(__builtin_ctzll(zeros)) / 8;
      break;
    }
    length += 8;
  }
  uint32_t kept = length < kMaxAsciizLength ? length : kMaxAsciizLength;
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

}  // namespace meshpeek
