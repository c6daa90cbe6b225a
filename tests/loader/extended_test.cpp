// Tests of the software extended-precision numbers (text/extended.h) and the
// 128-bit words under them (text/wide.h).
//
// Everywhere: the word arithmetic against plain shift-and-add and
// shift-and-subtract loops written here, and the extended operations against
// results worked out by hand. Where long double is the 80-bit x87 format
// (LDBL_MANT_DIG == 64), also every operation against the hardware on a
// large table of random and edge operands, bit for bit: the hardware is then
// an independent reference.
#include "text/extended.h"
#include "split_mix64.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace meshpeek {
namespace {

std::string Bits(Extended x) {
  char text[40];
  std::snprintf(text, sizeof text, "%04x:%016llx", x.SignAndExponent, static_cast<unsigned long long>(x.Significand));
  return text;
}

// ---------------------------------------------------------------------------
// 128-bit words.

// a * b by adding shifted copies of a, one bit of b at a time.
U128 ShiftAndAddProduct(std::uint64_t a, std::uint64_t b) {
  U128 sum{0, 0};
  for (int i = 0; i < 64; ++i) {
    if ((b >> i) & 1) sum = sum + ShiftLeft(WideOf(a), i);
  }
  return sum;
}

std::uint64_t RandomWord(SplitMix64& random) {
  // Whole words, and words with long runs of zeros or ones at either end.
  const std::uint64_t r = random.Next();
  switch (random.Below(4)) {
    case 0: return r;
    case 1: return r >> random.Below(64);
    case 2: return r << random.Below(64);
    default: return ~(r >> random.Below(64));
  }
}

TEST(Wide, ProductsByHalvesAndNativeAgreeWithShiftAndAdd) {
  SplitMix64 random{11};
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t a = RandomWord(random), b = RandomWord(random);
    const U128 expected = ShiftAndAddProduct(a, b);
    ASSERT_EQ(MultiplyByHalves(a, b), expected) << std::hex << a << " * " << b;
    ASSERT_EQ(MultiplyWide(a, b), expected) << std::hex << a << " * " << b;
  }
  EXPECT_EQ(MultiplyByHalves(~0ULL, ~0ULL), (U128{~0ULL - 1, 1}));  // (2^64 - 1)^2 = 2^128 - 2^65 + 1
}

TEST(Wide, DivisionsRebuildTheirNumerator) {
  SplitMix64 random{12};
  for (int i = 0; i < 20000; ++i) {
    const U128 n{RandomWord(random), RandomWord(random)};
    const std::uint64_t d = RandomWord(random) | 1;
    const WideQuotient q = DivideWide(n, d);
    ASSERT_LT(q.Remainder, d);
    // quotient * d + remainder == n, with the quotient's high word multiplied separately.
    U128 rebuilt = MultiplyWide(q.Quotient.Low, d) + WideOf(q.Remainder);
    rebuilt.High += q.Quotient.High * d;
    ASSERT_EQ(rebuilt, n) << std::hex << n.High << ':' << n.Low << " / " << d;
  }
}

TEST(Wide, DivisionByAReciprocalAgreesWithLongDivision) {
  SplitMix64 random{13};
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t d = RandomWord(random) | (1ULL << 63);
    const U128 n{RandomWord(random) % d, RandomWord(random)};
    const extended_detail::ShortQuotient q = extended_detail::DivideByReciprocal(n, extended_detail::ReciprocalOf(d));
    const WideQuotient expected = DivideWide(n, d);
    ASSERT_EQ(q.Quotient, expected.Quotient.Low) << std::hex << n.High << ':' << n.Low << " / " << d;
    ASSERT_EQ(q.Remainder, expected.Remainder);
  }
  // The largest numerator for the smallest and the largest divisor.
  for (const std::uint64_t d : {1ULL << 63, ~0ULL}) {
    const U128 n{d - 1, ~0ULL};
    const extended_detail::ShortQuotient q = extended_detail::DivideByReciprocal(n, extended_detail::ReciprocalOf(d));
    EXPECT_EQ(q.Quotient, DivideWide(n, d).Quotient.Low);
    EXPECT_EQ(q.Remainder, DivideWide(n, d).Remainder);
  }
}

// ---------------------------------------------------------------------------
// Extended values worked out by hand.

