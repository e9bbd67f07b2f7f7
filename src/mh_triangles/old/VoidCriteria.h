#pragma once

#include <cstddef>

#include "mh_triangles/old/MhRegion.h"

namespace mhns::legacy {

/// What sets the wall of a void apart from a rough spot: some size, an inside, a crease, and normals that fan out.
struct VoidCriteria {
  std::size_t minTriangles = 4;
  double creaseDegrees = 40.0;
  bool spreadMayEqualLimit = true;

  bool AreMetBy(const MhRegion& region) const {
    constexpr double kSpreadLimit = 1.0 / 64.0;
    if (region.size() < minTriangles || !region.HasInnerTriangle() || !region.HasSharpEdge(creaseDegrees)) return false;
    const double spread = region.GetNormalSpread();
    return spreadMayEqualLimit ? spread >= kSpreadLimit : spread > kSpreadLimit;
  }
};

}  // namespace mhns::legacy
