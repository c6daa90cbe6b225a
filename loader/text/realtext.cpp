// Fixed-point text of real numbers for the debug log.
//
// A finite value is taken exactly as its bits give it, m * 2^e, and rounded
// with integer arithmetic only, so the log never depends on the host's
// floating-point rounding or on a C library's formatting. The rounding turns the
// value into `digits * 10^exponent` (digits < 10^18); writing that is then just
// placing the point and the zeros.
#include "text/realtext.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/realtext_inline.h"
#include "text/wide.h"

namespace meshpeek {
namespace {

constexpr int kSingleDigits = 10;
constexpr int kExtendedDigits = 17;
constexpr int kMaxDecimals = 9;
constexpr int kMaxWidth = 64;

constexpr std::uint64_t kPow10[20] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL,
};

constexpr int kMaxPow10Wide = 38;  // 10^38 < 2^128 < 10^39

constexpr auto kPow10Wide = [] {
  struct Table {
    U128 at[kMaxPow10Wide + 1];
  } table{};
  table.at[0] = WideOf(1);
  for (int i = 1; i <= kMaxPow10Wide; ++i) table.at[i] = MultiplyAdd(table.at[i - 1], 10, 0);
  return table;
}();

}  // namespace

const char kDigitPairs[201] =
    "00010203040506070809"
    "10111213141516171819"
    "20212223242526272829"
    "30313233343536373839"
    "40414243444546474849"
    "50515253545556575859"
    "60616263646566676869"
    "70717273747576777879"
    "80818283848586878889"
    "90919293949596979899";

