/*
 * Turns keyframe tracks into curves and reads them at a frame. The Make functions drop keys whose
 * frames cannot be ordered, then work out for each kept key its tangents (vectors) or control
 * orientations (rotations). The EvaluateCurve functions place the frame within the track, find its
 * segment, ease the fraction and blend: a cubic Hermite for vectors, squad for rotations. Shapes
 * is filled only for two or more kept keys, so evaluation answers for none and for one before it
 * reads any. EvaluateHidden needs no curve and works on bare frames.
 */
#include "meshpeek/animation.h"

#include <algorithm>
#include <cmath>

#include "arc.h"

namespace meshpeek {

namespace {

double ClampUnit(double v) {
  if (!(v > 0.0)) return 0.0;  // also NaN
  return v < 1.0 ? v : 1.0;
}

// Positions (in the caller's arrays) of the keys kept: frames strictly increasing.
std::vector<size_t> KeptKeys(const KeyTiming* const* timings, size_t count) {
  std::vector<size_t> kept;
  for (size_t i = 0; i < count; ++i) {
    double frame = timings[i]->Frame;
    if (!std::isfinite(frame)) continue;
    // Compared with the last key kept, not the last one seen: frames 0, 10, 5, 8, 20 keep
    // positions 0, 1 and 4. The strict order keeps the divisions by frame differences further down
    // from dividing by zero.
    if (!kept.empty() && !(frame > timings[kept.back()]->Frame)) continue;
    kept.push_back(i);
  }
  return kept;
}

// Where key k's neighbours lie: their positions and frames, or none.
struct Neighbours {
  bool HasPrev, HasNext;
  size_t Prev, Next;
  double PrevFrame, NextFrame;
};

// In a looping track the last key stands for the first one a length later, so the neighbour across
// the seam is the key beyond it. With frames 0, 10, 30, key 0 gets key 1 at 10 - 30 = -20 as its
// previous, and key 2 gets key 1 at 10 + 30 = 40 as its next. `frames` must not be empty.
Neighbours NeighboursOf(const std::vector<double>& frames, size_t k, uint16_t flags) {
  size_t n = frames.size();
  double length = frames[n - 1] - frames[0];
  bool loop = (flags & kTrackLoop) != 0 && n >= 2;
  Neighbours out = {false, false, 0, 0, 0.0, 0.0};
  if (k > 0) {
    out.HasPrev = true;
    out.Prev = k - 1;
    out.PrevFrame = frames[k - 1];
  } else if (loop) {
    out.HasPrev = true;
    out.Prev = n - 2;
    out.PrevFrame = frames[n - 2] - length;
  }
  if (k + 1 < n) {
    out.HasNext = true;
    out.Next = k + 1;
    out.NextFrame = frames[k + 1];
  } else if (loop) {
    out.HasNext = true;
    out.Next = 1;
    out.NextFrame = frames[1] + length;
  }
  return out;
}

// The spacing factors s⁻, s⁺ of key k, continuity applied.
void SpacingFactors(const Neighbours& nb, double frame, double continuity, double& sIn, double& sOut) {
  sIn = 1.0;
  sOut = 1.0;
  if (!nb.HasPrev || !nb.HasNext) return;
  double span = nb.NextFrame - nb.PrevFrame;
  // The two factors add up to 2 before continuity: a key at 10 between 0 and 40 gets 0.5 and 1.5.
  // Continuity draws both towards 1, which they reach at 1 or -1.
  sIn = 2.0 * (frame - nb.PrevFrame) / span;
  sOut = 2.0 * (nb.NextFrame - frame) / span;
  double c = std::fabs(continuity);
  sIn += c * (1.0 - sIn);
  sOut += c * (1.0 - sOut);
}

// The frame at which a curve with these key frames is read.
double PlaceFrame(const std::vector<double>& frames, uint16_t flags, double frame) {
  double first = frames.front();
  double last = frames.back();
  // NaN would fail every comparison below and come back as it is.
  if (std::isnan(frame)) return first;
  if ((flags & kTrackRepeat) != 0 && last > first && std::isfinite(frame)) {
    double length = last - first;
    // fmod keeps the sign of its first argument, hence the correction: with keys from 10 to 30,
    // frame 35 is read at 15, and frame 5 gives -5, then 15, so 25. The last key's own frame wraps
    // to the first.
    double offset = std::fmod(frame - first, length);
    if (offset < 0.0) offset += length;
    double placed = first + offset;
    // Rounding in the sum can land on the last key, which is the first one again.
    return placed < last ? placed : first;
  }
  if (frame <= first) return first;
  if (frame >= last) return last;
  return frame;
}

// The segment [k, k+1] that holds `frame` (already placed), and the raw
// fraction in it. False when the frame is at or past the last key.
bool FindSegment(const std::vector<double>& frames, double frame, size_t& k, double& u) {
  size_t n = frames.size();
  if (n < 2 || frame >= frames[n - 1]) return false;
  // The first key after the frame ends the segment, so a frame exactly on a key opens that key's
  // segment with u = 0. With frames 0, 10, 30, frame 25 gives k = 1 and u = 0.75.
  size_t upper = size_t(std::upper_bound(frames.begin(), frames.end(), frame) - frames.begin());
  k = upper == 0 ? 0 : upper - 1;
  u = (frame - frames[k]) / (frames[k + 1] - frames[k]);
  return true;
}

VectorCurve PrepareVectorCurve(const std::vector<const KeyTiming*>& timings, const std::vector<Vec3d>& values,
                               uint16_t flags) {
  VectorCurve curve;
  curve.Flags = flags;
  std::vector<size_t> kept = KeptKeys(timings.data(), timings.size());
  size_t n = kept.size();
  curve.Frames.reserve(n);
  curve.Values.reserve(n);
  for (size_t i : kept) {
    curve.Frames.push_back(timings[i]->Frame);
    curve.Values.push_back(values[i]);
  }
  if (n < 2) return curve;  // a constant: no tangents, no eases
  curve.Shapes.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const KeyTiming& key = *timings[kept[k]];
    Neighbours nb = NeighboursOf(curve.Frames, k, flags);
    const Vec3d& p = curve.Values[k];
    Vec3d dIn = nb.HasPrev ? Subtract(p, curve.Values[nb.Prev]) : Vec3d{0.0, 0.0, 0.0};
    Vec3d dOut = nb.HasNext ? Subtract(curve.Values[nb.Next], p) : Vec3d{0.0, 0.0, 0.0};
    // An end key without a neighbour uses its one difference for both sides; with tension,
    // continuity and bias at 0 its tangent is just that difference.
    if (!nb.HasPrev) dIn = dOut;
    if (!nb.HasNext) dOut = dIn;
    double sIn, sOut;
    SpacingFactors(nb, curve.Frames[k], key.Continuity, sIn, sOut);
    double t = key.Tension, c = key.Continuity, b = key.Bias;
    double half = 0.5 * (1.0 - t);
    VectorKeyShape& shape = curve.Shapes[k];
    // Tangents are per segment, not per frame, and the spacing factors make up for uneven
    // segments. Values 0, 10, 30 at frames 0, 10, 40 give the middle key 15 before spacing, then
    // 7.5 in and 22.5 out: 0.75 per frame on both sides, so the speed does not jump there.
    shape.Incoming = Scale(Add(Scale(dIn, (1 - c) * (1 + b)), Scale(dOut, (1 + c) * (1 - b))), sIn * half);
    shape.Outgoing = Scale(Add(Scale(dIn, (1 + c) * (1 + b)), Scale(dOut, (1 - c) * (1 - b))), sOut * half);
    shape.EaseTo = ClampUnit(key.EaseTo);
    shape.EaseFrom = ClampUnit(key.EaseFrom);
  }
  return curve;
}

Quaternion Negated(const Quaternion& q) { return Quaternion{-q.W, -q.X, -q.Y, -q.Z}; }

Quaternion Times(const Quaternion& q, const Vec3d& logarithm) { return Multiply(q, Exp(logarithm)); }

}  // namespace