constexpr Extended kOne{1ULL << 63, 0x3FFF};
constexpr Extended kThree{3ULL << 62, 0x4000};
constexpr Extended kInfinity{1ULL << 63, 0x7FFF};
constexpr Extended kIndefinite{3ULL << 62, 0xFFFF};
constexpr Extended kLargest{~0ULL, 0x7FFE};
constexpr Extended kSmallestNormal{1ULL << 63, 1};

Extended Negative(Extended x) { return {x.Significand, static_cast<std::uint16_t>(x.SignAndExponent | 0x8000)}; }

struct OperationCase {
  const char* what;
  Extended result;
  Extended expected;
};

TEST(Extended, OperationsGiveTheHandWorkedBits) {
  const std::vector<OperationCase> cases = {
      // 1/3 = 0.0101...b: 64 bits 0xAAAA...AAAA, the rest 0.101... above half: up to ...AB.
      {"1 / 3", Divide(kOne, kThree), {0xAAAAAAAAAAAAAAABULL, 0x3FFD}},
      // 2/3: the same bits one place up.
      {"2 / 3", Divide(ExtendedFromUnsigned(2), kThree), {0xAAAAAAAAAAAAAAABULL, 0x3FFE}},
      // 1 + 2^-64 is a tie between 1 and 1 + 2^-63: to even, 1.
      {"1 + 2^-64", Add(kOne, Extended{1ULL << 63, 0x3FFF - 64}), kOne},
      // 1 + 3 * 2^-65 lies above the tie: 1 + 2^-63.
      {"1 + 3 * 2^-65", Add(kOne, Extended{3ULL << 62, 0x3FFF - 64}), {(1ULL << 63) | 1, 0x3FFF}},
      // (1 + 2^-63) + 2^-64 is a tie with an odd last bit: up to 1 + 2^-62.
      {"(1 + 2^-63) + 2^-64", Add(Extended{(1ULL << 63) | 1, 0x3FFF}, Extended{1ULL << 63, 0x3FFF - 64}),
       {(1ULL << 63) | 2, 0x3FFF}},
      {"1 - 1", Subtract(kOne, kOne), {0, 0}},
      {"-0 + -0", Add(Negative({0, 0}), Negative({0, 0})), {0, 0x8000}},
      {"-0 - 0", Subtract(Negative({0, 0}), {0, 0}), {0, 0x8000}},
      {"(2^64 - 1) * (2^64 - 1)", Multiply(ExtendedFromUnsigned(~0ULL), ExtendedFromUnsigned(~0ULL)),
       {~0ULL - 1, 0x3FFF + 127}},  // 2^128 - 2^65 + 1: the low 1 is below half, dropped
      {"largest * 2", Multiply(kLargest, ExtendedFromUnsigned(2)), kInfinity},
      {"smallest normal / 2", Divide(kSmallestNormal, ExtendedFromUnsigned(2)), {1ULL << 62, 0}},
      // 3 * 2^-16446 / 2 = 1.5 denormal units: a tie, to the even 2.
      {"3 denormal units / 2", Divide(Extended{3, 0}, ExtendedFromUnsigned(2)), {2, 0}},
      {"denormal unit / 2", Divide(Extended{1, 0}, ExtendedFromUnsigned(2)), {0, 0}},
      {"0 / 0", Divide(Extended{0, 0}, Extended{0, 0}), kIndefinite},
      {"inf - inf", Subtract(kInfinity, kInfinity), kIndefinite},
      {"0 * inf", Multiply(Extended{0, 0}, kInfinity), kIndefinite},
      {"-1 / 0", Divide(Negative(kOne), Extended{0, 0}), Negative(kInfinity)},
      {"unnormal + 1", Add(Extended{1ULL << 62, 0x3FFF}, kOne), kIndefinite},
      {"signalling NaN * 1", Multiply(Extended{(1ULL << 63) | 1, 0x7FFF}, kOne), {(3ULL << 62) | 1, 0x7FFF}},
      {"pseudo-denormal + 0", Add(Extended{1ULL << 63, 0}, Extended{0, 0}), kSmallestNormal},
  };
  for (const OperationCase& c : cases) EXPECT_EQ(Bits(c.result), Bits(c.expected)) << c.what;
}

