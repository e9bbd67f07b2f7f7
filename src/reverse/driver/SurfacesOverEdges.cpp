// The surfaces of plane and free-form faces, grown to hold the edges of their faces before the uv curves are laid.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "DriverStages.h"
#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhReport.h"
#include "nurbs/Curve.h"
#include "nurbs/Project.h"
#include "nurbs/Surface.h"

namespace mhns::driver_stages {

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverse");

/// Where the curve of an edge is sampled: `count` points on each span, or `count` spans evenly from end to end.
struct st_Sampling {
  int count;
  bool perSpan;
};

/// The curves of the edges of a plane face, whose points are cheap to place on it.
constexpr st_Sampling kPlaneSampling = {8, true};
/// A grown rectangle reaches this share of its new width beyond the farthest point of its edges.
constexpr double kGrowthMargin = 0.01;
/// Parameters this far outside the rectangle, as a share of its width, are still in it.
constexpr double kInside = 1e-9;
/// The curves of the edges of a free-form face, each of whose points is sought on the whole surface.
constexpr st_Sampling kFreeFormSampling = {32, false};
/// A free-form surface goes on across a side by this share of the farthest reach of its edges beyond it, the points
/// of the side where it runs fast by at most the second share.
constexpr double kExtensionShare = 1.1, kLongestExtensionShare = 5.5;
/// The reach by which a free-form surface goes on across a side is at most this many times its width across that
/// side, or what the edges reach along its tangent there where that is more.
constexpr double kWidestReach = 3.0;

/// A plane's rectangle as the affine map (s, t) -> origin + s u + t v over [0, 1] x [0, 1] of its parameters.
struct st_Rectangle {
  Vec3 origin, u, v;

