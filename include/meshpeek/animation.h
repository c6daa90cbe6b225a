// Keyframe tracks evaluated at any real-valued frame: TCB (Kochanek–Bartels)
// interpolation of vectors, scalars and rotations, with ease-to/ease-from, the
// repeat and loop track flags, and hide tracks.
//
// Values are taken as given: the functions do not exchange axes. The scene
// adapters (scene_geometry.h) hand them triples in the FILE's axes.
//
// Keys are used in the order given. A key whose frame is not greater than
// the frame of the last key kept is dropped (for rotations after its turn has
// been composed into the orientation, so later relative keys stay right).
//
// Header usable from C++11.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "export.h"
#include "geometry_math.h"

namespace meshpeek {

// Track flag bits (the first word of a key-list chunk) that change evaluation.
enum : uint16_t {
  kTrackRepeat = 0x0001,  // time wraps over [first key, last key)
  kTrackLoop = 0x0002,    // the ends take the opposite end as neighbour: cyclic tangents
};

// The spline values of one key, as the file gives them (0 when absent).
struct KeyTiming {
  double Frame;
  double Tension, Continuity, Bias;
  double EaseTo, EaseFrom;
};

struct VectorKeyInput {
  KeyTiming Timing;
  Vec3d Value;
};

struct RotationKeyInput {
  KeyTiming Timing;
  double Angle;  // radians, as stored in the file
  Vec3d Axis;    // as stored (normalised here)
};

// The shape of a curve at one key of a curve of two keys or more: its
// tangents (or control points) and its eases, each ease clamped to [0, 1].
// A curve of 0 or 1 key is a constant and holds none (Shapes is empty).
struct VectorKeyShape {
  Vec3d Incoming, Outgoing;  // tangents, in value units per segment
  double EaseTo, EaseFrom;
};

struct RotationKeyShape {
  Quaternion ControlOut, ControlIn;  // the A and B points of squad
  double EaseTo, EaseFrom;
};

// A prepared vector track: the kept keys and, beside them when there are
// two or more, their TCB tangents.
struct VectorCurve {
  uint16_t Flags;
  std::vector<double> Frames;  // strictly increasing
  std::vector<Vec3d> Values;
  std::vector<VectorKeyShape> Shapes;  // beside Frames, or empty below 2 keys
};

// A prepared rotation track: absolute orientations and, beside them when
// there are two or more, their control points.
struct RotationCurve {
  uint16_t Flags;
  std::vector<double> Frames;  // strictly increasing
  std::vector<Quaternion> Orientations;  // absolute, unit
  std::vector<RotationKeyShape> Shapes;  // beside Frames, or empty below 2 keys
};

// The eased fraction of a segment: `u` in [0, 1], `easeFrom` of the segment's
// start key and `easeTo` of its end key, each clamped to [0, 1] (NaN → 0) and
// both divided by their sum when it exceeds 1. With k = 1/(2 − from − to):
// u < from → k·u²/from; u ≥ 1 − to → 1 − k·(1−u)²/to; else k·(2u − from).
// Both 0: u unchanged. The result runs from 0 to 1 continuously and monotonically.
L3DS_API double EaseFraction(double u, double easeFrom, double easeTo);

// Prepares `count` keys (in order, see above) with the track's `flags`.
// Tangents: for key k with value P, neighbours P₋ and P₊,
//   Δ⁻ = P − P₋, Δ⁺ = P₊ − P (at an end without the loop flag the missing
//   difference copies the other, and both spacing factors are 1);
//   s⁻ = 2(t − t₋)/(t₊ − t₋), s⁺ = 2(t₊ − t)/(t₊ − t₋), each then s + |C|(1 − s);
//   Incoming = s⁻·½(1−T)·[(1−C)(1+B)Δ⁻ + (1+C)(1−B)Δ⁺],
//   Outgoing = s⁺·½(1−T)·[(1+C)(1+B)Δ⁻ + (1−C)(1−B)Δ⁺].
// With kTrackLoop (and 2 keys or more) the first key's previous neighbour is
// the second-to-last key moved back by the track's length, the last key's
// next neighbour key 1 moved forward by it.
L3DS_API VectorCurve MakeVectorCurve(const VectorKeyInput* keys, size_t count, uint16_t flags);

// The curve's value at `frame`: `whenEmpty` without keys; the one key's value
// for one key; between keys k and k+1 the Hermite blend of P_k, P_k+1,
// Outgoing_k, Incoming_k+1 at the eased fraction. Before the first and after
// the last key: the end key's value, unless kTrackRepeat, which maps the
// frame into [first, last) (so the last key's value is seen only at the
// first key's frame).
L3DS_API Vec3d EvaluateCurve(const VectorCurve& curve, double frame, const Vec3d& whenEmpty);

// A scalar track (FOV, roll, hotspot, falloff) prepared as a vector curve
// with its value in X.
L3DS_API VectorCurve MakeScalarCurve(const double* frames, const double* values, const KeyTiming* timings, size_t count,
                                     uint16_t flags);

// Prepares rotation keys: key k's turn is the rotation by −Angle about its
// normalised Axis (every reader negates the stored angle); key 0 is absolute,
// each later key relative to the orientation so far, applied after it about
// the parent's axes: Q_k = q_k · Q_k−1. The control points follow the TCB
// rule on the logarithms ω⁻ = log(Q₋⁻¹·Q), ω⁺ = log(Q⁻¹·Q₊) (a neighbour
// negated when its dot product with Q is negative, a missing side copying
// the other, neighbours at the ends as for vector curves):
//   ControlOut = Q·exp(½[s⁺τ(1+C)(1+B)ω⁻ + (s⁺τ(1−C)(1−B) − 1)ω⁺]),
//   ControlIn  = Q·exp(½[(1 − s⁻τ(1−C)(1+B))ω⁻ − s⁻τ(1+C)(1−B)ω⁺]),  τ = ½(1−T).
// A relative turn of more than half a revolution between two keys is
// interpolated along the shorter arc between their orientations.
L3DS_API RotationCurve MakeRotationCurve(const RotationKeyInput* keys, size_t count, uint16_t flags);

// The orientation at `frame` (unit): identity without keys; between keys
// squad: slerp(slerp(Q_k, Q_k+1, u), slerp(Out_k, In_k+1, u), 2u(1−u)) at
// the eased fraction u; the ends and kTrackRepeat as for vector curves.
L3DS_API Quaternion EvaluateCurve(const RotationCurve& curve, double frame);

// The orientation on segment k (keys k and k+1, k + 1 < the keys kept) at
// the raw fraction `u` of it (clamped to [0, 1]), eased: what EvaluateCurve
// gives between those keys, here also at u = 1 of a repeating curve.
L3DS_API Quaternion EvaluateSegment(const RotationCurve& curve, size_t k, double u);

// Segment k of a rotation curve prepared for evaluating it many times (the
// arcs of squad's inner blends worked out once): EvaluateSegment of it
// gives exactly what EvaluateSegment(curve, k, u) gives.
struct RotationSegment {
  Quaternion From, To, ControlOut, ControlIn;
  double EaseFrom, EaseTo;
  bool AlongChord, ControlsChord;  // the inner blends' arcs: chord, or angle and sine
  double AlongAngle, AlongSine, ControlsAngle, ControlsSine;
};
L3DS_API RotationSegment PrepareRotationSegment(const RotationCurve& curve, size_t k);
L3DS_API Quaternion EvaluateSegment(const RotationSegment& segment, double u);

// Whether a hide track hides its node at `frame`: `frames` are its keys'
// frames in order. Visible before and at the first key; each later key at or
// before the frame toggles the state. No keys: visible. kTrackRepeat wraps
// the frame over [first key, last key) first.
L3DS_API bool EvaluateHidden(const double* frames, size_t count, uint16_t flags, double frame);

}  // namespace meshpeek
