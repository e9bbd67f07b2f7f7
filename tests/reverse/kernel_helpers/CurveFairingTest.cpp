#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/Tolerance.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "reverse/ZarGeomUtil.h"
#include "support/Environment.h"
#include "support/Near.h"

using namespace mhtest;

namespace {

const double* const kTolerances = kKernelTolerances.data();

/// Points along x with a zigzag of the given height, at even parameters, and the cubic through them.
struct Row {
  explicit Row(int count, double zigzag) {
    for (int i = 0; i < count; ++i) {
      points.insert(points.end(), {double(i), i % 2 == 0 ? zigzag : -zigzag, 0, 1});
      parameters.push_back(double(i) / (count - 1));
    }
    EXPECT_EQ(gm_InterpolatePointByCubicSpline(count, points.data(), parameters.data(), curve.Out()), 0);
  }

  Vec3 Point(const std::vector<double>& list, int i) const { return Vec3::From(&list[4 * i]); }

  std::vector<double> points, parameters;
  tbx::TbmAutoNwCurvPtr curve;
};

/// The sum of the lengths of the second differences of the points: how much the row bends.
double Bending(const std::vector<double>& points) {
  double bending = 0;
  for (std::size_t i = 4; i + 4 < points.size(); i += 4) {
    bending += Length(Vec3::From(&points[i - 4]) - 2 * Vec3::From(&points[i]) + Vec3::From(&points[i + 4]));
  }
  return bending;
}

Vec3 PointAt(const _nw_curv* curve, double t) {
  Vec3 point{};
  EXPECT_EQ(nwGtPtVc(kTolerances, 0, t, curve, point.data()), 0);
  return point;
}

TEST(CurveFairing, FairedPointsBendLessAndKeepTheirEndsAndLimits) {
  const Row row(11, 0.2);
  std::vector<double> limits(11, 0.15);
  limits[5] = 0.05;
  std::vector<double> faired;
  tbx::TbmAutoNwCurvPtr curve;
  ASSERT_EQ(
      ZarGeomUtil::FairingCurve(kTolerances, row.curve.Get(), row.points, row.parameters, limits, faired, curve.Out()),
      0);
  ASSERT_EQ(faired.size(), row.points.size());
  EXPECT_LT(Bending(faired), 0.5 * Bending(row.points));
  for (int i : {0, 10}) {
    EXPECT_EQ(row.Point(faired, i), row.Point(row.points, i));
    EXPECT_TRUE(IsNear(PointAt(curve.Get(), row.parameters[i]), row.Point(row.points, i)));
  }
  for (int i = 1; i < 10; ++i) {
    EXPECT_LE(Distance(row.Point(faired, i), row.Point(row.points, i)), limits[i] + 1e-12);
    EXPECT_TRUE(IsNear(PointAt(curve.Get(), row.parameters[i]), row.Point(faired, i), 1e-9));
  }
  // This point wants to go to the line, far beyond its limit, and stops at the limit on the way there.
  EXPECT_NEAR(Distance(row.Point(faired, 5), row.Point(row.points, 5)), limits[5], 1e-12);
  EXPECT_NEAR(row.Point(faired, 5).x, 5, 1e-12);
}

TEST(CurveFairing, ASmoothRowComesBackAsItIs) {
  const Row straight(6, 0);
  const Row two(2, 0.3);
  for (const Row* row : {&straight, &two}) {
    std::vector<double> faired;
    tbx::TbmAutoNwCurvPtr curve;
    const std::vector<double> limits(row->parameters.size(), 1.0);
    ASSERT_EQ(ZarGeomUtil::FairingCurve(kTolerances, row->curve.Get(), row->points, row->parameters, limits, faired,
                                        curve.Out()),
              0);
    EXPECT_EQ(faired, row->points);
    EXPECT_TRUE(IsNear(PointAt(curve.Get(), 0.3), PointAt(row->curve.Get(), 0.3), 1e-12));
  }
}

TEST(CurveFairing, FairingFailsWithoutARealStepBetweenPoints) {
  Row row(4, 0.2);
  row.parameters = {0, 0.5, 0.5, 0.5};
  std::vector<double> faired;
  tbx::TbmAutoNwCurvPtr curve;
  const CapturedLog log;
  EXPECT_EQ(ZarGeomUtil::FairingCurve(kTolerances, row.curve.Get(), row.points, row.parameters, {1, 1, 1, 1}, faired,
                                      curve.Out()),
            5);
  EXPECT_EQ(ZarGeomUtil::FairingCurve(kTolerances, row.curve.Get(), row.points, row.parameters, {1, 1, 1, 1}, faired,
                                      nullptr),
            1);
  EXPECT_FALSE(curve);
}

TEST(CurveFairing, AWholeCurveIsFairedWithinItsLimit) {
  const Row row(11, 0.2);
  constexpr double kLimit = 0.1;
  for (const auto fairing : {&ZarGeomUtil::FairingCurve2, &ZarGeomUtil::FairingCurve3}) {
    tbx::TbmAutoNwCurvPtr curve;
    ASSERT_EQ(fairing(kTolerances, row.curve.Get(), kLimit, curve.Out()), 0);
    ASSERT_TRUE(curve);
    double largestMove = 0;
    for (double t = 0; t <= 1; t += 1.0 / 64) {
      largestMove = std::max(largestMove, Distance(PointAt(curve.Get(), t), PointAt(row.curve.Get(), t)));
    }
    EXPECT_LT(largestMove, 3 * kLimit);
    EXPECT_TRUE(IsNear(PointAt(curve.Get(), 0), row.Point(row.points, 0), 1e-6));
    EXPECT_TRUE(IsNear(PointAt(curve.Get(), 1), row.Point(row.points, 10), 1e-6));
  }

  tbx::TbmAutoNwCurvPtr dot, untouched;
  ASSERT_EQ(gm_CreateLineNbc(Vec3{1, 1, 1}, Vec3{1, 1, 1}, dot.Out()), 0);
  ASSERT_EQ(ZarGeomUtil::FairingCurve3(kTolerances, dot.Get(), kLimit, untouched.Out()), 0);
  EXPECT_FALSE(untouched);
}

}  // namespace
