// The elements round a vertex, in order and in groups.

#include <unordered_set>

#include "mh_polygon/MhwVertexP.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwVertexP");

using Fans = std::vector<std::set<MhwTriangleP>>;

/// The two sides of a triangle that meet at one of its corners: the one that leaves it, then the one that arrives.
std::array<MhwEdgeP, 2> st_SidesAt(const MhwVertexP& corner, const MhwTriangleP& triangle) {
  const int position = triangle.CornerOf(corner);
  const std::array<MhwEdgeP, 3> sides = triangle.edges();
  return {sides[position], sides[(position + 2) % 3]};
}

/// A walk covers a whole open fan only if it starts at a free edge.
MhwEdgeP st_FirstEdgeOfFan(const MhwVertexP& vertex) {
  for (const MhwEdgeP edge : vertex.edges()) {
    if (edge.IsFree()) return edge;
  }
  return vertex.edges().front();
}

/// Walks from an edge at the vertex through one of its triangles and on, until the fan closes or ends. `visit` gets
/// each edge with the triangle that follows it, which is empty after the last edge of an open fan.
template <class Visit>
bool st_WalkFan(const MhwVertexP& vertex, const MhwEdgeP& start, MhwTriangleP triangle, Visit&& visit) {
  MhwEdgeP edge = start;
  do {
    visit(edge, triangle);
    if (!triangle) break;
    const auto [leaving, arriving] = st_SidesAt(vertex, triangle);
    edge = edge == leaving ? arriving : leaving;
    if (!kLog.Assert(!edge.IsComplex())) return false;
    triangle = edge.OtherTriangle(triangle);
  } while (edge != start);
  return true;
}

/// Splits the triangles of a vertex into the groups that hang together across the edges that `connects` accepts.
class FanCollector {
 public:
  using EdgeTest = bool (*)(const MhwEdgeP&);

  FanCollector(const MhwVertexP& vertex, EdgeTest connects, Fans& fans)
      : m_vertex(vertex), m_connects(connects), m_fans(fans) {}

  /// Appends the group of the triangle, unless it has been found already.
  void AddFanOf(const MhwTriangleP& seed) {
    if (!m_reached.insert(seed).second) return;
    std::set<MhwTriangleP>& fan = m_fans.emplace_back();
    m_pending.push_back(seed);
    while (!m_pending.empty()) {
      const MhwTriangleP triangle = m_pending.back();
      m_pending.pop_back();
      fan.insert(triangle);
      for (const MhwEdgeP& side : st_SidesAt(m_vertex, triangle)) Cross(side);
    }
  }

 private:
  void Cross(const MhwEdgeP& edge) {
    // Listing a complex edge once for each of its triangles would be quadratic.
    if (!m_connects(edge) || (edge.IsComplex() && !m_crossedComplexEdges.insert(edge).second)) return;
    for (const MhwTriangleP triangle : edge.triangles()) {
      if (m_reached.insert(triangle).second) m_pending.push_back(triangle);
    }
  }

  MhwVertexP m_vertex;
  EdgeTest m_connects;
  Fans& m_fans;
  std::unordered_set<MhwTriangleP> m_reached;
  std::unordered_set<MhwEdgeP> m_crossedComplexEdges;
  std::vector<MhwTriangleP> m_pending;
};

}  // namespace

bool MhwVertexP::GetEdgesInOrder(std::vector<MhwEdgeP>& edges, const MhwHalfEdgeP* start) const {
  edges.clear();
  if (!kLog.Assert(IsValid())) return false;
  if (start && (start->IsNull() || !start->GetEdge().Contains(*this))) return false;

  const MhwEdgeP first = start ? start->GetEdge() : st_FirstEdgeOfFan(*this);
  if (!kLog.Assert(first.IsValid())) return false;
  edges.reserve(GetNumberOfEdge());
  return st_WalkFan(*this, first, start ? start->GetTriangle() : first.triangles().front(),
                    [&](const MhwEdgeP& edge, const MhwTriangleP&) { edges.push_back(edge); });
}

bool MhwVertexP::GetTrianglesInOrder(std::vector<MhwTriangleP>& triangles) const {
  triangles.clear();
  const MhwEdgeP first = st_FirstEdgeOfFan(*this);
  if (!kLog.Assert(first.IsValid())) return false;
  triangles.reserve(GetNumberOfTriangle());
  return st_WalkFan(*this, first, first.triangles().front(), [&](const MhwEdgeP&, const MhwTriangleP& triangle) {
    if (triangle) triangles.push_back(triangle);
  });
}

long MhwVertexP::CollectBoundaryVtx(std::vector<int>& neighbours, std::vector<bool>& isPositive) const {
  kLog.Assert(IsValid());
  for (const MhwEdgeP edge : edges()) {
    if (!edge.IsFree()) continue;
    const int neighbour = edge.GetAnotherVertex(*this).index();
    bool follows = false;
    if (edge.IsBoundaryVtxPairPositiveDir(m_index, neighbour, follows) != 0) {
      return kLog.Error("MhwEdgeP::IsBoundaryVtxPairPositiveDir");
    }
    neighbours.push_back(neighbour);
    isPositive.push_back(follows);
  }
  return 0;
}

long MhwVertexP::CollectBoundaryVtxOnlyPositive(std::vector<int>& neighbours) const {
  std::vector<int> all;
  std::vector<bool> isPositive;
  if (CollectBoundaryVtx(all, isPositive) != 0) return kLog.Error("MhwVertexP::CollectBoundaryVtx");
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (isPositive[i]) neighbours.push_back(all[i]);
  }
  return 0;
}

bool MhwVertexP::GetConnectedComponents(Fans& fans) const {
  fans.clear();
  if (!kLog.Assert(IsValid())) return false;
  FanCollector collector(
      *this, [](const MhwEdgeP&) { return true; }, fans);
  for (const MhwEdgeP edge : edges()) collector.AddFanOf(edge.triangles().front());
  // The repairs let the first fan keep the vertex, so this order shows in their results.
  if (fans.size() > 1) fans.front().swap(fans.back());
  return true;
}

bool MhwVertexP::GetConnectedComponentsByNormalEdges(Fans& fans) const {
  fans.clear();
  if (!kLog.Assert(IsValid())) return false;
  FanCollector collector(
      *this, [](const MhwEdgeP& edge) { return edge.IsInnerNormal() && !edge.IsInconsistentNormalEdge(); }, fans);
  for (const MhwTriangleP triangle : triangles()) collector.AddFanOf(triangle);
  return true;
}

bool MhwVertexP::GetConnectedComponentsByConsistentNormalEdges(Fans& fans) const {
  return GetConnectedComponentsByNormalEdges(fans);
}

bool MhwVertexP::IsNonManifold() const {
  if (!kLog.Assert(IsValid()) || !m_container->IsVertexNonManifold(m_index)) return false;
  Fans fans;
  GetConnectedComponents(fans);
  return fans.size() > 1;
}
