#pragma once

#include <set>

#include "mh_polygon/MhwPartition.h"

namespace mhns {

/// Adds the vertices that look like noise: both ends of an edge whose normals differ by more than 30 degrees, and each
/// vertex with a neighbour, not yet noise itself, that stands more than `maxHeight` off its tangent plane.
/// @param curvatures only goes into the debug file "PolyNoise.csv".
/// @return 0.
MH_API long g_DetectNoise(const double* tolerances, double maxHeight, tbx::TbmTriangleSet* mesh,
                          const VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvatures, std::set<int>& noise);

/// How rough the mesh is at a vertex: the largest residual of a quadratic height function over its tangent plane,
/// fitted to the vertex and its first two rings.
/// @return 0; 1 for a dead vertex; -1 for fewer than seven vertices; 10 when they fix no such function; 99.
MH_API long g_CalcQuadricFittingError(tbx::TbmTriangleSet* mesh, int vertex, double* error);

}  // namespace mhns
