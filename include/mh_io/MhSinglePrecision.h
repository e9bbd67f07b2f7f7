#pragma once

// Meshes keep their points in single precision, so the readers round what a file gives in double precision or as text.

#include "mh_export.h"

namespace mhns {

/// How many sides of triangles the last PLY or OBJ mesh read on this thread has lost to rounding: their ends lie apart
/// in the file but at one point in single precision, which leaves the triangle without area. Such a part lies too far
/// from the origin for its size.
MH_API long long g_SidesJoinedByRounding();

}  // namespace mhns
