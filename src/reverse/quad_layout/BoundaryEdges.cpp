// The region's border as closed chains of border edges, one edge for each piece that the caller describes.

#include <cmath>
#include <fstream>
#include <numeric>
#include <optional>
#include <set>

#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhMeshFiles.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/quad_layout/LayoutModel.h"

namespace {

using namespace mhns::quadlayout;
using mhns::RvPbrepApi;
using BV_TYPE = MhQuadFaceGenerator::BV_TYPE;

constexpr mhns::LogSource kLog("reverse/MhQuadFaceGenerator");

/// A point of a point list may lie this many mean edge lengths from the free-edge loop it belongs to, and the loop as
/// a whole this many.
constexpr double kPolylinePointGap = 10.0;
constexpr double kPolylineLoopGap = 2.0;

/// Numbers the dumps of loops whose cut failed, across the process.
long g_dumpCounter = 0;

/// The free-edge loops of the whole mesh. @return 0, or the collector's code.
long st_CollectMeshLoops(const double* adTole, tbx::TbmTriangleSet* mesh, std::vector<MhwPolyline>& loops) {
  std::set<int> all;
  for (const auto triangle : mesh->Triangles()) all.insert(static_cast<int>(triangle));
  return mhns::g_CollectFreeEdgeLoopInOneRegion(adTole, mesh, all, loops);
}

/// The distance from a point to a loop, or nothing when it cannot be measured.
std::optional<double> st_DistanceToLoop(const double* adTole, const MhwPolyline& loop, const Vec3& point) {
  double distance = 0;
  if (const long code = loop.FindNearestPoint(adTole[1], point.data(), nullptr, nullptr, nullptr, &distance, nullptr)) {
    kLog.FailedWith(code, "FindNearestPoint");
    return std::nullopt;
  }
  return distance;
}

/// The vertex for the start of a piece: an anchor there, or a new border vertex.
mhns::RvPbrepVertex* st_PieceVertex(const double* adTole, mhns::RvPbrep* pbrep,
                                    const std::vector<mhns::RvPbrepVertex*>& anchors,
                                    std::map<long, BV_TYPE>& mapBV2Type, const MhwPolygonPoint& start) {
  for (mhns::RvPbrepVertex* anchor : anchors) {
    if (RvPbrepApi::GetVertexGeometry(anchor).IsEqualTo(adTole[0], start)) return anchor;
  }
  mhns::RvPbrepVertex* vertex = RvPbrepApi::CreateVertex(pbrep, start);
  mapBV2Type[RvPbrepApi::GetVertexID(vertex)] = MhQuadFaceGenerator::BV_BOUNDARY;
  return vertex;
}

/// A chain of border edges round a loop, one for each piece; a negative id makes an edge take its own.
void st_CreateChain(const double* adTole, mhns::RvPbrep* pbrep, const std::vector<mhns::RvPbrepVertex*>& anchors,
                    std::map<long, BV_TYPE>& mapBV2Type, const std::vector<MhwPolyline>& pieces,
                    const std::vector<std::int32_t>& ids, bool ownIdWhenNegative) {
  std::vector<mhns::RvPbrepVertex*> vertices;
  for (const MhwPolyline& piece : pieces) {
    vertices.push_back(st_PieceVertex(adTole, pbrep, anchors, mapBV2Type, piece.front()));
  }
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    mhns::RvPbrepEdge* edge = RvPbrepApi::CreateEdge(pbrep, pieces[k], vertices[k], vertices[(k + 1) % pieces.size()]);
    RvPbrepApi::SetEdgeType(edge, mhns::RV_PBREP_EDGE_BORDER);
    const std::int32_t id = k < ids.size() ? ids[k] : -1;
    st_SetEdgeBorderEdgeID(edge,
                           ownIdWhenNegative && id < 0 ? static_cast<std::int32_t>(RvPbrepApi::GetEdgeID(edge)) : id);
  }
}

/// Pieces that run round the loop: each at least two points, each ending where the next begins.
bool st_PiecesChain(const double* adTole, const std::vector<MhwPolyline>& pieces, bool checkSizes) {
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (checkSizes && pieces[k].size() < 2) return false;
    if (pieces[k].empty() || pieces[(k + 1) % pieces.size()].empty()) return false;
    if (!pieces[k].back().IsEqualTo(adTole[0], pieces[(k + 1) % pieces.size()].front())) return false;
  }
  return true;
}

