// The sub-chunks of a light (4600) and of its spotlight chunk (4610). Some
// writers put a spotlight's sub-chunks directly under the light and the
// light's under the spotlight chunk: both are read under either.
#include "whole_context.h"

namespace meshpeek::whole {

namespace {

// The walk starts where the reads stop, so the 20 fixed bytes (three floats of target, then
// hotspot and falloff) must be taken first. It also replaces the current offer, so the same light
// is offered again; without that VisitLightChunk would refuse everything under 4610.
void VisitSpot(Context& c, WholeLight& light) {
  light.IsSpot = true;
  light.Spot.Target = ReadTriple(c);
  light.Spot.Hotspot = ReadF32(c);
  light.Spot.Falloff = ReadF32(c);
  Targets offer;
  offer.Light = &light;
  WalkSubChunks(c, false, offer);
}

// No capacity is stored: it is worked out from the count as the first of 0, 1, 2, 4, 8 and so on
// that holds it, so 3 names give 4. The count grows only once Reserve has made room.
void AddExclude(Context& c, WholeLight& light) {
  const char* name = ReadText(c);
  uint32_t capacity = 0;
  while (capacity < light.ExcludeCount) capacity = capacity == 0 ? 1 : 2 * capacity;
  if (name == nullptr || !Reserve(c, light.Excludes, light.ExcludeCount, capacity)) return;
  light.Excludes[light.ExcludeCount++] = name;
}

// 4625 is a flag for some writers and holds a float for others.
void VisitAttenuate(Context& c, WholeLight& light) {
  light.Attenuate = true;
  // With fewer than four bytes left the chunk counts as the plain flag; reading a float anyway
  // would overrun and raise the cut-short warning.
  if (BytesLeft(c) >= 4) {
    light.HasAttenuateValue = true;
    light.AttenuateValue = ReadF32(c);
  }
}

// These values fill the light's Spot even when they stand directly under 4600, but none of them
// sets IsSpot; VisitSpot does that.
bool VisitSpotChunk(Context& c, uint16_t id, WholeSpot& spot) {
  switch (id) {
    case 0x4656: spot.Roll = ReadF32(c); return true;
    case 0x4630: spot.Shadowed = true; return true;
    case 0x4627: spot.RayShadows = true; return true;
    case 0x4650: spot.SeeCone = true; return true;
    case 0x4651: spot.Rectangular = true; return true;
    case 0x4652: spot.Overshoot = true; return true;
    case 0x4653: spot.Projector = ReadText(c); return true;
    case 0x4657: spot.HasAspect = true; spot.Aspect = ReadF32(c); return true;
    case 0x4658: spot.HasRayBias = true; spot.RayBias = ReadF32(c); return true;
    case 0x4641:
      spot.HasLocalShadow = true;
      spot.ShadowBias = ReadF32(c);
      spot.ShadowFilter = ReadF32(c);
      spot.ShadowMapSize = int16_t(ReadU16(c));
      return true;
    default: return false;
  }
}

}  // namespace

bool VisitLightChunk(Context& c, uint16_t id) {
  WholeLight* light = c.Offer.Light;
  const uint16_t parent = ParentId(c);
  if (light == nullptr || (parent != 0x4600 && parent != 0x4610)) return false;
  switch (id) {
    // A 4610 inside another 4610 is accepted but not read, so it cannot replace the outer one's
    // target and cone values.
    case 0x4610: if (parent == 0x4600) VisitSpot(c, *light); return true;
    case 0x4620: light->Off = true; return true;
    case 0x4625: VisitAttenuate(c, *light); return true;
    case 0x4659: light->HasInnerRange = true; light->InnerRange = ReadF32(c); return true;
    case 0x465A: light->HasOuterRange = true; light->OuterRange = ReadF32(c); return true;
    case 0x465B: light->HasMultiplier = true; light->Multiplier = ReadF32(c); return true;
    case 0x4654: AddExclude(c, *light); return true;
    default: return VisitSpotChunk(c, id, light->Spot);
  }
}

}  // namespace meshpeek::whole
