// The header of every key list and the spline values of every key.
#include "../chunks/reader.h"
#include "../front/log.h"
#include "keyframer_state.h"

namespace l3ds {

namespace {

struct NamedSplineValue {
  const char* Label;  // " - " + name + "="
  float SplineParams::*Field;
};

constexpr NamedSplineValue kNamedSplineValues[5] = {
    {" - Tension=", &SplineParams::Tension},   {" - Continuity=", &SplineParams::Continuity},
    {" - Bias=", &SplineParams::Bias},         {" - Ease To=", &SplineParams::EaseTo},
    {" - Ease From=", &SplineParams::EaseFrom},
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

void ReadSplineParams(int32_t Level, uint16_t Flags, SplineParams& Spline) {
  Spline.Flags = Flags;
  for (int bit = 0; bit < 16; ++bit) {
    if ((Flags & (1u << bit)) == 0) continue;
    float value = ReadFloat();
    if (bit < 5) Spline.*kNamedSplineValues[bit].Field = value;
    if (!LogActive()) continue;
    char* p = LogBegin(Level);
    p = PutName(p, bit < 5 ? kNamedSplineValues[bit].Label : " - Unknown Flag = ");
    LogEnd(PutReal(p, value, 6));
  }
}

}  // namespace l3ds
