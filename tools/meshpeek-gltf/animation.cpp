// The keyframer's tracks as one glTF animation. Times are frame / fps.
//
// Position and scale tracks without ease and without the repeat flag are
// CUBICSPLINE samplers: glTF's cubic Hermite with the TCB tangents is the
// same curve (a key's outgoing tangent divided by the duration of the
// segment after it, its incoming tangent by that of the segment before).
// Eased or repeating position and scale tracks, and rotation tracks (squad,
// which glTF's spline is not; viewers normalise its result), are sampled
// at their keys and where an ease changes its form, still as CUBICSPLINE
// with the curve's slopes left and right of each sample as tangents, and
// halfway between two samples where the spline strays from the curve by
// more than a tolerance. Channels with equal times share one time accessor.
// The turning of cameras and spotlights to their targets is sampled once
// per frame as LINEAR. The report gives the largest deviation of a sampled
// channel from the curve at the midpoints between samples. Hide tracks are
// STEP samplers of the mesh's scale (0 hidden, 1 shown).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <unordered_map>

#include "convert_internal.h"

namespace meshpeek::gltf {

namespace {

using meshpeek::Quaternion;
using meshpeek::Vec3d;

struct Builder {
  explicit Builder(Context& c) : C(c) {}

  Context& C;
  Animation Anim;
  uint32_t SampledVectors = 0, SampledRotations = 0, SampledViews = 0, RotationJumps = 0;
  double FrameMin = 0.0, FrameMax = 0.0;  // the range of every key of the scene
  bool HasRange = false;
  // Samples the sampled channels may still take, in all: a file of a few
  // keys far apart (frames run to 65,535, hide keys' to 2^32) must not cost
  // time or output out of proportion to it (see AnimationSampleBudget).
  // Past it, channels are sampled more coarsely (and not refined), and the
  // report says so.
  SampleBudget Budget;
  uint64_t SamplesLeft = 0;
  double CoarsestStep = 1.0;
  bool RefinementSkipped = false;
  uint64_t RefineLeft = 0;  // the halvings the channel being sampled may still add
  size_t TimesSpread = 0, ValuesClamped = 0;

  void Spend(size_t samples) { SamplesLeft -= std::min<uint64_t>(SamplesLeft, samples); }

  // Time accessors written so far, by the hash of their bytes: channels
  // with equal times (a node's tracks keyed alike, nodes keyed alike)
  // share one.
  std::unordered_map<uint64_t, std::vector<int>> TimesWritten;

