#pragma once

#include <cmath>
#include <limits>

#include "kernel/Delaunay.h"

// The signs are exact as long as no product of four coordinate differences overflows or underflows.
namespace delaunay {

/// Twice the signed area of (a, b, c), correct to the last few bits however flat the triangle is.
double AccurateDoubleArea(const Point& a, const Point& b, const Point& c);

/// Positive when d lies inside the circle through the counter-clockwise points a, b, c; zero when on it.
double AccurateInCircle(const Point& a, const Point& b, const Point& c, const Point& d);

inline int Sign(double value) { return (value > 0.0) - (value < 0.0); }

/// 1 when c lies left of the line from a to b, -1 when right of it, 0 when on it.
inline int Orientation(const Point& a, const Point& b, const Point& c) {
  constexpr double kRelativeError = 2.0 * std::numeric_limits<double>::epsilon();
  const double left = (a[0] - c[0]) * (b[1] - c[1]);
  const double right = (a[1] - c[1]) * (b[0] - c[0]);
  const double estimate = left - right;
  if (std::abs(estimate) >= kRelativeError * (std::abs(left) + std::abs(right))) return Sign(estimate);
  return Sign(AccurateDoubleArea(a, b, c));
}

/// Whether d lies strictly inside the circle through the counter-clockwise points a, b, c.
inline bool InCircle(const Point& a, const Point& b, const Point& c, const Point& d) {
  constexpr double kRelativeError = 6.0 * std::numeric_limits<double>::epsilon();
  const Point offsets[3] = {{a[0] - d[0], a[1] - d[1]}, {b[0] - d[0], b[1] - d[1]}, {c[0] - d[0], c[1] - d[1]}};
  double estimate = 0.0;
  double magnitude = 0.0;
  for (int i = 0; i < 3; ++i) {
    const Point& u = offsets[(i + 1) % 3];
    const Point& v = offsets[(i + 2) % 3];
    const double height = offsets[i][0] * offsets[i][0] + offsets[i][1] * offsets[i][1];
    estimate += height * (u[0] * v[1] - u[1] * v[0]);
    magnitude += height * (std::abs(u[0] * v[1]) + std::abs(u[1] * v[0]));
  }
  if (std::abs(estimate) >= kRelativeError * magnitude) return estimate > 0.0;
  return AccurateInCircle(a, b, c, d) > 0.0;
}

}  // namespace delaunay
