#include <algorithm>
#include <atomic>
#include <cstdint>
#include <queue>
#include <unordered_set>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_polygon/utility/LocalQueries.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;

/// Sorts what lies behind the first `kept` entries and removes its repeats.
template <class Index>
void st_MakeTailDistinct(std::vector<Index>& indices, size_t kept) {
  std::sort(indices.begin() + kept, indices.end());
  indices.erase(std::unique(indices.begin() + kept, indices.end()), indices.end());
}

/// Appends, in ascending order, the indices that are marked.
template <class Index>
void st_AppendMarked(std::vector<Index>& indices, const std::vector<std::uint8_t>& isMarked) {
  for (std::size_t index = 0; index < isMarked.size(); ++index) {
    if (isMarked[index]) indices.push_back(static_cast<Index>(index));
  }
}

/// Whether the list holds every live triangle once, ascending, as a walk over the mesh gives them.
template <class Index>
bool st_IsWholeMesh(const tbx::TbmTriangleSet& mesh, const std::vector<Index>& triangles) {
  if (triangles.size() != static_cast<std::size_t>(mesh.GetValidTriangleCount())) return false;
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    if (!mesh.IsValidTriangle(triangles[i]) || (i > 0 && !(triangles[i - 1] < triangles[i]))) return false;
  }
  return true;
}

}  // namespace

template <class Index>
long g_CollectVertexAndEdge(tbx::TbmTriangleSet* mesh, const std::vector<Index>& triangles,
                            std::vector<Index>& vertices, std::vector<Index>& edges) {
  // Sorting the corners and sides of much of the mesh takes longer than marking them and reading the marks in order.
  constexpr std::size_t kTrianglesPerMark = 8;
  if (mesh && triangles.size() * kTrianglesPerMark >= static_cast<std::size_t>(mesh->TriangleIndexLimit())) {
    // An edge lives as long as it has a triangle, and a vertex may outlive its last.
    if (st_IsWholeMesh(*mesh, triangles)) {
      edges.reserve(edges.size() + static_cast<std::size_t>(mesh->GetValidEdgeCount()));
      vertices.reserve(vertices.size() + static_cast<std::size_t>(mesh->GetValidVertexCount()));
      for (const int edge : mesh->Edges()) edges.push_back(edge);
      for (const int vertex : mesh->Vertices()) {
        if (!mesh->TrianglesOfVertex(vertex).empty()) vertices.push_back(vertex);
      }
      return 0;
    }
    // The marks are set on all cores; neighbours mark the same elements, so each is stored atomically.
    std::vector<std::uint8_t> isCorner(static_cast<std::size_t>(mesh->VertexIndexLimit()));
    std::vector<std::uint8_t> isSide(static_cast<std::size_t>(mesh->EdgeIndexLimit()));
    const auto mark = [](std::uint8_t& flag) { std::atomic_ref(flag).store(1, std::memory_order_relaxed); };
    tbx::ParallelFor(triangles.size(), [&](std::size_t i) {
      const Index triangle = triangles[i];
      if (!mesh->IsValidTriangle(triangle)) return;
      for (const int vertex : mesh->Corners(triangle)) mark(isCorner[vertex]);
      for (const int edge : mesh->SideEdges(triangle)) mark(isSide[edge]);
    });
    st_AppendMarked(vertices, isCorner);
    st_AppendMarked(edges, isSide);
    return 0;
  }
  const size_t vertexCount = vertices.size();
  const size_t edgeCount = edges.size();
  for (const Index triangle : triangles) {
    if (!mesh || !mesh->IsValidTriangle(triangle)) continue;
    for (const int vertex : mesh->Corners(triangle)) vertices.push_back(vertex);
    for (const int edge : mesh->SideEdges(triangle)) edges.push_back(edge);
  }
  st_MakeTailDistinct(vertices, vertexCount);
  st_MakeTailDistinct(edges, edgeCount);
  return 0;
}

