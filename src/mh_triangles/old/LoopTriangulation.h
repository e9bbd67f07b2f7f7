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

/// The constrained Delaunay triangulation of the loop, made where `parameters` place its points on a surface that
/// spans it. It adds no point, and its triangles run the way of the loop whichever way the parameters turn.
/// @throws MhException when the loop is empty, when the parameter polygon crosses or touches itself, or when it
/// encloses no area.
LoopSurface TriangulateLoop(const std::vector<Vec3>& loop, const std::vector<Vec2>& parameters);

/// Where the points of the loop lie in its mean plane: the plane from which the loop encloses the largest area.
std::vector<Vec2> MeanPlaneParameters(const std::vector<Vec3>& loop);

/// A fan around the centroid, which is added as the last point.
LoopSurface FanLoop(const std::vector<Vec3>& loop);

}  // namespace mhns::legacy