// Speed rises evenly over the first `from` of the segment, holds, then falls evenly over the last
// `to`. The factor k makes the whole distance 1, and the pieces meet where they join: with 0.5 and
// 0.5, k is 1, u = 0.25 gives 0.125 and u = 0.5 gives 0.5.
double EaseFraction(double u, double easeFrom, double easeTo) {
  double from = ClampUnit(easeFrom);
  double to = ClampUnit(easeTo);
  if (from == 0.0 && to == 0.0) return u;
  double sum = from + to;
  // Ramps that would overlap are shrunk in proportion until they just meet.
  if (sum > 1.0) {
    from /= sum;
    to /= sum;
  }
  double k = 1.0 / (2.0 - from - to);
  if (from > 0.0 && u < from) return k * u * u / from;
  if (to > 0.0 && u >= 1.0 - to) return 1.0 - k * (1.0 - u) * (1.0 - u) / to;
  return k * (2.0 * u - from);
}

VectorCurve MakeVectorCurve(const VectorKeyInput* keys, size_t count, uint16_t flags) {
  std::vector<const KeyTiming*> timings(count);
  std::vector<Vec3d> values(count);
  for (size_t i = 0; i < count; ++i) {
    timings[i] = &keys[i].Timing;
    values[i] = keys[i].Value;
  }
  return PrepareVectorCurve(timings, values, flags);
}

