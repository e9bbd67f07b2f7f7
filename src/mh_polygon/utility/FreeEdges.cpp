#include <algorithm>
#include <map>
#include <unordered_map>

#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/utility/LocalQueries.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;

template <class Range>
std::set<int> st_IndicesOf(const Range& elements) {
  std::set<int> indices;
  for (const auto element : elements) indices.insert(element.index());
  return indices;
}

/// For each vertex, the number of the region's free edges that end there.
using FreeEdgeCounts = std::map<int, int>;

/// Walks from a vertex along the first of its free edges that belongs to the region. A free edge of a triangle outside
/// the region may lead to a vertex of the region's boundary too, but following it would leave the region.
bool st_WalkFrom(const double* tolerances, const MhwVertexP& start, const std::set<int>& regionFreeEdges,
                 const std::set<int>& stops, std::vector<int>& path, bool& isPositive) {
  std::vector<int> neighbours;
  std::vector<bool> positive;
  if (start.CollectBoundaryVtx(neighbours, positive) != 0) return false;
  const auto second = std::ranges::find_if(neighbours, [&](int neighbour) {
    return regionFreeEdges.contains(start.EdgeTo({start.container(), neighbour}).index());
  });
  if (!kLog.Assert(second != neighbours.end())) return false;
  isPositive = positive[second - neighbours.begin()];
  return g_TraceAlongFreeEdge(tolerances, start.container(), start, {start.container(), *second}, stops, path) == 0 ||
         kLog.Failed("st_TraceAlongFreeEdge");
}

}  // namespace

long g_GetNextVtxOnBoundary(const double*, tbx::TbmTriangleSet* mesh, MhwVertexP current, MhwVertexP previous,
                            MhwEdgeP& edge, MhwVertexP& next) {
  constexpr const char* kInvalidInput = "invalid input at st_GetNextVtxOnBoundary";
  if (!current.OnBoundary()) return kLog.Error(kInvalidInput, 2);
  const MhwEdgeP incoming = current.EdgeTo(previous);
  if (!incoming.IsFree()) return kLog.Error(kInvalidInput, 1);

  int outgoing = -1;
  int choices = 0;
  for (const MhwEdgeP candidate : current.edges()) {
    if (!candidate.IsFree() || candidate == incoming) continue;
    outgoing = candidate.index();
    ++choices;
  }
  if (choices == 0) return kLog.Error("exceptional erro at st_GetNextVtxOnBoundary", 2);
  if (choices > 1) {
    if (const long code =
            st_GetConnectedEdgesAtNonManiVtx(mesh, current.index(), incoming.index(), st_IndicesOf(current.edges()),
                                             st_IndicesOf(current.triangles()), &outgoing)) {
      kLog.FailedWith(code, "st_GetConnectedEdgesAtNonManiVtx");
      return 1;
    }
  }
  edge = MhwEdgeP(current.container(), outgoing);
  next = edge.GetAnotherVertex(current);
  return 0;
}

long g_TraceAlongFreeEdge(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwVertexP start, MhwVertexP second,
                          const std::set<int>& stops, std::vector<int>& path) {
  if (!start.OnBoundary() || !second.OnBoundary()) return kLog.Error("invalid input at st_TraceAlongFreeEdge", 2);
  path = {start.index()};
  std::unordered_map<int, int> earlierVisits;
  MhwVertexP previous = start;
  MhwVertexP current = second;
  while (!stops.contains(current.index())) {
    if (earlierVisits[current.index()]++ > current.valence()) {
      return kLog.Error("infinite iteration at g_TraceAlongFreeEdge");
    }
    path.push_back(current.index());
    MhwEdgeP edge;
    MhwVertexP next;
    if (g_GetNextVtxOnBoundary(tolerances, mesh, current, previous, edge, next) != 0) {
      return kLog.Error("st_GetNextVtxOnBoundary", 2);
    }
    if (current == start && next == second) return 0;
    previous = std::exchange(current, next);
  }
  path.push_back(current.index());
  return 0;
}

long g_IsPositiveFreeEdge(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolyline& polyline,
                          bool& isOnFreeEdge, bool& isPositive) {
  return kLog.Guarded("g_IsPositiveFreeEdge", kUnexpectedException, [&]() -> long {
    MH_VERIFY(tolerances != nullptr);
    isOnFreeEdge = std::ranges::all_of(polyline, &MhwPolygonPoint::OnBoundary);
    if (!isOnFreeEdge) return 0;
    if (polyline.size() < 2) {
      kLog.Info("tiny polyline");
      return 1;
    }
    for (size_t i = 0; i + 1 < polyline.size(); ++i) {
      const MhwPolygonPoint& from = polyline[i];
      const MhwPolygonPoint& to = polyline[i + 1];
      if (from.IsStrictlyEqualTo(tolerances[0], to)) continue;
      const std::vector<int> triangles = CommonTriangles(from, to);
      const std::vector<int> edges = CommonEdges(from, to);
      if (triangles.size() != 1 || edges.size() != 1) continue;

      const MhwTriangleP triangle(mesh, triangles.front());
      const Vec3 apex = triangle.GetOppositeVertex({mesh, edges.front()}).point();
      isPositive = Dot(Cross(to.point() - from.point(), triangle.normal()), from.point() - apex) > 0.0;
      return 0;
    }
    return 1;
  });
}

long g_CollectFreeEdgeLoopInOneRegion(const double* tolerances, tbx::TbmTriangleSet* mesh, const std::set<int>& region,
                                      std::vector<MhwPolyline>& loops) {
  FreeEdgeCounts counts;
  std::set<int> freeEdges;
  for (const int index : region) {
    const MhwTriangleP triangle(mesh, index);
    if (!triangle) return kLog.Error("null");
    for (const MhwEdgeP& edge : triangle.edges()) {
      if (!edge.IsFree()) continue;
      freeEdges.insert(edge.index());
      for (const MhwVertexP& end : edge.vertices()) ++counts[end.index()];
    }
  }
  std::set<int> chainEnds, remaining;
  for (const auto& [vertex, count] : counts) {
    remaining.insert(remaining.end(), vertex);
    if (count == 1) chainEnds.insert(vertex);
  }

  // The chains that leave the region are used up first, so that whatever remains lies on a loop.
  for (auto chainEnd = chainEnds.begin(); !remaining.empty();) {
    const bool isLoop = chainEnd == chainEnds.end();
    const MhwVertexP start(mesh, isLoop ? *remaining.begin() : *chainEnd++);
    std::vector<int> path;
    bool isPositive = false;
    if (!st_WalkFrom(tolerances, start, freeEdges, chainEnds, path, isPositive)) return 1;
    for (const int vertex : path) remaining.erase(vertex);
    if (!isLoop) continue;

    // The winding decides, not the normal, which a triangle without area lacks.
    if (!isPositive) std::ranges::reverse(path);
    loops.push_back(st_PolylineThrough(mesh, path));
  }
  return 0;
}

}  // namespace mhns
