// 128-bit unsigned arithmetic from 64-bit words, for the extended-precision
// numbers of the log: the same results on every target, whether or not its
// compiler has a 128-bit integer type.
#pragma once

#include <bit>
#include <cstdint>

namespace meshpeek {

// High and low words of a 128-bit natural number.
struct U128 {
  std::uint64_t High;
  std::uint64_t Low;
};

constexpr U128 WideOf(std::uint64_t v) { return {0, v}; }

constexpr bool operator==(U128 a, U128 b) { return a.High == b.High && a.Low == b.Low; }
constexpr bool operator<(U128 a, U128 b) { return a.High != b.High ? a.High < b.High : a.Low < b.Low; }
constexpr bool operator>=(U128 a, U128 b) { return !(a < b); }

constexpr U128 operator+(U128 a, U128 b) {
  const std::uint64_t low = a.Low + b.Low;
  return {a.High + b.High + (low < a.Low), low};
}

constexpr U128 operator-(U128 a, U128 b) { return {a.High - b.High - (a.Low < b.Low), a.Low - b.Low}; }

constexpr U128 operator&(U128 a, U128 b) { return {a.High & b.High, a.Low & b.Low}; }

// Shifts by 0 to 127 places; the caller keeps the count in that range.
constexpr U128 ShiftLeft(U128 a, int s) {
  if (s == 0) return a;
  if (s >= 64) return {a.Low << (s - 64), 0};
  return {a.High << s | a.Low >> (64 - s), a.Low << s};
}

constexpr U128 ShiftRight(U128 a, int s) {
  if (s == 0) return a;
  if (s >= 64) return {0, a.High >> (s - 64)};
  return {a.High >> s, a.Low >> s | a.High << (64 - s)};
}

// 2^s for 0 <= s <= 127.
constexpr U128 PowerOfTwo(int s) { return s >= 64 ? U128{std::uint64_t{1} << (s - 64), 0} : U128{0, std::uint64_t{1} << s}; }

// a * b from four 32 x 32 -> 64 products: the form for targets without a
// 128-bit type, and the one the tests compare with the native product.
constexpr U128 MultiplyByHalves(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t aLow = a & 0xFFFFFFFF, aHigh = a >> 32;
  const std::uint64_t bLow = b & 0xFFFFFFFF, bHigh = b >> 32;
  const std::uint64_t lowLow = aLow * bLow;
  const std::uint64_t highLow = aHigh * bLow;
  const std::uint64_t lowHigh = aLow * bHigh;
  const std::uint64_t highHigh = aHigh * bHigh;
  // The middle column: at most 3 * (2^32 - 1), it cannot overflow 64 bits.
  const std::uint64_t middle = (lowLow >> 32) + (highLow & 0xFFFFFFFF) + (lowHigh & 0xFFFFFFFF);
  return {highHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32), (middle << 32) | (lowLow & 0xFFFFFFFF)};
}

// a * b exactly. Where the compiler has a 128-bit type, its single
// multiply instruction; else the halves.
constexpr U128 MultiplyWide(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
  return MultiplyByHalves(a, b);
#endif
}

// a * b + c for a 128-bit a whose product stays below 2^128.
constexpr U128 MultiplyAdd(U128 a, std::uint64_t b, std::uint64_t c) {
  U128 low = MultiplyWide(a.Low, b);
  low.High += a.High * b;
  return low + WideOf(c);
}

// Quotient and remainder of a 128-bit number by a 64-bit one.
struct WideQuotient {
  U128 Quotient;
  std::uint64_t Remainder;
};

// n / d and n % d for d != 0, one bit at a time: only for the rare, long
// values of the log's general path and for constants.
constexpr WideQuotient DivideWide(U128 n, std::uint64_t d) {
  U128 quotient{0, 0};
  U128 remainder{0, 0};
  const int bits = n.High != 0 ? 128 - std::countl_zero(n.High) : 64 - std::countl_zero(n.Low);
  for (int i = bits - 1; i >= 0; --i) {
    remainder = ShiftLeft(remainder, 1);
    remainder.Low |= (i >= 64 ? n.High >> (i - 64) : n.Low >> i) & 1;
    quotient = ShiftLeft(quotient, 1);
    if (remainder >= WideOf(d)) {
      remainder = remainder - WideOf(d);
      quotient.Low |= 1;
    }
  }
  return {quotient, remainder.Low};
}

}  // namespace meshpeek
