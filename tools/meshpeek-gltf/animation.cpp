// The keyframer's tracks as one glTF animation. Times are frame / fps.
//
// Position and scale tracks without ease and without the repeat flag are
// CUBICSPLINE samplers: glTF's cubic Hermite with the TCB tangents is the
// same curve (a key's outgoing tangent divided by the duration of the
// segment after it, its incoming tangent by that of the segment before).
// Eased or repeating position and scale tracks are sampled once per frame,
// still as CUBICSPLINE with the curve's slopes left and right of each
// sample as tangents. Rotation tracks (squad, which glTF's spline is not)
// and the turning of cameras and spotlights to their targets are sampled
// once per frame as LINEAR. The report gives the largest deviation of a
// sampled channel from the curve at the midpoints between frames. Hide
// tracks are STEP samplers of the mesh's scale (0 hidden, 1 shown).
#include <algorithm>
#include <cmath>
#include <cstring>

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
  size_t TimesSpread = 0, ValuesClamped = 0;

  void Spend(size_t samples) { SamplesLeft -= std::min<uint64_t>(SamplesLeft, samples); }

  int TimeAccessor(const std::vector<double>& frames) {
    std::vector<float> times(frames.size());
    // glTF times are never negative: a key before the animation's start
    // (the file's segment) is held at its start, spread like equal times.
    for (size_t i = 0; i < frames.size(); ++i) times[i] = std::max(0.0f, float(frames[i] / C.Options.Fps));
    TimesSpread += SpreadEqualTimes(times);
    return AddFloatAccessor(C.Doc, times, 1, true, 0);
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
    if (curve.EaseFrom[k] > 0.0 || curve.EaseTo[k + 1] > 0.0) return true;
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

// Whether halvings between `count` samples still fit the budget (each
// interval may take up to 2^kMostHalvings more); the caller spends what
// they add.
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

// Where `frame` falls on the curve's keys (the repeat flag wraps it), as
// the geometry reads it.
double PlacedFrame(const meshpeek::VectorCurve& curve, double frame) {
  double first = curve.Frames.front(), last = curve.Frames.back();
  if ((curve.Flags & meshpeek::kTrackRepeat) != 0 && last > first) {
    double offset = std::fmod(frame - first, last - first);
    if (offset < 0.0) offset += last - first;
    return first + offset;
  }
  return std::min(std::max(frame, first), last);
}

size_t SegmentOf(const meshpeek::VectorCurve& curve, double placed) {
  size_t upper = size_t(std::upper_bound(curve.Frames.begin(), curve.Frames.end(), placed) - curve.Frames.begin());
  size_t k = upper == 0 ? 0 : upper - 1;
  return std::min(k, curve.Frames.size() - 2);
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
  double w = meshpeek::EaseFraction(u, curve.EaseFrom[k], curve.EaseTo[k + 1]);
  double w2 = w * w, w3 = w2 * w;
  const Vec3d& p0 = curve.Values[k];
  const Vec3d& p1 = curve.Values[k + 1];
  const Vec3d& m0 = curve.Outgoing[k];
  const Vec3d& m1 = curve.Incoming[k + 1];
  point = meshpeek::Add(meshpeek::Add(meshpeek::Scale(p0, 2 * w3 - 3 * w2 + 1), meshpeek::Scale(p1, -2 * w3 + 3 * w2)),
                    meshpeek::Add(meshpeek::Scale(m0, w3 - 2 * w2 + w), meshpeek::Scale(m1, w3 - w2)));
  Vec3d dw = meshpeek::Add(meshpeek::Add(meshpeek::Scale(p0, 6 * w2 - 6 * w), meshpeek::Scale(p1, -6 * w2 + 6 * w)),
                       meshpeek::Add(meshpeek::Scale(m0, 3 * w2 - 4 * w + 1), meshpeek::Scale(m1, 3 * w2 - 2 * w)));
  slope = meshpeek::Scale(dw, EaseSlope(u, curve.EaseFrom[k], curve.EaseTo[k + 1]) / (t1 - t0));
}

// Adds the frames where a segment's ease ends or begins (where the ease
// function changes its form) to the sorted `frames`.
void AddEaseBreaks(const meshpeek::VectorCurve& curve, std::vector<double>& frames) {
  std::vector<double> breaks;
  for (size_t k = 0; k + 1 < curve.Frames.size(); ++k) {
    double from = curve.EaseFrom[k], to = curve.EaseTo[k + 1];
    if (from == 0.0 && to == 0.0) continue;
    double sum = from + to;
    if (sum > 1.0) {
      from /= sum;
      to /= sum;
    }
    double t0 = curve.Frames[k], span = curve.Frames[k + 1] - curve.Frames[k];
    if (from > 0.0 && from < 1.0) breaks.push_back(t0 + from * span);
    if (to > 0.0 && to < 1.0) breaks.push_back(t0 + (1.0 - to) * span);
  }
  if (breaks.empty()) return;
  frames.insert(frames.end(), breaks.begin(), breaks.end());
  std::sort(frames.begin(), frames.end());
  std::vector<double> kept;
  for (double f : frames)
    if (kept.empty() || f - kept.back() > 1e-6) kept.push_back(f);
  frames.swap(kept);
}

// Samples added halfway between two samples, down to kMostHalvings times,
// where the spline through them strays from the curve by more than a
// millionth of the curve's size.
constexpr int kMostHalvings = 4;

Vec3d HermiteMiddle(const Vec3d& p0, const Vec3d& slope0, const Vec3d& p1, const Vec3d& slope1, double span) {
  Vec3d mid = meshpeek::Scale(meshpeek::Add(p0, p1), 0.5);
  return meshpeek::Add(mid, meshpeek::Scale(meshpeek::Subtract(slope0, slope1), span / 8.0));
}

void RefineVector(const meshpeek::VectorCurve& curve, size_t k, double a, double b, double tolerance, int depth,
                  std::vector<double>& out) {
  Vec3d pa, sa, pb, sb, pm, sm;
  SegmentPoint(curve, k, a, pa, sa);
  SegmentPoint(curve, k, b, pb, sb);
  SegmentPoint(curve, k, 0.5 * (a + b), pm, sm);
  double error = meshpeek::Length(meshpeek::Subtract(HermiteMiddle(pa, sa, pb, sb, b - a), pm));
  if (depth < kMostHalvings && error > tolerance) {
    RefineVector(curve, k, a, 0.5 * (a + b), tolerance, depth + 1, out);
    out.push_back(0.5 * (a + b));
    RefineVector(curve, k, 0.5 * (a + b), b, tolerance, depth + 1, out);
  }
}

std::vector<double> RefinedVectorFrames(const meshpeek::VectorCurve& curve, const std::vector<double>& frames) {
  double size = 0.0;
  for (const Vec3d& v : curve.Values) size = std::max(size, meshpeek::Length(v));
  double tolerance = 1e-6 * std::max(1.0, size);
  std::vector<double> out;
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    out.push_back(frames[i]);
    double placed = PlacedFrame(curve, frames[i]);
    size_t k = SegmentOf(curve, placed);
    std::vector<double> inner;
    RefineVector(curve, k, placed, placed + (frames[i + 1] - frames[i]), tolerance, 0, inner);
    for (double f : inner) out.push_back(frames[i] + (f - placed));
  }
  out.push_back(frames.back());
  return out;
}

