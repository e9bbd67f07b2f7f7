// The boundary of a region laid over the free-edge loops of its optimised mesh: which free-edge loop belongs to which
// loop of curves, where the curves' joints fall on it, and which joints turn just enough to be felt.

#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <vector>

#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_polygon/MhwTriangleP.h"
#include "mh_util/MhReport.h"
#include "nurbs/Nurbs.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/filling/LoopFaces.h"
#include "vector/hx.h"

namespace mhns::filling {

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateFillingFaces");

}  // namespace

long st_CalcDirectedNbcTermianlDirections(const double* tolerances, const _nw_curv* curve, GR_DIR direction,
                                          double* start, double* end) {
  return kLog.Guarded("st_CalcDirectedNbcTermianlDirections", mhns::kUnexpectedException, [&]() -> long {
    Vec3 first, last, firstTangent, lastTangent;
    if (const long code = gm_GetNbcTerminals(tolerances, curve, 1, first, last, firstTangent, lastTangent)) {
      kLog.FailedWith(code, "gm_GetNbcTerminals");
      return 1L;
    }
    const bool against = direction == YX_DIR_AGAINST;
    const Vec3 startDirection = against ? -lastTangent : firstTangent;
    const Vec3 endDirection = against ? -firstTangent : lastTangent;
    for (int axis = 0; axis < 3; ++axis) {
      if (start) start[axis] = startDirection[static_cast<std::size_t>(axis)];
      if (end) end[axis] = endDirection[static_cast<std::size_t>(axis)];
    }
    return 0L;
  });
}

void st_CollectPseudoTangentVertices(const double* tolerances, double pseudoTangentAngle, tbx::TbmTriangleSet* mesh,
                                     const MhQuadFaceGenerator::InputBoundary* boundary, std::vector<int>* corners,
                                     std::vector<int>* pseudoTangents) {
  if (pseudoTangents) pseudoTangents->clear();
  if (boundary->lCreateMethod != 1) return;

  std::set<int> triangles;
  for (const MhwTriangleP triangle : mhns::TrianglesOf(mesh)) triangles.insert(triangle.index());
  std::vector<MhwPolyline> edgeLoops;
  if (const long code = mhns::g_CollectFreeEdgeLoopInOneRegion(tolerances, mesh, triangles, edgeLoops)) {
    kLog.FailedWith(code, "g_CollectFreeEdgeLoopInOneRegion");
    return;
  }
  const auto& curveLoops = boundary->vvBndCurve;
  const auto& curveDirections = boundary->vvBndCurveDir;
  if (edgeLoops.size() != curveLoops.size()) {
    kLog.Throw(MhException::MH_VERIFICATION_FAILED,
               "Verification failed: !vzEdgeLoops.size() == zInputBoundary.m_vvpBndNbc.size()");
  }

  if (edgeLoops.size() > 1) {
    std::vector<MhwPolyline> sorted;
    std::set<int> matched;
    for (std::size_t i = 0; i < curveLoops.size(); ++i) {
      double best = std::numeric_limits<double>::infinity();
      int chosen = -1;
      long lastCode = 0;
      for (int k = 0; k < static_cast<int>(edgeLoops.size()); ++k) {
        if (matched.contains(k)) continue;
        double farthest = 0.0;
        for (std::size_t j = 0; j < curveLoops[i].size(); ++j) {
          Vec3 first, last;
          if (const long code = gm_GetNbcTerminals(tolerances, curveLoops[i][j], 0, first, last)) {
            kLog.FailedWith(code, "gm_GetNbcTerminals");
            return;
          }
          // The corner of the loop that follows the curve.
          const Vec3& corner = curveDirections[i][j] == YX_DIR_AGAINST ? first : last;
          double distance = 0.0;
          if (const long code = edgeLoops[static_cast<std::size_t>(k)].FindNearestPoint(
                  tolerances[1], corner.data(), nullptr, nullptr, nullptr, &distance, nullptr)) {
            kLog.FailedWith(code, "FindNearestPoint");
            lastCode = code;
            continue;
          }
          farthest = std::max(farthest, distance);
        }
        if (farthest < best) {
          best = farthest;
          chosen = k;
        }
      }
      if (chosen < 0) {
        kLog.FailedWith(lastCode, "Could not find near polylineloop");
        continue;
      }
      matched.insert(chosen);
      sorted.push_back(edgeLoops[static_cast<std::size_t>(chosen)]);
    }
    if (edgeLoops.size() != sorted.size()) {
      kLog.Throw(MhException::MH_VERIFICATION_FAILED,
                 "Verification failed: !vzEdgeLoops.size() == vzEdgeLoopsSorted.size()");
    }
    edgeLoops.swap(sorted);
  }

  std::set<int> cornerSet;
  if (pseudoTangents) cornerSet.insert(corners->begin(), corners->end());
  std::set<int> pieceStarts;
  for (std::size_t i = 0; i < curveLoops.size(); ++i) {
    const std::size_t n = curveLoops[i].size();
    if (n == 0) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !nBndNbc > 0");
    std::vector<MhwPolyline> pieces;
    if (const long code =
            ZarGeomUtil::ExtractPolylineForEdgeSequence(tolerances, 0.01, edgeLoops[i], static_cast<long>(n),
                                                        curveLoops[i].data(), curveDirections[i].data(), pieces)) {
      kLog.FailedWith(code, "ExtractPolylineForEdgeSequence");
      return;
    }
    std::vector<bool> flagged(pieces.size(), false);
    if (pseudoTangents && pieces.size() == n) {
      Vec3 previousEnd;
      if (const long code = st_CalcDirectedNbcTermianlDirections(
              tolerances, curveLoops[i][n - 1], curveDirections[i][n - 1], nullptr, previousEnd.data())) {
        kLog.FailedWith(code, "st_CalcDirectedNbcTermianlDirections");
        return;
      }
      for (std::size_t j = 0; j < n; ++j) {
        Vec3 start, end;
        if (const long code = st_CalcDirectedNbcTermianlDirections(tolerances, curveLoops[i][j], curveDirections[i][j],
                                                                   start.data(), end.data())) {
          kLog.FailedWith(code, "st_CalcDirectedNbcTermianlDirections");
          return;
        }
        // A turn that is felt but is no corner yet.
        const double angle = hxVecAng(tolerances[1], previousEnd, start);
        if (angle >= pseudoTangentAngle && std::abs(angle) <= std::numbers::pi / 4.0) flagged[j] = true;
        previousEnd = end;
      }
    }
    for (std::size_t j = 0; j < pieces.size(); ++j) {
      if (pieces[j].empty()) continue;
      const MhwPolygonPoint& first = pieces[j][0];
      if (first.simplex().dimension() != 0) continue;
      const int vertex = static_cast<int>(first.simplex().index());
      pieceStarts.insert(vertex);
      if (flagged[j] && !cornerSet.contains(vertex)) {
        pseudoTangents->push_back(vertex);
      }
    }
  }
  std::erase_if(*corners, [&](int vertex) { return !pieceStarts.contains(vertex); });
}

}  // namespace mhns::filling
