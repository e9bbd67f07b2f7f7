// How far the edges of a face stray from their curves in the face's parameters, laid onto its surface.

#include <algorithm>

#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "nurbs/Surface.h"
#include "reverse/IgaGeomUtil.h"

namespace {

/// Points along each use of an edge at which it is measured against its curve in the face's parameters.
constexpr int kLoopGapSamples = 16;
/// Within this share of its size a surface closes on itself, as a loop is traced onto it.
constexpr double kClosedShare = 1e-3;

}  // namespace

double IgaGeomUtil::LoopGapMax(_YX_FACE* face) {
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
  double largest = 0;
  for (_YX_LOOP* loop : loops) {
    KernelArray<_YX_UVC*> uses;
    if (yx_GetLoopAllUVc(loop, uses.countOut(), uses.out()) != 0) continue;
    for (_YX_UVC* use : uses) {
      _YX_EDGE* edge = nullptr;
      _nw_curv *curve = nullptr, *uvCurve = nullptr;
      long status = 0;
      if (yx_GetUvcEdge(use, &edge) != 0 || !edge || yx_GetEdgeGeometryPtr(edge, &curve) != 0 || !curve ||
          yx_GetUvc2DCurveGeometryPtr(use, &status, &uvCurve) != 0 || !uvCurve)
        continue;
      for (int k = 0; k <= kLoopGapSamples; ++k) {
        const double share = static_cast<double>(k) / kLoopGapSamples;
        const Vec3 onPlane = uvCurve->PointAt(uvCurve->range().At(share));
        Vec2 uv{onPlane.x, onPlane.y};
        for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
          if (closed[direction]) uv[direction] = surface->range(direction).Wrap(uv[direction]);
        }
        largest = std::max(largest, Distance(curve->PointAt(curve->range().At(share)), surface->PointAt(uv)));
      }
    }
  }
  return largest;
}