// The scalar travels in X, with Y and Z at 0. Frames come from `frames`; the Frame in each timing
// is overwritten in a copy, so the caller's timings stay as they were.
VectorCurve MakeScalarCurve(const double* frames, const double* values, const KeyTiming* timings, size_t count,
                            uint16_t flags) {
  std::vector<KeyTiming> own(count);
  std::vector<const KeyTiming*> pointers(count);
  std::vector<Vec3d> vectors(count);
  for (size_t i = 0; i < count; ++i) {
    own[i] = timings[i];
    own[i].Frame = frames[i];
    pointers[i] = &own[i];
    vectors[i] = Vec3d{values[i], 0.0, 0.0};
  }
  return PrepareVectorCurve(pointers, vectors, flags);
}

Vec3d EvaluateCurve(const VectorCurve& curve, double frame, const Vec3d& whenEmpty) {
  size_t n = curve.Frames.size();
  if (n == 0) return whenEmpty;
  if (n == 1) return curve.Values[0];
  double placed = PlaceFrame(curve.Frames, curve.Flags, frame);
  size_t k;
  double u;
  if (!FindSegment(curve.Frames, placed, k, u)) return curve.Values[n - 1];
  const VectorKeyShape& from = curve.Shapes[k];
  const VectorKeyShape& to = curve.Shapes[k + 1];
  // A segment is eased by the departure of its first key and the arrival at its second.
  u = EaseFraction(u, from.EaseFrom, to.EaseTo);
  double u2 = u * u, u3 = u2 * u;
  // At u = 0 only h00 is 1 and at u = 1 only h01, so the curve passes through its keys; at 0.5 the
  // weights are 0.5, 0.5, 0.125 and -0.125.
  double h00 = 2 * u3 - 3 * u2 + 1, h01 = -2 * u3 + 3 * u2, h10 = u3 - 2 * u2 + u, h11 = u3 - u2;
  Vec3d out = Scale(curve.Values[k], h00);
  out = Add(out, Scale(curve.Values[k + 1], h01));
  out = Add(out, Scale(from.Outgoing, h10));
  return Add(out, Scale(to.Incoming, h11));
}

