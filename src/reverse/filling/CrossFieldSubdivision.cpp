// The division of a region into the patches of a quad layout over an optimised cross field, handed back as loops of
// kernel edges.

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Brep.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "nurbs/Nurbs.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/MhwReverseInternalSettings.h"
#include "reverse/RvCreateFillingFaces.h"
#include "reverse/RvDebugLog.h"
#include "reverse/RvPbrepApi.h"
#include "reverse/RvRegions.h"
#include "reverse/filling/LoopFaces.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace mhns::filling {

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateFillingFaces");

/// Two edges meet at a corner when their tangents differ by more than this, in radians (5 degrees); a reversal counts
/// as smooth.
constexpr double kCornerRadians = 0.08726646259971647;
/// Singular points and pseudo-tangent vertices this many mean edge lengths apart are paired away.
constexpr double kPairingEdgeLengths = 2.5;

}  // namespace

long st_CountCornerInLoop(const double* tolerances, const ZarEdgeSequence& loop, long* corners) {
  const long count = loop.CountEdge();
  long found = 0;
  for (long i = 0; i < count; ++i) {
    const ZarEdgeDir previous = loop.GetDirectedEdge(i == 0 ? count - 1 : i - 1);
    const ZarEdgeDir current = loop.GetDirectedEdge(i);
    _nw_curv* curve = nullptr;
    if (yx_GetEdgeGeometryPtr(previous.GetEdge(), &curve) != 0) return kLog.Error("", 1L);
    Vec3 start, end, startTangent, endTangent;
    if (gm_GetNbcTerminals(tolerances, curve, 1, start, end, startTangent, endTangent) != 0) return kLog.Error("", 2L);
    const Vec3 arriving = previous.m_dir == YX_DIR_FORWARD ? endTangent : startTangent;
    if (yx_GetEdgeGeometryPtr(current.GetEdge(), &curve) != 0) return kLog.Error("", 3L);
    if (gm_GetNbcTerminals(tolerances, curve, 1, start, end, startTangent, endTangent) != 0) return kLog.Error("", 4L);
    const Vec3 leaving = current.m_dir == YX_DIR_FORWARD ? startTangent : endTangent;
    double angle = hxVecAng(tolerances[1], arriving, leaving);
    if (angle > M_PI / 2) angle = M_PI - angle;
    if (angle > kCornerRadians) ++found;
  }
  *corners = found;
  return 0L;
}

void st_WriteEVFile(const char* path, tbx::TbmTriangleSet* mesh, const std::vector<std::pair<int, int>>& singular,
                    const std::vector<int>& corners, const std::vector<int>& pseudoTangents) {
  std::FILE* file = std::fopen(path, "w");
  if (!file) return;
  const auto write = [&](const double point[3], long red, long green, long blue) {
    std::fprintf(file, "%f, %f, %f, %ld, %ld, %ld\n", point[0], point[1], point[2], red, green, blue);
  };
  for (const auto& [triangle, index] : singular) {
    float points[9] = {};
    if (!mesh->GetTrianglePoint(triangle, points)) continue;
    const double centre[3] = {(double(points[0]) + points[3] + points[6]) / 3,
                              (double(points[1]) + points[4] + points[7]) / 3,
                              (double(points[2]) + points[5] + points[8]) / 3};
    if (index > 0) {
      write(centre, 255, 0, 0);
    } else {
      write(centre, 0, 0, 255);
    }
  }
  for (const int vertex : corners) {
    double point[3];
    if (mesh->GetVertexCoord(vertex, point)) write(point, 255, 255, 0);
  }
  for (const int vertex : pseudoTangents) {
    double point[3];
    if (mesh->GetVertexCoord(vertex, point)) write(point, 0, 255, 255);
  }
  std::fclose(file);
}

}  // namespace mhns::filling

using namespace mhns::filling;

