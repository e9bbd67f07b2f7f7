#include <algorithm>
#include <map>
#include <optional>

#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhRegionBoundary.h"
#include "mh_polygon/utility/LocalQueries.h"
#include "mh_util/MhUnionFind.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;

/// The edges that an odd number of the region's triangles use.
template <class Index>
std::set<int> st_BoundaryEdges(tbx::TbmTriangleSet* mesh, const std::set<Index>& region) {
  std::set<int> boundary;
  for (const Index triangle : region) {
    for (const MhwEdgeP& edge : MhwTriangleP(mesh, triangle).edges()) {
      if (edge && boundary.erase(edge.index()) == 0) boundary.insert(edge.index());
    }
  }
  return boundary;
}

/// The edges that exactly one of the region's triangles uses.
std::set<int> st_CollectFreeEdgeInOneRegion(tbx::TbmTriangleSet* mesh, const std::set<int>& region) {
  const auto inRegion = [&](const MhwTriangleP& triangle) { return region.contains(triangle.index()); };
  std::set<int> freeEdges;
  for (const int triangle : region) {
    for (const MhwEdgeP& edge : MhwTriangleP(mesh, triangle).edges()) {
      if (std::ranges::count_if(edge.triangles(), inRegion) == 1) freeEdges.insert(edge.index());
    }
  }
  return freeEdges;
}

/// How many of the edges meet at each of their vertices.
std::map<int, int> st_CountEdgesAtVertices(tbx::TbmTriangleSet* mesh, const std::set<int>& edges) {
  std::map<int, int> counts;
  for (const int edge : edges) {
    for (const int vertex : mesh->Ends(edge)) ++counts[vertex];
  }
  return counts;
}

/// Collects the vertices where several fans touch. @return how many more vertices cutting them apart would make.
long st_CalcWeightedNonManifoldVertex(tbx::TbmTriangleSet* mesh, const std::set<int>& freeEdges,
                                      std::set<int>& pinches) {
  long extraVertices = 0;
  for (const auto& [vertex, edgeCount] : st_CountEdgesAtVertices(mesh, freeEdges)) {
    const int fanCount = edgeCount / 2;
    if (fanCount < 2) continue;
    pinches.insert(vertex);
    extraVertices += fanCount - 1;
  }
  return extraVertices;
}

/// Splits boundary edges into connected stretches, which do not connect between the fans at a pinch.
long st_GroupingEdges(tbx::TbmTriangleSet* mesh, const std::set<int>& boundary, const std::set<int>& region,
                      const std::set<int>& pinches, std::vector<std::vector<int>>& groups) {
  return kLog.Guarded("st_GroupingEdges", kUnexpectedException, [&]() -> long {
    MhIntUnionFind sets;
    for (const int edge : boundary) {
      sets.MakeSet(edge);
      for (const int vertex : mesh->Ends(edge)) {
        if (pinches.contains(vertex)) {
          int next = -1;
          if (const long code = st_GetConnectedEdgesAtNonManiVtx(mesh, vertex, edge, boundary, region, &next)) {
            kLog.FailedWith(code, "st_GetConnectedEdgesAtNonManiVtx");
            return 1;
          }
          sets.Unite(edge, next);
          continue;
        }
        for (const int other : mesh->EdgesOfVertex(vertex)) {
          if (other > edge && boundary.contains(other)) sets.Unite(edge, other);
        }
      }
    }
    sets.GetGroups(groups);
    return 0;
  });
}

void st_MoveIntoLoop(const MhwEdgeP& edge, std::set<int>& remaining, _MH_EDGE_LOOP& loop) {
  remaining.erase(edge.index());
  loop.edges.push_back(edge);
  loop.length += edge.length();
}

/// The first remaining edge that is met when turning backwards round the vertex from `arrival`; empty if none.
MhwEdgeP st_TurnToRemainingEdge(const MhwVertexP& vertex, const MhwEdgeP& arrival, const std::set<int>& remaining) {
  std::vector<MhwEdgeP> spokes;
  if (!vertex.GetEdgesInOrder(spokes)) return {};
  const auto position = std::ranges::find(spokes, arrival);
  if (position == spokes.end()) return {};
  std::ranges::rotate(spokes, position);
  const auto next = std::find_if(spokes.rbegin(), spokes.rend(),
                                 [&](const MhwEdgeP& spoke) { return remaining.contains(spoke.index()); });
  return next == spokes.rend() ? MhwEdgeP() : *next;
}

