// The planes of faces whose edges reach past them grow to hold those edges before the uv curves are laid.

#include <gtest/gtest.h>

#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/UvCurves.h"
#include "nurbs/Project.h"
#include "reverse/driver/DriverStages.h"
#include "support/Breps.h"

using namespace mhtest;
using mhns::driver_stages::st_GrowPlanesOverTheirEdges;

namespace {

constexpr Vec3 kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};

class PlaneFaces : public BrepTest {};

/// The area that the face's one loop encloses on its surface, after its uv curves are laid.
double LoopArea(_YX_FACE* face) {
  _YX_LOOP* loop = nullptr;
  EXPECT_EQ(yx_GetFaceFirstLoop(face, &loop), 0);
  EXPECT_EQ(yx_cluvfc(face), 0);
  double area = 0;
  EXPECT_EQ(yx_cllpar(2, loop, &area), 0);
  return area;
}

const _nf_surf& SurfaceOf(_YX_FACE* face) {
  _nf_surf* surface = nullptr;
  EXPECT_EQ(yx_GetFaceSurfGeometryPtr(face, &surface), 0);
  return *surface;
}

TEST_F(PlaneFaces, APlaneGrowsOverTheTipThatReachesPastItAndAPlaneThatHoldsItsLoopStays) {
  // A sliver of area 5 whose tip lies 4 beyond the side x = 4 of its plane, as where the edges of a narrow region meet
  // beyond its points: laid on that plane, its uv curves stop at the side, and the loop loses the tip.
  const Sides sliver = NewPolygon({{0, 0, 0}, {10, -0.5, 0}, {10, 0.5, 0}});
  _YX_FACE* narrow = NewFace(PlaneThrough({7.5, 0, 0}, kX, kY, 3.5), {sliver});
  EXPECT_NEAR(LoopArea(narrow), 5 - 5 * 0.4 * 0.4, 1e-6);

  const Sides square = NewPolygon({{20, 0, 0}, {21, 0, 0}, {21, 1, 0}, {20, 1, 0}});
  _YX_FACE* wide = NewFace(PlaneThrough({20, 0, 0}, kX, kY, 5), {square});
  const std::vector<nurbs::Weighted> wideNet = SurfaceOf(wide).controlPoints();

  EXPECT_EQ(st_GrowPlanesOverTheirEdges(m_body), 1);
  EXPECT_NEAR(LoopArea(narrow), 5, 1e-6);
  const _nf_surf& grown = SurfaceOf(narrow);
  EXPECT_EQ(grown.type(), nurbs::kPlane);
  for (const Vec3& corner : {Vec3{0, 0, 0}, Vec3{4, -3.5, 0}, Vec3{11, 3.5, 0}}) {
    const nurbs::SurfaceFoot foot = nurbs::Project(grown, corner);
    EXPECT_EQ(foot.clampedSide, nurbs::kNoSide);
    EXPECT_LT(foot.distance, 1e-9);
  }
  EXPECT_GT(Dot(grown.NormalAt({0.5, 0.5}), kZ), 1 - 1e-12) << "the plane keeps its side";

  const std::vector<nurbs::Weighted> after = SurfaceOf(wide).controlPoints();
  ASSERT_EQ(after.size(), wideNet.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].xyz(), wideNet[i].xyz());
}

}  // namespace
