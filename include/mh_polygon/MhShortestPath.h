#pragma once

// Short paths between two points of a mesh. Both searches head for the goal, so they visit little of a large mesh, and
// neither promises the very shortest path.

#include <list>
#include <set>
#include <utility>

#include "mh_polygon/MhwPolyline.h"
#include "mh_polygon/MhwWorkData.h"

namespace mhns {

/// Replaces `path` by one that runs along mesh edges, from a vertex of the start's simplex to one of the end's.
/// @param avoid vertices that the path does not enter.
/// @return 0; 1, with `path` unchanged, when there is none. The search between two vertices gives up after closing
///         two million vertices.
MH_API long g_GetShortestPathThroughVertex(tbx::TbmTriangleSet* mesh, MhwPolygonPoint start, MhwPolygonPoint end,
                                           const std::set<MhwVertexP>& avoid, MhwPolyline& path);

struct MH_PNT {
  float x, y, z;

  bool operator==(const MH_PNT&) const = default;
};

/// A position, and the element of the mesh that holds it.
using PathPoint = std::pair<MH_PNT, MhSimplex>;

/// Replaces `path` by an approximate geodesic, which crosses the triangles; neighbours in it share a triangle.
/// @param groups if not null, the path keeps to the triangles whose value is `group`.
/// @param barriers if not null, the path does not cross the edges whose value is true, but may pass through their ends.
/// @return false when the points are not connected across edges; `path` then holds no more than a tail.
MH_API bool g_MhGetPseudoMinPath(const PathPoint& start, const PathPoint& end, std::list<PathPoint>& path,
                                 const TriangleWorkDataManager<int>* groups, const EdgeWorkDataManager<bool>* barriers,
                                 int group);

}  // namespace mhns
