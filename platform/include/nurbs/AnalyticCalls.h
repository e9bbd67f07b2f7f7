#pragma once

// C-style calls on planes, cylinders, cones and spheres. Nurbs.h has the rules that they share, and nurbs::Analytic
// says what the numbers mean.

#include "nurbs/Surface.h"
#include "vector/VecArg.h"

using _nf_geom = nurbs::Analytic;

// Making and freeing. The axes must be perpendicular; they are made unit vectors.

MH_API long nfSetPln(Vec3In origin, Vec3In x, Vec3In y, Vec3In normal, double minX, double maxX, double minY,
                     double maxY, _nf_geom** plane);
MH_API long yc_CreatePlane(Vec3In origin, Vec3In x, Vec3In y, Vec3In normal, double minX, double maxX, double minY,
                           double maxY, _nf_geom** plane);
MH_API long nfSetCyl(Vec3In origin, Vec3In x, Vec3In y, Vec3In axis, double radius, double startAngle, double endAngle,
                     double height0, double height1, _nf_geom** cylinder);
/// The heights count from the apex and lie on one side of it.
MH_API long nfSetCon(Vec3In apex, Vec3In x, Vec3In y, Vec3In axis, double halfAngle, double startAngle, double endAngle,
                     double height0, double height1, _nf_geom** cone);
/// The polar angles count from `axis` and may come in either order.
MH_API long nfSetSph(Vec3In centre, Vec3In x, Vec3In y, Vec3In axis, double radius, double startAngle, double endAngle,
                     double polar0, double polar1, _nf_geom** sphere);
MH_API long yc_CreateSphere(Vec3In centre, Vec3In x, Vec3In y, Vec3In axis, double radius, double startAngle,
                            double endAngle, double polar0, double polar1, _nf_geom** sphere);
/// See nurbs::FitPlane.
MH_API long gm_CalcPlaneFromPoints(const double* tolerances, long count, PointsIn points, _nf_geom** plane);
/// Frees the record and nulls the pointer. Null is harmless.
MH_API long nfFreGeo(_nf_geom** shape);

// Reading. Each call fails for a record of another type.

MH_API long yc_GetPlaneAll(const _nf_geom* plane, Vec3Out origin, Vec3Out x, Vec3Out y, Vec3Out normal,
                           double* minX = nullptr, double* maxX = nullptr, double* minY = nullptr,
                           double* maxY = nullptr);
MH_API long yc_GetPlaneOrigin(const _nf_geom* plane, Vec3Out origin);
MH_API long yc_GetPlaneVecN(const _nf_geom* plane, Vec3Out normal);
MH_API long yc_GetCylinderAll(const _nf_geom* cylinder, Vec3Out origin, Vec3Out x, Vec3Out y, Vec3Out axis,
                              double* radius, double* startAngle, double* endAngle, double* height0, double* height1);
MH_API long yc_GetConeAll(const _nf_geom* cone, Vec3Out apex, Vec3Out x, Vec3Out y, Vec3Out axis, double* halfAngle,
                          double* startAngle, double* endAngle, double* height0, double* height1);
/// Gives the larger polar angle first.
MH_API long yc_GetSphereAll(const _nf_geom* sphere, Vec3Out centre, Vec3Out x, Vec3Out y, Vec3Out axis, double* radius,
                            double* startAngle, double* endAngle, double* upperPolar, double* lowerPolar);

/// The foot of a point on the unbounded plane, its coordinates there, and the point's height along the normal.
MH_API long nfPlnPrp(const double* tolerances, const _nf_geom* plane, Vec3In point, Vec3Out foot, double* x, double* y,
                     double* height = nullptr);
/// The circle through three points. Fails when one lies within the point tolerance of another, or all on a line.
MH_API long nwCir3pt(const double* tolerances, Vec3In a, Vec3In b, Vec3In c, Vec3Out centre, double* radius = nullptr,
                     Vec3Out normal = nullptr);

// To NURBS and back. The surface is exact, runs over [0, 1] x [0, 1] and carries its record, as do its copies.
// `rotationParameter` is 1 when u runs about the axis and 2 when v does; `outward` is 1 or 0.

MH_API long gm_CalcNurbsFromPlane(const double* tolerances, const _nf_geom* plane, _nf_surf** surface);
MH_API long gm_CnvCylinderToNURB(int rotationParameter, int outward, const _nf_geom* cylinder, _nf_surf** surface);
MH_API long gm_CnvConeToNURB(int rotationParameter, int outward, const _nf_geom* cone, _nf_surf** surface);
MH_API long gm_CnvSphereToNURB(int rotationParameter, int outward, const _nf_geom* sphere, _nf_surf** surface);

/// LEND the record of a surface until that is changed or freed. They fail for a free-form surface.
MH_API long yc_GetNbfAnalytic(const _nf_surf* surface, const _nf_geom** shape);
MH_API long yc_GetNbfPlane(const _nf_surf* surface, const _nf_geom** plane);
MH_API long yc_GetNbfSphere(const _nf_surf* surface, const _nf_geom** sphere);
MH_API long yc_GetNbfRotationParam(const _nf_surf* surface, int* rotationParameter);
MH_API long yc_GetNbfNormalDirection(const _nf_surf* surface, int* outward);
