#include <gtest/gtest.h>

#include <string>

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

}  // namespace
