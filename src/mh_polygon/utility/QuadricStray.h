#pragma once

#include "mh_polygon/MhwFwd.h"

namespace mhns {

/// How far a vertex stands above the quadratic height function that its two rings, without it, fix over its tangent
/// plane: signed along its normal. The function is that of `g_CalcQuadricFittingError`; left out of the fit, the
/// vertex's own scatter is not averaged away, while a surface that bends smoothly through the rings is followed.
/// @return 0; 1 for a dead vertex; -1 for fewer than seven vertices in the rings; 10 when they fix no such function.
long CalcCentreStray(tbx::TbmTriangleSet* mesh, int vertex, double* stray);

}  // namespace mhns