TEST(Extended, ConversionsAreExact) {
  EXPECT_EQ(Bits(ExtendedFromFloat(1.0f)), Bits(kOne));
  EXPECT_EQ(Bits(ExtendedFromFloat(-0.0f)), Bits(Extended{0, 0x8000}));
  EXPECT_EQ(Bits(ExtendedFromFloat(FLT_TRUE_MIN)), Bits(Extended{1ULL << 63, 0x3FFF - 149}));
  EXPECT_EQ(Bits(ExtendedFromFloat(std::numeric_limits<float>::infinity())), Bits(kInfinity));
  EXPECT_EQ(Bits(ExtendedFromDouble(DBL_TRUE_MIN)), Bits(Extended{1ULL << 63, 0x3FFF - 1074}));
  EXPECT_EQ(Bits(ExtendedFromDouble(-3.0)), Bits(Negative(kThree)));
  EXPECT_EQ(Bits(ExtendedFromInteger(std::numeric_limits<std::int64_t>::min())), Bits(Extended{1ULL << 63, 0xC03E}));
  EXPECT_EQ(Bits(ExtendedFromUnsigned(~0ULL)), Bits(Extended{~0ULL, 0x403E}));
  EXPECT_EQ(Bits(ExtendedFromInteger(0)), Bits(Extended{0, 0}));
}

TEST(Extended, ComparisonsOrderSignedValuesAndNeverNans) {
  const Extended nan{3ULL << 62, 0x7FFF};
  EXPECT_TRUE(IsLess(Negative(kInfinity), Negative(kLargest)));
  EXPECT_TRUE(IsLess(Negative(kThree), Negative(kOne)));
  EXPECT_TRUE(IsLess(Negative(kOne), Extended{0, 0}));
  EXPECT_TRUE(IsLess(Extended{1, 0}, kSmallestNormal));
  EXPECT_TRUE(IsLess(kLargest, kInfinity));
  EXPECT_FALSE(IsLess(kOne, kOne));
  EXPECT_TRUE(IsEqual(Extended{0, 0x8000}, Extended{0, 0}));
  EXPECT_TRUE(IsEqual(Extended{1ULL << 63, 0}, kSmallestNormal));  // a pseudo-denormal is worth the same
  EXPECT_FALSE(IsEqual(nan, nan));
  EXPECT_FALSE(IsLess(nan, kOne));
  EXPECT_FALSE(IsLess(kOne, nan));
  EXPECT_FALSE(IsEqual(Extended{1ULL << 62, 0x3FFF}, Extended{1ULL << 62, 0x3FFF}));  // unnormals are unordered
}

#if LDBL_MANT_DIG == 64
// ---------------------------------------------------------------------------
// Against the x87 itself.

// Operands go through volatile storage and the operations happen at run
// time, on the x87: no constant folding by the compiler decides a result.
long double Hardware(Extended x) {
  long double value = 0;
  std::memcpy(&value, &x, 10);
  volatile long double staged = value;
  return staged;
}

Extended FromHardware(long double value) {
  volatile long double staged = value;
  const long double settled = staged;
  Extended x{};
  std::memcpy(&x.Significand, &settled, 8);
  std::memcpy(&x.SignAndExponent, reinterpret_cast<const char*>(&settled) + 8, 2);
  return x;
}

// Operands that test the rounding, the ranges and the special encodings.
Extended RandomOperand(SplitMix64& random) {
  const std::uint64_t r = random.Next();
  const std::uint16_t sign = (random.Next() & 1) ? 0x8000 : 0;
  switch (random.Below(10)) {
    case 0:  // any bits: unnormals, pseudo-NaNs and all
      return {r, static_cast<std::uint16_t>(random.Next())};
    case 1: {  // specials
      const Extended specials[] = {{0, 0},
                                   {1ULL << 63, 0x7FFF},
                                   {3ULL << 62, 0x7FFF},
                                   {(1ULL << 63) | (r >> 2), 0x7FFF},  // signalling NaN, or quiet by chance
                                   {(3ULL << 62) | (r >> 2), 0x7FFF},
                                   {r >> 1, 0},  // denormal
                                   {r | (1ULL << 63), 0},  // pseudo-denormal
                                   {~0ULL, 0x7FFE},
                                   {1ULL << 63, 1},
                                   {1, 0}};
      Extended x = specials[random.Below(10)];
      x.SignAndExponent |= sign;
      return x;
    }
    case 2:  // near the bottom of the range, for denormal results
      return {r | (1ULL << 63), static_cast<std::uint16_t>(sign | random.Below(200))};
    case 3:  // near the top, for overflow
      return {r | (1ULL << 63), static_cast<std::uint16_t>(sign | (0x7FFE - random.Below(200)))};
    case 4:  // short significands: exact products and sums, ties
      return {(r | (1ULL << 63)) & ~((1ULL << random.Below(64)) - 1),
              static_cast<std::uint16_t>(sign | (16383 - 70 + random.Below(140)))};
    default:  // ordinary values within a small exponent band: cancellations
      return {r | (1ULL << 63), static_cast<std::uint16_t>(sign | (16383 - 4 + random.Below(8)))};
  }
}

