// State shared by the keyframer handlers within one load.
#pragma once

#include <cstdint>

#include "meshpeek/scene3ds.h"
#include "warnings.h"

namespace meshpeek {

struct LoadContext;

struct KeyframerState {
  // The latest track of the load; nullptr before the first, and after a node
  // that the scene could not take. Name, number, pivot and key chunks fill it.
  Track* CurrentTrack;
  // The type the next track gets; set by the node handler that creates it.
  uint8_t CurrentTrackType;
};


// The key-list header: five 16-bit values, logged in hexadecimal.
void ReadTrackHeader(LoadContext& ctx, int32_t Level);
// The spline values that `Flags` announces, taken from `Values`, logged at
// `Level`; the five named ones are stored in `Spline`. Returns the byte after
// them. Contract: the caller has checked that the 4 bytes of each set bit lie
// inside the chunk.
const uint8_t* ReadSplineParams(LoadContext& ctx, int32_t Level, uint16_t Flags, const uint8_t* Values,
                                SplineParams& Spline);

}  // namespace meshpeek
