#include <gtest/gtest.h>

#include <vector>

#include "kernel/Tolerance.h"
#include "nurbs/Curve.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/kernel_helpers/NurbsHelpers.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Near.h"

using namespace mhtest;

namespace {

const double* const kTolerances = kKernelTolerances.data();

/// A cubic over [0, 1] with an inner span far below the tolerance, through points that rise by `heights`, at `xs` or
/// else at their indices.
tbx::TbmAutoNwCurvPtr CubicWithTinySpan(const std::vector<double>& heights, const std::vector<double>& xs = {}) {
  const std::vector<double> knots{0, 0, 0, 0, 0.5, 0.5 + 1e-13, 1, 1, 1, 1};
  std::vector<double> points;
  for (std::size_t i = 0; i < heights.size(); ++i)
    points.insert(points.end(), {xs.empty() ? double(i) : xs[i], heights[i], 0, 1});
  tbx::TbmAutoNwCurvPtr curve;
  EXPECT_EQ(nwStNURB(4, static_cast<int>(heights.size()), points.data(), knots.data(), curve.Out()), 0);
  return curve;
}

TEST(NurbsPreparation, CurvesForAdjustingLoseTheirWeightsAndTinySpans) {
  // A straight segment whose points stand at the mean of their knots runs at constant speed, so the tiny span's
  // knots can go, and the curve is kept as it is.
  const std::vector<double> evenly = {0, 1.0 / 6, 1.0 / 3, 2.0 / 3, 5.0 / 6, 1};
  const tbx::TbmAutoNwCurvPtr straight = CubicWithTinySpan(evenly, evenly);
  ASSERT_TRUE(mhns::st_HasShortKnotSpan(kTolerances[1], straight.Get()));
  tbx::TbmAutoNwCurvPtr prepared;
  ASSERT_EQ(mhns::st_PrepareNbcForAdjust2Curve(kTolerances, straight.Get(), prepared.Out()), 0);
  EXPECT_EQ(KnotsOf(prepared.Get()), KnotsOf(straight.Get()));

  const tbx::TbmAutoNwCurvPtr wavy = CubicWithTinySpan({0, 3, -2, 4, -1, 0});
  ASSERT_EQ(mhns::st_PrepareNbcForAdjust2Curve(kTolerances, wavy.Get(), prepared.Out()), 0);
  EXPECT_FALSE(mhns::st_HasShortKnotSpan(kTolerances[1], prepared.Get()));
  for (double t = 0; t <= 1; t += 0.125) {
    Vec3 before{}, after{};
    ASSERT_EQ(nwGtPtVc(kTolerances, 0, t, wavy.Get(), before.data()), 0);
    ASSERT_EQ(nwGtPtVc(kTolerances, 0, t, prepared.Get(), after.data()), 0);
    EXPECT_LT(Distance(before, after), kTolerances[2]);
  }

  const _nw_curv arc = nurbs::Arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 5, {0, 1.5});
  ASSERT_EQ(mhns::st_PrepareNbcForAdjust2Curve(kTolerances, &arc, prepared.Out()), 0);
  int rational = 1;
  ASSERT_EQ(gm_CheckNbcRational(kTolerances[1], prepared.Get(), &rational), 0);
  EXPECT_EQ(rational, 0);
  Vec3 middle{};
  ASSERT_EQ(nwGtPtVc(kTolerances, 0, 0.5, prepared.Get(), middle.data()), 0);
  EXPECT_NEAR(Length(middle), 5, 0.01);

  const CapturedLog log;
  EXPECT_EQ(mhns::st_PrepareNbcForAdjust2Curve(kTolerances, &arc, nullptr), 99);
}

TEST(NurbsPreparation, LongSpansAreDividedInBothCurves) {
  const struct {
    double maxLength;
    std::vector<double> knots;
  } cases[] = {{5, {0, 0, 0.5, 1, 1}}, {6, {0, 0, 1, 1}}, {3, {0, 0, 1.0 / 3, 2.0 / 3, 1, 1}}};
  for (const auto& expected : cases) {
    tbx::TbmAutoNwCurvPtr longer, shorter;
    ASSERT_EQ(gm_CreateLineNbc(Vec3{0, 0, 0}, Vec3{10, 0, 0}, longer.Out()), 0);
    ASSERT_EQ(gm_CreateLineNbc(Vec3{0, 1, 0}, Vec3{1, 1, 0}, shorter.Out()), 0);
    _nw_curv* pair[] = {shorter.Get(), longer.Get()};
    ASSERT_EQ(mhns::st_InsertKnotForLargeSegment(kTolerances, expected.maxLength, pair), 0);
    const std::vector<double> knots = KnotsOf(shorter.Get());
    ASSERT_EQ(knots.size(), expected.knots.size());
    for (std::size_t k = 0; k < knots.size(); ++k) EXPECT_NEAR(knots[k], expected.knots[k], 1e-12);
    EXPECT_EQ(KnotsOf(longer.Get()), knots);
  }
}

