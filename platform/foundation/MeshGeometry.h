#pragma once

#include <algorithm>

#include "foundation/TbmTriangleSet.h"
#include "vector/Vec3.h"

namespace tbx::detail {

/// False also for a null pointer.
inline bool IsFinitePoint(const float point[3]) { return point && IsFinite(Vec3::From(point)); }

/// Right also for a triangle without area.
inline double SquaredDistanceToTriangle(const TbmTriangleSet& mesh, int triangle, const float point[3]) {
  Vec3 corners[3];  // As seen from the point.
  for (int k = 0; k < 3; ++k) corners[k] = Vec3::From(mesh.Point(mesh.Corners(triangle)[k]).data()) - Vec3::From(point);
  const Vec3 normal = Cross(corners[1] - corners[0], corners[2] - corners[0]);

  // The nearest point is on a side that the point lies beyond, and inside the triangle when there is none.
  double nearest = Box3::kFar;
  for (int k = 0; k < 3; ++k) {
    const Vec3& from = corners[k];
    const Vec3& to = corners[(k + 1) % 3];
    const Vec3 side = to - from;
    if (Dot(Cross(from, side), normal) > 0) continue;
    const double along = -Dot(from, side);
    const double end = SquaredLength(side);
    nearest = std::min(nearest, SquaredLength(along <= 0 ? from : along >= end ? to : from + side * (along / end)));
  }
  if (nearest < Box3::kFar) return nearest;
  const double height = Dot(corners[0], normal);
  return height * height / SquaredLength(normal);
}

}  // namespace tbx::detail
