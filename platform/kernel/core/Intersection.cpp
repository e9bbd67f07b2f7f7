#include <algorithm>
#include <array>
#include <cmath>

#include "kernel/PlainGeometry.h"
#include "vector/hx.h"

namespace {

constexpr long kNoHit = -1;

/// A triangle against a box that is centred on the origin.
struct st_TriangleAndBox {
  std::array<Vec3, 3> corners;
  Vec3 halfSize;

  /// A zero axis separates nothing, so degenerate triangles need no care of their own.
  bool IsSeparatedAlong(const Vec3& axis) const {
    const auto [low, high] = std::minmax({Dot(corners[0], axis), Dot(corners[1], axis), Dot(corners[2], axis)});
    const double reach = halfSize.x * std::abs(axis.x) + halfSize.y * std::abs(axis.y) + halfSize.z * std::abs(axis.z);
    return low > reach || high < -reach;
  }

  /// The separating-axis test over the triangle's normal and the nine products of its sides with the box's edges.
  bool IsSeparatedObliquely() const {
    if (IsSeparatedAlong(Cross(corners[1] - corners[0], corners[2] - corners[0]))) return true;
    for (int k = 0; k < 3; ++k) {
      const Vec3 side = corners[(k + 1) % 3] - corners[k];
      if (IsSeparatedAlong({0.0, -side.z, side.y}) || IsSeparatedAlong({side.z, 0.0, -side.x}) ||
          IsSeparatedAlong({-side.y, side.x, 0.0})) {
        return true;
      }
    }
    return false;
  }
};

bool st_TriangleMeetsBox(double tolerance, const double box[6], const std::array<Vec3, 3>& corners) {
  st_TriangleAndBox centred{corners, {}};
  for (int axis = 0; axis < 3; ++axis) {
    const auto [low, high] = std::minmax({corners[0][axis], corners[1][axis], corners[2][axis]});
    if (!(low <= box[axis + 3] + tolerance && high >= box[axis] - tolerance)) return false;

    for (Vec3& corner : centred.corners) corner[axis] -= 0.5 * (box[axis] + box[axis + 3]);
    centred.halfSize[axis] = 0.5 * (box[axis + 3] - box[axis]) + tolerance;
  }
  return !centred.IsSeparatedObliquely();
}

}  // namespace

long gm_CheckBoxTriangleIntersect(double tolerance, const double box[6], PointsIn corners, int* intersects) {
  if (box == nullptr || corners.IsNull()) return 1;
  const std::array<Vec3, 3> triangle = {corners[0], corners[1], corners[2]};
  if (!IsFinite(triangle[0]) || !IsFinite(triangle[1]) || !IsFinite(triangle[2])) return 1;

  SetIfWanted(intersects, st_TriangleMeetsBox(tolerance, box, triangle) ? 1 : 0);
  return 0;
}

long gm_CheckIntersectionOfSegmentAndTriangle(double tolerance, double distanceTolerance, Vec3In start, Vec3In end,
                                              Vec3In corner0, Vec3In corner1, Vec3In corner2, Vec3Out hit,
                                              double* parameter) {
  if (!IsFinite(start) || !IsFinite(end) || !IsFinite(corner0) || !IsFinite(corner1) || !IsFinite(corner2)) return 1;

  Vec3 normal;
  if (hxVecUnt(tolerance * tolerance, Cross(corner1 - corner0, corner2 - corner0), normal) != 0) return kNoHit;
  const double descent = Dot(start - end, normal);
  if (std::abs(descent) <= tolerance) return kNoHit;

  const double along = std::clamp(Dot(start - corner0, normal) / descent, 0.0, 1.0);
  const Vec3 crossing = start + (end - start) * along;
  const Vec3 corners[3] = {corner0, corner1, corner2};
  double gap = 0.0;
  if (gm_CalcDistBetweenTriangleAndPoint(nullptr, corners, nullptr, crossing, nullptr, nullptr, &gap) != 0) return 1;
  if (gap > distanceTolerance) return kNoHit;

  hit.Set(crossing);
  SetIfWanted(parameter, along);
  return 0;
}
