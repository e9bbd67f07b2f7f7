#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "reverse/ZarGeomUtil.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Near.h"

using namespace mhtest;

namespace {

const double* const kTolerances = kKernelTolerances.data();

Vec3 PointAt(const _nw_curv* curve, double t) {
  Vec3 point{};
  EXPECT_EQ(nwGtPtVc(kTolerances, 0, t, curve, point.data()), 0);
  return point;
}

TEST(CurvesThroughPoints, AnInterpolatedArcStaysOnTheArcBetweenItsPoints) {
  constexpr double kRadius = 10;
  constexpr int kCount = 20;
  std::vector<Vec3> points;
  for (int i = 0; i < kCount; ++i) {
    const double angle = i * (2 * std::numbers::pi / 3) / (kCount - 1);
    points.push_back({kRadius * std::cos(angle), kRadius * std::sin(angle), 0});
  }
  std::vector<double> parameters{0};
  for (int i = 1; i < kCount; ++i) parameters.push_back(parameters.back() + Distance(points[i - 1], points[i]));
  for (double& t : parameters) t /= parameters.back();
  Vec3 start{}, end{};
  ASSERT_EQ(gm_CalcBesselTangentsFromPassingPoints(kCount, points.data(), parameters.data(), start, end), 0);

  tbx::TbmAutoNwCurvPtr curve;
  ASSERT_EQ(ZarGeomUtil::mcCrNbCv(kTolerances, kCount, points.data(), parameters.data(), start, end, curve.Out()), 0);
  double worstAtPoints = 0, worstBetween = 0;
  for (int i = 0; i < kCount; ++i) {
    worstAtPoints = std::max(worstAtPoints, Distance(PointAt(curve.Get(), parameters[i]), points[i]));
    if (i + 1 == kCount) break;
    for (const double share : {0.25, 0.5, 0.75}) {
      const Vec3 between = PointAt(curve.Get(), parameters[i] + share * (parameters[i + 1] - parameters[i]));
      worstBetween = std::max(worstBetween, std::abs(Length(between) - kRadius));
    }
  }
  EXPECT_LT(worstAtPoints, 1e-9);
  EXPECT_LT(worstBetween, 1e-4);
}

TEST(CurvesThroughPoints, ShortRowsGiveTheirSingleSpans) {
  const Vec3 startTangent{0, 3, 0}, endTangent{0, -3, 0};
  const std::vector<Vec3> two{{0, 0, 0}, {2, 0, 0}};
  const double twoParameters[] = {0, 1};
  tbx::TbmAutoNwCurvPtr segment;
  ASSERT_EQ(ZarGeomUtil::mcCrNbCv(kTolerances, 2, two.data(), twoParameters, startTangent, endTangent, segment.Out()),
            0);
  EXPECT_EQ(KnotsOf(segment.Get()), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_TRUE(IsNear(PointAt(segment.Get(), 0.5), {1, 0.75, 0}));

  // With three points both end legs bear on the one inner row. The outer parameters are not read.
  const std::vector<Vec3> three{{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
  for (const double outer : {0.0, 0.2}) {
    const double parameters[] = {outer, 0.5, 1 - outer};
    tbx::TbmAutoNwCurvPtr curve;
    ASSERT_EQ(ZarGeomUtil::mcCrNbCv(kTolerances, 3, three.data(), parameters, startTangent, endTangent, curve.Out()),
              0);
    EXPECT_EQ(KnotsOf(curve.Get()), (std::vector<double>{0, 0, 0, 0, 0.5, 1, 1, 1, 1}));
    EXPECT_TRUE(IsNear(PointAt(curve.Get(), 0.5), three[1]));
    EXPECT_TRUE(IsNear(PointAt(curve.Get(), 1), three[2]));
  }
  EXPECT_EQ(ZarGeomUtil::mcCrNbCv(kTolerances, 1, two.data(), twoParameters, startTangent, endTangent, nullptr), 1);
}

class EdgeCurves : public BrepTest {};

TEST_F(EdgeCurves, ASequenceGivesOneCurveInItsDirection) {
  const Sides square = NewPolygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
  ZarEdgeSequence single({ZarEdgeDir(square[0].edge, YX_DIR_AGAINST)});
  tbx::TbmAutoNwCurvPtr curve;
  ASSERT_EQ(ZarGeomUtil::ExtractCurveForEdgeSequence(kTolerances, single, curve.Out()), 0);
  EXPECT_TRUE(IsNear(PointAt(curve.Get(), 0), {4, 0, 0}));
  EXPECT_TRUE(IsNear(PointAt(curve.Get(), 1), {0, 0, 0}));
  EXPECT_EQ(KnotsOf(curve.Get()), (std::vector<double>{0, 0, 1, 1}));

  ZarEdgeSequence corner;
  for (int i : {2, 1}) corner.AddEdge({square[i].edge, YX_DIR_AGAINST});
  ASSERT_EQ(ZarGeomUtil::ExtractCurveForEdgeSequence(kTolerances, corner, curve.Out()), 0);
  EXPECT_TRUE(IsNear(PointAt(curve.Get(), 0), {0, 4, 0}, 1e-3));
  EXPECT_TRUE(IsNear(PointAt(curve.Get(), 1), {4, 0, 0}, 1e-3));
  for (double t = 0; t <= 1; t += 0.125) {
    const Vec3 point = PointAt(curve.Get(), t);
    EXPECT_LT(std::min(std::abs(point.x - 4), std::abs(point.y - 4)), 0.01);
  }

  const CapturedLog log;
  EXPECT_EQ(ZarGeomUtil::ExtractCurveForEdgeSequence(kTolerances, ZarEdgeSequence(), curve.Out()), 99);
}

TEST(CurvesThroughPoints, AShortCurveKeepsItsEnds) {
  tbx::TbmAutoNwCurvPtr line, adjusted;
  ASSERT_EQ(gm_CreateLineNbc(Vec3{0, 0, 0}, Vec3{1, 0, 0}, line.Out()), 0);
  const Vec3 point{0, 0, 1}, tangent{0, 1, 0};
  double deviations[3] = {7, 7, 7};
  const CapturedLog log;
  ASSERT_EQ(ZarGeomUtil::MaintainNbcTerminalContinuity(kTolerances, line.Get(), 0, 1, point.data(), tangent.data(),
                                                       nullptr, 0, adjusted.Out(), deviations),
            0);
  EXPECT_TRUE(log.Contains("iNumCpt is small"));
  EXPECT_TRUE(IsNear(PointAt(adjusted.Get(), 0), {0, 0, 0}));
  EXPECT_EQ(deviations[0], 0.0);

  ASSERT_EQ(ZarGeomUtil::MaintainNbcTerminalContinuity(kTolerances, line.Get(), 0, 0, point.data(), nullptr, nullptr, 0,
                                                       adjusted.Out(), nullptr),
            0);
  EXPECT_TRUE(IsNear(PointAt(adjusted.Get(), 0), point));
  EXPECT_TRUE(IsNear(PointAt(adjusted.Get(), 1), {1, 0, 0}));

  const Vec3 row[] = {{0, 0, 0}, {1, 0.1, 0}, {2, 0, 0}, {3, 0.1, 0}};
  EXPECT_FALSE(ZarGeomUtil::CreateCurveOnSurface(kTolerances, 0.01, 4, row, adjusted.Out(), 2, 0.5));
  EXPECT_TRUE(log.Contains("MH_ASSERT"));
  ASSERT_TRUE(ZarGeomUtil::CreateCurveOnSurface(kTolerances, 0.2, 4, row, adjusted.Out(), ZarGeomUtil::kKeepPoints, 0));
  EXPECT_LT(Distance(PointAt(adjusted.Get(), 0), row[0]), 0.2);
  EXPECT_LT(Distance(PointAt(adjusted.Get(), 1), row[3]), 0.2);
}

}  // namespace
