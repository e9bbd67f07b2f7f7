// The division of a loop of more than four sides into loops of three or four, by edges that run across the mesh
// between two of its corners, one cut at a time.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <vector>

#include "kernel/Brep.h"
#include "kernel/Memory.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhCurveProjection.h"
#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/MhSurfaceWalk.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_polygon/MhwVertexP.h"
#include "mh_util/MhReport.h"
#include "nurbs/Nurbs.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/filling/LoopFaces.h"
#include "vector/hx.h"

namespace mhns::filling {

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateFillingFaces");

/// No part of a corner's angle that a cut leaves may be smaller than this.
constexpr double kSmallestPartAngle = 0.08726646259971647;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

long st_GetBoundaryFromLoop(const double* tolerances, double tol0, double degrees, const ZarEdgeSequence& loop,
                            std::vector<ZarEdgeSequence>* sides) {
  std::vector<_YX_EDGE*> edges = loop.EdgeHandles();
  return ZarGeomUtil::ExtractBoundaryFromLoop(tolerances, tol0, degrees, degrees, Vec3{0, 0, 0},
                                              static_cast<long>(edges.size()), edges.data(), {}, sides, nullptr,
                                              nullptr);
}

long st_CalcAngleAtCorner(const double* tolerances, const ZarEdgeSequence& loop, tbx::TbmTriangleSet* mesh,
                          const MhwNearestPointFinder& finder, long k, double degrees, st_CornerInfo* corner) {
  const long n = loop.CountEdge();
  const ZarEdgeDir before = loop[static_cast<std::size_t>(k)];
  const ZarEdgeDir after = loop[static_cast<std::size_t>((k + 1) % n)];
  _YX_VERTEX* common[2] = {nullptr, nullptr};
  if (ZarGeomUtil::GetCommonVertex(before.GetEdge(), after.GetEdge(), common) != 0 || !common[0] || common[1]) {
    kLog.Failed("st_GetCommonVertex -> NULL vertex");
    return 1;
  }
  st_CornerInfo info;
  info.index = static_cast<int>(k);
  info.vertex = common[0];
  if (yx_GetVertexGeometry(info.vertex, info.position) != 0) return 1;
  int nearest = -1;
  if (finder.FindNearestVertex(info.position, nearest, nullptr)) {
    const MhwVertexP vertex(mesh, nearest);
    if (!vertex.GetNormal(info.normal.data(), false)) vertex.CalcNormal(info.normal.data(), true);
  }
  _nw_curv *beforeCurve = nullptr, *afterCurve = nullptr;
  if (yx_GetEdgeGeometryPtr(before.GetEdge(), &beforeCurve) != 0 ||
      yx_GetEdgeGeometryPtr(after.GetEdge(), &afterCurve) != 0) {
    return 1;
  }
  Vec3 point, derivative;
  const bool beforeForward = before.m_dir != YX_DIR_AGAINST;
  yx_gtptvc(tolerances, 1, beforeForward ? 1.0 : 0.0, beforeCurve, point, derivative);
  info.backward = beforeForward ? -derivative : derivative;
  const bool afterForward = after.m_dir != YX_DIR_AGAINST;
  yx_gtptvc(tolerances, 1, afterForward ? 0.0 : 1.0, afterCurve, point, derivative);
  info.forward = afterForward ? derivative : -derivative;
  double angle = hxVecAng(tolerances[1], info.backward, info.forward);
  if (Dot(info.normal, Cross(info.forward, info.backward)) < 0) angle = kTwoPi - angle;
  info.angle = angle;
  info.flat = std::abs(angle - std::numbers::pi) < degrees * std::numbers::pi / 180.0;
  *corner = info;
  return 0;
}

long st_CheckInterfereBetweenCurveAndLoop(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolyline& path,
                                          const ZarEdgeSequence& loop, const EdgePolylineMap& polylines,
                                          bool* interferes) {
  *interferes = false;
  for (const ZarEdgeDir& directed : loop) {
    long index = 0;
    if (yx_getidx(directed.GetEdge(), &index) != 0) continue;
    const auto found = polylines.find(index);
    if (found == polylines.end()) continue;
    std::vector<MhwPolygonPoint> crossings;
    std::vector<unsigned long long> segments[2];
    std::vector<bool> onSegment[2];
    if (g_CheckPolylinesInterference(tolerances, mesh, path, found->second, crossings, segments, onSegment) != 0) {
      continue;
    }
    if (!crossings.empty()) {
      *interferes = true;
      break;
    }
  }
  return 0;
}

long st_CreateConnectingPolyline(const double* tolerances, double distance, const int pair[2],
                                 const ZarEdgeSequence& loop, tbx::TbmTriangleSet* mesh,
                                 const MhwNearestPointFinder& finder, const EdgePolylineMap& polylines,
                                 MhwPolyline* path, _YX_VERTEX* vertices[2], Vec3 positions[2], bool* interferes) {
  *interferes = false;
  MhwPolygonPoint ends[2];
  for (int i = 0; i < 2; ++i) {
    vertices[i] = loop[static_cast<std::size_t>(pair[i])].GetEndVertex();
    if (const long code = yx_GetVertexGeometry(vertices[i], positions[i])) {
      kLog.FailedWith(code, "yx_GetVertexGeometry");
      return 5;
    }
    if (!finder.FindNearestPoint(distance, positions[i], ends[i], nullptr)) {
      kLog.Failed("FindNearestPoint");
      return 6;
    }
  }
  bool reached = false;
  if (g_ConnectTwoPointsOnPolygonByPlannerPath2(tolerances, mesh, ends, reached, *path) != 0 || !reached) {
    *interferes = true;
    return -1;
  }
  if (const long code = st_CheckInterfereBetweenCurveAndLoop(tolerances, mesh, *path, loop, polylines, interferes)) {
    kLog.FailedWith(code, "st_CheckInterfereBetweenCurveAndLoop");
  }
  return *interferes ? -1 : 0;
}

long st_CheckDividedAngle(const double* tolerances, double distance, const st_CornerInfo& a, const st_CornerInfo& b,
                          const MhwPolyline& path, double* largest, double* smallest) {
  const double curveTolerances[3] = {tolerances[0], tolerances[1], 10.0 * distance};
  tbx::TbmAutoNwCurvPtr curve;
  if (const long code = path.CreateNbc(curveTolerances, curve.Out(), false, false, true, 1.0)) {
    kLog.FailedWith(code, "CreateNbc");
    return 1;
  }
  Vec3 start, end, startDerivative, endDerivative;
  if (const long code = gm_GetNbcTerminals(tolerances, curve.Get(), 1, start, end, startDerivative, endDerivative)) {
    kLog.FailedWith(code, "gm_GetNbcTerminals");
    return 2;
  }
  double most = 0.0, least = kTwoPi;
  const st_CornerInfo* corners[2] = {&a, &b};
  const Vec3 directions[2] = {startDerivative, -endDerivative};
  for (int i = 0; i < 2; ++i) {
    const st_CornerInfo& corner = *corners[i];
    double part = hxVecAng(tolerances[1], directions[i], corner.backward);
    if (Dot(corner.normal, Cross(directions[i], corner.backward)) < 0) part = kTwoPi - part;
    // The path leaves the corner outside the loop.
    if (part <= 0.0 || part >= corner.angle) return -1;
    for (const double value : {part, corner.angle - part}) {
      most = std::max(most, value);
      least = std::min(least, value);
    }
  }
  *largest = most;
  *smallest = least;
  return 0;
}

long st_GetBestVertexForPairing(const double* tolerances, double distance, const ZarEdgeSequence& loop,
                                tbx::TbmTriangleSet* mesh, const MhwNearestPointFinder& finder,
                                const EdgePolylineMap& polylines, const std::vector<st_CornerInfo>& sorted, int current,
                                bool reflex, int* partner, MhwPolyline* bestPath) {
  const int n = static_cast<int>(loop.size());
  std::vector<bool> flat(static_cast<std::size_t>(n), false), excluded(static_cast<std::size_t>(n), false);
  for (const st_CornerInfo& corner : sorted) flat[static_cast<std::size_t>(corner.index)] = corner.flat;
  // The neighbouring real corners on either side, and the flat ones between, are never partners.
  const int a = sorted[static_cast<std::size_t>(current)].index;
  for (const int step : {1, n - 1}) {
    for (int k = (a + step) % n; k != a; k = (k + step) % n) {
      excluded[static_cast<std::size_t>(k)] = true;
      if (!flat[static_cast<std::size_t>(k)]) break;
    }
  }
  double best = std::numeric_limits<double>::infinity();
  *partner = -1;
  for (int q = 0; q < static_cast<int>(sorted.size()); ++q) {
    const st_CornerInfo& candidate = sorted[static_cast<std::size_t>(q)];
    if (q == current || excluded[static_cast<std::size_t>(candidate.index)]) continue;
    if (!reflex && candidate.flat) continue;
    const int pair[2] = {a, candidate.index};
    MhwPolyline path;
    _YX_VERTEX* vertices[2] = {nullptr, nullptr};
    Vec3 positions[2];
    bool interferes = false;
    const long connected = st_CreateConnectingPolyline(tolerances, distance, pair, loop, mesh, finder, polylines, &path,
                                                       vertices, positions, &interferes);
    if (connected > 0) kLog.WarningWith(connected, "st_CreateConnectingPolyline");
    if (connected != 0 || interferes || path.empty()) continue;
    double largest = 0.0, smallest = 0.0;
    const long checked = st_CheckDividedAngle(tolerances, distance, sorted[static_cast<std::size_t>(current)],
                                              candidate, path, &largest, &smallest);
    if (checked > 0) kLog.WarningWith(checked, "st_CheckDividedAngle");
    if (checked != 0) continue;
    if (smallest >= kSmallestPartAngle && largest < best) {
      best = largest;
      *partner = q;
      *bestPath = path;
    }
  }
  return *partner >= 0 ? 0 : -1;
}

long st_DividePolygonEdgeRecursive(const double* tolerances, const ZarEdgeSequence& loop, tbx::TbmTriangleSet* mesh,
                                   MhwNearestPointFinder& finder, const MhImplicitSurface* implicit,
                                   EdgePolylineMap& polylines, double degrees, std::vector<ZarEdgeSequence>* loops,
                                   VertexNormalMap& vertexNormals, int maxCount, int* counter) {
  constexpr const char* kFunction = "st_DividePolygonEdgeRecursive";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    if (counter && *counter > maxCount) {
      kLog.Failed("Called more than nMaxCount times");
      return 2L;
    }
    if (loop.CountEdge() < 5) {
      loops->push_back(loop);
      return 0L;
    }
    double distance = 0.01;
    yx_GetTolByIndex(0, &distance);
    std::vector<ZarEdgeSequence> sides;
    if (const long code = st_GetBoundaryFromLoop(tolerances, distance, degrees, loop, &sides)) {
      kLog.FailedWith(code, "st_GetBoundaryFromLoop");
      return 3L;
    }
    if (sides.size() < 5) {
      loops->push_back(loop);
      return 0L;
    }
    const long n = loop.CountEdge();
    std::vector<st_CornerInfo> corners(static_cast<std::size_t>(n));
    for (long k = 0; k < n; ++k) {
      if (const long code =
              st_CalcAngleAtCorner(tolerances, loop, mesh, finder, k, degrees, &corners[static_cast<std::size_t>(k)])) {
        kLog.FailedWith(code, "st_CalcAngleAtCorner");
        return 3L;
      }
    }
    // By decreasing angle; equal angles keep the order of the corners, so that symmetric loops are cut alike.
    std::stable_sort(corners.begin(), corners.end(),
                     [](const st_CornerInfo& p, const st_CornerInfo& q) { return p.angle > q.angle; });

    for (int current = 0; current < static_cast<int>(corners.size()); ++current) {
      const st_CornerInfo& a = corners[static_cast<std::size_t>(current)];
      if (a.flat) continue;
      int partner = -1;
      MhwPolyline path;
      const long paired = st_GetBestVertexForPairing(tolerances, distance, loop, mesh, finder, polylines, corners,
                                                     current, a.angle > std::numbers::pi, &partner, &path);
      if (paired > 0) kLog.WarningWith(paired, "st_GetBestVertexForPairing");
      if (paired != 0) continue;
      const st_CornerInfo& b = corners[static_cast<std::size_t>(partner)];

      const double curveTolerances[3] = {tolerances[0], tolerances[1], 10.0 * distance};
      tbx::TbmAutoNwCurvPtr curve;
      if (const long code = path.CreateNbc(curveTolerances, curve.Out(), false, false, true, 1.0)) {
        kLog.FailedWith(code, "MhwPolyline::CreateNbc");
        return 11L;
      }
      if (implicit) {
        tbx::TbmAutoNwCurvPtr projected;
        if (const long code = st_ProjectCrvOntoImplicitSrf(tolerances, curve.Get(), implicit, projected.Out())) {
          kLog.Clear(MH_LOG_WARNING, kFunction, code, "st_ProjectCrvOntoImplicitSrf");
        } else {
          curve = std::move(projected);
        }
      }
      _YX_EDGE* edge = nullptr;
      if (const long code = ZarGeomUtil::AddEdgeFromNbc(0, 1, 1, 3, 0, 2, YX_CURVE_NOT_DEGEN, curve.Get(), &edge)) {
        kLog.Clear(MH_LOG_ERROR, kFunction, code, "ZarGeomUtil::AddEdgeFromNbc");
        return 10L;
      }
      if (const long code = yx_AttachVertexToEdge(edge, a.vertex, b.vertex)) {
        kLog.FailedWith(code, "yx_AttachVertexToEdge");
        return 11L;
      }
      tbx::TbmAutoNwCurvPtr fitted;
      if (const long code = yx_ftcvvx2(tolerances, curve.Get(), a.position, b.position, 1, fitted.Out())) {
        kLog.FailedWith(code, "yx_ftcvvx2");
        return 12L;
      }
      Vec3 ends[2], derivatives[2];
      if (const long code =
              gm_GetNbcTerminals(tolerances, fitted.Get(), 1, ends[0], ends[1], derivatives[0], derivatives[1])) {
        kLog.FailedWith(code, "gm_GetNbcTerminals");
        return 13L;
      }
      // The new edge leaves each corner tangent to the face that gives the corner its normal.
      _YX_VERTEX* endVertices[2] = {a.vertex, b.vertex};
      for (long terminal = 0; terminal < 2; ++terminal) {
        const auto found = vertexNormals.find(endVertices[terminal]);
        if (found == vertexNormals.end()) continue;
        Vec3 tangent;
        if (g_ProjectVectorOnPlane(tolerances[1], derivatives[terminal].data(), found->second.data(), tangent.data()) !=
            0) {
          kLog.Throw("g_ProjectVectorOnPlane");
        }
        tbx::TbmAutoNwCurvPtr adjusted;
        double moved[3] = {0.0, 0.0, 0.0};
        if (const long code =
                ZarGeomUtil::MaintainNbcTerminalContinuity(tolerances, fitted.Get(), terminal, 1, ends[terminal].data(),
                                                           tangent.data(), nullptr, 0.0, adjusted.Out(), moved)) {
          kLog.WarningWith(code, "ZarGeomUtil::MaintainNbcTerminalContinuity");
          continue;
        }
        if (*std::max_element(moved, moved + 3) < 3.0 * (10.0 * distance)) fitted = std::move(adjusted);
      }
      _YX_CURVE* edgeCurve = nullptr;
      if (const long code = yx_GetEdgeCurve(edge, &edgeCurve)) {
        kLog.FailedWith(code, "yx_GetEdgeCurve");
        return 13L;
      }
      if (const long code = yx_ReplaceCurveGeometry(edgeCurve, fitted.Get())) {
        kLog.FailedWith(code, "yx_ReplaceCurveGeometry");
        return 14L;
      }
      long edgeIndex = 0;
      yx_getidx(edge, &edgeIndex);
      polylines[edgeIndex] = path;

      ZarEdgeSequence parts[2];
      for (long k = (a.index + 1) % n;; k = (k + 1) % n) {
        parts[0].AddEdge(loop[static_cast<std::size_t>(k)]);
        if (k == b.index) break;
      }
      parts[0].AddEdge({edge, YX_DIR_AGAINST});
      for (long k = (b.index + 1) % n;; k = (k + 1) % n) {
        parts[1].AddEdge(loop[static_cast<std::size_t>(k)]);
        if (k == a.index) break;
      }
      parts[1].AddEdge({edge, YX_DIR_FORWARD});

      if (counter) ++*counter;
      for (const ZarEdgeSequence& part : parts) {
        std::vector<ZarEdgeSequence> divided;
        if (const long code = st_DividePolygonEdgeRecursive(tolerances, part, mesh, finder, implicit, polylines,
                                                            degrees, &divided, vertexNormals, maxCount, counter)) {
          kLog.WarningWith(code, "st_DividePolygonEdgeRecursive");
          loops->push_back(part);
        } else {
          loops->insert(loops->end(), divided.begin(), divided.end());
        }
      }
      return 0L;
    }
    kLog.Warning("Failed to divide n(>4)-side face");
    return 100L;
  });
}