namespace mhns {

long RvCreateFillingFaces::SubdivideByOptimizedCrossField(
    const RvDebugLog& debugLog, double pseudoTangentDegrees, long minCorners, double loopGap,
    const MhwReverseInternalSettings& settings, const std::vector<ZarEdgeSequence>& loops, tbx::TbmTriangleSet* mesh,
    [[maybe_unused]] MhwNearestPointFinder& finder, std::vector<std::vector<ZarEdgeSequence>>& regions,
    std::unique_ptr<tbx::TbmTriangleSet>** meshes) {
  return kLog.Guarded("SubdivideByOptimizedCrossField", mhns::kUnexpectedException, [&]() -> long {
    double tolerances[3] = {1e-5, 1e-12, 0.005};
    yx_GetTol(tolerances);
    double tol0 = 0.01;
    yx_GetTolByIndex(0, &tol0);
    if (meshes) *meshes = nullptr;
    if (loops.empty()) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !!vzLoop.empty()");

    if (loops.size() == 1 && minCorners > 0) {
      if (loops[0].CountEdge() < minCorners) return -1L;
      long corners = 0;
      if (const long code = st_CountCornerInLoop(tolerances, loops[0], &corners)) {
        kLog.FailedWith(code, "st_CountCornerInLoop");
      } else if (corners < minCorners) {
        return -1L;
      }
    }

    // The steps of a layout on a fine mesh take seconds each, and the field program longer.
    constexpr long kCancelled = -3;
    if (mhns::Cancelled()) return kCancelled;

    // The field, optimised by the field program with the region's border held.
    std::string executable, workDirectory;
    MhQuadFaceGenerator::GetParameters(&executable, &workDirectory);
    tbx::TbmTriangleSet optimised;
    std::vector<MhDirectedVertex> directed;
    std::map<int, long> vertexToDirected;
    std::vector<std::pair<int, int>> singular;
    std::vector<int> corners;
    if (MhQuadFaceGenerator::OptimizeCrossField(mesh, executable, workDirectory, &optimised, true, directed,
                                                vertexToDirected, singular, corners) != 0) {
      if (mhns::Cancelled()) return kCancelled;
      return kLog.Error("OptimizeCrossField", 1L);
    }
    double meanEdge = 1.0;
    if (const long code = g_CalcMeanEdgeLength(&optimised, &meanEdge)) {
      kLog.Clear(MH_LOG_WARNING, "SubdivideByOptimizedCrossField", code, "g_CalcMeanEdgeLength");
    }

    // The border as the loops' curves.
    MhQuadFaceGenerator::InputBoundary boundary;
    boundary.lCreateMethod = 1;
    std::vector<std::vector<long>> edgeIds;
    for (const ZarEdgeSequence& loop : loops) {
      if (loop.CountEdge() <= 0) {
        kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !vzLoop[iL].CountEdge() > 0");
      }
      std::vector<_nw_curv*> curves;
      std::vector<GR_DIR> directions;
      std::vector<long> ids;
      for (const ZarEdgeDir& edge : loop) {
        _nw_curv* curve = nullptr;
        MH_CHECKED(yx_GetEdgeGeometryPtr, edge.GetEdge(), &curve);
        long index = 0;
        yx_getidx(edge.GetEdge(), &index);
        curves.push_back(curve);
        directions.push_back(edge.m_dir == YX_DIR_FORWARD ? YX_DIR_FORWARD : YX_DIR_AGAINST);
        ids.push_back(index);
      }
      boundary.vvBndCurve.push_back(curves);
      boundary.vvBndCurveDir.push_back(directions);
      // The layout's border edges carry these ids, by which they are tied to the kernel edges again.
      boundary.vvBndID.emplace_back(ids.begin(), ids.end());
      edgeIds.push_back(ids);
    }

    const bool dividePseudoTangents =
        settings.GetBoolOption(MhwReverseInternalSettings::VB_DIVIDE_AT_PSEUDO_TANGENT_VTX);
    std::vector<int> pseudoTangents;
    st_CollectPseudoTangentVertices(tolerances, pseudoTangentDegrees * kRadiansPerDegree, &optimised, &boundary,
                                    &corners, dividePseudoTangents ? &pseudoTangents : nullptr);
    if (MhQuadFaceGenerator::ReducePairingEV(tolerances, &optimised, kPairingEdgeLengths * meanEdge, singular, corners,
                                             &pseudoTangents) != 0) {
      return kLog.Error("ReducePairingEV", 2L);
    }
    if (singular.empty() && corners.empty() && pseudoTangents.empty()) return -2L;

    _YX_BODY* body = nullptr;
    for (const ZarEdgeDir& edge : loops[0]) {
      MH_CHECKED(yx_GetElementBody, edge.GetEdge(), &body);
      if (body) break;
    }
    if (debugLog.IsEnableDetailInfo()) {
      st_WriteEVFile((debugLog.GetLogDir() + "/EV.txt").c_str(), &optimised, singular, corners, pseudoTangents);
    }

    // The layout, and its patches as loops of kernel edges.
    if (mhns::Cancelled()) return kCancelled;
    std::unique_ptr<RvPbrep, RvPbrepFinalizer> pbrep(RvPbrepApi::CreatePbrep(&optimised));
    RvPbrepApi::SetDebugLog(pbrep.get(), debugLog);
    const RvDebugLog lower(std::max(debugLog.GetLevel() - 2, 0), debugLog.GetLogDir());
    const std::string lowerDirectory = lower.GetLogDir();
    const bool tMesh = settings.GetBoolOption(MhwReverseInternalSettings::VB_MAKE_T_MESH);
    std::map<long, MhQuadFaceGenerator::BV_TYPE> vertexTypes;
    if (const long code = MhQuadFaceGenerator::MakeLayout(
            tolerances, tol0, 2.0 * loopGap, -1.0, pbrep.get(), singular, directed, vertexToDirected, corners,
            pseudoTangents, boundary, vertexTypes, tMesh, lower.GetLevel(), lowerDirectory.c_str())) {
      return kLog.FailedWith(code, "MhQuadFaceGenerator::Execute"), 10L;
    }
    if (mhns::Cancelled()) return kCancelled;
    std::vector<RvPbrepFace*> patches;
    std::unique_ptr<tbx::TbmTriangleSet>* patchMeshes = nullptr;
    if (const long code =
            RvRegions::ExtractRegion(pbrep.get(), lower.GetLevel(), lowerDirectory.c_str(), &patches, &patchMeshes)) {
      if (code == RvRegions::kCancelled) return kCancelled;
      return kLog.FailedWith(code, "ExtractRegion"), 11L;
    }
    struct MeshArrayHolder {
      std::unique_ptr<tbx::TbmTriangleSet>* array;
      ~MeshArrayHolder() { g_DeleteMeshArray(&array); }
    } heldMeshes{patchMeshes};
    if (mhns::Cancelled()) return kCancelled;
    if (const long code = RvRegions::ConnectRegionBEToZarEdgeLoops(
            lower.GetLevel(), lowerDirectory, pbrep.get(), patches, false, body, edgeIds, boundary.vvBndCurveDir)) {
      return kLog.FailedWith(code, "ConnectRegionBEToZarEdgeLoops"), 12L;
    }
    if (const long code = RvRegions::CreateEdgesFromBE(pbrep.get(), lower.GetLevel(), patches, body, true)) {
      return kLog.FailedWith(code, "CreateEdgesFromBE"), 12L;
    }
    for (RvPbrepFace* patch : patches) {
      std::vector<RvPbrepLoop*> patchLoops;
      RvPbrepApi::GetFaceAllLoop(patch, &patchLoops);
      std::vector<ZarEdgeSequence> sequences;
      for (RvPbrepLoop* patchLoop : patchLoops) {
        std::vector<RvPbrepTEdge*> uses;
        RvPbrepApi::GetLoopAllTEdge(patchLoop, &uses);
        ZarEdgeSequence sequence;
        for (std::size_t k = 0; k < uses.size(); ++k) {
          const ZarEdgeSequence kernelEdges = RvPbrepApi::GetEdgeZarEdges(RvPbrepApi::GetTEdgeEdge(uses[k]));
          if (kernelEdges.CountEdge() != 1) {
            return kLog.FailedWith(static_cast<long>(k), "zZarEdges.CountEdge() != 1"), 22L;
          }
          ZarEdgeDir edge = kernelEdges.GetDirectedEdge(0);
          if (RvPbrepApi::GetTEdgeDirection(uses[k]) == YX_DIR_AGAINST) edge.m_dir = -edge.m_dir;
          sequence.AddEdge(edge);
        }
        sequences.push_back(sequence);
      }
      regions.push_back(sequences);
    }
    if (meshes) {
      *meshes = heldMeshes.array;
      heldMeshes.array = nullptr;
    }
    return 0L;
  });
}

}  // namespace mhns
