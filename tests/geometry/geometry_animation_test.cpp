// Track evaluation: TCB tangents, ease, the repeat and loop flags, relative
// rotation keys, hide keys. Every expected value is worked out by hand in
// the comments beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "meshpeek/geometry.h"

using meshpeek::KeyTiming;
using meshpeek::Vec3d;

namespace {

const double kPi = 3.14159265358979323846;

KeyTiming At(double frame, double tension = 0, double continuity = 0, double bias = 0, double easeTo = 0,
             double easeFrom = 0) {
  return KeyTiming{frame, tension, continuity, bias, easeTo, easeFrom};
}

double ScalarAt(const std::vector<KeyTiming>& keys, const std::vector<double>& values, uint16_t flags, double frame) {
  std::vector<double> frames;
  for (const KeyTiming& k : keys) frames.push_back(k.Frame);
  meshpeek::VectorCurve curve = meshpeek::MakeScalarCurve(frames.data(), values.data(), keys.data(), keys.size(), flags);
  return meshpeek::EvaluateCurve(curve, frame, Vec3d{-1, -1, -1}).X;
}

// Keys (frame, value): (0, 0), (10, 10), (30, 0); key 1 has tension 0.5,
// continuity 0.5, bias -0.5.
//
// Key 1: Δ⁻ = 10, Δ⁺ = -10; s⁻ = 2·10/30 = 2/3 → 2/3 + 0.5·(1/3) = 5/6,
//        s⁺ = 2·20/30 = 4/3 → 4/3 + 0.5·(-1/3) = 7/6; ½(1−T) = 0.25;
//        (1−C)(1+B) = 0.25, (1+C)(1−B) = 2.25, (1+C)(1+B) = 0.75, (1−C)(1−B) = 0.75;
//        Incoming = 5/6·0.25·(0.25·10 − 2.25·10) = −25/6;
//        Outgoing = 7/6·0.25·(0.75·10 − 0.75·10) = 0.
// Key 0: an end: Δ⁻ copies Δ⁺ = 10, s = 1: Outgoing = 0.5·(10 + 10) = 10.
// Key 2: an end: Δ⁺ copies Δ⁻ = −10: Incoming = 0.5·(−10 − 10) = −10.
// Hermite at u = 0.5: h00 = h01 = 0.5, h10 = 0.125, h11 = −0.125.
//   frame 5:  0.5·10 + 0.125·10 − 0.125·(−25/6) = 6.25 + 25/48 = 325/48
//   frame 20: 0.5·10 + 0.125·0 − 0.125·(−10) = 6.25
const std::vector<KeyTiming> kTcbKeys = {At(0), At(10, 0.5, 0.5, -0.5), At(30)};
const std::vector<double> kTcbValues = {0, 10, 0};

TEST(TcbCurves, TensionContinuityAndBiasShapeTheTangents) {
  EXPECT_NEAR(ScalarAt(kTcbKeys, kTcbValues, 0, 5), 325.0 / 48.0, 1e-12);
  EXPECT_NEAR(ScalarAt(kTcbKeys, kTcbValues, 0, 20), 6.25, 1e-12);
  EXPECT_DOUBLE_EQ(ScalarAt(kTcbKeys, kTcbValues, 0, 10), 10.0);
  // Outside the keys: the end values.
  EXPECT_DOUBLE_EQ(ScalarAt(kTcbKeys, kTcbValues, 0, -7), 0.0);
  EXPECT_DOUBLE_EQ(ScalarAt(kTcbKeys, kTcbValues, 0, 31.5), 0.0);
}

TEST(TcbCurves, EaseFromOfTheStartKeyAndEaseToOfTheEndKeyBendTime) {
  // Key 1 eases from 0.5, key 2 eases to 0.25, so segment [10, 30] has
  // from = 0.5, to = 0.25: k = 1/(2 − 0.75) = 0.8. Frame 20 is u = 0.5, in
  // the middle part: 0.8·(2·0.5 − 0.5) = 0.4. At u = 0.4: h00 = 0.648,
  // h01 = 0.352, h10 = 0.144, h11 = −0.096: 0.648·10 − 0.096·(−10) = 7.44.
  // Segment [0, 10] keeps its plain time (key 0 has no ease-from, key 1 no
  // ease-to): still 325/48 at frame 5.
  std::vector<KeyTiming> keys = {At(0), At(10, 0.5, 0.5, -0.5, 0, 0.5), At(30, 0, 0, 0, 0.25, 0)};
  EXPECT_NEAR(ScalarAt(keys, kTcbValues, 0, 20), 7.44, 1e-12);
  EXPECT_NEAR(ScalarAt(keys, kTcbValues, 0, 5), 325.0 / 48.0, 1e-12);
}

TEST(TcbCurves, EaseFunction) {
  struct Case {
    double U, From, To, Expected;
  } cases[] = {
      {0.3, 0, 0, 0.3},               // no ease
      {0.1, 0.5, 0.25, 0.016},        // 0.8·0.01/0.5
      {0.6, 0.5, 0.25, 0.56},         // 0.8·(1.2 − 0.5)
      {0.9, 0.5, 0.25, 0.968},        // 1 − 0.8·0.01/0.25
      {0.25, 0.8, 0.8, 0.125},        // sum 1.6 > 1: 0.5 each, k = 1: 0.0625/0.5
      {0.5, 0.8, 0.8, 0.5},           // 1·(1 − 0.5)
      {0.5, 2.0, -1.0, 0.25},         // clamped to from 1, to 0: k = 1, 0.25/1
      {0.0, 0.5, 0.25, 0.0},
      {1.0, 0.5, 0.25, 1.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(meshpeek::EaseFraction(c.U, c.From, c.To), c.Expected, 1e-12) << c.U << " " << c.From << " " << c.To;
}

TEST(TcbCurves, RepeatWrapsTimeOverTheKeys) {
  // Two plain keys (0, 0), (10, 10): each tangent is the one difference, so
  // the segment is a straight line: value = frame inside [0, 10].
  std::vector<KeyTiming> keys = {At(0), At(10)};
  std::vector<double> values = {0, 10};
  EXPECT_NEAR(ScalarAt(keys, values, meshpeek::kTrackRepeat, 12), 2.0, 1e-12);
  EXPECT_NEAR(ScalarAt(keys, values, meshpeek::kTrackRepeat, 27.5), 7.5, 1e-12);
  EXPECT_NEAR(ScalarAt(keys, values, meshpeek::kTrackRepeat, -3), 7.0, 1e-12);
  EXPECT_NEAR(ScalarAt(keys, values, meshpeek::kTrackRepeat, 10), 0.0, 1e-12);  // [first, last)
  EXPECT_NEAR(ScalarAt(keys, values, 0, 12), 10.0, 1e-12);
  EXPECT_NEAR(ScalarAt(keys, values, 0, -3), 0.0, 1e-12);
}

TEST(TcbCurves, LoopTakesTheOppositeEndsAsNeighbours) {
  // Keys (0, 0), (10, 10), (20, 0). With the loop flag key 0's previous
  // neighbour is key 1 moved back by 20 (frame −10, value 10): Δ⁻ = −10,
  // Δ⁺ = 10, evenly spaced: Outgoing = 0.5·(−10 + 10) = 0; key 1's tangents
  // are 0 too. At u = 0.25 (frame 2.5): h01 = −2/64 + 3/16 = 0.15625, so
  // 1.5625. Without the flag key 0's Outgoing is 10 (copied difference):
  // h10 = 1/64 − 2/16 + 1/4 = 0.140625, giving 1.5625 + 1.40625 = 2.96875.
  std::vector<KeyTiming> keys = {At(0), At(10), At(20)};
  std::vector<double> values = {0, 10, 0};
  EXPECT_NEAR(ScalarAt(keys, values, meshpeek::kTrackLoop, 2.5), 1.5625, 1e-12);
  EXPECT_NEAR(ScalarAt(keys, values, 0, 2.5), 2.96875, 1e-12);
  // The loop flag alone does not wrap time.
  EXPECT_NEAR(ScalarAt(keys, values, meshpeek::kTrackLoop, 22.5), 0.0, 1e-12);
}

TEST(TcbCurves, KeysNotAfterTheirPredecessorAreDropped) {
  std::vector<KeyTiming> keys = {At(0), At(10), At(10), At(5), At(20)};
  std::vector<double> values = {0, 10, 99, 99, 20};
  // Kept: (0, 0), (10, 10), (20, 20), all on one line.
  EXPECT_NEAR(ScalarAt(keys, values, 0, 15), 15.0, 1e-12);
  EXPECT_NEAR(ScalarAt(keys, values, 0, 7), 7.0, 1e-12);
}

TEST(TcbCurves, VectorsInterpolateEachAxis) {
  std::vector<meshpeek::VectorKeyInput> keys = {{At(0), {0, 0, 0}}, {At(4), {4, -8, 2}}};
  meshpeek::VectorCurve curve = meshpeek::MakeVectorCurve(keys.data(), keys.size(), 0);
  Vec3d v = meshpeek::EvaluateCurve(curve, 1.0, Vec3d{0, 0, 0});
  EXPECT_NEAR(v.X, 1.0, 1e-12);
  EXPECT_NEAR(v.Y, -2.0, 1e-12);
  EXPECT_NEAR(v.Z, 0.5, 1e-12);
  meshpeek::VectorCurve empty = meshpeek::MakeVectorCurve(nullptr, 0, 0);
  Vec3d fallback = meshpeek::EvaluateCurve(empty, 3.0, Vec3d{1, 2, 3});
  EXPECT_EQ(fallback.Y, 2.0);
}

// Where rotation `q` takes `v`.
Vec3d Rotate(const meshpeek::Quaternion& q, const Vec3d& v) {
  return meshpeek::TransformDirection(meshpeek::RotationMatrix(q), v);
}

void ExpectNear(const Vec3d& actual, const Vec3d& expected, const char* where) {
  EXPECT_NEAR(actual.X, expected.X, 1e-9) << where;
  EXPECT_NEAR(actual.Y, expected.Y, 1e-9) << where;
  EXPECT_NEAR(actual.Z, expected.Z, 1e-9) << where;
}

TEST(RotationCurves, LaterKeysTurnRelativeToTheOrientationSoFarAboutTheParentAxes) {
  // The file's angles are negated: key 0 is −90° about Z, so a turn of +90°
  // about Z (x → y); key 1 is −90° about X, a further +90° about X (y → z),
  // applied after key 0. At frame 10: x → y → z, y → −x → −x, z → z → −y.
  // (Composed the other way, x would go to y; taken as absolute, x would stay.)
  std::vector<meshpeek::RotationKeyInput> keys = {{At(0), -kPi / 2, {0, 0, 1}}, {At(10), -kPi / 2, {1, 0, 0}}};
  meshpeek::RotationCurve curve = meshpeek::MakeRotationCurve(keys.data(), keys.size(), 0);
  meshpeek::Quaternion end = meshpeek::EvaluateCurve(curve, 10);
  ExpectNear(Rotate(end, {1, 0, 0}), {0, 0, 1}, "x at 10");
  ExpectNear(Rotate(end, {0, 1, 0}), {-1, 0, 0}, "y at 10");
  ExpectNear(Rotate(end, {0, 0, 1}), {0, -1, 0}, "z at 10");
  meshpeek::Quaternion start = meshpeek::EvaluateCurve(curve, 0);
  ExpectNear(Rotate(start, {1, 0, 0}), {0, 1, 0}, "x at 0");
  // Halfway (two plain keys: the control points are the keys, so a plain
  // slerp): 45° about X after the 90° about Z: x → y → (0, cos 45°, sin 45°).
  double h = std::sqrt(0.5);
  ExpectNear(Rotate(meshpeek::EvaluateCurve(curve, 5), {1, 0, 0}), {0, h, h}, "x at 5");
}

TEST(RotationCurves, EvenlySpacedTurnsAboutOneAxisSpinEvenly) {
  // 0°, then +60° and +60° more about Y (stored as −60° each), 10 frames
  // apart, no spline values: ω⁻ = ω⁺ at key 1 and the ends copy their one
  // side, so every control point falls on its key and each segment is a
  // plain slerp: 30° at frame 5, 90° at frame 15. A turn θ about Y takes z
  // to (sin θ, 0, cos θ).
  std::vector<meshpeek::RotationKeyInput> keys = {
      {At(0), 0, {0, 1, 0}}, {At(10), -kPi / 3, {0, 1, 0}}, {At(20), -kPi / 3, {0, 1, 0}}};
  meshpeek::RotationCurve curve = meshpeek::MakeRotationCurve(keys.data(), keys.size(), 0);
  const double frames[] = {5, 10, 15, 20};
  const double degrees[] = {30, 60, 90, 120};
  for (int i = 0; i < 4; ++i) {
    double a = degrees[i] * kPi / 180;
    ExpectNear(Rotate(meshpeek::EvaluateCurve(curve, frames[i]), {0, 0, 1}), {std::sin(a), 0, std::cos(a)}, "frame");
  }
}

TEST(RotationCurves, ASegmentReadsAsTheCurveDoesAndReachesItsEndKey) {
  // The spin above (0°, 60°, 120° about Y at frames 0, 10, 20), repeating:
  // segment 1 at u = 0.5 is frame 15, 90°; at u = 1 it is the last key,
  // 120°, which the repeating curve shows only as frame 0's 0°. Prepared
  // once, the segment gives the same numbers.
  std::vector<meshpeek::RotationKeyInput> keys = {
      {At(0), 0, {0, 1, 0}}, {At(10), -kPi / 3, {0, 1, 0}}, {At(20), -kPi / 3, {0, 1, 0}}};
  meshpeek::RotationCurve curve = meshpeek::MakeRotationCurve(keys.data(), keys.size(), meshpeek::kTrackRepeat);
  meshpeek::RotationSegment segment = meshpeek::PrepareRotationSegment(curve, 1);
  const double half = 90 * kPi / 180, end = 120 * kPi / 180;
  ExpectNear(Rotate(meshpeek::EvaluateSegment(curve, 1, 0.5), {0, 0, 1}), {std::sin(half), 0, std::cos(half)}, "u 0.5");
  ExpectNear(Rotate(meshpeek::EvaluateSegment(curve, 1, 1.0), {0, 0, 1}), {std::sin(end), 0, std::cos(end)}, "u 1");
  ExpectNear(Rotate(meshpeek::EvaluateCurve(curve, 20), {0, 0, 1}), {0, 0, 1}, "frame 20 repeats frame 0");
  for (double u : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    meshpeek::Quaternion a = meshpeek::EvaluateSegment(curve, 1, u), b = meshpeek::EvaluateSegment(segment, u);
    EXPECT_EQ(a.W, b.W);
    EXPECT_EQ(a.X, b.X);
    EXPECT_EQ(a.Y, b.Y);
    EXPECT_EQ(a.Z, b.Z);
  }
}

// Tracks of turns about random axes by random angles (up to a turn a
// key), with random tension, continuity and bias, as animators' files have
// them: the absolute orientations cross to the other side of the quaternion
// sphere again and again. Sampled every 1/64 frame, no orientation turns
// more than a few degrees from the one before (blends that switch arcs
// halfway through a segment jump by tens of degrees).
TEST(RotationCurves, TracksOfRandomTurnsTurnWithoutJumps) {
  uint64_t state = 12345;
  auto next = [&state] {  // 0 <= x < 1, the same numbers on every machine
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return double(state >> 11) / double(1ull << 53);
  };
  double largest = 0;
  for (int track = 0; track < 40; ++track) {
    std::vector<meshpeek::RotationKeyInput> keys;
    for (int k = 0; k < 12; ++k) {
      meshpeek::KeyTiming timing = At(10.0 * k, next() - 0.5, next() - 0.5, next() - 0.5);
      meshpeek::Vec3d axis{next() - 0.5, next() - 0.5, next() - 0.5};
      keys.push_back({timing, (next() - 0.5) * 2 * kPi, axis});
    }
    meshpeek::RotationCurve curve = meshpeek::MakeRotationCurve(keys.data(), keys.size(), 0);
    meshpeek::Quaternion before = meshpeek::EvaluateCurve(curve, 0);
    for (int step = 1; step <= 110 * 64; ++step) {
      meshpeek::Quaternion now = meshpeek::EvaluateCurve(curve, step / 64.0);
      double cosine = std::min(1.0, std::fabs(meshpeek::Dot(before, now)));
      largest = std::max(largest, 2 * std::acos(cosine) * 180 / kPi);
      before = now;
    }
  }
  EXPECT_LT(largest, 5.0) << "degrees turned between two samples 1/64 frame apart";
}

// A curve of 0 or 1 key is a constant: it holds no tangents, control points
// or eases (the shapes a segment needs), whatever the key's spline values
// and the track's flags, and reads as its one key (or the fallback, or the
// identity) at every frame. From 2 keys on, one shape per key kept.
TEST(CurveShapes, OnlyCurvesOfTwoKeysOrMoreHoldShapes) {
  struct Case {
    std::vector<double> frames;
    uint16_t flags;
    size_t shapes;
  };
  const KeyTiming spline = At(0, 0.5, -0.25, 0.75, 1, 1);
  const Case cases[] = {{{}, 0, 0},
                        {{7}, 0, 0},
                        {{7}, meshpeek::kTrackRepeat | meshpeek::kTrackLoop, 0},
                        {{7, 7}, 0, 0},  // the second key is dropped: one kept
                        {{0, 10}, 0, 2},
                        {{0, 10, 20}, meshpeek::kTrackLoop, 3}};
  for (const Case& c : cases) {
    std::vector<meshpeek::VectorKeyInput> vectors;
    std::vector<meshpeek::RotationKeyInput> turns;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      KeyTiming timing = spline;
      timing.Frame = c.frames[i];
      vectors.push_back({timing, Vec3d{1.0 + double(i), -2, 3}});
      turns.push_back({timing, -kPi / 2, Vec3d{0, 0, 1}});
    }
    meshpeek::VectorCurve v = meshpeek::MakeVectorCurve(vectors.data(), vectors.size(), c.flags);
    meshpeek::RotationCurve r = meshpeek::MakeRotationCurve(turns.data(), turns.size(), c.flags);
    std::string where = std::to_string(c.frames.size()) + " keys, flags " + std::to_string(c.flags);
    EXPECT_EQ(v.Shapes.size(), c.shapes) << where;
    EXPECT_EQ(r.Shapes.size(), c.shapes) << where;
    if (c.shapes != 0) continue;
    for (double frame : {-100.0, 0.0, 7.0, 8.5, 1e9}) {
      // One key: its value, (1, −2, 3), and +90° about Z (x → y); none: the
      // fallback and the identity.
      Vec3d expected = c.frames.empty() ? Vec3d{9, 9, 9} : Vec3d{1, -2, 3};
      Vec3d value = meshpeek::EvaluateCurve(v, frame, Vec3d{9, 9, 9});
      EXPECT_EQ(value.X, expected.X) << where;
      EXPECT_EQ(value.Y, expected.Y) << where;
      EXPECT_EQ(value.Z, expected.Z) << where;
      Vec3d x = Rotate(meshpeek::EvaluateCurve(r, frame), {1, 0, 0});
      ExpectNear(x, c.frames.empty() ? Vec3d{1, 0, 0} : Vec3d{0, 1, 0}, where.c_str());
    }
  }
}

TEST(HideKeys, VisibleThroughTheFirstKeyThenEachKeyToggles) {
  const double frames[] = {5, 10, 20, 30};
  struct Case {
    double Frame;
    bool Hidden;
  } cases[] = {{0, false}, {5, false}, {9.9, false}, {10, true}, {19, true}, {20, false}, {30, true}, {99, true}};
  for (const Case& c : cases) EXPECT_EQ(meshpeek::EvaluateHidden(frames, 4, 0, c.Frame), c.Hidden) << c.Frame;
  // Repeat: frame 32 is frame 7 of [5, 30): visible; frame 37 is 12: hidden.
  EXPECT_FALSE(meshpeek::EvaluateHidden(frames, 4, meshpeek::kTrackRepeat, 32));
  EXPECT_TRUE(meshpeek::EvaluateHidden(frames, 4, meshpeek::kTrackRepeat, 37));
  EXPECT_FALSE(meshpeek::EvaluateHidden(nullptr, 0, 0, 3));
}

}  // namespace
