// Folded areas: the surroundings of edges at which the surface turns back on itself.

#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/quality/Defects.h"
#include "mh_polygon/quality/Records.h"

using namespace mhns::quality;

namespace {

/// Adds the triangles at both ends of the edge, and `rings` - 1 more rings round them.
void st_CollectSurroundings(const MhwEdgeP& edge, int rings, std::set<int>& area) {
  std::vector<tbx::TbmIndex> farther;
  for (const MhwVertexP end : edge.vertices()) {
    for (const MhwTriangleP triangle : end.triangles()) {
      area.insert(triangle.index());
      if (rings <= 1 || !edge.container()->GetNeighborTriangleN(triangle.index(), farther, rings - 1)) continue;
      for (const tbx::TbmIndex index : farther) area.insert(static_cast<int>(index));
    }
  }
}

}  // namespace

int MhPDQ::DetectFoldedArea() { return CheckFoldedArea(false, {}, 1, m_errors.foldedAreaErrors); }

int MhPDQ::CheckFoldedArea(bool onlyGiven, const std::vector<int>& triangles, int rings,
                           std::list<MhErrorFoldedArea*>& found) const {
  tbx::TbmTriangleSet* container = m_mesh.container();
  const double cosine = SharpCosine(m_settings.foldedAreaThreshold);
  std::set<int> folded;
  const auto examine = [&](const MhwEdgeP& edge) {
    if (st_IsSharpEdge(edge, cosine, false)) st_CollectSurroundings(edge, rings, folded);
  };
  if (onlyGiven) {
    std::vector<int> vertices, edges;
    mhns::g_CollectVertexAndEdge(container, triangles, vertices, edges);
    for (const int edge : edges) examine(m_mesh.edge(edge));
  } else {
    for (const MhwEdgeP edge : m_mesh.edges()) examine(edge);
  }

  std::vector<std::vector<int>> areas;
  mhns::g_GroupingPolygon(container, {folded.begin(), folded.end()}, areas);
  for (std::vector<int>& area : areas) AppendError(found, MhErrorFoldedArea(container, std::move(area)));
  return 0;
}
