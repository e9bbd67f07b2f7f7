#pragma once

#include <array>
#include <vector>

#include "nurbs/Surface.h"

/// A trivariate NURBS with the directions 0 (u), 1 (v) and 2 (w): a value that is always well formed.
/// Unlike a surface it stores u fastest: control point (i, j, k) stands at (k * count(1) + j) * count(0) + i.
struct MH_API _nv_volume {
 public:
  /// @throws nurbs::Error when the count does not fit the bases, a value is not finite or a weight not positive.
  _nv_volume(std::array<nurbs::Basis, 3> bases, std::vector<nurbs::Weighted> points);

  const nurbs::Basis& basis(int direction) const { return m_bases[direction]; }
  int count(int direction) const { return m_bases[direction].count(); }
  const std::vector<nurbs::Weighted>& controlPoints() const { return m_points; }

  /// The point and the three first derivatives; the parameters are clamped to the ranges.
  std::array<Vec3, 4> Evaluate(const Vec3& uvw) const;
  /// The surface on which one parameter equals `t`. Its own directions follow cyclically: (v, w), (w, u) or (u, v).
  _nf_surf IsoSurface(int fixed, double t) const;

 private:
  std::array<nurbs::Basis, 3> m_bases;
  std::vector<nurbs::Weighted> m_points;
};

namespace nurbs {
using Volume = _nv_volume;
}
