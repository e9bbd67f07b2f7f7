// A front of distances spreads from the start over the vertices, as in fast marching but drawn towards the end. The
// path is then traced back from the end, against the front. All of it is in single precision.

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <tuple>
#include <unordered_map>

#include "mh_polygon/MhShortestPath.h"
#include "mh_polygon/paths/SimplexVertices.h"
#include "mh_polygon/utility/LocalQueries.h"
#include "mh_util/MhVector.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;
constexpr float kShortestLength = 1e-5F;
/// A path with more points than this for each settled vertex is going round in circles.
constexpr size_t kMaxPointsPerVertex = 8;

Float3 st_PositionOf(const MhwVertexP& vertex) { return Float3::From(vertex.point()); }
Float3 st_PositionOf(const PathPoint& point) { return {{point.first.x, point.first.y, point.first.z}}; }
PathPoint st_PathPoint(const Float3& position, const MhSimplex& simplex) {
  return {{position[0], position[1], position[2]}, simplex};
}
float st_Distance(const Float3& a, const Float3& b) { return std::sqrt(g_MhVecDstSq(a, b)); }

/// How far a point is from the start, and the last point before it on the way from there.
struct Arrival {
  float distance = 0.0F;
  PathPoint via{};
};

/// A vertex with its distance from the start.
struct Source {
  MhwVertexP vertex;
  float distance;
};

Arrival st_ThroughVertex(const Float3& target, const Source& source) {
  const Float3 position = st_PositionOf(source.vertex);
  return {source.distance + st_Distance(position, target), st_PathPoint(position, source.vertex)};
}

Arrival st_ThroughBetterEnd(const Float3& target, const Source& a, const Source& b) {
  const Arrival throughA = st_ThroughVertex(target, a);
  const Arrival throughB = st_ThroughVertex(target, b);
  return throughB.distance <= throughA.distance ? throughB : throughA;
}

/// A vector across the edge, in one plane with the target and pointing away from it. Both are given from the edge's
/// first end.
Float3 st_AcrossEdge(const Float3& edge, const Float3& target) {
  // The single-precision form takes small triangles for degenerate.
  const double corners[3][3] = {{target[0], target[1], target[2]}, {}, {edge[0], edge[1], edge[2]}};
  Float3 across;
  if (Double3 normal; MhwTriangleP::CalcNormal(corners, normal.data())) {
    across = Cross(Float3::From(normal), edge);
  } else {
    const auto longest = std::ranges::max({0, 1, 2}, {}, [&](int axis) { return std::abs(edge[axis]); });
    const int second = (longest + 1) % 3;
    const int third = (longest + 2) % 3;
    across[second] = across[third] = edge[longest];
    across[longest] = -edge[second] - edge[third];
  }
  return Dot(across, target) > 0.0F ? -across : across;
}

/// A point in the frame of an edge: along it from its first end, and away from it on the point's own side.
struct EdgeCoordinates {
  float along;
  float away;
};

/// Where the line between points on opposite sides of an edge meets the edge's line.
float st_CrossingAlongEdge(const EdgeCoordinates& source, const EdgeCoordinates& target, float length) {
  if (const float span = source.away + target.away; span >= kShortestLength) {
    return (source.along * target.away + target.along * source.away) / span;
  }
  // Both lie on the edge's line, so any place between them will do, if possible one on the edge.
  const float middle = 0.5F * (source.along + target.along);
  if (middle > 0.0F && middle < length) return middle;
  const auto [low, high] = std::minmax(source.along, target.along);
  if (middle > 0.0F) return low > 0.0F ? low : 0.5F * length;
  return high < length ? high : 0.5F * length;
}

