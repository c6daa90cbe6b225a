// Extended: the 80-bit extended-precision number of the log, in software.
//
// The log prints some values (rotation angles in degrees) as they come out of
// 80-bit extended arithmetic: a 64-bit significand whose integer bit is
// stored, a 15-bit exponent (bias 16383) and a sign. This type holds exactly
// those bits and computes with them exactly as that arithmetic does at its
// default setting (64-bit precision, round to nearest even, every exception
// masked): the same result bits for the same operands, NaNs and the encodings
// it rejects included. So the log's digits do not depend on the host's long
// double, which is another format or plain double on most targets.
#pragma once

#include <bit>
#include <cstdint>

#include "wide.h"

namespace meshpeek {

// The value's bits: Significand is the low 8 bytes of the 10-byte encoding,
// SignAndExponent its top 2 (sign in bit 15).
struct Extended {
  std::uint64_t Significand;
  std::uint16_t SignAndExponent;
};

namespace extended_detail {

constexpr int kBias = 16383;
constexpr int kMaxField = 0x7FFF;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;
constexpr std::uint64_t kHalf = kIntegerBit;  // half a unit, as a 64-bit fraction
// The NaN an invalid operation gives ("indefinite"): negative, quiet, no payload.
constexpr Extended kIndefinite{kIntegerBit | kQuietBit, 0xFFFF};

enum class Kind { Zero, Finite, Infinite, Nan, Unsupported };

// A value taken apart. A finite one is Significand * 2^Exponent with the
// significand's top bit set.
struct Parts {
  Kind Type;
  bool Negative;
  int Exponent;
  std::uint64_t Significand;
};

// The arithmetic's reading of an encoding: a clear integer bit is allowed
// only with the zero exponent (denormals; with it set, pseudo-denormals,
// worth the same); anywhere else it makes an unsupported operand.
constexpr Parts Unpack(Extended x) {
  const bool negative = (x.SignAndExponent >> 15) != 0;
  const int field = x.SignAndExponent & kMaxField;
  const std::uint64_t m = x.Significand;
  if (field == kMaxField) {
    if ((m & kIntegerBit) == 0) return {Kind::Unsupported, negative, 0, m};
    return {m == kIntegerBit ? Kind::Infinite : Kind::Nan, negative, 0, m};
  }
  if (field != 0 && (m & kIntegerBit) == 0) return {Kind::Unsupported, negative, 0, m};
  if (m == 0) return {Kind::Zero, negative, 0, 0};
  const int shift = std::countl_zero(m);
  return {Kind::Finite, negative, (field != 0 ? field : 1) - kBias - 63 - shift, m << shift};
}

constexpr Extended Pack(bool negative, int field, std::uint64_t significand) {
  return {significand, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | field)};
}

constexpr Extended Infinity(bool negative) { return Pack(negative, kMaxField, kIntegerBit); }
constexpr Extended Zero(bool negative) { return Pack(negative, 0, 0); }

// Rounds (significand + rest / 2^64) * 2^exponent, significand's top bit
// set, to the nearest extended, ties to even, once: results below the
// normal range are rounded at the denormals' last place, results beyond
// the largest finite value become infinity.
constexpr Extended RoundAndPack(bool negative, int exponent, std::uint64_t significand, std::uint64_t rest) {
  const int field = exponent + 63 + kBias;
  if (field >= kMaxField) return Infinity(negative);
  if (field <= 0) {
    // Denormal: shift right to the exponent of field 1, folding what falls
    // off the end into the lowest bit, where only its presence counts.
    const int shift = 1 - field;
    const U128 whole{significand, rest};
    if (shift >= 128) {
      significand = 0;
      rest = 1;
    } else {
      const U128 kept = ShiftRight(whole, shift);
      const bool lost = !(ShiftLeft(kept, shift) == whole);
      significand = kept.High;
      rest = kept.Low | lost;
    }
  }
  const bool up = rest > kHalf || (rest == kHalf && (significand & 1) != 0);
  if (field <= 0) {
    significand += up;
    return Pack(negative, (significand & kIntegerBit) != 0 ? 1 : 0, significand);  // rounding may reach field 1
  }
  significand += up;
  if (significand == 0) {  // carried out of the top bit
    if (field + 1 >= kMaxField) return Infinity(negative);
    return Pack(negative, field + 1, kIntegerBit);
  }
  return Pack(negative, field, significand);
}

constexpr Extended FromParts(const Parts& p) { return RoundAndPack(p.Negative, p.Exponent, p.Significand, 0); }

// The NaN operands decide the result: of two NaNs the one with the larger
// significand as it stands wins (on a tie, the positive one), and the
// result is made quiet.
constexpr Extended QuietNan(Extended x) { return {x.Significand | kQuietBit, x.SignAndExponent}; }

constexpr Extended PropagateNan(Extended a, Kind aKind, Extended b, Kind bKind) {
  if (aKind != Kind::Nan) return QuietNan(b);
  if (bKind != Kind::Nan) return QuietNan(a);
  if (a.Significand != b.Significand) return QuietNan(b.Significand > a.Significand ? b : a);
  return QuietNan((a.SignAndExponent & 0x8000) != 0 ? b : a);
}

// Whether either operand ends the operation before any arithmetic: an
// unsupported encoding makes it invalid, a NaN passes on.
constexpr bool TakesNanPath(Kind a, Kind b) {
  return a == Kind::Unsupported || b == Kind::Unsupported || a == Kind::Nan || b == Kind::Nan;
}

constexpr Extended NanResult(Extended a, Kind aKind, Extended b, Kind bKind) {
  if (aKind == Kind::Unsupported || bKind == Kind::Unsupported) return kIndefinite;
  return PropagateNan(a, aKind, b, bKind);
}

// The sum of a and b, b's sign flipped when `subtract`.
constexpr Extended AddSigned(Extended a, Extended b, bool subtract) {
  const Parts pa = Unpack(a);
  Parts pb = Unpack(b);
  if (TakesNanPath(pa.Type, pb.Type)) return NanResult(a, pa.Type, b, pb.Type);
  pb.Negative = pb.Negative != subtract;
  if (pa.Type == Kind::Infinite || pb.Type == Kind::Infinite) {
    if (pa.Type == Kind::Infinite && pb.Type == Kind::Infinite && pa.Negative != pb.Negative) return kIndefinite;
    return Infinity(pa.Type == Kind::Infinite ? pa.Negative : pb.Negative);
  }
  if (pa.Type == Kind::Zero && pb.Type == Kind::Zero) return Zero(pa.Negative && pb.Negative);
  if (pb.Type == Kind::Zero) return FromParts(pa);
  if (pa.Type == Kind::Zero) return FromParts(pb);
  // The larger magnitude first; the smaller is aligned to it in 128 bits,
  // anything shifted out kept as a set lowest bit.
  const bool swap = pb.Exponent > pa.Exponent || (pb.Exponent == pa.Exponent && pb.Significand > pa.Significand);
  const Parts& big = swap ? pb : pa;
  const Parts& small = swap ? pa : pb;
  const int distance = big.Exponent - small.Exponent;
  const U128 large{big.Significand, 0};
  U128 aligned{small.Significand, 0};
  if (distance >= 128) {
    aligned = {0, 1};
  } else if (distance > 0) {
    const U128 kept = ShiftRight(aligned, distance);
    aligned = {kept.High, kept.Low | !(ShiftLeft(kept, distance) == aligned)};
  }
  int exponent = big.Exponent;
  if (big.Negative == small.Negative) {
    U128 sum = large + aligned;
    if (sum < large) {  // carried past 128 bits
      sum = {sum.High >> 1 | kIntegerBit, (sum.Low >> 1) | (sum.High << 63) | (sum.Low & 1)};
      ++exponent;
    }
    return RoundAndPack(big.Negative, exponent, sum.High, sum.Low);
  }
  U128 difference = large - aligned;
  if (difference == U128{0, 0}) return Zero(false);  // exact cancellation gives +0
  const int shift = difference.High != 0 ? std::countl_zero(difference.High) : 64 + std::countl_zero(difference.Low);
  difference = ShiftLeft(difference, shift);
  return RoundAndPack(big.Negative, exponent - shift, difference.High, difference.Low);
}

// Division of a two-word number by a one-word one with the divisor's
// reciprocal worked out once (Möller and Granlund, "Improved division by
// invariant integers", 2011): two multiplies instead of a division.
// The divisor has its top bit set; the numerator's high word is below it.
struct Reciprocal {
  std::uint64_t Divisor;
  std::uint64_t Value;  // floor((2^128 - 1) / Divisor) - 2^64
};

constexpr Reciprocal ReciprocalOf(std::uint64_t divisor) {
  return {divisor, DivideWide(U128{~divisor, ~std::uint64_t{0}}, divisor).Quotient.Low};
}

struct ShortQuotient {
  std::uint64_t Quotient;
  std::uint64_t Remainder;
};

constexpr ShortQuotient DivideByReciprocal(U128 n, const Reciprocal& r) {
  const U128 estimate = MultiplyWide(r.Value, n.High) + n;
  std::uint64_t quotient = estimate.High + 1;
  std::uint64_t remainder = n.Low - quotient * r.Divisor;
  if (remainder > estimate.Low) {
    --quotient;
    remainder += r.Divisor;
  }
  if (remainder >= r.Divisor) {
    ++quotient;
    remainder -= r.Divisor;
  }
  return {quotient, remainder};
}

}  // namespace extended_detail

