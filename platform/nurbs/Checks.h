#pragma once

#include <algorithm>
#include <cmath>
#include <span>

#include "nurbs/Basis.h"

namespace nurbs {

inline void Require(bool condition, const char* reason, Status status = kBadArgument) {
  if (!condition) [[unlikely]] {
    throw Error(status, reason);
  }
}

inline void RequireFinite(double value) { Require(std::isfinite(value), "a number is not finite"); }
inline void RequireFinite(const Vec2& uv) { Require(std::isfinite(uv.x + uv.y), "a parameter is not finite"); }
inline void RequireFinite(const Vec3& p) { Require(std::isfinite(p.x + p.y + p.z), "a point is not finite"); }
inline void RequireFinite(std::span<const Vec3> points) {
  for (const Vec3& point : points) RequireFinite(point);
}

inline void RequireTolerance(double tolerance) {
  Require(tolerance > 0.0 && std::isfinite(tolerance), "a tolerance must be positive");
}

inline void RequireControlPoints(std::span<const Weighted> points) {
  for (const Weighted& p : points) {
    Require(p.w > 0.0 && std::isfinite(p.x + p.y + p.z + p.w), "a control point must be finite, its weight positive");
  }
}

/// Equal but for the rounding of knot operations.
inline bool SameWeight(double a, double b) { return std::abs(a - b) <= 1e-12 * std::max(a, b); }

/// The distance below which points of this box differ only by rounding.
inline double RoundingDistance(const Box3& box) { return 1e-12 * std::max(Length(box.min), Length(box.max)); }

/// True when the halves of a range are still well above the resolution of knots.
inline bool IsDivisible(Interval range) {
  return range.length() > 100.0 * kKnotResolution * std::max(std::abs(range.first), std::abs(range.last));
}

}  // namespace nurbs