struct Mismatch {
  int count = 0;
  void Check(const char* op, Extended a, Extended b, Extended ours, Extended hardware) {
    if (Bits(ours) == Bits(hardware)) return;
    if (++count <= 10) {
      ADD_FAILURE() << op << "(" << Bits(a) << ", " << Bits(b) << "): ours " << Bits(ours) << ", x87 "
                    << Bits(hardware);
    }
  }
};

constexpr int kHardwareCases = 2'000'000;

TEST(ExtendedAgainstX87, ArithmeticAgreesBitForBit) {
  SplitMix64 random{0x87};
  Mismatch mismatch;
  for (int i = 0; i < kHardwareCases && mismatch.count < 10; ++i) {
    const Extended a = RandomOperand(random), b = RandomOperand(random);
    const long double x = Hardware(a), y = Hardware(b);
    mismatch.Check("Add", a, b, Add(a, b), FromHardware(x + y));
    mismatch.Check("Subtract", a, b, Subtract(a, b), FromHardware(x - y));
    mismatch.Check("Multiply", a, b, Multiply(a, b), FromHardware(x * y));
    mismatch.Check("Divide", a, b, Divide(a, b), FromHardware(x / y));
    if (IsLess(a, b) != (x < y) || IsEqual(a, b) != (x == y)) {
      ADD_FAILURE() << "comparison of " << Bits(a) << " and " << Bits(b);
      ++mismatch.count;
    }
  }
}

TEST(ExtendedAgainstX87, ConversionsAgreeBitForBit) {
  SplitMix64 random{0x88};
  Mismatch mismatch;
  for (int i = 0; i < kHardwareCases && mismatch.count < 10; ++i) {
    const std::uint64_t r = random.Next();
    float f;
    const auto fbits = static_cast<std::uint32_t>(r >> (random.Below(2) * 9));  // small fractions: subnormals
    std::memcpy(&f, &fbits, sizeof f);
    volatile float vf = f;
    mismatch.Check("FromFloat", {fbits, 0}, {}, ExtendedFromFloat(f), FromHardware(static_cast<long double>(vf)));
    double d;
    std::memcpy(&d, &r, sizeof d);
    volatile double vd = d;
    mismatch.Check("FromDouble", {r, 0}, {}, ExtendedFromDouble(d), FromHardware(static_cast<long double>(vd)));
    const auto n = static_cast<std::int64_t>(r >> random.Below(64));
    volatile std::int64_t vn = random.Below(2) ? n : static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(n));
    mismatch.Check("FromInteger", {static_cast<std::uint64_t>(vn), 0}, {}, ExtendedFromInteger(vn),
                   FromHardware(static_cast<long double>(vn)));
    volatile std::uint64_t vu = r >> random.Below(64);
    mismatch.Check("FromUnsigned", {vu, 0}, {}, ExtendedFromUnsigned(vu), FromHardware(static_cast<long double>(vu)));
  }
  volatile std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  mismatch.Check("FromInteger", {}, {}, ExtendedFromInteger(lowest), FromHardware(static_cast<long double>(lowest)));
}

// The log's own computation, on every float exponent and many random angles.
TEST(ExtendedAgainstX87, DegreesOfSingleAnglesAgreeBitForBit) {
  constexpr Extended kPi{0xC90FDAA22168C235, 0x4000};
  const ExtendedDivisor pi = DivisorOf(kPi);
  const Extended k180 = ExtendedFromUnsigned(180);
  SplitMix64 random{0x89};
  Mismatch mismatch;
  for (int i = 0; i < kHardwareCases && mismatch.count < 10; ++i) {
    auto bits = static_cast<std::uint32_t>(random.Next());
    if (i < 256 * 64) bits = (bits & 0x807FFFFFu) | (static_cast<std::uint32_t>(i / 64) << 23);
    float angle;
    std::memcpy(&angle, &bits, sizeof angle);
    volatile float staged = angle;
    long double degrees = static_cast<long double>(staged) * 180.0L;
    degrees = degrees / Hardware(kPi);
    mismatch.Check("Degrees", {bits, 0}, {}, Divide(Multiply(ExtendedFromFloat(angle), k180), pi),
                   FromHardware(degrees));
  }
}
#endif

}  // namespace
}  // namespace meshpeek
