// Tests of the log's fixed-point real text.
//
// The unit is checked against an exact reference written here from scratch: it
// expands the binary value into its full decimal digit string with a simple
// base-10^9 big integer, rounds that string the way a person would by hand, and
// lays out sign, point and padding. It is slow and plain on purpose, and shares
// nothing with the unit but the public header.
#include "text/realtext.h"
#include "text/realtext_inline.h"
#include "split_mix64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace meshpeek {
namespace {

// Sanitizer builds define REALTEXT_QUICK to run a tenth of the random cases.
#ifdef REALTEXT_QUICK
constexpr int kCaseDivisor = 10;
#else
constexpr int kCaseDivisor = 1;
#endif
constexpr int kRandomCasesPerFormat = 1'000'000 / kCaseDivisor;
constexpr int kFullRangeExtendedCases = 5'000 / kCaseDivisor;

constexpr int kSingleSignificantDigits = 10;
constexpr int kExtendedSignificantDigits = 17;

// ---------------------------------------------------------------------------
// Exact reference.

// A number as its bits describe it: (-1)^negative * mantissa * 2^exponent.
struct Decoded {
  bool negative = false;
  bool nan = false;
  bool infinite = false;
  std::uint64_t mantissa = 0;
  int exponent = 0;
  int mantissaBits = 0;  // mantissa < 2^mantissaBits
};

Decoded DecodeSingle(std::uint32_t bits) {
  Decoded d;
  d.negative = (bits >> 31) == 1;
  const int field = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & 0x7FFFFF;
  d.mantissaBits = 24;
  if (field == 255) {
    d.nan = fraction != 0;
    d.infinite = fraction == 0;
  } else if (field == 0) {
    d.mantissa = fraction;
    d.exponent = 1 - 127 - 23;
  } else {
    d.mantissa = fraction + (1u << 23);
    d.exponent = field - 127 - 23;
  }
  return d;
}

Decoded DecodeExtended(std::uint64_t mantissa, std::uint16_t signAndExponent) {
  Decoded d;
  d.negative = (signAndExponent >> 15) == 1;
  const int field = signAndExponent & 0x7FFF;
  const std::uint64_t fraction = mantissa & 0x7FFFFFFFFFFFFFFFULL;
  d.mantissaBits = 64;
  if (field == 0x7FFF) {
    d.nan = fraction != 0;
    d.infinite = fraction == 0;
  } else if (field == 0) {
    d.mantissa = mantissa;
    d.exponent = 1 - 16383 - 63;
  } else {
    d.mantissa = mantissa;
    d.exponent = field - 16383 - 63;
  }
  return d;
}

// Big natural number: base 10^9 limbs, least significant first.
using BigNumber = std::vector<std::uint64_t>;
constexpr std::uint64_t kBase = 1'000'000'000;

BigNumber BigFrom(std::uint64_t value) {
  BigNumber n;
  while (value > 0) {
    n.push_back(value % kBase);
    value /= kBase;
  }
  return n;
}

// n *= factor, for factor < 2^32 (limb * factor + carry stays below 2^63).
void MultiplyBy(BigNumber& n, std::uint64_t factor) {
  std::uint64_t carry = 0;
  for (std::uint64_t& limb : n) {
    const std::uint64_t t = limb * factor + carry;
    limb = t % kBase;
    carry = t / kBase;
  }
  while (carry > 0) {
    n.push_back(carry % kBase);
    carry /= kBase;
  }
}

// n *= base^count, in steps that keep each factor below 2^32.
void MultiplyByPower(BigNumber& n, std::uint64_t base, int stepExponent, int count) {
  std::uint64_t step = 1;
  for (int i = 0; i < stepExponent; ++i) step *= base;
  for (; count >= stepExponent; count -= stepExponent) MultiplyBy(n, step);
  for (; count > 0; --count) MultiplyBy(n, base);
}

std::string DecimalDigits(const BigNumber& n) {
  if (n.empty()) return "";
  std::string text = std::to_string(n.back());
  for (std::size_t i = n.size() - 1; i-- > 0;) {
    const std::string limb = std::to_string(n[i]);
    text += std::string(9 - limb.size(), '0') + limb;
  }
  return text;
}

// The exact value as decimal digits, split at the point. `integer` has no
// leading zeros (empty for zero); `fraction` may end in zeros.
struct ExactDecimal {
  std::string integer;
  std::string fraction;
};

// m * 2^e: an integer when e >= 0; otherwise m * 5^s / 10^s with s = -e, so the
// digits of m * 5^s with the point s places from the right.
ExactDecimal ExpandExactly(std::uint64_t m, int e) {
  BigNumber n = BigFrom(m);
  if (e >= 0) {
    MultiplyByPower(n, 2, 29, e);
    return {DecimalDigits(n), ""};
  }
  const int s = -e;
  MultiplyByPower(n, 5, 13, s);
  std::string digits = DecimalDigits(n);
  if (digits.size() < static_cast<std::size_t>(s)) digits.insert(0, s - digits.size(), '0');
  std::string integer = digits.substr(0, digits.size() - s);
  return {integer, digits.substr(digits.size() - s)};
}

// Adds one to a digit string; all nines become "1" followed by zeros, longer by one.
std::string IncrementDigits(std::string digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return digits;
    }
    digits[i] = '0';
  }
  return "1" + digits;
}

