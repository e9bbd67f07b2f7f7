#pragma once

// Points through which an implicit surface over boundary loops has to pass, with the normals of the faces beside them.

#include <vector>

#include "reverse/ZarEdgeSequence.h"
#include "vector/Vec3.h"

namespace mhns {

struct st_PassPointData {
  Vec3 point{};
  bool hasNormal = false;
  Vec3 normal{};  ///< A unit vector, where `hasNormal`.
};

/// Samples each edge of the loops at six even parameters, in the direction of travel, with the unit normal of the
/// surface of the first of its faces that is among `faces`, at the foot of the sample. Samples closer than `spacing` to
/// one kept before them are dropped.
/// @param checkSurface leave out free-form surfaces whose control nets fold, whose normals cannot be trusted.
/// @param passPoints replaced on success.
/// @return 0; 11 to 14 when an edge, its faces, a surface or its type cannot be read; 20 when an edge cannot be
///         evaluated; 99 after an exception.
long st_GetPassPointDataFromLoop(const double* tolerances, double spacing, bool checkSurface,
                                 const std::vector<ZarEdgeSequence>& loops, const std::vector<_YX_FACE*>& faces,
                                 std::vector<st_PassPointData>& passPoints);

/// Whether the normals of the pass points that have one turn by at most 120 degrees from each to the next, in order
/// and without closing the loop.
bool st_IsPassPointNormalConsistent(const std::vector<st_PassPointData>& passPoints);

}  // namespace mhns
