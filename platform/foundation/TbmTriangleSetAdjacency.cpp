// The adjacency lists of the mesh container, and its view as a set of polygons.
#include <algorithm>
#include <initializer_list>

#include "foundation/TbmTriangleSet.h"

namespace tbx {
namespace {

template <class Range>
bool st_List(bool alive, const Range& range, std::vector<TbmIndex>& list) {
  if (!alive) return false;
  list.resize(range.size());
  std::copy(range.begin(), range.end(), list.begin());
  return true;
}

template <class Range>
std::size_t st_ListUpTo(const Range& range, std::size_t capacity, TbmIndex* list) {
  if (list) std::copy_n(range.begin(), std::min(capacity, range.size()), list);
  return range.size();
}

/// Sorts `items` and keeps one of each that the sorted list `known` lacks, which then gains them.
void st_KeepNew(std::vector<int>& items, std::vector<int>& known) {
  std::ranges::sort(items);
  items.erase(std::unique(items.begin(), items.end()), items.end());
  std::erase_if(items, [&](int item) { return std::ranges::binary_search(known, item); });
  const auto added = known.insert(known.end(), items.begin(), items.end());
  std::inplace_merge(known.begin(), added, known.end());
}

/// The number of triangles in the fan that holds `corner`. No edge at its vertex may have more than two triangles.
std::size_t st_CountFan(const TbmTriangleSet& mesh, TbmTrianglePlace corner) {
  const int vertex = mesh.Corners(corner.triangle)[corner.k];
  std::size_t count = 1;
  for (const int firstSide : {corner.k, (corner.k + 2) % 3}) {
    TbmTrianglePlace side = mesh.OppositeSide(corner.triangle, firstSide);
    for (; side.triangle >= 0; ++count) {
      if (side.triangle == corner.triangle) return count;
      // The neighbour may wind either way, so its other side at the vertex lies before or after this one.
      const bool startsAtVertex = mesh.Corners(side.triangle)[side.k] == vertex;
      side = mesh.OppositeSide(side.triangle, (side.k + (startsAtVertex ? 2 : 1)) % 3);
    }
  }
  return count;
}

}  // namespace

bool TbmTriangleSet::GetAllTriangleFromVertex(TbmIndex vertex, std::vector<TbmIndex>& triangles) const {
  return st_List(IsValidVertex(vertex), TrianglesOfVertex(vertex), triangles);
}

bool TbmTriangleSet::GetAllTriangleFromEdge(TbmIndex edge, std::vector<TbmIndex>& triangles) const {
  return st_List(IsValidEdge(edge), TrianglesOfEdge(edge), triangles);
}

bool TbmTriangleSet::GetAllEdgeFromVertex(TbmIndex vertex, std::vector<TbmIndex>& edges) const {
  return st_List(IsValidVertex(vertex), EdgesOfVertex(vertex), edges);
}

bool TbmTriangleSet::GetAllEdgeAndTriangleFromVertex(TbmIndex vertex, std::vector<TbmIndex>& edges,
                                                     std::vector<TbmIndex>* triangles) const {
  return GetAllEdgeFromVertex(vertex, edges) && (!triangles || GetAllTriangleFromVertex(vertex, *triangles));
}

bool TbmTriangleSet::GetNeighborTriangle(TbmIndex triangle, std::vector<TbmIndex>& neighbors) const {
  if (!IsValidTriangle(triangle)) return false;
  neighbors.clear();
  for (int k = 0; k < 3; ++k) {
    const int apex = m_corners[triangle][(k + 2) % 3];
    for (const auto [other, otherSide] : SidesOfEdge(m_sideEdges[triangle][k])) {
      // Only a triangle on the same three vertices shares more than one edge; the first side has listed it.
      if (other != triangle && (k == 0 || m_corners[other][(otherSide + 2) % 3] != apex)) neighbors.push_back(other);
    }
  }
  return true;
}

bool TbmTriangleSet::GetNeighborTriangleN(TbmIndex triangle, std::vector<TbmIndex>& neighbors, long rings) const {
  if (!IsValidTriangle(triangle)) return false;
  neighbors.clear();
  if (rings == 1) {
    // The common case needs no record of what was reached: the triangles at the corners, each once, in order.
    for (const int corner : m_corners[triangle]) {
      for (const int other : TrianglesOfVertex(corner)) {
        if (other != triangle) neighbors.push_back(other);
      }
    }
    std::ranges::sort(neighbors);
    neighbors.erase(std::unique(neighbors.begin(), neighbors.end()), neighbors.end());
    return true;
  }
  std::vector<int> ring{static_cast<int>(triangle)};
  std::vector<int> knownTriangles = ring;
  std::vector<int> rim;
  std::vector<int> knownVertices;
  for (long step = 0; step < rings && !ring.empty(); ++step) {
    rim.clear();
    for (const int inner : ring) rim.insert(rim.end(), m_corners[inner].begin(), m_corners[inner].end());
    st_KeepNew(rim, knownVertices);

    ring.clear();
    for (const int vertex : rim) {
      for (const int outer : TrianglesOfVertex(vertex)) ring.push_back(outer);
    }
    st_KeepNew(ring, knownTriangles);
    neighbors.insert(neighbors.end(), ring.begin(), ring.end());
  }
  return true;
}

bool TbmTriangleSet::IsVertexNonManifold(TbmIndex vertex) const {
  const PlaceRange corners = CornersOfVertex(vertex);
  if (corners.empty()) return false;
  for (const int edge : EdgesOfVertex(vertex)) {
    if (IsEdgeNonManifold(edge)) return true;
  }
  return st_CountFan(*this, corners.front()) != corners.size();
}

std::size_t TbmTriangleSet::GetAllVertexIndex(std::size_t capacity, TbmIndex* vertices) const {
  return st_ListUpTo(Vertices(), capacity, vertices);
}

std::size_t TbmTriangleSet::GetAllPolygonIndex(std::size_t capacity, TbmIndex* polygons) const {
  return st_ListUpTo(Triangles(), capacity, polygons);
}

std::size_t TbmTriangleSet::GetAllLoopIndexInPolygon(TbmIndex polygon, std::size_t capacity, TbmIndex* loops) const {
  return IsValidTriangle(polygon) ? st_ListUpTo(std::array{polygon}, capacity, loops) : 0;
}

std::size_t TbmTriangleSet::GetAllTVertexIndexInLoop(TbmIndex loop, std::size_t capacity, TbmIndex* corners) const {
  return IsValidTriangle(loop) ? st_ListUpTo(std::array{3 * loop, 3 * loop + 1, 3 * loop + 2}, capacity, corners) : 0;
}

TbmIndex TbmTriangleSet::GetTVertexVertexIndex(TbmIndex corner) const {
  return corner >= 0 && IsValidTriangle(corner / 3) ? m_corners[corner / 3][corner % 3] : -1;
}

}  // namespace tbx
