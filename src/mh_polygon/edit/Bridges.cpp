// A bridge is filled like a hole. So that the polyline can be part of the hole's rim, each of its segments first gets a
// scaffold triangle on the outer side.

#include <algorithm>
#include <unordered_map>

#include "mh_polygon/edit/HoleFilling.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

constexpr int kFillThreads = 4;

std::vector<MhwEdgeP> st_FreeEdgesOf(std::vector<MhwEdgeP> edges) {
  std::erase_if(edges, [](const MhwEdgeP& edge) { return !edge.IsFree(); });
  return edges;
}

/// The free edge on which the border goes on at a vertex. Where it is pinched, that is the one of the same fan.
MhwEdgeP st_NextBorderEdge(const MhwEdgeP& arriving, const MhwVertexP& vertex) {
  std::vector<MhwEdgeP> edges = st_FreeEdgesOf(vertex.edges().ToVector());
  if (edges.size() != 2) {
    const MhwTriangleP triangle = arriving.triangles().front();
    const MhwHalfEdgeP side = triangle.GetHalfEdgeP(triangle.SideOf(arriving));
    if (!kLog.Assert(vertex.GetEdgesInOrder(edges, &side))) return {};
    edges = st_FreeEdgesOf(std::move(edges));
  }
  return edges.front() != arriving ? edges.front() : edges.back();
}

/// Follows the border in one direction, and forgets the loops that it makes on the way.
class BorderWalk {
 public:
  BorderWalk(const MhwVertexP& start, const MhwEdgeP& edge, const Vec3& centre) : m_centre(centre) {
    m_path.vertices.push_back(start);
    Take(edge);
  }

  const MhwVertexP& head() const { return m_head; }
  /// The farthest that it has been from the centre.
  double reach() const { return m_reach; }

  /// False when the border ends, or the walk has begun to circle.
  bool Advance() {
    if (const auto [known, isNew] = m_positions.emplace(m_head, m_path.vertices.size()); isNew) {
      Extend();
    } else {
      CutBackTo(known->second);
    }
    const MhwEdgeP next = st_NextBorderEdge(m_edge, m_head);
    return next && Take(next);
  }

  /// The path up to the head, with the triangle of each edge.
  mhns::SubHole Finish() && {
    Extend();
    return std::move(m_path);
  }

 private:
  bool Take(const MhwEdgeP& edge) {
    m_edge = edge;
    m_head = edge.GetAnotherVertex(m_path.vertices.back());
    m_reach = std::max(m_reach, Distance(m_head.point(), m_centre));
    return m_steps.emplace(edge, m_head).second;
  }

  void Extend() {
    m_path.vertices.push_back(m_head);
    m_path.triangles.push_back(m_edge.triangles().front());
  }

  void CutBackTo(std::size_t position) {
    for (std::size_t i = position + 1; i < m_path.vertices.size(); ++i) m_positions.erase(m_path.vertices[i]);
    m_path.vertices.resize(position + 1);
    m_path.triangles.resize(position);
  }

  Vec3 m_centre;
  double m_reach = 0.0;
  MhwEdgeP m_edge;
  MhwVertexP m_head;  ///< The end of that edge which is not yet on the path.
  mhns::SubHole m_path;
  std::unordered_map<MhwVertexP, std::size_t> m_positions;
  std::set<std::pair<MhwEdgeP, MhwVertexP>> m_steps;
};