std::string PadLeft(std::string text, int width) {
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// Rounds the exact digits half away from zero, at `decimals` places or after
// `cap` significant digits when that comes first, then lays out the text.
std::string LayOut(bool negative, ExactDecimal x, int cap, int decimals, int width) {
  std::string all = x.integer + x.fraction;
  int pointAt = static_cast<int>(x.integer.size());
  const std::size_t firstNonZero = std::min(all.find_first_not_of('0'), all.size());
  const int keep = std::min(pointAt + decimals, static_cast<int>(firstNonZero) + cap);
  if (all.size() < static_cast<std::size_t>(pointAt + decimals)) all.resize(pointAt + decimals, '0');
  std::string kept = all.substr(0, keep);
  const bool roundUp = static_cast<std::size_t>(keep) < all.size() && all[keep] >= '5';
  if (roundUp) {
    const std::size_t before = kept.size();
    kept = IncrementDigits(kept);
    pointAt += static_cast<int>(kept.size() - before);
  }
  // Every place after the last kept one, integer places included, is zero.
  const std::string digits = kept + std::string(pointAt + decimals - static_cast<int>(kept.size()), '0');
  std::string integer = digits.substr(0, pointAt);
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
  if (integer.empty()) integer = "0";
  std::string text = negative ? "-" : "";
  text += integer;
  if (decimals > 0) text += "." + digits.substr(pointAt);
  return PadLeft(text, width);
}

std::string ReferenceText(const Decoded& d, int cap, int decimals, int width) {
  if (d.nan) return PadLeft("Nan", width);
  if (d.infinite) return PadLeft(d.negative ? "-Inf" : "+Inf", width);
  // Below 2^(bits+e) <= 16^-(decimals+1) < 10^-(decimals+1) the first dropped
  // digit is 0, so the value rounds exactly as zero does; no need to expand it.
  const bool farBelowUnit = d.mantissaBits + d.exponent <= -4 * (decimals + 1);
  const ExactDecimal exact = farBelowUnit ? ExactDecimal{} : ExpandExactly(d.mantissa, d.exponent);
  return LayOut(d.negative, exact, cap, decimals, width);
}

// ---------------------------------------------------------------------------
// Values and calls.

std::uint32_t BitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float SingleFromBits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

meshpeek::Extended ExtendedFromBits(std::uint64_t mantissa, std::uint16_t signAndExponent) {
  return {mantissa, signAndExponent};
}

void ExtendedBitsOf(meshpeek::Extended value, std::uint64_t& mantissa, std::uint16_t& signAndExponent) {
  mantissa = value.Significand;
  signAndExponent = value.SignAndExponent;
}

// integer * 2^power, built from its bits here (a normal extended).
meshpeek::Extended Scaled(std::int64_t integer, int power) {
  const std::uint64_t magnitude = integer < 0 ? 0 - static_cast<std::uint64_t>(integer) : static_cast<std::uint64_t>(integer);
  int shift = 0;
  while (((magnitude << shift) >> 63) == 0) ++shift;
  const int field = 16383 + 63 - shift + power;
  return {magnitude << shift, static_cast<std::uint16_t>((integer < 0 ? 0x8000 : 0) | field)};
}

// a / b rounded to the nearest extended: the value of a decimal literal
// whose digits are a with the point moved by b = 10^k.
meshpeek::Extended Quotient(std::uint64_t a, std::uint64_t b) {
  return Divide(ExtendedFromUnsigned(a), ExtendedFromUnsigned(b));
}

meshpeek::Extended Negated(meshpeek::Extended x) { return {x.Significand, static_cast<std::uint16_t>(x.SignAndExponent ^ 0x8000)}; }

constexpr meshpeek::Extended kExtendedMax{~0ULL, 0x7FFE};
constexpr meshpeek::Extended kExtendedMin{1ULL << 63, 1};
constexpr meshpeek::Extended kExtendedTrueMin{1, 0};
constexpr meshpeek::Extended kExtendedInfinity{1ULL << 63, 0x7FFF};
constexpr meshpeek::Extended kExtendedQuietNan{3ULL << 62, 0x7FFF};
constexpr meshpeek::Extended kPi{0xC90FDAA22168C235, 0x4000};

// Degrees of a single angle as the log computes them.
meshpeek::Extended DegreesOf(float radians) {
  return Divide(Multiply(ExtendedFromFloat(radians), ExtendedFromUnsigned(180)), kPi);
}

std::string ReferenceSingle(float value, int decimals, int width = 0) {
  return ReferenceText(DecodeSingle(BitsOf(value)), kSingleSignificantDigits, decimals, width);
}

std::string ReferenceExtended(meshpeek::Extended value, int decimals, int width = 0) {
  std::uint64_t mantissa;
  std::uint16_t top;
  ExtendedBitsOf(value, mantissa, top);
  return ReferenceText(DecodeExtended(mantissa, top), kExtendedSignificantDigits, decimals, width);
}

constexpr char kUntouched = '\x7f';

// Calls the unit in a heap buffer of exactly the promised size (so a sanitizer
// sees any overrun) and also checks that nothing after the text was written.
template <typename Format, typename Value>
std::string Call(Format format, std::size_t room, Value value, int decimals, int width) {
  static std::unique_ptr<char[]> buffers[2];
  std::unique_ptr<char[]>& buffer = buffers[room == kMaxSingleText ? 0 : 1];
  if (!buffer) buffer.reset(new char[room]);
  std::memset(buffer.get(), kUntouched, room);
  char* const end = format(buffer.get(), value, decimals, width);
  EXPECT_LE(end, buffer.get() + room);
  EXPECT_GE(end, buffer.get());
  EXPECT_EQ(std::count(end, buffer.get() + room, kUntouched), buffer.get() + room - end)
      << "wrote past the returned end";
  return std::string(buffer.get(), end);
}

std::string Single(float value, int decimals, int width = 0) {
  return Call(FormatReal, kMaxSingleText, value, decimals, width);
}

std::string ExtendedText(meshpeek::Extended value, int decimals, int width = 0) {
  return Call(FormatExtended, kMaxExtendedText, value, decimals, width);
}

// Half the patterns are fully random bits (all exponents, denormals, NaN and
// infinity included); the other half keep the exponent where mesh values
// live, about 1e-9 to 1e12, where the rounding has the most work to do.
std::uint32_t RandomSingleBits(SplitMix64& random) {
  const std::uint64_t r = random.Next();
  const auto bits = static_cast<std::uint32_t>(r);
  if ((r >> 32) & 1) return bits;
  const std::uint32_t field = 127 - 30 + static_cast<std::uint32_t>(random.Below(30 + 40));
  return (bits & 0x807FFFFFu) | (field << 23);
}

// Extended values in the log are single angles times 180/pi: from about 1e-50
// to 1e42, i.e. binary exponents -166 .. 140. Valid patterns have the integer bit.
meshpeek::Extended RandomLogExtended(SplitMix64& random) {
  const std::uint64_t mantissa = random.Next() | (1ULL << 63);
  const int field = 16383 - 166 + random.Below(166 + 141);
  const std::uint16_t sign = (random.Next() & 1) ? 0x8000 : 0;
  return ExtendedFromBits(mantissa, static_cast<std::uint16_t>(sign | field));
}

// Any finite or non-finite extended: exponent field 0 gives denormals, 0x7FFF
// infinities and NaNs.
meshpeek::Extended RandomFullRangeExtended(SplitMix64& random) {
  const int field = random.Below(0x8000);
  std::uint64_t mantissa = random.Next();
  mantissa = field == 0 ? mantissa & ~(1ULL << 63) : mantissa | (1ULL << 63);
  if (field == 0x7FFF && random.Below(2) == 0) mantissa = 1ULL << 63;  // infinity as often as NaN
  const std::uint16_t sign = (random.Next() & 1) ? 0x8000 : 0;
  return ExtendedFromBits(mantissa, static_cast<std::uint16_t>(sign | field));
}

struct Format {
  int decimals;
  int width;
};

// Compares the unit with the reference over a run of random singles; stops at
// the first few differences so a regression doesn't flood the output.
void ExpectSinglesMatchReference(Format format, std::uint64_t seed) {
  SplitMix64 random{seed};
  int failures = 0;
  for (int i = 0; i < kRandomCasesPerFormat && failures < 10; ++i) {
    const std::uint32_t bits = RandomSingleBits(random);
    const float value = SingleFromBits(bits);
    const std::string expected = ReferenceSingle(value, format.decimals, format.width);
    const std::string actual = Single(value, format.decimals, format.width);
    if (actual != expected) ++failures;
    EXPECT_EQ(actual, expected) << "bits 0x" << std::hex << bits;
  }
}

TEST(RealText, SingleMatchesExactReferenceOnRandomBitsThreeDecimals) { ExpectSinglesMatchReference({3, 0}, 1); }
TEST(RealText, SingleMatchesExactReferenceOnRandomBitsFiveDecimals) { ExpectSinglesMatchReference({5, 0}, 2); }
TEST(RealText, SingleMatchesExactReferenceOnRandomBitsSixDecimals) { ExpectSinglesMatchReference({6, 0}, 3); }
TEST(RealText, SingleMatchesExactReferenceOnRandomBitsFiveDecimalsWidth13) {
  ExpectSinglesMatchReference({5, 13}, 4);
}

void ExpectExtendedsMatchReference(meshpeek::Extended (*generate)(SplitMix64&), int count, std::uint64_t seed) {
  SplitMix64 random{seed};
  int failures = 0;
  for (int i = 0; i < count && failures < 10; ++i) {
    const meshpeek::Extended value = generate(random);
    const std::string expected = ReferenceExtended(value, 6);
    const std::string actual = ExtendedText(value, 6);
    if (actual != expected) ++failures;
    std::uint64_t mantissa;
    std::uint16_t top;
    ExtendedBitsOf(value, mantissa, top);
    EXPECT_EQ(actual, expected) << "bits 0x" << std::hex << top << ':' << mantissa;
  }
}

TEST(RealText, ExtendedMatchesExactReferenceOnRandomBitsInTheLogsRange) {
  ExpectExtendedsMatchReference(RandomLogExtended, kRandomCasesPerFormat, 5);
}

TEST(RealText, ExtendedMatchesExactReferenceOnRandomBitsOverTheFullRange) {
  ExpectExtendedsMatchReference(RandomFullRangeExtended, kFullRangeExtendedCases, 6);
}

// Every decimal count and the field widths around the word sizes of the
// writer (none, 5, 7, 8, 13, 16 and 30 columns), with singles and
// extendeds of the log's ranges: each layout of point, places and blanks.
TEST(RealText, MatchesExactReferenceAtEveryDecimalCountAndFieldWidth) {
  constexpr int kCasesPerLayout = 10'000 / kCaseDivisor;
  SplitMix64 random{7};
  for (int decimals = 0; decimals <= 9; ++decimals) {
    for (int width : {0, 5, 7, 8, 13, 16, 30}) {
      int failures = 0;
      for (int i = 0; i < kCasesPerLayout && failures < 5; ++i) {
        const float single = SingleFromBits(RandomSingleBits(random));
        const meshpeek::Extended extended = RandomLogExtended(random);
        const std::string expectedSingle = ReferenceSingle(single, decimals, width);
        const std::string expectedExtended = ReferenceExtended(extended, decimals, width);
        failures += Single(single, decimals, width) != expectedSingle;
        failures += ExtendedText(extended, decimals, width) != expectedExtended;
        EXPECT_EQ(Single(single, decimals, width), expectedSingle)
            << "bits 0x" << std::hex << BitsOf(single) << std::dec << " decimals " << decimals << " width " << width;
        EXPECT_EQ(ExtendedText(extended, decimals, width), expectedExtended)
            << "bits 0x" << std::hex << extended.SignAndExponent << ':' << extended.Significand << std::dec
            << " decimals " << decimals << " width " << width;
      }
    }
  }
}

// Every binary exponent of the single, and of the extended wherever the log
// can meet it and at both ends of its range, against the reference.
TEST(RealText, SingleMatchesExactReferenceAtEveryBinaryExponent) {
  for (int power = -149; power <= 127; ++power) {
    const float value = std::ldexp(1.0f, power);
    EXPECT_EQ(Single(value, 3), ReferenceSingle(value, 3)) << "2^" << power;
    EXPECT_EQ(Single(-value, 9), ReferenceSingle(-value, 9)) << "-2^" << power;
    const float below = std::nextafter(value, 0.0f);
    EXPECT_EQ(Single(below, 5), ReferenceSingle(below, 5)) << "just below 2^" << power;
  }
}

TEST(RealText, ExtendedMatchesExactReferenceAcrossTheExponentRange) {
  const auto everyOneHere = [](int field) {
    return field < 300 || field > 0x7FFF - 300 || std::abs(field - 16383) < 200;
  };
  for (int field = 0; field < 0x7FFF; field += everyOneHere(field) ? 1 : 61) {
    for (std::uint64_t mantissa : {1ULL << 63, ~0ULL, 0x8000000000000001ULL}) {
      const std::uint64_t m = field == 0 ? mantissa >> 1 : mantissa;
      const meshpeek::Extended value = ExtendedFromBits(m, static_cast<std::uint16_t>(field));
      EXPECT_EQ(ExtendedText(value, 6), ReferenceExtended(value, 6)) << "field " << field;
    }
  }
}

// ---------------------------------------------------------------------------
// Category tables.

struct SingleCase {
  float value;
  int decimals;
  int width;
  std::string text;
};

void ExpectSingleCases(const std::vector<SingleCase>& cases) {
  for (const SingleCase& c : cases) {
    EXPECT_EQ(Single(c.value, c.decimals, c.width), c.text)
        << "value " << c.value << " decimals " << c.decimals << " width " << c.width;
    EXPECT_EQ(ReferenceSingle(c.value, c.decimals, c.width), c.text) << "the reference disagrees on " << c.value;
  }
}

struct ExtendedCase {
  meshpeek::Extended value;
  int decimals;
  int width;
  std::string text;
};

void ExpectExtendedCases(const std::vector<ExtendedCase>& cases) {
  for (const ExtendedCase& c : cases) {
    std::uint64_t mantissa;
    std::uint16_t top;
    ExtendedBitsOf(c.value, mantissa, top);
    EXPECT_EQ(ExtendedText(c.value, c.decimals, c.width), c.text)
        << "bits 0x" << std::hex << top << ':' << mantissa << std::dec << " decimals " << c.decimals;
    EXPECT_EQ(ReferenceExtended(c.value, c.decimals, c.width), c.text)
        << "the reference disagrees on 0x" << std::hex << top << ':' << mantissa;
  }
}

TEST(RealText, SinglePrintsTheLogsReferenceExamples) {
  ExpectSingleCases({
      {0.0625f, 3, 0, "0.063"},
      {123456.789f, 5, 0, "123456.78910"},
      {0.5f, 5, 0, "0.50000"},
      {1.0f, 5, 0, "1.00000"},
      {0.0f, 5, 0, "0.00000"},
      {-1.5f, 3, 0, "-1.500"},
      {1.0f, 5, 13, "      1.00000"},
      {-1.0f, 5, 13, "     -1.00000"},
  });
}

// The angle path of the log: a single angle in radians, widened and turned
// into degrees with extended arithmetic (pi being the nearest extended).
TEST(RealText, ExtendedPrintsDegreesOfSingleAnglesAsTheLogComputesThem) {
  EXPECT_EQ(ExtendedText(DegreesOf(1.5707964f), 6), "90.000003");
  EXPECT_EQ(ExtendedText(DegreesOf(1.0f), 6), "57.295780");
  EXPECT_EQ(ExtendedText(DegreesOf(-1.0f), 6, 13), "   -57.295780");
}

// Exactly representable halves at every decimal count round away from zero.
TEST(RealText, SingleTiesRoundAwayFromZeroAtEveryDecimalCount) {
  ExpectSingleCases({
      {0.5f, 0, 0, "1"},
      {1.5f, 0, 0, "2"},
      {2.5f, 0, 0, "3"},
      {-2.5f, 0, 0, "-3"},
      {0.25f, 1, 0, "0.3"},
      {-0.25f, 1, 0, "-0.3"},
      {0.75f, 1, 0, "0.8"},
      {0.125f, 2, 0, "0.13"},
      {-0.375f, 2, 0, "-0.38"},
      {0.0625f, 3, 0, "0.063"},
      {-0.0625f, 3, 0, "-0.063"},
      {0.03125f, 4, 0, "0.0313"},
      {-0.03125f, 4, 0, "-0.0313"},
      {0.015625f, 5, 0, "0.01563"},
      {-2.015625f, 5, 0, "-2.01563"},
      {0.0078125f, 6, 0, "0.007813"},
      {-0.0078125f, 6, 0, "-0.007813"},
      {0.00390625f, 7, 0, "0.0039063"},
      {-0.00390625f, 7, 0, "-0.0039063"},
      {0.001953125f, 8, 0, "0.00195313"},
      {-0.001953125f, 8, 0, "-0.00195313"},
      {0.0009765625f, 9, 0, "0.000976563"},
      {-1.0009765625f, 9, 0, "-1.000976563"},
      // One step below a tie rounds down: 0.0625 - 2^-28.
      {0.062499996f, 3, 0, "0.062"},
  });
}

// The tenth significant digit is the last one written when it comes before
// the requested decimals; places after it, integer places too, print as zeros.
TEST(RealText, SingleStopsAtTheTenthSignificantDigit) {
  ExpectSingleCases({
      {1234567.891f, 5, 0, "1234567.87500"},  // exactly 1234567.875
      {16777216.0f, 5, 0, "16777216.00000"},
      {99999.99f, 5, 0, "99999.99219"},        // exactly 99999.9921875
      {99999.99f, 6, 0, "99999.992190"},
      {123456.789f, 9, 0, "123456.789100000"},  // exactly 123456.7890625
      {10.001953125f, 9, 0, "10.001953130"},   // a tie at the tenth digit rounds up
      {-10.001953125f, 9, 0, "-10.001953130"},
      {1234567936.0f, 3, 0, "1234567936.000"},  // exactly ten digits, nothing to round
      {17179869184.0f, 0, 0, "17179869180"},    // 2^34: the eleventh digit 4 rounds down
      {17179869184.0f, 2, 0, "17179869180.00"},
      {123456790528.0f, 3, 0, "123456790500.000"},  // the dropped 28 rounds down
      {1e20f, 3, 0, "100000002000000000000.000"},
      {FLT_MAX, 3, 0, "340282346600000000000000000000000000000.000"},
      {-FLT_MAX, 0, 0, "-340282346600000000000000000000000000000"},
  });
}

// A carry out of the last written place can add a digit in front.
TEST(RealText, SingleRoundingCarriesIntoANewLeadingDigit) {
  ExpectSingleCases({
      {9.99951171875f, 3, 0, "10.000"},  // 9 + 2047/2048
      {-9.99951171875f, 3, 0, "-10.000"},
      {9.9996f, 3, 0, "10.000"},
      {0.99951171875f, 3, 0, "1.000"},  // 1 - 2^-11
      {99999.96875f, 1, 0, "100000.0"},
      {999999.9375f, 1, 0, "999999.9"},
      {999999.9375f, 0, 0, "1000000"},
      {999999.9999f, 5, 0, "1000000.00000"},  // the nearest single is 10^6 itself
      {9.5f, 0, 0, "10"},
      {99.5f, 0, 0, "100"},
      {-99.5f, 0, 0, "-100"},
      {0.9995f, 3, 0, "0.999"},  // exactly 0.99949997..., just below the tie
  });
}

TEST(RealText, ExtendedRoundingCarriesAtTheSeventeenthSignificantDigit) {
  ExpectExtendedCases({
      {Scaled(199999999999999999, -1), 0, 0, "100000000000000000"},  // a tie at the units, 17 nines
      {Scaled(199999999999999999, -1), 3, 0, "100000000000000000.000"},
      {Scaled(-199999999999999999, -1), 3, 0, "-100000000000000000.000"},
      {Scaled(399999999999999997, -2), 2, 0, "99999999999999999.00"},  // 99999999999999999.25
      {Quotient(999999999999999999, 100000000), 9, 0, "10000000000.000000000"},  // 9999999999.99999999
      {Quotient(9999999999999999999ULL, 10000000000000), 9, 0, "1000000.000000000"},  // 999999.9999999999999
      {ExtendedFromUnsigned(12345678901234567500ULL), 0, 0, "12345678901234568000"},  // an integer tie at the cap
      {ExtendedFromUnsigned(12345678901234567499ULL), 0, 0, "12345678901234567000"},
      {Negated(ExtendedFromUnsigned(12345678901234567500ULL)), 2, 0, "-12345678901234568000.00"},
  });
}

TEST(RealText, ExtendedTiesRoundAwayFromZeroAtEveryDecimalCount) {
  ExpectExtendedCases({
      {Scaled(1, -1), 0, 0, "1"},
      {Scaled(-5, -1), 0, 0, "-3"},
      {Scaled(1, -2), 1, 0, "0.3"},
      {Scaled(1, -3), 2, 0, "0.13"},
      {Scaled(-1, -4), 3, 0, "-0.063"},
      {Scaled(1, -5), 4, 0, "0.0313"},
      {Scaled(1, -6), 5, 0, "0.01563"},
      {Scaled(-1, -7), 6, 0, "-0.007813"},
      {Scaled(1, -8), 7, 0, "0.0039063"},
      {Scaled(1, -9), 8, 0, "0.00195313"},
      {Scaled(-1, -10), 9, 0, "-0.000976563"},
  });
}

// Nothing below half a unit survives; half a unit and more rounds up to it.
TEST(RealText, TinyMagnitudesRoundToZeroOrToOneUnit) {
  ExpectSingleCases({
      {FLT_TRUE_MIN, 3, 0, "0.000"},
      {-FLT_TRUE_MIN, 9, 0, "-0.000000000"},
      {FLT_MIN, 9, 0, "0.000000000"},
      {SingleFromBits(0x007FFFFF), 6, 0, "0.000000"},  // largest denormal
      {0.0005f, 3, 0, "0.001"},                        // 0.000500000023...: just above half
      {0.00049999997f, 3, 0, "0.000"},                 // just below half
      {0.0000005f, 6, 0, "0.000000"},  // the nearest single is 4.99999998...e-7
      {std::nextafter(0.0000005f, 1.0f), 6, 0, "0.000001"},
      {-0.0000004999f, 6, 0, "-0.000000"},
      {0.00000000049999997f, 9, 0, "0.000000000"},
      {0.0000000005f, 9, 0, "0.000000000"},  // the nearest single is 4.99999985...e-10
      {std::nextafter(0.0000000005f, 1.0f), 9, 0, "0.000000001"},
      {-0.0001f, 3, 0, "-0.000"},
  });
  ExpectExtendedCases({
      {kExtendedTrueMin, 9, 0, "0.000000000"},
      {Negated(kExtendedMin), 6, 0, "-0.000000"},
      {Quotient(5, 10000000), 6, 0, "0.000001"},  // 0.0000005
      // 0.00000049999999999999999 = 49999999999999999 / (5^23 * 2^23)
      {Divide(ExtendedFromUnsigned(49999999999999999), Scaled(11920928955078125, 23)), 6, 0, "0.000000"},
  });
}

TEST(RealText, HugeMagnitudesKeepEveryIntegerPlace) {
  ExpectExtendedCases({
      {kExtendedMax, 0, 0, "11897314953572318" + std::string(4933 - 17, '0')},
      {Negated(kExtendedMax), 2, 0, "-11897314953572318" + std::string(4933 - 17, '0') + ".00"},
      {Scaled(95367431640625, 20), 3, 0, "100000000000000000000.000"},  // 10^20 = 5^20 * 2^20
      {Scaled(1, 64), 0, 0, "18446744073709552000"},
      {Scaled(1, 65), 1, 0, "36893488147419103000.0"},
      {Scaled(1, 127), 0, 0, "170141183460469230000000000000000000000"},  // the largest power in 128 bits
      {Scaled(1, 128), 1, 0, "340282366920938460000000000000000000000.0"},  // the smallest beyond them
      {Scaled(-1, 140), 6, 0, "-1393796574908163900000000000000000000000000.000000"},
      // Integers of 20 to 39 digits rounded at the seventeenth: 3 * 2^70 =
      // 3541774862152233910272, (2^64 - 1) * 2^64 = 2^128 - 2^64 (its integer
      // part fills all 128 bits), 10^22 + 2^50 = 10000001125899906842624.
      {Scaled(3, 70), 0, 0, "3541774862152233900000"},
      {Scaled(-1, 64), 0, 0, "-18446744073709552000"},
      {ExtendedFromBits(~0ULL, 16383 + 127), 0, 0, "340282366920938460000000000000000000000"},
      {Scaled(2384185791015625 + (1 << 28), 22), 0, 0, "10000001125899907000000"},
  });
  // The largest extended text still fits the promised room.
  EXPECT_LE(ExtendedText(Negated(kExtendedMax), 9, 64).size(), kMaxExtendedText);
  EXPECT_LE(Single(-FLT_MAX, 9, 64).size(), kMaxSingleText);
}

TEST(RealText, NegativeZeroAndNegativeValuesRoundingToZeroKeepTheSign) {
  ExpectSingleCases({
      {-0.0f, 3, 0, "-0.000"},
      {-0.0f, 0, 0, "-0"},
      {0.0f, 0, 0, "0"},
      {-0.0001f, 3, 0, "-0.000"},
      {-0.4f, 0, 0, "-0"},
      {-0.0f, 5, 13, "     -0.00000"},
  });
  ExpectExtendedCases({
      {ExtendedFromBits(0, 0x8000), 6, 0, "-0.000000"},
      {Scaled(-1, -100), 6, 0, "-0.000000"},
  });
}

TEST(RealText, NanAndInfinityIgnoreDecimalsAndArePadded) {
  const float infinity = std::numeric_limits<float>::infinity();
  ExpectSingleCases({
      {SingleFromBits(0x7FC00000), 3, 0, "Nan"},
      {SingleFromBits(0xFFC00000), 3, 0, "Nan"},  // sign bit set: still no sign
      {SingleFromBits(0x7F800001), 9, 0, "Nan"},  // signalling, smallest payload
      {SingleFromBits(0x7FFFFFFF), 0, 0, "Nan"},
      {SingleFromBits(0xFFAAAAAA), 5, 13, "          Nan"},
      {infinity, 3, 0, "+Inf"},
      {-infinity, 3, 0, "-Inf"},
      {infinity, 0, 13, "         +Inf"},
      {-infinity, 9, 5, " -Inf"},
      {-infinity, 9, 2, "-Inf"},
  });
  const meshpeek::Extended extendedInfinity = kExtendedInfinity;
  ExpectExtendedCases({
      {kExtendedQuietNan, 6, 0, "Nan"},
      {ExtendedFromBits(0x8000000000000001ULL, 0xFFFF), 6, 0, "Nan"},
      {ExtendedFromBits(0xFFFFFFFFFFFFFFFFULL, 0x7FFF), 6, 8, "     Nan"},
      {extendedInfinity, 6, 0, "+Inf"},
      {Negated(extendedInfinity), 6, 7, "   -Inf"},
  });
}

// The encoding is read as a formula: an exponent of all ones is infinity or
// NaN by the fraction bits alone, other exponents scale whatever mantissa is there.
TEST(RealText, ExtendedReadsUnusualEncodingsByTheirFormula) {
  ExpectExtendedCases({
      {ExtendedFromBits(0, 0x7FFF), 6, 0, "+Inf"},                      // integer bit clear
      {ExtendedFromBits(0x4000000000000000ULL, 0xFFFF), 6, 0, "Nan"},   // integer bit clear
      {ExtendedFromBits(0, 0x3FFF), 6, 0, "0.000000"},                  // zero mantissa, exponent of 1.0
      {ExtendedFromBits(0x4000000000000000ULL, 0x3FFF), 6, 0, "0.500000"},  // 2^62 * 2^-63
      {ExtendedFromBits(1, 0x4080), 0, 0, "73786976294838206000"},            // 1 * 2^66
      {ExtendedFromBits(0x8000000000000000ULL, 0), 9, 0, "0.000000000"},     // pseudo-denormal
  });
}

TEST(RealText, WidthPadsOnTheLeftAndNeverCuts) {
  ExpectSingleCases({
      {123.456f, 3, 13, "      123.456"},
      {123.456f, 3, 7, "123.456"},
      {123.456f, 3, 3, "123.456"},
      {-123.456f, 3, 1, "-123.456"},
      {-123.456f, 3, 9, " -123.456"},
      {7.0f, 0, 4, "   7"},
      {FLT_MAX, 9, 13, "340282346600000000000000000000000000000.000000000"},
      {1.0f, 5, 64, std::string(57, ' ') + "1.00000"},
  });
  ExpectExtendedCases({
      {ExtendedFromUnsigned(90), 6, 13, "    90.000000"},
      {Scaled(-95367431640625, 20), 6, 4, "-100000000000000000000.000000"},
  });
}

// Arguments outside the contract are pulled into it rather than trusted, so
// the text still fits the promised room.
TEST(RealText, OutOfContractArgumentsAreClampedIntoTheBuffer) {
  EXPECT_EQ(Single(1.5f, 12), "1.500000000");
  EXPECT_EQ(Single(1.5f, -3), "2");
  EXPECT_EQ(Single(-FLT_MAX, 9, 1000), std::string(14, ' ') + "-340282346600000000000000000000000000000.000000000");
  EXPECT_EQ(Single(2.0f, 0, -5), "2");
  EXPECT_EQ(ExtendedText(Scaled(-5, -1), 10, 70), std::string(52, ' ') + "-2.500000000");
}

// ---------------------------------------------------------------------------
// The inline path for fixed places and width must give FormatReal's text for
// every value and write no further than its promised 16 bytes past the text.

template <int decimals, int width = 0>
std::string InlineFixed(float value) {
  constexpr char kUntouched = '\x55';
  char buffer[kMaxSingleText + 16];
  std::memset(buffer, kUntouched, sizeof buffer);
  const char* end = FormatRealFixed<decimals, width>(buffer, value);
  const auto length = static_cast<std::size_t>(end - buffer);
  for (std::size_t i = length + 16; i < sizeof buffer; ++i) {
    if (buffer[i] != kUntouched) return "wrote past its room";
  }
  return std::string(buffer, length);
}

template <int decimals, int width>
void ExpectInlineMatchesFormatReal(std::uint32_t bits, int& failures) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  const std::string inlined = InlineFixed<decimals, width>(value);
  const std::string general = Single(value, decimals, width);
  if (inlined != general && ++failures <= 10) {
    ADD_FAILURE() << "bits 0x" << std::hex << bits << std::dec << " at " << decimals << " places, width " << width
                  << ": inline \"" << inlined << "\", FormatReal \"" << general << "\"";
  }
}

