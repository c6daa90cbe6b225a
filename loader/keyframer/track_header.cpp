// The header of every key list and the spline values of every key.
#include <bit>

#include "../chunks/reader.h"
#include "../front/log.h"
#include "keyframer_state.h"

namespace l3ds {

namespace {

struct NamedSplineValue {
  const char* Label;  // " - " + name + "="
  uint32_t LabelLength;
  float SplineParams::*Field;
};

constexpr NamedSplineValue kNamedSplineValues[5] = {
    {" - Tension=", 11, &SplineParams::Tension},   {" - Continuity=", 14, &SplineParams::Continuity},
    {" - Bias=", 8, &SplineParams::Bias},          {" - Ease To=", 11, &SplineParams::EaseTo},
    {" - Ease From=", 13, &SplineParams::EaseFrom},
};

}  // namespace

void ReadTrackHeader(int32_t Level) {
  uint16_t values[5];
  for (uint16_t& value : values) value = ReadWord();
  if (!LogActive()) return;
  char* p = LogBegin(Level);
  p = PutText(p, " - Unknown values: ");
  for (uint16_t value : values) {
    *p++ = '$';
    p = HexStr(p, value);
    *p++ = ' ';
  }
  LogEnd(p);
}

const uint8_t* ReadSplineParams(int32_t Level, uint16_t Flags, const uint8_t* Values, SplineParams& Spline) {
  Spline.Flags = Flags;
  for (unsigned left = Flags; left != 0; left &= left - 1) {  // the set bits, lowest first
    int bit = std::countr_zero(left);
    float value = LoadFloat(Values);
    Values += 4;
    if (bit < 5) Spline.*kNamedSplineValues[bit].Field = value;
    if (!LogActive()) continue;
    char* p = LogBegin(Level);
    p = bit < 5 ? PutText(p, kNamedSplineValues[bit].Label, kNamedSplineValues[bit].LabelLength)
                : PutText(p, " - Unknown Flag = ");
    LogEnd(PutReal<6>(p, value));
  }
  return Values;
}

}  // namespace l3ds
