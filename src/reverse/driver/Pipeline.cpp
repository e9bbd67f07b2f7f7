// The second stage of the driver: from the traced fillets through the boundary-edge network and the base regions to
// the faces of the body, then the type properties, the optional healing and the colours.

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "DriverStages.h"
#include "kernel/Bodies.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhModelDump.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwBaseSurface.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverse.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/RvMakeFeature.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/ZarGeomUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverse");

/// Number of control points that every section curve gets.
constexpr int kSectionControlPoints = 5;

/// Adds the two vertices of every edge that completes the sharp-edge network to the starts, then takes out every
/// vertex on a border edge. @return false when the vertices of such an edge cannot be read.
bool st_AddSharpEdgeStartPoints(const MhwReverseData& data, tbx::TbmTriangleSet* container,
                                std::set<long>& startVertices) {
  const MhwReverseData::JudgeEdgeBorder& borders = data.GetJudgeEdgeBorder();
  const MhwMultiTriangle mesh(container);
  for (const MhwEdgeP edge : mesh.edges()) {
    MhwReverseDataDef::BorderEdgeType type = MhwReverseDataDef::BorderEdgeType_NotBorder;
    if (!borders.GetBorderEdgeType(edge.index(), type) || type != MhwReverseDataDef::BorderEdgeType_DroppedSharpEdge)
      continue;
    tbx::TbmIndex ends[2];
    if (!container->GetVertexFromEdge(edge.index(), ends)) return kLog.Failed(nullptr);
    startVertices.insert(static_cast<long>(ends[0]));
    startVertices.insert(static_cast<long>(ends[1]));
  }
  for (const MhwVertexP vertex : mesh.vertices())
    if (borders.IsVertexOnBorderEdge(vertex.index())) startVertices.erase(static_cast<long>(vertex.index()));
  return true;
}

}  // namespace

namespace mhns::driver_stages {

void st_DumpModel(const std::string& name) {
  const std::string& directory = mhns::DebugFileOpen::GetDebugLogDir();
  if (directory.empty()) return;
  mhns::g_WriteWnfForDebug((directory + "/" + name).c_str());
}

}  // namespace mhns::driver_stages

using mhns::driver_stages::st_DumpModel;