// Each key's turn is relative to the key before it, so the turns are multiplied up over all keys
// first. A key dropped afterwards for its frame still leaves its turn in the orientations that
// follow.
RotationCurve MakeRotationCurve(const RotationKeyInput* keys, size_t count, uint16_t flags) {
  RotationCurve curve;
  curve.Flags = flags;
  // Absolute orientations of every key, in order, before any is dropped.
  std::vector<Quaternion> absolute(count);
  std::vector<const KeyTiming*> timings(count);
  Quaternion so_far = IdentityQuaternion();
  for (size_t i = 0; i < count; ++i) {
    Quaternion turn = AxisAngleQuaternion(keys[i].Axis, -keys[i].Angle);
    so_far = i == 0 ? turn : NormalizedQuaternion(Multiply(turn, so_far));
    absolute[i] = so_far;
    timings[i] = &keys[i].Timing;
  }
  std::vector<size_t> kept = KeptKeys(timings.data(), count);
  size_t n = kept.size();
  curve.Frames.reserve(n);
  curve.Orientations.reserve(n);
  for (size_t i : kept) {
    curve.Frames.push_back(keys[i].Timing.Frame);
    // Each orientation on the side of the one before, so that the segments'
    // blends below never change sides while they run.
    Quaternion q = absolute[i];
    if (!curve.Orientations.empty() && Dot(curve.Orientations.back(), q) < 0.0) q = Negated(q);
    curve.Orientations.push_back(q);
  }
  if (n < 2) return curve;  // a constant: no control points, no eases
  curve.Shapes.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const KeyTiming& key = keys[kept[k]].Timing;
    Neighbours nb = NeighboursOf(curve.Frames, k, flags);
    const Quaternion& q = curve.Orientations[k];
    Vec3d wIn{0.0, 0.0, 0.0}, wOut{0.0, 0.0, 0.0};
    if (nb.HasPrev) {
      Quaternion prev = curve.Orientations[nb.Prev];
      // Neighbours in the list already have like signs, but across a loop's seam they may not.
      // Only the local copy is negated.
      if (Dot(prev, q) < 0.0) prev = Negated(prev);
      wIn = Log(Multiply(Conjugate(prev), q));
    }
    if (nb.HasNext) {
      Quaternion next = curve.Orientations[nb.Next];
      if (Dot(next, q) < 0.0) next = Negated(next);
      wOut = Log(Multiply(Conjugate(q), next));
    }
    if (!nb.HasPrev) wIn = wOut;
    if (!nb.HasNext) wOut = wIn;
    double sIn, sOut;
    SpacingFactors(nb, curve.Frames[k], key.Continuity, sIn, sOut);
    double t = key.Tension, c = key.Continuity, b = key.Bias;
    double tau = 0.5 * (1.0 - t);
    // Squad wants offsets from the key, not tangents: the outgoing tangent less wOut here, wIn
    // less the incoming tangent below. When tension, continuity and bias are 0, keys are evenly
    // spaced and the turn is steady (wIn equal to wOut), both are zero and the control points fall
    // on the key itself.
    Vec3d out = Add(Scale(wIn, sOut * tau * (1 + c) * (1 + b)), Scale(wOut, sOut * tau * (1 - c) * (1 - b) - 1.0));
    Vec3d in = Add(Scale(wIn, 1.0 - sIn * tau * (1 - c) * (1 + b)), Scale(wOut, -sIn * tau * (1 + c) * (1 - b)));
    RotationKeyShape& shape = curve.Shapes[k];
    shape.ControlOut = NormalizedQuaternion(Times(q, Scale(out, 0.5)));
    shape.ControlIn = NormalizedQuaternion(Times(q, Scale(in, 0.5)));
    shape.EaseTo = ClampUnit(key.EaseTo);
    shape.EaseFrom = ClampUnit(key.EaseFrom);
  }
  return curve;
}

