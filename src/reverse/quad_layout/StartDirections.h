#pragma once

// The shape of the region's border at a vertex, and the directions in which lines of the layout leave it there.

#include <vector>

#include "vector/Vec3.h"

namespace tbx {
class TbmTriangleSet;
}

namespace mhns::quadlayout {

/// The interior angle of the region at a border vertex, counter-clockwise about its normal from the direction `a`
/// towards the next border neighbour to the direction `b` towards the previous one, both in the tangent plane. Each
/// output may be null and is written only on success.
/// @return 0; 99 when the vertex lacks a normal or a border neighbour on either side (reported).
long st_GetCornerAngle(const double* adTole, tbx::TbmTriangleSet* mesh, int vertex, double* normal, double* a,
                       double* b, double* angle);

/// Appends the two directions that cut a concave corner into three equal angles.
/// @return 0; 1 without a corner angle; 2 or 3 when a rotation fails.
long st_CalcStartVecFromConcaveVtx(const double* adTole, tbx::TbmTriangleSet* mesh, int vertex,
                                   std::vector<Vec3>& directions);

/// The bisector of the corner, the direction of a line that starts at a T-connection.
/// @return 0; 1 without a corner angle; 2 when the rotation fails; 99 for a null output.
long st_CalcStartVecForTConnection(const double* adTole, tbx::TbmTriangleSet* mesh, int vertex, double* pzStartVec);

/// The directions that a border vertex takes over from a five-line singular point near it: none at a corner below 108
/// degrees, the bisector up to 175 degrees, and beyond that the two directions of the point that turn furthest away
/// from `reference`. @return 0; 1 without a corner angle.
long st_CalcStartVecFromEV5Vtx(const double* adTole, tbx::TbmTriangleSet* mesh, int vertex,
                               const std::vector<Vec3>& evDirections, const double* reference,
                               std::vector<Vec3>& directions);

/// The indices of `directions`, those at a larger angle to `reference` first.
std::vector<int> st_OrderByAngleTo(const double* adTole, const std::vector<Vec3>& directions, const double* reference);

}  // namespace mhns::quadlayout
