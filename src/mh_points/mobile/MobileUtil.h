#pragma once

// What the sources of MhMMSOperation share.

#include <cstdint>
#include <vector>

#include "foundation/WMatrix4.h"
#include "mh_points/cloud/Triple.h"
#include "mh_util/MhReport.h"

namespace mhns::mobile {

using points::kMissingTriple;
using points::Triple;

inline constexpr LogSource kRunLog("mh_points/MhMMSOperation");

/// Counts of a sample's target that have a meaning of their own.
inline constexpr std::uint16_t kCountOfMean = 0;
inline constexpr std::uint16_t kCountWithoutEvidence = 1;
inline constexpr std::uint16_t kCountOfAnchoredSample = 4;

/// Empties an array and gives its memory back.
template <class T>
void Release(std::vector<T>& array) {
  std::vector<T>().swap(array);
}

/// Turns about x, then y, then z.
inline WMatrix4 RotationXYZ(const Vec3& radians) {
  return WMatrix4().RotateX(radians.x).RotateY(radians.y).RotateZ(radians.z);
}

inline Vec3 MoveAbout(const Vec3& point, const Vec3& centre, const WMatrix4& matrix) {
  return matrix.TransformPoint(point - centre) + centre;
}

}  // namespace mhns::mobile