std::optional<_MH_EDGE_LOOP> st_WalkOrientedLoop(tbx::TbmTriangleSet* mesh, const std::set<long long>& region,
                                                 std::set<int>& remaining) {
  MhwEdgeP edge(mesh, *remaining.begin());
  const auto sides = mesh->SidesOfEdge(edge.index());
  const auto [triangle, k] =
      *std::find_if(sides.begin(), sides.end(), [&](const auto& side) { return region.contains(side.triangle); });
  const MhwVertexP start(mesh, mesh->Corners(triangle)[k]);

  _MH_EDGE_LOOP loop;
  for (MhwVertexP vertex = start; edge; edge = st_TurnToRemainingEdge(vertex, edge, remaining)) {
    st_MoveIntoLoop(edge, remaining, loop);
    vertex = edge.GetAnotherVertex(vertex);
    if (vertex == start) return loop;
  }
  return std::nullopt;
}

/// The remaining edge by which the boundary goes on from `edge` at one of its ends; empty if none.
MhwEdgeP st_ContinueAt(const MhwVertexP& vertex, const MhwEdgeP& edge, const std::set<int>& remaining,
                       const std::set<int>& region, const std::set<int>& pinches) {
  if (pinches.contains(vertex.index())) {
    int next = -1;
    st_GetConnectedEdgesAtNonManiVtx(vertex.container(), vertex.index(), edge.index(), remaining, region, &next);
    return {vertex.container(), next};
  }
  for (const MhwEdgeP next : vertex.edges()) {
    if (remaining.contains(next.index())) return next;
  }
  return {};
}

bool st_ChainGroup(tbx::TbmTriangleSet* mesh, const std::vector<int>& group, const std::set<int>& region,
                   const std::set<int>& pinches, _MH_EDGE_LOOP& loop) {
  std::set<int> remaining(group.begin(), group.end());
  st_MoveIntoLoop({mesh, group.front()}, remaining, loop);
  if (remaining.empty()) return kLog.Failed("isolated edge");

  for (MhwVertexP lastTried; !remaining.empty();) {
    const MhwEdgeP edge = loop.edges.back();
    MhwEdgeP next;
    for (const MhwVertexP& vertex : edge.vertices()) {
      if (next || vertex == lastTried) continue;
      lastTried = vertex;
      next = st_ContinueAt(vertex, edge, remaining, region, pinches);
    }
    if (!next) return kLog.Failed("cannot find next in loop!");
    st_MoveIntoLoop(next, remaining, loop);
  }
  return true;
}

/// An edge as its triangle runs along it.
struct DirectedSide {
  int from;
  int to;
  int edge;
};

/// The sides of live triangles whose edge no other of them uses, ordered by their first vertex.
std::vector<DirectedSide> st_UnsharedSides(const tbx::TbmTriangleSet& mesh, const std::vector<unsigned long>& region) {
  std::vector<DirectedSide> sides;
  for (const unsigned long triangle : region) {
    const std::array<int, 3> corners = mesh.Corners(triangle);
    for (int k = 0; k < 3; ++k) sides.push_back({corners[k], corners[(k + 1) % 3], mesh.SideEdges(triangle)[k]});
  }
  std::ranges::stable_sort(sides, {}, &DirectedSide::edge);

  std::vector<DirectedSide> unshared;
  for (size_t i = 0; i < sides.size(); ++i) {
    const bool isShared =
        (i > 0 && sides[i - 1].edge == sides[i].edge) || (i + 1 < sides.size() && sides[i + 1].edge == sides[i].edge);
    if (!isShared) unshared.push_back(sides[i]);
  }
  std::ranges::stable_sort(unshared, {}, &DirectedSide::from);
  return unshared;
}

}  // namespace

long st_GetConnectedEdgesAtNonManiVtx(tbx::TbmTriangleSet* mesh, int vertex, int startEdge,
                                      const std::set<int>& candidates, const std::set<int>& region, int* reachedEdge) {
  return kLog.Guarded("st_GetConnectedEdgesAtNonManiVtx", kUnexpectedException, [&]() -> long {
    const MhwVertexP pivot(mesh, vertex);
    MhwEdgeP edge(mesh, startEdge);
    MhwTriangleP crossed;
    const auto leadsOn = [&](const MhwTriangleP& next) { return next != crossed && region.contains(next.index()); };
    for (size_t steps = 0; edge.Contains(pivot); ++steps) {
      const auto triangles = edge.triangles();
      const auto next = std::ranges::find_if(triangles, leadsOn);
      if (next == triangles.end()) break;
      if (steps > 2 * pivot.triangles().size()) return kLog.Error("There is probably a non-manifold edge.");
      crossed = *next;
      edge = crossed.GetOppositeEdge(edge.GetAnotherVertex(pivot));
    }
    if (edge.index() == startEdge) return kLog.Error("invalid iteration");
    if (!candidates.contains(edge.index())) return kLog.Error("invalid input");
    *reachedEdge = edge.index();
    return 0;
  });
}

