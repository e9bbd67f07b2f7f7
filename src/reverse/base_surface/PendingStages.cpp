// The stages of the general path and of the seam division that the builder calls but that are not in this room yet.
// Each reports that it cannot run, so that the builder fails the region cleanly; they are replaced as they land.

#include "kernel/Attributes.h"
#include "mh_util/MhReport.h"
#include "reverse/base_surface/BasePatches.h"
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

long DetectBaseRegionCuttingLine(const double*, double, tbx::TbmTriangleSet*,
                                 const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>&, std::int32_t, bool,
                                 const std::vector<_fw_vec>&, const std::vector<_nw_curv*>&,
                                 std::vector<st_BoundaryConstraint>&) {
  return kLog.Error("exceptional case at st_DetectBaseRegionCuttingLine", 99);
}

}  // namespace mhns::base_surface