// A divisor prepared once for many divisions.
struct ExtendedDivisor {
  Extended Value;
  extended_detail::Reciprocal Reciprocal;  // of the normalised significand
};

// ---- Conversions: exact, since every float, double and 64-bit integer has
// an extended of the same value. A signalling NaN becomes quiet.

constexpr Extended ExtendedFromFloat(float value) {
  using namespace extended_detail;
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const int field = static_cast<int>((bits >> 23) & 0xFF);
  const std::uint64_t fraction = bits & 0x7FFFFF;
  if (field == 0xFF) return fraction == 0 ? Infinity(negative) : Pack(negative, kMaxField, kIntegerBit | kQuietBit | fraction << 40);
  if (field == 0) {
    if (fraction == 0) return Zero(negative);
    const int shift = std::countl_zero(fraction);
    return Pack(negative, 1 - 127 - 23 + 63 - shift + kBias, fraction << shift);
  }
  return Pack(negative, field - 127 + kBias, kIntegerBit | fraction << 40);
}

constexpr Extended ExtendedFromDouble(double value) {
  using namespace extended_detail;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & 0xFFFFFFFFFFFFF;
  if (field == 0x7FF) return fraction == 0 ? Infinity(negative) : Pack(negative, kMaxField, kIntegerBit | kQuietBit | fraction << 11);
  if (field == 0) {
    if (fraction == 0) return Zero(negative);
    const int shift = std::countl_zero(fraction);
    return Pack(negative, 1 - 1023 - 52 + 63 - shift + kBias, fraction << shift);
  }
  return Pack(negative, field - 1023 + kBias, kIntegerBit | fraction << 11);
}

