#pragma once

// Volume cells to test with, and the measure of how well shaped their parametrisation is.

#include <array>
#include <functional>

#include "nurbs/Volume.h"

namespace mhtest {

/// A non-rational volume over [0, 1]^3 with uniform clamped knots whose control points are the images of their
/// Greville parameters under `map`. For an affine map the volume is that map exactly.
_nv_volume MappedCell(const std::function<Vec3(const Vec3&)>& map, std::array<int, 3> orders = {4, 4, 4},
                      std::array<int, 3> counts = {4, 4, 4});

/// The box from `low` to `high`, with u, v and w along x, y and z.
_nv_volume BoxCell(const Vec3& low, const Vec3& high, std::array<int, 3> orders = {4, 4, 4},
                   std::array<int, 3> counts = {4, 4, 4});

/// The Jacobian determinant over the product of its edge lengths, det(J) / (|J_u| |J_v| |J_w|), at the Gauss points
/// of every knot span (as many per direction as the order), and the least of them. It is 1 for a box and at most 1
/// anywhere; a volume is valid for analysis when it stays positive.
struct JacobianRecord {
  double leastScaled = 1.0;
  double leastDeterminant = 0.0;
  long points = 0;
  /// The integral of the determinant over the parameter cube: the size of the volume, exact for a polynomial map of
  /// the orders' degree and close for any smooth one.
  double volume = 0.0;
};
JacobianRecord MeasureJacobian(const _nv_volume& volume);

}  // namespace mhtest
