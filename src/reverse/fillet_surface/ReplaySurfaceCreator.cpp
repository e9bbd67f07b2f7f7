// The surface maker of a replayed capture.

#include "reverse/fillet_surface/ReplaySurfaceCreator.h"

#include <utility>

#include "kernel/Tolerance.h"
#include "nurbs/Holders.h"
#include "reverse/fillet_surface/SectionSteps.h"

namespace mhns::fillet {

namespace {

const LogSource& kLog = kSectionSurfaceLog;

constexpr double kDefaultGapTolerance = 0.01;

}  // namespace

FilletSurfaceCreatorBySection::FilletSurfaceCreatorBySection(const double* tolerances, double traceStep,
                                                             double averageWidth, std::vector<SectionInfo> sections,
                                                             const RvCreateFillet::RTermBoundaryInfo* rimRecords,
                                                             const RvCreateFillet::FTermBoundaryInfo* frontRecords,
                                                             std::optional<NoisyScanInput> noisy)
    : m_pdTol(tolerances),
      m_dTraceStep(traceStep),
      m_dAverageWidth(averageWidth),
      m_vzSectionInfo(std::move(sections)),
      m_noisy(std::move(noisy)) {
  if (m_noisy) m_dRefitTolerance = m_noisy->refitTolerance;
  for (int side = 0; side < 2; ++side) {
    m_azSideEdge[side] = rimRecords[side].zZarEdgeSequence;
    for (const RvCreateFillet::BoundaryEdgeType type : rimRecords[side].veBoundaryEdgeType) {
      m_avbIsBorderEdge[side].push_back(type == RvCreateFillet::BoundaryEdgeType_Border);
    }
    m_azFTermEdge[side] = frontRecords[side].zZarEdgeSequence;
  }
}

_nf_surf* FilletSurfaceCreatorBySection::OnCreateNbf() {
  double dTol = kDefaultGapTolerance;
  MH_CHECKED(yx_GetTolByIndex, YX_MODEL_TOL_GAP, &dTol);
  tbx::TbmAutoNfSurfPtr surface;
  const ScopedNoisyScan scan(m_noisy ? &*m_noisy : nullptr);
  MH_CHECKED(st_CreateFilletSurfaceBySectionInfo, m_pdTol, dTol, m_dTraceStep, m_dAverageWidth, m_vzSectionInfo,
             m_azSideEdge, m_avbIsBorderEdge, m_azFTermEdge, surface.Out(), &m_bFitSurfaceToEdges,
             m_noisy ? m_noisy->roundRadius : 0.0);
  return surface.Detach();
}

}  // namespace mhns::fillet
