// Where a cutting curve crosses the loops of a region: at the two ends of a cut between boundary vertices of the
// mesh, or else along every loop edge; crossings at one kernel vertex merged, and those bounding stretches of the
// curve off the mesh dropped.

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <set>

#include "kernel/Attributes.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhSurfaceWalk.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_polygon/MhwVertexP.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/base_surface/BaseSurfaceStages.h"
#include "reverse/base_surface/CuttingCurveStages.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");
constexpr const char* kImpl = "st_CalcIntersectionLoopCurveImpl";

using mhns::base_surface::st_Intersection;
using mhns::base_surface::st_LoopEdge;

/// The nearest-point finder of the mesh of the last cut; it follows the mesh's edits, so one serves every cut.
const MhwNearestPointFinder& st_FinderOf(const tbx::TbmTriangleSet* mesh) {
  thread_local const tbx::TbmTriangleSet* s_mesh = nullptr;
  thread_local MhwNearestPointFinder s_finder;
  if (s_mesh != mesh) {
    s_finder.SetTarget(mesh);
    s_mesh = mesh;
  }
  return s_finder;
}

}  // namespace

namespace mhns::base_surface {

long CalcOneIntersectRangeCurvePolygon(const double* tolerances, double gap, tbx::TbmTriangleSet* mesh,
                                       const MhwVertexP* pair, const _nw_curv* curve, MhwPolygonPoint points[2],
                                       double parameters[2]) {
  MhwPolygonPoint own[2] = {MhwPolygonPoint(MhwVertexP(mesh, pair[0].index())),
                            MhwPolygonPoint(MhwVertexP(mesh, pair[1].index()))};
  const double apart = Distance(own[0].point(), own[1].point());
  double distance[2] = {};
  for (int i = 0; i < 2; ++i)
    if (const long code =
            yx_cvprp0(tolerances, tolerances[2], curve, own[i].point(), &parameters[i], nullptr, &distance[i]))
      return kLog.FailedWith(code, "yx_cvprp0"), 1;
  std::vector<MhwPolygonPoint> candidates[2];
  for (int i = 0; i < 2; ++i) {
    if (distance[i] < gap) {
      candidates[i].push_back(own[i]);
      continue;
    }
    std::vector<int> neighbours;
    std::vector<bool> positive;
    MhwVertexP(mesh, pair[i].index()).CollectBoundaryVtx(neighbours, positive);
    if (neighbours.size() != 2) return kLog.Error("invalid boundary topology", 1);
    double best = distance[i];
    MhwPolygonPoint bestPoint = own[i];
    bool found = false;
    for (int way = 0; way < 2; ++way) {
      MhwPolygonPoint current = own[i];
      int previous = neighbours[static_cast<std::size_t>(1 - way)];
      // The first step goes to the neighbour of this way; the vertex left behind is the other one.
      int next = neighbours[static_cast<std::size_t>(way)];
      double length = 0.0;
      while (true) {
        const MhwPolygonPoint step{MhwVertexP(mesh, next)};
        length += Distance(step.point(), current.point());
        if (length > 2.0 * distance[i]) break;
        double d = 0.0;
        if (const long code = yx_cvprp0(tolerances, tolerances[2], curve, step.point(), &parameters[i], nullptr, &d))
          return kLog.FailedWith(code, "yx_cvprp0"), 1;
        previous = current.simplex().index();
        current = step;
        if (d < gap + tolerances[0]) {
          found = true;
          candidates[i].push_back(step);
          break;
        }
        if (d < best) {
          best = d;
          bestPoint = step;
        }
        std::vector<int> around;
        std::vector<bool> aroundPositive;
        MhwVertexP(mesh, current.simplex().index()).CollectBoundaryVtx(around, aroundPositive);
        next = -1;
        for (const int candidate : around)
          if (candidate != previous) {
            next = candidate;
            break;
          }
        if (next < 0) {
          kLog.Failed("invalid boundary topology");
          break;
        }
      }
    }
    if (!found && best < 0.2 * apart) {
      char text[256];
      const Vec3 p = bestPoint.point();
      std::snprintf(text, sizeof(text), "use nearest point in divideLoop (%f, %f, %f) gap = (%f) > unit len = (%f)",
                    p.x, p.y, p.z, best, gap);
      kLog.Info(text);
      candidates[i].push_back(bestPoint);
    }
  }
  if (candidates[0].empty() || candidates[1].empty())
    return kLog.Error("not found at st_CalcOneIntersectRangeCurvePolygon", 1);
  const MhwPolygonPoint* chosen[2] = {nullptr, nullptr};
  for (const MhwPolygonPoint& a : candidates[0]) {
    for (const MhwPolygonPoint& b : candidates[1]) {
      const MhwPolygonPoint ends[2] = {a, b};
      bool reached = false;
      MhwPolyline path;
      if (const long code = g_ConnectTwoPointsOnPolygonByPlannerPath2(tolerances, mesh, ends, reached, path))
        return kLog.FailedWith(code, "g_ConnectTwoPointsOnPolygonByPlannerPath2"), 2;
      if (reached) {
        chosen[0] = &a;
        chosen[1] = &b;
        break;
      }
    }
    if (chosen[0]) break;
  }
  if (!chosen[0]) return kLog.Error("only invalid cut vtx pair at g_ConnectTwoPointsOnPolygonByPlannerPath", 1);
  for (int i = 0; i < 2; ++i) {
    points[i] = *chosen[i];
    double d = 0.0;
    if (const long code = yx_cvprp0(tolerances, tolerances[2], curve, points[i].point(), &parameters[i], nullptr, &d))
      return kLog.FailedWith(code, "yx_cvprp0"), 1;
    if (d > gap + tolerances[0] && d > 0.21 * apart)
      return kLog.Error("fatal logical error at g_ConnectTwoPointsOnPolygonByPlannerPath", 1);
  }
  return 0;
}

long CalcNbcCutLength(const double* tolerances, const _nw_curv* curve, double t, double* length, int* terminal) {
  double value = 0.0;
  if (t > 0.5) {
    if (const long code = nwLenNbs(tolerances, t, 1.0, curve, &value))
      return kLog.Push("st_CalcNbcCutLength", code, "nwLenNbs"), 15;
    if (terminal) *terminal = 1;
  } else {
    if (const long code = nwLenNbs(tolerances, 0.0, t, curve, &value))
      return kLog.Push("st_CalcNbcCutLength", code, "nwLenNbs"), 16;
    if (terminal) *terminal = 0;
  }
  if (length) *length = value;
  return 0;
}

long CalcIntersectionBetweenDegenEdgeAndCurve(double maxDistance, _YX_EDGE* edge, const _nw_curv* curve,
                                              st_Intersection* intersection) {
  constexpr const char* kName = "st_CalcIntersectionBetweenDegenEdgeAndCurve";
  return kLog.Guarded(kName, 99L, [&]() -> long {
    _YX_VERTEX *start = nullptr, *end = nullptr;
    if (const long code = yx_GetEdgeVertices(edge, &start, &end))
      return kLog.Push(kName, code, "yx_GetEdgeVertices"), 1L;
    std::vector<_YX_VERTEX*> tried = {start};
    if (end != start) tried.push_back(end);
    _YX_VERTEX* best = nullptr;
    double bestDistance = DBL_MAX, bestParameter = 0.0;
    for (_YX_VERTEX* vertex : tried) {
      Vec3 point;
      if (const long code = yx_GetVertexGeometry(vertex, point))
        return kLog.Push(kName, code, "yx_GetVertexGeometry"), 10L;
      Vec3 foot;
      double t = 0.0, distance = 0.0;
      if (const long code = nwCvPrp0(curve, point, foot, &t, &distance)) {
        kLog.Clear(MH_LOG_WARNING, kName, code, "nwCvPrp0");
        continue;
      }
      if (distance <= maxDistance && distance < bestDistance) {
        best = vertex;
        bestDistance = distance;
        bestParameter = t;
      }
    }
    if (best == nullptr) return -1L;
    *intersection = st_Intersection(best, bestParameter);
    return 0L;
  });
}

long CalcIntersectionLoopCurveImpl(tbx::TbmTriangleSet* mesh, double gap, const MhwVertexP* pair,
                                   const MapZarEdgeToPolygonFreeEdge& freeEdgeMap, const _nf_surf* seamSurface,
                                   const _nw_curv* curve, const std::vector<_YX_EDGE*>& edges, bool twoD,
                                   std::vector<st_Intersection>& intersections) {
  return kLog.Guarded(kImpl, 99L, [&]() -> long {
    double tolerances[3] = {};
    yx_GetTol(tolerances);
    double snap = 0.01;
    yx_GetTolByIndex(0, &snap);
    const auto pushed = [&](long code, const char* what, long result) {
      kLog.Push(kImpl, code, what);
      return result;
    };
    if (pair != nullptr) {
      MhwPolygonPoint points[2];
      double parameters[2] = {};
      if (const long code = CalcOneIntersectRangeCurvePolygon(tolerances, gap, mesh, pair, curve, points, parameters)) {
        kLog.FailedWith(code, "st_CalcOneIntersectRangeCurvePolygon");
        return 1L;
      }
      bool gapCurve = false;
      for (int i = 0; i < 2 && !gapCurve; ++i) {
        const Vec3 p = points[i].point();
        double normal[3] = {};
        points[i].simplex().GetNormal(normal);
        std::vector<_YX_EDGE*> related;
        if (freeEdgeMap.m_bAssigned)
          if (const long code = GetVtxRelatedZarEdges(freeEdgeMap, pair[i].index(), related))
            kLog.FailedWith(code, "st_GetVtxRelatedZarEdges");
        double best = DBL_MAX, best3D = DBL_MAX, bestT = 0.0, bestCut = DBL_MAX;
        int bestTerminal = 0;
        std::size_t bestEdge = 0;
        bool any = false;
        for (std::size_t j = 0; j < edges.size(); ++j) {
          if (edges[j] == nullptr) continue;
          if (!related.empty() && std::find(related.begin(), related.end(), edges[j]) == related.end()) continue;
          _nw_curv* edgeCurve = nullptr;
          double t = 0.0, dist = 0.0;
          Vec3 foot;
          if (const long code = yx_GetEdgeGeometryPtr(edges[j], &edgeCurve); code != 0 || edgeCurve == nullptr)
            return pushed(code, "yx_GetEdgeGeometryPtr", 11L);
          if (const long code = yx_cvprp0(tolerances, tolerances[2], edgeCurve, p, &t, foot, &dist))
            return pushed(code, "yx_cvprp0", 11L);
          double measure = dist;
          if (twoD) {
            const Vec3 offset = foot - p;
            double projected[3] = {};
            const double vector[3] = {offset.x, offset.y, offset.z};
            if (const long code = g_ProjectVectorOnPlane(tolerances[1], vector, normal, projected))
              kLog.Clear(MH_LOG_WARNING, kImpl, code, "g_ProjectVectorOnPlane");
            measure =
                std::sqrt(projected[0] * projected[0] + projected[1] * projected[1] + projected[2] * projected[2]);
          }
          if (measure < best) {
            double cut = 0.0;
            int terminal = 0;
            if (const long code = CalcNbcCutLength(tolerances, edgeCurve, t, &cut, &terminal))
              return pushed(code, "st_CalcNbcCutLength", 15L);
            best = measure;
            best3D = dist;
            bestT = t;
            bestEdge = j;
            bestCut = cut;
            bestTerminal = terminal;
            any = true;
          }
        }
        if (!any || best3D > gap) {
          kLog.Failed("Gap Curve!");
          gapCurve = true;
          break;
        }
        if (bestCut < snap) {
          if (!(0 <= bestTerminal && bestTerminal < 2))
            kLog.Throw("Verification failed: !0 <= iTerminal && iTerminal < 2");
          _YX_VERTEX* vertex = nullptr;
          if (bestTerminal == 1) {
            if (const long code = yx_GetEdgeEndVertex(edges[bestEdge], &vertex))
              return pushed(code, "yx_GetEdgeEndVertex", 17L);
          } else if (const long code = yx_GetEdgeStartVertex(edges[bestEdge], &vertex)) {
            return pushed(code, "yx_GetEdgeStartVertex", 18L);
          }
          intersections.emplace_back(vertex, parameters[i]);
        } else {
          intersections.emplace_back(static_cast<std::int64_t>(bestEdge), bestT, parameters[i]);
        }
      }
      if (!gapCurve) return 0L;
    }
    intersections.clear();
    double length = 0.0;
    if (const long code = nwLenNbs2(tolerances, 0.0, 1.0, curve, &length)) return pushed(code, "nwLenNbs2", 30L);
    std::set<_YX_EDGE*, HandleLess> handled;
    for (std::size_t j = 0; j < edges.size(); ++j) {
      _YX_EDGE* edge = edges[j];
      if (edge == nullptr || !handled.insert(edge).second) continue;
      _YX_CURVE* kernelCurve = nullptr;
      if (const long code = yx_GetEdgeCurve(edge, &kernelCurve)) return pushed(code, "yx_GetEdgeCurve", 40L);
      double edgeLength = 0.0;
      if (const long code = yx_clcvln(kernelCurve, &edgeLength)) return pushed(code, "yx_clcvln", 41L);
      if (edgeLength < tolerances[0]) {
        st_Intersection found;
        const long code = CalcIntersectionBetweenDegenEdgeAndCurve(std::min(gap, 0.1 * length), edge, curve, &found);
        if (code == 0) {
          intersections.push_back(found);
        } else if (code > 0) {
          kLog.Clear(MH_LOG_WARNING, kImpl, code, "st_CalcIntersectionBetweenDegenEdgeAndCurve");
        }
        continue;
      }
      _nw_curv* edgeCurve = nullptr;
      if (const long code = yx_GetEdgeGeometryPtr(edge, &edgeCurve); code != 0 || edgeCurve == nullptr)
        return pushed(code, "yx_GetEdgeGeometryPtr", 44L);
      double curveLength = 0.0;
      if (const long code = nwLenNbs2(tolerances, 0.0, 1.0, edgeCurve, &curveLength))
        return pushed(code, "nwLenNbs2", 45L);
      const double threshold = std::min(gap, 0.1 * std::min(length, curveLength));
      const double relative = length > 0.0 ? threshold / length : 0.0;
      std::vector<CurveCrossing> pairs;
      if (seamSurface != nullptr) {
        if (const long code =
                CollectIntersectionBetweenSeamAndCurve(tolerances, threshold, seamSurface, curve, edgeCurve, pairs)) {
          kLog.FailedWith(code, "st_CollectIntersectionBetweenSeamAndCurve");
          return 46L;
        }
      } else if (const long code = CollectIntersectionTwoNbcRecursive(tolerances, threshold, relative, curve, 0.0, 1.0,
                                                                      edgeCurve, pairs)) {
        kLog.FailedWith(code, "st_CollectIntersectionTwoNbcRecursive");
        return 47L;
      }
      for (const auto& [s, t] : pairs) {
        int terminal = -1;
        if (t < tolerances[0]) {
          terminal = 0;
        } else if (t > 1.0 - tolerances[0]) {
          terminal = 1;
        } else {
          double cut = 0.0;
          int nearer = 0;
          if (const long code = CalcNbcCutLength(tolerances, edgeCurve, t, &cut, &nearer))
            return pushed(code, "st_CalcNbcCutLength", 50L);
          if (cut < snap) {
            kLog.Info("Intersection is being converted from OnLoopEdge to OnVertex");
            terminal = nearer;
          }
        }
        if (terminal >= 0) {
          _YX_VERTEX *start = nullptr, *end = nullptr;
          yx_GetEdgeVertices(edge, &start, &end);
          intersections.emplace_back(terminal == 0 ? start : end, s);
        } else {
          intersections.emplace_back(static_cast<std::int64_t>(j), t, s);
        }
      }
    }
    return 0L;
  });
}

long HasEdgeVertex(_YX_EDGE* edge, _YX_VERTEX* vertex, bool* has) {
  return kLog.Guarded("st_HasEdgeVertex", 99L, [&]() -> long {
    *has = false;
    _YX_VERTEX *start = nullptr, *end = nullptr;
    if (const long code = yx_GetEdgeVertices(edge, &start, &end))
      return kLog.Push("st_HasEdgeVertex", code, "yx_GetEdgeVertices"), 1L;
    *has = vertex == start || vertex == end;
    return 0L;
  });
}

long MergeEdgeTerminalIntersection(const double* tolerances, const std::vector<_YX_EDGE*>& edges,
                                   std::vector<st_Intersection>& intersections) {
  constexpr const char* kName = "st_MergeEdgeTerminalIntersection";
  if (intersections.empty()) return 0;
  SortByParamOnCurve(intersections);
  const std::size_t n = intersections.size();
  const auto edgeOf = [&](const st_Intersection& crossing) -> _YX_EDGE* {
    const std::int64_t id = crossing.GetLoopEdgeId();
    return id >= 0 && id < static_cast<std::int64_t>(edges.size()) ? edges[static_cast<std::size_t>(id)] : nullptr;
  };
  const auto nearerVertex = [&](const st_Intersection& crossing, _YX_VERTEX** vertex) {
    _YX_VERTEX *start = nullptr, *end = nullptr;
    const long code = yx_GetEdgeVertices(edgeOf(crossing), &start, &end);
    if (code != 0) kLog.Clear(MH_LOG_WARNING, kName, code, "yx_GetEdgeVertices");
    *vertex = crossing.GetParamOnEdge() < 0.5 ? start : end;
    return code == 0;
  };
  const auto ends = [&](const st_Intersection& onEdge, _YX_VERTEX* vertex) {
    bool has = false;
    if (const long code = HasEdgeVertex(edgeOf(onEdge), vertex, &has)) {
      kLog.Clear(MH_LOG_WARNING, kName, code, "st_HasEdgeVertex");
      return false;
    }
    return has;
  };
  std::vector<st_Intersection> emitted;
  bool merged = false, lastMerged = true;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const st_Intersection &a = intersections[k], &b = intersections[k + 1];
    if (b.m_dParamOnCurve - a.m_dParamOnCurve > tolerances[0]) {
      if (!merged) emitted.push_back(a);
      merged = false;
      if (k == n - 2) lastMerged = false;
      continue;
    }
    if (a.IsOnVertex() && b.IsOnVertex()) {
      if (a.GetVertex() == b.GetVertex()) {
        emitted.push_back(a);
        merged = true;
      }
    } else if (a.IsOnVertex()) {
      if (ends(b, a.GetVertex())) {
        emitted.push_back(a);
        merged = true;
      }
    } else if (b.IsOnVertex()) {
      if (ends(a, b.GetVertex())) {
        emitted.push_back(b);
        merged = true;
      }
    } else {
      _YX_VERTEX *first = nullptr, *second = nullptr;
      if (nearerVertex(a, &first) && nearerVertex(b, &second) && first != nullptr && first == second) {
        emitted.emplace_back(first, a.m_dParamOnCurve);
        merged = true;
      }
    }
  }
  if (!lastMerged) emitted.push_back(intersections[n - 1]);
  std::vector<st_Intersection> compact;
  for (const st_Intersection& crossing : emitted) {
    if (crossing.IsOnVertex() && !compact.empty() && compact.back().IsOnVertex() &&
        compact.back().GetVertex() == crossing.GetVertex())
      continue;
    compact.push_back(crossing);
  }
  intersections = std::move(compact);
  return 0;
}

