// Taking values and names out of the file image, and the hexadecimal text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "chunks/reader.h"

using namespace meshpeek;

namespace {

// Points the reader R at `bytes` (which must outlive the reads).
// The reader the tests read with.
Reader R;

// The tests share R, so each one that reads calls this first: it puts Pos at 0 and Limit at the
// vector's size and clears Overrun. Changes a test makes to Pos or Limit must therefore follow the
// call.
void ReadFrom(const std::vector<uint8_t>& bytes) { StartReading(R, bytes.data(), uint32_t(bytes.size())); }

std::string Hex(uint32_t value) {
  // A uint32_t has at most eight hexadecimal digits, and the length comes from HexStr's result, so
  // no room is kept for a terminator.
  char text[8];
  return std::string(text, HexStr(text, value));
}

std::string Name() {
  char text[kMaxAsciizLength + 1];
  uint32_t length = ReadAsciiz(R, text);
  // The returned length leaves out the terminator; strlen also relies on ReadAsciiz having written
  // one into text.
  EXPECT_EQ(length, std::strlen(text));
  return text;
}

}  // namespace

TEST(Reader, WordsAreLittleEndian) {
  std::vector<uint8_t> bytes = {0x4D, 0x4D, 0x10, 0x00};
  ReadFrom(bytes);
  EXPECT_EQ(ReadWord(R), 19789);
  EXPECT_EQ(R.Pos, 2u);
  // The first word's bytes are equal and read the same in either order; this one tells them apart,
  // as high byte first would give 4096.
  EXPECT_EQ(ReadWord(R), 16);
  EXPECT_EQ(R.Pos, 4u);
  EXPECT_FALSE(R.Overrun);
}

TEST(Reader, FloatTakesTheDwordsBitsUnconverted) {
  std::vector<uint8_t> bytes = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F};
  ReadFrom(bytes);
  EXPECT_EQ(ReadFloat(R), 1.0f);
  EXPECT_EQ(ReadDword(R), 0x3F800000u);
  EXPECT_EQ(R.Pos, 8u);
}

TEST(Reader, ByteAndDwordOrder) {
  std::vector<uint8_t> bytes = {0xFE, 0x78, 0x56, 0x34, 0x12};
  ReadFrom(bytes);
  EXPECT_EQ(ReadByte(R), 0xFE);
  // This dword starts at offset 1, so it also covers an unaligned read.
  EXPECT_EQ(ReadDword(R), 0x12345678u);
  EXPECT_EQ(R.Pos, 5u);
}

TEST(Reader, NameConsumesItsTerminator) {
  std::vector<uint8_t> bytes = {'B', 'o', 'x', '0', '1', 0, 'x'};
  ReadFrom(bytes);
  EXPECT_EQ(Name(), "Box01");
  EXPECT_EQ(R.Pos, 6u);
  EXPECT_FALSE(R.Overrun);
}

TEST(Reader, EmptyNameReadsAsDummy) {
  std::vector<uint8_t> bytes = {0, 'x'};
  ReadFrom(bytes);
  EXPECT_EQ(Name(), "$DUMMY$");
  // Only the terminator is consumed; the substituted text takes nothing from the image.
  EXPECT_EQ(R.Pos, 1u);
  EXPECT_FALSE(R.Overrun);
}

TEST(Reader, LongNameKeepsItsFirst255BytesAndConsumesTheRest) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(uint8_t('A' + i % 26));
  bytes.push_back(0);
  bytes.push_back('x');
  ReadFrom(bytes);
  EXPECT_EQ(Name(), std::string(bytes.begin(), bytes.begin() + 255));
  // 300 name bytes and the terminator: the 45 bytes that are not kept are still skipped, so the
  // next read starts after the name.
  EXPECT_EQ(R.Pos, 301u);
  EXPECT_FALSE(R.Overrun);
}

TEST(Reader, NameWithoutTerminatorEndsAtTheLimit) {
  std::vector<uint8_t> bytes = {'A', 'B', 'C', 'D', 'E', 0};
  ReadFrom(bytes);
  R.Limit = 3;  // the chunk ends inside the name
  EXPECT_EQ(Name(), "ABC");
  EXPECT_EQ(R.Pos, 3u);
  EXPECT_TRUE(R.Overrun);
}

TEST(Reader, NameRunningToTheEndOfTheBufferEndsThere) {
  std::vector<uint8_t> bytes = {'A', 'B'};
  ReadFrom(bytes);
  EXPECT_EQ(Name(), "AB");
  EXPECT_EQ(R.Pos, 2u);
  EXPECT_TRUE(R.Overrun);
}

