#pragma once

// The two local steps of a division along polylines.

#include <array>
#include <map>
#include <set>
#include <vector>

#include "mh_polygon/MhwPolygonPoint.h"

namespace mhns {

/// Appends the corners of triangles that cover the given one, wound like it, and use all of `vertices`, which include
/// its own corners. The mesh is not changed.
/// @return 0; 1 or 3 for a vertex that is not in the triangle; 10 or 13 when they have no such triangulation.
long st_DivideOneTriangle(const double* tolerances, const MhwTriangleP& triangle, const std::set<int>& vertices,
                          const std::map<int, MhwPolygonPoint>& pointOfVertex, std::vector<std::array<int, 3>>& pieces);

/// Swaps the edges that lie between two vertices, so that edges lead straight from one to the other.
/// @return 0; 1 when there is no straight path; 2 or 3 when it is degenerate or turns back; 4 at an edge that cannot be
///         swapped; 99 after an exception.
long st_ConnectTwoVtxBySwapping(const double* tolerances, MhwMultiTriangle& mesh, int from, int to);

}  // namespace mhns
