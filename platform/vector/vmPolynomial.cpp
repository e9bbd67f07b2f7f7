#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "vector/vm.h"

namespace {

/// The relative error granted to coefficients. Roots that it could have driven apart into a complex pair count as one
/// repeated real root: the eigenvalues of a symmetric matrix must not get lost that way.
constexpr double kCoefficientError = 64.0 * std::numeric_limits<double>::epsilon();
constexpr int kMaxPolishSteps = 3;

/// The roots of x^2 + p x + q, which are known to be real, without cancellation in the smaller one.
void st_SolveRealQuadratic(double p, double q, double roots[2]) {
  const double discriminant = p * p - 4.0 * q;
  if (discriminant <= 0.0) {
    roots[0] = roots[1] = -0.5 * p;
    return;
  }
  roots[0] = -0.5 * (p + std::copysign(std::sqrt(discriminant), p));
  roots[1] = q / roots[0];
}

int st_SolveQuadratic(double p, double q, double roots[2]) {
  if (p * p - 4.0 * q < -kCoefficientError * p * p) return 0;
  st_SolveRealQuadratic(p, q, roots);
  return 2;
}

/// x^3 + b x^2 + c x + d.
struct st_Cubic {
  double b;
  double c;
  double d;

  double ValueAt(double x) const { return ((x + b) * x + c) * x + d; }
  double SlopeAt(double x) const { return (3.0 * x + 2.0 * b) * x + c; }

  /// Newton's method for as long as it helps.
  double Polish(double root) const {
    for (int step = 0; step < kMaxPolishSteps && SlopeAt(root) != 0.0; ++step) {
      const double next = root - ValueAt(root) / SlopeAt(root);
      if (!(std::abs(ValueAt(next)) < std::abs(ValueAt(root)))) break;
      root = next;
    }
    return root;
  }
};

int st_SolveCubic(const st_Cubic& cubic, double roots[3]) {
  // With x = t - shift the cubic becomes t^3 + 3 p t + 2 q.
  const double shift = cubic.b / 3.0;
  const double p = cubic.c / 3.0 - shift * shift;
  const double q = shift * shift * shift - 0.5 * shift * cubic.c + 0.5 * cubic.d;

  const double scale = std::max({std::abs(shift), std::sqrt(std::abs(cubic.c)), std::cbrt(std::abs(cubic.d))});
  const double errorOfP = kCoefficientError * scale * scale;
  const double errorOfQ = errorOfP * scale;
  const double leastQ = std::max(std::abs(q) - errorOfQ, 0.0);
  if (leastQ * leastQ + std::pow(p - errorOfP, 3) > 0.0) {
    const double u = -std::copysign(std::cbrt(std::abs(q) + std::sqrt(q * q + p * p * p)), q);
    roots[0] = cubic.Polish(u - p / u - shift);
    return 1;
  }
  if (p >= -errorOfP) {
    std::fill_n(roots, 3, -shift);
    return 3;
  }

  // The trigonometric form is accurate for the root of largest magnitude; dividing that out keeps the small ones so.
  const double radius = std::sqrt(-p);
  const double angle = std::acos(std::clamp(q / (p * radius), -1.0, 1.0)) / 3.0;
  const double highest = 2.0 * radius * std::cos(angle) - shift;
  const double lowest = 2.0 * radius * std::cos(angle + 2.0 * std::numbers::pi / 3.0) - shift;
  roots[0] = std::abs(highest) >= std::abs(lowest) ? highest : lowest;
  const double product = -cubic.d / roots[0];
  st_SolveRealQuadratic((product - cubic.c) / roots[0], product, roots + 1);
  return 3;
}

}  // namespace

long vmSolEqu3(double tolerance, const double coefficients[4], int* rootCount, double roots[3]) {
  if (coefficients == nullptr || rootCount == nullptr || roots == nullptr) return 1;
  if (!std::all_of(coefficients, coefficients + 4, [](double value) { return std::isfinite(value); })) return 1;

  const double a = coefficients[0];
  const double b = coefficients[1];
  const double c = coefficients[2];
  const double d = coefficients[3];
  if (std::abs(a) > tolerance) {
    *rootCount = st_SolveCubic({b / a, c / a, d / a}, roots);
  } else if (std::abs(b) > tolerance) {
    *rootCount = st_SolveQuadratic(c / b, d / b, roots);
  } else if (std::abs(c) > tolerance) {
    *rootCount = 1;
    roots[0] = -d / c;
  } else {
    *rootCount = 0;
    return 2;
  }
  std::sort(roots, roots + *rootCount);
  return 0;
}