long RemoveInvalidIntersection(const double* tolerances, tbx::TbmTriangleSet* mesh, double threshold,
                               const _nw_curv* curve, std::vector<st_Intersection>& intersections) {
  const std::size_t n = intersections.size();
  if (n <= 1) {
    kLog.Failed("st_RemoveInvalidIntersection() vzIntersection.size() <= 1, skip");
    return 0;
  }
  const MhwNearestPointFinder& finder = st_FinderOf(mesh);
  std::vector<bool> valid;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    Vec3 middle;
    yx_gtptvc(tolerances, 0, 0.5 * (intersections[k].m_dParamOnCurve + intersections[k + 1].m_dParamOnCurve), curve,
              middle);
    MhwPolygonPoint nearest;
    double distance = 0.0;
    finder.FindNearestPoint(tolerances[0], _fw_vec{middle.x, middle.y, middle.z}, nearest, &distance);
    if (distance > threshold) {
      char text[128];
      std::snprintf(text, sizeof(text), "Invalid segment dist = %f > %f", distance, threshold);
      kLog.Info(text);
      valid.push_back(false);
    } else {
      valid.push_back(true);
    }
  }
  for (std::size_t k = 0; k + 1 < valid.size(); ++k)
    if (valid[k] == valid[k + 1]) return kLog.Error("exceptional case at st_RemoveInvalidIntersection", 1);
  std::vector<st_Intersection> kept;
  for (std::size_t k = 0; k < valid.size(); ++k) {
    if (!valid[k]) continue;
    kept.push_back(intersections[k]);
    kept.push_back(intersections[k + 1]);
  }
  intersections = std::move(kept);
  return 0;
}

