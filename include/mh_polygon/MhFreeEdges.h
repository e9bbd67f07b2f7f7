#pragma once

// Walks along the boundary of a mesh. The positive direction of a free edge is the one in which its triangle winds:
// seen from above, the mesh then lies to the left. Where several fans meet at a vertex, a walk keeps to its fan.

#include <set>
#include <vector>

#include "mh_polygon/MhwPolyline.h"

namespace mhns {

/// The step from `current` for a walk that came from `previous`.
/// @return 0; 1 when those two share no free edge, or the way round the fan is unclear; 2 when `current` is not on the
///         boundary or the boundary ends there.
MH_API long g_GetNextVtxOnBoundary(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwVertexP current,
                                   MhwVertexP previous, MhwEdgeP& edge, MhwVertexP& next);

/// Replaces `path` by the vertices from `start`, by way of `second`, to the first stop or round to `start` again.
/// @return 0; 1 for a walk that never ends; 2 when a vertex is not on the boundary or a step fails.
MH_API long g_TraceAlongFreeEdge(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwVertexP start,
                                 MhwVertexP second, const std::set<int>& stops, std::vector<int>& path);

/// Whether all points of a polyline lie on the boundary and, only if so, whether its first segment along a free edge
/// runs in the positive direction. @return 0; 1 when there is no such segment; 99 after an exception.
MH_API long g_IsPositiveFreeEdge(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolyline& polyline,
                                 bool& isOnFreeEdge, bool& isPositive);

/// Appends the loops of free edges that lie wholly in a set of triangles, as closed polylines of vertices in the
/// positive direction. Each starts at its lowest vertex, and they come in that order.
/// @return 0; 1, with the loops so far, for a dead triangle or a failed walk.
MH_API long g_CollectFreeEdgeLoopInOneRegion(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                             const std::set<int>& region, std::vector<MhwPolyline>& loops);

}  // namespace mhns
