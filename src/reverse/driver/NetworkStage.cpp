// The boundary-edge network: fillet sides, border edges, fillet ends and vertex-blend boundaries, then the repairs
// and clean-ups that make it consistent, and the body that the faces will go into. Also the stitching of the free
// edges that the face stage may ask for at its end.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "DriverStages.h"
#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverse.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/RvBoundaryVertex.h"
#include "reverse/RvMergeBoundaryEdges.h"
#include "reverse/RvRecoverBaseSurface.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverse");

/// The stage number under which the check for topological errors writes its dump.
constexpr long kTopologyDumpNumber = 2088;

long st_UnmarkIfShared(void* element, void* data) {
  auto* edge = static_cast<_YX_EDGE*>(element);
  KernelArray<_YX_FACE*> faces;
  if (yx_GetEdgeAllFace(edge, faces.countOut(), faces.out()) == 0 && faces.size() >= 2)
    static_cast<MhwReverseData*>(data)->UnmarkStitchEdge(edge);
  return 0;
}

}  // namespace

namespace mhns::driver_stages {

void st_UnmarkStitchedEdges(_YX_BODY* body, MhwReverseData& data) {
  if (body) yx_DoForAllWithData(body, YX_ALL_EDGE, st_UnmarkIfShared, 0, &data);
}

void st_StitchFreeEdges(const MhwReverseData& data, double tolerance) {
  std::vector<_YX_EDGE*> edges;
  data.CollectStitchEdges(&edges);
  char line[256];
  std::snprintf(line, sizeof line, " Stitching (%lu) free edges with tol [%lf]...",
                static_cast<unsigned long>(edges.size()), tolerance);
  kLog.Info(line);
  if (!edges.empty()) yx_StitchEdgesWithTol(tolerance, static_cast<long>(edges.size()), edges.data());
}

}  // namespace mhns::driver_stages

using mhns::driver_stages::st_DumpModel;

