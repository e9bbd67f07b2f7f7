#include <set>
#include <string>

#include "kernel/ModelFile.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/RvRecoverBaseSurface.h"
#include "reverse/base_regions/RecoveryNetwork.h"

namespace {

using namespace mhns;
using namespace mhns::recovery;

constexpr LogSource kLog("reverse/RvRecoverBaseSurface");
using BoundaryEdge = MhwReverseData::BoundaryEdge;
using RegionType = MhwReverseDataDef::RegionType;

void st_CollectRelatedBoundaryEdge(const MhwReverseData& model, std::set<std::int32_t>& errorSet) {
  std::set<long> fillets;
  std::set<long> blends;
  for (const std::int32_t id : errorSet) {
    const BoundaryEdge& edge = model.GetBoundaryEdge(id);
    for (long side = 0; side < 2; ++side) {
      if (edge.GetRegionType(side) == MhwReverseDataDef::RegionType_Fillet) fillets.insert(edge.GetRegionID(side));
      if (edge.GetRegionType(side) == MhwReverseDataDef::RegionType_VertexBlend) blends.insert(edge.GetRegionID(side));
    }
  }
  for (const long id : fillets) {
    if (id < 0 || id >= std::ssize(model.GetFilletArray())) continue;
    const MhwFillet& fillet = model.GetFillet(static_cast<int>(id));
    for (long side = 0; side < 2; ++side) {
      for (const auto& [edge, forward] : fillet.GetRTerminalEdgeIDPairArray(side)) {
        errorSet.insert(static_cast<std::int32_t>(edge));
      }
      for (const auto& [edge, forward] : fillet.GetFTerminalEdgeIDPairArray(side)) {
        errorSet.insert(static_cast<std::int32_t>(edge));
      }
    }
  }
  for (const long id : blends) {
    const auto blend = model.GetVertexBlendMap().find(id);
    if (blend == model.GetVertexBlendMap().end()) continue;
    for (long loop = 0; loop < blend->second.GetBoundaryEdgeLoopNum(); ++loop) {
      for (const auto& [edge, forward] : blend->second.GetBoundaryEdgeIDArray(loop)) {
        errorSet.insert(static_cast<std::int32_t>(edge));
      }
    }
  }
}

/// The edges in error: interfering, or with a base-region side that has no region.
void st_CollectErrorBoundaryEdge(const MhwReverseData& model, std::set<std::int32_t>& errorSet) {
  for (const BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
    if (edge.IsInvalid()) continue;
    bool inError = edge.IsInterfere();
    for (long side = 0; side < 2 && !inError; ++side) {
      inError = edge.GetRegionType(side) == MhwReverseDataDef::RegionType_BaseRegion && edge.GetRegionID(side) < 0;
    }
    if (inError) errorSet.insert(static_cast<std::int32_t>(edge.GetID()));
  }
  st_CollectRelatedBoundaryEdge(model, errorSet);
}

void st_DumpErrorEdges(const MhwReverseData& model, const std::set<std::int32_t>& errorSet) {
  const std::string& directory = DebugFileOpen::GetDebugLogDir();
  if (directory.empty()) return;
  std::vector<_YX_EDGE*> kernelEdges;
  for (const std::int32_t id : errorSet) {
    for (const ZarEdgeDir& edge : model.GetBoundaryEdge(id).GetZarEdgeArray()) kernelEdges.push_back(edge.GetEdge());
  }
  if (kernelEdges.empty()) return;
  const std::string path = directory + "/OrgErrorLoop.wnf";
  yx_WriteEntitiesToWNF(static_cast<long>(kernelEdges.size()), kernelEdges.data(), path.c_str());
}

void st_WriteNetworkDebugInfo(long tag, const std::set<std::int32_t>& errorSet, const Edges& edges,
                              const Vertices& vertices) {
  const DebugFileOpen file(("ErrorEdgeNetwork" + std::to_string(tag + 1) + ".txt").c_str());
  if (file.GetFileP() == nullptr) return;
  file.Print("BEIDOrg : ");
  for (const std::int32_t id : errorSet) file.Print("%5ld, ", static_cast<long>(id));
  file.Print("\n**********\n");
  for (const LC_Edge& edge : edges) {
    file.Print("EdgeId = %ld\n  VertexId = %ld, %ld\n  BEID = %ld\n  BEID : ", static_cast<long>(edge.id),
               static_cast<long>(edge.startVertex), static_cast<long>(edge.endVertex),
               static_cast<long>(edge.boundaryEdgeId));
    for (const std::int32_t id : edge.sourceIds) file.Print("%ld, ", static_cast<long>(id));
    file.Print("\n  BorderEdgeID : ");
    for (const std::int32_t id : edge.borderEdgeIds) file.Print("%ld, ", static_cast<long>(id));
    file.Print("\n");
    if (edge.divided) file.Print("divided\n");
    if (!edge.valid) file.Print("invalid\n");
    file.Print("  Polyline\n");
    for (const MhwPolygonPoint& point : edge.polyline) {
      file.Print("  %lf, %lf, %lf\n", point.point().x, point.point().y, point.point().z);
    }
    file.Print("**********\n");
  }
  for (const LC_Vertex& vertex : vertices) {
    const Vec3& point = vertex.point.point();
    file.Print("VertexId = %ld\n  PolyPnt : %lf, %lf, %lf\n  BVID = %ld\n  BEID_Ordered: ",
               static_cast<long>(vertex.id), point.x, point.y, point.z, static_cast<long>(vertex.boundaryVertexId));
    for (const std::int32_t edge : vertex.edges) file.Print("%ld, ", static_cast<long>(edge));
    file.Print("\n  BEID_Ordered: ");
    for (const std::int32_t end : vertex.ends) file.Print("%ld, ", static_cast<long>(end));
    file.Print("\n**********\n");
  }
}

void st_WriteErrorLoopIdArray(const std::vector<LC_Loop>& fills) {
  const DebugFileOpen file("ErrorLoopIdArray.txt");
  if (file.GetFileP() == nullptr) return;
  for (std::size_t n = 0; n < fills.size(); ++n) {
    file.Print("LoopId = %lu\n", static_cast<unsigned long>(n));
    for (const auto& [id, forward] : fills[n].edges) file.Print("%5ld, ", static_cast<long>(id));
    file.Print("\n");
    for (const auto& [id, forward] : fills[n].edges) file.Print("%5ld, ", forward ? 1L : 0L);
    file.Print("\n************\n");
  }
}

/// Removes the boundary edges that were cut, and gives up the fillets and vertex blends beside them.
long st_DeleteBrokenElement(tbx::TbmTriangleSet* mesh, MhwReverseData& model, const Edges& edges) {
  return kLog.Guarded("st_DeleteBrokenElement", 99L, [&]() -> long {
    std::set<std::int32_t> cut;
    for (const LC_Edge& edge : edges) {
      if (edge.divided) cut.insert(edge.sourceIds.begin(), edge.sourceIds.end());
    }
    std::set<long> fillets;
    std::set<long> blends;
    for (const std::int32_t id : cut) {
      const BoundaryEdge& edge = model.GetBoundaryEdge(id);
      kLog.Warning(("+++ BEID=" + std::to_string(id) + " is broken").c_str());
      for (long side = 0; side < 2; ++side) {
        if (edge.GetRegionType(side) == MhwReverseDataDef::RegionType_Fillet) {
          fillets.insert(edge.GetRegionID(side));
          kLog.Warning(("--- Fillet ID=" + std::to_string(edge.GetRegionID(side)) + " is broken").c_str());
        } else if (edge.GetRegionType(side) == MhwReverseDataDef::RegionType_VertexBlend) {
          blends.insert(edge.GetRegionID(side));
          kLog.Warning(("--- VB ID=" + std::to_string(edge.GetRegionID(side)) + " is broken").c_str());
        }
      }
      MhwReverseUtil::MaintenanceBoundaryEdgeID(model, id, {}, {});
      model.RemoveBoundaryEdge(id, false);
    }
    MhwReverseUtil::ChangeErrorRegion2BaseRegion(mesh, model, std::vector<long>(fillets.begin(), fillets.end()),
                                                 std::vector<long>(blends.begin(), blends.end()));
    return 0L;
  });
}

/// Runs the stages in order; the first that fails ends the run with 1, and a cancel with kCancelled.
long st_ExecRecoverProcess(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwReverseData& model) {
  kLog.Info("st_ExecRecoverProcess start");
  const DebugFileOpen log("ErrorLoopDebugLog.txt");
  std::set<std::int32_t> errorSet;
  std::set<std::int32_t> broken;
  Edges edges;
  Vertices vertices;
  st_CollectErrorBoundaryEdge(model, errorSet);
  if (st_InitializeBrokenEdge(tolerances, model, errorSet, log, edges) != 0) {
    return kLog.Error("st_InitializeBrokenEdge");
  }
  st_DumpErrorEdges(model, errorSet);
  st_WriteNetworkDebugInfo(1686, errorSet, edges, vertices);
  if (const long code = st_BreakAtInterferedPnt(tolerances, mesh, edges, broken))
    return code == kCancelled ? kCancelled : kLog.Error("st_BreakAtInterferedPnt");
  st_WriteNetworkDebugInfo(1701, errorSet, edges, vertices);
  if (const long code = st_BreakAtTerminalInterferedPnt(tolerances, edges, broken))
    return code == kCancelled ? kCancelled : kLog.Error("st_BreakAtTerminalInterferedPnt");
  st_WriteNetworkDebugInfo(1714, errorSet, edges, vertices);
  if (const long code = st_DeleteDuplicateEdge(tolerances, model, log, edges))
    return code == kCancelled ? kCancelled : kLog.Error("st_DeleteDuplicateEdge");
  st_WriteNetworkDebugInfo(1727, errorSet, edges, vertices);
  bool isValid = true;
  if (const long code = st_ValidateEdge(tolerances, mesh, log, edges, isValid); code != 0 || !isValid) {
    if (code == kCancelled) return kCancelled;
    kLog.FailedWith(code, "st_ValidateEdge");
    return 1L;
  }
  st_WriteNetworkDebugInfo(1742, errorSet, edges, vertices);
  if (st_ConstructNetwork(tolerances, model, edges, vertices) != 0) return kLog.Error("st_ConstructNetwork");
  st_WriteNetworkDebugInfo(1756, errorSet, edges, vertices);
  if (st_RemoveOrderOneVertex(vertices, edges) != 0) return kLog.Error("st_RemoveOrderOneVertex");
  if (st_ValidateNetwork(log, edges, vertices, isValid) != 0 || !isValid) return kLog.Error("st_ValidateNetwork");
  if (st_SortEdge(tolerances, mesh, log, edges, vertices) != 0) return kLog.Error("st_SortEdge");
  std::vector<NetworkLoop> loops;
  if (st_CollectLoopFromNetwork(edges, vertices, loops) != 0) return kLog.Error("st_CollectLoopFromNetwork");
  std::vector<LC_Loop> fills;
  if (st_ConstructLoopsToBeFilled(tolerances, mesh, model, loops, edges, fills) != 0) {
    return kLog.Error("st_ConstructLoopsToBeFilled");
  }
  st_WriteErrorLoopIdArray(fills);
  if (st_DeleteBrokenElement(mesh, model, Edges(edges)) != 0) return kLog.Error("st_DeleteBrokenElement");
  kLog.Info("st_ExecRecoverProcess end");
  return 0L;
}

}  // namespace

long RvRecoverBaseSurface::DoExecute(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwReverseData& model) {
  return kLog.Guarded("st_ExecRecoverProcess", 99L, [&] {
    MH_VERIFY(tolerances && mesh);
    return st_ExecRecoverProcess(tolerances, mesh, model);
  });
}
