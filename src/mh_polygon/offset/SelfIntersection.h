#pragma once

// The stages of MhPDQ::RemoveSelfIntersection.

#include <cstddef>
#include <deque>
#include <set>

#include "mh_polygon/MhOctreeForIntegerCod.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/offset/SplitHistory.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"

namespace mhns::offset {

/// The most points of intersection lines that one removal cuts into a mesh. Beyond it the removal fails before the
/// cut, which is where the time and the memory go: about 2.6 kB a point, so the default of 4 million stays near 10 GB.
/// The crossings of edges through triangles, which become the points, are held to it too, so that the search stops
/// before it builds them. It also fails where the points would need more memory than the process can have.
/// Sound meshes stay far below it: an offset layer of a mechanical part of 27,000 triangles crosses itself in 220,000
/// points, a smooth one of 1.3 million triangles in 4,000, and the removal on a mesh and a turned copy of it in about
/// as many points as the mesh has triangles along the seam. Only noise of the order of the edge length, which folds
/// the layer at every vertex, goes beyond it.
std::size_t MaxLinePoints();

/// Sets another bound for as long as it lives, for a caller that knows its memory, or a test.
class ScopedMaxLinePoints {
 public:
  explicit ScopedMaxLinePoints(std::size_t bound);
  ~ScopedMaxLinePoints();
  ScopedMaxLinePoints(const ScopedMaxLinePoints&) = delete;
  ScopedMaxLinePoints& operator=(const ScopedMaxLinePoints&) = delete;

 private:
  std::size_t m_previous;
};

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
