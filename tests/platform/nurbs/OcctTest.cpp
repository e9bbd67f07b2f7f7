#include <gtest/gtest.h>

#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_Circle.hxx>

#include "Samples.h"
#include "nurbs/OcctConversion.h"

using namespace mhtest;
using namespace nurbs;

namespace {

void st_ExpectSame(const Vec3& ours, const gp_XYZ& theirs) {
  EXPECT_LE(Distance(ours, FromOcct(theirs)), 1e-9 * std::max(1.0, Length(ours)));
}

TEST(OpenCascade, CurveDerivativesAgree) {
  Random random;
  for (int order = 2; order <= 9; ++order) {
    const Curve curve = RandomCurve(random, order, order + 9);
    const Handle(Geom_BSplineCurve) theirs = ToOcct(curve);
    for (int i = 0; i < 200; ++i) {
      const double t = i < 2 ? i : random.Uniform();
      gp_Pnt point;
      gp_Vec first, second;
      theirs->D2(t, point, first, second);
      st_ExpectSame(curve.PointAt(t), point.XYZ());
      st_ExpectSame(curve.Evaluate(t, 1).first, first.XYZ());
      st_ExpectSame(curve.Evaluate(t, 2).first, first.XYZ());
      st_ExpectSame(curve.Evaluate(t, 2).second, second.XYZ());
    }
    EXPECT_LT(Deviation(FromOcct(theirs, {0, 1}), curve), 1e-9);
  }
}

TEST(OpenCascade, SurfaceDerivativesAgree) {
  Random random;
  for (const auto& [orderU, orderV] : {std::pair(2, 2), {2, 5}, {3, 4}, {4, 4}, {6, 3}, {7, 7}}) {
    const Surface surface = RandomSurface(random, orderU, orderV, 11, 2.0);
    const Handle(Geom_BSplineSurface) theirs = ToOcct(surface);
    for (int i = 0; i < 200; ++i) {
      const Vec2 uv = {i < 2 ? i : random.Uniform(), random.Uniform()};
      gp_Pnt point;
      gp_Vec du, dv, duu, dvv, duv;
      theirs->D2(uv.x, uv.y, point, du, dv, duu, dvv, duv);
      const SurfacePoint first = surface.Evaluate(uv, 1), second = surface.Evaluate(uv, 2);
      st_ExpectSame(surface.PointAt(uv), point.XYZ());
      st_ExpectSame(first.du, du.XYZ());
      st_ExpectSame(first.dv, dv.XYZ());
      st_ExpectSame(second.duu, duu.XYZ());
      st_ExpectSame(second.duv, duv.XYZ());
      st_ExpectSame(second.dvv, dvv.XYZ());
    }
    EXPECT_LT(Deviation(FromOcct(theirs, {0, 1}, {0, 1}), surface), 1e-9);
  }
}

TEST(OpenCascade, AnalyticShapesKeepTheirPlace) {
  for (const Surface& surface : {Revolved(kCylinder, 3, {-1, 4}), Revolved(kCone, 0.4, {-1, -5}),
                                 Revolved(kCone, 0.4, {5, 0}), SphereSurface(2)}) {
    const GeomAPI_ProjectPointOnSurf projection(ToOcct(surface.PointAt({0.3, 0.6})), ToOcctElementary(surface));
    EXPECT_LT(projection.LowerDistance(), 1e-9);
  }
  const Curve circle = FromOcct(new Geom_Circle(gp_Ax2(), 2.0), {0, 2 * kPi});
  EXPECT_NEAR(ArcLength(circle), 4 * kPi, 1e-8);
  EXPECT_THROW(FromOcct(new Geom_Circle(gp_Ax2(), 2.0), {1, 1}), Error);
}

}  // namespace
