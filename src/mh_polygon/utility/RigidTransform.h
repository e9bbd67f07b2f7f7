#pragma once

#include <optional>
#include <vector>

#include "foundation/WMatrix4.h"

namespace mhns {

struct PointPair {
  Vec3 source;
  Vec3 target;
};

/// The rotation and translation that take the sources nearest to their targets, by least squares; never a reflection.
/// None for fewer than three pairs.
std::optional<WMatrix4> st_CalcRigidTransformBySVD(const std::vector<PointPair>& pairs, bool turnAboutZOnly);

}  // namespace mhns
