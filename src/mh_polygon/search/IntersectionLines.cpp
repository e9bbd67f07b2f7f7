#include "mh_polygon/search/IntersectionPoints.h"

namespace mhns::intersection {
namespace {

/// (edge, triangle), as indices.
using Crossings = std::set<std::pair<int, int>>;

MhwVertexP st_SharedVertex(const MhwTriangleP& first, const MhwTriangleP& second) {
  for (const MhwVertexP& vertex : first.vertices()) {
    if (second.Contains(vertex)) return vertex;
  }
  return {};
}

/// An edge of `owner` that pierces `other`, and whose crossing no line has passed yet. It is then used up.
MhwEdgeP st_TakeCrossing(const MhwTriangleP& owner, const MhwTriangleP& other, Crossings& crossings) {
  for (const MhwEdgeP& edge : owner.edges()) {
    if (crossings.erase({edge.index(), other.index()})) return edge;
  }
  return {};
}

/// Follows a line from its first point, an edge that pierces a triangle, until it closes or ends at a vertex.
bool st_TraceIntersectionLine(IntersectionLine& line, TrianglePairs& pairs, Crossings& crossings, bool forward) {
  const MhwEdgeP startEdge = line.front().simplices[0].GetEdge();
  const MhwTriangleP startTriangle = line.front().simplices[1].GetTriangle();
  if (!kLog.Assert(startEdge.IsInnerNormal())) return false;
  const MhwTriangleP ahead = startEdge.triangles()[0];
  const MhwTriangleP behind = startEdge.triangles()[1];
  const auto add = [forward](auto& list, auto entry) { list.insert(forward ? list.end() : list.begin(), entry); };

  // The line runs on two sheets; these are the triangles of its next segment, and `entered` is the sheet on which it
  // has last crossed an edge.
  std::array sheets{forward ? ahead : behind, startTriangle};
  for (int entered = 0;;) {
    add(pairs, std::pair(sheets[0].index(), sheets[1].index()));
    if (const MhwVertexP end = st_SharedVertex(sheets[1 - entered], sheets[entered])) {
      add(line, IntersectionPoint{end.index(), {end, end}});
      return true;
    }
    if (forward && std::minmax(sheets[0], sheets[1]) == std::minmax(behind, startTriangle)) return true;

    MhwEdgeP exit = st_TakeCrossing(sheets[entered], sheets[1 - entered], crossings);
    if (!exit) {
      entered = 1 - entered;
      exit = st_TakeCrossing(sheets[entered], sheets[1 - entered], crossings);
    }
    if (!kLog.Assert(exit.IsInnerNormal())) return false;

    IntersectionPoint point;
    point.simplices[entered] = exit;
    point.simplices[1 - entered] = sheets[1 - entered];
    add(line, point);
    sheets[entered] = exit.OtherTriangle(sheets[entered]);
  }
}

bool st_HasUnmarkedPair(const MhwMultiTriangle& mesh, const TrianglePairs& pairs, unsigned long markSlot) {
  const auto isMarked = [&](int triangle) {
    return mesh.container()->HasWorkData(tbx::kTriangleKind, triangle, markSlot);
  };
  return std::ranges::any_of(pairs, [&](const auto& pair) { return !isMarked(pair.first) && !isMarked(pair.second); });
}

bool st_CreateIntersectionPointVertices(PointBuilder& builder, std::deque<IntersectionLine>& lines) {
  for (IntersectionLine& line : lines) {
    for (auto& [vertex, simplices] : line) {
      if (simplices[0].IsVertex()) continue;
      const int edgePlace = simplices[0].IsEdge() ? 0 : 1;
      const MhwVertexP added =
          builder.AddCrossing(simplices[edgePlace].GetEdge(), simplices[1 - edgePlace].GetTriangle());
      if (!added) return false;
      vertex = added.index();
    }
  }
  return true;
}

}  // namespace
}  // namespace mhns::intersection

bool MhOctreeForIntegerCod::GetIntersectionLines(std::deque<mhns::IntersectionLine>& lines,
                                                 std::deque<mhns::TrianglePairs>& pairs, unsigned long coordinateSlot,
                                                 unsigned long* triangleSlot, std::size_t maxCrossings) {
  using namespace mhns::intersection;
  lines.clear();
  pairs.clear();
  m_touchingVertices.clear();
  Crossings crossings;
  if (!kLog.Assert(CollectIntersectingEdgeAndTriangle(crossings))) return false;
  if (crossings.size() > maxCrossings) {
    return kLog.Failed("the mesh crosses itself more often than the search may take");
  }

  while (!crossings.empty()) {
    const auto [edge, triangle] = crossings.extract(crossings.begin()).value();
    mhns::IntersectionLine& line = lines.emplace_back();
    mhns::TrianglePairs& linePairs = pairs.emplace_back();
    line.push_back({.simplices = {m_mesh->edge(edge), m_mesh->triangle(triangle)}});

    if (!kLog.Assert(st_TraceIntersectionLine(line, linePairs, crossings, true))) return false;
    const bool isOpen = line.back().simplices[0].IsVertex();
    if (isOpen && !kLog.Assert(st_TraceIntersectionLine(line, linePairs, crossings, false))) return false;

    if (triangleSlot && !st_HasUnmarkedPair(*m_mesh, linePairs, *triangleSlot)) {
      lines.pop_back();
      pairs.pop_back();
    }
  }

  PointBuilder builder(*m_mesh, coordinateSlot, m_touchingVertices);
  return kLog.Assert(st_CreateIntersectionPointVertices(builder, lines)) &&
         kLog.Assert(InsertTriplePoints(builder, lines, pairs));
}
