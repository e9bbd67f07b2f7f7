#pragma once

#include <array>
#include <optional>

#include "vector/Vec3.h"

namespace mhns::points {

/// How a point set spreads.
struct PrincipalAxes {
  std::array<double, 3> variances;  ///< Ascending.
  Vec3 normal;                      ///< The unit direction of least variance; its sign is arbitrary.
};

/// The running sums of a weighted point set, from which its best plane follows at any time.
class PointMoments {
 public:
  void Add(const Vec3& point, double weight = 1) {
    m_weight += weight;
    m_sum += weight * point;
    for (std::size_t row = 0; row < 3; ++row) m_products[row] += weight * (point[row] * point);
  }

  void Remove(const Vec3& point) { Add(point, -1); }

  double Weight() const { return m_weight; }
  Vec3 Mean() const { return m_sum / m_weight; }

  /// Nothing if the sums are not finite or the set is empty.
  std::optional<PrincipalAxes> Decompose() const;

 private:
  double m_weight = 0;
  Vec3 m_sum{};
  std::array<Vec3, 3> m_products{};
};

}  // namespace mhns::points
