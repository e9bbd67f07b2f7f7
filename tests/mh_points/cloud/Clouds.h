#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "foundation/TbmPointCloud.h"
#include "mh_points/MhMultiPoint.h"
#include "mh_util/MhRealDef.h"
#include "support/Shapes.h"

namespace mhtest {

/// Opens the protected steps to tests and benchmarks.
class OpenMultiPoint : public MhMultiPoint {
 public:
  explicit OpenMultiPoint(tbx::TbmPointCloud& cloud) : MhMultiPointC(cloud), MhMultiPoint(cloud) {}

  using MhMultiPointC::AttachRadius;
  using MhMultiPointC::CalcWeight;
  using MhMultiPointC::CoverPointsWithBalls;
  using MhMultiPointC::EstimateNormal;
  using MhMultiPointC::FindEnclosingBall;
  using MhMultiPointC::Triangulate;
};

/// Points spread evenly over a sphere about the origin, with normally distributed radial noise.
inline std::vector<Vec3> SpherePoints(double radius, std::size_t count, double noise = 0) {
  const double goldenAngle = std::numbers::pi * (3 - std::sqrt(5.0));
  Random random;
  std::vector<Vec3> points;
  for (double i = 0; i < static_cast<double>(count); ++i) {
    const double z = 1 - (2 * i + 1) / static_cast<double>(count);
    const double ring = std::sqrt(1 - z * z);
    const Vec3 direction{ring * std::cos(i * goldenAngle), ring * std::sin(i * goldenAngle), z};
    points.push_back((radius + random.Normal(noise)) * direction);
  }
  return points;
}

/// A lattice of unit spacing, parallel to the xy plane.
inline std::vector<Vec3> LatticePoints(const Vec3& corner, int columns, int rows) {
  std::vector<Vec3> points;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) points.push_back(corner + Vec3{1.0 * column, 1.0 * row, 0});
  }
  return points;
}

inline void AddPoints(tbx::TbmPointCloud& cloud, const std::vector<Vec3>& points) {
  for (const Vec3& point : points) cloud.AddPoint(mhns::Float3::From(point).data());
}

inline tbx::TbmPointCloud CloudOf(const std::vector<Vec3>& points) {
  tbx::TbmPointCloud cloud;
  AddPoints(cloud, points);
  return cloud;
}

inline std::vector<Vec3> PointsOf(const tbx::TbmPointCloud& cloud) {
  std::vector<Vec3> points;
  for (mhns::Float3 point; cloud.GetPoint(points.size(), point.data());) points.push_back(point.ToVec3());
  return points;
}

/// The root of the mean squared distance from a sphere about the origin.
inline double RmsFromSphere(const std::vector<Vec3>& points, double radius) {
  double sum = 0;
  for (const Vec3& point : points) sum += std::pow(Length(point) - radius, 2);
  return std::sqrt(sum / static_cast<double>(points.size()));
}

inline bool HasSlot(const tbx::TbmPointCloud& cloud, const char* name) {
  unsigned long slot = 0;
  return cloud.GetWorkDataKey(name, slot);
}

}  // namespace mhtest
