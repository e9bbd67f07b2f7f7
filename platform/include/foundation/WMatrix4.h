#pragma once

// Points, directions and the transforms between frames. Points and directions are `Vec3`s that differ in how a
// transform acts on them.

#include "mh_export.h"
#include "vector/Vec3.h"

namespace tbx {

struct WVectorBase3 : Vec3 {
  constexpr WVectorBase3() : Vec3{} {}
  constexpr WVectorBase3(double xValue, double yValue, double zValue) : Vec3{xValue, yValue, zValue} {}
  constexpr explicit WVectorBase3(const Vec3& value) : Vec3(value) {}

  constexpr void SetComponents(double xValue, double yValue, double zValue) { *this = {xValue, yValue, zValue}; }
};

/// A direction or a displacement; zero by default.
struct WVector3 : WVectorBase3 {
  using WVectorBase3::WVectorBase3;

  /// Scales the vector to `length`. False, with the vector unchanged, when it is zero.
  bool Normalize(double length = 1.0) {
    if (!::Normalize(*this)) return false;
    *this *= length;
    return true;
  }
};

/// A position; the origin by default.
struct WCoord3 : WVectorBase3 {
  using WVectorBase3::WVectorBase3;
};

constexpr WVector3 operator-(const WCoord3& a, const WCoord3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr WCoord3 operator+(const WCoord3& p, const WVector3& v) { return {p.x + v.x, p.y + v.y, p.z + v.z}; }
constexpr WCoord3 operator-(const WCoord3& p, const WVector3& v) { return {p.x - v.x, p.y - v.y, p.z - v.z}; }
constexpr WVector3 operator+(const WVector3& a, const WVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr WVector3 operator-(const WVector3& a, const WVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr WVector3 operator-(const WVector3& v) { return {-v.x, -v.y, -v.z}; }
constexpr WVector3 operator*(const WVector3& v, double factor) { return {v.x * factor, v.y * factor, v.z * factor}; }
constexpr WVector3 operator*(double factor, const WVector3& v) { return v * factor; }

/// An affine transform for row vectors: a point p goes to p * M, and row 3 holds the translation. Every composing
/// member appends, so transforms act in the order of the calls.
class MH_API WMatrix4 {
 public:
  /// The identity.
  constexpr WMatrix4() = default;
  /// From 16 values, row by row.
  explicit WMatrix4(const double* elements) { SetElements(elements); }

  double GetElement(int row, int column) const { return m_elements[4 * row + column]; }
  void SetElement(int row, int column, double value) { m_elements[4 * row + column] = value; }
  void SetElements(const double* elements);
  void SetElements(const double (*rows)[4]) { SetElements(&rows[0][0]); }
  bool operator==(const WMatrix4&) const = default;

  WMatrix4& operator*=(const WMatrix4& next);
  WMatrix4& Translate(const Vec3& shift);
  /// Right-handed turns about the coordinate axes, in radians.
  WMatrix4& RotateX(double angle) { return Rotate(1, 2, angle); }
  WMatrix4& RotateY(double angle) { return Rotate(2, 0, angle); }
  WMatrix4& RotateZ(double angle) { return Rotate(0, 1, angle); }

  /// Writes the inverse, which may replace this matrix. False, with nothing written, when the matrix is singular.
  bool Inverse(WMatrix4& inverse) const;

  Vec3 TransformVector(const Vec3& v) const { return GetRow(0) * v.x + GetRow(1) * v.y + GetRow(2) * v.z; }
  Vec3 TransformPoint(const Vec3& p) const { return TransformVector(p) + GetRow(3); }

 private:
  Vec3 GetRow(int row) const { return Vec3::From(m_elements + 4 * row); }
  /// Appends the turn that takes axis `from` towards axis `towards`.
  WMatrix4& Rotate(int from, int towards, double angle);

  double m_elements[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

inline WMatrix4 operator*(WMatrix4 first, const WMatrix4& next) { return first *= next; }
inline WCoord3 operator*(const WCoord3& point, const WMatrix4& matrix) { return WCoord3(matrix.TransformPoint(point)); }
inline WVector3 operator*(const WVector3& v, const WMatrix4& matrix) { return WVector3(matrix.TransformVector(v)); }
inline WCoord3& operator*=(WCoord3& point, const WMatrix4& matrix) { return point = point * matrix; }
inline WVector3& operator*=(WVector3& v, const WMatrix4& matrix) { return v = v * matrix; }

}  // namespace tbx

using tbx::WCoord3;
using tbx::WMatrix4;
using tbx::WVector3;
