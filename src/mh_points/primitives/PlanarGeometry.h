#pragma once

// What the routines on loops, hulls, planes and pipes have in common.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "mh_util/MhReport.h"
#include "mh_util/MhVector.h"

namespace mhns::primitives {

inline constexpr LogSource kUtilityLog("mh_points/mh_points_utility");

/// A vector no longer than this has no direction.
inline constexpr float kZeroLength = 1e-12f;
inline constexpr float kLargestFloat = std::numeric_limits<float>::max();

template <class Real>
using Triple = MhRealDef<Real, 3, 0>;

template <class Real>
using Segment = std::array<Triple<Real>, 2>;

/// The sine of the angle that has the given cosine; 0 where rounding has taken that past 1.
inline float SineFromCosine(float cosine) { return std::sqrt(std::max(1.0f - cosine * cosine, 0.0f)); }

/// An interval that starts empty.
struct Range {
  float min = kLargestFloat;
  float max = -kLargestFloat;

  void Add(float value) {
    min = std::min(min, value);
    max = std::max(max, value);
  }
  float length() const { return max - min; }
};

template <class Real>
struct Basis {
  Triple<Real> u;
  Triple<Real> v;
};

/// The axes that make (u, v, direction) a right-handed frame, for a unit direction.
template <class Real>
Basis<Real> st_CalcOrthogonalBasis(const Triple<Real>& direction) {
  int weakest = 0;
  for (int axis = 1; axis < 3; ++axis) {
    if (std::abs(direction[axis]) < std::abs(direction[weakest])) weakest = axis;
  }
  Triple<Real> coordinateAxis;
  coordinateAxis[weakest] = 1;

  Triple<Real> u = Cross(direction, coordinateAxis);
  g_MhVecUnt(u, 0.0f);
  return {u, Cross(direction, u)};
}

/// The convex hull of points in a plane, or the smallest rectangle round it; nothing when they span no area.
std::optional<std::vector<Float3>> CalcOutline(const Float3& origin, const Float3& normal,
                                               const std::vector<Float3>& points, bool rectangle);

/// Whether the ends of `other` lie on one side of the line of `segment` (positive) or on different ones (negative).
template <class Real>
Real CalcSideProduct(const float normal[3], const Segment<Real>& segment, const Segment<Real>& other) {
  const Triple<Real> direction = segment[1] - segment[0];
  return g_MhVecSum(normal, Cross(direction, other[1] - segment[0])) *
         g_MhVecSum(normal, Cross(direction, other[0] - segment[0]));
}

/// Whether `other`, seen along `segment`, lies wholly before its start or wholly past its end.
template <class Real>
bool LiesBeyondEnds(const Segment<Real>& segment, const Segment<Real>& other) {
  const Triple<Real> direction = segment[1] - segment[0];
  const Real first = Dot(other[0] - segment[0], direction);
  const Real second = Dot(other[1] - segment[0], direction);
  return std::max(first, second) < 0 || std::min(first, second) > Dot(direction, direction);
}

/// Whether two segments of a plane cross or touch.
template <class Real>
bool st_IsSegmentInterfere(const float normal[3], const Segment<Real>& a, const Segment<Real>& b, float tolerance) {
  const Real sidesOfB = CalcSideProduct(normal, a, b);
  const Real sidesOfA = CalcSideProduct(normal, b, a);
  if (sidesOfB > tolerance || sidesOfA > tolerance) return false;
  if (sidesOfB > -tolerance && LiesBeyondEnds(a, b)) return false;
  if (sidesOfA > -tolerance && LiesBeyondEnds(b, a)) return false;

  // The signs above are noise for segments that are far apart on nearly the same line.
  constexpr float kReachSlack = 0.01f;
  const Real reach = g_MhVecAbs(a[1] - a[0]) + g_MhVecAbs(b[1] - b[0]) + kReachSlack;
  for (const Triple<Real>& endOfA : a) {
    if (g_MhVecAbs(b[0] - endOfA) > reach || g_MhVecAbs(b[1] - endOfA) > reach) return false;
  }
  return true;
}

}  // namespace mhns::primitives
