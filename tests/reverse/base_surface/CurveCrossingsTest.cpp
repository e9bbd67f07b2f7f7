#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kernel/Tolerance.h"
#include "nurbs/Nurbs.h"
#include "reverse/base_surface/CuttingCurveStages.h"
#include "support/Breps.h"

using namespace mhtest;
using namespace mhns::base_surface;

namespace {

const double* const kTol = kKernelTolerances.data();
constexpr double kPi = std::numbers::pi;

/// A polyline through the points, of order 2, over [0, 1].
nurbs::Curve Polyline(const std::vector<Vec3>& points) {
  std::vector<double> knots = {0.0};
  for (std::size_t i = 0; i < points.size(); ++i) knots.push_back(static_cast<double>(i) / (points.size() - 1));
  knots.push_back(1.0);
  std::vector<nurbs::Weighted> weighted;
  for (const Vec3& p : points) weighted.push_back(nurbs::Weighted::From(p));
  return {nurbs::Basis(2, knots), weighted};
}

std::vector<CurveCrossing> Recursive(const nurbs::Curve& cut, const nurbs::Curve& edge, double threshold) {
  std::vector<CurveCrossing> crossings;
  const double length = nurbs::ArcLength(cut, cut.range());
  EXPECT_EQ(CollectIntersectionTwoNbcRecursive(kTol, threshold, threshold / length, &cut, 0.0, 1.0, &edge, crossings),
            0);
  return crossings;
}

TEST(CurveCrossings, ACircleAcrossALineIsFoundTwiceAtItsTrueParameters) {
  const nurbs::Curve line = nurbs::Line({0, 0, 0}, {10, 0, 0});
  const nurbs::Curve circle = nurbs::Arc({5, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3, {0.25 * kPi, 2.25 * kPi});
  std::vector<CurveCrossing> crossings = Recursive(line, circle, 0.01);
  ASSERT_EQ(crossings.size(), 2u);
  std::sort(crossings.begin(), crossings.end());
  EXPECT_NEAR(crossings[0].first, 0.2, 1e-6);
  EXPECT_NEAR(crossings[1].first, 0.8, 1e-6);
  for (const auto& [s, t] : crossings) EXPECT_NEAR(circle.PointAt(t).y, 0.0, 1e-6);
  // Lifted beyond the threshold, nothing is found.
  const nurbs::Curve lifted = nurbs::Arc({5, 0, 0.5}, {1, 0, 0}, {0, 1, 0}, 3, {0.25 * kPi, 2.25 * kPi});
  EXPECT_TRUE(Recursive(line, lifted, 0.01).empty());
}

TEST(CurveCrossings, APlaceAtTheStartIsLeftOutButThePartsBesideItAreSearched) {
  const nurbs::Curve line = nurbs::Line({2, 0, 0}, {10, 0, 0});
  const nurbs::Curve circle = nurbs::Arc({5, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3, {0.25 * kPi, 2.25 * kPi});
  const std::vector<CurveCrossing> crossings = Recursive(line, circle, 0.01);
  ASSERT_EQ(crossings.size(), 1u);
  EXPECT_NEAR(crossings[0].first, 0.75, 1e-6);
}

TEST(CurveCrossings, MoreThanAHundredCrossingsOfOneEdgeAreAllKept) {
  // A zigzag that crosses the line 150 times, at x = (k + 0.5) / 15.
  std::vector<Vec3> points;
  for (int k = 0; k <= 150; ++k) points.push_back({k / 15.0, k % 2 == 0 ? -0.5 : 0.5, 0});
  const nurbs::Curve zigzag = Polyline(points);
  const nurbs::Curve line = nurbs::Line({-0.01, 0, 0}, {10.01, 0, 0});
  std::vector<CurveCrossing> crossings = Recursive(line, zigzag, 0.001);
  ASSERT_EQ(crossings.size(), 150u);
  std::sort(crossings.begin(), crossings.end());
  for (int k = 0; k < 150; ++k) EXPECT_NEAR(line.PointAt(crossings[k].first).x, (k + 0.5) / 15.0, 1e-6) << k;
}

TEST(CurveCrossings, AZeroThresholdAtTheEndOfTheCutEnds) {
  const nurbs::Curve line = nurbs::Line({0, 0, 0}, {10, 0, 0});
  const nurbs::Curve across = nurbs::Line({10, -1, 0}, {10, 1, 0});
  std::vector<CurveCrossing> crossings;
  EXPECT_EQ(CollectIntersectionTwoNbcRecursive(kTol, 0.0, 0.0, &line, 0.0, 1.0, &across, crossings), 0);
  EXPECT_TRUE(crossings.empty());
}

TEST(CurveCrossings, KnotsGoWhereACurveTurnsByMoreThanThirtyDegreesOverALongEnoughSpan) {
  // One quadratic span whose tangent turns by 75 degrees: three pieces, so two knots, unless the span is short.
  const auto turning = [](double size) {
    const double half = 37.5 * kPi / 180.0;
    const Vec3 apex{0.5 * size, 0.5 * size * std::tan(half), 0};
    return nurbs::Curve(
        nurbs::Basis(3, {0, 0, 0, 1, 1, 1}),
        {nurbs::Weighted::From({0, 0, 0}), nurbs::Weighted::From(apex), nurbs::Weighted::From({size, 0, 0})});
  };
  const nurbs::Curve large = turning(1.0), small = turning(0.25);
  _nw_curv* refined = nullptr;
  ASSERT_EQ(InsKnot(kTol, &large, &refined), 0);
  ASSERT_NE(refined, nullptr);
  EXPECT_EQ(KnotsOf(refined).size(), KnotsOf(&large).size() + 2);
  for (int i = 0; i <= 20; ++i) EXPECT_NEAR(Distance(refined->PointAt(i / 20.0), large.PointAt(i / 20.0)), 0, 1e-9);
  nwFreNbs(&refined);
  ASSERT_EQ(InsKnot(kTol, &small, &refined), 0);
  EXPECT_EQ(refined, nullptr);
}

TEST(CurveCrossings, TheSeamOfACylinderMeetsARingOnceAtItsHeight) {
  const _nf_surf cylinder = AboutZ(nurbs::kCylinder, {0, 0, 0}, 2, {0, 10});
  int closedU = -1, closedV = -1;
  ASSERT_EQ(gm_CheckNbfOpnClsForDiv(kTol, &cylinder, &closedU, &closedV), 0);
  _nw_curv* seam = nullptr;
  ASSERT_EQ(closedU == 1 ? nfVisoCv(&cylinder, 0.0, &seam) : nfUisoCv(&cylinder, 0.0, &seam), 0);
  tbx::TbmAutoNwCurvPtr seamHolder(seam);
  // A ring about the cylinder at height 4, a little outside it, starting half a turn from the seam.
  const nurbs::Curve ring = nurbs::Arc({0, 0, 4}, {-1, 0, 0}, {0, -1, 0}, 2.001, {0, 2 * kPi});
  std::vector<CurveCrossing> crossings;
  ASSERT_EQ(CollectIntersectionBetweenSeamAndCurve(kTol, 0.01, &cylinder, seam, &ring, crossings), 0);
  ASSERT_EQ(crossings.size(), 1u);
  EXPECT_NEAR(seam->PointAt(crossings[0].first).z, 4.0, 1e-6);
  EXPECT_NEAR(crossings[0].second, 0.5, 1e-6);
}

}  // namespace
