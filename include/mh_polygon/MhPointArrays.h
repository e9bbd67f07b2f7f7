#pragma once

// Polylines that are plain sequences of points in space: smoothing, and points by arc length.

#include <vector>

#include "mh_export.h"
#include "vector/Vec3.h"

namespace mhns {

/// Prepares points for a curve fit: resamples them, then fairs them, keeping both ends and their directions. A point
/// that the fairing would move sideways by more than 0.7 `spacing` is kept as a corner.
/// @param atSpacing whether the new points lie about `spacing` apart; otherwise `count` of them are spread evenly.
/// @param smoothed is replaced by x, y, z of each point. It repeats the input when the resampling gives fewer than ten
///        points, or when `spacing` is too small to resample at.
MH_API void g_SmoothPointArray(int count, const double (*points)[3], bool atSpacing, double spacing,
                               std::vector<double>& smoothed);

/// The segment that holds an arc length, given the ascending arc lengths of the nodes. A length at an inner node counts
/// for the segment that ends there; one beyond the last node gives `count` - 1, which is no segment.
MH_API int g_FindSegmentIndexByParam(double arcLength, int count, const double* nodeLengths);

/// Appends `count` points, evenly spaced by arc length from the first point to the last.
/// @return 0; 1 for a count below 2; 2 for fewer than two points; 3 when the points all coincide.
MH_API long g_GetSamplePointsOnPolyline(const std::vector<_fw_vec>& points, long count, std::vector<_fw_vec>& samples);

/// The point at a fraction of the length. A segment shorter than the tolerance gives its start.
/// @return 0; 1 without points; 2 for a fraction outside [0, 1], unless there is only one point.
MH_API long g_GetPointOnPolylineByParam(double tolerance, const std::vector<_fw_vec>& points, double fraction,
                                        _fw_vec* point);

}  // namespace mhns
