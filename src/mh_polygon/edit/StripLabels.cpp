#include "mh_polygon/edit/StripLabels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ranges>
#include <tuple>
#include <utility>

#include "mh_polygon/MhwUtil.h"
#include "mh_util/MhDistance.h"

namespace mhns {
namespace {

/// A distance, or a product of two, below this counts as zero.
constexpr double kNegligible = 1e-9;

/// The front of one border edge enters a triangle.
struct st_MidCurveTraceStep {
  MhwTriangleP GetTriangle() const { return triangle; }

  MhwTriangleP triangle;
  MhwVertexP opposite;
  std::array<MhwVertexP, 2> entry;
  std::array<double, 2> distance;  ///< At the two ends of the entry edge.
};

double st_DistanceToSegment(const Vec3& point, const Vec3& start, const Vec3& end) {
  Vec3 nearest;
  return g_MhCalcDistanceBetweenPointAndSegment(point, start, end - start, nearest);
}

/// A point in a plane, above the first axis, from its distances to the origin and to (base, 0).
Vec2 st_Trilaterate(double base, double toOrigin, double toBaseEnd) {
  const double cosine = (toOrigin * toOrigin + base * base - toBaseEnd * toBaseEnd) / (2 * base * toOrigin);
  return toOrigin * Vec2{cosine, std::sqrt(std::max(0.0, 1 - cosine * cosine))};
}

/// The distance at the opposite corner. The source is unfolded into the plane of the triangle, as the point behind the
/// entry edge that has the known distances from both its ends.
double st_PropagateDistanceAcrossTriangle(const st_MidCurveTraceStep& step, const MhwEdgeP& source) {
  const Vec3 first = step.entry[0].point(), second = step.entry[1].point(), target = step.opposite.point();
  const auto [atFirst, atSecond] = step.distance;
  if (atFirst < kNegligible || atSecond < kNegligible) {
    return st_DistanceToSegment(target, source.points()[0], source.points()[1]);
  }

  const double base = Distance(first, second);
  const double side = Distance(first, target);
  const bool hasSourcePoint = atFirst + atSecond >= base && atFirst + base >= atSecond && atSecond + base >= atFirst;
  if (!hasSourcePoint) return std::min(atFirst, atSecond) + st_DistanceToSegment(target, second, first);
  if (2 * base * side < kNegligible) return side > base ? atFirst + side : atFirst;
  if (2 * base * atFirst < kNegligible) return base > atFirst ? side : atFirst + side;

  const Vec2 mirroredSource = st_Trilaterate(base, atFirst, atSecond);
  return Distance(st_Trilaterate(base, side, Distance(second, target)), {mirroredSource.x, -mirroredSource.y});
}

}  // namespace

StripLabels::StripLabels(const std::set<MhwTriangleP>& strip) : m_border(BorderOf(strip)) {
  for (const MhwTriangleP& triangle : strip) {
    for (const MhwVertexP& corner : triangle.vertices()) m_labels.try_emplace(corner);
  }
  for (const MhwEdgeP& edge : m_border) {
    SpreadFrom(edge, *std::ranges::find_if(edge.triangles(), [&](const MhwTriangleP& t) { return strip.contains(t); }));
  }
  DissolveIslands();
}

// The front goes ring by ring and enters each triangle once, so distances follow the first path found rather than the
// shortest. It stops at vertices that are nearer to another edge.
void StripLabels::SpreadFrom(const MhwEdgeP& source, const MhwTriangleP& start) {
  for (const MhwVertexP& end : source.vertices()) m_labels[end] = {source, 0};
  std::vector<st_MidCurveTraceStep> nextRing{{start, start.GetOppositeVertex(source), source.vertices(), {0, 0}}};
  m_lastFront[start] = source;

  while (!nextRing.empty()) {
    const std::vector<st_MidCurveTraceStep> ring = std::exchange(nextRing, {});
    for (const st_MidCurveTraceStep& step : std::views::reverse(ring)) {
      const double distance = st_PropagateDistanceAcrossTriangle(step, source);
      Label& label = m_labels.at(step.opposite);
      if (!(distance <= label.distance)) continue;
      label = {source, distance};

      for (const int end : {0, 1}) {
        const MhwEdgeP exit = step.entry[end].EdgeTo(step.opposite);
        if (exit.IsFree()) continue;
        const TriangleRange both = exit.triangles();
        const MhwTriangleP beyond = both.front() == step.GetTriangle() ? both.back() : both.front();
        const MhwVertexP apex = beyond.GetOppositeVertex(exit);
        if (!m_labels.contains(apex) || std::exchange(m_lastFront[beyond], source) == source) continue;
        nextRing.push_back({beyond, apex, {step.entry[end], step.opposite}, {step.distance[end], distance}});
      }
    }
  }
}

std::vector<MhwVertexP> StripLabels::NeighboursInStrip(const MhwVertexP& vertex) const {
  std::vector<MhwVertexP> neighbours = vertex.neighbours().ToVector();
  std::erase_if(neighbours, [&](const MhwVertexP& neighbour) { return !m_labels.contains(neighbour); });
  std::sort(neighbours.begin(), neighbours.end());
  return neighbours;
}

StripLabels::Patch StripLabels::GrowPatch(const MhwVertexP& seed, std::unordered_set<MhwVertexP>& grouped) const {
  Patch patch{{}, seed};
  for (std::vector<MhwVertexP> pending{seed}; !pending.empty();) {
    const MhwVertexP member = patch.members.emplace_back(pending.back());
    pending.pop_back();
    if (at(member).distance < at(patch.nearest).distance) patch.nearest = member;
    for (const MhwVertexP& neighbour : NeighboursInStrip(member)) {
      if (at(neighbour).borderEdge == at(seed).borderEdge && grouped.insert(neighbour).second) {
        pending.push_back(neighbour);
      }
    }
  }
  return patch;
}

std::vector<StripLabels::Patch> StripLabels::FindIslands() const {
  const auto keys = std::views::keys(m_labels);
  std::vector<MhwVertexP> vertices(keys.begin(), keys.end());
  std::sort(vertices.begin(), vertices.end());
  const auto isOnBorder = [&](const MhwVertexP& vertex) {
    return std::ranges::any_of(vertex.edges(), [&](const MhwEdgeP& edge) { return IsBorder(edge); });
  };

  std::vector<Patch> islands;
  std::unordered_set<MhwVertexP> grouped;
  for (const MhwVertexP& seed : vertices) {
    if (!grouped.insert(seed).second) continue;
    Patch patch = GrowPatch(seed, grouped);
    if (std::ranges::none_of(patch.members, isOnBorder)) islands.push_back(std::move(patch));
  }
  std::ranges::sort(islands, {}, [&](const Patch& island) {
    return std::tie(at(island.nearest).distance, at(island.nearest).borderEdge, island.members);
  });
  return islands;
}

// The true cell of a border edge touches the border. An island is an error of the estimate, and would put a small ring
// into the axis.
void StripLabels::DissolveIslands() {
  const std::vector<Patch> islands = FindIslands();
  std::unordered_set<MhwVertexP> cutOff;
  for (const Patch& island : islands) cutOff.insert(island.members.begin(), island.members.end());

  for (const Patch& island : islands) {
    const std::vector<MhwVertexP> neighbours = NeighboursInStrip(island.nearest);
    const auto mainland = std::ranges::find_if(neighbours, [&](const MhwVertexP& neighbour) {
      return at(neighbour).borderEdge != at(island.nearest).borderEdge && !cutOff.contains(neighbour);
    });
    if (mainland == neighbours.end()) continue;
    for (const MhwVertexP& member : island.members) {
      m_labels[member].borderEdge = at(*mainland).borderEdge;
      cutOff.erase(member);
    }
  }
}

}  // namespace mhns