template <int decimals, int width = 0>
void ExpectInlineMatchesOnEveryExponentAndRandomBits() {
  int failures = 0;
  SplitMix64 random{0x1F0E5 + decimals};
  for (std::uint32_t field = 0; field < 256; ++field) {
    for (std::uint32_t fraction : {0u, 1u, 0x400000u, 0x7FFFFEu, 0x7FFFFFu}) {
      for (std::uint32_t sign : {0u, 1u}) {
        ExpectInlineMatchesFormatReal<decimals, width>(sign << 31 | field << 23 | fraction, failures);
      }
    }
    for (int i = 0; i < 64; ++i) {
      ExpectInlineMatchesFormatReal<decimals, width>(field << 23 | (random.Next() & 0x807FFFFF), failures);
    }
  }
  for (int i = 0; i < kRandomCasesPerFormat / 4; ++i) {
    ExpectInlineMatchesFormatReal<decimals, width>(RandomSingleBits(random), failures);
  }
  // Around each power of ten, where the integer digits, the inline limit and
  // the carries change: the 64 singles on each side of 10^k and of 10^k
  // less half a unit of the last place.
  for (int k = 0; k <= 9; ++k) {
    const double power = std::pow(10.0, k);
    for (const double centre : {power, power - 0.5 * std::pow(10.0, -decimals)}) {
      std::uint32_t bits;
      const auto near = static_cast<float>(centre);
      std::memcpy(&bits, &near, sizeof bits);
      for (std::uint32_t step = 0; step < 64; ++step) {
        ExpectInlineMatchesFormatReal<decimals, width>(bits - 32 + step, failures);
        ExpectInlineMatchesFormatReal<decimals, width>((bits - 32 + step) | 0x80000000u, failures);
      }
    }
  }
}