bool MhwReverse::Execute(double thresholdFilletRadius,
                         mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvatureInfo,
                         mhns::VertexWorkDataManager<int>& areaType, double /*unusedValue*/,
                         unsigned long /*unusedCount*/, std::set<long>& startVertices, double shiftDist,
                         double traceStep, _YX_BODY*& body, bool partialReverseMode, bool calcConnectInfoMode) {
  return kLog.Guarded("MhwReverse::Execute", false, [&] {
    // The stages append to the model and expect it as CalcCurvature left it; what a first run made stays for the
    // host to read, so a second run is refused rather than built on top of it.
    if (m_bExecuted) return kLog.Failed("The driver has already run; a new run needs a new driver.");
    m_bExecuted = true;
    m_settings.m_dThresholdFilletRadius = thresholdFilletRadius;
    PerformanceChecker checker(m_strPerformanceLogPath);
    m_reverseData.SetPartialReverseMode(partialReverseMode);
    m_reverseData.SetCalcConnectInfoMode(calcConnectInfoMode);
    if (partialReverseMode && !calcConnectInfoMode) kLog.Info("*****PARTIAL CREATTION START!!*****");
    m_internalSettings.WriteLog();
    mhns::ReportPassPercent(0);
    {
      const mhns::DebugFileOpen basicInfo("Basic_Info.txt");
      basicInfo.Print("ThresholdFilletRadius(InputParam) = %lf\n", thresholdFilletRadius);
    }

    MhwMultiTriangle& mesh = GetMultiTriangle();
    tbx::TbmTriangleSet* container = mesh.container();
    if (!container) return kLog.Failed(nullptr);
    if (m_settings.m_bExtractSharpEdge && !st_AddSharpEdgeStartPoints(m_reverseData, container, startVertices))
      return false;
    {
      const mhns::DebugFileOpen basicInfo("Basic_Info.txt");
      basicInfo.Print("NumberOfStartVertex = %d\n", static_cast<int>(startVertices.size()));
      const mhns::DebugFileOpen starts("TraceStartPoint.txt");
      if (starts.GetFileP()) {
        for (const long vertex : startVertices) {
          double point[3];
          if (container->GetVertexCoord(vertex, point)) starts.Print("%lf, %lf, %lf\n", point[0], point[1], point[2]);
        }
      }
    }

    // The scratch slots of the tracing live exactly as long as this call.
    RvMakeTrace::SectionLabels sectionLabels(mesh);
    RvMakeTrace::TriangleFlags tracedFlags(mesh);
    RvMakeTrace::TriangleFlags cylinderFlags(mesh);
    RvMakeTrace::AreaIndex areaIndex(mesh);
    if (!sectionLabels.IsAttached() || !tracedFlags.IsAttached() || !cylinderFlags.IsAttached() ||
        !areaIndex.IsAttached())
      return kLog.Failed(nullptr);
    RvMakeTrace::AreaTable areaTable;
    const auto& trace = m_settings.m_adTraceParam;
    const auto& region = m_settings.m_adFilletRegionParam;
    const std::vector<double> traceParams{shiftDist, trace[0], region[0], region[1],
                                          traceStep, trace[1], trace[2],  trace[3],
                                          trace[4],  trace[5], trace[6],  m_settings.m_dThresholdFilletRadius,
                                          region[2]};
    m_reverseData.SetTraceStep(traceStep);
    m_reverseData.SetShiftDist(shiftDist);
    m_reverseData.SetZeroTol(1e-12);

    if (!RvMakeTrace::MakeTrace(m_reverseData, mesh, body, curvatureInfo, sectionLabels, tracedFlags, cylinderFlags,
                                areaIndex, areaType, areaTable, startVertices, traceParams))
      return kLog.Failed(nullptr);
    RvMakeFeature::MakeFillet(m_reverseData, mesh);
    RvMakeFeature::SetFilletVertexBlendFlagToSection(m_reverseData);
    RvMakeFeature::MakeSharedRCurveFilletPairInfo(m_reverseData);
    JudgeFilletOrSharpEdge(m_settings.m_dSharpEdgeRadius);
    MakeCylinderConnectionInfo(curvatureInfo, sectionLabels, cylinderFlags, traceParams);
    mhns::ReportPassPercent(10);
    checker.Check("Extract fillet");

    m_reverseData.SetSectionControlPoint(kSectionControlPoints);
    if (!CalcAndSmoothControlPoint(areaIndex, areaTable)) return kLog.Failed(nullptr);

    if (m_reverseData.IsPartialReverseMode()) {
      std::set<long> fillets, vertexBlends;
      MhwReverseUtil::CollectConnectionInfo(m_reverseData, fillets, vertexBlends);
      MhwReverseUtil::MarkRelatedFilletAndVertexBlend(m_reverseData, fillets, vertexBlends);
      if (!calcConnectInfoMode) {
        std::vector<RvTraceSectionRangeInfo> ranges;
        std::vector<std::pair<bool, bool>> flags;
        std::vector<long> atEnd0, atEnd1;
        m_reverseData.GetConnectInfo(ranges, flags, atEnd0, atEnd1);
        std::vector<std::pair<RvConnectPoint, RvConnectPoint>> points0, points1;
        m_reverseData.GetConnectPointInfo(points0, points1);
        MhwReverseUtil::SetConnectPoint2FilletFace(m_reverseData, atEnd0, atEnd1, points0, points1);
      } else {
        return true;
      }
    }

    const mhns::RvDebugLog debugLog = GetDebugLog();
    MhwBaseSurface::s_bWriteDebugInput = debugLog.IsEnableDebugInput();
    MhwFillet::s_bWriteDebugInput = debugLog.IsEnableDebugInput();
    MhwVertexBlend::s_DebugLevel =
        m_internalSettings.GetIntOption(MhwReverseInternalSettings::VERTEX_BLEND_DEBUG_LEVEL);
    MhwFillet::s_iFilteringID = m_internalSettings.GetIntOption(MhwReverseInternalSettings::FILLET_FILTERING_ID);

    if (m_settings.m_bMakeBrep) {
      double tol[kKernelTolerances.size()] = {};
      yx_GetTol(tol);
      if (!MakeBrep(tol, body)) return kLog.Failed(nullptr);
      if (!ExtractBaseRegion(tol, body)) return kLog.Failed(nullptr);
      mhns::ReportPassPercent(40);
      checker.Check("Make B-rep boundary edge network");
      yx_SetCurrentBody(body);
      st_DumpModel("AfterMakeBrep.wnf");
      if (m_settings.m_bMakeBrepFace && !MakeBrepFace(tol, body, checker)) return kLog.Failed("MakeBrepFace");
      // The face stage already gathers every face into one volume and shell, which is how the body stays.
      MhwReverseUtil::AttachTypeProperty2Face(m_reverseData);
      const long healFlags = m_internalSettings.GetIntOption(MhwReverseInternalSettings::HEAL_AFTER_REVERSE);
      if (m_settings.m_bMakeBrepFace && healFlags != 0) kLog.Warning("The kernel has no healing of a body; skipped.");
      st_DumpModel("Wnf_result.wnf");
    }

    if (body) ZarGeomUtil::SetEdgeColor(body, 0);
    mhns::driver_stages::st_SetFaceColor(m_reverseData);
    mhns::ReportPassPercent(99);
    kLog.Info("MhwReverse::Execute() End");
    return true;
  });
}