Quaternion EvaluateCurve(const RotationCurve& curve, double frame) {
  size_t n = curve.Frames.size();
  if (n == 0) return IdentityQuaternion();
  if (n == 1) return curve.Orientations[0];
  double placed = PlaceFrame(curve.Frames, curve.Flags, frame);
  size_t k;
  double u;
  if (!FindSegment(curve.Frames, placed, k, u)) return curve.Orientations[n - 1];
  return EvaluateSegment(curve, k, u);
}

// Prepares the segment anew on each call; for many fractions of one segment, prepare it once and
// use the overload below.
Quaternion EvaluateSegment(const RotationCurve& curve, size_t k, double u) {
  return EvaluateSegment(PrepareRotationSegment(curve, k), u);
}

// Needs k + 1 to be a kept key, since it reads the shapes of both ends. The arcs depend only on
// the ends, not on u, so they are worked out here once.
RotationSegment PrepareRotationSegment(const RotationCurve& curve, size_t k) {
  RotationSegment s;
  s.From = curve.Orientations[k];
  s.To = curve.Orientations[k + 1];
  s.ControlOut = curve.Shapes[k].ControlOut;
  s.ControlIn = curve.Shapes[k + 1].ControlIn;
  s.EaseFrom = curve.Shapes[k].EaseFrom;
  s.EaseTo = curve.Shapes[k + 1].EaseTo;
  // Rounding can carry the dot product of two unit quaternions slightly past 1 or -1.
  Arc along = ArcOf(std::max(-1.0, std::min(1.0, Dot(s.From, s.To))));
  Arc controls = ArcOf(std::max(-1.0, std::min(1.0, Dot(s.ControlOut, s.ControlIn))));
  s.AlongChord = along.Chord;
  s.AlongAngle = along.Angle;
  s.AlongSine = along.Sine;
  s.ControlsChord = controls.Chord;
  s.ControlsAngle = controls.Angle;
  s.ControlsSine = controls.Sine;
  return s;
}

Quaternion EvaluateSegment(const RotationSegment& s, double u) {
  // With the arguments in this order a NaN u becomes 0.
  u = EaseFraction(std::min(1.0, std::max(0.0, u)), s.EaseFrom, s.EaseTo);
  // Squad. The keys are signed alike (MakeRotationCurve) and the inner blends
  // keep their ends' signs: a blend that took whichever arc is shorter at
  // each u could switch arcs halfway through a segment and jump.
  Quaternion along = BlendOnArc(s.From, s.To, Arc{s.AlongChord, s.AlongAngle, s.AlongSine}, u);
  Quaternion controls = BlendOnArc(s.ControlOut, s.ControlIn, Arc{s.ControlsChord, s.ControlsAngle, s.ControlsSine}, u);
  // The weight is 0 at both ends, so the keys themselves are met, and peaks at 0.5 in the middle.
  return SlerpAsSigned(along, controls, 2.0 * u * (1.0 - u));
}

// Every kept key after the first flips the answer, which starts as false: with frames 0, 10, 20,
// frame 5 gives false, 10 gives true and 25 gives false. Keys are dropped by the same rule as in
// KeptKeys.
bool EvaluateHidden(const double* frames, size_t count, uint16_t flags, double frame) {
  std::vector<double> kept;
  for (size_t i = 0; i < count; ++i) {
    if (!std::isfinite(frames[i])) continue;
    if (!kept.empty() && !(frames[i] > kept.back())) continue;
    kept.push_back(frames[i]);
  }
  if (kept.empty()) return false;
  double placed = std::isnan(frame) ? kept.front() : frame;
  // Without repeat the frame needs no clamping: one before the first key simply counts no flips.
  if ((flags & kTrackRepeat) != 0 && kept.size() >= 2) placed = PlaceFrame(kept, flags, frame);
  size_t toggles = size_t(std::upper_bound(kept.begin() + 1, kept.end(), placed) - (kept.begin() + 1));
  return toggles % 2 == 1;
}

}  // namespace meshpeek
