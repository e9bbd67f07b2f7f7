#pragma once

#include <algorithm>
#include <array>
#include <limits>

namespace tbx {

/// An axis-aligned box, stored as its N minima followed by its N maxima. It starts empty.
template <int N>
class TbuMinMaxBoxN {
 public:
  TbuMinMaxBoxN() {
    std::fill_n(m_bounds.begin(), N, std::numeric_limits<double>::infinity());
    std::fill_n(m_bounds.begin() + N, N, -std::numeric_limits<double>::infinity());
  }

  double Min(int axis) const { return m_bounds[axis]; }
  double Max(int axis) const { return m_bounds[N + axis]; }
  bool IsEmpty() const { return Min(0) > Max(0); }

  /// The 2N bounds, in the layout that the box routines of the vector library take.
  double* data() { return m_bounds.data(); }
  const double* data() const { return m_bounds.data(); }

  /// Grows the box to hold a point: anything whose N coordinates can be indexed.
  template <class Point>
  void Extend(const Point& point) {
    for (int axis = 0; axis < N; ++axis) {
      m_bounds[axis] = std::min<double>(Min(axis), point[axis]);
      m_bounds[N + axis] = std::max<double>(Max(axis), point[axis]);
    }
  }

 private:
  std::array<double, 2 * N> m_bounds;
};

}  // namespace tbx
