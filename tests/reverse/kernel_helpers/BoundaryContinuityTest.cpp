#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/Tolerance.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/NurbsHelpers.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Near.h"

using namespace mhtest;

namespace {

const double* const kTolerances = kKernelTolerances.data();

/// A bicubic sheet over [0, 10] squared with three spans each way, at the height that `height` gives for x and y.
template <class Height>
tbx::TbmAutoNfSurfPtr Sheet(Height height) {
  const std::vector<double> knots{0, 0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1, 1};
  const double greville[] = {0, 1.0 / 9, 1.0 / 3, 2.0 / 3, 8.0 / 9, 1};
  std::vector<double> points;
  for (const double gu : greville) {
    for (const double gv : greville) points.insert(points.end(), {10 * gu, 10 * gv, height(10 * gu, 10 * gv), 1});
  }
  tbx::TbmAutoNfSurfPtr sheet;
  EXPECT_EQ(nfStNURB(4, 4, 6, 6, points.data(), knots.data(), knots.data(), sheet.Out()), 0);
  return sheet;
}

struct SurfacePoint {
  Vec3 point;
  Vec3 normal;
};
SurfacePoint At(const _nf_surf* surface, double u, double v) {
  SurfacePoint result;
  const double uv[] = {u, v};
  EXPECT_EQ(gm_GetVectorsOnSrf(kTolerances, surface, uv, result.point.data(), nullptr, nullptr, result.normal.data()),
            0);
  return result;
}

TEST(BoundaryContinuity, ABoundaryOverAPlaneIsLaidOnItAndMadeTangent) {
  const _nf_surf plane = PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const tbx::TbmAutoNfSurfPtr sheet = Sheet([](double x, double y) { return 0.2 + 0.5 * x + 0.01 * y; });
  tbx::TbmAutoNfSurfPtr adjusted;
  ASSERT_EQ(
      ZarGeomUtil::MaintainNbfBoundaryContinuity(kTolerances, &plane, sheet.Get(), nurbs::kUMin, 0.5, adjusted.Out()),
      0);
  ASSERT_TRUE(adjusted);
  double worstHeight = 0, worstTilt = 0;
  for (double v = 0.05; v < 1; v += 0.05) {
    const SurfacePoint onBoundary = At(adjusted.Get(), 0, v);
    worstHeight = std::max(worstHeight, std::abs(onBoundary.point.z));
    worstTilt = std::max(worstTilt, std::abs(Cross(Normalized(onBoundary.normal), {0, 0, 1}).x) +
                                        std::abs(Cross(Normalized(onBoundary.normal), {0, 0, 1}).y));
  }
  EXPECT_LT(worstHeight, 1e-6);
  EXPECT_LT(worstTilt, 1e-6);
  // The far side stays where it was.
  EXPECT_TRUE(IsNear(At(adjusted.Get(), 1, 0.5).point, At(sheet.Get(), 1, 0.5).point, 1e-6));
}

TEST(BoundaryContinuity, TangencyNeedsABicubicSurface) {
  const std::vector<double> knots{0, 0, 0, 0.5, 1, 1, 1};
  std::vector<double> points;
  for (const double gu : {0.0, 0.25, 0.75, 1.0}) {
    for (const double gv : {0.0, 0.25, 0.75, 1.0}) points.insert(points.end(), {10 * gu, 10 * gv, 0.2 + 5 * gu, 1});
  }
  tbx::TbmAutoNfSurfPtr sheet, adjusted;
  ASSERT_EQ(nfStNURB(3, 3, 4, 4, points.data(), knots.data(), knots.data(), sheet.Out()), 0);
  const _nf_surf plane = PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  // The rows across the boundary are read as those of a cubic, so another order is refused before any is read.
  const long range[] = {0, 3};
  EXPECT_EQ(
      mhns::st_MaintainNbfBoundaryContinuity2(kTolerances, &plane, sheet.Get(), nurbs::kUMin, 1, range, adjusted.Out()),
      23);
  EXPECT_FALSE(adjusted);

  // The whole operation refits the boundary first, which makes the surface bicubic.
  ASSERT_EQ(
      ZarGeomUtil::MaintainNbfBoundaryContinuity(kTolerances, &plane, sheet.Get(), nurbs::kUMin, 0.5, adjusted.Out()),
      0);
  const SurfacePoint onBoundary = At(adjusted.Get(), 0, 0.5);
  EXPECT_LT(std::abs(onBoundary.point.z), 1e-6);
  EXPECT_NEAR(std::abs(Normalized(onBoundary.normal).z), 1, 1e-9);
}

TEST(BoundaryContinuity, ASeedThatIsNotOverTheReferenceFails) {
  const _nf_surf plane = PlaneThrough({100, 0, 0}, {1, 0, 0}, {0, 1, 0}, 5);
  const tbx::TbmAutoNfSurfPtr sheet = Sheet([](double x, double) { return 0.2 + 0.5 * x; });
  tbx::TbmAutoNfSurfPtr adjusted;
  const CapturedLog log;
  EXPECT_EQ(
      ZarGeomUtil::MaintainNbfBoundaryContinuity(kTolerances, &plane, sheet.Get(), nurbs::kUMin, 0.5, adjusted.Out()),
      4);
  EXPECT_TRUE(log.Contains("fFlag != 0"));
  EXPECT_FALSE(adjusted);
}

}  // namespace