long st_DivideVertexBlend(const ZarEdgeSequence& loop, const std::vector<_YX_FACE*>& g1Faces, tbx::TbmTriangleSet* mesh,
                          MhwNearestPointFinder& finder, const MhImplicitSurface* implicit, const _nf_surf* reference,
                          double degrees, std::vector<ZarEdgeSequence>* loops, VertexNormalMap& vertexNormals,
                          st_EdgeCurveMap& edgeNormals) {
  return kLog.Guarded("st_DivideVertexBlend", mhns::kUnexpectedException, [&]() -> long {
    double tolerances[3] = {};
    yx_GetTol(tolerances);
    if (st_PrepareVertexNormalCondition(tolerances, loop, g1Faces, vertexNormals) != 0) {
      kLog.Failed("st_PrepareVertexNormalCondition");
      return 1L;
    }
    EdgePolylineMap polylines;
    if (loop.CountEdge() > 4) {
      // Free edges have no face to keep a cut from crossing them: their course on the mesh stands in for it.
      for (const ZarEdgeDir& directed : loop) {
        _YX_EDGE* edge = directed.GetEdge();
        KernelArray<_YX_FACE*> faces;
        if (const long code = yx_GetEdgeAllFace(edge, faces.countOut(), faces.out())) {
          kLog.FailedWith(code, "yx_GetEdgeAllFace");
          return 2L;
        }
        if (!faces.empty()) continue;
        _nw_curv* curve = nullptr;
        if (const long code = yx_GetEdgeGeometryPtr(edge, &curve)) {
          kLog.FailedWith(code, "yx_GetEdgeGeometryPtr");
          return 3L;
        }
        MhwPolyline course;
        if (const long code = g_ProjectCurveOnMesh(tolerances, nullptr, tolerances[0], curve, *mesh, finder, course)) {
          kLog.FailedWith(code, "g_ProjectCurveOnMesh");
          continue;
        }
        long index = 0;
        yx_getidx(edge, &index);
        polylines[index] = course;
      }
    }
    int counter = 0;
    std::vector<ZarEdgeSequence> divided;
    if (const long code =
            st_DividePolygonEdgeRecursive(tolerances, loop, mesh, finder, implicit, polylines, degrees, &divided,
                                          vertexNormals, static_cast<int>(loop.CountEdge()), &counter)) {
      kLog.WarningWith(code, "st_DividePolygonEdgeRecursive");
      divided.assign(1, loop);
    }
    polylines.clear();
    loops->insert(loops->end(), divided.begin(), divided.end());
    for (const ZarEdgeSequence& part : *loops) {
      if (const long code = st_PrepareVertexNormalCondition(tolerances, part, g1Faces, vertexNormals)) {
        kLog.FailedWith(code, "st_PrepareVertexNormalCondition");
        return 3L;
      }
    }
    if (const long code = st_PrepareEdgeNormalCondition(tolerances, *loops, g1Faces, implicit, reference, vertexNormals,
                                                        edgeNormals)) {
      kLog.FailedWith(code, "st_PrepareEdgeNormalCondition");
      return 4L;
    }
    return 0L;
  });
}

}  // namespace mhns::filling
