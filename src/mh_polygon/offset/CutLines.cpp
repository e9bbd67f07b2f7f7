#include "mh_polygon/offset/Cutting.h"

namespace mhns::offset {
namespace {

constexpr LogSource kLog(quality::kModule);

/// The share of the work that is done when all points are in.
constexpr double kPointsShare = 0.67;

bool st_InsertPoint(Cutting& cutting, const IntersectionPoint& point) {
  const MhwVertexP vertex = cutting.mesh.vertex(point.vertex);
  if (!kLog.Assert(cutting.coordinates.Has(vertex))) return false;
  for (const MhSimplex& simplex : point.simplices) {
    if (simplex.IsEdge()) {
      EdgeSplitNode& root =
          cutting.edgeHistories.try_emplace(simplex.index(), simplex.GetEdge(), nullptr).first->second;
      if (!kLog.Assert(st_SplitEdgeAtVertex(cutting, root, vertex))) return false;
    } else if (simplex.IsTriangle()) {
      TriangleSplitNode& root = HistoryOf(cutting, simplex.GetTriangle());
      if (!kLog.Assert(st_InsertVertexIntoTriangle(cutting, root, vertex))) return false;
    }
  }
  return true;
}

bool st_InsertIntersectionPoints(Cutting& cutting, const std::deque<IntersectionLine>& lines) {
  std::set<int> insertedTriplePoints;
  for (const IntersectionLine& line : lines) {
    for (const IntersectionPoint& point : line) {
      if (point.simplices[2].IsTriangle() && !insertedTriplePoints.insert(point.vertex).second) continue;
      if (!st_InsertPoint(cutting, point)) return false;
    }
  }
  return true;
}

std::map<int, Segments> st_SegmentsByTriangle(const std::deque<IntersectionLine>& lines,
                                              const std::deque<TrianglePairs>& pairs) {
  std::map<int, Segments> segments;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto point = lines[i].begin();
    for (const auto& [first, second] : pairs[i]) {
      const int from = point->vertex;
      if (++point == lines[i].end()) point = lines[i].begin();
      for (const int triangle : {first, second}) segments[triangle].insert(std::minmax(from, point->vertex));
    }
  }
  return segments;
}

}  // namespace

bool st_CutIntersectionLinesIntoMesh(MhwMultiTriangle& mesh, const std::deque<IntersectionLine>& lines,
                                     const std::deque<TrianglePairs>& pairs, TriangleHistories& histories,
                                     const ExactCoordinates& coordinates, SplitNodes& splitNodes,
                                     const Progress& progress) {
  if (!progress.Continue(0.0)) return false;
  Cutting cutting{mesh, coordinates, splitNodes, histories};
  if (!kLog.Assert(st_InsertIntersectionPoints(cutting, lines))) return false;
  if (!progress.Continue(kPointsShare)) return false;

  const std::map<int, Segments> segments = st_SegmentsByTriangle(lines, pairs);
  for (const auto& [triangle, root] : histories) {
    const auto found = segments.find(triangle);
    if (!kLog.Assert(found != segments.end() && st_EnforceIntersectionSegments(cutting, root, found->second))) {
      return false;
    }
  }
  return progress.Continue(1.0);
}

}  // namespace mhns::offset
