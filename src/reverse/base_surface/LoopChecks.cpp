#include <array>
#include <set>
#include <string>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/base_surface/BaseSurfaceStages.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");

/// A fillet corner that lands this near an end of its edge (mm) adds no vertex.
constexpr double kCornerEndDistance = 0.001;

/// Which end of the edge the vertex is: 1 the start, 2 the end, 0 neither.
int st_EndOf(_YX_EDGE* edge, const _YX_VERTEX* vertex) {
  _YX_VERTEX *start = nullptr, *end = nullptr;
  if (yx_GetEdgeVertices(edge, &start, &end)) return 0;
  return vertex == start ? 1 : vertex == end ? 2 : 0;
}

}  // namespace

namespace mhns::base_surface {

long CheckLoopOnDividedSurf(const double* tolerances, double threshold, const std::vector<ZarEdgeSequence>& loops,
                            const _nf_surf* surface, bool* accepted, double* point, double* gap) {
  for (const ZarEdgeSequence& loop : loops) {
    double hint[2] = {0.0, 0.0};
    bool first = true;
    for (const ZarEdgeDir& directed : loop) {
      _nw_curv* geometry = nullptr;
      if (yx_GetEdgeGeometryPtr(directed.GetEdge(), &geometry) || geometry == nullptr)
        return kLog.Error("yx_GetUvc3DCurveGeometryPtr", 3);
      tbx::TbmAutoNwCurvPtr copy;
      if (directed.m_dir == YX_DIR_AGAINST) {
        if (nwRevNbs(geometry, copy.Out())) return kLog.Error("nwRevNbs", 6);
      } else if (nwCpyNbs(geometry, copy.Out())) {
        return kLog.Error("nwCpyNbs", 5);
      }
      double distance = 0.0;
      if (gm_CrvIsOutOfSurfBnd(tolerances, copy.Get(), surface, first ? nullptr : hint, &distance, 0, hint))
        return kLog.Error("gm_CrvIsOutOfSurfBnd", 10);
      first = false;
      if (distance > threshold) {
        *accepted = false;
        *gap = distance;
        yx_gtptvc(tolerances, 0, 0.5, copy.Get(), point, nullptr);
        return 0;
      }
    }
  }
  *accepted = true;
  return 0;
}

long FitConnectedEdgeToVertex(_YX_VERTEX* vertex) {
  double tolerances[3] = {0.0, 0.0, 0.0};
  yx_GetTol(tolerances);
  Vec3 point;
  yx_GetVertexGeometry(vertex, point);
  KernelArray<_YX_EDGE*> edges;
  yx_GetVertexAllEdge(vertex, edges.countOut(), edges.out());
  for (_YX_EDGE* edge : edges) {
    if (edge == nullptr) continue;
    const int end = st_EndOf(edge, vertex);
    _nw_curv* geometry = nullptr;
    if (yx_GetEdgeGeometryPtr(edge, &geometry) || geometry == nullptr) continue;
    tbx::TbmAutoNwCurvPtr bent;
    if (ftCvPtF5(geometry, end, point, 0, tolerances, bent.Out())) return kLog.Error("ftCvPtF5", 1);
    _YX_CURVE* curve = nullptr;
    if (yx_GetEdgeCurve(edge, &curve)) return kLog.Error("yx_GetEdgeCurve", 1);
    if (yx_ReplaceCurveGeometry(curve, bent.Get())) return kLog.Error("yx_ReplaceCurveGeometry", 1);
  }
  return 0;
}

long FitEdgeToVertexInLoop(const ZarEdgeSequence& sequence) {
  // Each vertex once, in the order in which the loop reaches it.
  std::vector<_YX_VERTEX*> vertices;
  std::set<_YX_VERTEX*, HandleLess> seen;
  for (_YX_EDGE* edge : sequence.EdgeHandles()) {
    _YX_VERTEX *start = nullptr, *end = nullptr;
    if (const long code = yx_GetEdgeVertices(edge, &start, &end)) {
      kLog.FailedWith(code, "yx_GetEdgeVertices");
      return 1;
    }
    for (_YX_VERTEX* vertex : {start, end}) {
      if (vertex && seen.insert(vertex).second) vertices.push_back(vertex);
    }
  }
  for (_YX_VERTEX* vertex : vertices) {
    if (const long code = FitConnectedEdgeToVertex(vertex)) {
      kLog.FailedWith(code, "st_FitConnectedEdgeToVertex");
      return 2;
    }
  }
  return 0;
}

void InsertFilletCornerToFreeEdge(tbx::TbmTriangleSet* mesh, const std::vector<_fw_vec>& corners,
                                  double searchDistance) {
  MhwMultiTriangle wrapper(mesh);
  for (const _fw_vec& corner : corners) {
    if (mhns::Cancelled()) return;
    MhwEdgeP nearest;
    double nearestDistance = 0.0;
    Vec3 nearestFoot{};
    for (const MhwEdgeP edge : wrapper.edges()) {
      if (!edge.IsValid() || !edge.IsFree()) continue;
      Vec3 foot{};
      const double distance = edge.CalcDistanceFromPoint(corner.data(), foot.data());
      if (!nearest || distance < nearestDistance) {
        nearest = edge;
        nearestDistance = distance;
        nearestFoot = foot;
      }
    }
    if (!nearest || nearestDistance > searchDistance) continue;
    const auto ends = nearest.points();
    if (Distance(nearestFoot, ends[0]) < kCornerEndDistance || Distance(nearestFoot, ends[1]) < kCornerEndDistance)
      continue;
    if (nearest.triangles().size() != 1) continue;
    const MhwTriangleP triangle = *nearest.triangles().begin();
    const float single[3] = {static_cast<float>(nearestFoot.x), static_cast<float>(nearestFoot.y),
                             static_cast<float>(nearestFoot.z)};
    MhwVertexP added;
    if (!kLog.Assert(wrapper.AddPoint(single, &added) && static_cast<bool>(added))) continue;
    const auto corners3 = triangle.vertices();
    const MhwVertexP t0 = corners3[0], t1 = corners3[1], t2 = corners3[2];
    // The two halves keep the triangle's orientation.
    std::array<std::array<MhwVertexP, 3>, 2> halves;
    if (nearest.Contains(t0) && nearest.Contains(t1)) {
      halves = {{{t0, added, t2}, {t2, added, t1}}};
    } else if (nearest.Contains(t1) && nearest.Contains(t2)) {
      halves = {{{t1, added, t0}, {t0, added, t2}}};
    } else {
      halves = {{{t2, added, t1}, {t1, added, t0}}};
    }
    for (const auto& half : halves) wrapper.AddTriangle(half);
    wrapper.DeleteTriangle(triangle);
  }
}

long CheckNewCurveValidity(const double* tolerances, double gap, const _nw_curv* current, const _nw_curv* proposed,
                           int* valid) {
  *valid = 0;
  if (tolerances[1] > gap) {
    *valid = 1;
    return 0;
  }
  int liesOn = 0;
  if (const long code = gm_CheckOnNbs2(tolerances, gap, current, proposed, &liesOn)) {
    kLog.FailedWith(code, "gm_CheckOnNbs2");
    return 1;
  }
  if (!liesOn) return 0;
  if (const long code = gm_CheckOnNbs2(tolerances, gap, proposed, current, &liesOn)) {
    kLog.FailedWith(code, "gm_CheckOnNbs2");
    return 2;
  }
  *valid = liesOn ? 1 : 0;
  return 0;
}

long IsVertexOnSeam(const double* tolerances, const _nf_surf* surface, const double* point, bool* onSeam) {
  return kLog.Guarded("st_IsVertexOnSeam", 99L, [&]() -> long {
    if (onSeam == nullptr) return kLog.Error("invalid input", 1);
    int closedU = -1, closedV = -1;
    if (gm_CheckNbfOpnCls(tolerances, tolerances[2], surface, &closedU, &closedV))
      return kLog.Error("gm_CheckNbfOpnCls", 1);
    const auto isClosed = [](int state) { return state == 1 || state == 2; };
    *onSeam = false;
    if (!isClosed(closedU) && !isClosed(closedV)) return 0L;
    if (yc_PrepareNbfPolynomial(surface)) return kLog.Error("yc_PrepareNbfPolynomial", 1);
    double uv[2] = {0.0, 0.0}, distance = 0.0;
    Vec3 foot;
    if (yx_stptos(surface, point, foot, &uv[0], &uv[1], &distance)) return kLog.Error("yx_stptos", 1);
    if (gm_SfPrp1(surface, point, uv[0], uv[1], foot, &uv[0], &uv[1], &distance)) return kLog.Error("gm_SfPrp1", 1);
    for (const int direction : {0, 1}) {
      if (!isClosed(direction == 0 ? closedU : closedV)) continue;
      int found = 0;
      if (gm_IsPointOnSeam(tolerances, surface, direction, uv, point, &found)) return kLog.Error("gm_IsPointOnSeam", 1);
      if (found) {
        *onSeam = true;
        return 0L;
      }
    }
    return 0L;
  });
}

}  // namespace mhns::base_surface
