// How far the edges of a face stray from their curves in the face's parameters, laid onto its surface.

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "nurbs/Surface.h"
#include "reverse/IgaGeomUtil.h"

namespace {

/// Points along each use of an edge at which it is measured against its curve in the face's parameters, and along
/// the way between two curves that end apart.
constexpr int kLoopGapSamples = 16;
/// Within this share of its size a surface closes on itself, as a loop is traced onto it.
constexpr double kClosedShare = 1e-3;

/// A use of an edge with its curve in the face's parameters, as its loop runs along it.
struct st_Leg {
  const _nw_curv* curve;
  const _nw_curv* uvCurve;
  bool reversed;

  /// At a share of the edge's parameters, in the edge's own direction.
  Vec2 UvAt(double share) const {
    const Vec3 onPlane = uvCurve->PointAt(uvCurve->range().At(share));
    return {onPlane.x, onPlane.y};
  }
  Vec2 StartUv() const { return UvAt(reversed ? 1.0 : 0.0); }
  Vec2 EndUv() const { return UvAt(reversed ? 0.0 : 1.0); }
  Vec3 StartPoint() const { return curve->PointAt(curve->range().At(reversed ? 1.0 : 0.0)); }
  Vec3 EndPoint() const { return curve->PointAt(curve->range().At(reversed ? 0.0 : 1.0)); }
};

/// The largest gap of an edge of the face from its curve in the parameters, laid onto the surface, and with
/// `betweenCurves` also of the ways that join one curve of a loop to the next.
double st_GapMax(_YX_FACE* face, bool betweenCurves) {
  double gap = 0;
  yx_GetTolByIndex(YX_MODEL_TOL_GAP, &gap);
  _nf_surf* surface = nullptr;
  KernelArray<_YX_LOOP*> loops;
  if (yx_GetFaceSurfGeometryPtr(face, &surface) != 0 || !surface ||
      yx_GetFaceAllLoop(face, loops.countOut(), loops.out()) != 0)
    return 0;
  // Across a seam a loop's curve runs on past the surface's parameters, where the surface repeats.
  const double reach = std::min(gap, kClosedShare * nurbs::BoxOf(surface->controlPoints()).diagonal());
  const bool closed[2] = {nurbs::IsClosed(*surface, nurbs::kU, reach), nurbs::IsClosed(*surface, nurbs::kV, reach)};
  const auto pointAt = [&](Vec2 uv) {
    for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
      if (closed[direction]) uv[direction] = surface->range(direction).Wrap(uv[direction]);
    }
    return surface->PointAt(uv);
  };
  double largest = 0;
  for (_YX_LOOP* loop : loops) {
    KernelArray<_YX_UVC*> uses;
    if (yx_GetLoopAllUVc(loop, uses.countOut(), uses.out()) != 0) continue;
    std::vector<st_Leg> legs;
    bool whole = true;
    for (_YX_UVC* use : uses) {
      _YX_EDGE* edge = nullptr;
      _nw_curv *curve = nullptr, *uvCurve = nullptr;
      long status = 0, direction = YX_DIR_FORWARD;
      if (yx_GetUvcEdge(use, &edge) != 0 || !edge || yx_GetEdgeGeometryPtr(edge, &curve) != 0 || !curve ||
          yx_GetUvc2DCurveGeometryPtr(use, &status, &uvCurve) != 0 || !uvCurve ||
          yx_GetUvcDirectionFlag(use, &direction) != 0) {
        whole = false;
        continue;
      }
      const st_Leg& leg = legs.emplace_back(curve, uvCurve, direction == YX_DIR_AGAINST);
      for (int k = 0; k <= kLoopGapSamples; ++k) {
        const double share = static_cast<double>(k) / kLoopGapSamples;
        largest = std::max(largest, Distance(curve->PointAt(curve->range().At(share)), pointAt(leg.UvAt(share))));
      }
    }
    if (!betweenCurves || !whole) continue;
    // The face's border in its parameters runs straight from where one curve ends to where the next begins, as
    // readers of the file join them. On a surface that folds, the curve of an edge can lie on another sheet than
    // that of its neighbour, each near its own edge, and the way between them then leaves the corner: it is measured
    // against the line between the two edges' ends. Ends a period apart across a seam meet.
    for (std::size_t i = 0; i < legs.size(); ++i) {
      const st_Leg& before = legs[i];
      const st_Leg& after = legs[(i + 1) % legs.size()];
      const Vec2 from = before.EndUv();
      Vec2 to = after.StartUv();
      for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
        if (!closed[direction]) continue;
        const double period = surface->range(direction).length();
        to[direction] -= period * std::round((to[direction] - from[direction]) / period);
      }
      if (from == to) continue;
      const Vec3 end = before.EndPoint(), start = after.StartPoint();
      for (int k = 0; k <= kLoopGapSamples; ++k) {
        const double share = static_cast<double>(k) / kLoopGapSamples;
        largest = std::max(largest, Distance(end + share * (start - end), pointAt(from + share * (to - from))));
      }
    }
  }
  return largest;
}

}  // namespace

double IgaGeomUtil::CurveGapMax(_YX_FACE* face) { return st_GapMax(face, false); }

double IgaGeomUtil::LoopGapMax(_YX_FACE* face) { return st_GapMax(face, true); }
