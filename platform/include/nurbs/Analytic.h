#pragma once

#include <span>

#include "nurbs/Basis.h"

struct _nf_surf;

namespace nurbs {

enum SurfaceType : int { kFreeForm = 0, kPlane = 1, kCylinder = 2, kCone = 3, kSphere = 4 };

/// A bounded plane, cylinder, cone or sphere in an orthonormal frame. Plain data: records handed out by the C-style
/// calls are freed with nfFreGeo or yx_free.
///
/// With e(a) = x cos a + y sin a, for a in `around` and b in `along`:
///   plane     origin + a x + b y; `axis` is the normal
///   cylinder  origin + size e(a) + b axis
///   cone      origin + |b| tan(size) e(a) + b axis; the origin is the apex, and b keeps one sign
///   sphere    origin + size (sin b e(a) + cos b axis)
struct Analytic {
  SurfaceType type = kFreeForm;
  Vec3 origin, x, y, axis;
  double size = 0.0;  ///< the radius, or the half-angle of a cone
  Interval around;    ///< rising
  Interval along;     ///< its bounds may stand in either order
};

/// @throws Error unless the frame is orthonormal, the size fits the type and the ranges are finite.
MH_API void Validate(const Analytic& shape);

/// The exact NURBS form over [0, 1] x [0, 1], which carries `shape`. The angle (for a plane, x) runs along u.
/// `outward`: the normal points away from the axis or centre; a plane's always agrees with its `axis`.
MH_API _nf_surf ToSurface(const Analytic& shape, bool outward = true);

/// A cap of the sphere of `centre` and `radius` about the direction `pole`, over [0, 1] x [0, 1] without a seam or a
/// pole: the stereographic projection from the opposite point, which is exact, rational and of degree 2, with one
/// inner knot each way and every weight 1 or more. The pole lies at (0.5, 0.5); u runs along `x` made square to
/// `pole`, and v along `pole` x `x`, or against it when not `outward`, so that the normal points as for ToSurface.
/// The square's inscribed circle is that of the polar angle `angle` about the pole, so that the cap within that angle
/// lies inside. The result is free-form.
/// @throws Error unless the radius is positive, `pole` and `x` are independent, and `angle` lies in (0, 3 pi / 4].
MH_API _nf_surf SphereCap(const Vec3& centre, double radius, const Vec3& pole, const Vec3& x, double angle,
                          bool outward = true);

/// The least-squares plane: its origin is the centroid, x the direction of widest spread, and its ranges are the
/// extent of the points. Collinear or coincident points get one of the planes through them.
MH_API Analytic FitPlane(std::span<const Vec3> points);

}  // namespace nurbs
