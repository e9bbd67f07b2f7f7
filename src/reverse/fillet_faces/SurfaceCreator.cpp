// The makers of a fillet's surface: the template that every maker follows, and the maker of the reverse pipeline,
// which chooses how the surface is made.

#include <algorithm>

#include "mh_util/MhReport.h"
#include "nurbs/Holders.h"
#include "reverse/MhFillingSurfaceCreator.h"
#include "reverse/RvCreateFillet.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/fillet_surface/SectionSurface.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateFillet");

/// On a scan measured as noisy, the refit of a fillet's face to its edges aims within this many times the scan's own
/// error (its noise share times the mean edge). The rims of such a scan wander about the surface skinned through the
/// sections by up to four times that error, and a refit within the model's gap tolerance bent the surface after
/// them: the radius across a noisy R 14 bend ran from 11 to 15.
constexpr double kRefitScanErrors = 4.0;

}  // namespace

RvCreateFillet::FilletSurfaceCreator::~FilletSurfaceCreator() = default;

_nf_surf* RvCreateFillet::FilletSurfaceCreator::CreateNbf() {
  return kLog.Guarded("FilletSurfaceCreator::CreateNbf", static_cast<_nf_surf*>(nullptr), [&] {
    OnInitializeOutput();
    return OnCreateNbf();
  });
}

void RvCreateFillet::FilletSurfaceCreator::OnInitializeOutput() { m_bFitSurfaceToEdges = false; }

RvCreateFillet::DefaultFilletSurfaceCreator::DefaultFilletSurfaceCreator(
    const double* tolerances, const MhwReverseData& data, int method, bool writeDebugInput, const MhwFillet& fillet,
    const RTermBoundaryInfo* rTerminals, const FTermBoundaryInfo* fTerminals, const std::set<_YX_EDGE*>& borderEdges,
    tbx::TbmTriangleSet* mesh)
    : DefaultFilletSurfaceCreator(tolerances, data, method, writeDebugInput, fillet, rTerminals, fTerminals,
                                  MhwReverseData::ZarEdgeSet(borderEdges.begin(), borderEdges.end()), mesh) {}

RvCreateFillet::DefaultFilletSurfaceCreator::DefaultFilletSurfaceCreator(
    const double* tolerances, const MhwReverseData& data, int method, bool writeDebugInput, const MhwFillet& fillet,
    const RTermBoundaryInfo* rTerminals, const FTermBoundaryInfo* fTerminals,
    const MhwReverseData::ZarEdgeSet& borderEdges, tbx::TbmTriangleSet* mesh)
    : m_pdTol(tolerances),
      m_dTraceStep(data.GetTraceStep()),
      m_iSectionControlPoint(data.GetSectionControlPoint()),
      m_iMethod(method),
      m_bWriteDebugInput(writeDebugInput),
      m_bNoisyScan(data.IsNoisyScan()),
      m_lFilletID(fillet.GetID()),
      m_azRTermBoundary(rTerminals),
      m_azFTermBoundary(fTerminals),
      m_sBorderEdge(borderEdges),
      m_pzTriangleSet(mesh) {
  const long traceId = fillet.GetTraceID();
  if (traceId < 0 || traceId >= static_cast<long>(data.GetTraceArray().size())) {
    kLog.Throw("invalid trace id");
  }
  m_vzSection = MakeSectionArray(data.GetTrace(static_cast<int>(traceId)), fillet.GetSectionIDInTrace());
  m_zFilletInfo = MakeFilletInfo(data, fillet);
  const std::vector<EdgeIDPair> rims[2] = {fillet.GetRTerminalEdgeIDPairArray(0),
                                           fillet.GetRTerminalEdgeIDPairArray(1)};
  m_zBoundaryVertexInfo = MakeBoundaryVertexInfo(data, rims);
  if (data.IsNoisyScan()) {
    m_dRefitTolerance = kRefitScanErrors * data.GetScanNoise() * data.GetAverageEdgeLength();
    if (const std::vector<MhwReverseData::Section> round = MakeSectionArrayAcrossSeam(data, fillet); !round.empty()) {
      m_dRoundRadius = mhns::fillet::st_GetRoundTracedRadius(tolerances, round);
    }
  }
}

RvCreateFillet::DefaultFilletSurfaceCreator::~DefaultFilletSurfaceCreator() = default;

