#pragma once

#include <vector>

#include "nurbs/Surface.h"

// Nearest points, distances and crossings.
namespace nurbs {

struct CurveFoot {
  Vec3 point;
  double t;
  double distance;
  int clampedEnd;  ///< 0 for a perpendicular foot; 1 or 2 when the point lies beyond the start or the end
};

struct SurfaceFoot {
  Vec3 point;
  Vec2 uv;
  double distance;
  Side clampedSide;  ///< kNoSide for a perpendicular foot, else the border beyond which the point lies
};

/// The nearest point of the whole curve or surface.
MH_API CurveFoot Project(const Curve& curve, const Vec3& point);
MH_API SurfaceFoot Project(const Surface& surface, const Vec3& point);

/// Whether the search of the whole surface above meets a place within `distance` of `point`: where it does not, that
/// search gives a foot farther off. Where the surface lies farther off than `distance`, this looks no farther, and is
/// much cheaper than the search; where it lies nearer, it stops at the first place within reach.
MH_API bool ComesWithin(const Surface& surface, const Vec3& point, double distance);

/// The nearest point reached downhill from a seed. The search crosses seams and poles.
MH_API CurveFoot Project(const Curve& curve, const Vec3& point, double seed);
MH_API SurfaceFoot Project(const Surface& surface, const Vec3& point, const Vec2& seed);

/// A point of one curve and the point of another that is nearest to it.
struct CurvePair {
  double s, t;
  double distance;
};

/// Where the curves come closest.
MH_API CurvePair ClosestPair(const Curve& a, const Curve& b);
/// Where `a` lies farthest from `b`. The search stops at the first distance above `limit`.
MH_API CurvePair FarthestPair(const Curve& a, const Curve& b, double limit = HUGE_VAL);
/// Each place where `a` approaches `b` to within `maxDistance`, in the order of `a`. A stretch along which the curves
/// coincide counts once.
MH_API std::vector<CurvePair> NearCrossings(const Curve& a, const Curve& b, double maxDistance);

/// The rising parameters at which a curve crosses or, within `tolerance`, touches an unbounded plane.
/// Of a stretch that lies in the plane, the two ends are given.
MH_API std::vector<double> PlaneCrossings(const Curve& curve, const Vec3& origin, const Vec3& unitNormal,
                                          double tolerance);

/// Where a curve lies farthest from a surface.
struct Gap {
  double t;
  SurfaceFoot foot;
};
MH_API Gap LargestGap(const Curve& curve, const Surface& surface);

}  // namespace nurbs
