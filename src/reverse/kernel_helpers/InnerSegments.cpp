// The pieces of a curve that run over a mesh between polylines, and their polylines on the mesh.
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "kernel/Memory.h"
#include "kernel/PlainGeometry.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"
#include "reverse/kernel_helpers/PolylinePoints.h"

namespace {

using mhns::FailedAs;
using mhns::kGeomUtilLog;

/// The kernel reports at most this many crossings of two curves.
constexpr int kMaxCrossings = 100;

/// How a piece of a curve is laid on the mesh: its tessellation, the spacing of the points kept, and the tolerances
/// under which they are joined over the surface.
constexpr double kTessellationLimits[2] = {0.5, 20.0};
constexpr double kMinPointSpacing = 0.01;
constexpr double kProjectionSnap = 0.01;
constexpr double kAdjustTolerances[3] = {1e-05, 1e-12, 0.005};

/// Where the curve crosses a polyline, and the polyline's own point there.
struct st_Crossing {
  double t;
  MhwPolygonPoint point;
  double distance;
};

/// The nearest point of the mesh to the curve's point at `t`. @return false when the curve cannot be evaluated.
bool st_NearestMeshPoint(const double* tolerances, const MhwNearestPointFinder* finder, const _nw_curv* curve, double t,
                         MhwPolygonPoint& nearest, double& distance) {
  Vec3 point;
  if (yx_gtptvc(tolerances, 0, t, curve, point, nullptr, nullptr) != 0) return false;
  distance = HUGE_VAL;
  if (!finder->FindNearestPoint(tolerances[0], point, nearest, &distance)) distance = HUGE_VAL;
  return true;
}

long st_CollectCrossings(tbx::TbmTriangleSet* mesh, const double* tolerances, double maxDistance, const _nw_curv* curve,
                         const MhwPolyline& polyline, const _nw_curv* polylineCurve,
                         std::vector<st_Crossing>& crossings) {
  int count = kMaxCrossings;
  double parameters[kMaxCrossings][2] = {};
  if (gm_ItNbNb(tolerances, maxDistance, curve, polylineCurve, &count, parameters) != 0) return 2;
  for (int k = 0; k < count; ++k) {
    Vec3 crossing;
    if (yx_gtptvc(tolerances, 0, parameters[k][1], polylineCurve, crossing, nullptr, nullptr) != 0) return 2;
    MhwPolygonPoint onPolyline;
    double distance = HUGE_VAL;
    if (mhns::st_FindNearestPolygonPointOnPolyline(tolerances[1], mesh, crossing.data(), polyline, &onPolyline,
                                                   &distance) != 0) {
      return 2;
    }
    if (distance < maxDistance) crossings.push_back({parameters[k][0], onPolyline, distance});
  }
  return 0;
}

/// Whether the point lies on a vertex of the mesh's boundary.
bool st_RunsAlongBoundary(const MhwPolyline& polyline, std::size_t index) {
  const MhSimplex& simplex = polyline[index].simplex();
  return simplex.IsVertex() && simplex.GetVertex().OnBoundary();
}

}  // namespace

long mhns::st_FindNearestPolygonPointOnPolyline(double tolerance, tbx::TbmTriangleSet* mesh, const double* point,
                                                const MhwPolyline& polyline, MhwPolygonPoint* nearest,
                                                double* distance) {
  double best = HUGE_VAL;
  MhwPolygonPoint result;
  for (std::size_t k = 0; k + 1 < polyline.size(); ++k) {
    const MhwPolygonPoint &from = polyline[k], &to = polyline[k + 1];
    double t = 0, d = 0;
    Vec3 foot;
    long where = -1;
    if (gm_CalcDistFromPointToLine2(tolerance, from.point(), to.point(), Vec3::From(point), &t, foot, &where, &d)) {
      return 2;
    }
    if (!(d < best)) continue;
    if (where == 1 || where == 2) {
      result = where == 1 ? from : to;
      best = d;
    } else if (!from.simplex().IsVertex() || !to.simplex().IsVertex()) {
      result = from;
      best = d;
    } else {
      // Between two vertices the foot is a point of the mesh only where one edge joins them.
      std::set<int> fromEdges, toEdges;
      from.CollectRelatedEdge(fromEdges);
      to.CollectRelatedEdge(toEdges);
      std::vector<int> common;
      std::ranges::set_intersection(fromEdges, toEdges, std::back_inserter(common));
      if (common.size() != 1) continue;
      const MhwEdgeP edge(mesh, common.front());
      double parameter = 0;
      edge.CalcParam(foot.data(), parameter);
      result = MhwPolygonPoint(edge, parameter, 0.0, foot);
      best = d;
    }
  }
  *nearest = result;
  *distance = best;
  return 0;
}

