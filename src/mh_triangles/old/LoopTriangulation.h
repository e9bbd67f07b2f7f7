#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "vector/Vec3.h"

namespace mhns::legacy {

/// Triangles over points, all running the way of the loop that the points begin with.
struct LoopSurface {
  std::vector<Vec3> points;
  std::vector<std::array<std::size_t, 3>> triangles;
};

/// The constrained Delaunay triangulation of the loop in its mean plane; it adds no point.
/// @throws MhException when the loop is empty, encloses no area there, or crosses or touches itself.
LoopSurface TriangulateLoop(const std::vector<Vec3>& loop);

/// A fan around the centroid, which is added as the last point.
LoopSurface FanLoop(const std::vector<Vec3>& loop);

}  // namespace mhns::legacy
