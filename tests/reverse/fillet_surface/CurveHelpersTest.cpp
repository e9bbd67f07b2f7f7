#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "FilletScenes.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "reverse/fillet_surface/SectionSurface.h"
#include "support/Breps.h"

namespace {

using namespace filletsurftest;
using namespace mhns::fillet;

constexpr double kTolerances[3] = {1e-5, 1e-12, 0.005};

TEST(SectionCubic, QuarterArcKeepsItsEndsAndStaysNearTheCircle) {
  constexpr double kRadius = 5.0;
  const Vec3 start{kRadius, 0, 0}, end{0, kRadius, 0}, startDirection{0, 1, 0}, endDirection{-1, 0, 0};
  tbx::TbmAutoNwCurvPtr curve;
  ASSERT_EQ(st_Interpolate2PointsByCubicCurve(kTolerances, start.data(), end.data(), startDirection.data(),
                                              endDirection.data(), curve.Out()),
            0);
  EXPECT_EQ(curve->order(), 4);
  EXPECT_EQ(mhtest::KnotsOf(curve.Get()), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(curve->start(), start);
  EXPECT_EQ(curve->end(), end);

  // A single cubic with equal speeds runs inside a quarter circle, by about 1.6 % of the radius in the middle.
  double inside = 0.0, outside = 0.0, slowest = 1e9, fastest = 0.0;
  for (int i = 0; i <= 100; ++i) {
    const nurbs::CurvePoint at = curve->Evaluate(i / 100.0, 1);
    inside = std::max(inside, kRadius - Length(at.point));
    outside = std::max(outside, Length(at.point) - kRadius);
    if (i == 0 || i == 50 || i == 100) {
      slowest = std::min(slowest, Length(at.first));
      fastest = std::max(fastest, Length(at.first));
    }
  }
  EXPECT_LT(inside, 0.017 * kRadius);
  EXPECT_LT(outside, 1e-9);
  EXPECT_NEAR(slowest, fastest, 1e-9 * fastest);  // the same speed at both ends and in the middle
}

TEST(SectionCubic, PointsThatCoincideHaveNoPositiveLeg) {
  const Vec3 point{1, 2, 3}, direction{1, 0, 0};
  for (const auto interpolate : {st_Interpolate2PointsByCubicCurve, st_InterpolateArcByCubicCurve}) {
    tbx::TbmAutoNwCurvPtr curve;
    EXPECT_EQ(interpolate(kTolerances, point.data(), point.data(), direction.data(), direction.data(), curve.Out()), 3);
    EXPECT_EQ(curve.Get(), nullptr);
  }
}

TEST(SectionCubic, ArcCubicKeepsTheRadiusOfItsArcWhereTheEqualSpeedCubicDoesNot) {
  // Arcs in a tilted plane away from the origin, within a little more than the departures of the circle's own cubic:
  // a fraction of a per cent in curvature up to 60 degrees, 2 % at a quarter turn.
  struct Case {
    double degrees, radius, distance, curvature;
  };
  const Case cases[] = {
      {20.0, 0.4, 1e-7, 1e-4}, {45.0, 5.0, 6e-6, 0.002}, {60.0, 40.0, 3e-5, 0.005}, {90.0, 5.0, 3e-4, 0.025}};
  const Vec3 centre{3, -2, 7}, axisX = Normalized(Vec3{1, 2, 2}), axisY = Normalized(Cross({0, 0, 1}, axisX));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    const double span = c.degrees * std::numbers::pi / 180.0;
    const auto radial = [&](double angle) { return std::cos(angle) * axisX + std::sin(angle) * axisY; };
    const auto along = [&](double angle) { return -std::sin(angle) * axisX + std::cos(angle) * axisY; };
    const Vec3 start = centre + c.radius * radial(0.0), end = centre + c.radius * radial(span);
    const Vec3 startDirection = along(0.0), endDirection = along(span);

    tbx::TbmAutoNwCurvPtr arc, equalSpeed;
    ASSERT_EQ(st_InterpolateArcByCubicCurve(kTolerances, start.data(), end.data(), startDirection.data(),
                                            endDirection.data(), arc.Out()),
              0);
    EXPECT_EQ(mhtest::KnotsOf(arc.Get()), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(arc->start(), start);
    EXPECT_EQ(arc->end(), end);
    const CircleDeparture departure = DepartureFromCircle(arc.Get(), centre, c.radius);
    EXPECT_LT(departure.distance, c.distance);
    EXPECT_LT(departure.curvature, c.curvature);

    // The cubic of equal speeds bends more than 2 % off the radius from a span of 45 degrees on.
    ASSERT_EQ(st_Interpolate2PointsByCubicCurve(kTolerances, start.data(), end.data(), startDirection.data(),
                                                endDirection.data(), equalSpeed.Out()),
              0);
    if (c.degrees >= 45.0) {
      EXPECT_GT(DepartureFromCircle(equalSpeed.Get(), centre, c.radius).curvature, 0.02);
    }
  }
}

TEST(SectionCubic, ArcCubicOfAnEndThatTurnsBackKeepsItsLegsWithinReach) {
  // The leg of the circle that an end starts grows without bound as the end turns back along the chord; beyond 120
  // degrees the end gets the equal-speed cubic, whose legs stay within a few chords.
  struct Case {
    double degrees;
    bool equalSpeed;
  };
  const Case cases[] = {{110.0, false}, {119.0, false}, {121.0, true}, {150.0, true}, {179.9, true}};
  const Vec3 start{1, 2, 3}, end{3, 2, 3}, endDirection = Normalized(Vec3{1, -1, 0});
  const double chord = Distance(start, end);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    const double angle = c.degrees * std::numbers::pi / 180.0;
    const Vec3 startDirection{std::cos(angle), std::sin(angle), 0};
    tbx::TbmAutoNwCurvPtr arc, equalSpeed;
    ASSERT_EQ(st_InterpolateArcByCubicCurve(kTolerances, start.data(), end.data(), startDirection.data(),
                                            endDirection.data(), arc.Out()),
              0);
    ASSERT_EQ(st_Interpolate2PointsByCubicCurve(kTolerances, start.data(), end.data(), startDirection.data(),
                                                endDirection.data(), equalSpeed.Out()),
              0);
    EXPECT_EQ(arc->start(), start);
    EXPECT_EQ(arc->end(), end);
    double reach = 0.0, apart = 0.0;
    for (int i = 0; i <= 100; ++i) {
      reach = std::max(reach, Distance(arc->PointAt(i / 100.0), 0.5 * (start + end)));
      apart = std::max(apart, Distance(arc->PointAt(i / 100.0), equalSpeed->PointAt(i / 100.0)));
    }
    EXPECT_LT(reach, 1.5 * chord);
    if (c.equalSpeed) {
      EXPECT_LT(apart, 1e-12 * chord);
    } else {
      EXPECT_GT(apart, 0.01 * chord);
    }
  }
}

}  // namespace
