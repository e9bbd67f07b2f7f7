#pragma once

// Collecting, growing and grouping sets of mesh elements, given by index. Dead indices are passed over.

#include <cstddef>
#include <set>
#include <vector>

#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"
#include "vector/Vec3.h"

namespace mhns {

// ---- Collecting ----

/// Appends the distinct vertices and edges of the triangles, ascending. `Index` is int, long, long long or unsigned
/// long. @return 0.
template <class Index>
MH_API long g_CollectVertexAndEdge(tbx::TbmTriangleSet* mesh, const std::vector<Index>& triangles,
                                   std::vector<Index>& vertices, std::vector<Index>& edges);

/// Adds all triangles at the vertices.
MH_API void g_CollectTrianglesFromVertex(tbx::TbmTriangleSet* mesh, const std::vector<int>& vertices,
                                         std::set<int>& triangles);

/// Replaces `triangles` by those that cross a plane or come within `tolerances[0]` of it.
MH_API void g_CollectCrossingTri(const double* tolerances, tbx::TbmTriangleSet* mesh, const double* origin,
                                 const double* unitNormal, std::set<int>& triangles);

/// Puts the replacement in the place of every occurrence of `index`.
MH_API void g_ReplaceIndex(long index, const std::vector<long>& replacement, std::vector<long>& list);

// ---- Growing ----

/// Appends the seeds and all vertices that can be reached from them without touching a barrier, ascending.
/// @param limit 0 or less for none. @return 0; 1, with nothing appended, when the set grows beyond the limit.
MH_API long g_ExpandVertexSetFromSeed(tbx::TbmTriangleSet* mesh, const std::set<int>& seeds,
                                      const std::set<int>& barrierEdges, const std::set<int>& barrierVertices,
                                      std::vector<int>& vertices, long limit);

/// Adds the seed, and spreads across the edges of every added triangle that has a corner within the radius. It does not
/// enter triangles that are in the set already or excluded, nor, with `avoidFreeEdges`, those on the mesh boundary.
MH_API void g_CollectSurroundingTriangles(tbx::TbmTriangleSet* mesh, int seed, _fw_vec center, double radius,
                                          std::set<int>& triangles, const std::set<int>& excluded, bool avoidFreeEdges);

// ---- Comparing ----

/// Whether the two sets have an index in common. Where one is much the smaller, each of its indices is looked up in the
/// other, so that the few triangles round a point are checked against a curve's thousands in a few steps; otherwise
/// one walk along both, which stops at the first.
inline bool SharesIndex(const std::set<int>& a, const std::set<int>& b) {
  // A lookup costs about the depth of the larger tree, a step of the walk one index of either.
  constexpr std::size_t kLookupAdvantage = 16;
  const std::set<int>& smaller = a.size() <= b.size() ? a : b;
  const std::set<int>& larger = a.size() <= b.size() ? b : a;
  if (smaller.size() * kLookupAdvantage < larger.size()) {
    for (const int index : smaller) {
      if (larger.contains(index)) return true;
    }
    return false;
  }
  auto i = a.begin();
  auto j = b.begin();
  while (i != a.end() && j != b.end()) {
    if (*i == *j) return true;
    if (*i < *j) {
      ++i;
    } else {
      ++j;
    }
  }
  return false;
}

// ---- Grouping by connection. The groups replace the output; each is ascending, and their order is repeatable. Those
// that return `long` give 0. ----

/// Groups the listed triangles across shared edges.
MH_API long g_GroupingTriangles(tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles,
                                std::vector<std::vector<int>>& groups);
/// The same, but a dead triangle becomes a group of its own.
MH_API void g_GroupingPolygon(tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles,
                              std::vector<std::vector<int>>& groups);
/// Groups all triangles across the edges that are not cut. @return 99 after an exception.
MH_API long g_GroupingTriangles2(tbx::TbmTriangleSet* mesh, const std::set<int>& cutEdges,
                                 std::vector<std::vector<int>>& groups);
/// Groups the listed triangles with those that share a vertex with them and are not cut, whether listed or not.
/// @param rings the triangles round each listed one across its corners, by its index, as the mesh lists them for one
///        ring: for a region grouped many times over with other cuts. Null to ask the mesh.
MH_API long g_GroupingTrianglesRefferingCutTri(tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles,
                                               const std::set<int>& cutTriangles, std::vector<std::vector<int>>& groups,
                                               const std::vector<std::vector<long long>>* rings = nullptr);
/// Groups the listed vertices along the edges between them.
MH_API long g_GroupingVertices(tbx::TbmTriangleSet* mesh, const std::vector<int>& vertices,
                               std::vector<std::vector<int>>& groups);
/// Groups all vertices but the removed ones, along the edges that are not removed.
MH_API long g_GroupingVertices(tbx::TbmTriangleSet* mesh, const std::set<int>& removedEdges,
                               const std::set<int>& removedVertices, std::vector<std::vector<int>>& groups);
/// Whether the mesh has triangles and they all hang together across edges.
MH_API bool g_IsConnectedPolygon(tbx::TbmTriangleSet* mesh);

}  // namespace mhns
