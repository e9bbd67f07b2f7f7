// The surfaces of faces whose edges reach past them grow to hold those edges before the uv curves are laid.

#include <gtest/gtest.h>

#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/UvCurves.h"
#include "nurbs/Project.h"
#include "reverse/driver/DriverStages.h"
#include "support/Breps.h"

using namespace mhtest;
using mhns::driver_stages::st_GrowSurfacesOverTheirEdges;

namespace {

constexpr Vec3 kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};

class SurfacesOverEdges : public BrepTest {};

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

/// The same square of the plane z = 0 about `centre`, as a plane or as a free-form surface.
_nf_surf Square(const Vec3& centre, double halfWidth, bool freeForm) {
  const _nf_surf plane = PlaneThrough(centre, kX, kY, halfWidth);
  if (!freeForm) return plane;
  return {plane.basis(nurbs::kU), plane.basis(nurbs::kV), plane.controlPoints()};
}

TEST_F(SurfacesOverEdges, ASurfaceGrowsOverTheTipThatReachesPastItAndASurfaceThatHoldsItsLoopStays) {
  for (const bool freeForm : {false, true}) {
    SCOPED_TRACE(freeForm ? "free-form" : "plane");
    // A sliver of area 5 whose tip lies 4 beyond the side x = 4 of its surface, as where the edges of a narrow region
    // meet beyond its points: laid on that surface, its uv curves stop at the side, and the loop loses the tip.
    const double y = freeForm ? 20 : 0;
    const Sides sliver = NewPolygon({{0, y, 0}, {10, y - 0.5, 0}, {10, y + 0.5, 0}});
    _YX_FACE* narrow = NewFace(Square({7.5, y, 0}, 3.5, freeForm), {sliver});
    EXPECT_NEAR(LoopArea(narrow), 5 - 5 * 0.4 * 0.4, 1e-6);
    const nurbs::SurfaceType kind = SurfaceOf(narrow).type();

    const Sides square = NewPolygon({{20, y, 0}, {21, y, 0}, {21, y + 1, 0}, {20, y + 1, 0}});
    _YX_FACE* wide = NewFace(Square({20, y, 0}, 5, freeForm), {square});
    const std::vector<nurbs::Weighted> wideNet = SurfaceOf(wide).controlPoints();

    EXPECT_EQ(st_GrowSurfacesOverTheirEdges(m_body), 1);
    EXPECT_NEAR(LoopArea(narrow), 5, 1e-6);
    const _nf_surf& grown = SurfaceOf(narrow);
    EXPECT_EQ(grown.type(), kind);
    for (const Vec3& corner : {Vec3{0, y, 0}, Vec3{4, y - 3.5, 0}, Vec3{11, y + 3.5, 0}}) {
      const nurbs::SurfaceFoot foot = nurbs::Project(grown, corner);
      EXPECT_EQ(foot.clampedSide, nurbs::kNoSide);
      EXPECT_LT(foot.distance, 1e-9);
    }
    EXPECT_GT(Dot(grown.NormalAt({0.5, 0.5}), kZ), 1 - 1e-12) << "the surface keeps its side";

    const std::vector<nurbs::Weighted> after = SurfaceOf(wide).controlPoints();
    ASSERT_EQ(after.size(), wideNet.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].xyz(), wideNet[i].xyz());
  }
}

TEST_F(SurfacesOverEdges, ACornerFarOffTheSurfaceGrowsItOnlyAsFarAsTheCornerReachesAcrossItsSide) {
  for (const bool freeForm : {false, true}) {
    SCOPED_TRACE(freeForm ? "free-form" : "plane");
    // A corner 1000 above the surface, as a fault may leave it, 1 past the side x = 5 of a surface 10 wide: the
    // surface grows across that side by no more than a few of its widths, not by the corner's distance from it.
    const double y = freeForm ? 20 : 0;
    const Sides lifted = NewPolygon({{-4, y - 1, 0}, {4, y - 1, 0}, {6, y, 1000}});
    _YX_FACE* face = NewFace(Square({0, y, 0}, 5, freeForm), {lifted});

    EXPECT_EQ(st_GrowSurfacesOverTheirEdges(m_body), 1);
    const _nf_surf& grown = SurfaceOf(face);
    for (const nurbs::Weighted& corner : grown.controlPoints()) {
      EXPECT_NEAR(corner.xyz().z, 0, 1e-12) << "the surface stays in its plane";
      EXPECT_LE(corner.xyz().x, freeForm ? 50 : 6.2);
      EXPECT_GE(corner.xyz().x, -5);
    }
    EXPECT_EQ(nurbs::Project(grown, {6, y, 0}).clampedSide, nurbs::kNoSide);
  }
}

}  // namespace
