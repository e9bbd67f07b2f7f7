#pragma once

// The boundary of a region, which is a set of triangles of a mesh.

#include <list>
#include <set>
#include <vector>

#include "mh_polygon/MhSimplex.h"

namespace mhns {

/// One closed loop of a boundary.
struct _MH_EDGE_LOOP {
  std::vector<MhwEdgeP> edges;  ///< In walking order.
  double length = 0.0;
};

/// Appends the boundary loops, each running as the region's triangles do.
/// @return false when there is no boundary or the walk gets stuck; the loops closed until then stay.
MH_API bool g_CollectSurroundingEdgeLoops(tbx::TbmTriangleSet* mesh, const std::set<long long>& region,
                                          std::vector<_MH_EDGE_LOOP>& loops);

/// Appends the boundary loops, in either direction. Where the boundary touches itself, a loop keeps to the fan of
/// triangles that it arrived by.
/// @param pinches gains the vertices where that happens; those already in it are treated alike.
/// @return false when there is no boundary or the walk gets stuck.
MH_API bool g_CollectSurroundingEdgeLoops2(tbx::TbmTriangleSet* mesh, const std::set<int>& region,
                                           std::set<int>& pinches, std::vector<_MH_EDGE_LOOP>& loops);

/// The Euler number and the number of boundary loops, of the region as if it were cut apart where its boundary touches
/// itself. @return 0; 1 when a non-manifold edge hides the way round such a place; 99 after an exception.
MH_API long g_CalcEulerAndFreeLoopNumOfOneRegion(tbx::TbmTriangleSet* mesh, const std::set<int>& region,
                                                 long& eulerNumber, long& loopCount);

/// Appends the boundary of a disc as vertex, edge, vertex, ..., edge, in the direction of the triangles' winding and
/// from the boundary vertex of lowest index. @return 0; 1, with nothing appended, unless that is one simple loop.
MH_API long g_GetSortedSimplexListOfPartialPolygon(tbx::TbmTriangleSet* mesh, const std::vector<unsigned long>& region,
                                                   std::list<MhSimplex>& boundary);

}  // namespace mhns
