#pragma once

// The stages of MhwMultiTriangle::FillHole that have a source file of their own.

#include <map>
#include <set>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"

namespace mhns {

/// A loop that is still to be closed. Triangle i lies outside it, on the edge from vertex i to the next.
struct SubHole {
  std::vector<MhwVertexP> vertices;
  std::vector<MhwTriangleP> triangles;
};

/// Whether the loop's first triangle runs along its edge as the loop does.
inline bool RunsWithItsTriangles(const std::vector<MhwVertexP>& loop, const MhwTriangleP& firstTriangle) {
  const int corner = firstTriangle.CornerOf(loop[0]);
  return corner < 0 || firstTriangle.vertices()[(corner + 1) % 3] == loop[1];
}

}  // namespace mhns

// ---- Choosing the apex of the next triangle. Both only read the mesh, and answer the loop's size when they find none.

/// Chooses the apex for the edge that ends at vertex `start`, preferring a triangle that continues the surface and
/// that the rest of the loop stays clear of.
/// @param runsWithTriangles see mhns::RunsWithItsTriangles.
/// @param reach how near to the new sides a loop vertex has to be for its normals to count.
/// @param bad, score whether the triangle is obstructed or folded, and the cosine of its worst fold. They are left
///        alone when the edge is not free or its triangle has no normal.
std::size_t st_SelectFillVertexFromStart(const std::vector<MhwVertexP>& loop,
                                         const std::vector<MhwTriangleP>& triangles, std::size_t start,
                                         bool runsWithTriangles, double reach, bool* bad, double* score);

/// Chooses the apex for the edge from the last vertex to the first: the one that sees it under the widest angle, or
/// what stands in the way of that.
std::size_t st_SelectFillVertex(const mhns::SubHole& hole);

// ---- Stages ----

/// Closes a loop with triangles between its own vertices. The arguments are those of FillHole.
/// @param split first weld the vertices at one place, and close the loops between them one by one.
/// @param patch gains every new triangle, also on failure.
/// @param rimEdges the loop's edges, which follow the welds.
/// @return whether all of the loop was closed.
bool st_TriangulateHole(MhwMultiTriangle& mesh, std::vector<MhwVertexP>& loop, std::vector<MhwTriangleP>& rimTriangles,
                        bool runsWithTriangles, bool split, int threads, bool allOrNothing,
                        std::set<MhwTriangleP>* patch, std::set<MhwEdgeP>* rimEdges,
                        std::map<MhwVertexP, int>* vertexIndices);

/// Whether at least half of the patch's area lies where the cloud has points.
/// @param newVertices the patch's own vertices; all its other corners are on the rim.
bool st_IsHolePatchCoveredByPointCloud(const tbx::TbmPointCloud* cloud, const std::vector<MhwVertexP>& newVertices,
                                       const std::set<MhwTriangleP>& patch);