/// Unfolds the way into the target's plane: the start then lies beyond the edge, at the known distances from its ends.
Arrival st_PropagateDistanceAcrossEdge(const Float3& target, const MhwEdgeP& edge, const Source& a, const Source& b) {
  const Float3 origin = st_PositionOf(a.vertex);
  const Float3 vector = st_PositionOf(b.vertex) - origin;
  const Float3 offset = target - origin;
  const float length = g_MhVecAbs(vector);
  Float3 across = st_AcrossEdge(vector, offset);
  if (!(length > kShortestLength) || !g_MhVecUnt(across, kShortestLength)) return st_ThroughBetterEnd(target, a, b);

  const float along = (a.distance * a.distance - b.distance * b.distance + length * length) / (2.0F * length);
  if (const float squaredAway = a.distance * a.distance - along * along; squaredAway > 0.0F) {
    const Float3 tangent = vector / length;
    const EdgeCoordinates source{along, std::sqrt(squaredAway)};
    const float crossing = st_CrossingAlongEdge(source, {Dot(tangent, offset), -Dot(across, offset)}, length);
    if (crossing > 0.0F && crossing < length) {
      return {st_Distance(source.along * tangent + source.away * across, offset),
              st_PathPoint(origin + crossing * tangent, edge)};
    }
  }
  return st_ThroughBetterEnd(target, a, b);
}

bool st_IsAlive(const MhSimplex& simplex) {
  if (simplex.IsVertex()) return simplex.GetVertex().IsValid();
  return simplex.IsEdge() ? simplex.GetEdge().IsValid() : simplex.IsTriangle() && simplex.GetTriangle().IsValid();
}

/// Whether `part` is the simplex itself, or one of its sides or corners.
bool st_Holds(const MhSimplex& simplex, const MhSimplex& part) {
  if (simplex.dimension() <= part.dimension()) return simplex == part;
  if (simplex.IsEdge()) return simplex.GetEdge().Contains(part.GetVertex());
  const MhwTriangleP triangle = simplex.GetTriangle();
  return part.IsVertex() ? triangle.Contains(part.GetVertex()) : triangle.SideOf(part.GetEdge()) >= 0;
}

/// Where the path may go.
struct Terrain {
  bool IsInGroup(const MhwTriangleP& triangle) const { return !groups || groups->Find(triangle) == group; }
  bool IsBarrier(const MhwEdgeP& edge) const { return barriers && barriers->Get(edge, false); }

  /// Whether a straight segment on the surface leads from a point on one simplex to a point on the other.
  bool AreInSight(const MhSimplex& a, const MhSimplex& b) const {
    if (st_Holds(a, b) || st_Holds(b, a)) return true;
    if (a.IsTriangle() || b.IsTriangle()) return false;
    const TriangleRange triangles = a.IsVertex() ? a.GetVertex().triangles() : a.GetEdge().triangles();
    return std::ranges::any_of(triangles, [&](const MhwTriangleP& t) { return IsInGroup(t) && st_Holds(t, b); });
  }

  const TriangleWorkDataManager<int>* groups;
  const EdgeWorkDataManager<bool>* barriers;
  int group;
};

/// The settled vertices: those whose distance from the start is final.
class DistanceField {
 public:
  size_t size() const { return m_arrivals.size(); }
  bool Has(const MhwVertexP& vertex) const { return m_arrivals.contains(vertex.index()); }
  bool HasAll(const std::vector<MhwVertexP>& vertices) const {
    return std::ranges::all_of(vertices, [&](const MhwVertexP& vertex) { return Has(vertex); });
  }
  const Arrival& At(const MhwVertexP& vertex) const { return m_arrivals.at(vertex.index()); }
  Source SourceAt(const MhwVertexP& vertex) const { return {vertex, At(vertex).distance}; }
  /// False when the vertex is settled already.
  bool Settle(const MhwVertexP& vertex, const Arrival& arrival) {
    return m_arrivals.try_emplace(vertex.index(), arrival).second;
  }

