#pragma once

#include <algorithm>

#include "nurbs/Basis.h"

namespace nurbs {

/// Five-point Gauss quadrature over [0, 1], as (place, weight).
inline constexpr std::pair<double, double> kGaussNodes[] = {{0.046910077030668004, 0.11846344252809454},
                                                            {0.23076534494715845, 0.23931433524968324},
                                                            {0.5, 0.28444444444444444},
                                                            {0.7692346550528415, 0.23931433524968324},
                                                            {0.953089922969332, 0.11846344252809454}};

/// Index of the non-empty span of `t` among `count` control points.
inline int FindSpan(const double* knots, int order, int count, double t) {
  // Written without a branch on the comparison: evaluations rarely come in a predictable order.
  int first = order - 1;
  for (int candidates = count - first; candidates > 1;) {
    const int half = candidates / 2;
    first += knots[first + half] <= t ? half : 0;
    candidates -= half;
  }
  return first;
}

/// The Cox-de Boor recurrence, inline so that the evaluators can unroll it.
/// @tparam kFixedOrder the order if known when compiling, else 0
template <int kDerivatives, int kFixedOrder = 0>
inline void EvaluateBasis(const Basis& basis, double t, BasisValues& out) {
  const int order = kFixedOrder ? kFixedOrder : basis.order();
  const int span = FindSpan(basis.knots().data(), order, basis.count(), t);
  const double* knots = basis.knots().data() + span;
  auto& [value, first, second] = out.derivative;

  out.first = span - order + 1;
  value[0] = 1.0;
  first[0] = second[0] = 0.0;
#pragma GCC unroll 3
  for (int degree = 1; degree < order; ++degree) {
    // A derivative is a difference of the functions one degree lower, so only the last steps need to carry them.
    double carried = 0.0, previousValue = 0.0, previousFirst = 0.0;
#pragma GCC unroll 3
    for (int i = 0; i < degree; ++i) {
      const double left = knots[i + 1 - degree], right = knots[i + 1];
      const double inverseWidth = 1.0 / (right - left);
      const double scaled = value[i] * inverseWidth;
      if (kDerivatives >= 2 && degree == order - 1) {
        const double scaledFirst = first[i] * inverseWidth;
        second[i] = degree * (previousFirst - scaledFirst);
        previousFirst = scaledFirst;
      }
      if (kDerivatives >= 1 && degree >= order - kDerivatives) {
        first[i] = degree * (previousValue - scaled);
        previousValue = scaled;
      }
      value[i] = carried + (right - t) * scaled;
      carried = (t - left) * scaled;
    }
    value[degree] = carried;
    first[degree] = degree * previousValue;
    second[degree] = degree * previousFirst;
  }
}

/// The sum of `count` control points, `stride` apart, times their factors.
inline Weighted Combine(const double* factors, const Weighted* points, int count, size_t stride = 1) {
  Weighted sum = factors[0] * points[0];
#pragma GCC unroll 3
  for (int i = 1; i < count; ++i) sum += factors[i] * points[i * stride];
  return sum;
}

}  // namespace nurbs