namespace {

// A rounded magnitude: the text is `digits` followed by `exponent` zeros, or,
// for a negative exponent, `digits` with the point -exponent places from the right.
struct Rounded {
  std::uint64_t digits;
  int exponent;
};

// Number of decimal digits of v, 1 for zero. The bit length gives the count to
// within one (1233/4096 is just above log10(2)), one table look-up settles it.
int DigitCount(std::uint64_t v) {
  const int bits = 64 - std::countl_zero(v | 1);
  const int guess = (bits * 1233) >> 12;
  return guess + ((v | 1) >= kPow10[guess]);
}

int DigitCountWide(U128 v) {
  if (v.High == 0) return DigitCount(v.Low);
  int count = 20;  // 2^64 > 10^19
  while (count <= kMaxPow10Wide && v >= kPow10Wide.at[count]) ++count;
  return count;
}

// x / 2^s rounded half up. The caller keeps x below 2^63, so adding half a unit
// cannot overflow, and any shift of 64 or more leaves less than half a unit.
std::uint64_t ShiftRoundingHalfUp(std::uint64_t x, int s) {
  if (s >= 64) return 0;
  return (x + (std::uint64_t{1} << (s - 1))) >> s;
}

// The same for x below 2^127.
U128 ShiftRoundingHalfUpWide(U128 x, int s) {
  if (s >= 128) return WideOf(0);
  return ShiftRight(x + PowerOfTwo(s - 1), s);
}

// m * 10^places * 2^e rounded half up, for a single's mantissa (m < 2^24).
// The callers only ask for results below 10^11, so the left shift stays exact.
std::uint64_t ScaleSingle(std::uint64_t m, int e, int places) {
  const std::uint64_t x = m * kPow10[places];  // < 2^24 * 10^9 < 2^54
  if (e >= 0) return x << e;
  return ShiftRoundingHalfUp(x, -e);
}

// The same for an extended's mantissa (m < 2^64); results stay below 10^18.
std::uint64_t ScaleExtended(std::uint64_t m, int e, int places) {
  const U128 x = MultiplyWide(m, kPow10[places]);  // < 2^64 * 10^9 < 2^94
  if (e >= 0) return ShiftLeft(x, e).Low;
  return ShiftRoundingHalfUpWide(x, -e).Low;
}

// The integer part rounded half up at 10^places (places >= 1). The fraction
// below the integer part cannot change the outcome: half of 10^places is
// itself an integer, so the remainder reaches it with or without the
// fraction; and an integer tail is at least half a unit exactly when its
// first digit is 5 or more. A part beyond 64 bits is divided in steps of at
// most 10^19.
std::uint64_t RoundIntegerAt(U128 integer, int places) {
  std::uint64_t withFirstDropped;
  if (integer.High == 0) {
    withFirstDropped = integer.Low / kPow10[places - 1];
  } else {
    int left = places - 1;
    for (; left > 19; left -= 19) integer = DivideWide(integer, kPow10[19]).Quotient;
    withFirstDropped = DivideWide(integer, kPow10[left]).Quotient.Low;  // at most 18 digits
  }
  return withFirstDropped / 10 + (withFirstDropped % 10 >= 5);
}

// Rounds m * 2^e at `decimals` places or at `cap` significant digits,
// whichever is coarser, given its integer part.
template <int cap, std::uint64_t (*scale)(std::uint64_t, int, int)>
Rounded RoundAtCoarser(std::uint64_t m, int e, U128 integer, int decimals) {
  if (integer < WideOf(kPow10[cap - decimals])) return {scale(m, e, decimals), -decimals};
  const int excess = DigitCountWide(integer) - cap;  // places of the cap digit above the units
  if (excess <= 0) return {scale(m, e, -excess), excess};
  return {RoundIntegerAt(integer, excess), excess};
}

Rounded RoundSingle(std::uint32_t m, int e, int decimals) {
  if (m == 0) return {0, -decimals};
  const U128 integer = e >= 0 ? ShiftLeft(WideOf(m), e) : WideOf(e > -32 ? m >> -e : 0);
  return RoundAtCoarser<kSingleDigits, ScaleSingle>(m, e, integer, decimals);
}

// Limbs of 10^9 for the exact decimal expansion of the largest extended, m * 2^16320
// with m < 2^64, which is below 2^16384 and so has at most 4933 digits.
constexpr int kLimbDigits = 9;
constexpr std::uint32_t kLimbBase = 1000000000;
constexpr int kMaxLimbs = 4933 / kLimbDigits + 2;

// Writes the decimal limbs of m * 2^e (least significant first) and returns
// their count. Shifting by at most 32 bits keeps limb * 2^32 + carry in 64 bits.
int ExpandPowerOfTwo(std::uint64_t m, int e, std::uint32_t* limbs) {
  int count = 0;
  for (; m != 0; m /= kLimbBase) limbs[count++] = static_cast<std::uint32_t>(m % kLimbBase);
  for (; e > 0; e -= 32) {
    const int shift = std::min(e, 32);
    std::uint64_t carry = 0;
    for (int i = 0; i < count; ++i) {
      const std::uint64_t t = (std::uint64_t{limbs[i]} << shift) + carry;
      limbs[i] = static_cast<std::uint32_t>(t % kLimbBase);
      carry = t / kLimbBase;
    }
    for (; carry != 0; carry /= kLimbBase) limbs[count++] = static_cast<std::uint32_t>(carry % kLimbBase);
  }
  return count;
}

// Exponents above 64 can put the integer part beyond 128 bits (every normal
// extended from 2^128, about 3.4e38, on). Such a value is an integer: its exact
// digits are expanded, and the first dropped digit decides the rounding, since
// an integer tail is at least half a unit exactly when that digit is 5 or more.
Rounded RoundHugeExtended(std::uint64_t m, int e) {
  std::uint32_t limbs[kMaxLimbs];
  const int count = ExpandPowerOfTwo(m, e, limbs);  // m * 2^e >= 2^65 has 20+ digits: 3+ limbs
  const int topDigits = DigitCount(limbs[count - 1]);
  const int totalDigits = topDigits + kLimbDigits * (count - 1);
  const U128 leading = MultiplyAdd(MultiplyAdd(WideOf(limbs[count - 1]), kLimbBase, limbs[count - 2]), kLimbBase,
                                   limbs[count - 3]);
  // The 17 digits kept and the first one dropped: at most 18 digits.
  const std::uint64_t withFirstDropped = DivideWide(leading, kPow10[topDigits + 17 - kExtendedDigits]).Quotient.Low;
  return {withFirstDropped / 10 + (withFirstDropped % 10 >= 5), totalDigits - kExtendedDigits};
}

Rounded RoundExtended(std::uint64_t m, int e, int decimals) {
  if (m == 0) return {0, -decimals};
  if (e > 64) return RoundHugeExtended(m, e);
  const U128 integer = e >= 0 ? ShiftLeft(WideOf(m), e) : WideOf(e > -64 ? m >> -e : 0);
  return RoundAtCoarser<kExtendedDigits, ScaleExtended>(m, e, integer, decimals);
}

// Runs of blanks and zeros are mostly empty or a few bytes long; for those,
// a couple of overlapping word stores cost far less than a library call.
// Needs count > 0.
[[gnu::noinline]] void FillRun(char* at, int count, char c) {
  if (count >= 16) {
    std::memset(at, c, static_cast<std::size_t>(count));
  } else if (count >= 8) {
    const std::uint64_t word = 0x0101010101010101ULL * static_cast<unsigned char>(c);
    std::memcpy(at, &word, 8);
    std::memcpy(at + count - 8, &word, 8);
  } else if (count >= 4) {
    const std::uint32_t word = 0x01010101U * static_cast<unsigned char>(c);
    std::memcpy(at, &word, 4);
    std::memcpy(at + count - 4, &word, 4);
  } else {
    at[0] = c;
    at[count / 2] = c;
    at[count - 1] = c;
  }
}

char* FillBackward(char* end, int count, char c) {
  if (count > 0) FillRun(end - count, count, c);
  return end - count;
}

// Writes exactly `count` low digits of v before `end` and drops them from v.
char* WriteLowDigitsBackward(char* end, std::uint64_t& v, int count) {
  for (; count >= 2; count -= 2) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (count == 1) {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return end;
}

// Writes all digits of v (at least one) before `end`.
char* WriteDigitsBackward(char* end, std::uint64_t v) {
  for (; v >= 100; v /= 100) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (v % 100), 2);
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * v, 2);
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// Fills the blanks that right-align a text of `length` characters in `width`,
// and returns where the text starts.
char* WritePadding(char* out, int length, int width) {
  const int blanks = width > length ? width - length : 0;
  if (blanks > 0) FillRun(out, blanks, ' ');
  return out + blanks;
}

char* WriteRounded(char* out, bool negative, Rounded x, int decimals, int width) {
  const int placesInDigits = x.exponent < 0 ? -x.exponent : 0;
  const int integerZeros = x.exponent > 0 ? x.exponent : 0;
  const int digitCount = DigitCount(x.digits);
  const int integerDigits = std::max(1, digitCount - placesInDigits) + integerZeros;
  const int length = negative + integerDigits + (decimals > 0 ? decimals + 1 : 0);
  char* const text = WritePadding(out, length, width);
  if (negative) *text = '-';
  char* const end = text + length;
  std::uint64_t v = x.digits;
  char* cursor = FillBackward(end, decimals - placesInDigits, '0');
  cursor = WriteLowDigitsBackward(cursor, v, placesInDigits);
  if (decimals > 0) *--cursor = '.';
  cursor = FillBackward(cursor, integerZeros, '0');
  WriteDigitsBackward(cursor, v);
  return end;
}

// The common case: a value whose integer part has at most 8 digits, printed
// without a carry out of its last place. The value is split once into
// integer part and places; both are turned into characters with a few word
// operations that work on all digits at once, and written with fixed-size
// stores. Everything else (larger values, the rare carry) takes the general
// path above.
struct Parts {
  std::uint32_t integer;  // below 10^8
  std::uint32_t places;   // exactly `decimals` digits, leading zeros included
  int integerDigits;
};

using digits::OctetOf;
using digits::QuadOf;

// Stores the low `count` bytes of `bytes` (1 <= count <= 8) at `at` with two
// overlapping stores. The count follows the format rather than the value, so
// these branches are predicted.
[[gnu::always_inline]] inline void StoreBytes(char* at, std::uint64_t bytes, int count) {
  if (count >= 4) {
    digits::Store(at, static_cast<std::uint32_t>(bytes));
    digits::Store(at + count - 4, static_cast<std::uint32_t>(bytes >> (8 * (count - 4))));
  } else if (count >= 2) {
    digits::Store(at, static_cast<std::uint16_t>(bytes));
    digits::Store(at + count - 2, static_cast<std::uint16_t>(bytes >> (8 * (count - 2))));
  } else {
    *at = static_cast<char>(bytes);
  }
}

// Blanks that need more than one word, filled once the text is written:
// called last, the fast path needs no registers kept across a call.
[[gnu::noinline]] char* FillBlanksThenEnd(char* out, int blanks, char* end) {
  FillRun(out, blanks, ' ');
  return end;
}

// The integer digits at `at`. When two or more places follow (three bytes
// with the point, written afterwards), one word store may run up to three
// bytes past the digits: a u32 takes 1-4 digits, a u64 5-8.
[[gnu::always_inline]] inline void WriteIntegerDigits(char* at, std::uint32_t integer, int digits, int decimals) {
  if (decimals >= 2 && digits <= 4) {
    digits::Store(at, QuadOf(integer) >> (8 * (4 - digits)));
    return;
  }
  const std::uint64_t text = OctetOf(integer) >> (8 * (8 - digits));
  if (decimals >= 2) {
    digits::Store(at, text);
  } else {
    StoreBytes(at, text, digits);
  }
}

// The point and the `decimals` places at `at`. The digit word has a leading
// '0' just before the places; it becomes the point.
[[gnu::always_inline]] inline void WritePlaces(char* at, std::uint32_t places, int decimals) {
  if (decimals == 0) return;
  if (decimals <= 3) {
    const std::uint32_t text = QuadOf(places) >> (8 * (3 - decimals));
    StoreBytes(at, (text & ~0xFFu) | '.', decimals + 1);
  } else if (decimals <= 7) {
    const std::uint64_t text = OctetOf(places) >> (8 * (7 - decimals));
    StoreBytes(at, (text & ~std::uint64_t{0xFF}) | '.', decimals + 1);
  } else {
    // The last eight places as one word, the point and a ninth place before them.
    digits::Store(at + decimals - 7, OctetOf(places % 100000000));
    StoreBytes(at, '.' | std::uint64_t{'0' + places / 100000000} << 8, decimals - 7);
  }
}

// Inlined into the callers, so the parts stay in registers. Up to 8 blanks
// in a field of 8 or more are one word store, made first: the text written
// afterwards covers what the word puts past the blanks, and the word stays
// in the field.
[[gnu::always_inline]] inline char* WriteParts(char* out, bool negative, Parts parts, int decimals, int width) {
  const int length = negative + parts.integerDigits + (decimals > 0 ? decimals + 1 : 0);
  const int blanks = std::max(width - length, 0);
  const bool blanksInAWord = blanks <= 8 && width >= 8;
  if (blanks > 0 && blanksInAWord) digits::Store(out, 0x2020202020202020ULL);
  char* const text = out + blanks;
  *text = '-';  // a positive value's first digit overwrites it
  char* const integerAt = text + negative;
  WriteIntegerDigits(integerAt, parts.integer, parts.integerDigits, decimals);
  WritePlaces(integerAt + parts.integerDigits, parts.places, decimals);
  if (blanks > 0 && !blanksInAWord) return FillBlanksThenEnd(out, blanks, text + length);
  return text + length;
}

// Splits a value into integer part and `decimals` places, rounded half up at
// the coarser of those places and the cap-th significant digit. The value
// comes as its integer part and `scaled(p)`, its fraction times 10^p
// rounded half up (p <= 9). Returns false, leaving the value to the general
// path, when the integer part has more than 8 digits or the rounding carries
// into it.
template <int cap, typename ScaledFraction>
[[gnu::always_inline]] inline bool SplitAtPoint(std::uint64_t wholeInteger, ScaledFraction scaled, int decimals,
                                                Parts& parts) {
  if (wholeInteger >= kPow10[8]) return false;
  const auto integer = static_cast<std::uint32_t>(wholeInteger);
  const int digits = DigitCount(integer);
  // Usually the cap is far away and all places are kept, with a constant
  // scale when `decimals` is one. Nearer, fewer places are kept and the rest
  // are zeros; at most 8 integer digits leave the cap 2 places.
  std::uint32_t places;
  if (integer < kPow10[cap - decimals]) {
    places = static_cast<std::uint32_t>(scaled(decimals));  // at most 10^decimals
    if (places == kPow10[decimals]) return false;
  } else {
    const int kept = cap - digits;
    const auto rounded = static_cast<std::uint32_t>(scaled(kept));
    if (rounded == kPow10[kept]) return false;
    places = rounded * static_cast<std::uint32_t>(kPow10[decimals - kept]);
  }
  parts = {integer, places, digits};
  return true;
}

// NaN carries no sign in the log; infinities always show theirs.
[[gnu::noinline]] char* WriteNonFinite(char* out, bool nan, bool negative, int width) {
  const char* word = nan ? "Nan" : negative ? "-Inf" : "+Inf";
  const int length = nan ? 3 : 4;
  char* const text = WritePadding(out, length, width);
  std::memcpy(text, word, static_cast<std::size_t>(length));
  return text + length;
}

// Out-of-contract arguments are pulled back into range, so that a caller's
// mistake shows as odd text rather than as a write past the buffer.
int ClampDecimals(int decimals) { return std::clamp(decimals, 0, kMaxDecimals); }
int ClampWidth(int width) { return std::clamp(width, 0, kMaxWidth); }

// The general paths stay out of line: the fast path in the callers then
// needs no saved registers or stack frame.
[[gnu::noinline]] char* WriteSingleInGeneral(char* out, bool negative, std::uint32_t m, int e, int decimals,
                                             int width) {
  return WriteRounded(out, negative, RoundSingle(m, e, decimals), decimals, width);
}

[[gnu::noinline]] char* WriteExtendedInGeneral(char* out, bool negative, std::uint64_t m, int e, int decimals,
                                               int width) {
  return WriteRounded(out, negative, RoundExtended(m, e, decimals), decimals, width);
}

// One writer per decimal count, so that in the fast path every scale, shift
// and store size is a constant. m / 2^s with 1 <= s <= 63 for a single keeps
// m * 10^9 + 2^(s-1) within 64 bits; an extended's, with s up to 127, within 128.
template <int decimals>
char* WriteSingleAtPoint(char* out, bool negative, std::uint32_t m, int s, int width) {
  Parts parts;
  const std::uint64_t fraction = m & ((std::uint64_t{1} << s) - 1);
  const std::uint64_t half = std::uint64_t{1} << (s - 1);
  const auto scaled = [&](int places) { return (fraction * kPow10[places] + half) >> s; };
  if (SplitAtPoint<kSingleDigits>(std::uint64_t{m} >> s, scaled, decimals, parts)) {
    return WriteParts(out, negative, parts, decimals, width);
  }
  return WriteSingleInGeneral(out, negative, m, -s, decimals, width);
}

template <int decimals>
char* WriteExtendedAtPoint(char* out, bool negative, std::uint64_t m, int s, int width) {
  Parts parts;
  const std::uint64_t fraction = s < 64 ? m & ((std::uint64_t{1} << s) - 1) : m;
  const U128 half = PowerOfTwo(s - 1);
  const auto scaled = [&](int places) { return ShiftRight(MultiplyWide(fraction, kPow10[places]) + half, s).Low; };
  if (SplitAtPoint<kExtendedDigits>(s < 64 ? m >> s : 0, scaled, decimals, parts)) {
    return WriteParts(out, negative, parts, decimals, width);
  }
  return WriteExtendedInGeneral(out, negative, m, -s, decimals, width);
}

using SingleWriter = char* (*)(char*, bool, std::uint32_t, int, int);
using ExtendedWriter = char* (*)(char*, bool, std::uint64_t, int, int);

constexpr SingleWriter kSingleAtPoint[kMaxDecimals + 1] = {
    WriteSingleAtPoint<0>, WriteSingleAtPoint<1>, WriteSingleAtPoint<2>, WriteSingleAtPoint<3>,
    WriteSingleAtPoint<4>, WriteSingleAtPoint<5>, WriteSingleAtPoint<6>, WriteSingleAtPoint<7>,
    WriteSingleAtPoint<8>, WriteSingleAtPoint<9>,
};

constexpr ExtendedWriter kExtendedAtPoint[kMaxDecimals + 1] = {
    WriteExtendedAtPoint<0>, WriteExtendedAtPoint<1>, WriteExtendedAtPoint<2>, WriteExtendedAtPoint<3>,
    WriteExtendedAtPoint<4>, WriteExtendedAtPoint<5>, WriteExtendedAtPoint<6>, WriteExtendedAtPoint<7>,
    WriteExtendedAtPoint<8>, WriteExtendedAtPoint<9>,
};

}  // namespace