constexpr Extended ExtendedFromUnsigned(std::uint64_t value) {
  using namespace extended_detail;
  if (value == 0) return Zero(false);
  const int shift = std::countl_zero(value);
  return Pack(false, 63 - shift + kBias, value << shift);
}

constexpr Extended ExtendedFromInteger(std::int64_t value) {
  const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  Extended x = ExtendedFromUnsigned(magnitude);
  if (value < 0) x.SignAndExponent |= 0x8000;
  return x;
}

// ---- Arithmetic, each operation rounded once.

constexpr Extended Add(Extended a, Extended b) { return extended_detail::AddSigned(a, b, false); }
constexpr Extended Subtract(Extended a, Extended b) { return extended_detail::AddSigned(a, b, true); }

constexpr Extended Multiply(Extended a, Extended b) {
  using namespace extended_detail;
  const Parts pa = Unpack(a), pb = Unpack(b);
  if (TakesNanPath(pa.Type, pb.Type)) return NanResult(a, pa.Type, b, pb.Type);
  const bool negative = pa.Negative != pb.Negative;
  if (pa.Type == Kind::Infinite || pb.Type == Kind::Infinite) {
    return pa.Type == Kind::Zero || pb.Type == Kind::Zero ? kIndefinite : Infinity(negative);
  }
  if (pa.Type == Kind::Zero || pb.Type == Kind::Zero) return Zero(negative);
  // Two significands of 2^63 or more give a product of 2^126 or more.
  U128 product = MultiplyWide(pa.Significand, pb.Significand);
  int exponent = pa.Exponent + pb.Exponent + 64;
  if ((product.High & kIntegerBit) == 0) {
    product = ShiftLeft(product, 1);
    --exponent;
  }
  return RoundAndPack(negative, exponent, product.High, product.Low);
}