#define MH_INSTANTIATE_FOR(Index)                                                                                   \
  template MH_API long g_CollectVertexAndEdge(tbx::TbmTriangleSet*, const std::vector<Index>&, std::vector<Index>&, \
                                              std::vector<Index>&)
MH_INSTANTIATE_FOR(int);
MH_INSTANTIATE_FOR(long);
MH_INSTANTIATE_FOR(long long);
MH_INSTANTIATE_FOR(unsigned long);
#undef MH_INSTANTIATE_FOR

void g_CollectTrianglesFromVertex(tbx::TbmTriangleSet* mesh, const std::vector<int>& vertices,
                                  std::set<int>& triangles) {
  for (const int vertex : vertices) {
    for (const MhwTriangleP triangle : MhwVertexP(mesh, vertex).triangles()) triangles.insert(triangle.index());
  }
}

void g_CollectCrossingTri(const double* tolerances, tbx::TbmTriangleSet* mesh, const double* origin,
                          const double* unitNormal, std::set<int>& triangles) {
  triangles.clear();
  if (!kLog.Assert(tolerances && origin && unitNormal)) return;
  const auto height = [&](const Vec3& point) {
    return st_CalcSignedDistFromPlane(point, Vec3::From(origin), Vec3::From(unitNormal));
  };
  for (const MhwTriangleP triangle : TrianglesOf(mesh)) {
    const auto [a, b, c] = triangle.points();
    const auto [lowest, highest] = std::minmax({height(a), height(b), height(c)});
    if (lowest <= tolerances[0] && highest >= -tolerances[0]) triangles.insert(triangles.end(), triangle.index());
  }
}

void g_ReplaceIndex(long index, const std::vector<long>& replacement, std::vector<long>& list) {
  std::vector<long> rewritten;
  for (const long entry : list) {
    if (entry == index) {
      rewritten.insert(rewritten.end(), replacement.begin(), replacement.end());
    } else {
      rewritten.push_back(entry);
    }
  }
  list = std::move(rewritten);
}

long g_ExpandVertexSetFromSeed(tbx::TbmTriangleSet* mesh, const std::set<int>& seeds, const std::set<int>& barrierEdges,
                               const std::set<int>& barrierVertices, std::vector<int>& vertices, long limit) {
  std::vector<int> reached(seeds.begin(), seeds.end());
  std::unordered_set<int> known(seeds.begin(), seeds.end());
  for (size_t next = 0; next < reached.size(); ++next) {
    const MhwVertexP vertex(mesh, reached[next]);
    for (const MhwEdgeP edge : vertex.edges()) {
      const int neighbour = edge.GetAnotherVertex(vertex).index();
      if (barrierEdges.contains(edge.index()) || barrierVertices.contains(neighbour)) continue;
      if (!known.insert(neighbour).second) continue;
      reached.push_back(neighbour);
      if (limit > 0 && std::ssize(reached) > limit) return 1;
    }
  }
  std::ranges::sort(reached);
  vertices.insert(vertices.end(), reached.begin(), reached.end());
  return 0;
}

void g_CollectSurroundingTriangles(tbx::TbmTriangleSet* mesh, int seed, _fw_vec center, double radius,
                                   std::set<int>& triangles, const std::set<int>& excluded, bool avoidFreeEdges) {
  const auto isNear = [&](const Vec3& corner) { return Distance(corner, center) < radius; };
  const auto isBarred = [&](const MhwTriangleP& triangle) {
    return excluded.contains(triangle.index()) ||
           (avoidFreeEdges && std::ranges::any_of(triangle.edges(), &MhwEdgeP::IsFree));
  };

  triangles.insert(seed);
  std::queue<MhwTriangleP> front;
  for (front.emplace(mesh, seed); !front.empty(); front.pop()) {
    if (std::ranges::none_of(front.front().points(), isNear)) continue;
    for (const MhwEdgeP& edge : front.front().edges()) {
      for (const MhwTriangleP neighbour : edge.triangles()) {
        if (!isBarred(neighbour) && triangles.insert(neighbour.index()).second) front.push(neighbour);
      }
    }
  }
}

}  // namespace mhns
