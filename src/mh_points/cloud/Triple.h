#pragma once

#include "mh_util/MhVector.h"
#include "vector/Vec3.h"

namespace mhns::points {

/// A point or a normal in the single precision in which clouds and runs store them.
using Triple = GridFloat3;

/// A point that was not measured, or a normal that could not be estimated.
inline constexpr Triple kMissingTriple = {kMissingCoordinate, 0, 0};

}  // namespace mhns::points