void AddVectorChannel(Builder& b, int node, const meshpeek::VectorCurve& curve, VectorKind kind, const Vec3d& whenEmpty) {
  size_t n = curve.Frames.size();
  if (n < 2 || b.Moved(node)) return;
  const char* path = kind == VectorKind::Scale ? "scale" : "translation";
  std::vector<float> values;
  if (!Eased(curve) && (curve.Flags & meshpeek::kTrackRepeat) == 0) {
    double fps = b.C.Options.Fps;
    for (size_t k = 0; k < n; ++k) {
      Vec3d in{0.0, 0.0, 0.0}, out{0.0, 0.0, 0.0};
      if (k > 0) in = meshpeek::Scale(curve.Incoming[k], fps / (curve.Frames[k] - curve.Frames[k - 1]));
      if (k + 1 < n) out = meshpeek::Scale(curve.Outgoing[k], fps / (curve.Frames[k + 1] - curve.Frames[k]));
      float f[3];
      Map(b, kind, in, true, f);
      values.insert(values.end(), f, f + 3);
      Map(b, kind, curve.Values[k], false, f);
      values.insert(values.end(), f, f + 3);
      Map(b, kind, out, true, f);
      values.insert(values.end(), f, f + 3);
    }
    b.AddChannel(node, path, "CUBICSPLINE", curve.Frames, values, 3);
    return;
  }
  // Sampled once per frame, with the curve's own slopes as tangents (left
  // and right of each sample), so that glTF's spline follows it between
  // the samples too.
  std::vector<double> frames = SampleFrames(b, curve.Frames, curve.Flags);
  size_t sampled = frames.size();
  if ((curve.Flags & meshpeek::kTrackRepeat) == 0) AddEaseBreaks(curve, frames);
  if (RoomToRefine(b, frames.size())) frames = RefinedVectorFrames(curve, frames);
  b.Spend(frames.size() - sampled);
  double unit = kind == VectorKind::Scale ? 1.0 : b.C.Space.Scale;
  double fps = b.C.Options.Fps;
  std::vector<Vec3d> value(frames.size()), in(frames.size()), out(frames.size());
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    double placed = PlacedFrame(curve, frames[i]);
    size_t k = SegmentOf(curve, placed);
    double span = frames[i + 1] - frames[i];
    Vec3d start, end;
    SegmentPoint(curve, k, placed, start, out[i]);
    SegmentPoint(curve, k, placed + span, end, in[i + 1]);
    value[i] = start;
    if (i + 2 == frames.size()) value[i + 1] = end;
    out[i] = meshpeek::Scale(out[i], fps);
    in[i + 1] = meshpeek::Scale(in[i + 1], fps);
    // The spline's point halfway, against the curve's.
    double h = span / fps;
    Vec3d mid = meshpeek::Scale(meshpeek::Add(start, end), 0.5);
    mid = meshpeek::Add(mid, meshpeek::Scale(meshpeek::Subtract(out[i], in[i + 1]), h / 8.0));
    double error = unit * meshpeek::Length(meshpeek::Subtract(meshpeek::EvaluateCurve(curve, frames[i] + 0.5 * span, whenEmpty), mid));
    if (std::isfinite(error)) b.C.Out.SampledPositionError = std::max(b.C.Out.SampledPositionError, error);
  }
  in[0] = out[frames.size() - 1] = Vec3d{0.0, 0.0, 0.0};
  for (size_t i = 0; i < frames.size(); ++i) {
    float f[3];
    Map(b, kind, in[i], true, f);
    values.insert(values.end(), f, f + 3);
    Map(b, kind, value[i], false, f);
    values.insert(values.end(), f, f + 3);
    Map(b, kind, out[i], true, f);
    values.insert(values.end(), f, f + 3);
  }
  ++b.SampledVectors;
  b.AddChannel(node, path, "CUBICSPLINE", frames, values, 3);
}

