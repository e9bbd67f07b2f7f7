#pragma once

// What the job repair does, for other jobs whose results have to bound a solid.

#include "mh_polygon/MhwFwd.h"

namespace host {

/// Closes the shells and makes them manifold, as far as it can.
void CloseShells(MhwMultiTriangle& mesh);

/// Prints how many of each defect that keeps the mesh from bounding a solid it has, as the job check names them.
void PrintWhatKeepsFromASolid(MhwMultiTriangle& mesh);

}  // namespace host