bool g_CollectSurroundingEdgeLoops(tbx::TbmTriangleSet* mesh, const std::set<long long>& region,
                                   std::vector<_MH_EDGE_LOOP>& loops) {
  std::set<int> remaining = st_BoundaryEdges(mesh, region);
  if (remaining.empty()) return kLog.Failed(nullptr);
  while (!remaining.empty()) {
    std::optional<_MH_EDGE_LOOP> loop = st_WalkOrientedLoop(mesh, region, remaining);
    if (!loop) return kLog.Failed(nullptr);
    loops.push_back(std::move(*loop));
  }
  return true;
}

bool g_CollectSurroundingEdgeLoops2(tbx::TbmTriangleSet* mesh, const std::set<int>& region, std::set<int>& pinches,
                                    std::vector<_MH_EDGE_LOOP>& loops) {
  const std::set<int> boundary = st_BoundaryEdges(mesh, region);
  if (boundary.empty()) return kLog.Failed("siEdge.empty()");
  for (const auto& [vertex, edgeCount] : st_CountEdgesAtVertices(mesh, boundary)) {
    if (edgeCount > 2) pinches.insert(vertex);
  }

  std::vector<std::vector<int>> groups;
  if (const long code = st_GroupingEdges(mesh, boundary, region, pinches, groups)) {
    kLog.FailedWith(code, "st_GroupingEdges");
    return false;
  }
  for (const std::vector<int>& group : groups) {
    _MH_EDGE_LOOP loop;
    if (!st_ChainGroup(mesh, group, region, pinches, loop)) return false;
    loops.push_back(std::move(loop));
  }
  return true;
}

long g_CalcEulerAndFreeLoopNumOfOneRegion(tbx::TbmTriangleSet* mesh, const std::set<int>& region, long& eulerNumber,
                                          long& loopCount) {
  return kLog.Guarded("g_CalcEulerAndFreeLoopNumOfOneRegion", kUnexpectedException, [&]() -> long {
    const std::set<int> freeEdges = st_CollectFreeEdgeInOneRegion(mesh, region);
    std::set<int> pinches;
    const long extraVertices = st_CalcWeightedNonManifoldVertex(mesh, freeEdges, pinches);
    std::vector<int> vertices, edges;
    g_CollectVertexAndEdge(mesh, std::vector(region.begin(), region.end()), vertices, edges);
    eulerNumber = std::ssize(region) - std::ssize(edges) + std::ssize(vertices) + extraVertices;

    std::vector<std::vector<int>> groups;
    if (const long code = st_GroupingEdges(mesh, freeEdges, region, pinches, groups)) {
      kLog.FailedWith(code, "st_GroupingEdges");
      return 1;
    }
    loopCount = std::ssize(groups);
    return 0;
  });
}

long g_GetSortedSimplexListOfPartialPolygon(tbx::TbmTriangleSet* mesh, const std::vector<unsigned long>& region,
                                            std::list<MhSimplex>& boundary) {
  constexpr const char* kNotOneLoop = "excaptional case at g_GetSortedSimplexListOfPartialPolygon";
  if (!mesh || !std::ranges::all_of(region, [&](unsigned long triangle) { return mesh->IsValidTriangle(triangle); })) {
    return kLog.Error("invalid input");
  }
  const std::vector<DirectedSide> sides = st_UnsharedSides(*mesh, region);
  const auto leaving = [&](int vertex) { return std::ranges::equal_range(sides, vertex, {}, &DirectedSide::from); };
  for (const DirectedSide& side : sides) {
    if (leaving(side.from).size() != 1 || leaving(side.to).size() != 1) return kLog.Error("multiple branch error");
  }
  if (sides.empty()) return kLog.Error(kNotOneLoop);

  std::list<MhSimplex> chain;
  const DirectedSide* side = &sides.front();
  for (size_t walked = 1; walked <= sides.size(); ++walked) {
    chain.insert(chain.end(), {MhwVertexP(mesh, side->from), MhwEdgeP(mesh, side->edge)});
    side = &leaving(side->to).front();
    if ((side == &sides.front()) != (walked == sides.size())) return kLog.Error(kNotOneLoop);
  }
  boundary.splice(boundary.end(), chain);
  return 0;
}

}  // namespace mhns