  /// Both ends of the edge must be settled.
  Arrival AcrossEdge(const Float3& target, const MhwEdgeP& edge, const MhwVertexP& end) const {
    return st_PropagateDistanceAcrossEdge(target, edge, SourceAt(end), SourceAt(edge.GetAnotherVertex(end)));
  }

 private:
  std::unordered_map<int, Arrival> m_arrivals;
};

class Front {
 public:
  Front(const Terrain& terrain, const PathPoint& start, const PathPoint& end)
      : m_terrain(terrain), m_start(start), m_end(end) {}

  /// Spreads until the vertices of the end's simplex are settled, or nothing more can be reached.
  DistanceField Spread() && {
    Seed();
    const std::vector<MhwVertexP> goals = VerticesOfSimplex(m_end.second);
    while (!m_queue.empty()) {
      const Candidate candidate = m_queue.top();
      m_queue.pop();
      if (!m_field.Settle(candidate.vertex, candidate.arrival)) continue;
      if (m_field.HasAll(goals)) break;
      for (const MhwEdgeP edge : candidate.vertex.edges()) {
        if (m_field.Has(edge.GetAnotherVertex(candidate.vertex))) Cross(edge, candidate.vertex);
      }
    }
    return std::move(m_field);
  }

 private:
  struct Candidate {
    /// The greatest has the smallest estimate and, among equals, has come farthest.
    bool operator<(const Candidate& other) const { return Rank() < other.Rank(); }
    std::tuple<float, float, MhSimplex, int> Rank() const {
      return {-estimate, arrival.distance, arrival.via.second, vertex.index()};
    }

    float estimate;
    Arrival arrival;
    MhwVertexP vertex;
  };

  Arrival StraightFromStart(const MhwVertexP& vertex) const {
    return {st_Distance(st_PositionOf(m_start), st_PositionOf(vertex)), m_start};
  }

  void Push(const MhwVertexP& vertex, const Arrival& arrival) {
    const float estimate = arrival.distance + st_Distance(st_PositionOf(vertex), st_PositionOf(m_end));
    if (!std::isnan(estimate)) m_queue.push({estimate, arrival, vertex});
  }

  /// Carries the distances at both ends of an edge to the vertices that face it.
  void Cross(const MhwEdgeP& edge, const MhwVertexP& end) {
    if (m_terrain.IsBarrier(edge)) return;
    for (const MhwTriangleP triangle : edge.triangles()) {
      const MhwVertexP apex = triangle.GetOppositeVertex(edge);
      if (m_terrain.IsInGroup(triangle) && !m_field.Has(apex))
        Push(apex, m_field.AcrossEdge(st_PositionOf(apex), edge, end));
    }
  }

  void Seed() {
    const MhSimplex& simplex = m_start.second;
    for (const MhwVertexP& vertex : VerticesOfSimplex(simplex)) m_field.Settle(vertex, StraightFromStart(vertex));

    if (simplex.IsVertex()) {
      for (const MhwTriangleP triangle : simplex.GetVertex().triangles()) {
        if (m_terrain.IsInGroup(triangle)) SeedAcross(triangle.GetOppositeEdge(simplex.GetVertex()));
      }
    } else if (simplex.IsEdge()) {
      for (const MhwTriangleP triangle : simplex.GetEdge().triangles()) {
        const MhwVertexP apex = triangle.GetOppositeVertex(simplex.GetEdge());
        if (m_terrain.IsInGroup(triangle)) Push(apex, StraightFromStart(apex));
      }
    } else {
      for (const MhwEdgeP& side : simplex.GetTriangle().edges()) SeedAcross(side);
    }
  }

  /// For an edge that shares a triangle with the start.
  void SeedAcross(const MhwEdgeP& edge) {
    for (const MhwVertexP& end : edge.vertices()) m_field.Settle(end, StraightFromStart(end));
    Cross(edge, edge.vertices()[0]);
  }

  Terrain m_terrain;
  PathPoint m_start;
  PathPoint m_end;
  DistanceField m_field;
  std::priority_queue<Candidate> m_queue;
};

