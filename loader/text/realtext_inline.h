// The formatter's most frequent cases written inline for the log's lines: a
// single with a fixed number of decimals and field width, an extended with a
// fixed number of decimals. They give the same text as FormatReal and
// FormatExtended, and hand every value they do not cover to them. The digit
// tables here also write the log's integers.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "realtext.h"
#include "wide.h"

namespace meshpeek {
namespace digits {

// "0000" to "9999": the four digits of every number below 10^4, in order,
// so that four digits are one load. Read as a little-endian word, a quad has
// its leading digit in the lowest byte, so that a store writes the digits in
// reading order, and shifting the word right drops leading digits.
struct DigitQuads {
  char Text[4 * 10000];
};
// The digits of every number below 10^4 without leading zeros, in the low
// bytes of a word, and how many they are: a number's text is two loads.
struct NumberTexts {
  std::uint32_t Text[10000];
  std::uint8_t Length[10000];
};

constexpr void PutDigitQuads(DigitQuads& quads) {
  for (int i = 0; i < 10000; ++i) {
    quads.Text[4 * i] = char('0' + i / 1000);
    quads.Text[4 * i + 1] = char('0' + i / 100 % 10);
    quads.Text[4 * i + 2] = char('0' + i / 10 % 10);
    quads.Text[4 * i + 3] = char('0' + i % 10);
  }
}
constexpr void PutNumberTexts(NumberTexts& texts) {
  for (int i = 0; i < 10000; ++i) {
    const int length = i < 10 ? 1 : i < 100 ? 2 : i < 1000 ? 3 : 4;
    std::uint32_t text = 0;
    for (int k = 0, rest = i; k < length; ++k, rest /= 10)
      text |= std::uint32_t('0' + rest % 10) << (8 * (length - 1 - k));
    texts.Text[i] = text;
    texts.Length[i] = std::uint8_t(length);
  }
}

#if defined(MESHPEEK_DIGIT_TABLES_AT_START)
// A download carries every byte of its data: where that counts (the
// WebAssembly module) the tables are made when the program starts, by the
// same functions, instead of being carried in it (realtext_tables.cpp).
const DigitQuads& MadeDigitQuads();
const NumberTexts& MadeNumberTexts();
inline const DigitQuads& kDigitQuads = MadeDigitQuads();
inline const NumberTexts& kNumberTexts = MadeNumberTexts();
#else
constexpr DigitQuads MakeDigitQuads() {
  DigitQuads quads{};
  PutDigitQuads(quads);
  return quads;
}
constexpr NumberTexts MakeNumberTexts() {
  NumberTexts texts{};
  PutNumberTexts(texts);
  return texts;
}
inline constexpr DigitQuads kDigitQuads = MakeDigitQuads();
inline constexpr NumberTexts kNumberTexts = MakeNumberTexts();
#endif

// The four digits of v < 10^4 as a word.
[[gnu::always_inline]] inline std::uint32_t QuadOf(std::uint32_t v) {
  std::uint32_t quad;
  std::memcpy(&quad, kDigitQuads.Text + 4 * v, sizeof quad);
  return quad;
}

// v / 10^4 by a multiply and a shift, exact below 4.9e8.
[[gnu::always_inline]] inline std::uint32_t DivideBy10000(std::uint32_t v) {
  return std::uint32_t((std::uint64_t{v} * 109951163) >> 40);
}

// The eight digits of v < 10^8 as a word, the leading four in its low half.
[[gnu::always_inline]] inline std::uint64_t OctetOf(std::uint32_t v) {
  const std::uint32_t high = DivideBy10000(v);
  return QuadOf(high) | std::uint64_t{QuadOf(v - high * 10000)} << 32;
}

constexpr std::uint32_t kPowers[10] = {1,      10,      100,      1000,      10000,
                                       100000, 1000000, 10000000, 100000000, 1000000000};

// The '0' characters in front of the first of the `length` digits of a
// digit word that counts (the last digit always counts).
template <typename Word>
[[gnu::always_inline]] inline int LeadingZeros(Word word, int length) {
  constexpr Word kZeros = Word(0x3030303030303030ULL);
  return std::countr_zero(Word(word ^ kZeros) | Word(Word{1} << (8 * (length - 1)))) >> 3;
}

template <typename Word>
[[gnu::always_inline]] inline void Store(char* at, Word word) {
  std::memcpy(at, &word, sizeof word);
}

// The point and `decimals` (4 to 7) places at `at`: the last four places are
// one quad, those before them a digit, a pair or a quad whose leading '0'
// becomes the point. Up to 7 bytes past them may be overwritten.
[[gnu::always_inline]] inline void StorePoint(char* at, std::uint32_t places, int decimals) {
  const std::uint32_t high = DivideBy10000(places);
  const std::uint32_t low = QuadOf(places - high * 10000);
  switch (decimals) {
    case 4:
      *at = '.';
      Store(at + 1, low);
      return;
    case 5:
      at[0] = '.';
      at[1] = char('0' + high);
      Store(at + 2, low);
      return;
    case 6:
      *at = '.';
      std::memcpy(at + 1, kDigitPairs + 2 * high, 2);
      Store(at + 3, low);
      return;
    default:
      Store(at, (QuadOf(high) & ~0xFFu) | '.');
      Store(at + 4, low);
      return;
  }
}

// An integer part below 10^4 and `decimals` (4 to 7) places at `text`; up to
// 7 bytes past them overwritten.
[[gnu::always_inline]] inline char* WriteIntegerAndPlaces(char* text, std::uint32_t integer, std::uint32_t places,
                                                          int decimals) {
  const int count = kNumberTexts.Length[integer];
  Store(text, kNumberTexts.Text[integer]);
  StorePoint(text + count, places, decimals);
  return text + count + 1 + decimals;
}

// The text of FormatReal(out, value, decimals), 1 <= decimals <= 7, for the
// values covered inline; nullptr, with bytes at `out` changed, for the others.
// Covered: a normal single m * 2^-s with 1 <= s <= 63 that has few enough
// digits for the tenth significant one to lie past the last place: at most 8
// digits in all with up to 3 places, else an integer part of at most 4 digits
// (3 for 7 places) whose rounding does not carry into the integer part. Up to
// 7 bytes past the text may be overwritten.
template <int decimals>
[[gnu::always_inline]] inline char* TryFixed(char* out, float value) {
  static_assert(decimals >= 1 && decimals <= 7, "places must fit the word of eight digits");
  constexpr std::uint32_t kScale = digits::kPowers[decimals];
  constexpr int kMaxIntegerDigits = decimals == 7 ? 3 : 4;  // used from 4 places on
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const std::uint32_t field = (bits >> 23) & 0xFF;
  if (field - 87 > 62) return nullptr;  // s = 150 - field outside 1..63
  const int s = 150 - int(field);
  const std::uint64_t m = (bits & 0x7FFFFF) | 0x800000;
  const std::uint64_t half = std::uint64_t{1} << (s - 1);
  *out = '-';
  char* const text = out + (bits >> 31);  // a positive value's first digit overwrites the '-'
  if constexpr (decimals <= 3) {
    // The value in units of its last place, rounded half up (a carry into the
    // integer part included), is at most eight digits.
    const std::uint64_t units = (m * kScale + half) >> s;
    if (units >= digits::kPowers[8]) return nullptr;
    const auto integer = std::uint32_t(units / kScale);
    const auto places = std::uint32_t(units - std::uint64_t{integer} * kScale);
    if (integer < 10000) {
      // The integer's text, then the places' quad whose leading '0' becomes the point.
      const int count = kNumberTexts.Length[integer];
      Store(text, kNumberTexts.Text[integer]);
      Store(text + count, (QuadOf(places) >> (8 * (3 - decimals)) & ~0xFFu) | '.');
      return text + count + 1 + decimals;
    }
    // All eight digits in one word; the integer's are moved to the front,
    // the point and the places stored behind them.
    const std::uint64_t word = OctetOf(std::uint32_t(units));
    const int zeros = LeadingZeros(word, 8 - decimals);
    const int count = 8 - decimals - zeros;
    Store(text, word >> (8 * zeros));
    Store(text + count, std::uint32_t('.' | std::uint32_t(word >> (8 * (8 - decimals))) << 8));
    return text + count + 1 + decimals;
  } else {
    const auto integer = std::uint32_t(m >> s);
    if (integer >= digits::kPowers[kMaxIntegerDigits]) return nullptr;
    const auto places = std::uint32_t(((m * kScale + half) >> s) - std::uint64_t{integer} * kScale);
    if (places == kScale) return nullptr;  // carries into the integer part
    return WriteIntegerAndPlaces(text, integer, places, decimals);
  }
}

// The same for an 80-bit extended m * 2^-s with 1 <= s <= 127, 4 to 7
// places, an integer part of at most 4 digits (3 for 7 places, so that the
// text stays within the 17 significant digits) and no carry into it.
template <int decimals>
[[gnu::always_inline]] inline char* TryFixedExtended(char* out, Extended value) {
  static_assert(decimals >= 4 && decimals <= 7, "the integer part has its own word");
  constexpr std::uint32_t kScale = digits::kPowers[decimals];
  constexpr int kMaxIntegerDigits = decimals == 7 ? 3 : 4;
  const std::uint64_t m = value.Significand;
  const std::uint16_t top = value.SignAndExponent;
  const std::uint32_t field = top & 0x7FFF;
  if (field - (16383 + 63 - 127) > 126) return nullptr;  // s = 16383 + 63 - field outside 1..127
  const int s = 16383 + 63 - int(field);
  const std::uint64_t integer = s < 64 ? m >> s : 0;
  if (integer >= digits::kPowers[kMaxIntegerDigits]) return nullptr;
  const std::uint64_t units = ShiftRight(MultiplyWide(m, kScale) + PowerOfTwo(s - 1), s).Low;  // below 10^4 * kScale + 1
  const auto places = std::uint32_t(units - integer * kScale);
  if (places == kScale) return nullptr;  // carries into the integer part
  *out = '-';
  char* const text = out + (top >> 15);
  return WriteIntegerAndPlaces(text, std::uint32_t(integer), places, decimals);
}

}  // namespace digits

// FormatReal(out, value, decimals, width) with the places and the width fixed
// (1 <= decimals <= 7; width 0, or 8 to 16), inline for the common values.
// Up to 16 bytes past the text may be overwritten; `out` has kMaxSingleText
// bytes.
template <int decimals, int width = 0>
[[gnu::always_inline]] inline char* FormatRealFixed(char* out, float value) {
  static_assert(width == 0 || (width >= 8 && width <= 16), "a padded text is placed with 16-byte stores");
  if constexpr (width == 0) {
    if (char* end = digits::TryFixed<decimals>(out, value)) return end;
  } else {
    char text[32];
    if (char* end = digits::TryFixed<decimals>(text, value)) {
      const auto length = int(end - text);
      if (length <= width) {
        digits::Store(out, 0x2020202020202020ULL);
        digits::Store(out + 8, 0x2020202020202020ULL);
        std::memcpy(out + width - length, text, 16);  // the text, then bytes the caller overwrites
        return out + width;
      }
    }
  }
  return FormatReal(out, value, decimals, width);
}

// FormatExtended(out, value, decimals) with the places fixed (4 to 7), inline
// for the common values; up to 7 bytes past the text may be overwritten.
// `out` has kMaxExtendedText bytes.
template <int decimals>
[[gnu::always_inline]] inline char* FormatExtendedFixed(char* out, Extended value) {
  if (char* end = digits::TryFixedExtended<decimals>(out, value)) return end;
  return FormatExtended(out, value, decimals);
}

}  // namespace meshpeek
