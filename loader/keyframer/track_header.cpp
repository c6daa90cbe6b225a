// The header of every key list and the spline values of every key.
#include <bit>
#include <cstring>

#include "../chunks/reader.h"
#include "../chunks/load_context.h"
#include "../text/log.h"
#include "../chunks/keyframer_state.h"

namespace meshpeek {

namespace {

// The labels are padded to one size, so that each is written with one copy
// of fixed length; the line goes on at its own length.
constexpr uint32_t kLabelRoom = 24;

struct SplineValueLabel {
  char Text[kLabelRoom];  // " - " + name + "=", zero-padded
  uint32_t Length;
};

// Bits 0 to 4 name the five values the key keeps; every further bit is an
// unknown flag whose value is read and logged only.
constexpr SplineValueLabel kSplineValueLabels[6] = {
    {" - Tension=", 11}, {" - Continuity=", 14}, {" - Bias=", 8},
    {" - Ease To=", 11}, {" - Ease From=", 13},  {" - Unknown Flag = ", 18},
};

constexpr float SplineParams::*kSplineValueFields[5] = {&SplineParams::Tension, &SplineParams::Continuity,
                                                        &SplineParams::Bias, &SplineParams::EaseTo,
                                                        &SplineParams::EaseFrom};

}  // namespace

void ReadTrackHeader(LoadContext& ctx, int32_t Level) {
  uint16_t values[5];
  for (uint16_t& value : values) value = ReadWord(ctx.Read);
  if (!LogActive(ctx.Log)) return;
  char* p = LogBegin(ctx.Log, Level);
  p = PutText(p, " - Unknown values: ");
  for (uint16_t value : values) {
    *p++ = '$';
    p = HexStr(p, value);
    *p++ = ' ';
  }
  LogEnd(ctx.Log, p);
}

const uint8_t* ReadSplineParams(LoadContext& ctx, int32_t Level, uint16_t Flags, const uint8_t* Values, SplineParams& Spline) {
  Spline.Flags = Flags;
  for (unsigned left = Flags; left != 0; left &= left - 1) {  // the set bits, lowest first
    int bit = std::countr_zero(left);
    float value = LoadFloat(Values);
    Values += 4;
    if (bit < 5) Spline.*kSplineValueFields[bit] = value;
    if (!LogActive(ctx.Log)) continue;
    const SplineValueLabel& label = kSplineValueLabels[bit < 5 ? bit : 5];
    char* p = LogBegin(ctx.Log, Level);
    std::memcpy(p, label.Text, kLabelRoom);
    LogEnd(ctx.Log, PutReal<6>(p + label.Length, value));
  }
  return Values;
}

}  // namespace meshpeek