long CalcIntersectionLoopCurve(tbx::TbmTriangleSet* mesh, double gap, const MhwVertexP* pair,
                               const MapZarEdgeToPolygonFreeEdge& freeEdgeMap, const _nf_surf* seamSurface,
                               const _nw_curv* curve, const std::vector<st_LoopEdge>& loopEdges, bool seam, bool twoD,
                               std::vector<st_Intersection>& intersections) {
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  std::vector<_YX_EDGE*> edges;
  for (const st_LoopEdge& loopEdge : loopEdges) edges.push_back(loopEdge.m_zEdgeDir.GetEdge());
  if (const long code =
          CalcIntersectionLoopCurveImpl(mesh, gap, pair, freeEdgeMap, seamSurface, curve, edges, twoD, intersections)) {
    kLog.Clear(MH_LOG_ERROR, "st_CalcIntersectionLoopCurve", code, "st_CalcIntersectionLoopCurveImpl");
    return 10;
  }
  if (const long code = MergeEdgeTerminalIntersection(tolerances, edges, intersections))
    kLog.Clear(MH_LOG_ERROR, "st_CalcIntersectionLoopCurve", code, "st_MergeEdgeTerminalIntersection");
  if (!seam) {
    if (const long code = RemoveInvalidIntersection(tolerances, mesh, 5.0 * gap, curve, intersections)) {
      kLog.Clear(MH_LOG_ERROR, "st_CalcIntersectionLoopCurve", code, "st_RemoveInvalidIntersection");
      return 5;
    }
  }
  return 0;
}

}  // namespace mhns::base_surface
