// The small linear algebra the geometry functions share, and the exchange of
// axes between the scene records and the file.
//
// Axes. The .3DS file is right-handed with Z up. The scene records
// (scene3ds.h) store every triple as (file x, file z, file y). Every
// geometry function takes and returns the FILE's axes (x, y, z as the file
// gives them, Z up) unless its comment says otherwise; FileFromScene and
// SceneFromFile convert at the edges.
//
// Matrices are 4x4 doubles, row-major (`M[row][column]`), for column vectors:
// a point p maps to M·p, the translation stands in M[0][3], M[1][3], M[2][3],
// and A·B applies B first.
//
// Quaternions are (W, X, Y, Z) with W the scalar part; a unit quaternion q
// rotates a vector v to q·v·q⁻¹ (right-handed: a positive angle turns
// counter-clockwise seen from the tip of the axis).
//
// Header usable from C++11.
#pragma once

#include "export.h"
#include "scene3ds.h"

namespace meshpeek {

struct Vec3d {
  double X, Y, Z;
};

struct Matrix4 {
  double M[4][4];  // row-major, column vectors: p' = M·p
};

struct Quaternion {
  double W, X, Y, Z;
};

// The scene's triple (file x, file z, file y) in the file's axes.
L3DS_API Vec3d FileFromScene(const Vector3& scene);
// A triple in the file's axes as the scene stores triples: (x, z, y).
L3DS_API Vector3 SceneFromFile(const Vec3d& file);
// A matrix in the file's axes as a matrix in the scene's axes (P·M·P with P
// the exchange of Y and Z); its own inverse operation, so it also converts back.
L3DS_API Matrix4 ExchangeYZ(const Matrix4& matrix);

L3DS_API Vec3d Add(const Vec3d& a, const Vec3d& b);
L3DS_API Vec3d Subtract(const Vec3d& a, const Vec3d& b);
L3DS_API Vec3d Scale(const Vec3d& v, double factor);
L3DS_API double Dot(const Vec3d& a, const Vec3d& b);
L3DS_API Vec3d Cross(const Vec3d& a, const Vec3d& b);
L3DS_API double Length(const Vec3d& v);
// v / |v|; the zero vector for a zero-length or non-finite v.
L3DS_API Vec3d Normalized(const Vec3d& v);

L3DS_API Matrix4 IdentityMatrix();
L3DS_API Matrix4 Multiply(const Matrix4& a, const Matrix4& b);          // a·b
L3DS_API Vec3d TransformPoint(const Matrix4& m, const Vec3d& point);    // m·(p, 1)
L3DS_API Vec3d TransformDirection(const Matrix4& m, const Vec3d& dir);  // m·(d, 0)
L3DS_API Matrix4 TranslationMatrix(const Vec3d& offset);
L3DS_API Matrix4 ScaleMatrix(const Vec3d& factors);
// The rotation matrix of q (normalised first; identity for a zero or
// non-finite q).
L3DS_API Matrix4 RotationMatrix(const Quaternion& q);
// Determinant of the upper-left 3x3 block (the linear part of an affine matrix).
L3DS_API double LinearDeterminant(const Matrix4& m);
// Inverse of an affine matrix (last row 0 0 0 1). False, and `inverse`
// untouched, when the linear part is singular or not finite.
L3DS_API bool InvertAffine(const Matrix4& m, Matrix4& inverse);

L3DS_API Quaternion IdentityQuaternion();
// Rotation by `angle` radians about `axis` (normalised here; identity for a
// zero or non-finite axis).
L3DS_API Quaternion AxisAngleQuaternion(const Vec3d& axis, double angle);
L3DS_API Quaternion Multiply(const Quaternion& a, const Quaternion& b);  // a·b: b first, then a
L3DS_API Quaternion Conjugate(const Quaternion& q);
L3DS_API Quaternion NormalizedQuaternion(const Quaternion& q);  // identity for zero or non-finite
L3DS_API double Dot(const Quaternion& a, const Quaternion& b);
// Logarithm of a unit quaternion: the pure quaternion axis·(angle/2), as a vector.
L3DS_API Vec3d Log(const Quaternion& unit);
// Inverse of Log: (cos|v|, sin|v|·v/|v|).
L3DS_API Quaternion Exp(const Vec3d& v);
// Spherical interpolation from a (u = 0) to b (u = 1) along the shorter arc.
L3DS_API Quaternion Slerp(const Quaternion& a, const Quaternion& b, double u);
// The same along the arc from a to b as they are signed (the longer one when
// their dot product is negative): what squad needs for its inner blends,
// whose ends must not change sides while u runs.
L3DS_API Quaternion SlerpAsSigned(const Quaternion& a, const Quaternion& b, double u);

}  // namespace meshpeek
