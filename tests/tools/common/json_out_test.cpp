// The JSON writer: numbers in the shortest form that reads back to the same
// value, strings by the Latin-1 rule, and the layouts.
#include "json_out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

template <typename Real>
std::string Spelled(Real value) {
  char text[meshpeek::json::kRealRoom];
  return std::string(text, meshpeek::json::PutReal(text, value));
}

// The document of one value, written by `write`, compact.
template <typename Write>
std::string Document(Write write, bool tight = false) {
  std::string text;
  meshpeek::json::JsonOut out{-1};
  out.Text = &text;
  out.Compact = true;
  out.Tight = tight;
  write(out);
  meshpeek::json::Finish(out, false);
  return text;
}

// Worked out by hand: the fewest digits that read back, then the plain form
// unless the exponent form is shorter.
TEST(JsonOut, NumbersOfAHandWorkedTable) {
  const std::pair<float, const char*> kFloats[] = {
      {1.0f, "1"},
      {0.1f, "0.1"},
      {-2.5f, "-2.5"},
      {0.3f, "0.3"},
      {100.0f, "100"},
      {10000.0f, "10000"},            // 5 characters either way: plain
      {100000.0f, "1e+05"},           // shorter than 100000
      {0.001f, "0.001"},              // as long as 1e-03: plain
      {0.0001f, "1e-04"},
      {1e10f, "1e+10"},
      {123456789.0f, "123456790"},    // the single is 123456792; 8 digits tell it from its neighbours 123456784, 123456800
      {16777217.0f, "16777216"},      // rounds to 2^24
      {1.4e-45f, "1e-45"},            // the smallest single (1.401e-45): one digit tells it from 0 and 2.8e-45
      {3.4028235e38f, "3.4028235e+38"},
  };
  for (const auto& [value, text] : kFloats) EXPECT_EQ(Spelled(value), text) << text;
  const std::pair<double, const char*> kDoubles[] = {
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {5e-324, "5e-324"},
      {1e300, "1e+300"},
      {9007199254740993.0, "9007199254740992"},  // rounds to 2^53; 16 digits plain beat 21 with an exponent
      {1e21, "1e+21"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-0.000123, "-0.000123"},
  };
  for (const auto& [value, text] : kDoubles) EXPECT_EQ(Spelled(value), text) << text;
}

TEST(JsonOut, NumbersJsonCannotHoldAndNegativeZero) {
  EXPECT_EQ(Document([](meshpeek::json::JsonOut& o) { meshpeek::json::Real(o, std::numeric_limits<float>::quiet_NaN()); }), "\"NaN\"");
  EXPECT_EQ(Document([](meshpeek::json::JsonOut& o) { meshpeek::json::Real(o, std::numeric_limits<double>::infinity()); }),
            "\"Infinity\"");
  EXPECT_EQ(Document([](meshpeek::json::JsonOut& o) { meshpeek::json::Real(o, -std::numeric_limits<float>::infinity()); }),
            "\"-Infinity\"");
  EXPECT_EQ(Document([](meshpeek::json::JsonOut& o) { meshpeek::json::Real(o, -0.0f); }), "-0.0");
  EXPECT_EQ(Document([](meshpeek::json::JsonOut& o) { meshpeek::json::Real(o, 0.0); }), "0");
}

// The significant digits of a spelling: no sign, point, exponent, or zeros at
// either end.
int SignificantDigits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c == 'e') break;
    if (c >= '0' && c <= '9') digits += c;
  }
  size_t first = digits.find_first_not_of('0'), last = digits.find_last_not_of('0');
  return first == std::string::npos ? 0 : int(last - first + 1);
}

// Every spelling reads back (strtof, strtod) to the same bits, and one digit
// fewer, correctly rounded by printf, would not: nothing shorter reads back.
template <typename Real, typename Bits>
void CheckShortestRoundTrip(Bits bits) {
  Real value;
  std::memcpy(&value, &bits, sizeof value);
  if (!std::isfinite(value)) return;
  std::string text = Spelled(value);
  Real back = sizeof(Real) == 4 ? Real(std::strtof(text.c_str(), nullptr)) : Real(std::strtod(text.c_str(), nullptr));
  ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
  int digits = SignificantDigits(text);
  if (digits < 2) return;
  char shorter[64];
  std::snprintf(shorter, sizeof shorter, "%.*e", digits - 2, double(value));
  Real near = sizeof(Real) == 4 ? Real(std::strtof(shorter, nullptr)) : Real(std::strtod(shorter, nullptr));
  ASSERT_NE(near, value) << text << " is not the shortest: " << shorter << " reads back too";
}

