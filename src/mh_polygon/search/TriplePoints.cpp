#include <map>

#include "mh_polygon/search/IntersectionPoints.h"

namespace mhns::intersection {
namespace {

/// A segment as it was traced, seen from one of its two triangles. Triple points come to lie between its ends.
struct st_SegmentRef {
  int otherTriangle;
  IntersectionLine* line;
  IntersectionLine::iterator from, to;
  TrianglePairs* pairs;
  TrianglePairs::iterator pair;
};

struct SegmentsOnTriangle {
  std::vector<st_SegmentRef> segments;
  /// Two triangles meet in one segment at most.
  std::map<int, std::size_t> positionOfPartner;
};

using SegmentIndex = std::map<int, SegmentsOnTriangle>;

/// Three triangles that cross pairwise.
struct st_TriplePointCandidate {
  std::array<MhwTriangleP, 3> triangles;
  /// Those of the first and second triangle, of the first and third, and of the second and third.
  std::array<const st_SegmentRef*, 3> segments;
};

SegmentIndex st_IndexSegments(std::deque<IntersectionLine>& lines, std::deque<TrianglePairs>& pairs) {
  SegmentIndex index;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    IntersectionLine& line = lines[i];
    auto from = line.begin();
    for (auto pair = pairs[i].begin(); pair != pairs[i].end(); ++pair, ++from) {
      const auto to = std::next(from) == line.end() ? line.begin() : std::next(from);
      for (const auto& [triangle, other] : {*pair, std::pair(pair->second, pair->first)}) {
        SegmentsOnTriangle& entry = index[triangle];
        entry.positionOfPartner.emplace(other, entry.segments.size());
        entry.segments.push_back({other, &line, from, to, &pairs[i], pair});
      }
    }
  }
  return index;
}

/// For each triangle that crosses both given ones, the positions of its segments on them; by ascending first position.
std::vector<std::pair<std::size_t, std::size_t>> st_CommonPartners(const SegmentsOnTriangle& first,
                                                                   const SegmentsOnTriangle& second) {
  // Walking the shorter list keeps one large triangle among many small ones cheap.
  const bool walkFirst = first.segments.size() <= second.segments.size();
  const auto& walked = (walkFirst ? first : second).positionOfPartner;
  const auto& searched = (walkFirst ? second : first).positionOfPartner;
  std::vector<std::pair<std::size_t, std::size_t>> common;
  for (const auto& [partner, position] : walked) {
    const auto found = searched.find(partner);
    if (found == searched.end()) continue;
    common.push_back(walkFirst ? std::pair(position, found->second) : std::pair(found->second, position));
  }
  std::ranges::sort(common);
  return common;
}

/// Each triple once, starting with its lowest triangle.
std::vector<st_TriplePointCandidate> st_CollectCandidates(const MhwMultiTriangle& mesh, const SegmentIndex& index) {
  std::vector<st_TriplePointCandidate> candidates;
  for (const auto& [first, onFirst] : index) {
    for (std::size_t position = 0; position < onFirst.segments.size(); ++position) {
      const int second = onFirst.segments[position].otherTriangle;
      if (second <= first) continue;
      const SegmentsOnTriangle& onSecond = index.at(second);
      for (const auto& [positionOnFirst, positionOnSecond] : st_CommonPartners(onFirst, onSecond)) {
        const int third = onFirst.segments[positionOnFirst].otherTriangle;
        if (positionOnFirst <= position || third <= first) continue;
        candidates.push_back(
            {{mesh.triangle(first), mesh.triangle(second), mesh.triangle(third)},
             {&onFirst.segments[position], &onFirst.segments[positionOnFirst], &onSecond.segments[positionOnSecond]}});
      }
    }
  }
  return candidates;
}

bool st_PassesThrough(const PointBuilder& builder, const st_SegmentRef& segment, const MhwTriangleP& triangle) {
  const auto indexed = [&](int vertex) { return Indexed<BigPoint>{builder.coordinates().Get(vertex), vertex}; };
  const auto [a, b, c] = triangle.container()->Corners(triangle.index());
  const std::array corners{indexed(a), indexed(b), indexed(c)};
  const Indexed<BigPoint> from = indexed(segment.from->vertex);
  const Indexed<BigPoint> to = indexed(segment.to->vertex);

  // The tie-breaks would take a corner at which the segment ends for two separate points.
  for (const Indexed<BigPoint>& corner : corners) {
    if (corner.index == from.index || corner.index == to.index) return false;
  }
  if (g_IsPointOnPositiveSideOfTrianglePlane(corners, from) == g_IsPointOnPositiveSideOfTrianglePlane(corners, to)) {
    return false;
  }

  const auto lineThrough = [](const Indexed<BigPoint>& start, const Indexed<BigPoint>& end) {
    return PluckerLine<MhHugeInteger>({exact::Widened(start.point), start.index},
                                      {exact::Widened(end.point), end.index});
  };
  const PluckerLine<MhHugeInteger> line = lineThrough(from, to);
  const auto sideOfEdge = [&](int k) {
    return g_IsPositivePluckerSideOfHugeIntegerLines(lineThrough(corners[k], corners[(k + 1) % 3]), line);
  };
  const bool side = sideOfEdge(0);
  return sideOfEdge(1) == side && sideOfEdge(2) == side;
}

/// Keeps the points of a segment in their order along it. @return whether there was one at the same place already.
bool st_InsertIntoSegment(const ExactCoordinates& coordinates, const st_SegmentRef& segment,
                          const IntersectionPoint& point) {
  const HugePoint start = exact::Widened(coordinates.Get(segment.from->vertex));
  const auto fromStart = [&](int vertex) {
    return exact::WithPositiveWeight(
        g_CalcDifferenceOfHomogeneousHugeIntegerPoints(exact::Widened(coordinates.Get(vertex)), start));
  };
  const HugePoint direction = fromStart(segment.to->vertex);
  const HugePoint offset = fromStart(point.vertex);
  const MhHugeInteger advance = exact::Dot(offset, direction);

  bool coincides = false;
  auto next = std::next(segment.from);
  for (; next != segment.line->end() && next != segment.to; ++next) {
    const HugePoint nextOffset = fromStart(next->vertex);
    const MhHugeInteger lead = exact::Dot(nextOffset, direction) * offset[3] - advance * nextOffset[3];
    coincides = lead.IsZero();
    if (!lead.IsNegative()) break;
  }
  segment.line->insert(next, point);
  segment.pairs->insert(segment.pair, *segment.pair);
  return coincides;
}

bool st_InsertTriplePoints(PointBuilder& builder, const std::vector<st_TriplePointCandidate>& candidates) {
  for (const auto& [triangles, segments] : candidates) {
    if (!st_PassesThrough(builder, *segments[0], triangles[2])) continue;
    const MhwVertexP vertex = builder.AddTriplePoint(triangles, builder.coordinates().Get(segments[0]->from->vertex));
    if (!vertex) return false;

    const IntersectionPoint point{vertex.index(), {triangles[0], triangles[1], triangles[2]}};
    for (const st_SegmentRef* segment : segments) {
      if (!st_InsertIntoSegment(builder.coordinates(), *segment, point)) continue;
      for (const MhwTriangleP& triangle : triangles) builder.NoteTouching(triangle);
    }
  }
  return true;
}

}  // namespace

bool InsertTriplePoints(PointBuilder& builder, std::deque<IntersectionLine>& lines, std::deque<TrianglePairs>& pairs) {
  const SegmentIndex index = st_IndexSegments(lines, pairs);
  return st_InsertTriplePoints(builder, st_CollectCandidates(builder.mesh(), index));
}

}  // namespace mhns::intersection
