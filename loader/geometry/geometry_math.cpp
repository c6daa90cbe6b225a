/*
 * Double-precision vector, affine-matrix and quaternion arithmetic, plus the exchange of Y and Z
 * between the scene's axes and the file's. Matrices act on column vectors, so the right-hand
 * factor of a product applies first and the translation sits in the fourth column. Normalising or
 * inverting degenerate input yields a fixed answer that callers can test: a zero vector, an
 * identity quaternion, or false from InvertAffine. Both slerps reach BlendOnArc through ArcOf and
 * differ in how they treat the sign of the dot product.
 */
#include "meshpeek/geometry_math.h"

#include "arc.h"

#include <algorithm>
#include <cmath>

namespace meshpeek {

namespace {

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

Vec3d FileFromScene(const Vector3& scene) { return Vec3d{scene.X, scene.Z, scene.Y}; }

Vector3 SceneFromFile(const Vec3d& file) { return Vector3{float(file.X), float(file.Z), float(file.Y)}; }

// Permutes rows and columns alike, so the matrix does the same job between vectors whose Y and Z
// are exchanged: out.M[1][3] is matrix.M[2][3], the Z translation. Applying it twice gives the
// matrix back.
Matrix4 ExchangeYZ(const Matrix4& matrix) {
  static const int kSwap[4] = {0, 2, 1, 3};
  Matrix4 out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.M[r][c] = matrix.M[kSwap[r]][kSwap[c]];
  return out;
}

Vec3d Add(const Vec3d& a, const Vec3d& b) { return Vec3d{a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
Vec3d Subtract(const Vec3d& a, const Vec3d& b) { return Vec3d{a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
Vec3d Scale(const Vec3d& v, double factor) { return Vec3d{v.X * factor, v.Y * factor, v.Z * factor}; }
double Dot(const Vec3d& a, const Vec3d& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
Vec3d Cross(const Vec3d& a, const Vec3d& b) {
  return Vec3d{a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
double Length(const Vec3d& v) { return std::sqrt(Dot(v, v)); }

Vec3d Normalized(const Vec3d& v) {
  double length = Length(v);
  // The negated test also catches a NaN length, which compares false with everything. Callers
  // recognise the zero vector by its zero dot product.
  if (!(length > 0.0) || !Finite(length)) return Vec3d{0.0, 0.0, 0.0};
  return Scale(v, 1.0 / length);
}

Matrix4 IdentityMatrix() {
  Matrix4 m = {};
  for (int i = 0; i < 4; ++i) m.M[i][i] = 1.0;
  return m;
}

Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 out = {};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a.M[r][k] * b.M[k][c];
      out.M[r][c] = sum;
    }
  return out;
}

Vec3d TransformPoint(const Matrix4& m, const Vec3d& p) {
  return Vec3d{m.M[0][0] * p.X + m.M[0][1] * p.Y + m.M[0][2] * p.Z + m.M[0][3],
               m.M[1][0] * p.X + m.M[1][1] * p.Y + m.M[1][2] * p.Z + m.M[1][3],
               m.M[2][0] * p.X + m.M[2][1] * p.Y + m.M[2][2] * p.Z + m.M[2][3]};
}

Vec3d TransformDirection(const Matrix4& m, const Vec3d& d) {
  return Vec3d{m.M[0][0] * d.X + m.M[0][1] * d.Y + m.M[0][2] * d.Z,
               m.M[1][0] * d.X + m.M[1][1] * d.Y + m.M[1][2] * d.Z,
               m.M[2][0] * d.X + m.M[2][1] * d.Y + m.M[2][2] * d.Z};
}

Matrix4 TranslationMatrix(const Vec3d& offset) {
  Matrix4 m = IdentityMatrix();
  m.M[0][3] = offset.X;
  m.M[1][3] = offset.Y;
  m.M[2][3] = offset.Z;
  return m;
}

Matrix4 ScaleMatrix(const Vec3d& factors) {
  Matrix4 m = IdentityMatrix();
  m.M[0][0] = factors.X;
  m.M[1][1] = factors.Y;
  m.M[2][2] = factors.Z;
  return m;
}

Matrix4 RotationMatrix(const Quaternion& q) {
  // The formulas below hold for unit length only; a zero or non-finite quaternion becomes the
  // identity here and so gives no rotation.
  Quaternion n = NormalizedQuaternion(q);
  double w = n.W, x = n.X, y = n.Y, z = n.Z;
  Matrix4 m = IdentityMatrix();
  m.M[0][0] = 1 - 2 * (y * y + z * z);
  m.M[0][1] = 2 * (x * y - w * z);
  m.M[0][2] = 2 * (x * z + w * y);
  m.M[1][0] = 2 * (x * y + w * z);
  m.M[1][1] = 1 - 2 * (x * x + z * z);
  m.M[1][2] = 2 * (y * z - w * x);
  m.M[2][0] = 2 * (x * z - w * y);
  m.M[2][1] = 2 * (y * z + w * x);
  m.M[2][2] = 1 - 2 * (x * x + y * y);
  return m;
}

double LinearDeterminant(const Matrix4& m) {
  const double(&a)[4][4] = m.M;
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

bool InvertAffine(const Matrix4& m, Matrix4& inverse) {
  double det = LinearDeterminant(m);
  // On failure `inverse` keeps what the caller put there, so a caller can preset a fallback.
  if (det == 0.0 || !Finite(det)) return false;
  const double(&a)[4][4] = m.M;
  Matrix4 out = IdentityMatrix();
  // The linear part by cofactors, then the translation as -A⁻¹·t.
  out.M[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
  out.M[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
  out.M[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
  out.M[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
  out.M[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
  out.M[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
  out.M[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
  out.M[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
  out.M[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
  Vec3d t = TransformDirection(out, Vec3d{a[0][3], a[1][3], a[2][3]});
  out.M[0][3] = -t.X;
  out.M[1][3] = -t.Y;
  out.M[2][3] = -t.Z;
  // A tiny determinant passes the first test yet can overflow the quotients, so the results are
  // checked before they are handed out.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      if (!Finite(out.M[r][c])) return false;
  inverse = out;
  return true;
}

Quaternion IdentityQuaternion() { return Quaternion{1.0, 0.0, 0.0, 0.0}; }

Quaternion AxisAngleQuaternion(const Vec3d& axis, double angle) {
  Vec3d unit = Normalized(axis);
  if (Dot(unit, unit) == 0.0 || !Finite(angle)) return IdentityQuaternion();
  // A unit quaternion holds half the rotation angle: 90 degrees about Z gives W and Z both about
  // 0.7071.
  double s = std::sin(angle / 2);
  return Quaternion{std::cos(angle / 2), unit.X * s, unit.Y * s, unit.Z * s};
}

// Order matters: the rotation of `b` applies first, then that of `a`, as with the matrices.
Quaternion Multiply(const Quaternion& a, const Quaternion& b) {
  return Quaternion{a.W * b.W - a.X * b.X - a.Y * b.Y - a.Z * b.Z, a.W * b.X + a.X * b.W + a.Y * b.Z - a.Z * b.Y,
                    a.W * b.Y - a.X * b.Z + a.Y * b.W + a.Z * b.X, a.W * b.Z + a.X * b.Y - a.Y * b.X + a.Z * b.W};
}

Quaternion Conjugate(const Quaternion& q) { return Quaternion{q.W, -q.X, -q.Y, -q.Z}; }

double Dot(const Quaternion& a, const Quaternion& b) { return a.W * b.W + a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

Quaternion NormalizedQuaternion(const Quaternion& q) {
  double length = std::sqrt(Dot(q, q));
  if (!(length > 0.0) || !Finite(length)) return IdentityQuaternion();
  return Quaternion{q.W / length, q.X / length, q.Y / length, q.Z / length};
}

Vec3d Log(const Quaternion& unit) {
  Vec3d v{unit.X, unit.Y, unit.Z};
  double s = Length(v);
  if (!(s > 0.0) || !Finite(s)) return Vec3d{0.0, 0.0, 0.0};
  // atan2 gives half the rotation angle up to π even for a negative W, where an arcsine of `s`
  // would fold it back. Exp undoes this by reading the vector's length as that half angle.
  double half = std::atan2(s, unit.W);
  return Scale(v, half / s);
}

Quaternion Exp(const Vec3d& v) {
  double angle = Length(v);
  if (!(angle > 0.0) || !Finite(angle)) return IdentityQuaternion();
  double s = std::sin(angle) / angle;
  return Quaternion{std::cos(angle), v.X * s, v.Y * s, v.Z * s};
}

Arc ArcOf(double cosine) {
  // Near both ends the sine goes to 0 and BlendOnArc would divide by it. The test also takes a
  // product rounded just above 1, for which acos is NaN.
  if (cosine > 1.0 - 1e-12 || cosine < -1.0 + 1e-12) return Arc{true, 0.0, 0.0};
  double angle = std::acos(cosine);
  return Arc{false, angle, std::sin(angle)};
}

Quaternion BlendOnArc(const Quaternion& a, const Quaternion& to, const Arc& arc, double u) {
  double wa, wb;
  if (arc.Chord) {
    wa = 1.0 - u;
    wb = u;
  } else {
    // Ends 90 degrees apart at u = 0.5 weigh sin(45°) / 1, about 0.7071 each.
    wa = std::sin((1.0 - u) * arc.Angle) / arc.Sine;
    wb = std::sin(u * arc.Angle) / arc.Sine;
  }
  // Points on the chord are shorter than unit length, so normalising is needed; exactly opposite
  // ends at u = 0.5 sum to zero and yield the identity.
  return NormalizedQuaternion(
      Quaternion{wa * a.W + wb * to.W, wa * a.X + wb * to.X, wa * a.Y + wb * to.Y, wa * a.Z + wb * to.Z});
}

namespace {

Quaternion SlerpBetween(const Quaternion& a, const Quaternion& to, double cosine, double u) {
  return BlendOnArc(a, to, ArcOf(cosine), u);
}

}  // namespace

Quaternion Slerp(const Quaternion& a, const Quaternion& b, double u) {
  // `b` and -`b` are the same rotation: a product of -0.5 (120 degrees) becomes 0.5, an arc of 60
  // degrees.
  double cosine = Dot(a, b);
  if (cosine < 0.0) return SlerpBetween(a, Quaternion{-b.W, -b.X, -b.Y, -b.Z}, -cosine, u);  // the shorter arc runs to -b
  return SlerpBetween(a, b, cosine, u);
}

Quaternion SlerpAsSigned(const Quaternion& a, const Quaternion& b, double u) {
  // No sign flip, so the blend may take the longer way round; the clamp keeps rounding inside the
  // range ArcOf expects.
  return SlerpBetween(a, b, std::max(-1.0, std::min(1.0, Dot(a, b))), u);
}

}  // namespace meshpeek