long ZarGeomUtil::ExtractInnerSegmentInOneCurve(tbx::TbmTriangleSet* mesh, const MhwNearestPointFinder* finder,
                                                const double* tolerances, double maxDistance, const _nw_curv* curve,
                                                const std::vector<MhwPolyline>& polylines,
                                                const std::vector<_nw_curv*>& polylineCurves,
                                                std::vector<INNER_SEGMENT>& segments) {
  return kGeomUtilLog.Guarded("ZarGeomUtil::ExtractInnerSegmentInOneCurve", 99L, [&]() -> long {
    if (polylines.size() != polylineCurves.size()) return 1;
    std::vector<st_Crossing> crossings;
    for (std::size_t i = 0; i < polylines.size(); ++i) {
      if (const long code =
              st_CollectCrossings(mesh, tolerances, maxDistance, curve, polylines[i], polylineCurves[i], crossings)) {
        return code;
      }
    }

    if (crossings.empty()) {
      MhwPolygonPoint middle, ends[2];
      double distance = HUGE_VAL;
      if (!st_NearestMeshPoint(tolerances, finder, curve, 0.5, middle, distance)) return 3;
      if (!(distance < maxDistance)) return 0;
      Vec3 start, end;
      if (gm_GetNbcTerminals(tolerances, curve, 0, start, end, nullptr, nullptr) != 0) return 3;
      double distances[2] = {HUGE_VAL, HUGE_VAL};
      for (int i = 0; i < 2; ++i) {
        if (!finder->FindNearestPoint(tolerances[0], i == 0 ? start : end, ends[i], &distances[i])) {
          distances[i] = HUGE_VAL;
        }
      }
      if (!(distances[0] < maxDistance && distances[1] < maxDistance)) return 0;
      INNER_SEGMENT& whole = segments.emplace_back();
      if (nwCpyNbs(curve, &whole.pzCurve) != 0) {
        segments.pop_back();
        return 0;
      }
      whole.aTerminal[0] = ends[0];
      whole.aTerminal[1] = ends[1];
      return 0;
    }

    // Crossings at one parameter keep the order in which they were found.
    std::ranges::stable_sort(crossings, {}, &st_Crossing::t);
    for (std::size_t k = 0; k <= crossings.size(); ++k) {
      INNER_SEGMENT piece;
      piece.abOnPolyline[0] = k > 0;
      piece.abOnPolyline[1] = k < crossings.size();
      const double t0 = piece.abOnPolyline[0] ? crossings[k - 1].t : 0.0;
      const double t1 = piece.abOnPolyline[1] ? crossings[k].t : 1.0;
      if (piece.abOnPolyline[0]) piece.aTerminal[0] = crossings[k - 1].point;
      if (piece.abOnPolyline[1]) piece.aTerminal[1] = crossings[k].point;

      MhwPolygonPoint middle;
      double distance = HUGE_VAL;
      if (!st_NearestMeshPoint(tolerances, finder, curve, 0.5 * (t0 + t1), middle, distance)) return 10;
      if (!(distance < maxDistance)) continue;
      for (int end = 0; end < 2; ++end) {
        if (piece.abOnPolyline[end]) continue;
        double ignored = 0;
        if (!st_NearestMeshPoint(tolerances, finder, curve, end == 0 ? t0 : t1, piece.aTerminal[end], ignored)) {
          return 11;
        }
      }
      // Two crossings at one parameter leave nothing to trim; such a piece has no curve and is left out.
      if (nwTrmNbs(tolerances, t0, t1, curve, &piece.pzCurve) != 0 || !piece.pzCurve) continue;
      segments.push_back(piece);
    }
    return 0;
  });
}

long ZarGeomUtil::ProjectInnerSegment(tbx::TbmTriangleSet* mesh, const MhwNearestPointFinder& finder,
                                      const double* tolerances, const INNER_SEGMENT& segment,
                                      const std::vector<MhwPolyline>& polylines, MhwPolyline& projected) {
  return kGeomUtilLog.Guarded("ZarGeomUtil::ProjectInnerSegment", 99L, [&]() -> long {
    if (!segment.pzCurve) return 1;
    KernelArray<Vec3> points;
    KernelArray<double> parameters;
    if (const long code = yx_CreateMeshForCurve(kTessellationLimits, segment.pzCurve, points.countOut(), points.out(),
                                                parameters.out())) {
      return FailedAs(1, code, "yx_CreateMeshForCurve");
    }
    const long count = static_cast<long>(points.size());
    if (count < 2) return 1;

    // The ends that meet polylines are pinned to the nearest of them.
    Vec3 ends[2] = {segment.aTerminal[0].point(), segment.aTerminal[1].point()};
    for (int end = 0; end < 2; ++end) {
      if (!segment.abOnPolyline[end]) continue;
      const Vec3 own = ends[end];
      double best = HUGE_VAL;
      for (const MhwPolyline& polyline : polylines) {
        MhwPolygonPoint nearest;
        double distance = 1.0;
        if (mhns::st_FindNearestPolygonPointOnPolyline(tolerances[1], mesh, own.data(), polyline, &nearest,
                                                       &distance) != 0) {
          return 3;
        }
        if (distance < best) {
          best = distance;
          ends[end] = nearest.point();
        }
      }
    }
    points[0] = ends[0];
    points[count - 1] = ends[1];

    std::vector<Vec3> kept = {points[0]};
    for (long i = 1; i < count; ++i) {
      if (Distance(points[i], kept.back()) > kMinPointSpacing) kept.push_back(points[i]);
    }
    if (kept.size() == 1) kept.push_back(points[count - 1]);
    kept.back() = points[count - 1];

    MhwPolyline onMesh;
    for (const Vec3& point : kept) {
      MhwPolygonPoint nearest;
      double distance = 1.0;
      if (!finder.FindNearestPoint(kProjectionSnap, point, nearest, &distance)) return 2;
      onMesh.PushBack(nearest);
    }
    if (const long code = onMesh.AdjustOnPolygon(kAdjustTolerances, mesh, projected, nullptr)) {
      return FailedAs(2, code, "zPolyline.AdjustOnPolygon");
    }

    // Stretches at either end that run along the mesh boundary are cut off.
    const std::size_t size = projected.size();
    if (size < 3) return 0;
    std::size_t first = 0;
    while (first + 1 <= size - 2 && st_RunsAlongBoundary(projected, first + 1)) ++first;
    std::size_t last = size - 1;
    while (last - 1 >= 1 && st_RunsAlongBoundary(projected, last - 1)) --last;
    if (first >= last) return 1;
    if (first != 0 || last != size - 1) {
      MhwPolyline trimmed;
      projected.Extract(first, last, trimmed);
      projected = trimmed;
    }
    return 0;
  });
}
