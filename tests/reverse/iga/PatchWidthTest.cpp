#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/IgaGeomUtil.h"
#include "support/Breps.h"

namespace {

using namespace mhtest;

const double* Tolerances() { return kKernelTolerances.data(); }

/// A flat quadrilateral with these corners at (0, 0), (1, 0), (0, 1) and (1, 1), bounded by its own four edges.
_YX_FACE* QuadFace(const Vec3& p00, const Vec3& p10, const Vec3& p01, const Vec3& p11) {
  const double net[] = {p00.x, p00.y, p00.z, 1, p01.x, p01.y, p01.z, 1, p10.x, p10.y, p10.z, 1, p11.x, p11.y, p11.z, 1};
  const double knots[] = {0, 0, 1, 1};
  _nf_surf* surface = nullptr;
  EXPECT_EQ(nfStNURB(2, 2, 2, 2, net, knots, knots, &surface), 0);
  _nf_surf bilinear = *surface;
  nfFreNbf(&surface);
  const Sides loop = NewPolygon({p00, p10, p11, p01});
  return NewFace(bilinear, {loop});
}

struct Layout {
  int orderU, orderV, countU, countV;
  std::vector<double> knotsU, knotsV;
};

Layout LayoutOf(const _YX_FACE* face) {
  _nf_surf* surface = nullptr;
  EXPECT_EQ(yx_GetFaceSurfGeometryPtr(face, &surface), 0);
  Layout layout{};
  EXPECT_EQ(nfGetInt(surface, &layout.orderU, &layout.orderV, &layout.countU, &layout.countV), 0);
  layout.knotsU.resize(layout.countU + layout.orderU);
  layout.knotsV.resize(layout.countV + layout.orderV);
  std::vector<double> net(4 * layout.countU * layout.countV);
  EXPECT_EQ(nfGetDbl(surface, net.data(), layout.knotsU.data(), layout.knotsV.data()), 0);
  return layout;
}

Vec3 PointAt(const _YX_FACE* face, double u, double v) {
  _nf_surf* surface = nullptr;
  EXPECT_EQ(yx_GetFaceSurfGeometryPtr(face, &surface), 0);
  Vec3 point{};
  EXPECT_EQ(yx_sfvect(Tolerances(), 0, u, v, surface, point), 0);
  return point;
}

using PatchWidth = BrepTest;

TEST_F(PatchWidth, CountsSpansByTheLongerBoundaryOfEachDirection) {
  // Along u the boundaries measure 10 and 9, along v 4 and the root of 17.
  _YX_FACE* face = QuadFace({0, 0, 0}, {10, 0, 0}, {0, 4, 0}, {9, 4, 0});
  ASSERT_EQ(IgaGeomUtil::ModifyFaceSurfacePatchWidth(Tolerances(), face, 2.0), 0);
  const Layout layout = LayoutOf(face);
  EXPECT_EQ(layout.orderU, 4);
  EXPECT_EQ(layout.orderV, 4);
  EXPECT_EQ(layout.countU, 8);  // 10 / 2 + 0.5 truncated: five spans.
  EXPECT_EQ(layout.countV, 5);  // 4.12 / 2 + 0.5: two spans.
  const std::vector<double> expectedU = {0, 0, 0, 0, 0.2, 0.4, 0.6, 0.8, 1, 1, 1, 1};
  ASSERT_EQ(layout.knotsU.size(), expectedU.size());
  for (std::size_t k = 0; k < expectedU.size(); ++k) EXPECT_NEAR(layout.knotsU[k], expectedU[k], 1e-12) << k;

  // The bilinear sheet is reproduced everywhere, not only on the grid, and stays flat.
  for (const double u : {0.0, 0.13, 0.5, 0.77, 1.0}) {
    for (const double v : {0.0, 0.31, 0.5, 1.0}) {
      const Vec3 expected = (1 - v) * Vec3{10 * u, 0, 0} + v * Vec3{9 * u, 4, 0};
      EXPECT_LT(Distance(PointAt(face, u, v), expected), 1e-9) << u << " " << v;
    }
  }
  // The face keeps its loop.
  EXPECT_EQ(List(yx_CollectAllEdgeInFace, face).size(), 4u);
}

TEST_F(PatchWidth, HalvesRoundUpAndASmallFaceKeepsOneSpan) {
  struct Case {
    double width;
    int countU;
  };
  // 10 / 4 = 2.5 rounds up to three spans; a width of twice the face or more still leaves one.
  for (const Case& row : {Case{4.0, 6}, Case{20.0, 4}, Case{1000.0, 4}}) {
    _YX_FACE* face = QuadFace({0, 0, 0}, {10, 0, 0}, {0, 1, 0}, {10, 1, 0});
    ASSERT_EQ(IgaGeomUtil::ModifyFaceSurfacePatchWidth(Tolerances(), face, row.width), 0) << row.width;
    const Layout layout = LayoutOf(face);
    EXPECT_EQ(layout.countU, row.countU) << row.width;
    EXPECT_EQ(layout.countV, 4) << row.width;
    EXPECT_LT(Distance(PointAt(face, 0.5, 0.5), {5, 0.5, 0}), 1e-9);
  }
}

TEST_F(PatchWidth, FollowsACurvedSurfaceWithinTheInterpolationError) {
  constexpr double kRadius = 10, kHeight = 20;
  const Faces faces = CylinderBody(kRadius, kHeight);
  ASSERT_EQ(IgaGeomUtil::ModifyFaceSurfacePatchWidth(Tolerances(), faces[0], 2.0), 0);
  const Layout layout = LayoutOf(faces[0]);
  // Round the wall 62.8 over 2 makes 31 spans, along it 20 over 2 makes 10.
  EXPECT_EQ(std::min(layout.countU, layout.countV), 13);
  EXPECT_EQ(std::max(layout.countU, layout.countV), 34);
  double worst = 0;
  for (int i = 0; i <= 40; ++i) {
    for (int j = 0; j <= 40; ++j) {
      const Vec3 point = PointAt(faces[0], i / 40.0, j / 40.0);
      worst = std::max(worst, std::abs(std::hypot(point.x, point.y) - kRadius));
      EXPECT_GT(point.z, -1e-6);
      EXPECT_LT(point.z, kHeight + 1e-6);
    }
  }
  // The end spans carry the error of the estimated end tangents.
  EXPECT_LT(worst, 2.5e-3);
}

TEST_F(PatchWidth, RefusesAWidthThatIsNotPositiveAndKeepsTheSurface) {
  _YX_FACE* face = QuadFace({0, 0, 0}, {10, 0, 0}, {0, 4, 0}, {10, 4, 0});
  for (const double width : {0.0, -2.0, std::nan("")}) {
    EXPECT_EQ(IgaGeomUtil::ModifyFaceSurfacePatchWidth(Tolerances(), face, width), 1) << width;
    const Layout layout = LayoutOf(face);
    EXPECT_EQ(layout.orderU, 2);
    EXPECT_EQ(layout.countU, 2);
  }
}

}  // namespace