TEST(NurbsPreparation, AFailedDivisionIsReported) {
  tbx::TbmAutoNwCurvPtr line;
  ASSERT_EQ(gm_CreateLineNbc(Vec3{0, 0, 0}, Vec3{10, 0, 0}, line.Out()), 0);
  _nw_curv* pair[] = {line.Get(), nullptr};
  const CapturedLog log;
  EXPECT_NE(mhns::st_InsertKnotForLargeSegment(kTolerances, 1, pair), 0);
  EXPECT_TRUE(log.Contains("nwLenNbs2"));
}

TEST(NurbsPreparation, AFairedPointOfAPlaneStaysOnIt) {
  // z = 2x + 3y on uneven parameters: every cubic through it is straight, so the point does not move.
  const std::vector<double> u{0, 0.2, 0.5, 1}, v{0, 0.4, 1};
  std::vector<std::vector<double>> grid;
  for (const double y : v) {
    std::vector<double>& row = grid.emplace_back();
    for (const double x : u) row.insert(row.end(), {x, y, 2 * x + 3 * y, 1});
  }
  const double derivatives[] = {1, 0, 2, 1, 0, 2, 1, 0, 2, 0, 1, 3, 0, 1, 3, 0, 1, 3};
  for (const std::size_t i : {1u, 2u}) {
    Vec3 faired{};
    ASSERT_EQ(mhns::st_CalcFairedPointOnSurface(kTolerances, grid, u, v, i, 1, derivatives, faired.data()), 0);
    EXPECT_TRUE(IsNear(faired, Vec3::From(&grid[1][4 * i]), 1e-12));
  }
  Vec3 faired{};
  const CapturedLog log;
  EXPECT_EQ(mhns::st_CalcFairedPointOnSurface(kTolerances, grid, u, v, 3, 1, derivatives, faired.data()), 1);
  EXPECT_EQ(mhns::st_CalcFairedPointOnSurface(kTolerances, grid, u, v, 1, 0, derivatives, faired.data()), 2);
  const std::vector<double> repeated{0, 0.2, 0.2, 1};
  EXPECT_EQ(mhns::st_CalcFairedPointOnSurface(kTolerances, grid, repeated, v, 1, 1, derivatives, faired.data()), 3);
}

}  // namespace

namespace {

/// A bicubic sheet of `countU` by `countV` control points over the unit square, lifted by `lift` at each point.
tbx::TbmAutoNfSurfPtr Grid(int countU, int countV, double lift) {
  const auto knotsFor = [](int count) {
    std::vector<double> knots(4, 0.0);
    for (int k = 1; k < count - 3; ++k) knots.push_back(double(k) / (count - 3));
    knots.insert(knots.end(), 4, 1.0);
    return knots;
  };
  std::vector<double> points;
  for (int i = 0; i < countU; ++i) {
    for (int j = 0; j < countV; ++j) points.insert(points.end(), {double(i), double(j), lift * (i + 2 * j), 1});
  }
  tbx::TbmAutoNfSurfPtr surface;
  EXPECT_EQ(
      nfStNURB(4, 4, countU, countV, points.data(), knotsFor(countU).data(), knotsFor(countV).data(), surface.Out()),
      0);
  return surface;
}

TEST(NurbsPreparation, BoundaryControlPointsAreCopiedOnlyBetweenEqualGrids) {
  const tbx::TbmAutoNfSurfPtr source = Grid(5, 6, 1);
  tbx::TbmAutoNfSurfPtr target = Grid(5, 6, -1);
  ASSERT_EQ(mhns::st_MaintainBoundaryCpt(source.Get(), target.Get()), 0);
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 6; ++j) {
      double copied[4], original[4];
      ASSERT_EQ(yc_GetNbfCntrolPoint(target.Get(), i, j, copied), 0);
      ASSERT_EQ(yc_GetNbfCntrolPoint(i == 0 || i == 4 || j == 0 || j == 5 ? source.Get() : Grid(5, 6, -1).Get(), i, j,
                                     original),
                0);
      EXPECT_EQ(copied[2], original[2]);
    }
  }
  const CapturedLog log;
  tbx::TbmAutoNfSurfPtr narrower = Grid(4, 6, -1), shorter = Grid(5, 5, -1);
  EXPECT_EQ(mhns::st_MaintainBoundaryCpt(source.Get(), narrower.Get()), 3);
  EXPECT_EQ(mhns::st_MaintainBoundaryCpt(source.Get(), shorter.Get()), 4);
  double corner[4];
  ASSERT_EQ(yc_GetNbfCntrolPoint(shorter.Get(), 0, 0, corner), 0);
  ASSERT_EQ(yc_GetNbfCntrolPoint(shorter.Get(), 4, 4, corner), 0);
  EXPECT_EQ(corner[2], -12);
}

}  // namespace
