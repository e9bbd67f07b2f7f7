// The sorted ring of vertices and edges round a vertex, an edge or a triangle.

#include <algorithm>
#include <list>

#include "mh_polygon/MhRegionBoundary.h"
#include "mh_polygon/MhSimplex.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kVertexLog("mh_polygon/MhwVertexP");
constexpr mhns::LogSource kEdgeLog("mh_polygon/MhwEdgeP");
constexpr mhns::LogSource kTriangleLog("mh_polygon/MhwTriangleP");
constexpr mhns::LogSource kSimplexLog("mh_polygon/MhSimplex");

/// Appends the boundary of a disc of triangles without the simplices that `isOwn` picks, starting right after those.
template <class Triangles, class IsOwn>
bool st_AppendRing(const mhns::LogSource& log, tbx::TbmTriangleSet* container, const Triangles& triangles, IsOwn isOwn,
                   std::vector<MhSimplex>& ring) {
  std::vector<unsigned long> indices;
  for (const MhwTriangleP& triangle : triangles) indices.push_back(static_cast<unsigned long>(triangle.index()));
  std::list<MhSimplex> boundary;
  if (mhns::g_GetSortedSimplexListOfPartialPolygon(container, indices, boundary) != 0) {
    return log.Failed("g_GetSortedSimplexListOfPartialPolygon");
  }
  const auto firstOwn = std::ranges::find_if(boundary, isOwn);
  std::remove_copy_if(firstOwn, boundary.end(), std::back_inserter(ring), isOwn);
  ring.insert(ring.end(), boundary.begin(), firstOwn);
  return true;
}

}  // namespace

long MhwVertexP::GetSortedFirstRing(tbx::TbmTriangleSet* container, std::vector<std::vector<MhSimplex>>& rings) const {
  rings.clear();
  if (!kVertexLog.Assert(IsValid())) return 1;
  const auto isOwn = [this](const MhSimplex& simplex) {
    return simplex.IsVertex() ? simplex.index() == m_index : MhwEdgeP(m_container, simplex.index()).Contains(*this);
  };
  const auto addRingOf = [&](const auto& fan) {
    std::vector<MhSimplex> ring;
    if (!st_AppendRing(kVertexLog, container, fan, isOwn, ring)) return false;
    rings.push_back(std::move(ring));
    return true;
  };

  if (triangles().empty()) return 0;
  if (!m_container->IsVertexNonManifold(m_index)) return addRingOf(triangles()) ? 0 : 1;
  std::vector<std::set<MhwTriangleP>> fans;
  GetConnectedComponents(fans);
  return std::ranges::all_of(fans, addRingOf) ? 0 : 1;
}

long MhwEdgeP::GetSortedFirstRing(tbx::TbmTriangleSet* container, std::vector<MhSimplex>& ring) const {
  const auto isOwn = [this](const MhSimplex& simplex) { return simplex.IsEdge() && simplex.index() == m_index; };
  return kEdgeLog.Assert(IsValid()) && st_AppendRing(kEdgeLog, container, triangles(), isOwn, ring) ? 0 : 1;
}

long MhwTriangleP::GetSortedFirstRing(tbx::TbmTriangleSet* container, std::vector<MhSimplex>& ring) const {
  const auto none = [](const MhSimplex&) { return false; };
  return kTriangleLog.Assert(IsValid()) && st_AppendRing(kTriangleLog, container, std::array{*this}, none, ring) ? 0
                                                                                                                 : 1;
}

long MhSimplex::GetSortedFirstRing(tbx::TbmTriangleSet* container, std::vector<std::vector<MhSimplex>>& rings) const {
  rings.clear();
  if (IsVertex()) {
    const long code = MhwVertexP(container, m_index).GetSortedFirstRing(container, rings);
    return code == 0 ? 0 : kSimplexLog.Error("MhwVertexP::GetSortedFirstRing");
  }
  std::vector<MhSimplex> ring;
  if (IsEdge()) {
    const long code = MhwEdgeP(container, m_index).GetSortedFirstRing(container, ring);
    if (code != 0) return kSimplexLog.Error("MhwEdgeP::GetSortedFirstRing");
  } else if (IsTriangle()) {
    const long code = MhwTriangleP(container, m_index).GetSortedFirstRing(container, ring);
    if (code != 0) return kSimplexLog.Error("MhwTriangleP::GetSortedFirstRing");
  } else {
    return kSimplexLog.Error("invalid input!");
  }
  rings.push_back(std::move(ring));
  return 0;
}
