// What keeps the output in proportion to the file and valid glTF: the
// animation's sample budget, finite floats, strictly increasing times, and a
// last look at every accessor.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "convert_internal.h"

namespace meshpeek::gltf {

namespace {

size_t KeysOf(const meshpeek::NodeMotion& m) {
  return m.Position.Frames.size() + m.Rotation.Frames.size() + m.Scale.Frames.size() + m.HideFrames.size();
}

size_t KeysOf(const meshpeek::NodeViewTracks& v) {
  return v.Roll.Frames.size() + v.Fov.Frames.size() + v.Hotspot.Frames.size() + v.Falloff.Frames.size();
}

constexpr double kLargestFloat = double(std::numeric_limits<float>::max());

}  // namespace

// Both comparisons are false for NaN, so NaN is out of range and callers need no separate test.
bool InRange(double value, double smallest, double largest) { return value >= smallest && value <= largest; }

// Works on a copy. Each value outside its range is replaced by the default and reported by name,
// and the others pass through unchanged, so later divisions by the aspect meet only checked
// values.
ConvertOptions CheckedOptions(const ConvertOptions& options, Report& report) {
  ConvertOptions checked = options;
  const ConvertOptions defaults;
  auto check = [&](double& value, double fallback, double smallest, double largest, const char* name) {
    if (InRange(value, smallest, largest)) return;
    value = fallback;
    report.Items.push_back(ReportItem{"option-out-of-range", name, "out of its range: the default is used"});
  };
  check(checked.Scale, defaults.Scale, kSmallestScale, kLargestScale, "scale");
  check(checked.Fps, defaults.Fps, kSmallestFps, kLargestFps, "fps");
  check(checked.Aspect, defaults.Aspect, kSmallestAspect, kLargestAspect, "aspect");
  return checked;
}

// The budget grows with the number of stored keys, up to a fixed ceiling, so a small file cannot
// ask for a huge animation. Hide keys and the view tracks' keys count as well.
SampleBudget AnimationSampleBudget(const meshpeek::SceneGeometry& geometry) {
  SampleBudget budget;
  for (const meshpeek::NodeMotion& m : geometry.Motion) budget.Keys += KeysOf(m);
  for (const meshpeek::NodeViewTracks& v : geometry.ViewTracks) budget.Keys += KeysOf(v);
  uint64_t samples = kFixedSamples + kSamplesPerKey * budget.Keys;
  budget.Samples = samples < kMostSamples ? samples : kMostSamples;
  return budget;
}

// Sets clamped when the value had to change and never clears it, so one flag can collect the
// result of many calls. NaN becomes 0. The limit must be positive and within a float's range for
// the cast to stay finite.
float ClampedFloat(double v, double limit, bool& clamped) {
  if (std::isnan(v)) {
    clamped = true;
    return 0.0f;
  }
  if (v > limit || v < -limit) {
    clamped = true;
    return float(v > 0.0 ? limit : -limit);
  }
  return float(v);
}

// Each time is compared with its neighbour after that one was moved, so a run of equal times
// spreads out one float step at a time: 1, 1, 1 becomes 1, the next float, and the one after it,
// and 2 is returned. A time that runs backwards is lifted in the same way.
size_t SpreadEqualTimes(std::vector<float>& times) {
  size_t spread = 0;
  for (size_t i = 1; i < times.size(); ++i)
    if (!(times[i] > times[i - 1])) {
      times[i] = std::nextafter(times[i - 1], std::numeric_limits<float>::infinity());
      ++spread;
    }
  return spread;
}

namespace {

// Any other type name, SCALAR included, counts as one component.
size_t ComponentsOf(const char* type) {
  std::string_view t = type;
  return t == "VEC2" ? 2 : t == "VEC3" ? 3 : t == "VEC4" ? 4 : 1;
}

// Returns true when the value was changed, which lets callers add the results up. Infinities
// become the largest float, so that they stay finite when narrowed.
bool FixFloat(double& v) {
  if (std::isfinite(v)) return false;
  v = std::isnan(v) ? 0.0 : (v > 0.0 ? kLargestFloat : -kLargestFloat);
  return true;
}

// The floats of one accessor made finite (a NaN becomes 0, an infinity the
// largest float of its sign), its bounds worked out again when any was.
size_t FixAccessor(Document& doc, Accessor& a) {
  // Accessors that hold no floats, have no view or start beyond its end are skipped before any
  // pointer is formed.
  if (a.ComponentType != kFloat || a.View < 0 || size_t(a.View) >= doc.Views.size()) return 0;
  std::vector<uint8_t>& view = doc.Views[size_t(a.View)].Bytes;
  if (a.ByteOffset > view.size()) return 0;
  // Its own floats only: a view may hold other accessors' too.
  uint8_t* bytes = view.data() + a.ByteOffset;
  // The accessor's own count is cut to what the view really holds after the offset, so the loop
  // cannot run past the buffer.
  size_t count = std::min(size_t(a.Count) * ComponentsOf(a.Type), (view.size() - a.ByteOffset) / sizeof(float));
  size_t fixed = 0;
  for (size_t i = 0; i < count; ++i) {
    float f;
    // Copied through memcpy because the offset gives no promise of alignment for a float.
    std::memcpy(&f, &bytes[i * sizeof(float)], sizeof f);
    if (std::isfinite(f)) continue;
    f = std::isnan(f) ? 0.0f : (f > 0.0f ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max());
    std::memcpy(&bytes[i * sizeof(float)], &f, sizeof f);
    ++fixed;
  }
  size_t width = a.Min.size();
  if (fixed > 0 && width > 0 && a.Max.size() == width && count >= width) {
    // Starting with an infinite minimum and its negative as maximum lets the first value of each
    // component replace both. The floats are read as tightly packed, so i % width is the
    // component.
    for (size_t c = 0; c < width; ++c) a.Min[c] = std::numeric_limits<double>::infinity(), a.Max[c] = -a.Min[c];
    for (size_t i = 0; i < count; ++i) {
      float f;
      std::memcpy(&f, &bytes[i * sizeof(float)], sizeof f);
      a.Min[i % width] = std::min(a.Min[i % width], double(f));
      a.Max[i % width] = std::max(a.Max[i % width], double(f));
    }
  }
  // Bounds can be non-finite even when the data needed no repair, so they are checked in any case.
  for (double& v : a.Min) fixed += FixFloat(v);
  for (double& v : a.Max) fixed += FixFloat(v);
  return fixed;
}

size_t FixNumbers(double* values, size_t count) {
  size_t fixed = 0;
  for (size_t i = 0; i < count; ++i) fixed += FixFloat(values[i]);
  return fixed;
}

}  // namespace

// Belongs at the end, when accessors, nodes, cameras and lights are all filled in, since values
// added later would not be checked. One message gives the total.
void MakeOutputFinite(Context& c) {
  size_t fixed = 0;
  for (Accessor& a : c.Doc.Accessors) fixed += FixAccessor(c.Doc, a);
  for (Node& n : c.Doc.Nodes) {
    fixed += FixNumbers(n.Translation, 3) + FixNumbers(n.Scale, 3);
    // A rotation must stay a unit quaternion: one that is not finite becomes none.
    if (FixNumbers(n.Rotation, 4) > 0) {
      n.Rotation[0] = n.Rotation[1] = n.Rotation[2] = 0.0, n.Rotation[3] = 1.0;
      // A reset rotation counts as one value, however many of its components were bad.
      ++fixed;
    }
  }
  for (Camera& cam : c.Doc.Cameras) fixed += FixNumbers(&cam.AspectRatio, 1) + FixNumbers(&cam.Yfov, 1) +
                                             FixNumbers(&cam.Znear, 1) + FixNumbers(&cam.Zfar, 1);
  for (Light& l : c.Doc.Lights) fixed += FixNumbers(l.Color, 3) + FixNumbers(&l.Intensity, 1) + FixNumbers(&l.Range, 1);
  if (fixed > 0)
    c.Tell("non-finite", "", std::to_string(fixed) + " values that were not finite (beyond a float's range, or not a "
                             "number) written as the largest float of their sign, or 0");
}

}  // namespace meshpeek::gltf