void st_DumpBoundaryCurveLoop(tbx::TbmTriangleSet* mesh, const MhwPolyline& loop, const std::vector<_nw_curv*>& curves,
                              const std::vector<GR_DIR>& directions, const char* directory) {
  const long number = g_dumpCounter++;
  if (directory == nullptr || *directory == '\0') return;
  mhns::g_SaveMultiTriangle(mhns::Format("%s/mt_%ld.wdmt", directory, number).c_str(), mesh);
  loop.Write(mhns::Format("%s/poly_%ld.poly", directory, number).c_str());
  for (std::size_t k = 0; k < curves.size(); ++k) {
    nwDbgNbs(mhns::Format("%s/crv_%ld_%ld.nbc", directory, number, static_cast<long>(k)).c_str(), curves[k]);
  }
  std::ofstream info(mhns::Format("%s/dir_%ld.info", directory, number));
  for (const GR_DIR direction : directions) info << static_cast<int>(direction) << '\n';
}

}  // namespace

long MhQuadFaceGenerator::CreateBoundaryBEFromPolygon(const double* adTole, double /*dTol*/,
                                                      tbx::TbmTriangleSet* pTriSet, mhns::RvPbrep* pzPbrep,
                                                      std::map<long, BV_TYPE>& mapBV2Type, long /*lDebugLevel*/,
                                                      const char* /*pszDebugDir*/) {
  return kLog.Guarded("CreateBoundaryBEFromPolygon", 99L, [&]() -> long {
    MH_VERIFY(adTole != nullptr && pTriSet != nullptr && pzPbrep != nullptr);
    const std::vector<mhns::RvPbrepVertex*> anchors = st_CollectAnchorBVs(pzPbrep, mapBV2Type, false);
    std::vector<MhwPolyline> loops;
    if (const long code = st_CollectMeshLoops(adTole, pTriSet, loops)) {
      kLog.FailedWith(code, "g_CollectFreeEdgeLoopInOneRegion");
      return 1L;
    }
    for (const MhwPolyline& loop : loops) {
      if (loop.size() < 2) continue;
      st_CreateChain(adTole, pzPbrep, anchors, mapBV2Type, {loop}, {}, true);
    }
    return 0L;
  });
}

long MhQuadFaceGenerator::CreateBoundaryBEFromCurve(const double* adTole, double dTol, double dTolGapAtLoop,
                                                    tbx::TbmTriangleSet* pTriSet, mhns::RvPbrep* pzPbrep,
                                                    std::map<long, BV_TYPE>& mapBV2Type,
                                                    const std::vector<std::vector<_nw_curv*>>& vvBndCurve,
                                                    const std::vector<std::vector<GR_DIR>>& vvBndCurveDir,
                                                    const std::vector<std::vector<std::int32_t>>& vvBndID,
                                                    long lDebugLevel, const char* pszDebugDir) {
  return kLog.Guarded("MhQuadFaceGenerator::CreateBoundaryBEFromCurve", 99L, [&]() -> long {
    MH_VERIFY(adTole[1] < dTolGapAtLoop);
    MH_VERIFY(pTriSet != nullptr && pzPbrep != nullptr && vvBndCurveDir.size() == vvBndCurve.size());
    std::vector<std::vector<std::int32_t>> ids = vvBndID;
    if (ids.empty()) {
      for (const auto& loop : vvBndCurve) ids.emplace_back(loop.size(), -1);
    }
    // Ids must come one for each curve; a loop that lacks them takes the edges' own.
    ids.resize(vvBndCurve.size());
    const std::vector<mhns::RvPbrepVertex*> anchors = st_CollectAnchorBVs(pzPbrep, mapBV2Type, true);
    std::vector<MhwPolyline> meshLoops;
    if (const long code = st_CollectMeshLoops(adTole, pTriSet, meshLoops)) {
      kLog.FailedWith(code, "g_CollectFreeEdgeLoopInOneRegion");
      return 1L;
    }

    for (std::size_t i = 0; i < vvBndCurve.size(); ++i) {
      const std::vector<_nw_curv*>& curves = vvBndCurve[i];
      const std::vector<GR_DIR>& directions = vvBndCurveDir[i];
      MH_VERIFY(directions.size() == curves.size());

      // The free-edge loop that lies nearest to all curves of the loop.
      std::optional<std::size_t> matched;
      double bestGap = HUGE_VAL;
      for (std::size_t j = 0; j < meshLoops.size(); ++j) {
        double gap = 0;
        for (std::size_t k = 0; k < curves.size(); ++k) {
          Vec3 first{}, last{};
          if (const long code = gm_GetNbcTerminals(adTole, curves[k], 0, first, last, nullptr, nullptr)) {
            kLog.FailedWith(code, "gm_GetNbcTerminals");
            return 11L;
          }
          const std::optional<double> distance =
              st_DistanceToLoop(adTole, meshLoops[j], directions[k] == YX_DIR_FORWARD ? last : first);
          if (!distance) continue;
          if (*distance > dTolGapAtLoop) {
            gap = HUGE_VAL;
            break;
          }
          gap = std::max(gap, *distance);
        }
        if (gap < bestGap) {
          bestGap = gap;
          matched = j;
        }
      }
      if (!matched || bestGap > dTolGapAtLoop) {
        kLog.Failed("Could not find near polylineloop");
        return 10L;
      }
      const MhwPolyline& meshLoop = meshLoops[*matched];

      std::vector<MhwPolyline> pieces;
      bool cut = false;
      if (const long code = ZarGeomUtil::ExtractPolylineForEdgeSequence(
              adTole, dTol, meshLoop, static_cast<long>(curves.size()), curves.data(), directions.data(), pieces)) {
        kLog.FailedWith(code, "ExtractPolylineForEdgeSequence");
      } else {
        kLog.Assert(pieces.size() == curves.size());  // Gone on with as they are.
        cut = st_PiecesChain(adTole, pieces, true);
        if (!cut) kLog.Failed("ExtractPolylineForEdgeSequence : invalid vzBndPoly");
      }
      if (!cut) {
        if (lDebugLevel > 0) st_DumpBoundaryCurveLoop(pTriSet, meshLoop, curves, directions, pszDebugDir);
        pieces = {meshLoop};
      }
      st_CreateChain(adTole, pzPbrep, anchors, mapBV2Type, pieces, ids[i], true);
    }
    return 0L;
  });
}

