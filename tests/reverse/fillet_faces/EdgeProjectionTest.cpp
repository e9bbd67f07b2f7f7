#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kernel/Healing.h"
#include "kernel/Queries.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "reverse/fillet_faces/EdgeProjection.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Near.h"

using namespace mhtest;

namespace {

const double kTolerances[3] = {1e-5, 1e-12, 0.005};

/// The cubic Bezier segment through four control points.
_nw_curv Bezier(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  const double points[16] = {a.x, a.y, a.z, 1, b.x, b.y, b.z, 1, c.x, c.y, c.z, 1, d.x, d.y, d.z, 1};
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  tbx::TbmAutoNwCurvPtr curve;
  EXPECT_EQ(nwStNURB(4, 4, points, knots, curve.Out()), 0);
  return *curve;
}

struct FarCase {
  const char* name;
  _nw_curv curve;
  long code;
  const char* logged;  ///< A line the log must hold; empty for none.
};

TEST(FarProjection, TheFeetOfTheKnotsAreJoinedWithTangentsInTheSurfaceAndProjected) {
  const _nf_surf plane = PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 100);
  const FarCase cases[] = {
      // One span: only its two ends are projected, with tangents as long as the chord between their feet.
      {"single span", nurbs::Line({0, 0, 3}, {10, 0, 1}), 0, ""},
      // Leaving straight up the normal: nothing of the tangent lies in the plane, and the derivative is kept.
      {"along the normal", Bezier({0, 0, 1}, {0, 0, 2}, {10, 0, 2}, {10, 0, 1}), 0, "hxVecUnt"},
      // A point has no tangent at all.
      {"no length", nurbs::Line({2, 2, 2}, {2, 2, 2}), 99, "Verification failed"},
  };
  for (const FarCase& c : cases) {
    SCOPED_TRACE(c.name);
    CapturedLog log;
    tbx::TbmAutoNwCurvPtr projected;
    ASSERT_EQ(mhns::fillet::st_ProjectCurveOntoFarSurface(kTolerances, &c.curve, &plane, projected.Out()), c.code);
    if (*c.logged) {
      EXPECT_TRUE(log.Contains(c.logged));
    }
    if (c.code != 0) continue;
    ASSERT_TRUE(projected);
    const Vec3 start = c.curve.start();
    const Vec3 end = c.curve.end();
    EXPECT_TRUE(IsNear(projected->start(), {start.x, start.y, 0}, 1e-6));
    EXPECT_TRUE(IsNear(projected->end(), {end.x, end.y, 0}, 1e-6));
    for (int i = 0; i <= 10; ++i) EXPECT_NEAR(projected->PointAt(i / 10.0).z, 0, kTolerances[2]);
  }
}

using EdgeProjection = BrepTest;

// An edge that rises off the plane steeply and a little backwards and comes down ahead has feet that go forward all the
// way but for a step far too small to turn back. Through the feet of its two knots, with the start tangent laid into
// the plane pointing back and as long as the chord, the far projection sets out backwards by a fifteenth of the chord
// and comes back over itself, a loop in the face's parameters: the edge is projected directly instead, and keeps its
// ends.
TEST_F(EdgeProjection, AnEdgeWhoseFarProjectionTurnsBackIsProjectedDirectly) {
  const _nf_surf plane = PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 100);
  const _nw_curv curve = Bezier({0, 0, 0}, {-0.05, 0, 0.8}, {1, 0, 0.5}, {2, 0, 0});
  ASSERT_FALSE(hl_CurveDoublesBack(kTolerances, curve));
  tbx::TbmAutoNwCurvPtr far;
  ASSERT_EQ(mhns::fillet::st_ProjectCurveOntoFarSurface(kTolerances, &curve, &plane, far.Out()), 0);
  ASSERT_TRUE(hl_CurveDoublesBack(kTolerances, *far));

  _YX_EDGE* edge = NewEdge(curve, NewVertex(curve.start()), NewVertex(curve.end()));
  ASSERT_TRUE(mhns::fillet::st_ProjectEdgeOnSurface(kTolerances, edge, &plane));
  _nw_curv* laid = nullptr;
  ASSERT_EQ(yx_GetEdgeGeometryPtr(edge, &laid), 0);
  EXPECT_FALSE(hl_CurveDoublesBack(kTolerances, *laid));
  double lowest = 0;
  for (int i = 0; i <= 200; ++i) {
    const Vec3 point = laid->PointAt(laid->range().first + i / 200.0 * laid->range().length());
    lowest = std::min(lowest, point.x);
    EXPECT_NEAR(point.z, 0, kTolerances[2]);
  }
  EXPECT_GT(lowest, -0.01);
  EXPECT_TRUE(IsNear(laid->start(), {0, 0, 0}, 1e-9));
  EXPECT_TRUE(IsNear(laid->end(), {2, 0, 0}, 1e-9));
}

}  // namespace
