// The keyframer's tracks as one glTF animation. Times are frame / fps.
//
// Position and scale tracks without ease and without the repeat flag are
// CUBICSPLINE samplers: glTF's cubic Hermite with the TCB tangents is the
// same curve (a key's outgoing tangent divided by the duration of the
// segment after it, its incoming tangent by that of the segment before).
// Eased or repeating tracks, rotation tracks (squad, which glTF's spline is
// not) and the turning of cameras and spotlights to their targets are
// sampled once per frame as LINEAR; the report gives the largest deviation
// of the sampled curve at the midpoints between frames. Hide tracks are
// STEP samplers of the mesh's scale (0 hidden, 1 shown).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "convert_internal.h"

namespace gltf {

namespace {

using l3ds::Quaternion;
using l3ds::Vec3d;

struct Builder {
  explicit Builder(Context& c) : C(c) {}

  Context& C;
  Animation Anim;
  uint32_t SampledVectors = 0, SampledRotations = 0, SampledViews = 0;
  double FrameMin = 0.0, FrameMax = 0.0;  // the range of every key of the scene
  bool HasRange = false;

  int TimeAccessor(const std::vector<double>& frames) {
    std::vector<float> times(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) times[i] = float(frames[i] / C.Options.Fps);
    return AddFloatAccessor(C.Doc, times, 1, true, 0);
  }

