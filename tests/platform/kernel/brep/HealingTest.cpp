#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/Healing.h"
#include "nurbs/Fit.h"

namespace {

constexpr double kPi = std::numbers::pi;
/// The approximation tolerance, the last, puts a curve's points within 0.025 of each other within reach.
const double kTolerances[3] = {1e-5, 1e-12, 0.005};

/// A hairpin by arc length: a leg of `length` along `along`, a half circle of radius `halfGap` towards `side`, and the
/// leg back, its two legs `2 * halfGap` apart and `origin` midway between their starts.
_nw_curv Hairpin(double length, double halfGap, const Vec3& origin, const Vec3& along, const Vec3& side) {
  const double turn = kPi * halfGap;
  const auto at = [=](double s) {
    double forward = 0, across = 0;
    if (s <= length) {
      forward = s;
      across = -halfGap;
    } else if (s <= length + turn) {
      const double angle = -kPi / 2 + (s - length) / halfGap;
      forward = length + halfGap * std::cos(angle);
      across = halfGap * std::sin(angle);
    } else {
      forward = length - (s - length - turn);
      across = halfGap;
    }
    return origin + forward * along + across * side;
  };
  std::vector<double> breaks;
  constexpr int kLegSpans = 50, kTurnSpans = 8;
  for (int i = 0; i <= kLegSpans; ++i) breaks.push_back(length * i / kLegSpans);
  for (int i = 1; i <= kTurnSpans; ++i) breaks.push_back(length + turn * i / kTurnSpans);
  for (int i = 1; i <= kLegSpans; ++i) breaks.push_back(length + turn + length * i / kLegSpans);
  return nurbs::Approximate(at, breaks, 1e-7);
}

/// A straight line of that length in a hundred spans.
_nw_curv Line(double length) {
  std::vector<Vec3> points;
  std::vector<double> parameters;
  for (int i = 0; i <= 100; ++i) {
    parameters.push_back(i / 100.0);
    points.push_back(length * parameters.back() * Vec3{1, 0.5, 0.25});
  }
  return nurbs::Interpolate(points, parameters);
}

struct DoublingCase {
  const char* name;
  _nw_curv curve;
  bool doublesBack;
};

// The legs of a long hairpin come back past each other all along, which is a loop where they lie within reach and none
// where they do not. Its thousands of points are paired by where they lie, in cells twice the reach wide: legs that
// lie on either side of a cell's border, along any of the three axes and whichever leg comes first, are paired as well
// as those in one cell.
TEST(CurveDoublingBack, IsFoundWhereverThePointsThatComeBackLie) {
  constexpr Vec3 kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};
  const DoublingCase cases[] = {
      {"legs 0.02 apart across a border in y", Hairpin(5, 0.01, {0, 0, 0.01}, kX, kY), true},
      {"legs 0.02 apart across a border in x", Hairpin(5, 0.01, {0, 0.01, 0.01}, kZ, kX), true},
      {"legs 0.02 apart across a border in z", Hairpin(5, 0.01, {0.01, 0.01, 0}, kY, kZ), true},
      {"legs 0.02 apart across a border in y, the first above", Hairpin(5, 0.01, {0, 0, 0.01}, kX, -kY), true},
      {"legs 0.02 apart across a border in x, the first above", Hairpin(5, 0.01, {0, 0.01, 0.01}, kZ, -kX), true},
      {"legs 0.02 apart across a border in z, the first above", Hairpin(5, 0.01, {0.01, 0.01, 0}, kY, -kZ), true},
      {"legs 0.02 apart in one row of cells", Hairpin(5, 0.01, {0.01, 0.025, 0.01}, kX, kY), true},
      {"legs 0.02 apart far from the origin", Hairpin(5, 0.01, {-731.3, 1.0e4, 0}, kZ, kY), true},
      {"legs 0.03 apart", Hairpin(5, 0.015, {0, 0, 0.01}, kX, kY), false},
      {"legs 0.03 apart across a border in z", Hairpin(5, 0.015, {0.01, 0.01, 0}, kY, kZ), false},
      {"a straight line", Line(10), false},
  };
  for (const DoublingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.curve.basis().Samples(24).size(), 1000u);
    EXPECT_EQ(hl_CurveDoublesBack(kTolerances, c.curve), c.doublesBack);
  }
}

}  // namespace
