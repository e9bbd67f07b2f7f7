// The stages of the general path and of the seam division that the builder calls but that are not in this room yet.
// Each reports that it cannot run, so that the builder fails the region cleanly; they are replaced as they land.

#include "kernel/Attributes.h"
#include "mh_util/MhReport.h"
#include "reverse/base_surface/BaseSurfaceStages.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");

}  // namespace

namespace mhns::base_surface {

void ReleaseFreeEdgeMap(MapZarEdgeToPolygonFreeEdge& map) {
  for (const auto& [group, vertices] : map.m_mapBodyGroupToVertexIds) {
    _YX_ATTR* attribute = group;
    yx_delatr(&attribute);
  }
  map.m_mapBodyGroupToVertexIds.clear();
  map.m_bAssigned = false;
}

long DivideLoopsBySeam(const double*, double, tbx::TbmTriangleSet*, std::vector<std::vector<ZarEdgeSequence>>&,
                       std::vector<ZarEdgeSequence>&, const _nf_surf*, const _nw_curv*, const std::vector<_fw_vec>&,
                       bool* divided) {
  if (divided) *divided = false;
  return kLog.Error("exceptional case at st_DivideLoopsByCurve", 99);
}

}  // namespace mhns::base_surface

long MhwBaseSurface::CreateMultiSurfaceByCrossField(tbx::TbmTriangleSet*,
                                                    const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>&,
                                                    const std::vector<_nw_curv*>&, const std::set<int>&,
                                                    std::vector<std::vector<ZarEdgeSequence>>&,
                                                    const std::vector<_fw_vec>&, MapZarEdgeToPolygonFreeEdge&,
                                                    std::vector<_YX_FACE*>&, std::uint64_t* failedCount) {
  if (failedCount) *failedCount = 0;
  return kLog.Error("exceptional case at MhwBaseSurface::CreateMultiSurfaceByCrossField", 1);
}
