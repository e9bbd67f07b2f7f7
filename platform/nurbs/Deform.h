#pragma once

#include "nurbs/Fit.h"

namespace nurbs {

/// What a deformation does where it has no targets.
enum class Elsewhere {
  kStaysNearInput,  ///< the input is a good surface that needs correcting
  kBendsLeast,      ///< the input only gives the parameters
};

SurfaceFit Deform(const Surface& surface, const FitTargets& targets, const FitLimits& limits, Elsewhere elsewhere);

}  // namespace nurbs