constexpr ExtendedDivisor DivisorOf(Extended divisor) {
  using namespace extended_detail;
  const Parts p = Unpack(divisor);
  return {divisor, ReciprocalOf(p.Type == Kind::Finite ? p.Significand : kIntegerBit)};
}

constexpr Extended Divide(Extended a, const ExtendedDivisor& divisor) {
  using namespace extended_detail;
  const Extended b = divisor.Value;
  const Parts pa = Unpack(a), pb = Unpack(b);
  if (TakesNanPath(pa.Type, pb.Type)) return NanResult(a, pa.Type, b, pb.Type);
  const bool negative = pa.Negative != pb.Negative;
  if (pa.Type == Kind::Infinite) return pb.Type == Kind::Infinite ? kIndefinite : Infinity(negative);
  if (pb.Type == Kind::Infinite) return Zero(negative);
  if (pb.Type == Kind::Zero) return pa.Type == Kind::Zero ? kIndefinite : Infinity(negative);
  if (pa.Type == Kind::Zero) return Zero(negative);
  // The numerator is placed so that the quotient has exactly 64 bits; the
  // remainder against half the divisor gives the rounding.
  const std::uint64_t d = pb.Significand;
  const bool shifted = pa.Significand >= d;
  const U128 numerator = shifted ? U128{pa.Significand >> 1, pa.Significand << 63} : U128{pa.Significand, 0};
  const ShortQuotient q = DivideByReciprocal(numerator, divisor.Reciprocal);
  const std::uint64_t rest = q.Remainder == 0              ? 0
                             : q.Remainder > d - q.Remainder ? kHalf + 1
                             : q.Remainder == d - q.Remainder ? kHalf
                                                              : 1;
  return RoundAndPack(negative, pa.Exponent - pb.Exponent - 64 + shifted, q.Quotient, rest);
}

constexpr Extended Divide(Extended a, Extended b) { return Divide(a, DivisorOf(b)); }

// ---- Comparisons: false whenever a NaN or an unsupported encoding takes
// part; -0 equals +0.

constexpr bool IsNan(Extended x) {
  using namespace extended_detail;
  const Kind kind = Unpack(x).Type;
  return kind == Kind::Nan || kind == Kind::Unsupported;
}

namespace extended_detail {
// -1, 0 or 1 as a is below, equal to or above b; both ordered.
constexpr int CompareOrdered(Extended a, Extended b) {
  const Parts pa = Unpack(a), pb = Unpack(b);
  // Each value as a signed rank: kind (zero, finite, infinite), then
  // exponent and significand.
  const auto magnitude = [](const Parts& p) {
    return p.Type == Kind::Zero ? 0 : p.Type == Kind::Infinite ? 2 : 1;
  };
  const int ka = magnitude(pa), kb = magnitude(pb);
  const int sa = ka == 0 ? 0 : pa.Negative ? -1 : 1;
  const int sb = kb == 0 ? 0 : pb.Negative ? -1 : 1;
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  int order = 0;
  if (ka != kb) {
    order = ka < kb ? -1 : 1;
  } else if (ka == 1) {
    if (pa.Exponent != pb.Exponent) order = pa.Exponent < pb.Exponent ? -1 : 1;
    else if (pa.Significand != pb.Significand) order = pa.Significand < pb.Significand ? -1 : 1;
  }
  return sa * order;
}
}  // namespace extended_detail

constexpr bool IsLess(Extended a, Extended b) {
  return !IsNan(a) && !IsNan(b) && extended_detail::CompareOrdered(a, b) < 0;
}

constexpr bool IsEqual(Extended a, Extended b) {
  return !IsNan(a) && !IsNan(b) && extended_detail::CompareOrdered(a, b) == 0;
}

}  // namespace meshpeek
