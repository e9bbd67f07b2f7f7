#pragma once

// The one place where NURBS records meet Open CASCADE. Private to platform/: include it from source files only.

#include <Geom2d_BSplineCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <gp_Pnt.hxx>

#include "nurbs/Surface.h"

namespace nurbs {

inline gp_Pnt ToOcct(const Vec3& point) { return {point.x, point.y, point.z}; }
inline Vec3 FromOcct(const gp_XYZ& xyz) { return {xyz.X(), xyz.Y(), xyz.Z()}; }
inline Vec3 FromOcct(const gp_Pnt& point) { return FromOcct(point.XYZ()); }

// The functions below throw nurbs::Error, never an exception of Open CASCADE.

/// The same geometry with the same parameters.
Handle(Geom_BSplineCurve) ToOcct(const Curve& curve);
Handle(Geom_BSplineSurface) ToOcct(const Surface& surface);
/// A curve of the parameter plane; z is dropped.
Handle(Geom2d_BSplineCurve) ToOcct2d(const Curve& curve);

/// The unbounded plane, cylinder, cone or sphere of a surface, with Open CASCADE's own parameters and the normal of
/// `form.outward` = true; null for a free-form surface.
Handle(Geom_Surface) ToOcctElementary(const Surface& surface);

/// The part of any curve or surface over the given ranges. B-splines keep their parameters; periodic ones are opened.
Curve FromOcct(const Handle(Geom_Curve) & curve, Interval range);
Surface FromOcct(const Handle(Geom_Surface) & surface, Interval u, Interval v);

}  // namespace nurbs
