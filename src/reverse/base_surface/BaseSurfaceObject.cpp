#include <string>
#include <utility>

#include "mh_util/MhReport.h"
#include "nurbs/Holders.h"
#include "reverse/MhwBaseSurface.h"
#include "reverse/base_surface/BaseSurfaceStages.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");

long s_currentRegionId = -1;

}  // namespace

bool MhwBaseSurface::s_bWriteDebugInput = false;
std::string MhwBaseSurface::s_strDebugLogDir;

namespace mhns::base_surface {

long CurrentRegionId() { return s_currentRegionId; }
void SetCurrentRegionId(long id) { s_currentRegionId = id; }

}  // namespace mhns::base_surface

MhwBaseSurface::MhwBaseSurface(tbx::TbmTriangleSet* mesh, std::vector<std::vector<ZarEdgeSequence>>& loops,
                               long baseRegionId, const std::vector<_fw_vec>& branchCuts,
                               const std::vector<_fw_vec>& filletCorners, double averageEdgeLength,
                               double radiusToCalcCurvature, double curvatureParam, long iCurvatureParam,
                               double radiusFactor, bool calcAverageRadius, bool sharpEdgeConstraint,
                               bool detectConstraint, bool allowFailedPatch, bool keepBoundaryEdge,
                               const SurfaceTypeFlags& flags, double analyticTol, double acceptableErrorRatio,
                               bool surfaceOnly)
    : m_vvzZarEdgeSequence(loops),
      m_iCuttingMode(1),
      m_pWDMT(mesh),
      m_iBaseRegionId(static_cast<std::int32_t>(baseRegionId)),
      m_vzBranchCut(branchCuts),
      m_vzFilletCorner(filletCorners),
      m_dAverageEdgeLength(averageEdgeLength),
      m_dRadiusToCalcCurvature(radiusToCalcCurvature),
      m_dCurvatureParam(curvatureParam),
      m_iCurvatureParam(static_cast<std::int32_t>(iCurvatureParam)),
      m_dRadiusFactor(radiusFactor),
      m_bCalcAverageRadius(calcAverageRadius),
      m_bSharpEdgeConstraint(sharpEdgeConstraint),
      m_bDetectConstraint(detectConstraint),
      m_bAllowFailedPatch(allowFailedPatch),
      m_bKeepBoundaryEdge(keepBoundaryEdge),
      m_bSurfaceOnly(surfaceOnly),
      m_zSurfaceTypeFlags(flags),
      m_dAnalyticTol(analyticTol),
      m_dAcceptableErrorRatio(acceptableErrorRatio) {}

MhwBaseSurface::MhwBaseSurface() = default;

// The surface of surface-only mode is the object's own: nothing else can reach it.
MhwBaseSurface::~MhwBaseSurface() { const tbx::TbmAutoNfSurfPtr surface(m_pSurface); }

void MhwBaseSurface::SetSegmentForDebug(const std::vector<std::vector<_fw_vec>>& segments,
                                        const std::vector<int>& ids) {
  m_vvzSegmentForDebug = segments;
  m_viSegmentIdForDebug = ids;
}

void MhwBaseSurface::SetCrossForDebug(double size, const std::vector<std::vector<_fw_vec>>& crosses,
                                      const std::vector<int>& ids) {
  m_dCrossSizeForDebug = size;
  m_vvzCrossForDebug = crosses;
  m_viCrossIdForDebug = ids;
}

void MhwBaseSurface::SetPointForDebug(const std::vector<std::vector<_fw_vec>>& points, const std::vector<int>& ids) {
  m_vvzPointForDebug = points;
  m_viPointIdForDebug = ids;
}

void MhwBaseSurface::GetSegmentForDebug(std::vector<std::vector<_fw_vec>>& segments, std::vector<int>& ids) {
  std::swap(m_vvzSegmentForDebug, segments);
  std::swap(m_viSegmentIdForDebug, ids);
}

void MhwBaseSurface::GetCrossForDebug(double* size, std::vector<std::vector<_fw_vec>>& crosses, std::vector<int>& ids) {
  if (size) *size = m_dCrossSizeForDebug;
  std::swap(m_vvzCrossForDebug, crosses);
  std::swap(m_viCrossIdForDebug, ids);
}

void MhwBaseSurface::GetPointForDebug(std::vector<std::vector<_fw_vec>>& points, std::vector<int>& ids) {
  std::swap(m_vvzPointForDebug, points);
  std::swap(m_viPointIdForDebug, ids);
}

void MhwBaseSurface::SetCreatedZarFaces(const std::vector<_YX_FACE*>& faces, std::uint64_t failedCount) {
  m_vpCreatedZarFace = faces;
  m_nFailedFace = failedCount;
}

void MhwBaseSurface::WriteResultLog() const {
  const std::string line = "MhwBaseSurface(" + std::to_string(m_iBaseRegionId) + "): CreatedFace(" +
                           std::to_string(m_vpCreatedZarFace.size()) + "), FailedFace(" +
                           std::to_string(m_nFailedFace) + ")";
  kLog.Info(line.c_str());
}