TEST(Reader, ReadsPastTheLimitYieldZeroAndMarkTheOverrun) {
  std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  struct Row {
    const char* What;
    uint32_t Left;  // bytes before the limit
    uint32_t (*Read)();
  };
  // Each Left is smaller than the value read, and the bytes are all 0xFF, so a partly read value
  // would not come out as zero. The float row would see a NaN, which differs from 0.0f and gives
  // 1.
  const Row rows[] = {
      {"byte", 0, [] { return uint32_t(ReadByte(R)); }},
      {"word", 1, [] { return uint32_t(ReadWord(R)); }},
      {"dword", 3, [] { return ReadDword(R); }},
      {"float", 2, [] { return ReadFloat(R) == 0.0f ? 0u : 1u; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    ReadFrom(bytes);
    R.Pos = 2;
    R.Limit = 2 + row.Left;
    EXPECT_EQ(row.Read(), 0u);
    EXPECT_TRUE(R.Overrun);
    // The bytes that were left are skipped: the dword row goes from 2 to 5.
    EXPECT_EQ(R.Pos, R.Limit);  // never beyond it
  }
}

TEST(Reader, ReadEndingExactlyAtTheLimitIsNoOverrun) {
  std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6};
  ReadFrom(bytes);
  R.Limit = 4;
  EXPECT_EQ(ReadDword(R), 0x04030201u);
  EXPECT_FALSE(R.Overrun);
  // The buffer still holds a 5 here, but Limit, not the buffer's size, decides.
  EXPECT_EQ(ReadByte(R), 0);
  EXPECT_TRUE(R.Overrun);
  EXPECT_EQ(R.Pos, 4u);
}

TEST(Reader, StartReadingLimitsTheReadsToTheBuffer) {
  std::vector<uint8_t> bytes = {7, 8, 9};
  ReadFrom(bytes);
  // Set by hand so that the second ReadFrom has a mark to clear.
  R.Overrun = true;
  ReadFrom(bytes);
  EXPECT_FALSE(R.Overrun);
  EXPECT_EQ(R.Pos, 0u);
  EXPECT_EQ(R.Limit, 3u);
  EXPECT_EQ(ReadWord(R), 0x0807);
  EXPECT_EQ(ReadWord(R), 0);
  EXPECT_TRUE(R.Overrun);
}

TEST(Reader, HexTextHasUpperCaseDigitsWithoutLeadingZeros) {
  EXPECT_EQ(Hex(0), "0");
  EXPECT_EQ(Hex(10), "A");
  EXPECT_EQ(Hex(16), "10");
  EXPECT_EQ(Hex(19789), "4D4D");
  EXPECT_EQ(Hex(0x0B029), "B029");
  EXPECT_EQ(Hex(65535), "FFFF");
}

// Every digit count, each letter and digit in every place, against printf.
TEST(Reader, HexTextMatchesPrintfAtEveryDigitCountAndOnRandomValues) {
  std::vector<uint32_t> values = {0xFFFFFFFFu, 0x80000000u, 0x0123ABCDu, 0xFEDCBA98u, 0x9Au};
  // For shift 8 this adds 0x100, 0xFF, 0xA00 and 0xF00: the shortest three-digit value, the
  // longest two-digit one, and a letter in the third place.
  for (int shift = 0; shift < 32; shift += 4) {
    values.push_back(1u << shift);
    values.push_back((1u << shift) - 1);
    values.push_back(0xAu << shift);
    values.push_back(0xFu << shift);
  }
  std::mt19937 random(7);
  // The shift varies the digit count; unshifted values would nearly all have seven or eight
  // digits.
  for (int i = 0; i < 100000; ++i) values.push_back(uint32_t(random()) >> (i % 32));
  for (uint32_t value : values) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "%X", value);
    ASSERT_EQ(Hex(value), expected) << value;
  }
}

// Every name length from none to past the longest kept, ending before, at
// and after the limit, with and without a terminator, at every alignment:
// as a byte-by-byte scan says.
TEST(Reader, NamesOfEveryLengthAndPlaceReadAsAByteByByteScanSays) {
  for (uint32_t offset = 0; offset < 8; ++offset) {
    for (uint32_t nameLength = 0; nameLength <= 270; ++nameLength) {
      for (int32_t slack = -9; slack <= 9; ++slack) {
        // offset bytes before; the name; a terminator; 'z' filler.
        std::vector<uint8_t> bytes(offset, 0xEE);
        // The remainder plus one lies in 1 to 255, so no name byte is zero and the scan cannot end
        // early.
        for (uint32_t i = 0; i < nameLength; ++i) bytes.push_back(uint8_t(1 + (i * 37 + offset) % 255));
        bytes.push_back(0);
        // Sixteen filler bytes exceed the largest slack, so the limit stays inside the buffer.
        bytes.resize(bytes.size() + 16, 'z');
        // Signed, because a short name with negative slack can put the limit below zero: offset 0,
        // length 0, slack -9 gives -8.
        int64_t limit = int64_t(offset) + nameLength + 1 + slack;  // slack 0: the limit just past the terminator
        if (limit < int64_t(offset)) continue;
        ReadFrom(bytes);
        R.Pos = offset;
        R.Limit = uint32_t(limit);
        // The scan: bytes up to the first zero or the limit; the first 255 kept.
        uint32_t end = offset;
        while (end < R.Limit && bytes[end] != 0) ++end;
        std::string kept(bytes.begin() + offset, bytes.begin() + offset + std::min<uint32_t>(end - offset, 255));
        bool terminated = end < R.Limit;
        SCOPED_TRACE(std::string("offset ") + std::to_string(offset) + " length " + std::to_string(nameLength) +
                     " slack " + std::to_string(slack));
        EXPECT_EQ(Name(), kept.empty() ? "$DUMMY$" : kept);
        // With offset 2 and length 5, slack 0 gives limit 8, end 7 and Pos 8; slack -3 gives limit
        // 5, three bytes kept, Pos 5 and an overrun.
        EXPECT_EQ(R.Pos, terminated ? end + 1 : uint32_t(limit));
        EXPECT_EQ(R.Overrun, !terminated);
        // Stops at the first failing combination, since one fault could otherwise be reported for
        // thousands of them.
        if (HasFailure()) return;
      }
    }
  }
}
