#include "nurbs/AnalyticCalls.h"

#include "nurbs/CallSupport.h"

using namespace nurbs;

namespace {

long st_Make(Analytic shape, Analytic** output) {
  return Call([&] {
    for (Vec3* axis : {&shape.x, &shape.y, &shape.axis}) *axis = Normalized(*axis);
    Validate(shape);
    HandOutArray(std::vector{shape}, &Given(output));
  });
}

const Analytic& st_Given(const Analytic* shape, SurfaceType type) {
  Require(Given(shape).type == type, "the record is of another type");
  return *shape;
}

const AnalyticForm& st_FormOf(const Surface* surface) {
  Require(Given(surface).form().has_value(), "the surface is free-form");
  return *surface->form();
}

long st_Read(const Analytic* record, SurfaceType type, Vec3Out origin, Vec3Out x, Vec3Out y, Vec3Out axis, double* size,
             double* aroundFirst, double* aroundLast, double* alongFirst, double* alongLast) {
  return Call([&] {
    const Analytic& shape = st_Given(record, type);
    origin.Set(shape.origin);
    x.Set(shape.x);
    y.Set(shape.y);
    axis.Set(shape.axis);
    SetIfWanted(size, shape.size);
    SetIfWanted(aroundFirst, shape.around.first);
    SetIfWanted(aroundLast, shape.around.last);
    const bool swapped = type == kSphere && shape.along.first < shape.along.last;
    SetIfWanted(swapped ? alongLast : alongFirst, shape.along.first);
    SetIfWanted(swapped ? alongFirst : alongLast, shape.along.last);
  });
}

long st_Convert(SurfaceType type, int rotationParameter, int outward, const Analytic* record, Surface** surface) {
  return Call([&] {
    const Analytic& shape = st_Given(record, type);
    const bool aboutU = GivenDirection(rotationParameter - 1) == kU;
    HandOut(aboutU ? ToSurface(shape, outward != 0) : Transposed(ToSurface(shape, outward == 0)), surface);
  });
}

long st_Lend(const Surface* surface, SurfaceType type, const Analytic** shape) {
  return Call([&] { Given(shape) = &st_Given(&st_FormOf(surface).shape, type); });
}

}  // namespace

long nfSetPln(Vec3In origin, Vec3In x, Vec3In y, Vec3In normal, double minX, double maxX, double minY, double maxY,
              _nf_geom** plane) {
  return st_Make({kPlane, origin, x, y, normal, 0.0, {minX, maxX}, {minY, maxY}}, plane);
}

long yc_CreatePlane(Vec3In origin, Vec3In x, Vec3In y, Vec3In normal, double minX, double maxX, double minY,
                    double maxY, _nf_geom** plane) {
  return nfSetPln(origin, x, y, normal, minX, maxX, minY, maxY, plane);
}

long nfSetCyl(Vec3In origin, Vec3In x, Vec3In y, Vec3In axis, double radius, double startAngle, double endAngle,
              double height0, double height1, _nf_geom** cylinder) {
  return st_Make({kCylinder, origin, x, y, axis, radius, {startAngle, endAngle}, {height0, height1}}, cylinder);
}

long nfSetCon(Vec3In apex, Vec3In x, Vec3In y, Vec3In axis, double halfAngle, double startAngle, double endAngle,
              double height0, double height1, _nf_geom** cone) {
  return st_Make({kCone, apex, x, y, axis, halfAngle, {startAngle, endAngle}, {height0, height1}}, cone);
}

long nfSetSph(Vec3In centre, Vec3In x, Vec3In y, Vec3In axis, double radius, double startAngle, double endAngle,
              double polar0, double polar1, _nf_geom** sphere) {
  return st_Make({kSphere, centre, x, y, axis, radius, {startAngle, endAngle}, {polar0, polar1}}, sphere);
}

long yc_CreateSphere(Vec3In centre, Vec3In x, Vec3In y, Vec3In axis, double radius, double startAngle, double endAngle,
                     double polar0, double polar1, _nf_geom** sphere) {
  return nfSetSph(centre, x, y, axis, radius, startAngle, endAngle, polar0, polar1, sphere);
}

long gm_CalcPlaneFromPoints(const double*, long count, PointsIn points, _nf_geom** plane) {
  return Call([&] { return st_Make(FitPlane(GivenPoints(count, points)), plane); });
}

long nfFreGeo(_nf_geom** shape) {
  yx_free(shape);
  return kOk;
}

long yc_GetPlaneAll(const _nf_geom* plane, Vec3Out origin, Vec3Out x, Vec3Out y, Vec3Out normal, double* minX,
                    double* maxX, double* minY, double* maxY) {
  return st_Read(plane, kPlane, origin, x, y, normal, nullptr, minX, maxX, minY, maxY);
}

