#pragma once

// The piece of a mesh inside a loop of kernel edges, as a mesh of its own.

#include <set>
#include <vector>

#include "mh_polygon/MhwNearestPointFinder.h"
#include "reverse/ZarEdgeSequence.h"

namespace mhns {

/// Projects a closed loop onto a mesh, copies the triangles to its left, and trims the copy along it. Should the copy
/// fall apart, only the island with most vertices on and just inside the loop is kept. The mesh itself is only read.
/// @param finder aimed at the mesh.
/// @param barrierEdges, barrierVertices the region neither crosses nor enters them.
/// @param vertexLimit the most vertices inside the loop; 0 or less for no limit.
/// @param triangles gains the copied triangles of `mesh`, ascending.
/// @param isBoundedElsewhere whether a barrier stopped the region; only written when there are barriers.
/// @param piece receives the copy, also when a later step fails; the caller deletes it. What it held before is deleted,
///        so preset it to null.
/// @return 0; 2 when the projection fails; 3 beyond the limit and when the trimming fails; 99 after an exception.
MH_API long g_PrepareDividedPolygonFromZarEdgeSequence(const double* tolerances, ZarEdgeSequence loop,
                                                       MhwNearestPointFinder& finder, tbx::TbmTriangleSet* mesh,
                                                       const std::set<int>& barrierEdges,
                                                       const std::set<int>& barrierVertices, long vertexLimit,
                                                       std::vector<unsigned long>& triangles, bool& isBoundedElsewhere,
                                                       tbx::TbmTriangleSet** piece);

/// The same without barriers.
/// @param untangle where the projected loop crosses itself, trim along the longest of its simple loops.
/// @param deviation the largest distance between the loop and its projection; may be null.
MH_API long g_PrepareDividedPolygonFromZarEdgeSequence(const double* tolerances, const ZarEdgeSequence& loop,
                                                       MhwNearestPointFinder& finder, tbx::TbmTriangleSet* mesh,
                                                       long vertexLimit, bool untangle, tbx::TbmTriangleSet** piece,
                                                       double* deviation);

}  // namespace mhns
