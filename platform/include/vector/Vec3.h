#pragma once

// The point and vector types of the whole library. They are plain aggregates, laid out like arrays of doubles, so
// that they pass through the array-based interfaces without copying.

#include <cmath>
#include <cstddef>
#include <limits>

struct _fw_vec {
  double x, y, z;

  /// Reads three consecutive floats or doubles.
  template <class Real>
  static constexpr _fw_vec From(const Real* xyz) {
    return {static_cast<double>(xyz[0]), static_cast<double>(xyz[1]), static_cast<double>(xyz[2])};
  }

  /// Writes three consecutive floats or doubles.
  template <class Real>
  constexpr void CopyTo(Real* xyz) const {
    xyz[0] = static_cast<Real>(x);
    xyz[1] = static_cast<Real>(y);
    xyz[2] = static_cast<Real>(z);
  }

  double* data() { return reinterpret_cast<double*>(this); }
  const double* data() const { return reinterpret_cast<const double*>(this); }
  constexpr double& operator[](std::size_t axis) { return axis == 0 ? x : axis == 1 ? y : z; }
  constexpr const double& operator[](std::size_t axis) const { return axis == 0 ? x : axis == 1 ? y : z; }

  constexpr _fw_vec& operator+=(const _fw_vec& v) { return *this = {x + v.x, y + v.y, z + v.z}; }
  constexpr _fw_vec& operator-=(const _fw_vec& v) { return *this = {x - v.x, y - v.y, z - v.z}; }
  constexpr _fw_vec& operator*=(double factor) { return *this = {x * factor, y * factor, z * factor}; }
  constexpr _fw_vec& operator/=(double divisor) { return *this = {x / divisor, y / divisor, z / divisor}; }
  constexpr bool operator==(const _fw_vec&) const = default;
};

struct _fw_vec2 {
  double x, y;

  double* data() { return reinterpret_cast<double*>(this); }
  const double* data() const { return reinterpret_cast<const double*>(this); }
  constexpr double& operator[](std::size_t axis) { return axis == 0 ? x : y; }
  constexpr const double& operator[](std::size_t axis) const { return axis == 0 ? x : y; }

  constexpr _fw_vec2& operator+=(const _fw_vec2& v) { return *this = {x + v.x, y + v.y}; }
  constexpr _fw_vec2& operator-=(const _fw_vec2& v) { return *this = {x - v.x, y - v.y}; }
  constexpr bool operator==(const _fw_vec2&) const = default;
};

using Vec3 = _fw_vec;
using Vec2 = _fw_vec2;

constexpr Vec3 operator+(Vec3 a, const Vec3& b) { return a += b; }
constexpr Vec3 operator-(Vec3 a, const Vec3& b) { return a -= b; }
constexpr Vec3 operator-(const Vec3& v) { return {-v.x, -v.y, -v.z}; }
constexpr Vec3 operator*(Vec3 v, double factor) { return v *= factor; }
constexpr Vec3 operator*(double factor, Vec3 v) { return v *= factor; }
constexpr Vec3 operator/(Vec3 v, double divisor) { return v /= divisor; }

constexpr double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr double SquaredLength(const Vec3& v) { return Dot(v, v); }
constexpr double SquaredDistance(const Vec3& a, const Vec3& b) { return SquaredLength(a - b); }
inline double Length(const Vec3& v) { return std::sqrt(SquaredLength(v)); }
inline double Distance(const Vec3& a, const Vec3& b) { return Length(a - b); }
constexpr Vec3 Midpoint(const Vec3& a, const Vec3& b) { return (a + b) * 0.5; }
constexpr Vec3 Lerp(const Vec3& a, const Vec3& b, double t) { return a + t * (b - a); }
constexpr Vec3 Min(const Vec3& a, const Vec3& b) {
  return {b.x < a.x ? b.x : a.x, b.y < a.y ? b.y : a.y, b.z < a.z ? b.z : a.z};
}
constexpr Vec3 Max(const Vec3& a, const Vec3& b) {
  return {b.x > a.x ? b.x : a.x, b.y > a.y ? b.y : a.y, b.z > a.z ? b.z : a.z};
}
inline bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

/// Scales `v` to unit length. False, with `v` unchanged, when it is no longer than `minLength`.
inline bool Normalize(Vec3& v, double minLength = 0) {
  const double length = Length(v);
  if (!(length > minLength)) return false;
  v /= length;
  return true;
}

/// The unit vector along `v`; the zero vector when `v` is no longer than `minLength`.
inline Vec3 Normalized(Vec3 v, double minLength = 0) { return Normalize(v, minLength) ? v : Vec3{}; }

/// The angle in [0, pi], accurate also for nearly parallel vectors; 0 when either is zero.
inline double Angle(const Vec3& a, const Vec3& b) {
  // Adding zero turns a product of -0, which atan2 would read as half a turn, into +0.
  return std::atan2(Length(Cross(a, b)), Dot(a, b) + 0.0);
}

/// What is left of `v` without its component along the unit vector `axis`.
constexpr Vec3 Rejected(const Vec3& v, const Vec3& axis) { return v - Dot(v, axis) * axis; }

/// The point as a mesh or a cloud stores it, in single precision.
constexpr Vec3 RoundedToFloat(const Vec3& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

constexpr Vec2 operator+(Vec2 a, const Vec2& b) { return a += b; }
constexpr Vec2 operator-(Vec2 a, const Vec2& b) { return a -= b; }
constexpr Vec2 operator-(const Vec2& v) { return {-v.x, -v.y}; }
constexpr Vec2 operator*(const Vec2& v, double factor) { return {v.x * factor, v.y * factor}; }
constexpr Vec2 operator*(double factor, const Vec2& v) { return v * factor; }
constexpr Vec2 operator/(const Vec2& v, double divisor) { return {v.x / divisor, v.y / divisor}; }

constexpr double Dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
/// Positive when `b` lies counter-clockwise of `a`.
constexpr double Cross(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }
constexpr double SquaredLength(const Vec2& v) { return Dot(v, v); }
inline double Length(const Vec2& v) { return std::sqrt(SquaredLength(v)); }
inline double Distance(const Vec2& a, const Vec2& b) { return Length(a - b); }

/// An axis-aligned box; empty until a point is added.
struct Box3 {
  static constexpr double kFar = std::numeric_limits<double>::infinity();
  Vec3 min{kFar, kFar, kFar};
  Vec3 max{-kFar, -kFar, -kFar};

  constexpr void Add(const Vec3& point) {
    min = Min(min, point);
    max = Max(max, point);
  }
  constexpr bool empty() const { return min.x > max.x; }
  constexpr Vec3 centre() const { return Midpoint(min, max); }
  constexpr Vec3 extent() const { return empty() ? Vec3{} : max - min; }
  double diagonal() const { return Length(extent()); }
  constexpr Box3 Inflated(double margin) const {
    return {min - Vec3{margin, margin, margin}, max + Vec3{margin, margin, margin}};
  }
  constexpr bool Contains(const Vec3& point) const { return Overlaps({point, point}); }
  /// Boxes that only touch overlap too.
  constexpr bool Overlaps(const Box3& box) const {
    return min.x <= box.max.x && box.min.x <= max.x && min.y <= box.max.y && box.min.y <= max.y && min.z <= box.max.z &&
           box.min.z <= max.z;
  }
  /// Zero for a point inside.
  constexpr double SquaredDistanceTo(const Vec3& point) const {
    return SquaredDistance(point, Max(min, Min(max, point)));
  }
};
