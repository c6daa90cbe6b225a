// The arc a spherical blend of two quaternions runs along, worked out once
// for many blends along it (squad's inner blends along one segment).
#pragma once

#include "meshpeek/geometry_math.h"

namespace meshpeek {

struct Arc {
  bool Chord;    // (nearly) equal or opposite ends: the blend runs along the chord
  double Angle;  // else the angle between the ends, and its sine
  double Sine;
};

// The arc between two unit quaternions whose dot product is `cosine` (in [-1, 1]).
Arc ArcOf(double cosine);

// The blend from `a` (u = 0) to `to` (u = 1) along `arc`, normalised.
Quaternion BlendOnArc(const Quaternion& a, const Quaternion& to, const Arc& arc, double u);

}  // namespace meshpeek
