#include <algorithm>

#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhCurveProjection.h"
#include "mh_polygon/paths/CurveProjection.h"
#include "mh_polygon/utility/LocalQueries.h"
#include "reverse/ZarEdgeSequence.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;
constexpr const char* kProjectLoop = "g_ProjectLoopOnMesh";

/// The points, each moved to a vertex or an edge that it touches.
MhwPolyline st_Snapped(double tolerance, const MhwPolyline& polyline) {
  MhwPolyline snapped;
  for (const MhwPolygonPoint& point : polyline) {
    MhwPolygonPoint reduced = point;
    bool isReduced = false;
    if (const long code = point.ReduceDimension(tolerance, reduced, isReduced)) {
      kLog.WarningWith(code, "MhwPolyline::ReduceDimension");
    }
    snapped.PushBack(reduced);
  }
  return snapped;
}

}  // namespace

long g_ProjectLoopOnMesh(const double* tolerances, const double* tessellation, double step, const ZarEdgeSequence& loop,
                         tbx::TbmTriangleSet& mesh, MhwNearestPointFinder& finder, MhwPolyline& polyline,
                         double* deviation) {
  return kLog.Guarded(kProjectLoop, kUnexpectedException, [&]() -> long {
    if (!loop.IsValidLoop()) return kLog.Error("Invalid EdgeSequence!");
    if (!tolerances) tolerances = kKernelTolerances.data();
    if (deviation) *deviation = -1.0;

    MhwPolyline ring;
    for (const ZarEdgeDir& edge : loop) {
      _nw_curv* curve = nullptr;
      yx_GetEdgeGeometryPtr(edge.GetEdge(), &curve);
      MhwPolyline piece;
      if (const long code = g_ProjectCurveOnMesh(tolerances, tessellation, step, curve, mesh, finder, piece)) {
        kLog.FailedWith(code, "g_ProjectCurveOnMesh");
        return 1;
      }
      if (deviation) {
        double distance = 0.0;
        if (const long code = st_ProjectPolylineToCurve(piece, curve, &distance)) {
          kLog.Clear(MH_LOG_ERROR, kProjectLoop, code, "st_ProjectPolylineToCurve");
          return 10;
        }
        *deviation = std::max(*deviation, distance);
      }
      if (edge.m_dir == YX_DIR_AGAINST) piece.Reverse();
      ring.Concatenate(piece);
    }
    if (ring.empty()) return kLog.Error("zPolyLoop.GetSize() == 0");

    ring.PushBack(ring.front());
    return st_JoinProjectedPoints(tolerances, mesh, st_Snapped(tolerances[0], ring), ring, polyline);
  });
}

}  // namespace mhns
