#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "vector/vm.h"

namespace {

/// A variance below this share of the largest one is rounding noise.
constexpr double kNoiseVariance = 1e-14;

/// The principal axes of points: right-handed, by falling variance.
struct st_PrincipalFrame {
  Vec3 centroid{};
  Vec3 axis[3] = {};
  double variance[3] = {};
};

std::optional<st_PrincipalFrame> st_CalcPrincipalFrame(long count, PointsIn points) {
  if (count < 1 || points.IsNull()) return std::nullopt;

  st_PrincipalFrame frame;
  for (long i = 0; i < count; ++i) frame.centroid += points[i];
  frame.centroid = frame.centroid / static_cast<double>(count);

  Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
  for (long i = 0; i < count; ++i) {
    const Vec3 offset = points[i] - frame.centroid;
    const Eigen::Vector3d column(offset.x, offset.y, offset.z);
    scatter += column * column.transpose();
  }
  if (!scatter.allFinite()) return std::nullopt;

  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(scatter);
  if (solver.info() != Eigen::Success) return std::nullopt;
  for (int rank = 0; rank < 3; ++rank) {
    const Eigen::Vector3d direction = solver.eigenvectors().col(2 - rank);
    frame.axis[rank] = {direction.x(), direction.y(), direction.z()};
    frame.variance[rank] = solver.eigenvalues()[2 - rank] / static_cast<double>(count);
  }
  frame.axis[2] = Cross(frame.axis[0], frame.axis[1]);
  return frame;
}

}  // namespace

long vmInfinitePlaneFromPoints(double tolerance, long count, PointsIn points, Vec3Out origin, Vec3Out uAxis,
                               Vec3Out vAxis, Vec3Out normal) {
  if (count < 3) return 1;
  const std::optional<st_PrincipalFrame> frame = st_CalcPrincipalFrame(count, points);
  if (!frame) return 1;
  if (frame->variance[1] <= std::max(tolerance * tolerance, kNoiseVariance * frame->variance[0])) return 2;

  origin.Set(frame->centroid);
  uAxis.Set(frame->axis[0]);
  vAxis.Set(frame->axis[1]);
  normal.Set(frame->axis[2]);
  return 0;
}

long vmOBBPnt(const double* /*tolerances*/, double margin, long count, PointsIn points, _fw_obb* box) {
  const std::optional<st_PrincipalFrame> frame = st_CalcPrincipalFrame(count, points);
  if (!frame || box == nullptr) return 1;

  box->center = frame->centroid;
  for (int rank = 0; rank < 3; ++rank) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (long i = 0; i < count; ++i) {
      const double along = Dot(points[i] - frame->centroid, frame->axis[rank]);
      low = std::min(low, along);
      high = std::max(high, along);
    }
    box->axis[rank] = frame->axis[rank];
    box->center += frame->axis[rank] * (0.5 * (low + high));
    box->halfExtent[rank] = 0.5 * (high - low) + margin;
  }
  return 0;
}

long vmOBBPntInt(double tolerance, const _fw_obb& box, Vec3In point, int* inside) {
  if (!box.IsSet() || inside == nullptr) return 1;

  const auto isWithin = [&](int rank) {
    return std::abs(Dot(point - box.center, box.axis[rank])) <= box.halfExtent[rank] + tolerance;
  };
  *inside = isWithin(0) && isWithin(1) && isWithin(2) ? 1 : 0;
  return 0;
}
