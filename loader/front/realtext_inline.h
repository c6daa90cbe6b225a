// The formatter's most frequent case written inline for the log's lines: a
// single with a fixed number of decimals and no field width. It gives the
// same text as FormatReal(out, value, decimals), and hands every value it
// does not cover to FormatReal.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "realtext.h"

namespace l3ds {
namespace digits {

// The four decimal digits of v < 10^4 as characters, the leading digit in
// the lowest byte, so that a little-endian store writes them in reading
// order. Pairs go to 16-bit lanes, then digits to bytes; each multiply-shift
// divides every lane at once, exactly for lanes below 10^4 and below 10^2.
[[gnu::always_inline]] inline std::uint32_t FourDigits(std::uint32_t v) {
  const std::uint32_t hundreds = (v * 10486) >> 20;
  std::uint32_t x = hundreds | (v - hundreds * 100) << 16;
  const std::uint32_t tens = ((x * 103) >> 10) & 0x000F000F;
  x = tens | (x - tens * 10) << 8;
  return x | 0x30303030;
}

// The same for the eight digits of v < 10^8, halves in 32-bit lanes first.
[[gnu::always_inline]] inline std::uint64_t EightDigits(std::uint32_t v) {
  std::uint64_t x = v / 10000 | std::uint64_t{v % 10000} << 32;
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
  x = hundreds | (x - hundreds * 100) << 16;
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;
  x = tens | (x - tens * 10) << 8;
  return x | 0x3030303030303030ULL;
}

constexpr std::uint32_t kPowers[10] = {1,      10,      100,      1000,      10000,
                                       100000, 1000000, 10000000, 100000000, 1000000000};

// Decimal digits of v, 1 for zero: the bit length gives the count to within
// one (1233/4096 is just above log10(2)), one table look-up settles it.
[[gnu::always_inline]] inline int Count(std::uint32_t v) {
  const int bits = 32 - std::countl_zero(v | 1);
  const int guess = (bits * 1233) >> 12;
  return guess + int((v | 1) >= kPowers[guess]);
}

template <typename Word>
[[gnu::always_inline]] inline void Store(char* at, Word word) {
  std::memcpy(at, &word, sizeof word);
}

}  // namespace digits

// FormatReal(out, value, decimals) for 1 <= decimals <= 7. Covered inline:
// a normal single m * 2^-s with 1 <= s <= 63 whose integer part has at most
// 10 - decimals digits (the tenth significant digit then lies past the last
// place) and whose rounding does not carry into the integer part. Up to 7
// bytes past the text may be overwritten; `out` has kMaxSingleText bytes.
template <int decimals>
[[gnu::always_inline]] inline char* FormatRealFixed(char* out, float value) {
  static_assert(decimals >= 1 && decimals <= 7, "places must fit the word of eight digits");
  constexpr std::uint32_t kScale = digits::kPowers[decimals];
  // With 3 places or fewer the integer and the places share one word of
  // eight digits; with more, the integer part has a word of four.
  constexpr int kMaxIntegerDigits = decimals <= 3 ? 8 - decimals : 10 - decimals < 4 ? 10 - decimals : 4;
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const std::uint32_t field = (bits >> 23) & 0xFF;
  if (field - 87 > 62) return FormatReal(out, value, decimals);  // s = 150 - field outside 1..63
  const int s = 150 - int(field);
  const std::uint64_t m = (bits & 0x7FFFFF) | 0x800000;
  const auto integer = std::uint32_t(m >> s);
  if (integer >= digits::kPowers[kMaxIntegerDigits]) return FormatReal(out, value, decimals);
  const std::uint64_t fraction = m & ((std::uint64_t{1} << s) - 1);
  const auto places = std::uint32_t((fraction * kScale + (std::uint64_t{1} << (s - 1))) >> s);
  if (places == kScale) return FormatReal(out, value, decimals);  // carries into the integer part
  *out = '-';
  char* const text = out + (bits >> 31);  // a positive value's first digit overwrites the '-'
  const int count = digits::Count(integer);
  if constexpr (decimals <= 3) {
    // All digits in one word; the integer's are moved to the front, the
    // point and the places stored behind them.
    const std::uint64_t word = digits::EightDigits(integer * kScale + places);
    digits::Store(text, word >> (8 * (8 - decimals - count)));
    const std::uint32_t point = '.' | std::uint32_t(word >> (8 * (8 - decimals))) << 8;
    digits::Store(text + count, point);
  } else {
    digits::Store(text, digits::FourDigits(integer) >> (8 * (4 - count)));
    const std::uint64_t word = digits::EightDigits(places) >> (8 * (7 - decimals));
    digits::Store(text + count, (word & ~std::uint64_t{0xFF}) | '.');  // the leading '0' becomes the point
  }
  return text + count + 1 + decimals;
}

}  // namespace l3ds