double AngleBetween(const Quaternion& a, const Quaternion& b) {
  double dot = std::fabs(meshpeek::Dot(meshpeek::NormalizedQuaternion(a), meshpeek::NormalizedQuaternion(b)));
  return 2.0 * std::acos(std::min(1.0, dot)) * 180.0 / 3.14159265358979323846;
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

// As for vectors: halvings where the turn between two samples strays from
// the curve by more than a hundredth of a degree.
void RefineRotation(const meshpeek::RotationCurve& curve, double a, double b, int depth, std::vector<double>& out) {
  Quaternion qa = meshpeek::EvaluateCurve(curve, a), qb = meshpeek::EvaluateCurve(curve, b);
  double error = AngleBetween(meshpeek::EvaluateCurve(curve, 0.5 * (a + b)), meshpeek::Slerp(qa, qb, 0.5));
  if (depth < kMostHalvings && error > 0.01) {
    RefineRotation(curve, a, 0.5 * (a + b), depth + 1, out);
    out.push_back(0.5 * (a + b));
    RefineRotation(curve, 0.5 * (a + b), b, depth + 1, out);
  }
}

void AddRotationChannel(Builder& b, int node, const meshpeek::RotationCurve& curve) {
  if (curve.Frames.size() < 2 || b.Moved(node)) return;
  std::vector<double> sampled = SampleFrames(b, curve.Frames, curve.Flags);
  const bool refine = RoomToRefine(b, sampled.size());
  std::vector<double> frames;
  for (size_t i = 0; i + 1 < sampled.size(); ++i) {
    frames.push_back(sampled[i]);
    if (refine) RefineRotation(curve, sampled[i], sampled[i + 1], 0, frames);
  }
  frames.push_back(sampled.back());
  b.Spend(frames.size() - sampled.size());
  std::vector<float> values;
  Quaternion previous = meshpeek::IdentityQuaternion();
  for (size_t i = 0; i < frames.size(); ++i) {
    Quaternion q = meshpeek::EvaluateCurve(curve, frames[i]);
    double out[4];
    OutputRotation(b.C.Space, q, out);
    PutRotation(values, out);
    if (i > 0) {
      Quaternion mid = meshpeek::EvaluateCurve(curve, 0.5 * (frames[i - 1] + frames[i]));
      double error = AngleBetween(mid, meshpeek::Slerp(previous, q, 0.5));
      // Where the curve itself jumps (its inner interpolations switching to
      // the other short arc), no sampling follows it: counted apart.
      bool finest = frames[i] - frames[i - 1] <= 1.0 / (1 << kMostHalvings) + 1e-12;
      if (finest && error > 1.0) ++b.RotationJumps;
      else if (std::isfinite(error)) b.C.Out.SampledRotationError = std::max(b.C.Out.SampledRotationError, error);
    }
    previous = q;
  }
  ++b.SampledRotations;
  b.AddChannel(node, "rotation", "LINEAR", frames, values, 4);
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
    const meshpeek::VectorCurve& fov = c.Geometry.Motion[node].Fov;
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
    const meshpeek::NodeMotion& m = c.Geometry.Motion[i];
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
  for (const meshpeek::NodeMotion& m : b.C.Geometry.Motion) {
    take(m.Position.Frames);
    take(m.Rotation.Frames);
    take(m.Scale.Frames);
    take(m.Roll.Frames);
    take(m.Fov.Frames);
    take(m.Hotspot.Frames);
    take(m.Falloff.Frames);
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
  const meshpeek::SceneNodeTree& tree = c.Geometry.Nodes;
  for (size_t i = 0; i < tree.Nodes.size(); ++i) {
    const meshpeek::NodeMotion& m = c.Geometry.Motion[i];
    int node = c.NodeOf[i];
    AddVectorChannel(b, node, m.Position, VectorKind::Translation, m.RestPosition);
    meshpeek::NodeKind kind = tree.Nodes[i].Kind;
    bool object = kind == meshpeek::kObjectNode || kind == meshpeek::kUnknownNode;
    if (object) {
      AddRotationChannel(b, node, m.Rotation);
      AddVectorChannel(b, node, m.Scale, VectorKind::Scale, Vec3d{1.0, 1.0, 1.0});
    }
    int holder = c.MeshHolderOf[i];
    if (holder >= 0 && holder != node) AddHideChannel(b, i, holder);
    else if (m.HideFrames.size() > 1)
      c.Tell("hide-dropped", c.Doc.Nodes[size_t(node)].Name, "hide keys on a node without a mesh: left out");
    const meshpeek::Track& track = *c.Scene.Tracks[i];
    if (track.MorphKeyCount > 0)
      c.Tell("morph-keys", c.Doc.Nodes[size_t(node)].Name,
             std::to_string(track.MorphKeyCount) + " morph keys: glTF morph targets are not written; left out");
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
           std::to_string(b.SampledVectors) + " position or scale channels with ease or repeat sampled once per frame "
           "and more often where they bend (CUBICSPLINE with the curve's slopes); largest deviation between samples: " + std::to_string(c.Out.SampledPositionError));
  if (b.SampledRotations > 0)
    c.Tell("channel-sampled", "",
           std::to_string(b.SampledRotations) + " rotation channels sampled once per frame and more often where they "
           "turn fast (LINEAR); largest deviation between samples: " + std::to_string(c.Out.SampledRotationError) +
           " degrees" + (b.RotationJumps == 0 ? std::string() : "; " + std::to_string(b.RotationJumps) +
           " places where the curve itself jumps (its interpolations switching arcs), turned within 1/16 frame"));
  if (b.SampledViews > 0)
    c.Tell("channel-sampled", "",
           std::to_string(b.SampledViews) + " cameras or spotlights turned to their targets once per frame (LINEAR)");
  if (!b.Anim.Channels.empty()) c.Doc.Animations.push_back(std::move(b.Anim));
}

}  // namespace meshpeek::gltf