  int TimeAccessor(const std::vector<double>& frames) {
    std::vector<float> times(frames.size());
    // glTF times are never negative: a key before the animation's start
    // (the file's segment) is held at its start, spread like equal times.
    for (size_t i = 0; i < frames.size(); ++i) times[i] = std::max(0.0f, float(frames[i] / C.Options.Fps));
    size_t spread = SpreadEqualTimes(times);
    uint64_t hash = 1469598103934665603ull;  // FNV-1a over the bytes
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(times.data());
    for (size_t i = 0; i < times.size() * sizeof(float); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    std::vector<int>& same = TimesWritten[hash];
    for (int accessor : same) {
      const std::vector<uint8_t>& written = C.Doc.Views[size_t(C.Doc.Accessors[size_t(accessor)].View)].Bytes;
      if (written.size() == times.size() * sizeof(float) && std::memcmp(written.data(), bytes, written.size()) == 0)
        return accessor;
    }
    TimesSpread += spread;
    same.push_back(AddFloatAccessor(C.Doc, times, 1, true, 0));
    return same.back();
  }

  void AddChannel(int node, const char* path, const char* interpolation, const std::vector<double>& frames,
                  const std::vector<float>& values, int width, const std::string& pointer = std::string()) {
    if (pointer.empty() && Moved(node)) return;
    AnimationSampler sampler;
    sampler.Input = TimeAccessor(frames);
    sampler.Output = AddFloatAccessor(C.Doc, values, width, false, 0);
    sampler.Interpolation = interpolation;
    Anim.Samplers.push_back(sampler);
    Anim.Channels.push_back(Channel{int(Anim.Samplers.size() - 1), node, path, pointer});
    if (std::strcmp(interpolation, "CUBICSPLINE") == 0) ++C.Out.Counts.CubicChannels;
    else if (std::strcmp(interpolation, "STEP") == 0) ++C.Out.Counts.StepChannels;
    else ++C.Out.Counts.LinearChannels;
  }

  // The node hangs elsewhere than its channels' values assume (LimitNodeDepth).
  bool Moved(int node) const { return node >= 0 && size_t(node) < C.MovedUp.size() && C.MovedUp[size_t(node)]; }
};

bool Eased(const meshpeek::VectorCurve& curve) {
  for (size_t k = 0; k + 1 < curve.Frames.size(); ++k)
    if (curve.Shapes[k].EaseFrom > 0.0 || curve.Shapes[k + 1].EaseTo > 0.0) return true;
  return false;
}

// The frames a sampled track is read at: every frame from its first key to
// its last; a repeating track on to the end of the scene's keys.
std::vector<double> SampleFrames(Builder& b, const std::vector<double>& keys, uint16_t flags) {
  double first = keys.front(), last = keys.back();
  if ((flags & meshpeek::kTrackRepeat) != 0 && b.HasRange) {
    first = std::min(first, b.FrameMin);
    last = std::max(last, b.FrameMax);
  }
  // Every frame, or a coarser step when the budget has no room for them
  // (half of what is left, so that later channels get some too).
  double count = std::floor(last) - std::floor(first) + 1.0;
  double room = std::max(2.0, double(b.SamplesLeft / 2));
  double step = count > room ? std::ceil(count / room) : 1.0;
  b.CoarsestStep = std::max(b.CoarsestStep, step);
  std::vector<double> frames;
  for (double f = std::floor(first); f < last; f += step) frames.push_back(f);
  frames.push_back(last);
  b.Spend(frames.size());
  return frames;
}

// Whether halvings between `count` samples still fit the budget (sixteen
// times as many left as they are); the caller spends what they add.
bool RoomToRefine(Builder& b, size_t count) {
  bool room = b.SamplesLeft / 16 > count;
  if (!room) b.RefinementSkipped = true;
  return room;
}

enum class VectorKind { Translation, Scale };

// The largest number a written tangent or value may be: a viewer multiplies
// tangents by segment durations, which must not take them past a float.
constexpr double kLargestWritten = 1e30;

void Map(Builder& b, VectorKind kind, const Vec3d& v, bool isTangent, float out[3]) {
  const Context& c = b.C;
  double d[3];
  if (kind == VectorKind::Scale) {
    OutputScale(c.Space, v, d);
  } else if (isTangent) {
    OutputDirection(c.Space, meshpeek::Scale(v, c.Space.Scale), d);
  } else {
    OutputPoint(c.Space, v, d);
  }
  for (int i = 0; i < 3; ++i) {
    bool clamped = false;
    out[i] = std::isfinite(d[i]) ? ClampedFloat(d[i], kLargestWritten, clamped) : 0.0f;
    if (clamped) ++b.ValuesClamped;
  }
}

// Where `frame` falls on a curve with these keys (the repeat flag wraps
// it), as the geometry reads it.
double PlacedFrame(const std::vector<double>& keys, uint16_t flags, double frame) {
  double first = keys.front(), last = keys.back();
  if ((flags & meshpeek::kTrackRepeat) != 0 && last > first) {
    double offset = std::fmod(frame - first, last - first);
    if (offset < 0.0) offset += last - first;
    return first + offset;
  }
  return std::min(std::max(frame, first), last);
}

size_t SegmentOf(const std::vector<double>& keys, double placed) {
  size_t upper = size_t(std::upper_bound(keys.begin(), keys.end(), placed) - keys.begin());
  size_t k = upper == 0 ? 0 : upper - 1;
  return std::min(k, keys.size() - 2);
}

// Segment k when `placed` lies on it (within rounding), else the segment
// that holds it: an end of an interval keeps its interval's segment, so
// that its slope is the one on the interval's side of a key.
size_t SegmentFor(const std::vector<double>& keys, size_t k, double placed) {
  double slack = 1e-9 * (keys[k + 1] - keys[k]);
  if (placed >= keys[k] - slack && placed <= keys[k + 1] + slack) return k;
  return SegmentOf(keys, placed);
}

// The slope of the ease function of a segment (see meshpeek::EaseFraction).
double EaseSlope(double u, double easeFrom, double easeTo) {
  double from = easeFrom, to = easeTo;
  if (from == 0.0 && to == 0.0) return 1.0;
  double sum = from + to;
  if (sum > 1.0) {
    from /= sum;
    to /= sum;
  }
  double k = 1.0 / (2.0 - from - to);
  if (from > 0.0 && u < from) return 2.0 * k * u / from;
  if (to > 0.0 && u >= 1.0 - to) return 2.0 * k * (1.0 - u) / to;
  return 2.0 * k;
}

// The point of segment k at `frame` (not wrapped; outside the segment it is
// clamped to it) and the curve's slope there, per frame.
void SegmentPoint(const meshpeek::VectorCurve& curve, size_t k, double frame, Vec3d& point, Vec3d& slope) {
  double t0 = curve.Frames[k], t1 = curve.Frames[k + 1];
  double u = std::min(1.0, std::max(0.0, (frame - t0) / (t1 - t0)));
  const meshpeek::VectorKeyShape& from = curve.Shapes[k];
  const meshpeek::VectorKeyShape& to = curve.Shapes[k + 1];
  double w = meshpeek::EaseFraction(u, from.EaseFrom, to.EaseTo);
  double w2 = w * w, w3 = w2 * w;
  const Vec3d& p0 = curve.Values[k];
  const Vec3d& p1 = curve.Values[k + 1];
  const Vec3d& m0 = from.Outgoing;
  const Vec3d& m1 = to.Incoming;
  point = meshpeek::Add(meshpeek::Add(meshpeek::Scale(p0, 2 * w3 - 3 * w2 + 1), meshpeek::Scale(p1, -2 * w3 + 3 * w2)),
                    meshpeek::Add(meshpeek::Scale(m0, w3 - 2 * w2 + w), meshpeek::Scale(m1, w3 - w2)));
  Vec3d dw = meshpeek::Add(meshpeek::Add(meshpeek::Scale(p0, 6 * w2 - 6 * w), meshpeek::Scale(p1, -6 * w2 + 6 * w)),
                       meshpeek::Add(meshpeek::Scale(m0, 3 * w2 - 4 * w + 1), meshpeek::Scale(m1, 3 * w2 - 2 * w)));
  slope = meshpeek::Scale(dw, EaseSlope(u, from.EaseFrom, to.EaseTo) / (t1 - t0));
}

// The frames where a curve changes its form: its keys, and where a
// segment's ease ends or begins (where the ease function changes its form).
// Between two of them the curve is one smooth piece.
template <class KeyShape>
std::vector<double> CurveKnots(const std::vector<double>& keys, const std::vector<KeyShape>& shapes) {
  std::vector<double> knots;
  knots.reserve(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) {
    knots.push_back(keys[k]);
    if (k + 1 == keys.size()) break;
    double from = shapes[k].EaseFrom, to = shapes[k + 1].EaseTo;
    if (from == 0.0 && to == 0.0) continue;
    double sum = from + to;
    if (sum > 1.0) {
      from /= sum;
      to /= sum;
    }
    double t0 = keys[k], span = keys[k + 1] - keys[k];
    for (double at : {from > 0.0 ? t0 + from * span : t0, to > 0.0 ? t0 + (1.0 - to) * span : t0})
      if (at - knots.back() > 1e-6 && keys[k + 1] - at > 1e-6) knots.push_back(at);
  }
  return knots;
}

// The frames a channel is written at: its curve's knots over its range, a
// repeating curve's in every period it runs through to the ends of the
// scene's keys. When they are more than the budget has room for (half of
// what is left, so that later channels get some too): every frame or a
// coarser step (SampleFrames).
std::vector<double> ChannelFrames(Builder& b, const std::vector<double>& keys, const std::vector<double>& knots,
                                  uint16_t flags) {
  double first = keys.front(), last = keys.back();
  double room = std::max(2.0, double(b.SamplesLeft / 2));
  bool repeat = (flags & meshpeek::kTrackRepeat) != 0 && b.HasRange && last > first;
  if (!repeat) {
    if (double(knots.size()) > room) return SampleFrames(b, keys, flags);
    b.Spend(knots.size());
    return knots;
  }
  double lo = std::min(first, b.FrameMin), hi = std::max(last, b.FrameMax), length = last - first;
  double period = std::floor((lo - first) / length);
  if ((std::ceil((hi - lo) / length) + 2.0) * double(knots.size()) > room) return SampleFrames(b, keys, flags);
  std::vector<double> frames{lo};
  for (double start = first + period * length; start < hi; start = first + (++period) * length)
    for (size_t i = 0; i + 1 < knots.size(); ++i) {
      double at = start + (knots[i] - first);
      if (at - frames.back() > 1e-6 && hi - at > 1e-6) frames.push_back(at);
    }
  frames.push_back(hi);
  b.Spend(frames.size());
  return frames;
}

// A point of a curve and its slope there (file axes, per frame).
template <class Value>
struct CurveEnd {
  Value At, Slope;
};

// One interval between two written samples: its start (an output frame)
// and the curve at its two ends, the slopes those on the interval's side.
template <class Value>
struct Interval {
  double Start;
  CurveEnd<Value> Head, Tail;
};

// Which side of a point a slope is read on.
enum class Side { After, Before };

// Samples added halfway between two samples where the spline through them
// strays from the curve by more than the channel's tolerance, until the
// samples are 1/2^kMostHalvings frame apart.
constexpr int kMostHalvings = 4;

// The tolerances of the sampled channels: below what a viewer can show,
// and well above a float's rounding (1e-5 of a vector's size is about 100
// of a float's steps; a hundredth of a degree over 1,000 steps of a
// quaternion's components).
constexpr double kVectorTolerance = 1e-5;    // of the curve's size (at least 1)
constexpr double kRotationTolerance = 1e-2;  // degrees

// How many halvings take an interval of `frames` to 1/2^kMostHalvings frame.
int MostHalvings(double frames) {
  return kMostHalvings + int(std::ceil(std::log2(std::min(std::max(1.0, frames), 1e9))));
}

template <class Value>
Value HermiteMiddle(const CurveEnd<Value>& a, const CurveEnd<Value>& b, double span);

template <>
Vec3d HermiteMiddle(const CurveEnd<Vec3d>& a, const CurveEnd<Vec3d>& b, double span) {
  Vec3d mid = meshpeek::Scale(meshpeek::Add(a.At, b.At), 0.5);
  return meshpeek::Add(mid, meshpeek::Scale(meshpeek::Subtract(a.Slope, b.Slope), span / 8.0));
}

template <>
Quaternion HermiteMiddle(const CurveEnd<Quaternion>& a, const CurveEnd<Quaternion>& b, double span) {
  double f = span / 8.0;
  return meshpeek::NormalizedQuaternion(Quaternion{0.5 * (a.At.W + b.At.W) + f * (a.Slope.W - b.Slope.W),
                                                   0.5 * (a.At.X + b.At.X) + f * (a.Slope.X - b.Slope.X),
                                                   0.5 * (a.At.Y + b.At.Y) + f * (a.Slope.Y - b.Slope.Y),
                                                   0.5 * (a.At.Z + b.At.Z) + f * (a.Slope.Z - b.Slope.Z)});
}

// The angle in degrees between the turns of two quaternions (either sign),
// precise for small angles too.
double AngleBetween(const Quaternion& a, const Quaternion& b) {
  Quaternion p = meshpeek::NormalizedQuaternion(a), q = meshpeek::NormalizedQuaternion(b);
  double s = meshpeek::Dot(p, q) < 0.0 ? -1.0 : 1.0;
  double dw = p.W - s * q.W, dx = p.X - s * q.X, dy = p.Y - s * q.Y, dz = p.Z - s * q.Z;
  double chord = std::sqrt(dw * dw + dx * dx + dy * dy + dz * dz);
  return 4.0 * std::asin(std::min(1.0, 0.5 * chord)) * 180.0 / 3.14159265358979323846;
}

// A vector curve read for sampling: points and slopes of a segment, and
// the deviation of the spline from the curve in file units.
struct VectorReader {
  const meshpeek::VectorCurve& Curve;
  double Tolerance;

