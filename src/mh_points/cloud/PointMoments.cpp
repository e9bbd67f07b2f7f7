#include "mh_points/cloud/PointMoments.h"

#include <Eigen/Eigenvalues>

namespace mhns::points {

std::optional<PrincipalAxes> PointMoments::Decompose() const {
  const Vec3 mean = Mean();
  Eigen::Matrix3d covariance;
  for (int i = 0; i < 3; ++i) (m_products[i] / m_weight - mean[i] * mean).CopyTo(covariance.col(i).data());
  if (!covariance.allFinite()) return std::nullopt;

  // This runs once per point on all cores; g_MhGetEigenvectorAndEigenvalue would let them in one at a time.
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(covariance);
  if (solver.info() != Eigen::Success) return std::nullopt;
  const Eigen::Vector3d& values = solver.eigenvalues();
  return PrincipalAxes{{values[0], values[1], values[2]}, Vec3::From(solver.eigenvectors().col(0).data())};
}

}  // namespace mhns::points
