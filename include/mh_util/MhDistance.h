#pragma once

// Elementary distances and intersections, with fixed tolerances. Points are arrays of three doubles or `Vec3`s. A null
// argument gives a soft assertion, and the result is then false, or the largest number for a distance.

#include "mh_export.h"
#include "vector/VecArg.h"

namespace mhns {

/// The distance from a point to the segment from `start` to `start + direction`.
MH_API double g_MhCalcDistanceBetweenPointAndSegment(Vec3In point, Vec3In start, Vec3In direction, Vec3Out nearest);

/// The distance between two segments, each given by its two ends.
/// @param nearest receives the nearest point of the first segment, then that of the second.
/// @param interior if not null, receives whether these are also the nearest points of the two carrying lines.
MH_API double g_MhCalcDistanceBetweenTwoSegments(PointsIn segment1, PointsIn segment2, Vec3 nearest[2], bool* interior);

/// The distance from a point to a triangle, negative behind it, in single precision.
/// @param side if not null, receives the nearest side, or -1 when the point lies over the face.
MH_API float g_MhCalcDistanceFromPointToTriangle(const float triangle[3][3], const float point[3], int* side);

/// Whether a point lies in a tetrahedron or on its surface. A flat one contains nothing.
MH_API bool g_MhContainsPointInTetrahedron(const float point[3], const float corners[4][3]);

/// The segment in which the plane through three points cuts a triangle. False when there is no such plane, or the
/// triangle misses it, touches it with one corner or lies in it; `segment` may then be partly written.
MH_API bool g_CalcIntersectionSegmentOfPlaneAndTriangle(PointsIn plane, PointsIn triangle, double segment[2][3]);

/// The segment that two triangles have in common. False when they are apart, meet in a point or lie in one plane.
MH_API bool g_CalcIntersectionSegmentOfTwoTriangles(PointsIn triangle1, PointsIn triangle2, double segment[2][3]);

}  // namespace mhns