  Vec3 At(double s, double t) const { return origin + s * u + t * v; }
  /// The (s, t) of the foot of the point on the unbounded plane.
  std::array<double, 2> Of(const Vec3& point) const {
    const Vec3 d = point - origin;
    const double uu = Dot(u, u), uv = Dot(u, v), vv = Dot(v, v), du = Dot(d, u), dv = Dot(d, v);
    const double determinant = uu * vv - uv * uv;
    return {(du * vv - dv * uv) / determinant, (dv * uu - du * uv) / determinant};
  }
};

/// The rectangle of a plane that is exactly affine in its parameters; none for any other surface.
std::optional<st_Rectangle> st_RectangleOf(const _nf_surf& surface) {
  if (surface.type() != nurbs::kPlane || surface.IsRational()) return std::nullopt;
  const nurbs::Interval su = surface.range(nurbs::kU), sv = surface.range(nurbs::kV);
  const Vec3 origin = surface.PointAt({su.first, sv.first});
  const st_Rectangle rectangle{origin, surface.PointAt({su.last, sv.first}) - origin,
                               surface.PointAt({su.first, sv.last}) - origin};
  const double size = Length(rectangle.u) + Length(rectangle.v);
  const double area = Length(Cross(rectangle.u, rectangle.v));
  if (!(area > 0.0) || !std::isfinite(area)) return std::nullopt;
  // Degree one each way makes it so; a plane whose net was refined or bent is left alone.
  for (const auto& [s, t] : std::array<std::array<double, 2>, 2>{{{1.0, 1.0}, {0.5, 0.5}}}) {
    const Vec3 inside = surface.PointAt({su.first + s * su.length(), sv.first + t * sv.length()});
    if (Distance(inside, rectangle.At(s, t)) > 1e-9 * size) return std::nullopt;
  }
  return rectangle;
}

/// Points along each edge of the face, and its vertices. @return false when the edges cannot be read.
bool st_PointsOfEdges(_YX_FACE* face, const st_Sampling& sampling, std::vector<Vec3>& points) {
  KernelArray<_YX_EDGE*> edges;
  if (const long code = yx_CollectAllEdgeInFace(face, edges.countOut(), edges.out())) {
    return kLog.FailedWith(code, "yx_CollectAllEdgeInFace"), false;
  }
  for (_YX_EDGE* edge : edges) {
    _nw_curv* curve = nullptr;
    if (const long code = yx_GetEdgeGeometryPtr(edge, &curve); code != 0 || !curve) {
      return kLog.FailedWith(code, "yx_GetEdgeGeometryPtr"), false;
    }
    if (sampling.perSpan) {
      for (const double t : curve->basis().Samples(sampling.count)) points.push_back(curve->PointAt(t));
    } else {
      const nurbs::Interval range = curve->range();
      for (int i = 0; i <= sampling.count; ++i)
        points.push_back(curve->PointAt(range.At(static_cast<double>(i) / sampling.count)));
    }
    _YX_VERTEX* ends[2] = {nullptr, nullptr};
    if (const long code = yx_GetEdgeVertices(edge, &ends[0], &ends[1])) {
      return kLog.FailedWith(code, "yx_GetEdgeVertices"), false;
    }
    for (_YX_VERTEX* end : ends) {
      Vec3 point;
      if (end && yx_GetVertexGeometry(end, point) == 0) points.push_back(point);
    }
  }
  return true;
}

/// Grows the plane of the face over its edges. @return whether it grew.
bool st_GrowPlaneOverItsEdges(_YX_FACE* face, const _nf_surf* surface) {
  const std::optional<st_Rectangle> rectangle = st_RectangleOf(*surface);
  if (!rectangle) return false;
  std::vector<Vec3> points;
  if (!st_PointsOfEdges(face, kPlaneSampling, points)) return false;
  std::array<double, 2> low = {0.0, 0.0}, high = {1.0, 1.0};
  for (const Vec3& point : points) {
    const std::array<double, 2> at = rectangle->Of(point);
    for (int k = 0; k < 2; ++k) {
      low[k] = std::min(low[k], at[k]);
      high[k] = std::max(high[k], at[k]);
    }
  }
  const bool inside = low[0] >= -kInside && low[1] >= -kInside && high[0] <= 1.0 + kInside && high[1] <= 1.0 + kInside;
  if (inside) return false;
  for (int k = 0; k < 2; ++k) {
    const double margin = kGrowthMargin * (high[k] - low[k]);
    if (low[k] < 0.0) low[k] -= margin;
    if (high[k] > 1.0) high[k] += margin;
  }
  // The same parameter ranges over the wider rectangle, so that the surface stays what it was, only larger.
  const nurbs::Interval su = surface->range(nurbs::kU), sv = surface->range(nurbs::kV);
  const std::array<double, 2> uBreaks = {su.first, su.last}, vBreaks = {sv.first, sv.last};
  std::vector<nurbs::Weighted> corners;
  for (const double s : {low[0], high[0]}) {
    for (const double t : {low[1], high[1]}) corners.push_back(nurbs::Weighted::From(rectangle->At(s, t)));
  }
  const _nf_surf grown(nurbs::Basis::FromBreaks(2, uBreaks), nurbs::Basis::FromBreaks(2, vBreaks), std::move(corners),
                       surface->form());
  if (const long code = yx_ReplaceFaceBaseSurface(face, &grown)) {
    return kLog.FailedWith(code, "yx_ReplaceFaceBaseSurface"), false;
  }
  return true;
}

/// How far the point lies beyond its foot on a side of the surface along the surface's tangent across that side.
double st_ReachAcross(const _nf_surf& surface, const nurbs::SurfaceFoot& foot, const Vec3& point) {
  const nurbs::SurfacePoint at = surface.Evaluate(foot.uv, 1);
  const Vec3 across = nurbs::Across(foot.clampedSide) == nurbs::kU ? at.du : at.dv;
  const double speed = Length(across);
  if (!(speed > 0.0)) return 0.0;
  const double reach = Dot(point - foot.point, across) / speed;
  return nurbs::IsAtEnd(foot.clampedSide) ? reach : -reach;
}

/// The length of the surface's middle line across the side.
double st_WidthAcross(const _nf_surf& surface, nurbs::Side side) {
  const nurbs::Direction fixed = nurbs::Other(nurbs::Across(side));
  return nurbs::ArcLength(nurbs::IsoCurve(surface, fixed, surface.range(fixed).At(0.5)));
}

/// Continues the free-form surface of the face along its tangents across each side beyond which its edges reach by
/// more than the kernel's approximation tolerance, by a tenth more than the farthest of them lies from its foot on
/// that side, so that a face whose loop only runs along a side keeps its surface. An edge that a fault left far off
/// the surface lies far from its foot without reaching across the side: the reach is at most a few widths of the
/// surface, or what the edges reach along its tangents where that is more. @return whether it grew.
bool st_ExtendFreeFormOverItsEdges(_YX_FACE* face, const _nf_surf* surface) {
  std::vector<Vec3> points;
  if (!st_PointsOfEdges(face, kFreeFormSampling, points)) return false;
  // By side, from nurbs::kNoSide on: the farthest distance from a foot on it, and the farthest reach along the tangent.
  std::array<double, 5> reach = {}, reachAcross = {};
  for (const Vec3& point : points) {
    const nurbs::SurfaceFoot foot = nurbs::Project(*surface, point);
    const auto k = static_cast<std::size_t>(foot.clampedSide);
    reach[k] = std::max(reach[k], foot.distance);
    if (foot.clampedSide != nurbs::kNoSide)
      reachAcross[k] = std::max(reachAcross[k], st_ReachAcross(*surface, foot, point));
  }
  _nf_surf extended = *surface;
  bool grew = false;
  for (const nurbs::Side side : {nurbs::kUMin, nurbs::kUMax, nurbs::kVMin, nurbs::kVMax}) {
    const auto k = static_cast<std::size_t>(side);
    const double length = std::min(reach[k], std::max(reachAcross[k], kWidestReach * st_WidthAcross(*surface, side)));
    if (length <= kKernelTolerances[YX_TOL_APPROXIMATION]) continue;
    try {
      extended = nurbs::Extended(extended, side, kExtensionShare * length, kLongestExtensionShare * length);
      grew = true;
    } catch (const nurbs::Error& error) {
      kLog.WarningWith(0, error.what());
    }
  }
  if (!grew) return false;
  if (const long code = yx_ReplaceFaceBaseSurface(face, &extended)) {
    return kLog.FailedWith(code, "yx_ReplaceFaceBaseSurface"), false;
  }
  return true;
}

/// Grows the surface of the face over its edges, where it is a plane or free-form. @return whether it grew.
bool st_GrowSurfaceOverItsEdges(_YX_FACE* face) {
  _nf_surf* surface = nullptr;
  if (const long code = yx_GetFaceSurfGeometryPtr(face, &surface); code != 0 || !surface) {
    return kLog.FailedWith(code, "yx_GetFaceSurfGeometryPtr"), false;
  }
  switch (surface->type()) {
    case nurbs::kPlane: return st_GrowPlaneOverItsEdges(face, surface);
    case nurbs::kFreeForm: return st_ExtendFreeFormOverItsEdges(face, surface);
    default: return false;
  }
}

}  // namespace

long st_GrowSurfacesOverTheirEdges(_YX_BODY* body) {
  return st_CountFacesWhere(kLog, "st_GrowSurfacesOverTheirEdges", body, st_GrowSurfaceOverItsEdges);
}

}  // namespace mhns::driver_stages
