#include "support/SiteGrid.h"

#include <array>
#include <cmath>

#include "kernel/Bodies.h"
#include "kernel/Brep.h"
#include "kernel/Tolerance.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

namespace mhtest {

namespace {

/// Sites are this many cells apart, so that the edges of two sites never meet.
constexpr int kSiteSpacing = 2 * SiteGrid::kArm + 3;

const tbx::TbmTriangleSet& st_Grid() {
  static const tbx::TbmTriangleSet grid = MeshOf(Grid(SiteGrid::kSide, SiteGrid::kSide));
  return grid;
}

_YX_BODY* st_NewCurrentBody() {
  yx_clrall();
  _YX_BODY* body = nullptr;
  yx_addbdy(1, -1, -1, &body);
  return body;
}

}  // namespace

SiteGrid::SiteGrid(long siteCount)
    : m_body(st_NewCurrentBody()),
      m_container(st_Grid()),
      m_mesh(m_container),
      m_model(m_mesh, true),
      m_sitesPerRow(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(siteCount))))) {
  m_model.CalcAverageEdgeLength();
}

int SiteGrid::Column(long site) const { return kArm + 1 + static_cast<int>(site % m_sitesPerRow) * kSiteSpacing; }

int SiteGrid::Row(long site) const { return kArm + 1 + static_cast<int>(site / m_sitesPerRow) * kSiteSpacing; }

MhwPolyline SiteGrid::Path(int column, int row, int dColumn, int dRow, int from, int to) const {
  MhwPolyline polyline;
  for (int k = from; k <= to; ++k) {
    polyline.PushBack(MhwPolygonPoint(m_mesh.vertex((row + k * dRow) * (kSide + 1) + column + k * dColumn)));
  }
  return polyline;
}

long SiteGrid::AddEdge(const MhwPolyline& polyline, bool withMaintenance) {
  const std::array<double, 3> tolerances = kKernelTolerances;
  const long none[2] = {-1, -1};
  const RvBoundaryVertex::Type types[2] = {RvBoundaryVertex::Type_Divided, RvBoundaryVertex::Type_Divided};
  const MhwReverseDataDef::RegionType regions[2] = {MhwReverseDataDef::RegionType_NotDefined,
                                                    MhwReverseDataDef::RegionType_NotDefined};
  long edgeId = -1;
  long vertices[2];
  m_model.CreateBoundaryEdgeFromPolyline(tolerances.data(), polyline, 0, MhwReverseData::BoundaryEdge::Rterminal, -1,
                                         none, types, regions, none, edgeId, vertices, withMaintenance, false, false,
                                         false);
  return edgeId;
}

}  // namespace mhtest