  void AddChannel(int node, const char* path, const char* interpolation, const std::vector<double>& frames,
                  const std::vector<float>& values, int width) {
    AnimationSampler sampler;
    sampler.Input = TimeAccessor(frames);
    sampler.Output = AddFloatAccessor(C.Doc, values, width, false, 0);
    sampler.Interpolation = interpolation;
    Anim.Samplers.push_back(sampler);
    Anim.Channels.push_back(Channel{int(Anim.Samplers.size() - 1), node, path});
    if (std::strcmp(interpolation, "CUBICSPLINE") == 0) ++C.Out.Counts.CubicChannels;
    else if (std::strcmp(interpolation, "STEP") == 0) ++C.Out.Counts.StepChannels;
    else ++C.Out.Counts.LinearChannels;
  }
};

bool Eased(const l3ds::VectorCurve& curve) {
  for (size_t k = 0; k + 1 < curve.Frames.size(); ++k)
    if (curve.EaseFrom[k] > 0.0 || curve.EaseTo[k + 1] > 0.0) return true;
  return false;
}

// The frames a sampled track is read at: every frame from its first key to
// its last; a repeating track on to the end of the scene's keys.
std::vector<double> SampleFrames(const Builder& b, const std::vector<double>& keys, uint16_t flags) {
  double first = keys.front(), last = keys.back();
  if ((flags & l3ds::kTrackRepeat) != 0 && b.HasRange) {
    first = std::min(first, b.FrameMin);
    last = std::max(last, b.FrameMax);
  }
  std::vector<double> frames;
  for (double f = std::floor(first); f < last; f += 1.0) frames.push_back(f);
  frames.push_back(last);
  return frames;
}

enum class VectorKind { Translation, Scale };

void Map(const Context& c, VectorKind kind, const Vec3d& v, bool isTangent, float out[3]) {
  double d[3];
  if (kind == VectorKind::Scale) {
    OutputScale(v, d);
  } else if (isTangent) {
    OutputDirection(l3ds::Scale(v, c.Space.Scale), d);
  } else {
    OutputPoint(c.Space, v, d);
  }
  for (int i = 0; i < 3; ++i) out[i] = std::isfinite(d[i]) ? float(d[i]) : 0.0f;
}

void AddVectorChannel(Builder& b, int node, const l3ds::VectorCurve& curve, VectorKind kind, const Vec3d& whenEmpty) {
  size_t n = curve.Frames.size();
  if (n < 2) return;
  const char* path = kind == VectorKind::Scale ? "scale" : "translation";
  std::vector<float> values;
  if (!Eased(curve) && (curve.Flags & l3ds::kTrackRepeat) == 0) {
    double fps = b.C.Options.Fps;
    for (size_t k = 0; k < n; ++k) {
      Vec3d in{0.0, 0.0, 0.0}, out{0.0, 0.0, 0.0};
      if (k > 0) in = l3ds::Scale(curve.Incoming[k], fps / (curve.Frames[k] - curve.Frames[k - 1]));
      if (k + 1 < n) out = l3ds::Scale(curve.Outgoing[k], fps / (curve.Frames[k + 1] - curve.Frames[k]));
      float f[3];
      Map(b.C, kind, in, true, f);
      values.insert(values.end(), f, f + 3);
      Map(b.C, kind, curve.Values[k], false, f);
      values.insert(values.end(), f, f + 3);
      Map(b.C, kind, out, true, f);
      values.insert(values.end(), f, f + 3);
    }
    b.AddChannel(node, path, "CUBICSPLINE", curve.Frames, values, 3);
    return;
  }
  std::vector<double> frames = SampleFrames(b, curve.Frames, curve.Flags);
  double unit = kind == VectorKind::Scale ? 1.0 : b.C.Space.Scale;
  double& worst = b.C.Out.SampledPositionError;
  Vec3d previous{0.0, 0.0, 0.0};
  for (size_t i = 0; i < frames.size(); ++i) {
    Vec3d v = l3ds::EvaluateCurve(curve, frames[i], whenEmpty);
    float f[3];
    Map(b.C, kind, v, false, f);
    values.insert(values.end(), f, f + 3);
    if (i > 0) {
      Vec3d mid = l3ds::EvaluateCurve(curve, 0.5 * (frames[i - 1] + frames[i]), whenEmpty);
      double error = unit * l3ds::Length(l3ds::Subtract(mid, l3ds::Scale(l3ds::Add(previous, v), 0.5)));
      if (std::isfinite(error)) worst = std::max(worst, error);
    }
    previous = v;
  }
  ++b.SampledVectors;
  b.AddChannel(node, path, "LINEAR", frames, values, 3);
}

double AngleBetween(const Quaternion& a, const Quaternion& b) {
  double dot = std::fabs(l3ds::Dot(l3ds::NormalizedQuaternion(a), l3ds::NormalizedQuaternion(b)));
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

void AddRotationChannel(Builder& b, int node, const l3ds::RotationCurve& curve) {
  if (curve.Frames.size() < 2) return;
  std::vector<double> frames = SampleFrames(b, curve.Frames, curve.Flags);
  std::vector<float> values;
  Quaternion previous = l3ds::IdentityQuaternion();
  for (size_t i = 0; i < frames.size(); ++i) {
    Quaternion q = l3ds::EvaluateCurve(curve, frames[i]);
    double out[4];
    OutputRotation(q, out);
    PutRotation(values, out);
    if (i > 0) {
      Quaternion mid = l3ds::EvaluateCurve(curve, 0.5 * (frames[i - 1] + frames[i]));
      double error = AngleBetween(mid, l3ds::Slerp(previous, q, 0.5));
      if (std::isfinite(error)) b.C.Out.SampledRotationError = std::max(b.C.Out.SampledRotationError, error);
    }
    previous = q;
  }
  ++b.SampledRotations;
  b.AddChannel(node, "rotation", "LINEAR", frames, values, 4);
}

void AddHideChannel(Builder& b, size_t i, int holder) {
  const l3ds::NodeMotion& m = b.C.Geometry.Motion[i];
  std::vector<double> kept;
  for (double f : m.HideFrames)
    if (std::isfinite(f) && (kept.empty() || f > kept.back())) kept.push_back(f);
  if (kept.size() < 2) return;
  std::vector<float> values;
  bool hidden = false;
  for (size_t k = 0; k < kept.size(); ++k) {
    if (k > 0) hidden = !hidden;
    float s = hidden ? 0.0f : 1.0f;
    values.insert(values.end(), {s, s, s});
  }
  if ((m.HideFlags & l3ds::kTrackRepeat) != 0)
    b.C.Tell("hide-approximated", b.C.Doc.Nodes[size_t(holder)].Name, "its hide track repeats: written once");
  b.AddChannel(holder, "scale", "STEP", kept, values, 3);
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
  for (const l3ds::NodeMotion& m : b.C.Geometry.Motion) {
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
  if (!b.HasRange || c.Views.empty() || !(b.FrameMax > b.FrameMin)) return;
  std::vector<double> frames;
  for (double f = b.FrameMin; f < b.FrameMax; f += 1.0) frames.push_back(f);
  frames.push_back(b.FrameMax);
  size_t views = c.Views.size();
  std::vector<std::vector<float>> translations(views), rotations(views);
  std::vector<std::vector<Quaternion>> turns(views);
  std::vector<bool> scaled(views, false);
  for (double frame : frames) {
    std::vector<l3ds::Matrix4> world = l3ds::NodeWorldMatrices(c.Geometry, frame);
    for (size_t v = 0; v < views; ++v) {
      Trs trs = DecomposeTrs(ViewLocalMatrix(c, c.Views[v], world, frame));
      for (double& t : trs.T)
        if (!std::isfinite(t)) t = 0.0;
      translations[v].insert(translations[v].end(), {float(trs.T[0]), float(trs.T[1]), float(trs.T[2])});
      PutRotation(rotations[v], trs.R);
      turns[v].push_back(Quaternion{trs.R[3], trs.R[0], trs.R[1], trs.R[2]});
      if (std::fabs(trs.S[0] - 1.0) > 1e-6 || std::fabs(trs.S[1] - 1.0) > 1e-6 || std::fabs(trs.S[2] - 1.0) > 1e-6)
        scaled[v] = true;
    }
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
  b.Anim.Name = "Keyframer";
  FindRange(b);
  const l3ds::SceneNodeTree& tree = c.Geometry.Nodes;
  for (size_t i = 0; i < tree.Nodes.size(); ++i) {
    const l3ds::NodeMotion& m = c.Geometry.Motion[i];
    int node = c.NodeOf[i];
    AddVectorChannel(b, node, m.Position, VectorKind::Translation, m.RestPosition);
    l3ds::NodeKind kind = tree.Nodes[i].Kind;
    bool object = kind == l3ds::kObjectNode || kind == l3ds::kUnknownNode;
    if (object) {
      AddRotationChannel(b, node, m.Rotation);
      AddVectorChannel(b, node, m.Scale, VectorKind::Scale, Vec3d{1.0, 1.0, 1.0});
    }
    int holder = c.MeshHolderOf[i];
    if (holder >= 0 && holder != node) AddHideChannel(b, i, holder);
    else if (m.HideFrames.size() > 1)
      c.Tell("hide-dropped", c.Doc.Nodes[size_t(node)].Name, "hide keys on a node without a mesh: left out");
    const l3ds::Track& track = *c.Scene.Tracks[i];
    if (track.MorphKeyCount > 0)
      c.Tell("morph-keys", c.Doc.Nodes[size_t(node)].Name,
             std::to_string(track.MorphKeyCount) + " morph keys: glTF morph targets are not written; left out");
  }
  AddViewChannels(b);
  if (b.SampledVectors > 0)
    c.Tell("channel-sampled", "",
           std::to_string(b.SampledVectors) + " position or scale channels with ease or repeat sampled once per frame "
           "(LINEAR); largest deviation at the midpoints between frames: " + std::to_string(c.Out.SampledPositionError));
  if (b.SampledRotations > 0)
    c.Tell("channel-sampled", "",
           std::to_string(b.SampledRotations) + " rotation channels sampled once per frame (LINEAR); largest deviation "
           "at the midpoints between frames: " + std::to_string(c.Out.SampledRotationError) + " degrees");
  if (b.SampledViews > 0)
    c.Tell("channel-sampled", "",
           std::to_string(b.SampledViews) + " cameras or spotlights turned to their targets once per frame (LINEAR)");
  if (!b.Anim.Channels.empty()) c.Doc.Animations.push_back(std::move(b.Anim));
}

}  // namespace gltf
