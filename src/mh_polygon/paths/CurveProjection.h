#pragma once

// The steps that the projections of a curve and of a loop share.

#include "mh_polygon/MhwPolyline.h"

namespace mhns {

/// Joins the points over the mesh, without their immediate repetitions. If that would leave a single point, `fallback`
/// is joined instead. @return 0, or 2.
long st_JoinProjectedPoints(const double* tolerances, tbx::TbmTriangleSet& mesh, MhwPolyline points,
                            const MhwPolyline& fallback, MhwPolyline& polyline);

/// The largest distance from a curve of the points of a polyline that follows it from its start. @return 0, or 99.
long st_ProjectPolylineToCurve(const MhwPolyline& polyline, const _nw_curv* curve, double* largestDistance);

}  // namespace mhns
