#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kernel/Tolerance.h"
#include "nurbs/Curve.h"
#include "reverse/ZarGeomUtil.h"

namespace {

using CurvePtr = std::unique_ptr<_nw_curv>;

/// A curve over [0, 1] with these inner knots, whose control points rise along a wave.
_nw_curv Wave(int order, const std::vector<double>& inner) {
  std::vector<double> knots(order, 0.0);
  knots.insert(knots.end(), inner.begin(), inner.end());
  knots.insert(knots.end(), order, 1.0);
  std::vector<nurbs::Weighted> points;
  const int count = static_cast<int>(knots.size()) - order;
  for (int i = 0; i < count; ++i) points.push_back(nurbs::Weighted::From({1.0 * i, std::sin(i), 0.1 * i * i}));
  return {nurbs::Basis(order, knots), points};
}

std::vector<double> InnerKnots(const _nw_curv& curve) {
  const std::vector<double>& knots = curve.basis().knots();
  return {knots.begin() + curve.order(), knots.end() - curve.order()};
}

/// The largest distance between two curves over [0, 1] at equal fractions of their ranges.
double Deviation(const _nw_curv& a, const _nw_curv& b) {
  double largest = 0;
  for (int k = 0; k <= 200; ++k) {
    const double f = k / 200.0;
    largest = std::max(largest, Distance(a.PointAt(a.range().At(f)), b.PointAt(b.range().At(f))));
  }
  return largest;
}

struct Adjusted {
  long result;
  CurvePtr first, second;
};

Adjusted Adjust(const _nw_curv& a, const _nw_curv& b, double knotTol = -1.0, double maxSpan = -1.0) {
  _nw_curv *first = nullptr, *second = nullptr;
  const long result = ZarGeomUtil::Adjust2Curve(kKernelTolerances.data(), knotTol, maxSpan, &a, &b, &first, &second);
  return {result, CurvePtr(first), CurvePtr(second)};
}

TEST(CurveCompatibility, ALineAndARationalArcGetOneOrderAndOneRangeWithoutWeights) {
  const _nw_curv line = nurbs::Line({0, 0, 0}, {10, 0, 0});
  const _nw_curv arc = nurbs::Arc({5, 0, 0}, {1, 0, 0}, {0, 1, 0}, 5, {0, 3.141592653589793});
  ASSERT_TRUE(arc.IsRational());
  const Adjusted adjusted = Adjust(line, arc);
  ASSERT_EQ(adjusted.result, 0);
  const _nw_curv &first = *adjusted.first, &second = *adjusted.second;
  EXPECT_EQ(first.order(), second.order());
  EXPECT_EQ(first.basis().knots(), second.basis().knots());
  EXPECT_EQ(first.range(), (nurbs::Interval{0, 1}));
  EXPECT_FALSE(first.IsRational() || second.IsRational());
  EXPECT_LT(Deviation(first, line), 1e-9);
  EXPECT_LT(Deviation(second, arc), 0.005);
}

TEST(CurveCompatibility, NearKnotsBecomeOneAndEachCurveGetsTheMergedSetOnce) {
  constexpr double kEps = 0.01;
  // Knots within eps of the ends are no candidates; 0.306 is within eps of 0.3, and 0.6 of 0.598. Both 0.598 and 0.6
  // of the cubic move to 0.598, which then is a simple knot.
  const _nw_curv quadratic = Wave(3, {0.005, 0.3, 0.306, 0.6});
  const _nw_curv cubic = Wave(4, {0.312, 0.598, 0.6, 0.995});
  const Adjusted adjusted = Adjust(quadratic, cubic, kEps);
  ASSERT_EQ(adjusted.result, 0);
  EXPECT_EQ(adjusted.first->order(), 4);
  EXPECT_EQ(adjusted.second->order(), 4);
  for (const _nw_curv* curve : {adjusted.first.get(), adjusted.second.get()}) {
    const std::vector<double> inner = InnerKnots(*curve);
    ASSERT_EQ(inner.size(), 3u);
    EXPECT_DOUBLE_EQ(inner[0], 0.3);
    EXPECT_DOUBLE_EQ(inner[1], 0.312);
    EXPECT_DOUBLE_EQ(inner[2], 0.598);
  }

  // Without inner knots in common both lose theirs.
  const Adjusted bare = Adjust(Wave(4, {0.001}), Wave(4, {0.999}), kEps);
  ASSERT_EQ(bare.result, 0);
  EXPECT_TRUE(InnerKnots(*bare.first).empty());
  EXPECT_TRUE(InnerKnots(*bare.second).empty());
}

TEST(CurveCompatibility, LongSpansAreDividedAlikeInBoth) {
  const _nw_curv line = nurbs::Line({0, 0, 0}, {10, 0, 0});
  const _nw_curv shorter = nurbs::Line({0, 1, 0}, {4, 1, 0});
  const Adjusted adjusted = Adjust(line, shorter, -1.0, 2.5);
  ASSERT_EQ(adjusted.result, 0);
  // Ten long, so four parts of 2.5.
  EXPECT_EQ(InnerKnots(*adjusted.first), (std::vector<double>{0.25, 0.5, 0.75}));
  EXPECT_EQ(adjusted.first->basis().knots(), adjusted.second->basis().knots());
  EXPECT_LT(Deviation(*adjusted.first, line), 1e-9);
}

}  // namespace