bool MhwReverse::MakeBrep(const double* tol, _YX_BODY*& body) {
  kLog.Info("MhwReverse::MakeBrep Start");
  MhwMultiTriangle& mesh = GetMultiTriangle();
  m_reverseData.CalcAverageEdgeLength();
  tbx::TbmTriangleSet* container = mesh.container();
  if (!container) return kLog.Failed(nullptr);

  _YX_BODY* previous = nullptr;
  yx_GetCurrentBody(&previous);
  if (!body) {
    long largest = 0;
    if (yx_mxbdid(&largest) != 0 || yx_addbdy(largest + 1, -1, -1, &body) != 0) {
      body = nullptr;
      yx_SetCurrentBody(previous);
      return kLog.Failed(nullptr);
    }
  }
  yx_SetCurrentBody(body);

  const bool partial = m_reverseData.IsPartialReverseMode();
  for (auto& [id, vertexBlend] : m_reverseData.ModifyVertexBlendMap())
    if (!vertexBlend.SetConnectedFilletInOrder(m_reverseData)) kLog.Failed(nullptr);
  if (!MhwReverseData::BorderEdge::AdhereFilletToDisconnectedBorderEdge(m_reverseData))
    return kLog.Failed("AdhereFilletToDisconnectedBorderEdge");

  kLog.Info("MhwReverse::MakeBrep - Fillet::CreateBoundaryEdgeInfoR Start");
  std::vector<MhwFillet>& fillets = m_reverseData.ModifyFilletArray();
  for (std::size_t i = 0; i < fillets.size(); ++i) {
    if (partial && !fillets[i].IsRelated()) continue;
    if (!fillets[i].CreateBoundaryEdgeInfoR(tol, m_reverseData)) {
      kLog.Failed("CreateBoundaryEdgeInfoR");
      continue;
    }
    if (mhns::Cancelled()) return false;
  }
  kLog.Info("MhwReverse::MakeBrep - Fillet::CreateBoundaryEdgeInfoR End");
  st_DumpModel("AfterCreateFilletRInfo.wnf");
  mhns::ReportPassPercent(15);

  kLog.Info("MhwReverse::MakeBrep - BorderEdge::CreateBoundaryEdgeInfoAll Start");
  if (!MhwReverseData::BorderEdge::TrimDisconnectedBorderEdge(m_reverseData))
    return kLog.Failed("TrimDisconnectedBorderEdgeEdge");
  if (!MhwReverseData::BorderEdge::CreateBoundaryEdgeInfoAll(tol, m_reverseData.ModifyBorderEdgeArray(), m_reverseData))
    return kLog.Failed("CreateBoundaryEdgeInfoAll");
  kLog.Info("MhwReverse::MakeBrep - BorderEdge::CreateBoundaryEdgeInfoAll End");
  st_DumpModel("AfterCreateBorderEdgeInfo.wnf");
  mhns::ReportPassPercent(20);

  m_reverseData.WriteDumpBoundaryEdge("BoundaryEdge_01.txt");
  m_reverseData.WriteDumpBoundaryVertex("BoundaryVertex_01.txt");
  for (RvBoundaryVertex& vertex : m_reverseData.ModifyBoundaryVertexArray())
    if (!vertex.SortAroundBoundaryEdge(m_reverseData)) kLog.Failed("SortAroundBoundaryEdge");
  m_reverseData.WriteDumpBoundaryEdge("BoundaryEdge_02.txt");
  m_reverseData.WriteDumpBoundaryVertex("BoundaryVertex_02.txt");
  MhwReverseUtil::SortAroundBoundaryVertexAll(tol, container, m_reverseData);

  kLog.Info("MhwReverse::MakeBrep - Fillet::CreateBoundaryEdgeInfoF Start");
  for (std::size_t i = 0; i < fillets.size(); ++i) {
    if (partial && !fillets[i].IsRelated()) continue;
    if (!fillets[i].CreateBoundaryEdgeInfoF(tol, m_reverseData)) kLog.Failed("CreateBoundaryEdgeInfoF");
  }
  kLog.Info("MhwReverse::MakeBrep - Fillet::CreateBoundaryEdgeInfoF End");
  st_DumpModel("MakeBrep_BeforeRepairInterfereBorderAndR.wnf");

  MhwReverseUtil::ShowReverseDataStructure(m_reverseData, 10);
  if (MhwReverseUtil::RepairBoundaryEdgeInterfereBorderAndR(tol, m_reverseData) != 0)
    kLog.Failed("MhwReverseUtil::RepairBoundaryEdgeInterfereBorderAndR");
  MhwReverseUtil::ShowReverseDataStructure(m_reverseData, 11);

  kLog.Info("MhwReverse::MakeBrep - VertexBlend::CreateBoundaryEdgeInfo Start");
  for (auto& [id, vertexBlend] : m_reverseData.ModifyVertexBlendMap()) {
    if (partial && !vertexBlend.IsRelated()) continue;
    if (!vertexBlend.CreateBoundaryEdgeInfo(tol, m_reverseData)) kLog.Failed("CreateBoundaryEdgeInfo");
  }
  kLog.Info("MhwReverse::MakeBrep - VertexBlend::CreateBoundaryEdgeInfo End");

  MhwReverseUtil::SortAroundBoundaryVertexAll(tol, container, m_reverseData);
  MhwReverseUtil::ShowReverseDataStructure(m_reverseData, 12);
  if (MhwReverseUtil::RepairBoundaryEdgeInterfereBorderAndSpring(tol, m_reverseData) != 0)
    kLog.Failed("MhwReverseUtil::RepairBoundaryEdgeInterfereBorderAndSpring");
  mhns::ReportPassPercent(25);
  if (partial) return true;

  const mhns::DebugFileOpen sizes("BoundaryEdgeSize.txt");
  const auto logSize = [&](const char* step) {
    sizes.Print("%s, %lu\n", step, static_cast<unsigned long>(m_reverseData.GetBoundaryEdgeArray().size()));
  };
  logSize("start");
  st_DumpModel("MakeBrep_BeforeRepairInterfereAll.wnf");
  MhwReverseUtil::ShowReverseDataStructure(m_reverseData, 13);
  MhwReverseUtil::RepairBoundaryEdgeInterfereAtFilletCorner(tol, m_reverseData);
  logSize("RepairBoundaryEdgeInterfereAtFilletCorner");

  MhwReverseUtil::MergeBoundaryVertexAll(tol, m_reverseData);
  MhwReverseUtil::RemoveLengthZeroBoundaryEdgeAll(tol, m_reverseData);

  // Duplicates closer than a hundred model tolerances merge, but never closer than a tenth of a mesh edge.
  double modelTolerance = 0.0;
  yx_GetModelTolerance(yx_GetModel(), YX_MODEL_TOL_GAP, &modelTolerance);
  const double mergeTolerance = std::min(100.0 * modelTolerance, 0.1 * m_reverseData.GetAverageEdgeLength());
  if (const long code = RvMergeBoundaryEdges::MergeDuplicatedBoundaryEdges(tol, mergeTolerance, m_reverseData))
    kLog.Clear(mhns::MH_LOG_WARNING, "MhwReverse::MakeBrep", code,
               "RvMergeBoundaryEdges::MergeDuplicatedBoundaryEdges");

  MhwReverseUtil::RemoveFakeFilletAll(tol, m_reverseData);
  logSize("RemoveFakeFilletAll");
  MhwReverseUtil::RemoveExcessiveBorderEdge(tol, m_reverseData);
  logSize("RemoveExcessiveBorderEdge");
  MhwReverseUtil::DivideClosedBoundaryEdge(tol, m_reverseData);
  logSize("DivideClosedBoundaryEdge");
  MhwReverseUtil::ShowReverseDataStructure(m_reverseData, 14);
  MhwReverseUtil::RepairBoundaryEdgeSelfInterference(tol, container, m_reverseData);
  logSize("RepairBoundaryEdgeSelfInterference");
  MhwReverseUtil::SortAroundBoundaryVertexAll(tol, container, m_reverseData);
  MhwReverseUtil::RemoveIsolatedFillet(m_reverseData);
  logSize("RemoveIsolatedFillet");

  MhwReverseUtil::MaintenanceRegionType(tol, container, m_reverseData);
  MhwReverseUtil::ShowReverseDataStructure(m_reverseData, 0);
  MhwReverseUtil::CorrectSortOrderInFillet(m_reverseData);
  MhwReverseUtil::ShowReverseDataStructure(m_reverseData, 1);

  std::vector<long> errorFillets, errorVertexBlends;
  MhwReverseUtil::DetectTopologicalError(m_reverseData, kTopologyDumpNumber, errorFillets, errorVertexBlends);
  MhwReverseUtil::CollectVertexBlendTriangle(tol, container, m_reverseData, m_reverseData.ModifyNearestPointFinder(),
                                             errorVertexBlends);
  if (mhns::Cancelled()) return false;
  MhwReverseUtil::ChangeErrorRegion2BaseRegion(container, m_reverseData, errorFillets, errorVertexBlends);
  MhwReverseUtil::ShowReverseDataStructure(m_reverseData, 2);

  if (RvRecoverBaseSurface::DoExecute(tol, container, m_reverseData) != 0) {
    if (mhns::Cancelled()) return false;
    kLog.Failed("RvRecoverBaseSurface::DoExecute");
  }
  st_DumpModel("MakeBrep_AfterRecoverBaseSurface.wnf");

  if (m_internalSettings.GetBoolOption(MhwReverseInternalSettings::ADD_VB_AT_EMPTY_FILLET_F_TERM)) {
    MhwReverseUtil::ShowReverseDataStructure(m_reverseData, 21);
    if (const long code = MhwReverseUtil::CreateVertexBlendAtFilletFTerm(container, m_reverseData))
      kLog.Clear(mhns::MH_LOG_WARNING, "MhwReverse::MakeBrep", code, "MhwReverseUtil::CreateVertexBlendAtFilletFTerm");
    if (const long code = RvRecoverBaseSurface::DoExecute(tol, container, m_reverseData))
      kLog.Clear(mhns::MH_LOG_WARNING, "MhwReverse::MakeBrep", code, "RvRecoverBaseSurface::DoExecute");
  }
  MhwReverseUtil::ShowReverseDataStructure(m_reverseData, 22);
  return !mhns::Cancelled();
}
