#pragma once

// Points of polylines on a mesh that the geometry helpers share.

#include "mh_polygon/MhwPolyline.h"

namespace mhns {

/// The point of the polyline nearest to `point`, as a point on the mesh that can stand in the polyline: one of its
/// points where the foot is at a segment's end, the foot on a mesh edge where the segment runs along one, and else the
/// segment's first point. Segments along no single mesh edge between two vertices are passed over; the first of equal
/// distances wins. A polyline of one point gives the empty point at an infinite distance.
/// @return 0; 2 when a distance cannot be computed, with the outputs unchanged.
long st_FindNearestPolygonPointOnPolyline(double tolerance, tbx::TbmTriangleSet* mesh, const double* point,
                                          const MhwPolyline& polyline, MhwPolygonPoint* nearest, double* distance);

}  // namespace mhns
