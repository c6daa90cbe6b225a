// The digit tables of realtext_inline.h made when the program starts, for
// the builds that define MESHPEEK_DIGIT_TABLES_AT_START (see there).
#include "realtext_inline.h"

#if defined(MESHPEEK_DIGIT_TABLES_AT_START)
namespace meshpeek::digits {

namespace {
DigitQuads quads;
NumberTexts texts;
}  // namespace

// Filled on the first call, from the inline tables' initialisers, before
// any load can run; const to every reader.
const DigitQuads& MadeDigitQuads() {
  static const bool made = (PutDigitQuads(quads), true);
  (void)made;
  return quads;
}

const NumberTexts& MadeNumberTexts() {
  static const bool made = (PutNumberTexts(texts), true);
  (void)made;
  return texts;
}

}  // namespace meshpeek::digits
#endif