  CurveEnd<Vec3d> Read(size_t k, double placed, Side, double) const {
    CurveEnd<Vec3d> end;
    SegmentPoint(Curve, k, placed, end.At, end.Slope);
    return end;
  }
  // The point at `placed` with its slope: both come at once.
  CurveEnd<Vec3d> Middle(size_t k, double placed) const { return Read(k, placed, Side::After, 0.0); }
  CurveEnd<Vec3d> WithSlope(size_t, double, const CurveEnd<Vec3d>& middle, double) const { return middle; }
  double Distance(const Vec3d& a, const Vec3d& b) const { return meshpeek::Length(meshpeek::Subtract(a, b)); }
};

// A rotation curve read for sampling: orientations of a segment with their
// slopes (one-sided differences over a step inside the interval: a step of
// 1e-5 of it puts the slope's error far below what the tolerance
// measures), and the spline's deviation (normalised, as viewers do) in
// degrees.
struct RotationReader {
  const meshpeek::RotationCurve& Curve;
  double Tolerance;
  size_t Prepared = SIZE_MAX;  // the segment read last, prepared
  meshpeek::RotationSegment Segment{};

  Quaternion At(size_t k, double placed) {
    if (k != Prepared) {
      Segment = meshpeek::PrepareRotationSegment(Curve, k);
      Prepared = k;
    }
    double t0 = Curve.Frames[k], t1 = Curve.Frames[k + 1];
    return meshpeek::EvaluateSegment(Segment, (placed - t0) / (t1 - t0));
  }
  CurveEnd<Quaternion> Read(size_t k, double placed, Side side, double step) {
    return Slope(k, placed, At(k, placed), side == Side::Before ? -step : step);
  }
  // The orientation at `placed`; its slope only when the interval is halved there.
  CurveEnd<Quaternion> Middle(size_t k, double placed) {
    return CurveEnd<Quaternion>{At(k, placed), Quaternion{0.0, 0.0, 0.0, 0.0}};
  }
  CurveEnd<Quaternion> WithSlope(size_t k, double placed, const CurveEnd<Quaternion>& middle, double step) {
    return Slope(k, placed, middle.At, step);
  }
  CurveEnd<Quaternion> Slope(size_t k, double placed, const Quaternion& q0, double h) {
    Quaternion q1 = At(k, placed + h);
    double f = 1.0 / h;
    return CurveEnd<Quaternion>{q0, Quaternion{f * (q1.W - q0.W), f * (q1.X - q0.X), f * (q1.Y - q0.Y), f * (q1.Z - q0.Z)}};
  }
  double Distance(const Quaternion& a, const Quaternion& b) { return AngleBetween(a, b); }
};

// Where an interval's deviation goes: the largest so far, or a jump of the
// curve itself (a rotation's inner interpolations switching arcs) that no
// sampling follows, counted apart.
struct Deviations {
  double Largest = 0.0;
  uint32_t Jumps = 0;
};

template <class Reader, class Value>
void Refine(Builder& b, Reader& r, size_t k, double start, double pa, double pb, const CurveEnd<Value>& head,
            const CurveEnd<Value>& tail, int halvingsLeft, std::vector<Interval<Value>>& out, Deviations& seen) {
  double pm = 0.5 * (pa + pb);
  k = SegmentFor(r.Curve.Frames, k, pm);  // (the budget's coarser steps run over keys)
  CurveEnd<Value> middle = r.Middle(k, pm);
  double deviation = r.Distance(HermiteMiddle(head, tail, pb - pa), middle.At);
  if (deviation > r.Tolerance && halvingsLeft > 0) {
    if (b.RefineLeft > 0) {
      --b.RefineLeft;
      CurveEnd<Value> mid = r.WithSlope(k, pm, middle, 1e-5 * (pm - pa));
      Refine(b, r, k, start, pa, pm, head, mid, halvingsLeft - 1, out, seen);
      Refine(b, r, k, start + (pm - pa), pm, pb, mid, tail, halvingsLeft - 1, out, seen);
      return;
    }
    b.RefinementSkipped = true;
  }
  out.push_back(Interval<Value>{start, head, tail});
  if (!std::isfinite(deviation)) return;
  bool finest = pb - pa <= 1.0 / (1 << kMostHalvings) + 1e-12;
  if (finest && deviation > 1.0 && std::is_same<Value, Quaternion>::value) ++seen.Jumps;
  else seen.Largest = std::max(seen.Largest, deviation);
}

// The intervals of a channel written at `frames` (ChannelFrames), refined
// where the budget has room (RoomToRefine; they take at most half of what
// is left).
template <class Value, class Reader>
std::vector<Interval<Value>> SampleCurve(Builder& b, Reader& r, const std::vector<double>& keys, uint16_t flags,
                                         const std::vector<double>& frames, Deviations& seen) {
  b.RefineLeft = RoomToRefine(b, frames.size()) ? b.SamplesLeft / 2 : 0;
  uint64_t allowance = b.RefineLeft;
  std::vector<Interval<Value>> out;
  out.reserve(frames.size());
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    double a = frames[i], e = frames[i + 1], mid = 0.5 * (a + e);
    double placedMid = PlacedFrame(keys, flags, mid);
    size_t k = SegmentOf(keys, placedMid);
    double pa = placedMid - (mid - a), pb = placedMid + (e - mid), step = 1e-5 * (pb - pa);
    CurveEnd<Value> head = r.Read(SegmentFor(keys, k, pa), pa, Side::After, step);
    CurveEnd<Value> tail = r.Read(SegmentFor(keys, k, pb), pb, Side::Before, step);
    Refine(b, r, k, a, pa, pb, head, tail, MostHalvings(pb - pa), out, seen);
  }
  b.Spend(allowance - b.RefineLeft);
  b.RefineLeft = 0;
  return out;
}

// The frames of the samples: each interval's start and the last one's end.
template <class Value>
std::vector<double> SampleTimes(const std::vector<Interval<Value>>& intervals, double end) {
  std::vector<double> frames;
  frames.reserve(intervals.size() + 1);
  for (const Interval<Value>& i : intervals) frames.push_back(i.Start);
  frames.push_back(end);
  return frames;
}

void PutVector(Builder& b, VectorKind kind, const Vec3d& v, bool isTangent, std::vector<float>& values) {
  float f[3];
  Map(b, kind, v, isTangent, f);
  values.insert(values.end(), f, f + 3);
}

void AddVectorChannel(Builder& b, int node, const meshpeek::VectorCurve& curve, VectorKind kind) {
  size_t n = curve.Frames.size();
  if (n < 2 || b.Moved(node)) return;
  const char* path = kind == VectorKind::Scale ? "scale" : "translation";
  std::vector<float> values;
  double fps = b.C.Options.Fps;
  if (!Eased(curve) && (curve.Flags & meshpeek::kTrackRepeat) == 0) {
    values.reserve(9 * n);
    for (size_t k = 0; k < n; ++k) {
      Vec3d in{0.0, 0.0, 0.0}, out{0.0, 0.0, 0.0};
      if (k > 0) in = meshpeek::Scale(curve.Shapes[k].Incoming, fps / (curve.Frames[k] - curve.Frames[k - 1]));
      if (k + 1 < n) out = meshpeek::Scale(curve.Shapes[k].Outgoing, fps / (curve.Frames[k + 1] - curve.Frames[k]));
      PutVector(b, kind, in, true, values);
      PutVector(b, kind, curve.Values[k], false, values);
      PutVector(b, kind, out, true, values);
    }
    b.AddChannel(node, path, "CUBICSPLINE", curve.Frames, values, 3);
    return;
  }
  // Sampled at the keys and where an ease changes its form, and halfway
  // between where the spline strays from the curve, with the curve's own
  // slopes (left and right of each sample) as tangents.
  double size = 0.0;
  for (const Vec3d& v : curve.Values) size = std::max(size, meshpeek::Length(v));
  VectorReader reader{curve, kVectorTolerance * std::max(1.0, size)};
  std::vector<double> frames = ChannelFrames(b, curve.Frames, CurveKnots(curve.Frames, curve.Shapes),
                                             curve.Flags);
  Deviations seen;
  std::vector<Interval<Vec3d>> intervals = SampleCurve<Vec3d>(b, reader, curve.Frames, curve.Flags, frames, seen);
  double unit = kind == VectorKind::Scale ? 1.0 : b.C.Space.Scale;
  b.C.Out.SampledPositionError = std::max(b.C.Out.SampledPositionError, unit * seen.Largest);
  values.reserve(9 * (intervals.size() + 1));
  for (size_t i = 0; i < intervals.size(); ++i) {
    PutVector(b, kind, i == 0 ? Vec3d{0.0, 0.0, 0.0} : meshpeek::Scale(intervals[i - 1].Tail.Slope, fps), true, values);
    PutVector(b, kind, intervals[i].Head.At, false, values);
    PutVector(b, kind, meshpeek::Scale(intervals[i].Head.Slope, fps), true, values);
  }
  PutVector(b, kind, meshpeek::Scale(intervals.back().Tail.Slope, fps), true, values);
  PutVector(b, kind, intervals.back().Tail.At, false, values);
  PutVector(b, kind, Vec3d{0.0, 0.0, 0.0}, true, values);
  ++b.SampledVectors;
  b.AddChannel(node, path, "CUBICSPLINE", SampleTimes(intervals, frames.back()), values, 3);
}

// Output rotations, each on the side of the one before (so that LINEAR
// interpolation turns the short way, as the curve does between frames).
void PutRotation(std::vector<float>& values, const double q[4]) {
  double sign = 1.0;
  size_t n = values.size();
  if (n >= 4) {
    double dot = values[n - 4] * q[0] + values[n - 3] * q[1] + values[n - 2] * q[2] + values[n - 1] * q[3];
    if (dot < 0.0) sign = -1.0;
  }
  for (int i = 0; i < 4; ++i) values.push_back(float(sign * q[i]));
}

// A rotation or its slope (per frame) in glTF's axes and order, per second
// and times `sign`, as floats.
void PutQuaternion(Builder& b, const Quaternion& q, bool isTangent, double sign, std::vector<float>& values) {
  double out[4];
  if (isTangent) {
    double scale = sign * b.C.Options.Fps;
    OutputDirection(b.C.Space, Vec3d{q.X, q.Y, q.Z}, out);
    out[3] = q.W;
    for (double& v : out) v *= scale;
  } else {
    OutputRotation(b.C.Space, q, out);
    for (double& v : out) v *= sign;
  }
  for (double v : out) {
    bool clamped = false;
    values.push_back(std::isfinite(v) ? ClampedFloat(v, kLargestWritten, clamped) : 0.0f);
    if (clamped) ++b.ValuesClamped;
  }
}

// Rotation tracks (squad) as CUBICSPLINE samplers: sampled at the keys and
// where an ease changes its form, and halfway between where the normalised
// spline turns away from the curve by more than kRotationTolerance, with
// the curve's own slopes as tangents.
void AddRotationChannel(Builder& b, int node, const meshpeek::RotationCurve& curve) {
  if (curve.Frames.size() < 2 || b.Moved(node)) return;
  RotationReader reader{curve, kRotationTolerance};
  std::vector<double> frames = ChannelFrames(b, curve.Frames, CurveKnots(curve.Frames, curve.Shapes),
                                             curve.Flags);
  Deviations seen;
  std::vector<Interval<Quaternion>> intervals =
      SampleCurve<Quaternion>(b, reader, curve.Frames, curve.Flags, frames, seen);
  b.C.Out.SampledRotationError = std::max(b.C.Out.SampledRotationError, seen.Largest);
  b.RotationJumps += seen.Jumps;
  // Each sample on the side of the curve before it: its value and both its
  // tangents take the sign that continues the interval before.
  std::vector<float> values;
  values.reserve(12 * (intervals.size() + 1));
  const Quaternion none{0.0, 0.0, 0.0, 0.0};
  double sign = 1.0;
  for (size_t i = 0; i < intervals.size(); ++i) {
    const Interval<Quaternion>& here = intervals[i];
    double tailSign = sign;
    if (i > 0 && meshpeek::Dot(intervals[i - 1].Tail.At, here.Head.At) < 0.0) sign = -sign;
    PutQuaternion(b, i == 0 ? none : intervals[i - 1].Tail.Slope, true, tailSign, values);
    PutQuaternion(b, here.Head.At, false, sign, values);
    PutQuaternion(b, here.Head.Slope, true, sign, values);
  }
  PutQuaternion(b, intervals.back().Tail.Slope, true, sign, values);
  PutQuaternion(b, intervals.back().Tail.At, false, sign, values);
  PutQuaternion(b, none, true, sign, values);
  ++b.SampledRotations;
  b.AddChannel(node, "rotation", "CUBICSPLINE", SampleTimes(intervals, frames.back()), values, 4);
}

void AddHideChannel(Builder& b, size_t i, int holder) {
  const meshpeek::NodeMotion& m = b.C.Geometry.Motion[i];
  std::vector<double> kept;
  for (double f : m.HideFrames)
    if (std::isfinite(f) && (kept.empty() || f > kept.back())) kept.push_back(f);
  if (kept.size() < 2) return;
  std::vector<float> values;
  bool hidden = false;
  float mirror = HolderMirrorsX(b.C, i) ? -1.0f : 1.0f;  // this instance's own mirror, kept while shown
  for (size_t k = 0; k < kept.size(); ++k) {
    if (k > 0) hidden = !hidden;
    float s = hidden ? 0.0f : 1.0f;
    values.insert(values.end(), {s * mirror, s, s});
  }
  if ((m.HideFlags & meshpeek::kTrackRepeat) != 0)
    b.C.Tell("hide-approximated", b.C.Doc.Nodes[size_t(holder)].Name, "its hide track repeats: written once");
  b.AddChannel(holder, "scale", "STEP", kept, values, 3);
}

// The file's active segment (B008), where it has one, is the animation's
// range: sampled channels run over it, and a channel that holds an empty
// node still (a "segment" node) makes the animation last from its start to
// its end in every viewer when the keys stop short of it.
bool SegmentOf(const Context& c, double& start, double& end) {
  if (c.Whole == nullptr || !c.Whole->Keyframer.HasSegment) return false;
  start = double(c.Whole->Keyframer.SegmentStart);
  end = double(c.Whole->Keyframer.SegmentEnd);
  return std::isfinite(start) && std::isfinite(end) && end > start;
}

void AddSegmentHold(Builder& b, double keysMin, double keysMax, bool hadKeys) {
  double start, end;
  if (!SegmentOf(b.C, start, end) || b.Anim.Channels.empty()) return;
  if (hadKeys && keysMin <= start && keysMax >= end) return;  // the channels cover it already
  Node hold;
  hold.Name = "Keyframer segment";
  b.C.Doc.Nodes.push_back(std::move(hold));
  int node = int(b.C.Doc.Nodes.size() - 1);
  b.C.Doc.SceneNodes.push_back(node);
  b.AddChannel(node, "scale", "STEP", {start, end}, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, 3);
}

// A camera's field-of-view track (more than one key) as its yfov through
// KHR_animation_pointer: sampled as the other sampled channels are (LINEAR),
// the horizontal field turned into glTF's vertical one by the aspect ratio.
void AddFovChannels(Builder& b) {
  Context& c = b.C;
  size_t nodes = c.Geometry.Motion.size();
  for (size_t k = 0; c.Scene.Cameras != nullptr && k < c.Scene.CameraCount && k < c.Doc.Cameras.size(); ++k) {
    uint32_t node = c.Scene.Cameras[k]->PositionTrack;
    if (node >= nodes) continue;
    const meshpeek::VectorCurve& fov = meshpeek::ViewTracksOf(c.Geometry, node).Fov;
    if (fov.Frames.size() < 2) continue;
    std::vector<double> frames = SampleFrames(b, fov.Frames, fov.Flags);
    b.Spend(frames.size());
    std::vector<float> values;
    for (double f : frames) {
      double hfov = meshpeek::EvaluateCurve(fov, f, Vec3d{45.0, 0.0, 0.0}).X;
      if (!(hfov > 0.0 && hfov < 180.0)) hfov = 45.0;
      values.push_back(float(2.0 * std::atan(std::tan(hfov * 3.14159265358979323846 / 360.0) / c.Options.Aspect)));
    }
    b.AddChannel(-1, "pointer", "LINEAR", frames, values, 1, "/cameras/" + std::to_string(k) + "/perspective/yfov");
  }
}

// A spotlight's hotspot and falloff tracks (more than one key in either) as
// its cone's half-angles through KHR_animation_pointer, made to fit glTF's
// cone at every sample as the start frame's is (0 <= inner < outer <= 90°).
void AddConeChannels(Builder& b) {
  Context& c = b.C;
  if (c.Doc.Lights.size() != size_t(c.Scene.LightCount)) return;  // the lights were left out
  const double kPi = 3.14159265358979323846;
  for (size_t i = 0; i < c.Geometry.Nodes.Nodes.size(); ++i) {
    const meshpeek::SceneNode& sn = c.Geometry.Nodes.Nodes[i];
    if (sn.Kind != meshpeek::kSpotLightNode || sn.Light < 0 || size_t(sn.Light) >= c.Doc.Lights.size()) continue;
    const meshpeek::NodeViewTracks& m = meshpeek::ViewTracksOf(c.Geometry, i);
    if (m.Hotspot.Frames.size() < 2 && m.Falloff.Frames.size() < 2) continue;
    const meshpeek::VectorCurve& longer = m.Hotspot.Frames.size() >= m.Falloff.Frames.size() ? m.Hotspot : m.Falloff;
    std::vector<double> frames = SampleFrames(b, longer.Frames, longer.Flags);
    b.Spend(2 * frames.size());
    const Light& light = c.Doc.Lights[size_t(sn.Light)];
    std::vector<float> inner, outer;
    for (double f : frames) {
      double hot = m.Hotspot.Frames.empty() ? light.InnerCone * 360.0 / kPi
                                            : meshpeek::EvaluateCurve(m.Hotspot, f, Vec3d{0, 0, 0}).X;
      double fall = m.Falloff.Frames.empty() ? light.OuterCone * 360.0 / kPi
                                             : meshpeek::EvaluateCurve(m.Falloff, f, Vec3d{0, 0, 0}).X;
      meshpeek::SpotCone cone = meshpeek::MakeSpotCone(hot, fall);
      double o = cone.Falloff * kPi / 360.0, n = cone.Hotspot * kPi / 360.0;
      if (!std::isfinite(o) || o > kPi / 2) o = kPi / 2;
      if (!(o > 0.0)) o = 1e-3;
      if (!std::isfinite(n) || n < 0.0) n = 0.0;
      if (n >= o) n = o * 0.999;
      inner.push_back(float(n));
      outer.push_back(float(o));
    }
    std::string base = "/extensions/KHR_lights_punctual/lights/" + std::to_string(sn.Light) + "/spot/";
    b.AddChannel(-1, "pointer", "LINEAR", frames, inner, 1, base + "innerConeAngle");
    b.AddChannel(-1, "pointer", "LINEAR", frames, outer, 1, base + "outerConeAngle");
  }
}

// A light's colour track (more than one key) as its colour through
// KHR_animation_pointer, sampled (LINEAR), each sample made linear as the
// light's own colour is.
void AddLightColourChannels(Builder& b) {
  Context& c = b.C;
  if (c.Doc.Lights.size() != size_t(c.Scene.LightCount)) return;  // the lights were left out
  auto linear = [](double v) {
    if (!(v > 0.0)) return 0.0;
    if (v > 1.0) v = 1.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  std::vector<bool> done(c.Doc.Lights.size(), false);
  for (size_t i = 0; i < c.Geometry.Nodes.Nodes.size(); ++i) {
    const meshpeek::SceneNode& sn = c.Geometry.Nodes.Nodes[i];
    bool lightNode = sn.Kind == meshpeek::kOmniLightNode || sn.Kind == meshpeek::kSpotLightNode;
    if (!lightNode || sn.Light < 0 || size_t(sn.Light) >= done.size() || done[size_t(sn.Light)]) continue;
    done[size_t(sn.Light)] = true;
    const meshpeek::WholeNode& w = meshpeek::TrackDetails(c.Whole, i);
    if (w.ColorKeys == nullptr || w.ColorKeyCount < 2) continue;
    std::vector<meshpeek::VectorKeyInput> keys(w.ColorKeyCount);
    for (uint32_t k = 0; k < w.ColorKeyCount; ++k) {
      const meshpeek::WholeColorKey& key = w.ColorKeys[k];
      const meshpeek::WholeSpline& s = key.Spline;
      keys[k] = meshpeek::VectorKeyInput{meshpeek::KeyTiming{double(key.Frame), s.Tension, s.Continuity, s.Bias,
                                                             s.EaseTo, s.EaseFrom},
                                         Vec3d{key.Rgb[0], key.Rgb[1], key.Rgb[2]}};
    }
    meshpeek::VectorCurve curve = meshpeek::MakeVectorCurve(keys.data(), keys.size(), w.Lists[meshpeek::kColorList].Flags);
    if (curve.Frames.size() < 2) continue;
    std::vector<double> frames = SampleFrames(b, curve.Frames, curve.Flags);
    b.Spend(frames.size());
    std::vector<float> values;
    for (double f : frames) {
      Vec3d rgb = meshpeek::EvaluateCurve(curve, f, Vec3d{1, 1, 1});
      values.insert(values.end(), {float(linear(rgb.X)), float(linear(rgb.Y)), float(linear(rgb.Z))});
    }
    b.AddChannel(-1, "pointer", "LINEAR", frames, values, 3,
                 "/extensions/KHR_lights_punctual/lights/" + std::to_string(sn.Light) + "/color");
  }
}

void FindRange(Builder& b) {
  auto take = [&](const std::vector<double>& frames) {
    if (frames.empty()) return;
    if (!b.HasRange) {
      b.FrameMin = frames.front();
      b.FrameMax = frames.back();
      b.HasRange = true;
    }
    b.FrameMin = std::min(b.FrameMin, frames.front());
    b.FrameMax = std::max(b.FrameMax, frames.back());
  };
  for (size_t i = 0; i < b.C.Geometry.Motion.size(); ++i) {
    const meshpeek::NodeMotion& m = b.C.Geometry.Motion[i];
    const meshpeek::NodeViewTracks& v = meshpeek::ViewTracksOf(b.C.Geometry, i);
    take(m.Position.Frames);
    take(m.Rotation.Frames);
    take(m.Scale.Frames);
    take(v.Roll.Frames);
    take(v.Fov.Frames);
    take(v.Hotspot.Frames);
    take(v.Falloff.Frames);
    for (double f : m.HideFrames)
      if (std::isfinite(f)) take(std::vector<double>{f});
  }
}

// Cameras and spotlights turned to their targets: sampled every frame of
// the scene's keys, written where they move.
void AddViewChannels(Builder& b) {
  Context& c = b.C;
  std::vector<size_t> aimed;  // aiming cameras' nodes with children: they turn too
  for (size_t i = 0; i < c.Geometry.Nodes.Nodes.size(); ++i)
    if (CarriesAim(c, i)) aimed.push_back(i);
  if (!b.HasRange || c.Views.size() + aimed.size() == 0 || !(b.FrameMax > b.FrameMin)) return;
  size_t views = c.Views.size(), turning = views + aimed.size();
  // Each frame evaluates every node and every view: at most kMostViewWork
  // of them in all, a coarser step past it.
  constexpr double kMostViewWork = double(1 << 21);
  double perFrame = double(c.Geometry.Nodes.Tree.Nodes.size() + turning);
  double count = std::floor(b.FrameMax - b.FrameMin) + 1.0;
  double step = count * perFrame > kMostViewWork ? std::ceil(count * perFrame / kMostViewWork) : 1.0;
  // Each frame writes a sample of every view: they share what is left of
  // the samples' budget.
  double room = std::max(2.0, double(b.SamplesLeft / turning));
  if (count > room) step = std::max(step, std::ceil(count / room));
  b.CoarsestStep = std::max(b.CoarsestStep, step);
  std::vector<double> frames;
  for (double f = b.FrameMin; f < b.FrameMax; f += step) frames.push_back(f);
  frames.push_back(b.FrameMax);
  b.Spend(frames.size() * turning);
  std::vector<std::vector<float>> translations(views), rotations(views), aimRotations(aimed.size());
  std::vector<std::vector<Quaternion>> turns(views);
  std::vector<bool> scaled(views, false);
  for (double frame : frames) {
    std::vector<meshpeek::Matrix4> world = meshpeek::NodeWorldMatrices(c.Geometry, frame);
    for (size_t v = 0; v < views; ++v) {
      Trs trs = DecomposeTrs(ViewLocalMatrix(c, c.Views[v], world, frame));
      float t[3];
      for (int k = 0; k < 3; ++k) {
        bool clamped = false;
        t[k] = std::isfinite(trs.T[k]) ? ClampedFloat(trs.T[k], kLargestWritten, clamped) : 0.0f;
        if (clamped) ++b.ValuesClamped;
      }
      translations[v].insert(translations[v].end(), {t[0], t[1], t[2]});
      PutRotation(rotations[v], trs.R);
      turns[v].push_back(Quaternion{trs.R[3], trs.R[0], trs.R[1], trs.R[2]});
      if (std::fabs(trs.S[0] - 1.0) > 1e-6 || std::fabs(trs.S[1] - 1.0) > 1e-6 || std::fabs(trs.S[2] - 1.0) > 1e-6)
        scaled[v] = true;
    }
    for (size_t a = 0; a < aimed.size(); ++a)
      PutRotation(aimRotations[a], DecomposeTrs(AimedLocalMatrix(c, world, aimed[a], frame)).R);
  }
  for (size_t a = 0; a < aimed.size(); ++a) {
    bool turnsAtAll = false;
    for (size_t i = 4; i < aimRotations[a].size(); ++i)
      if (std::fabs(std::fabs(aimRotations[a][i]) - std::fabs(aimRotations[a][i % 4])) > 1e-7) turnsAtAll = true;
    if (!turnsAtAll) continue;
    b.AddChannel(c.NodeOf[aimed[a]], "rotation", "LINEAR", frames, aimRotations[a], 4);
    ++b.SampledViews;
  }
  for (size_t v = 0; v < views; ++v) {
    const ViewNode& view = c.Views[v];
    const std::string& name = c.Doc.Nodes[size_t(view.Node)].Name;
    bool moves = false, turnsAtAll = false;
    for (size_t i = 3; i < translations[v].size(); ++i)
      if (translations[v][i] != translations[v][i % 3]) moves = true;
    for (size_t i = 4; i < rotations[v].size(); ++i)
      if (std::fabs(std::fabs(rotations[v][i]) - std::fabs(rotations[v][i % 4])) > 1e-7) turnsAtAll = true;
    if (scaled[v]) c.Tell("view-approximated", name, "its parent's scale is not written into the view; the view keeps its size");
    if (moves) b.AddChannel(view.Node, "translation", "LINEAR", frames, translations[v], 3);
    if (turnsAtAll) {
      b.AddChannel(view.Node, "rotation", "LINEAR", frames, rotations[v], 4);
      ++b.SampledViews;
    }
  }
}

// Whether the scene has cameras or spotlights turned to their targets
// (AddViewChannels).
bool TurnsToTargets(const Context& c) {
  if (!c.Views.empty()) return true;
  for (size_t i = 0; i < c.Geometry.Nodes.Nodes.size(); ++i)
    if (CarriesAim(c, i)) return true;
  return false;
}

// A node's position, rotation, scale and roll tracks, released: nothing
// after its own channels reads them (the field-of-view and cone channels
// read theirs later).
void ReleaseTracks(meshpeek::SceneGeometry& g, size_t i) {
  meshpeek::NodeMotion& m = g.Motion[i];
  m.Position = meshpeek::VectorCurve{};
  m.Scale = meshpeek::VectorCurve{};
  m.Rotation = meshpeek::RotationCurve{};
  if (m.ViewTracks >= 0 && size_t(m.ViewTracks) < g.ViewTracks.size())
    g.ViewTracks[size_t(m.ViewTracks)].Roll = meshpeek::VectorCurve{};
}

}  // namespace

void BuildAnimation(Context& c) {
  Builder b(c);
  b.Budget = AnimationSampleBudget(c.Geometry);
  b.SamplesLeft = b.Budget.Samples;
  b.Anim.Name = "Keyframer";
  FindRange(b);
  bool hadKeys = b.HasRange;
  double keysMin = b.FrameMin, keysMax = b.FrameMax;
  double segmentStart, segmentEnd;
  if (SegmentOf(c, segmentStart, segmentEnd)) {
    b.FrameMin = segmentStart;
    b.FrameMax = segmentEnd;
    b.HasRange = true;
  }
  // Each node's own tracks are released once its channels are written, so
  // that the tracks and the channels made of them are not all held at
  // once; but not when views turn to targets: they read every node's
  // tracks at every frame, after the nodes' channels have taken their
  // share of the samples' budget.
  const bool keepTracks = TurnsToTargets(c);
  const meshpeek::SceneNodeTree& tree = c.Geometry.Nodes;
  for (size_t i = 0; i < tree.Nodes.size(); ++i) {
    meshpeek::NodeMotion& m = c.Geometry.Motion[i];
    int node = c.NodeOf[i];
    AddVectorChannel(b, node, m.Position, VectorKind::Translation);
    meshpeek::NodeKind kind = tree.Nodes[i].Kind;
    bool object = kind == meshpeek::kObjectNode || kind == meshpeek::kUnknownNode;
    if (object) {
      AddRotationChannel(b, node, m.Rotation);
      AddVectorChannel(b, node, m.Scale, VectorKind::Scale);
    }
    int holder = c.MeshHolderOf[i];
    if (holder >= 0 && holder != node) AddHideChannel(b, i, holder);
    else if (m.HideFrames.size() > 1)
      c.Tell("hide-dropped", c.Doc.Nodes[size_t(node)].Name, "hide keys on a node without a mesh: left out");
    const meshpeek::Track& track = *c.Scene.Tracks[i];
    if (track.MorphKeyCount > 0)
      c.Tell("morph-keys", c.Doc.Nodes[size_t(node)].Name,
             std::to_string(track.MorphKeyCount) + " morph keys: glTF morph targets are not written; left out");
    if (!keepTracks) ReleaseTracks(c.Geometry, i);
  }
  AddViewChannels(b);
  AddFovChannels(b);
  AddConeChannels(b);
  AddLightColourChannels(b);
  AddSegmentHold(b, keysMin, keysMax, hadKeys);
  if (b.CoarsestStep > 1.0 || b.RefinementSkipped)
    c.Tell("animation-coarse", "", "the animation's samples reached their budget of " +
                                     std::to_string(b.Budget.Samples) + " (65536, and 256 for each of the file's " +
                                     std::to_string(b.Budget.Keys) + " keys, at most 4194304): sampled every " +
                                     std::to_string(int64_t(b.CoarsestStep)) + " frames at the coarsest, not refined");
  if (b.ValuesClamped > 0)
    c.Tell("animation-clamped", "", std::to_string(b.ValuesClamped) + " tangents or values beyond 1e30 (extreme "
                                    "tension, continuity or bias, or huge keys): clamped to 1e30");
  if (b.TimesSpread > 0)
    c.Tell("times-spread", "", std::to_string(b.TimesSpread) + " key times that a float cannot tell from the one "
                               "before (frames near 2^31, or a high fps): each moved after it by the smallest step");
  if (b.SampledVectors > 0)
    c.Tell("channel-sampled", "",
           std::to_string(b.SampledVectors) + " position or scale channels with ease or repeat sampled at their keys "
           "and where their ease changes, and more often where they bend (CUBICSPLINE with the curve's slopes); "
           "largest deviation between samples: " + std::to_string(c.Out.SampledPositionError));
  if (b.SampledRotations > 0)
    c.Tell("channel-sampled", "",
           std::to_string(b.SampledRotations) + " rotation channels sampled at their keys and where their ease "
           "changes, and more often where they turn fast (CUBICSPLINE with the curve's slopes, normalised); largest "
           "deviation between samples: " + std::to_string(c.Out.SampledRotationError) + " degrees" +
           (b.RotationJumps == 0 ? std::string() : "; " + std::to_string(b.RotationJumps) +
           " places where the curve itself jumps (its interpolations switching arcs), turned within 1/16 frame"));
  if (b.SampledViews > 0)
    c.Tell("channel-sampled", "",
           std::to_string(b.SampledViews) + " cameras or spotlights turned to their targets once per frame (LINEAR)");
  if (!b.Anim.Channels.empty()) c.Doc.Animations.push_back(std::move(b.Anim));
}

}  // namespace meshpeek::gltf
