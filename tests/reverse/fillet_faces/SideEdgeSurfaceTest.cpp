#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "FilletFixtures.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "nurbs/Holders.h"
#include "reverse/RvCreateFillet.h"
#include "support/Environment.h"

using namespace mhtest;

namespace {

/// Makes the surface from the sides and the strip, as the pipeline's side-edge method does.
class SideEdgeCreator : public RvCreateFillet::FilletSurfaceCreator {
 public:
  SideEdgeCreator(const RvCreateFillet::RTermBoundaryInfo* rims, tbx::TbmTriangleSet* strip)
      : m_rims(rims), m_strip(strip) {}

 protected:
  _nf_surf* OnCreateNbf() override {
    _nf_surf* surface = nullptr;
    return RvCreateFillet::CreateSurface(m_rims[0].zZarEdgeSequence, m_rims[1].zZarEdgeSequence, m_strip, &surface) == 0
               ? surface
               : nullptr;
  }

 private:
  const RvCreateFillet::RTermBoundaryInfo* m_rims;
  tbx::TbmTriangleSet* m_strip;
};

/// The largest distance of the points of a boundary of the surface from a line along y through (x, ·, z).
double BoundaryOffLine(const _nf_surf& surface, bool alongU, double fixed, double x, double z) {
  double largest = 0;
  for (int i = 0; i <= 40; ++i) {
    const double t = i / 40.0;
    const Vec3 point = alongU ? surface.PointAt({t, fixed}) : surface.PointAt({fixed, t});
    largest = std::max(largest, std::hypot(point.x - x, point.z - z));
  }
  return largest;
}

TEST_F(FilletGap, TheSurfaceFromTheSidesAndTheStripFollowsTheCylinderAndEndsOnTheSides) {
  tbx::TbmTriangleSet strip = MeshOf(FilletStrip());
  tbx::TbmAutoNfSurfPtr surface;
  ASSERT_EQ(RvCreateFillet::CreateSurface(m_rim[0].zZarEdgeSequence, m_rim[1].zZarEdgeSequence, &strip, surface.Out()),
            0);

  // Each section follows the arc that its sides set, within 0.03 % of the radius over the quarter circle, where a
  // cubic of equal speeds would run 1.6 % inside it.
  double largestError = 0;
  for (int i = 0; i <= 20; ++i) {
    for (int j = 0; j <= 20; ++j) {
      largestError =
          std::max(largestError, std::abs(DistanceFromAxis(surface->PointAt({i / 20.0, j / 20.0})) - kRadius));
    }
  }
  EXPECT_LT(largestError, 1e-3 * kRadius);

  // Two opposite boundaries are the sides; the other two run across the ends.
  const double onSide0 = std::min(BoundaryOffLine(*surface, true, 0, 0, 0), BoundaryOffLine(*surface, false, 0, 0, 0));
  const double onSide1 = std::min(BoundaryOffLine(*surface, true, 1, kRadius, -kRadius),
                                  BoundaryOffLine(*surface, false, 1, kRadius, -kRadius));
  EXPECT_LT(onSide0, 1e-6);
  EXPECT_LT(onSide1, 1e-6);
}

TEST_F(FilletGap, TheSideEdgeSurfaceCarriesTheFaceWithItsLoopClosed) {
  tbx::TbmTriangleSet strip = MeshOf(FilletStrip());
  SideEdgeCreator creator(m_rim, &strip);
  ASSERT_TRUE(Build(creator));
  const std::vector<_YX_LOOP*> loops = List(yx_GetFaceAllLoop, m_faces[0]);
  ASSERT_EQ(loops.size(), 1U);
  EXPECT_TRUE(IsClosedChain(loops[0]));
  for (_YX_EDGE* end : m_end) EXPECT_LT(LargestRadiusError(end), 0.02 * kRadius);
  // The face's outer loop runs counter-clockwise about its surface's normal.
  double area = 0;
  ASSERT_EQ(yx_cllpar(1, loops[0], &area), 0);
  EXPECT_GT(area, 0);
}

TEST_F(FilletGap, AStripWithAHoleOrNoStripGivesNoSideEdgeSurface) {
  const Vec3 middle{kRadius * std::sin(std::numbers::pi / 4), kLength / 2,
                    kRadius * std::cos(std::numbers::pi / 4) - kRadius};
  tbx::TbmTriangleSet holed = MeshOf(Without(FilletStrip(), Near(middle, 1.5)));
  _nf_surf* surface = nullptr;
  CapturedLog log;
  EXPECT_EQ(RvCreateFillet::CreateSurface(m_rim[0].zZarEdgeSequence, m_rim[1].zZarEdgeSequence, &holed, &surface), 2);
  EXPECT_TRUE(log.Contains("vzPolylineLoop.size() != 1"));
  EXPECT_EQ(RvCreateFillet::CreateSurface(m_rim[0].zZarEdgeSequence, m_rim[1].zZarEdgeSequence, nullptr, &surface), 2);
  EXPECT_EQ(surface, nullptr);
}

}  // namespace