/// A step against the front: the way to a point, and the triangle that it runs through.
struct BackStep {
  bool IsSet() const { return arrival.via.second.IsValid(); }
  void Offer(const Arrival& other, const MhwTriangleP& otherTriangle) {
    if (other.distance < arrival.distance) *this = {other, otherTriangle};
  }

  Arrival arrival = {std::numeric_limits<float>::max()};
  MhwTriangleP triangle = {};
};

BackStep st_StepBackFromVertex(const DistanceField& field, const MhwVertexP& vertex) {
  BackStep step{field.At(vertex)};
  if (const MhSimplex& via = step.arrival.via.second; via.IsEdge()) {
    for (const MhwTriangleP triangle : via.GetEdge().triangles()) {
      if (triangle.Contains(vertex)) step.triangle = triangle;
    }
  }
  return step;
}

BackStep st_StepBackFromEdge(const Terrain& terrain, const DistanceField& field, const Float3& position,
                             const MhwEdgeP& edge, const MhwTriangleP& lastCrossed) {
  const auto [a, b] = edge.vertices();
  BackStep step;
  for (const MhwTriangleP triangle : edge.triangles()) {
    if (triangle == lastCrossed || terrain.IsBarrier(edge)) continue;
    const MhwVertexP apex = triangle.GetOppositeVertex(edge);
    const bool isPassable = terrain.IsInGroup(triangle) && field.Has(apex);
    for (const MhwVertexP& end : {a, b}) {
      step.Offer(isPassable ? field.AcrossEdge(position, end.EdgeTo(apex), end)
                            : st_ThroughVertex(position, field.SourceAt(end)),
                 triangle);
    }
  }
  // At a barrier, and at the border of the mesh, the path follows the edge.
  if (!step.IsSet()) step.Offer(st_ThroughBetterEnd(position, field.SourceAt(a), field.SourceAt(b)), {});
  return step;
}

/// Not set when the front has not come to the point.
BackStep st_StepBack(const Terrain& terrain, const DistanceField& field, const PathPoint& point,
                     const MhwTriangleP& lastCrossed) {
  const MhSimplex& simplex = point.second;
  if (!field.HasAll(VerticesOfSimplex(simplex))) return {};
  if (simplex.IsVertex()) return st_StepBackFromVertex(field, simplex.GetVertex());
  if (simplex.IsEdge())
    return st_StepBackFromEdge(terrain, field, st_PositionOf(point), simplex.GetEdge(), lastCrossed);

  BackStep step;
  for (const MhwEdgeP& side : simplex.GetTriangle().edges()) {
    step.Offer(field.AcrossEdge(st_PositionOf(point), side, side.vertices()[0]), simplex.GetTriangle());
  }
  return step;
}

}  // namespace

bool g_MhGetPseudoMinPath(const PathPoint& start, const PathPoint& end, std::list<PathPoint>& path,
                          const TriangleWorkDataManager<int>* groups, const EdgeWorkDataManager<bool>* barriers,
                          int group) {
  // Copied, since the ends may be points of the path.
  const PathPoint from = start;
  const PathPoint to = end;
  path.clear();
  if (!kLog.Assert(st_IsAlive(from.second) && st_IsAlive(to.second))) return false;

  const Terrain terrain{groups, barriers, group};
  path.push_back(to);
  if (!terrain.AreInSight(from.second, to.second)) {
    const DistanceField field = Front(terrain, from, to).Spread();
    BackStep step;
    do {
      step = st_StepBack(terrain, field, path.front(), step.triangle);
      if (!kLog.Assert(step.IsSet() && path.size() <= kMaxPointsPerVertex * field.size())) return false;
      path.push_front(step.arrival.via);
    } while (!terrain.AreInSight(from.second, path.front().second));
  }
  path.push_front(from);
  return true;
}

}  // namespace mhns
