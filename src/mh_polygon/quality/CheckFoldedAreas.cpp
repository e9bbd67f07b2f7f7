// Folded areas: the surroundings of edges at which the surface turns back on itself.

#include <cstdint>

#include "foundation/TbuParallelFor.h"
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
  std::vector<int> vertices, edges;
  if (onlyGiven) {
    mhns::g_CollectVertexAndEdge(container, triangles, vertices, edges);
  } else {
    edges.assign(container->Edges().begin(), container->Edges().end());
  }
  // The edges are tested on all cores; the surroundings of the sharp ones are gathered in their order after.
  std::vector<std::uint8_t> isSharp(edges.size());
  tbx::ParallelFor(edges.size(),
                   [&](std::size_t i) { isSharp[i] = st_IsSharpEdge(m_mesh.edge(edges[i]), cosine, false); });
  std::set<int> folded;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (isSharp[i]) st_CollectSurroundings(m_mesh.edge(edges[i]), rings, folded);
  }

  std::vector<std::vector<int>> areas;
  mhns::g_GroupingPolygon(container, {folded.begin(), folded.end()}, areas);
  for (std::vector<int>& area : areas) AppendError(found, MhErrorFoldedArea(container, std::move(area)));
  return 0;
}