TEST(RealText, InlineFixedPlacesMatchFormatRealOnEveryExponentAndRandomBits) {
  ExpectInlineMatchesOnEveryExponentAndRandomBits<1>();
  ExpectInlineMatchesOnEveryExponentAndRandomBits<2>();
  ExpectInlineMatchesOnEveryExponentAndRandomBits<3>();
  ExpectInlineMatchesOnEveryExponentAndRandomBits<4>();
  ExpectInlineMatchesOnEveryExponentAndRandomBits<5>();
  ExpectInlineMatchesOnEveryExponentAndRandomBits<6>();
  ExpectInlineMatchesOnEveryExponentAndRandomBits<7>();
  ExpectInlineMatchesOnEveryExponentAndRandomBits<5, 13>();  // the matrix rows
  ExpectInlineMatchesOnEveryExponentAndRandomBits<3, 8>();
  ExpectInlineMatchesOnEveryExponentAndRandomBits<6, 16>();
}

template <int decimals>
std::string InlineFixedExtended(meshpeek::Extended value) {
  constexpr char kUntouched = '\x55';
  char buffer[kMaxExtendedText + 16];
  std::memset(buffer, kUntouched, sizeof buffer);
  const char* end = FormatExtendedFixed<decimals>(buffer, value);
  const auto length = static_cast<std::size_t>(end - buffer);
  for (std::size_t i = length + 7; i < sizeof buffer; ++i) {
    if (buffer[i] != kUntouched) return "wrote past its room";
  }
  return std::string(buffer, length);
}