TEST(JsonOut, RandomNumbersAreTheShortestThatReadBack) {
  std::mt19937_64 random(20270102);
  for (int i = 0; i < 200000; ++i) {
    CheckShortestRoundTrip<float>(uint32_t(random()));
    CheckShortestRoundTrip<double>(uint64_t(random()));
    // Values of the size scenes hold, where the plain form is the usual one.
    float scene = std::ldexp(float(random() % 1000000) / 1e6f + 0.5f, int(random() % 40) - 20);
    uint32_t sceneBits;
    std::memcpy(&sceneBits, &scene, 4);
    CheckShortestRoundTrip<float>(sceneBits);
  }
}

// What each byte of a name must become, by the rule itself.
std::string ExpectedAscii(const std::string& bytes) {
  std::string text = "\"";
  for (unsigned char b : bytes) {
    char escaped[8];
    if (b == '"' || b == '\\') {
      text += '\\';
      text += char(b);
    } else if (b >= 0x20 && b < 0x7F) {
      text += char(b);
    } else {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      text += escaped;
    }
  }
  return text + "\"";
}

TEST(JsonOut, NamesAreLatin1AsciiWithEveryOtherLetterEscaped) {
  std::string every;
  for (int b = 1; b < 256; ++b) every += char(b);
  std::string text = Document([&](meshpeek::json::JsonOut& o) { meshpeek::json::String(o, every); });
  EXPECT_EQ(text, ExpectedAscii(every));
  EXPECT_EQ(Document([](meshpeek::json::JsonOut& o) { meshpeek::json::String(o, "\xe9t\xe9\n\x7f"); }),
            "\"\\u00e9t\\u00e9\\u000a\\u007f\"");
  std::string longName(100000, '\xff');  // longer than the writer's slices
  EXPECT_EQ(Document([&](meshpeek::json::JsonOut& o) { meshpeek::json::String(o, longName); }), ExpectedAscii(longName));
}

TEST(JsonOut, Utf8TextKeepsItsLettersAndEscapesControlCharacters) {
  EXPECT_EQ(meshpeek::json::Utf8FromLatin1("A\xe9\xff\x80"), "A\xc3\xa9\xc3\xbf\xc2\x80");
  EXPECT_EQ(Document([](meshpeek::json::JsonOut& o) { meshpeek::json::Utf8String(o, meshpeek::json::Utf8FromLatin1("caf\xe9\t\"\\\x7f")); }),
            "\"caf\xc3\xa9\\u0009\\\"\\\\\\u007f\"");
}

TEST(JsonOut, CompactAndTightLayouts) {
  auto write = [](meshpeek::json::JsonOut& o) {
    meshpeek::json::BeginObject(o, meshpeek::json::kMultiline);
    meshpeek::json::Key(o, "a");
    meshpeek::json::Unsigned(o, 1);
    meshpeek::json::Key(o, "b");
    meshpeek::json::BeginArray(o, meshpeek::json::kMultiline);
    meshpeek::json::Signed(o, -2);
    meshpeek::json::Bool(o, true);
    meshpeek::json::Null(o);
    meshpeek::json::EndArray(o);
    meshpeek::json::Key(o, "c");
    meshpeek::json::BeginObject(o, meshpeek::json::kInline);
    meshpeek::json::EndObject(o);
    meshpeek::json::EndObject(o);
  };
  EXPECT_EQ(Document(write), "{\"a\": 1, \"b\": [-2, true, null], \"c\": {}}");
  EXPECT_EQ(Document(write, true), "{\"a\":1,\"b\":[-2,true,null],\"c\":{}}");
}

// A text longer than the writer's buffer reaches a sink in blocks, each at
// most the buffer's size, that join into the text itself: every byte once,
// in order (the text a number per member, worked out here alike).
TEST(JsonOut, SinkGetsTheWholeTextInBlocks) {
  struct Blocks {
    std::string Joined;
    size_t Count = 0, Largest = 0;
  } blocks;
  meshpeek::json::JsonOut o{-1};
  o.Tight = true;
  o.Sink = [](void* context, const char* bytes, size_t size) {
    Blocks& b = *static_cast<Blocks*>(context);
    b.Joined.append(bytes, size);
    ++b.Count;
    b.Largest = std::max(b.Largest, size);
  };
  o.SinkContext = &blocks;
  const uint64_t kMembers = 300000;  // about 2.5 MB of text
  std::string expected = "[";
  meshpeek::json::BeginArray(o, meshpeek::json::kInline);
  for (uint64_t i = 0; i < kMembers; ++i) {
    meshpeek::json::Unsigned(o, i * 7919);
    if (i > 0) expected += ',';
    expected += std::to_string(i * 7919);
  }
  meshpeek::json::EndArray(o);
  expected += "]";
  EXPECT_TRUE(meshpeek::json::Finish(o, false));
  EXPECT_EQ(blocks.Joined, expected);
  EXPECT_GE(blocks.Count, 3u);
  EXPECT_LE(blocks.Largest, meshpeek::json::kBufferSize);
}

}  // namespace
