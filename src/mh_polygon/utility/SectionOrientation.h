#pragma once

#include <vector>

#include "mh_polygon/MhwPolyline.h"

namespace mhns {

/// Reverses some of the open sections that run from boundary to boundary, so that a walk along the boundary meets
/// starts and ends in turn. Of those that the boundary links, the first keeps its direction.
/// @return 0; with nothing reversed, 1 when an end has no positive direction and 2 when the walk fails.
long st_AdjustPolylineOrientation(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                  std::vector<MhwPolyline>& sections);

}  // namespace mhns
