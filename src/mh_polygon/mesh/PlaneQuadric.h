#pragma once

#include <array>

#include "mh_util/MhLocalFit.h"
#include "vector/Vec3.h"

namespace mhns {

/// The sum of the squared distances to some planes.
class PlaneQuadric {
 public:
  /// The plane n . x = d, with a unit normal.
  void Add(const Vec3& n, double d) {
    const std::array terms = {n.x * n.x,     n.y * n.y,    n.z * n.z,    2 * n.x * n.y, 2 * n.y * n.z,
                              2 * n.x * n.z, -2 * d * n.x, -2 * d * n.y, -2 * d * n.z,  d * d};
    for (std::size_t i = 0; i < terms.size(); ++i) m_coefficients[i] += terms[i];
  }

  /// It may lie anywhere on a line or a plane that the planes have in common.
  Vec3 Minimum() const {
    Vec3 minimum{};
    g_MhGetMinValOfQuadFunc(m_coefficients.data(), nullptr, minimum.data());
    return minimum;
  }

 private:
  std::array<double, 10> m_coefficients{};
};

}  // namespace mhns
