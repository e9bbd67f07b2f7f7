// The mid-curves of a strip: the graph of the lines between the cells of its border edges, pruned to the branches
// that run between opposite sides.

#include <algorithm>
#include <cfloat>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/edit/StripLabels.h"
#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_util/MhReport.h"
#include "nurbs/AnalyticCalls.h"

using mhns::StripLabels;

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

/// The point and the zero tolerance for the circle through three border points.
constexpr double kCircleTolerances[2] = {0.001, 1e-12};

/// Owns the points and arcs of the graph. Both are known by their numbers, in the order of creation.
class VOR_ELEMENT_POOL {
 public:
  struct Point {
    Vec3 position;
    MhwTriangleP junctionTriangle;  ///< Only for a point in which three cells meet.
    std::vector<int> arcs;
  };

  int AddPoint(const Vec3& position, const MhwTriangleP& junctionTriangle = {}) {
    m_points.push_back({position, junctionTriangle, {}});
    return pointCount() - 1;
  }

  void AddArc(int from, int to) {
    for (const int end : {from, to}) m_points[end].arcs.push_back(arcCount());
    m_arcs.push_back({from, to});
  }

  int pointCount() const { return static_cast<int>(m_points.size()); }
  int arcCount() const { return static_cast<int>(m_arcs.size()); }
  const Point& point(int number) const { return m_points[number]; }
  int OtherEnd(int arc, int end) const { return m_arcs[arc][0] == end ? m_arcs[arc][1] : m_arcs[arc][0]; }

 private:
  std::vector<Point> m_points;
  std::vector<std::array<int, 2>> m_arcs;
};

using Graph = VOR_ELEMENT_POOL;
/// The numbers of consecutive points.
using Path = std::vector<int>;

// ---- The graph ----

/// Cells that meet at a border vertex only mark the step from one border edge to the next.
bool st_IsCrossed(const MhwVertexP& from, const MhwVertexP& to, const StripLabels& labels) {
  const MhwEdgeP fromCell = labels.at(from).borderEdge, toCell = labels.at(to).borderEdge;
  return fromCell != toCell && !fromCell.Contains(to) && !toCell.Contains(from) && !labels.IsBorder(from.EdgeTo(to));
}

/// Where the fronts from both ends of an edge meet.
Vec3 st_CrossingPoint(const MhwVertexP& from, const MhwVertexP& to, const StripLabels& labels) {
  const double length = Distance(from.point(), to.point());
  if (length < mhns::kZeroLength) return to.point();
  const double parameter = (labels.at(to).distance - labels.at(from).distance + length) / (2 * length);
  return Lerp(from.point(), to.point(), std::clamp(parameter, 0.0, 1.0));
}

Graph st_BuildGraph(const std::set<MhwTriangleP>& strip, const StripLabels& labels) {
  Graph graph;
  std::unordered_map<MhwEdgeP, int> pointOnEdge;
  for (const MhwTriangleP& triangle : strip) {
    const auto corners = triangle.vertices();
    std::vector<int> crossings;
    for (int side = 0; side < 3; ++side) {
      const MhwVertexP from = corners[side], to = corners[(side + 1) % 3];
      if (!st_IsCrossed(from, to, labels)) continue;
      const auto [entry, isNew] = pointOnEdge.try_emplace(triangle.edges()[side]);
      if (isNew) entry->second = graph.AddPoint(st_CrossingPoint(from, to, labels));
      crossings.push_back(entry->second);
    }

    if (crossings.size() == 2) graph.AddArc(crossings[0], crossings[1]);
    if (crossings.size() == 3) {
      Vec3 sum{};
      for (const int crossing : crossings) sum += graph.point(crossing).position;
      const int junction = graph.AddPoint(sum / 3.0, triangle);
      for (const int crossing : crossings) graph.AddArc(crossing, junction);
    }
  }
  return graph;
}

/// The path from a junction along one of its arcs to the next junction; nothing when it does not reach one.
std::optional<Path> st_FollowBranch(const Graph& graph, int start, int arc, std::vector<bool>& visitedArcs) {
  Path path{start};
  // Through the points on edges of many triangles a walk can go round for ever.
  for (int steps = 0; steps < 2 * graph.arcCount(); ++steps) {
    visitedArcs[arc] = true;
    path.push_back(graph.OtherEnd(arc, path.back()));
    const std::vector<int>& arcs = graph.point(path.back()).arcs;
    if (arcs.size() == 1) break;
    if (arcs.size() == 3) return path;
    arc = arcs[0] != arc ? arcs[0] : arcs[1];
  }
  return std::nullopt;
}

std::vector<Path> st_FindBranches(const Graph& graph) {
  std::vector<Path> branches;
  std::vector<bool> visitedArcs(graph.arcCount());
  for (int point = 0; point < graph.pointCount(); ++point) {
    if (graph.point(point).arcs.size() < 3) continue;
    for (const int arc : graph.point(point).arcs) {
      if (visitedArcs[arc]) continue;
      if (std::optional<Path> branch = st_FollowBranch(graph, point, arc, visitedArcs)) branches.push_back(*branch);
    }
  }
  return branches;
}

// ---- Telling the junctions between opposite sides from those on a spur into a corner ----

/// Follows the border from one end of a border edge, and takes no edge twice.
class BorderWalker {
 public:
  BorderWalker(const StripLabels& labels, const MhwEdgeP& start, int end)
      : m_labels(labels), m_edge(start), m_vertex(start.vertices()[end]), m_length(start.length()) {}

