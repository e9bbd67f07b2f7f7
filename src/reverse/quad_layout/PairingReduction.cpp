// The singular points that cancel each other or a concave corner, and the T-connections that repeat another line.

#include <cmath>
#include <numbers>
#include <set>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/quad_layout/StartDirections.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhQuadFaceGenerator");

/// T-connections whose lines leave within this angle of each other start the same line.
const double kSameDirectionCosine = std::cos(std::numbers::pi / 3);

Vec3 st_VertexPoint(tbx::TbmTriangleSet* mesh, int vertex) {
  double point[3];
  if (!MhwVertexP(mesh, vertex).GetPoint(point)) kLog.Throw("GetPoint");
  return Vec3::From(point);
}

}  // namespace

long MhQuadFaceGenerator::ReducePairingEV(const double* adTole, tbx::TbmTriangleSet* mesh, double dDist,
                                          std::vector<std::pair<int, int>>& vEV, const std::vector<int>& vConcaveVtx,
                                          std::vector<int>* pvTConnectionVtx) {
  return kLog.Guarded("ReducePairingEV", 99L, [&] {
    MH_VERIFY(mesh != nullptr);
    std::vector<Vec3> evPoints, cornerPoints;
    for (const auto& [triangle, index] : vEV) {
      double centre[3];
      if (!MhwTriangleP(mesh, triangle).GetCenter(centre)) kLog.Throw("GetCenter");
      evPoints.push_back(Vec3::From(centre));
    }
    for (const int vertex : vConcaveVtx) cornerPoints.push_back(st_VertexPoint(mesh, vertex));

    // Opposite singular points close together cancel, each with the first partner in list order.
    std::set<std::size_t> removedEV;
    for (std::size_t i = 0; i < vEV.size(); ++i) {
      if (removedEV.contains(i)) continue;
      for (std::size_t j = i + 1; j < vEV.size(); ++j) {
        if (removedEV.contains(j) || !(Distance(evPoints[i], evPoints[j]) < dDist)) continue;
        if (vEV[i].second * vEV[j].second != -1) continue;
        removedEV.insert(i);
        removedEV.insert(j);
        break;
      }
    }
    // A singular point at a concave corner is the corner's own.
    for (std::size_t i = 0; i < vEV.size(); ++i) {
      if (removedEV.contains(i)) continue;
      for (const Vec3& corner : cornerPoints) {
        if (Distance(evPoints[i], corner) < dDist) {
          removedEV.insert(i);
          break;
        }
      }
    }

    std::set<std::size_t> removedT;
    if (pvTConnectionVtx != nullptr) {
      std::vector<int>& connections = *pvTConnectionVtx;
      std::vector<Vec3> points;
      for (const int vertex : connections) points.push_back(st_VertexPoint(mesh, vertex));
      for (std::size_t i = 0; i < vEV.size(); ++i) {
        if (removedEV.contains(i)) continue;
        for (std::size_t k = 0; k < connections.size(); ++k) {
          if (!removedT.contains(k) && Distance(evPoints[i], points[k]) < dDist) removedT.insert(k);
        }
      }
      for (std::size_t k = 0; k < connections.size(); ++k) {
        if (removedT.contains(k)) continue;
        Vec3 first{};
        if (const long code =
                mhns::quadlayout::st_CalcStartVecForTConnection(adTole, mesh, connections[k], first.data())) {
          kLog.Clear(mhns::MH_LOG_WARNING, "ReducePairingEV", code, "st_CalcStartVecForTConnection");
          continue;
        }
        for (std::size_t m = k + 1; m < connections.size(); ++m) {
          if (removedT.contains(m) || !(Distance(points[k], points[m]) < dDist)) continue;
          Vec3 second{};
          if (const long code =
                  mhns::quadlayout::st_CalcStartVecForTConnection(adTole, mesh, connections[m], second.data())) {
            kLog.Clear(mhns::MH_LOG_WARNING, "ReducePairingEV", code, "st_CalcStartVecForTConnection");
            continue;
          }
          if (Dot(first, second) >= kSameDirectionCosine) removedT.insert(m);
        }
      }
    }

    // The lists change only now, so that an exception leaves them as they were.
    std::vector<std::pair<int, int>> keptEV;
    for (std::size_t i = 0; i < vEV.size(); ++i) {
      if (!removedEV.contains(i)) keptEV.push_back(vEV[i]);
    }
    if (pvTConnectionVtx != nullptr) {
      std::vector<int> kept;
      for (std::size_t k = 0; k < pvTConnectionVtx->size(); ++k) {
        if (!removedT.contains(k)) kept.push_back((*pvTConnectionVtx)[k]);
      }
      *pvTConnectionVtx = std::move(kept);
    }
    vEV = std::move(keptEV);
    return 0L;
  });
}
