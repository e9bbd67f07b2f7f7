#pragma once

#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"

namespace mhns {

/// The mean length of all edges; 0 when there are none. @return 0; 99, with nothing written, for a null pointer.
MH_API long g_CalcMeanEdgeLength(tbx::TbmTriangleSet* mesh, double* mean);
/// The length of the edge at `fraction` of the way through all edges sorted by length, counting down to a whole
/// edge. @param fraction from 0 up to but not including 1. @return false, with nothing written, when there is no edge.
MH_API bool g_CalcEdgeLengthQuantile(tbx::TbmTriangleSet* mesh, double fraction, double* length);

/// A colour for showing a value: red at 0, then yellow, green, cyan, and blue at 1. Nothing is clamped, and a channel
/// can reach 256.
MH_API void g_GetIndicatorColor(double value, long* rgb);

}  // namespace mhns