  const MhwEdgeP& edge() const { return m_edge; }
  /// The first and the last edge count in full, those between them by half.
  double length() const { return m_length + 0.5 * m_edge.length(); }

  /// False when there is no way on.
  bool Advance() {
    for (const MhwEdgeP next : m_vertex.edges()) {
      if (next == m_edge || !m_labels.IsBorder(next) || !m_visited.insert(next).second) continue;
      m_edge = next;
      m_vertex = next.GetAnotherVertex(m_vertex);
      m_length += 0.5 * next.length();
      return true;
    }
    return false;
  }

 private:
  const StripLabels& m_labels;
  MhwEdgeP m_edge;
  MhwVertexP m_vertex;
  double m_length;
  std::unordered_set<MhwEdgeP> m_visited;
};

/// Takes the way of fewer edges. DBL_MAX when the border does not join the two.
double st_DistanceAlongBorder(const StripLabels& labels, const MhwEdgeP& from, const MhwEdgeP& to) {
  BorderWalker forward(labels, from, 0), backward(labels, from, 1);
  for (;;) {
    const bool forwardMoved = forward.Advance();
    const bool backwardMoved = backward.Advance();
    if (forward.edge() == to) return forward.length();
    if (backward.edge() == to) return backward.length();
    if (forward.edge() == from || backward.edge() == from || !(forwardMoved || backwardMoved)) return DBL_MAX;
  }
}

/// The diameter of the circle through three points, kept within twice their largest distance.
double st_LocalWidth(const Vec3& a, const Vec3& b, const Vec3& c) {
  const double span = std::max({Distance(a, b), Distance(b, c), Distance(c, a)});
  Vec3 centre;
  if (!kLog.Assert(nwCir3pt(kCircleTolerances, a, b, c, centre) == 0)) return span;
  return 2 * std::min(Distance(a, centre), span);
}

/// A junction counts when two of its border edges are farther apart along the border than half way round its circle.
bool st_IsAccepted(const Graph::Point& junction, const StripLabels& labels) {
  if (!kLog.Assert(junction.junctionTriangle.IsValid())) return false;
  std::array<MhwEdgeP, 3> cells;
  std::ranges::transform(junction.junctionTriangle.vertices(), cells.begin(),
                         [&](const MhwVertexP& corner) { return labels.at(corner).borderEdge; });
  const double halfCircle =
      std::numbers::pi / 2 * st_LocalWidth(cells[0].centre(), cells[1].centre(), cells[2].centre());
  return std::ranges::any_of(std::array{0, 1, 2}, [&](int i) {
    return st_DistanceAlongBorder(labels, cells[i], cells[(i + 1) % 3]) > halfCircle;
  });
}

void st_KeepAcceptedBranches(const Graph& graph, const StripLabels& labels, std::vector<Path>& branches) {
  std::vector<bool> accepted(graph.pointCount());
  for (int point = 0; point < graph.pointCount(); ++point) {
    accepted[point] = graph.point(point).arcs.size() >= 3 && st_IsAccepted(graph.point(point), labels);
  }
  std::erase_if(branches, [&](const Path& branch) { return !accepted[branch.front()] || !accepted[branch.back()]; });
}

// ---- Chaining ----

/// The branches that leave each junction; every branch is there from both its ends.
using BranchesByStart = std::map<int, std::set<Path>>;

Path st_Reversed(const Path& path) { return {path.rbegin(), path.rend()}; }

/// Leaves each junction by its first branch for as long as there is one, and takes those junctions out of the table.
Path st_TakeChain(BranchesByStart& table, int start) {
  Path chain;
  for (auto leaving = table.extract(start); leaving; leaving = table.extract(chain.back())) {
    const Path& branch = *leaving.mapped().begin();
    chain.insert(chain.end(), branch.begin(), branch.end());
    const auto arrival = table.find(branch.back());
    if (arrival == table.end()) continue;
    arrival->second.erase(st_Reversed(branch));
    if (arrival->second.empty()) table.erase(arrival);
  }
  return chain;
}

/// Nothing when branches remain that have no loose end.
std::optional<std::vector<Path>> st_ChainBranches(const std::vector<Path>& branches) {
  BranchesByStart table;
  for (const Path& branch : branches) {
    table[branch.front()].insert(branch);
    table[branch.back()].insert(st_Reversed(branch));
  }

  std::vector<Path> chains;
  while (!table.empty()) {
    const auto looseEnd = std::ranges::find_if(table, [](const auto& entry) { return entry.second.size() == 1; });
    if (looseEnd == table.end()) return std::nullopt;
    chains.push_back(st_TakeChain(table, looseEnd->first));
  }
  return chains;
}

}  // namespace

bool MhwMultiTriangle::CalcMidCurve(const std::set<MhwTriangleP>& strip,
                                    std::list<std::vector<_fw_vec>>& curves) const {
  if (!kLog.Assert(std::ranges::all_of(strip, &MhwTriangleP::IsValid))) return false;
  const StripLabels labels(strip);
  const Graph graph = st_BuildGraph(strip, labels);
  std::vector<Path> branches = st_FindBranches(graph);
  st_KeepAcceptedBranches(graph, labels, branches);

  const std::optional<std::vector<Path>> chains = st_ChainBranches(branches);
  if (!chains) return false;
  for (const Path& chain : *chains) {
    std::vector<Vec3>& curve = curves.emplace_back();
    for (const int point : chain) curve.push_back(graph.point(point).position);
  }
  return true;
}
