#pragma once

#include <vector>

#include "mh_points/cloud/PointGrid.h"

namespace mhns::points {

/// A radius within which nearly every point of a noisy surface has a neighbourhood that looks flat. It is judged from
/// a sample drawn with the library's random generator. `grid` has to be built on `points`.
double st_EstimateSupportRadius(const std::vector<Vec3>& points, const st_PointGrid& grid);

}  // namespace mhns::points