meshpeek::Extended ExtendedOf(std::uint64_t mantissa, std::uint16_t top) { return {mantissa, top}; }

// The next extended away from zero (a positive finite x), and towards it.
meshpeek::Extended NextAway(meshpeek::Extended x) {
  if (x.Significand == ~0ULL) return {1ULL << 63, static_cast<std::uint16_t>(x.SignAndExponent + 1)};
  return {x.Significand + 1, x.SignAndExponent};
}
meshpeek::Extended NextTowardsZero(meshpeek::Extended x) {
  if (x.Significand == 1ULL << 63 && (x.SignAndExponent & 0x7FFF) > 1) {
    return {~0ULL, static_cast<std::uint16_t>(x.SignAndExponent - 1)};
  }
  return {x.Significand - 1, x.SignAndExponent};
}

template <int decimals>
void ExpectInlineExtendedMatchesFormatExtended() {
  int failures = 0;
  SplitMix64 random{0xE7 + decimals};
  auto expectSame = [&](meshpeek::Extended value) {
    const std::string inlined = InlineFixedExtended<decimals>(value);
    const std::string general = ExtendedText(value, decimals);
    if (inlined != general && ++failures <= 10) {
      ADD_FAILURE() << "at " << decimals << " places: inline \"" << inlined << "\", FormatExtended \"" << general
                    << "\"";
    }
  };
  // Every exponent the inline path takes, and some on either side of it.
  for (std::uint32_t field = 16383 - 80; field <= 16383 + 20; ++field) {
    for (std::uint64_t mantissa : {0x8000000000000000ULL, 0xFFFFFFFFFFFFFFFFULL, 0x8000000000000001ULL, 1ULL, 0ULL}) {
      expectSame(ExtendedOf(mantissa, std::uint16_t(field)));
      expectSame(ExtendedOf(mantissa, std::uint16_t(field | 0x8000)));
    }
    for (int i = 0; i < 64; ++i) {
      expectSame(ExtendedOf(random.Next() | 0x8000000000000000ULL, std::uint16_t(field | (i & 1) << 15)));
    }
  }
  expectSame(ExtendedOf(0, 0));
  expectSame(ExtendedOf(0, 0x7FFF));
  for (int i = 0; i < kRandomCasesPerFormat / 4; ++i) expectSame(RandomLogExtended(random));
  // Degrees of single angles, as the log computes them, and values around
  // the powers of ten where the digits and the carries change.
  for (int i = 0; i < kRandomCasesPerFormat / 4; ++i) {
    const auto bits = static_cast<std::uint32_t>(random.Next());
    float angle;
    std::memcpy(&angle, &bits, sizeof angle);
    expectSame(DegreesOf(angle));
  }
  std::uint64_t power = 1;
  for (int k = 0; k <= 5; ++k, power *= 10) {
    // 10^k, and 10^k less half a unit of the last place: 5 / 10^(decimals + 1).
    const meshpeek::Extended halfUnit = Quotient(5, digits::kPowers[decimals + 1]);
    for (const meshpeek::Extended centre : {ExtendedFromUnsigned(power), Subtract(ExtendedFromUnsigned(power), halfUnit)}) {
      meshpeek::Extended value = centre;
      for (int step = 0; step < 32; ++step) value = NextTowardsZero(value);
      for (int step = 0; step < 64; ++step, value = NextAway(value)) {
        expectSame(value);
        expectSame(Negated(value));
      }
    }
  }
}

