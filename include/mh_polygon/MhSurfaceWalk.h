#pragma once

// Walking straight ahead over a mesh. A point within `distanceTolerance` of a vertex, an edge or the way counts as
// lying on it; a vector shorter than `zeroTolerance` has no direction.

#include "mh_polygon/MhwPolyline.h"

namespace mhns {

/// Takes from a vector its part along a unit normal. `projected` may be `vector`.
MH_API void g_ProjectVectorOnPlaneWithoutError(const double* vector, const double* unitNormal, double* projected);
/// The same for a normal of any length. @return 0, or 1 when the normal is shorter than the tolerance.
MH_API long g_ProjectVectorOnPlane(double tolerance, const double* vector, const double* normal, double* projected);

/// One step of at most `length`, which ends at the latest where it leaves its triangle. The direction need not lie in
/// the surface or have unit length.
/// @param isStopped whether no triangle at the start lies in that direction; `end` is then left alone.
/// @return 0; 1, 2 or 3 for a start on a vertex, on an edge or in a triangle, when the direction is normal to a
///         triangle that is tried; 99 after an exception.
MH_API long g_PropagateLineOnPolygon(double distanceTolerance, double zeroTolerance, tbx::TbmTriangleSet* mesh,
                                     const MhwPolygonPoint& start, _fw_vec direction, double length,
                                     MhwPolygonPoint* end, bool* isStopped);

/// Appends the start and the end of each step, turning the direction into the surface as it goes. The trace falls short
/// of `length`, without an error, where a step is stopped, where the direction vanishes and after 1,000 steps. Besides
/// the border, an edge can stop it whose triangles are wound against each other or folded back.
/// @return 0, or 2 when a step fails.
MH_API long g_TraceOnPolygon(double distanceTolerance, double zeroTolerance, tbx::TbmTriangleSet* mesh,
                             const MhwPolygonPoint& start, const _fw_vec& direction, double length, MhwPolyline& trace);

}  // namespace mhns
