#pragma once

#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"

namespace mhns {

/// The mean length of all edges; 0 when there are none. @return 0; 99, with nothing written, for a null pointer.
MH_API long g_CalcMeanEdgeLength(tbx::TbmTriangleSet* mesh, double* mean);

/// A colour for showing a value: red at 0, then yellow, green, cyan, and blue at 1. Nothing is clamped, and a channel
/// can reach 256.
MH_API void g_GetIndicatorColor(double value, long* rgb);

}  // namespace mhns
