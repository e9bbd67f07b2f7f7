#pragma once

// The stages of MhPDQ::RemoveSelfIntersection.

#include <deque>
#include <set>

#include "mh_polygon/MhOctreeForIntegerCod.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/offset/SplitHistory.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"

namespace mhns::offset {

/// Makes every point of the lines a vertex of the triangles it lies in, and every segment an edge of both its
/// triangles, so that four triangles meet along it. False also after a cancel request.
bool st_CutIntersectionLinesIntoMesh(MhwMultiTriangle& mesh, const std::deque<IntersectionLine>& lines,
                                     const std::deque<TrianglePairs>& pairs, TriangleHistories& histories,
                                     const ExactCoordinates& coordinates, SplitNodes& splitNodes,
                                     const Progress& progress);

/// Joins the pieces of a cut mesh into surfaces that do not cross, and deletes all of them but one.
/// @param orientationHint chooses the surface by its signed volume.
/// @param keptSources if not null, the surface of the largest area is chosen instead. Of that, only the largest
///        connected stretch of these triangles and their pieces stays.
bool st_RemoveInnerRegions(MhwMultiTriangle& mesh, const SplitNodes& splitNodes, double orientationHint,
                           const std::set<int>* keptSources);

/// Triangulates anew what is left of each wall round the two vertices it stands on, after these have moved.
bool st_RetriangulateSideWalls(MhwMultiTriangle& mesh, const MhPDQ::WallPairs& wallPairs, SplitNodes& splitNodes);

}  // namespace mhns::offset
