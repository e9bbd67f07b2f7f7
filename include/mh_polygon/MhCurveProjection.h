#pragma once

// Laying curves onto a mesh. A curve is sampled, each sample goes to its nearest point of the mesh, and these points
// are joined over the surface to an adjusted polyline, which replaces the output. The finder must be aimed at the mesh.

#include <vector>

#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_polygon/MhwPolyline.h"

class ZarEdgeSequence;

namespace mhns {

/// @param tolerances null for the kernel's.
/// @param tessellation the largest chord height and the largest turn in degrees; null for 0.1 and 10.
/// @param step the least spacing of the samples, and how much farther a vertex or an edge may be and still be their
///        image; negative for 0.01.
/// @return 0; 1 when the curve cannot be sampled; 2 when the images cannot be found or joined.
MH_API long g_ProjectCurveOnMesh(const double* tolerances, const double* tessellation, double step, _nw_curv* curve,
                                 tbx::TbmTriangleSet& mesh, MhwNearestPointFinder& finder, MhwPolyline& polyline);

/// The same for a closed loop of kernel edges. The last point of the polyline repeats the first.
/// @param deviation if not null, receives the largest distance of a projected point from the curve of its edge.
/// @return 0; 1 for a sequence that is no loop, or an edge that cannot be projected; 2 when the pieces cannot be
///         joined; 10 when the deviation cannot be measured; 99 after an exception.
MH_API long g_ProjectLoopOnMesh(const double* tolerances, const double* tessellation, double step,
                                const ZarEdgeSequence& loop, tbx::TbmTriangleSet& mesh, MhwNearestPointFinder& finder,
                                MhwPolyline& polyline, double* deviation = nullptr);

/// Projects the cubic spline that passes through the points at even parameters.
/// @return 0; 1 for fewer than two points; 2 when there is no spline; 3 when its projection fails.
MH_API long g_CreatePolylineFromPassingPointOnMesh(const std::vector<_fw_vec>& points, tbx::TbmTriangleSet& mesh,
                                                   MhwNearestPointFinder& finder, MhwPolyline& polyline);

}  // namespace mhns
