#include "nurbs/OcctConversion.h"

#include <GeomConvert.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <gp_Ax3.hxx>

#include "nurbs/Rows.h"

namespace nurbs {
namespace {

template <class Body>
auto st_TranslatingFailure(Body body) {
  try {
    return body();
  } catch (const Standard_Failure& failure) {
    throw Error(kBadArgument, failure.GetMessageString());
  }
}

/// A basis in the form that Open CASCADE takes.
struct OcctKnots {
  explicit OcctKnots(const Basis& basis) : degree(basis.order() - 1) {
    const std::vector<Knot> knots = basis.DistinctKnots();
    values.Resize(1, static_cast<int>(knots.size()), false);
    multiplicities.Resize(1, values.Length(), false);
    for (int i = 0; i < values.Length(); ++i) {
      values(i + 1) = knots[i].value;
      multiplicities(i + 1) = knots[i].multiplicity;
    }
  }

  int degree;
  TColStd_Array1OfReal values;
  TColStd_Array1OfInteger multiplicities;
};

/// Open CASCADE allows no jumps in a spline.
Rows st_Continuous(Rows rows) {
  RemoveJumps(rows);
  return rows;
}

template <class OcctCurve, class Point, class Convert>
Handle(OcctCurve) st_ToOcctCurve(const Curve& curve, Convert convert) {
  return st_TranslatingFailure([&] {
    const Rows rows = st_Continuous(RowsOf(curve));
    const int count = rows.basis.count();
    NCollection_Array1<Point> poles(1, count);
    TColStd_Array1OfReal weights(1, count);
    for (int i = 0; i < count; ++i) {
      poles(i + 1) = convert(rows[i]->point());
      weights(i + 1) = curve.IsRational() ? rows[i]->w : 1.0;
    }
    const OcctKnots knots(rows.basis);
    return Handle(OcctCurve)(new OcctCurve(poles, weights, knots.values, knots.multiplicities, knots.degree));
  });
}

std::vector<double> st_Vector(const TColStd_Array1OfReal& values) { return {values.begin(), values.end()}; }

gp_Dir st_Direction(const Vec3& v) { return {v.x, v.y, v.z}; }

}  // namespace

Handle(Geom_BSplineCurve) ToOcct(const Curve& curve) {
  return st_ToOcctCurve<Geom_BSplineCurve, gp_Pnt>(curve, [](const Vec3& p) { return ToOcct(p); });
}

Handle(Geom2d_BSplineCurve) ToOcct2d(const Curve& curve) {
  return st_ToOcctCurve<Geom2d_BSplineCurve, gp_Pnt2d>(curve, [](const Vec3& p) { return gp_Pnt2d(p.x, p.y); });
}

Handle(Geom_BSplineSurface) ToOcct(const Surface& surface) {
  return st_TranslatingFailure([&] {
    Surface net = SurfaceOf(st_Continuous(RowsOf(surface, kU)), kU, surface.basis(kV));
    net = SurfaceOf(st_Continuous(RowsOf(net, kV)), kV, net.basis(kU));
    const bool rational = net.IsRational();
    TColgp_Array2OfPnt poles(1, net.count(kU), 1, net.count(kV));
    TColStd_Array2OfReal weights(1, net.count(kU), 1, net.count(kV));
    for (int i = 0; i < net.count(kU); ++i) {
      for (int j = 0; j < net.count(kV); ++j) {
        poles(i + 1, j + 1) = ToOcct(net.controlPoint(i, j).point());
        weights(i + 1, j + 1) = rational ? net.controlPoint(i, j).w : 1.0;
      }
    }
    const OcctKnots u(net.basis(kU)), v(net.basis(kV));
    return Handle(Geom_BSplineSurface)(new Geom_BSplineSurface(poles, weights, u.values, v.values, u.multiplicities,
                                                               v.multiplicities, u.degree, v.degree));
  });
}

Handle(Geom_Surface) ToOcctElementary(const Surface& surface) {
  if (!surface.form()) return nullptr;
  return st_TranslatingFailure([&]() -> Handle(Geom_Surface) {
    const Analytic& shape = surface.form()->shape;
    // Their cone opens along its axis.
    const bool turned = shape.type == kCone && shape.along.middle() < 0.0;
    const gp_Ax3 frame(ToOcct(shape.origin), st_Direction(turned ? -shape.axis : shape.axis), st_Direction(shape.x));
    switch (shape.type) {
      case kCylinder: return new Geom_CylindricalSurface(frame, shape.size);
      case kCone: return new Geom_ConicalSurface(frame, shape.size, 0.0);
      case kSphere: return new Geom_SphericalSurface(frame, shape.size);
      default: return new Geom_Plane(frame);
    }
  });
}

Curve FromOcct(const Handle(Geom_Curve) & curve, Interval range) {
  return st_TranslatingFailure([&] {
    const Handle(Geom_BSplineCurve) spline =
        GeomConvert::CurveToBSplineCurve(new Geom_TrimmedCurve(curve, range.first, range.last));
    if (spline->IsPeriodic()) spline->SetNotPeriodic();
    std::vector<Weighted> points;
    for (int i = 1; i <= spline->NbPoles(); ++i)
      points.push_back(Weighted::From(FromOcct(spline->Pole(i)), spline->Weight(i)));
    return CurveOf(Clamped(spline->Degree() + 1, st_Vector(spline->KnotSequence()), std::move(points)));
  });
}

Surface FromOcct(const Handle(Geom_Surface) & surface, Interval u, Interval v) {
  return st_TranslatingFailure([&] {
    const Handle(Geom_BSplineSurface) spline = GeomConvert::SurfaceToBSplineSurface(
        new Geom_RectangularTrimmedSurface(surface, u.first, u.last, v.first, v.last));
    if (spline->IsUPeriodic()) spline->SetUNotPeriodic();
    if (spline->IsVPeriodic()) spline->SetVNotPeriodic();
    // Made non-periodic, a spline without weights answers 0 for every weight.
    const bool rational = spline->IsURational() || spline->IsVRational();
    std::vector<Weighted> points;
    for (int i = 1; i <= spline->NbUPoles(); ++i) {
      for (int j = 1; j <= spline->NbVPoles(); ++j) {
        points.push_back(Weighted::From(FromOcct(spline->Pole(i, j)), rational ? spline->Weight(i, j) : 1.0));
      }
    }
    return ClampedSurface(spline->UDegree() + 1, st_Vector(spline->UKnotSequence()), spline->VDegree() + 1,
                          st_Vector(spline->VKnotSequence()), std::move(points));
  });
}

}  // namespace nurbs