long yc_GetPlaneOrigin(const _nf_geom* plane, Vec3Out origin) {
  return yc_GetPlaneAll(plane, origin, nullptr, nullptr, nullptr);
}

long yc_GetPlaneVecN(const _nf_geom* plane, Vec3Out normal) {
  return yc_GetPlaneAll(plane, nullptr, nullptr, nullptr, normal);
}

long yc_GetCylinderAll(const _nf_geom* cylinder, Vec3Out origin, Vec3Out x, Vec3Out y, Vec3Out axis, double* radius,
                       double* startAngle, double* endAngle, double* height0, double* height1) {
  return st_Read(cylinder, kCylinder, origin, x, y, axis, radius, startAngle, endAngle, height0, height1);
}

long yc_GetConeAll(const _nf_geom* cone, Vec3Out apex, Vec3Out x, Vec3Out y, Vec3Out axis, double* halfAngle,
                   double* startAngle, double* endAngle, double* height0, double* height1) {
  return st_Read(cone, kCone, apex, x, y, axis, halfAngle, startAngle, endAngle, height0, height1);
}

long yc_GetSphereAll(const _nf_geom* sphere, Vec3Out centre, Vec3Out x, Vec3Out y, Vec3Out axis, double* radius,
                     double* startAngle, double* endAngle, double* upperPolar, double* lowerPolar) {
  return st_Read(sphere, kSphere, centre, x, y, axis, radius, startAngle, endAngle, upperPolar, lowerPolar);
}

long nfPlnPrp(const double*, const _nf_geom* plane, Vec3In point, Vec3Out foot, double* x, double* y, double* height) {
  return Call([&] {
    RequireFinite(point);
    const Vec3 offset = point - st_Given(plane, kPlane).origin;
    foot.Set(plane->origin + Rejected(offset, plane->axis));
    SetIfWanted(x, Dot(offset, plane->x));
    SetIfWanted(y, Dot(offset, plane->y));
    SetIfWanted(height, Dot(offset, plane->axis));
  });
}

long nwCir3pt(const double* tolerances, Vec3In a, Vec3In b, Vec3In c, Vec3Out centre, double* radius, Vec3Out normal) {
  return Call([&] {
    constexpr double kSmallestSine = 1e-10;
    const Vec3 toB = b - a, toC = c - a, axis = Cross(toB, toC);
    RequireFinite(axis);
    Require(std::min({Length(toB), Length(toC), Distance(b, c)}) > PointTolerance(tolerances) &&
                Length(axis) > kSmallestSine * Length(toB) * Length(toC),
            "the points determine no circle", kDegenerate);
    const Vec3 offset = Cross(SquaredLength(toB) * toC - SquaredLength(toC) * toB, axis) / (2.0 * SquaredLength(axis));
    centre.Set(a + offset);
    SetIfWanted(radius, Length(offset));
    normal.Set(Normalized(axis));
  });
}

long gm_CalcNurbsFromPlane(const double*, const _nf_geom* plane, _nf_surf** surface) {
  return st_Convert(kPlane, 1, 1, plane, surface);
}

long gm_CnvCylinderToNURB(int rotationParameter, int outward, const _nf_geom* cylinder, _nf_surf** surface) {
  return st_Convert(kCylinder, rotationParameter, outward, cylinder, surface);
}

long gm_CnvConeToNURB(int rotationParameter, int outward, const _nf_geom* cone, _nf_surf** surface) {
  return st_Convert(kCone, rotationParameter, outward, cone, surface);
}

long gm_CnvSphereToNURB(int rotationParameter, int outward, const _nf_geom* sphere, _nf_surf** surface) {
  return st_Convert(kSphere, rotationParameter, outward, sphere, surface);
}

long yc_GetNbfAnalytic(const _nf_surf* surface, const _nf_geom** shape) {
  return Call([&] { Given(shape) = &st_FormOf(surface).shape; });
}

long yc_GetNbfPlane(const _nf_surf* surface, const _nf_geom** plane) { return st_Lend(surface, kPlane, plane); }

long yc_GetNbfSphere(const _nf_surf* surface, const _nf_geom** sphere) { return st_Lend(surface, kSphere, sphere); }

long yc_GetNbfRotationParam(const _nf_surf* surface, int* rotationParameter) {
  return Call([&] { SetIfWanted(rotationParameter, st_FormOf(surface).angular + 1); });
}

long yc_GetNbfNormalDirection(const _nf_surf* surface, int* outward) {
  return Call([&] { SetIfWanted(outward, st_FormOf(surface).outward); });
}