void RvCreateFillet::DefaultFilletSurfaceCreator::OnInitializeOutput() {
  FilletSurfaceCreator::OnInitializeOutput();
  for (int terminal = 0; terminal < 2; ++terminal) {
    for (int side = 0; side < 2; ++side) {
      m_abConnectPointSet[terminal][side] = false;
      std::fill_n(m_adConnectPoint[terminal][side], 3, 0.0);
    }
  }
}

_nf_surf* RvCreateFillet::DefaultFilletSurfaceCreator::OnCreateNbf() {
  const ZarEdgeSequence sides[2] = {m_azRTermBoundary[0].zZarEdgeSequence, m_azRTermBoundary[1].zZarEdgeSequence};
  EdgeUseList uses[2];
  for (int side = 0; side < 2; ++side) {
    for (const ZarEdgeDir& edge : sides[side]) uses[side].emplace_back(edge, true);
  }

  tbx::TbmAutoNfSurfPtr surface;
  switch (m_iMethod) {
    case kByFourSidedFilling: {
      // The loop of the face: side 1, terminal 1 backwards, side 0 backwards, terminal 0.
      ZarEdgeSequence loop[4] = {sides[1], m_azFTermBoundary[1].zZarEdgeSequence, sides[0],
                                 m_azFTermBoundary[0].zZarEdgeSequence};
      loop[1].Reverse();
      loop[2].Reverse();
      int count = 4;
      tbx::TbmAutoNurbsArray<_nw_curv> curves(&count);
      curves.Alloc(count);
      for (int i = 0; i < count; ++i) {
        if (ZarGeomUtil::ExtractCurveForEdgeSequence(m_pdTol, loop[i], &curves[i]) != 0) {
          kLog.Failed("ZarGeomUtil::ExtractCurveForEdgeSequence");
          return nullptr;
        }
      }
      const GR_DIR directions[4] = {YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD};
      if (const long code = MhFillingSurfaceCreator::CalcSurfaceFrom4CrvAndPolygon(
              m_pdTol, 0.01, 0.001, -1.0, -1.0, m_pzTriangleSet, curves.Get(), directions, surface.Out(), false, "")) {
        kLog.FailedWith(code, "MhFillingSurfaceCreator::CalcSurfaceFrom4CrvAndPolygon");
        return nullptr;
      }
      break;
    }
    case kBySideEdges:
      if (const long code = CreateSurface(sides[0], sides[1], m_pzTriangleSet, surface.Out())) {
        kLog.FailedWith(code, "CreateSurface");
        return nullptr;
      }
      break;
    case kBySections: {
      std::vector<bool> borderFlags[2];
      for (int side = 0; side < 2; ++side) {
        for (const BoundaryEdgeType type : m_azRTermBoundary[side].veBoundaryEdgeType) {
          borderFlags[side].push_back(type == BoundaryEdgeType_Border);
        }
      }
      const ZarEdgeSequence fronts[2] = {m_azFTermBoundary[0].zZarEdgeSequence, m_azFTermBoundary[1].zZarEdgeSequence};
      const mhns::fillet::ScopedNoisyScan noisy(m_bNoisyScan, m_pzTriangleSet);
      if (const long code = CreateSurfaceByArc(
              m_dTraceStep, m_bWriteDebugInput, m_lFilletID, m_vzSection, m_zFilletInfo, sides, borderFlags, fronts,
              m_pzTriangleSet, m_dRoundRadius, m_dRefitTolerance, surface.Out(), &m_bFitSurfaceToEdges)) {
        kLog.FailedWith(code, "CreateSurfaceByArc");
        m_bFitSurfaceToEdges = true;
        if (!CreateSurfaceByPassPoints(m_dTraceStep, m_iSectionControlPoint, m_lFilletID, m_vzSection, m_zFilletInfo,
                                       m_zBoundaryVertexInfo, uses[0], uses[1], sides, m_sBorderEdge, surface.Out(),
                                       m_abConnectPointSet, m_adConnectPoint)) {
          kLog.Failed("CreateSurfaceByPassPoints");
          return nullptr;
        }
      }
      break;
    }
    default: kLog.Failed("unknown fillet surface method"); return nullptr;
  }
  return surface.Detach();
}