/// Finds the border from the end of one chain to the start of the next. Both ways round are walked at once, and the one
/// that stays nearer to the gap wins.
bool st_FindBridgeBoundaryPath(const std::vector<MhwVertexP>& chain, const std::vector<MhwVertexP>& nextChain,
                               std::vector<MhwVertexP>* vertices, std::vector<MhwTriangleP>* triangles) {
  if (!kLog.Assert(chain.size() >= 2 && nextChain.size() >= 2)) return false;
  const MhwVertexP &start = chain.back(), &target = nextChain.front();
  const std::vector<MhwEdgeP> exits = st_FreeEdgesOf(start.edges().ToVector());
  if (!kLog.Assert(exits.size() == 2 && target)) return false;

  const Vec3 centre = Midpoint(start.point(), target.point());
  BorderWalk walks[2] = {{start, exits[0], centre}, {start, exits[1], centre}};
  while (walks[0].head() != target && walks[1].head() != target) {
    const bool hasComeRound = walks[0].head() == start || walks[1].head() == start;
    if (!kLog.Assert(!hasComeRound && walks[walks[1].reach() <= walks[0].reach()].Advance())) return false;
  }
  mhns::SubHole path = std::move(walks[walks[0].head() != target]).Finish();
  vertices->swap(path.vertices);
  triangles->swap(path.triangles);
  return true;
}

/// Closes a path to a loop by way of new points, and takes its triangles away again at the end of the scope.
class Scaffold {
 public:
  Scaffold(MhwMultiTriangle& mesh, mhns::SubHole& path)
      : m_mesh(mesh), m_loop(path), m_runsWithTriangles(mhns::RunsWithItsTriangles(path.vertices, path.triangles[0])) {
    const auto first = path.vertices.begin();
    const auto last = path.vertices.rbegin();
    m_outwards = (first[0].point() - first[1].point()) + (last[0].point() - last[1].point());
  }
  Scaffold(const Scaffold&) = delete;
  ~Scaffold() {
    for (const MhwVertexP& tip : m_tips) m_mesh.DeleteVertex(tip);
  }

  /// The points run as the path does, so the loop returns through them backwards.
  bool CloseThrough(const std::vector<Vec3>& points) {
    for (auto point = points.rbegin(); point != points.rend(); ++point) {
      const MhwVertexP added = m_mesh.AddPoint(*point);
      if (!added || !AddSpanTo(added)) return false;
      m_loop.vertices.push_back(added);
    }
    return AddSpanTo(m_loop.vertices.front());
  }

 private:
  bool AddSpanTo(const MhwVertexP& to) {
    const MhwVertexP from = m_loop.vertices.back();
    const MhwVertexP tip = m_mesh.AddPoint(Midpoint(from.point(), to.point()) + m_outwards);
    if (!tip) return false;
    m_tips.push_back(tip);
    m_loop.triangles.push_back(m_runsWithTriangles ? m_mesh.AddTriangle(from, to, tip)
                                                   : m_mesh.AddTriangle(to, from, tip));
    return m_loop.triangles.back().IsValid();
  }

  MhwMultiTriangle& m_mesh;
  mhns::SubHole& m_loop;
  bool m_runsWithTriangles;
  Vec3 m_outwards{};
  std::vector<MhwVertexP> m_tips;
};

}  // namespace

bool MhwMultiTriangle::BuildBridges(const std::vector<std::vector<MhwVertexP>>& chains,
                                    const std::vector<std::vector<_fw_vec>>& bridgePoints,
                                    std::vector<std::set<MhwTriangleP>>& bridgeTriangles) {
  if (!kLog.Assert(chains.size() == bridgePoints.size() + 1)) return false;
  bridgeTriangles.resize(bridgePoints.size());
  for (std::size_t i = 0; i < bridgePoints.size(); ++i) {
    mhns::SubHole gap;
    if (!st_FindBridgeBoundaryPath(chains[i], chains[i + 1], &gap.vertices, &gap.triangles)) return false;
    if (!kLog.Assert(gap.vertices.front().container() == m_container)) return false;

    Scaffold scaffold(*this, gap);
    std::set<MhwTriangleP> patch;
    const bool built = scaffold.CloseThrough(bridgePoints[i]) &&
                       FillHole(gap.vertices, gap.triangles, /*refine=*/true, kFillThreads, /*allOrNothing=*/false,
                                &patch, false, 0.0, 0.0, nullptr, 0.0, /*continueCurvature=*/true);
    if (!kLog.Assert(built)) return false;
    bridgeTriangles[i] = std::move(patch);
  }
  return true;
}