TEST(RealText, InlineFixedPlacesOfExtendedsMatchFormatExtended) {
  ExpectInlineExtendedMatchesFormatExtended<4>();
  ExpectInlineExtendedMatchesFormatExtended<6>();
  ExpectInlineExtendedMatchesFormatExtended<7>();
}

TEST(RealText, InlineFixedPlacesPrintTiesCarriesAndSignsLikeTheLog) {
  EXPECT_EQ(InlineFixed<3>(0.0625f), "0.063");
  EXPECT_EQ(InlineFixed<3>(-0.0625f), "-0.063");
  EXPECT_EQ(InlineFixed<3>(9.99951171875f), "10.000");
  EXPECT_EQ(InlineFixed<3>(99999.9921875f), "99999.992");
  EXPECT_EQ(InlineFixed<3>(-1e-7f), "-0.000");
  EXPECT_EQ(InlineFixed<3>(-0.0f), "-0.000");
  EXPECT_EQ(InlineFixed<6>(0.427423f), "0.427423");
  EXPECT_EQ(InlineFixed<6>(-988.840454f), "-988.840454");
  EXPECT_EQ(InlineFixed<6>(9999.99999f), "10000.000000");
  EXPECT_EQ(InlineFixed<6>(123456.7890625f), "123456.789100");  // the tenth digit ends the places
  EXPECT_EQ(InlineFixed<6>(std::numeric_limits<float>::quiet_NaN()), "Nan");
  EXPECT_EQ(InlineFixedExtended<6>(DegreesOf(1.5707964f)), "90.000003");
  EXPECT_EQ(InlineFixedExtended<6>(ExtendedOf(0, 0x8000)), "-0.000000");
  EXPECT_EQ((InlineFixed<5, 13>(-1.0f)), "     -1.00000");
  EXPECT_EQ((InlineFixed<5, 13>(-1234.5f)), "  -1234.50000");
  EXPECT_EQ((InlineFixed<5, 13>(123456.0f)), " 123456.00000");  // past the inline digits
}

}  // namespace
}  // namespace meshpeek