// Single: 1 sign bit, 8 exponent bits (bias 127), 23 fraction bits with an
// implicit integer bit except in denormals.
char* FormatReal(char* out, float value, int decimals, int width) {
  decimals = ClampDecimals(decimals);
  width = ClampWidth(width);
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 31) != 0;
  const int field = static_cast<int>((bits >> 23) & 0xFF);
  const std::uint32_t fraction = bits & 0x7FFFFF;
  if (field == 0xFF) return WriteNonFinite(out, fraction != 0, negative, width);
  const std::uint32_t m = field != 0 ? fraction | 0x800000 : fraction;
  const int e = (field != 0 ? field : 1) - 127 - 23;
  if (e < 0 && e >= -63) return kSingleAtPoint[decimals](out, negative, m, -e, width);
  return WriteSingleInGeneral(out, negative, m, e, decimals, width);
}

// Extended: a 64-bit mantissa whose integer bit is stored, then 15 exponent
// bits (bias 16383) and the sign. The encoding is read as the formula says,
// without judging it, so unnormals and pseudo-denormals print their value and
// an all-ones exponent is infinity or NaN by the 63 fraction bits alone.
char* FormatExtended(char* out, Extended value, int decimals, int width) {
  decimals = ClampDecimals(decimals);
  width = ClampWidth(width);
  const std::uint64_t m = value.Significand;
  const std::uint16_t top = value.SignAndExponent;
  const bool negative = (top >> 15) != 0;
  const int field = top & 0x7FFF;
  if (field == 0x7FFF) return WriteNonFinite(out, (m << 1) != 0, negative, width);
  const int e = (field != 0 ? field : 1) - 16383 - 63;
  if (e < 0 && e >= -127) return kExtendedAtPoint[decimals](out, negative, m, -e, width);
  return WriteExtendedInGeneral(out, negative, m, e, decimals, width);
}

}  // namespace meshpeek
