#pragma once

// Replacing the triangles round sharp edges by new ones.

#include <set>
#include <vector>

#include "mh_polygon/MhPDQ.h"

namespace mhns::quality {

/// Adds a patch that spans the border of the triangles, which are left for the caller to delete.
/// @return false, with nothing added, unless that border is one loop that can be filled without a sharp or a complex
///         edge.
bool AddPatchOver(MhPDQ& quality, const std::set<MhwTriangleP>& triangles, bool markDeviation);

/// Those of the triangles that lie in the plane of a fold, facing either way.
/// @param leastCosine between their normal and that of the plane.
std::set<MhwTriangleP> TrianglesInPlaneOf(const std::vector<MhwEdgeP>& fold, const std::set<MhwTriangleP>& triangles,
                                          double leastCosine, Vec3& planeNormal);

/// Like AddPatchOver, but triangulates the border as it is seen along the normal, and adds no vertex.
bool AddPlanarPatchOver(MhwMultiTriangle& mesh, const std::set<MhwTriangleP>& triangles, const Vec3& normal);

}  // namespace mhns::quality
