#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <unordered_map>

#include "mh_polygon/paths/SimplexVertices.h"
#include "mh_polygon/paths/VertexPath.h"
#include "mh_polygon/utility/LocalQueries.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;
constexpr double kSamePointDistance = 1e-12;

struct VertexPath {
  std::vector<MhwVertexP> vertices;
  double length = 0.0;
};

/// An A* search over the edges, steered by the straight distance to the goal. It stores only what it has reached.
class st_VertexPathSearchState {
 public:
  st_VertexPathSearchState(const MhwVertexP& start, const Vec3& goal) : m_mesh(start.container()), m_goal(goal) {
    Offer(start, 0.0, kNoVertex);
  }

  bool IsExhausted() const { return m_queue.empty(); }

  /// Closes the open vertex of the smallest estimate; among equals, the one that was opened first.
  MhwVertexP PopBest() {
    const int vertex = m_queue.top().vertex;
    m_queue.pop();
    m_arrivals[vertex].isOpen = false;
    return {m_mesh, vertex};
  }

  void UpdateNeighbors(const MhwVertexP& current, const std::set<MhwVertexP>& avoid) {
    const double travelled = m_arrivals[current.index()].travelled;
    const Vec3 here = current.point();
    for (const MhwVertexP neighbour : current.neighbours()) {
      if (!avoid.contains(neighbour)) Offer(neighbour, travelled + Distance(here, neighbour.point()), current.index());
    }
  }

  VertexPath TracePath(const MhwVertexP& goal) const {
    VertexPath path{{}, m_arrivals.at(goal.index()).travelled};
    for (int vertex = goal.index(); vertex != kNoVertex; vertex = m_arrivals.at(vertex).origin) {
      path.vertices.emplace_back(m_mesh, vertex);
    }
    std::ranges::reverse(path.vertices);
    return path;
  }

 private:
  static constexpr int kNoVertex = -1;

  /// The best way to a vertex so far. Its length is stored, not taken back out of the estimate: rounding could then
  /// make an edge without length a gain in both directions, and close the origins to a cycle.
  struct Arrival {
    double travelled = std::numeric_limits<double>::infinity();
    int origin = kNoVertex;
    bool isOpen = false;
  };

  struct Entry {
    double estimate;
    size_t serial;
    int vertex;

    auto operator<=>(const Entry&) const = default;
  };

  /// A vertex that is open already keeps its place in the queue; a closed one is opened again.
  void Offer(const MhwVertexP& vertex, double travelled, int origin) {
    Arrival& arrival = m_arrivals[vertex.index()];
    if (!(travelled < arrival.travelled)) return;
    if (!arrival.isOpen) m_queue.push({travelled + Distance(vertex.point(), m_goal), m_entryCount++, vertex.index()});
    arrival = {travelled, origin, true};
  }

  tbx::TbmTriangleSet* m_mesh;
  Vec3 m_goal;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> m_queue;
  size_t m_entryCount = 0;
  std::unordered_map<int, Arrival> m_arrivals;
};

/// Nothing, after a log line, when the goal is not reached within `mostSteps` closed vertices.
std::optional<VertexPath> st_saGetShortestPathVtoVByAStar(const MhwVertexP& start, const MhwVertexP& goal,
                                                          const std::set<MhwVertexP>& avoid, size_t mostSteps) {
  if (!start || !goal) {
    kLog.FailedWith(1, "st_saGetShortestPathVtoVByAStar iRcF != 0");
    return std::nullopt;
  }

  st_VertexPathSearchState search(start, goal.point());
  for (size_t steps = 0; steps < mostSteps && !search.IsExhausted(); ++steps) {
    const MhwVertexP current = search.PopBest();
    if (current == goal) return search.TracePath(goal);
    search.UpdateNeighbors(current, avoid);
  }
  kLog.Failed("st_saGetShortestPathVtoVByAStar bReached==false");
  return std::nullopt;
}

}  // namespace

long GetShortestPathThroughVertex(tbx::TbmTriangleSet* mesh, MhwPolygonPoint start, MhwPolygonPoint end,
                                  const std::set<MhwVertexP>& avoid, MhwPolyline& path, size_t mostSteps) {
  std::optional<VertexPath> best;
  for (const MhwVertexP& first : VerticesOfSimplex(mesh, start.simplex())) {
    for (const MhwVertexP& last : VerticesOfSimplex(mesh, end.simplex())) {
      std::optional<VertexPath> candidate = st_saGetShortestPathVtoVByAStar(first, last, avoid, mostSteps);
      if (!candidate) continue;
      candidate->length += Distance(start.point(), first.point()) + Distance(last.point(), end.point());
      if (!best || candidate->length < best->length) best = std::move(candidate);
    }
  }
  if (!best) return 1;

  path = MhwPolyline({start});
  for (const MhwVertexP& vertex : best->vertices) path.PushBack(vertex);
  path.PushBack(end);
  return path.RemoveDuplicateElement(kSamePointDistance);
}

long g_GetShortestPathThroughVertex(tbx::TbmTriangleSet* mesh, MhwPolygonPoint start, MhwPolygonPoint end,
                                    const std::set<MhwVertexP>& avoid, MhwPolyline& path) {
  return GetShortestPathThroughVertex(mesh, start, end, avoid, path, kMostVertexPathSteps);
}

}  // namespace mhns
