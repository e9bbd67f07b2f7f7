#pragma once

// A surface evaluated over a grid of its parameters.

#include <cstddef>
#include <functional>
#include <vector>

#include "nurbs/Surface.h"

namespace nurbs {

/// Calls `take(i, j, point)` with the point at (`us[i]`, `vs[j]`) and its derivatives up to the given order (at most
/// 2), i outermost, each the same to the bit as `Surface::Evaluate` gives it: the basis functions of each parameter are
/// evaluated once for the grid, where `Evaluate` takes both at every point.
MH_API void EvaluateGrid(const Surface& surface, const std::vector<double>& us, const std::vector<double>& vs,
                         int derivatives,
                         const std::function<void(std::size_t, std::size_t, const SurfacePoint&)>& take);

}  // namespace nurbs