long MhQuadFaceGenerator::CreateBoundaryBEFromPolyline(const double* adTole, double dTol, tbx::TbmTriangleSet* pTriSet,
                                                       mhns::RvPbrep* pzPbrep, double dMeanEdgeLength,
                                                       std::map<long, BV_TYPE>& mapBV2Type,
                                                       const std::vector<std::vector<std::vector<_fw_vec>>>& vvzBndPoly,
                                                       const std::vector<std::vector<std::int32_t>>& vvBndID,
                                                       long /*lDebugLevel*/, const char* /*pszDebugDir*/) {
  return kLog.Guarded("CreateBoundaryBEFromPolyline", 99L, [&]() -> long {
    MH_VERIFY(adTole != nullptr && pTriSet != nullptr && pzPbrep != nullptr);
    const std::vector<mhns::RvPbrepVertex*> anchors = st_CollectAnchorBVs(pzPbrep, mapBV2Type, false);
    std::vector<MhwPolyline> meshLoops;
    if (const long code = st_CollectMeshLoops(adTole, pTriSet, meshLoops)) {
      kLog.FailedWith(code, "g_CollectFreeEdgeLoopInOneRegion");
      return 1L;
    }
    if (vvBndID.size() != vvzBndPoly.size()) return kLog.Error("invalid ID attached", 2L);

    for (std::size_t i = 0; i < vvzBndPoly.size(); ++i) {
      const auto& lists = vvzBndPoly[i];
      if (vvBndID[i].size() != lists.size()) return kLog.Error("invalid ID attached", 2L);
      std::optional<std::size_t> matched;
      double bestGap = HUGE_VAL;
      for (std::size_t j = 0; j < meshLoops.size(); ++j) {
        double gap = 0;
        for (const auto& list : lists) {
          if (list.size() < 2) return kLog.Error("vvzBndPoly[iLoop][i].size() < 2", 3L);
          const std::optional<double> distance = st_DistanceToLoop(adTole, meshLoops[j], list.front());
          if (!distance) continue;
          if (*distance > kPolylinePointGap * dMeanEdgeLength) {
            gap = HUGE_VAL;
            break;
          }
          gap = std::max(gap, *distance);
        }
        if (gap < bestGap) {
          bestGap = gap;
          matched = j;
        }
      }
      if (!matched || bestGap > kPolylineLoopGap * dMeanEdgeLength) {
        kLog.Failed("Could not find near polylineloop");
        continue;
      }
      std::vector<MhwPolyline> pieces;
      if (const long code =
              ZarGeomUtil::ExtractPolylineForPolylineLoop(adTole, dTol, meshLoops[*matched], lists, pieces)) {
        kLog.FailedWith(code, "st_ExtractPolylineForPolylineLoop");
        return 3L;
      }
      if (!st_PiecesChain(adTole, pieces, false)) {
        kLog.FailedWith(0, "ExtractPolylineForPolylineLoop");
        return 4L;
      }
      st_CreateChain(adTole, pzPbrep, anchors, mapBV2Type, pieces, vvBndID[i], false);
    }
    return 0L;
  });
}
