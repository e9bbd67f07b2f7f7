#pragma once

// Volumes swept from the control nets of base faces along a rail of edges.

#include <string>
#include <vector>

#include "kernel/Handles.h"
#include "vector/Vec3.h"

struct _nv_volume;

namespace mhns {

/// Sweeps every base face along the rail; see `IgaVolumeNurbsUtil::CreateSweptVolumeNurbs`.
long st_CreateSweptVolumeNurbs(double segmentLength, bool useRailKnots, bool joinRailEdges,
                               const std::vector<_YX_FACE*>& baseFaces, const std::vector<_YX_EDGE*>& railEdges,
                               std::vector<_nv_volume*>* volumes, long debugLevel, const std::string& debugDir);

/// The control points of the cubic through the pass points at even parameters, leaving and arriving along the unit
/// directions with speeds taken from the points; with two points, the Bezier segment of even speed.
/// @param controlPoints appended to, with one point more than the pass points on each end.
/// @return 0; 1 when two points admit no such segment; 2 when the end tangents fail; 11 when the curve cannot be
///         made; 12 when its control points cannot be read.
long st_CalcCtrlPntsFromPassPnts(const double* tolerances, const std::vector<Vec3>& passPoints, const Vec3& startDir,
                                 const Vec3& endDir, std::vector<Vec3>* controlPoints);

/// The clamped cubic knot vector of `count` control points with even inner knots.
void st_CreateUniformKnots(int count, std::vector<double>* knots);

}  // namespace mhns
