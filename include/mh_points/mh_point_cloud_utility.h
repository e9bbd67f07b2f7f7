#pragma once

#include <vector>

#include "mh_export.h"
#include "vector/Vec3.h"

class MhMultiPointC;

namespace mhns {

/// Denoises a cloud with the default settings of MhLocallyOptimalProjection, which explains the other arguments.
/// @param sampleRatio the share of the points, drawn with the library's random generator, that become output points.
///        A value outside (0, 1) takes them all.
/// @return 0; -1 when cancelled; 99 after an exception.
MH_API long g_DenoisePointCloudByLOP(const MhMultiPointC* cloud, double sampleRatio, double h,
                                     std::vector<_fw_vec>& output, double* progressRange);

}  // namespace mhns
