#include "mh_polygon/quality/Holes.h"

#include <algorithm>

namespace mhns::quality {

std::optional<EdgeLoop> OrderAsLoop(const std::set<MhwEdgeP>& edges, int firstEnd) {
  if (edges.empty()) return std::nullopt;
  EdgeLoop loop;
  MhwEdgeP edge = *edges.begin();
  MhwVertexP joint = edge.vertices()[firstEnd];
  do {
    loop.edges.push_back(edge);
    loop.vertices.push_back(joint);
    MhwEdgeP next;
    for (const MhwEdgeP candidate : joint.edges()) {
      if (candidate == edge || !edges.contains(candidate)) continue;
      if (next) return std::nullopt;
      next = candidate;
    }
    if (!next) return std::nullopt;
    edge = next;
    joint = edge.GetAnotherVertex(joint);
  } while (edge != loop.edges.front());
  if (loop.edges.size() != edges.size()) return std::nullopt;
  return loop;
}

MhwVertexP ScratchHole::CopyOf(const MhwVertexP& vertex) {
  const auto [entry, isNew] = m_copies.try_emplace(vertex);
  if (isNew) {
    entry->second = m_mesh.AddPoint(vertex.point());
    m_originals.emplace(entry->second, vertex);
  }
  return entry->second;
}

MhwEdgeP ScratchHole::CopyOf(const MhwEdgeP& edge) {
  const MhwVertexP first = CopyOf(edge.vertices()[0]);
  return first.EdgeTo(CopyOf(edge.vertices()[1]));
}

MhwVertexP ScratchHole::OriginalOf(const MhwVertexP& copy) const {
  const auto entry = m_originals.find(copy);
  return entry == m_originals.end() ? MhwVertexP() : entry->second;
}

bool ScratchHole::HasWelds() const {
  return std::ranges::any_of(m_copies, [](const auto& entry) { return entry.second.IsNull(); });
}

MhwTriangleP ScratchHole::CopyBack(const MhwTriangleP& triangle) {
  std::array<MhwVertexP, 3> corners = triangle.vertices();
  for (MhwVertexP& corner : corners) {
    const auto [entry, isNew] = m_originals.try_emplace(corner);
    if (isNew) entry->second = m_original.AddPoint(corner.point());
    corner = entry->second;
  }
  return m_original.AddTriangle(corners);
}

}  // namespace mhns::quality
