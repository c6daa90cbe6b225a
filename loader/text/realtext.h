// Fixed-point text of real numbers, exactly as the debug log writes them.
//
// The value printed is the exact binary value of the argument (a single, or an
// 80-bit extended, see extended.h), rounded half away from zero at `decimals` decimals or at
// the last significant digit produced (10 for a single, 17 for an extended),
// whichever comes first. Places after that digit, integer places included, are
// written as '0'. The sign follows the sign bit, so -0.0 and negative values that
// round to zero print as "-0.000". NaN prints as "Nan", the infinities as "+Inf"
// and "-Inf". The text is padded on the left with blanks to `width` characters
// and never cut.
#pragma once

#include <cstddef>
#include <cstdint>

#include "extended.h"

namespace meshpeek {

// Room that one call may need in `out`, for decimals <= 9 and width <= 64.
constexpr std::size_t kMaxSingleText = 64;
// An extended can hold values up to about 1.19e4932, printed with all their places.
constexpr std::size_t kMaxExtendedText = 4960 + 64;

// Writes the text of `value` at `out` and returns one past its last character.
// Contract: 0 <= decimals <= 9, 0 <= width <= 64, `out` has kMaxSingleText bytes.
// No terminating zero is written.
char* FormatReal(char* out, float value, int decimals, int width = 0);

// The same for an 80-bit extended value, with 17 significant digits.
// Contract: 0 <= decimals <= 9, 0 <= width <= 64, `out` has kMaxExtendedText bytes.
char* FormatExtended(char* out, Extended value, int decimals, int width = 0);

// "00" to "99": the two digits of every number below 100, in order; the
// log's integers use it too.
extern const char kDigitPairs[201];

}  // namespace meshpeek
