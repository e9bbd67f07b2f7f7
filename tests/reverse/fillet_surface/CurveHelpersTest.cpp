#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "reverse/fillet_surface/SectionSurface.h"
#include "support/Breps.h"

namespace {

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
  tbx::TbmAutoNwCurvPtr curve;
  EXPECT_EQ(st_Interpolate2PointsByCubicCurve(kTolerances, point.data(), point.data(), direction.data(),
                                              direction.data(), curve.Out()),
            3);
  EXPECT_EQ(curve.Get(), nullptr);
}

}  // namespace
