// The rectangles of the plane faces, grown to hold the edges of their faces before the uv curves are laid.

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
#include "mh_util/MhReport.h"
#include "nurbs/Surface.h"

namespace mhns::driver_stages {

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverse");

/// Samples taken on each span of an edge's curve.
constexpr int kSamplesPerSpan = 8;
/// A grown rectangle reaches this share of its new width beyond the farthest point of its edges.
constexpr double kGrowthMargin = 0.01;
/// Parameters this far outside the rectangle, as a share of its width, are still in it.
constexpr double kInside = 1e-9;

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

/// Widens `low` and `high` to the parameters of every vertex and sample of the face's edges on the rectangle.
/// @return false when the edges cannot be read.
bool st_ReachOfEdges(_YX_FACE* face, const st_Rectangle& rectangle, std::array<double, 2>& low,
                     std::array<double, 2>& high) {
  KernelArray<_YX_EDGE*> edges;
  if (const long code = yx_CollectAllEdgeInFace(face, edges.countOut(), edges.out())) {
    return kLog.FailedWith(code, "yx_CollectAllEdgeInFace"), false;
  }
  const auto widen = [&](const Vec3& point) {
    const std::array<double, 2> at = rectangle.Of(point);
    for (int k = 0; k < 2; ++k) {
      low[k] = std::min(low[k], at[k]);
      high[k] = std::max(high[k], at[k]);
    }
  };
  for (_YX_EDGE* edge : edges) {
    _nw_curv* curve = nullptr;
    if (const long code = yx_GetEdgeGeometryPtr(edge, &curve); code != 0 || !curve) {
      return kLog.FailedWith(code, "yx_GetEdgeGeometryPtr"), false;
    }
    for (const double t : curve->basis().Samples(kSamplesPerSpan)) widen(curve->PointAt(t));
    _YX_VERTEX* ends[2] = {nullptr, nullptr};
    if (const long code = yx_GetEdgeVertices(edge, &ends[0], &ends[1])) {
      return kLog.FailedWith(code, "yx_GetEdgeVertices"), false;
    }
    for (_YX_VERTEX* end : ends) {
      Vec3 point;
      if (end && yx_GetVertexGeometry(end, point) == 0) widen(point);
    }
  }
  return true;
}

/// Grows the face's plane over its edges. @return whether it grew.
bool st_GrowPlaneOverItsEdges(_YX_FACE* face) {
  _nf_surf* surface = nullptr;
  if (const long code = yx_GetFaceSurfGeometryPtr(face, &surface); code != 0 || !surface) {
    return kLog.FailedWith(code, "yx_GetFaceSurfGeometryPtr"), false;
  }
  const std::optional<st_Rectangle> rectangle = st_RectangleOf(*surface);
  if (!rectangle) return false;
  std::array<double, 2> low = {0.0, 0.0}, high = {1.0, 1.0};
  if (!st_ReachOfEdges(face, *rectangle, low, high)) return false;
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

}  // namespace

long st_GrowPlanesOverTheirEdges(_YX_BODY* body) {
  return kLog.Guarded("st_GrowPlanesOverTheirEdges", 0L, [&] {
    KernelArray<_YX_FACE*> faces;
    if (const long code = yx_GetAllElement(body, YX_ALL_FACE, faces.countOut(), faces.out())) {
      return kLog.FailedWith(code, "yx_GetAllElement"), 0L;
    }
    long grown = 0;
    for (_YX_FACE* face : faces) {
      if (st_GrowPlaneOverItsEdges(face)) ++grown;
    }
    return grown;
  });
}

}  // namespace mhns::driver_stages
