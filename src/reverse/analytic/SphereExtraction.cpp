#include <numbers>

#include "kernel/PlainGeometry.h"
#include "mh_util/MhEigenvalue.h"
#include "nurbs/Holders.h"
#include "reverse/analytic/AnalyticFrame.h"
#include "vector/hx.h"

namespace {

using namespace mhns::analytic;

constexpr std::size_t kFewestPoints = 100;
constexpr int kTrials = 50;
constexpr double kSmallestNormalAngle = std::numbers::pi / 18.0;
/// A sample's normal may stray this far from the direction from the centre.
constexpr double kLargestSampleAngle = std::numbers::pi / 18.0;
constexpr double kLargestRadiusPerExtent = 8.0;
/// A point nearer the centre than this share of the radius is no point of the sphere.
constexpr double kInnermostShare = 0.5;
constexpr double kLargestMeanAngle = std::numbers::pi / 12.0;
/// Below this the normals lie in about one plane, which a cylinder fits as well.
constexpr double kSmallestNormalSpread = 0.1;

/// Parameters of the refinement: the centre and the radius.
enum : int { kCentre = 0, kRadius = 3, kParameterCount = 4 };

struct st_Sphere {
  Vec3 centre{};
  double radius = 0.0;
  int outward = 1;
};

bool st_TryHypothesis(const PointNormals& points, const std::array<int, 3>& samples, double maxTolerance,
                      st_Sphere& hypothesis) {
  for (int k = 0; k < 3; ++k) {
    if (hxVecAng(kVectorTolerance, points[samples[k]].second, points[samples[(k + 1) % 3]].second) <
        kSmallestNormalAngle) {
      return false;
    }
  }
  const auto& [p0, n0] = points[samples[0]];
  const auto& [p1, n1] = points[samples[1]];
  int parallel = 0;
  double t0 = 0.0, t1 = 0.0;
  Vec3 c0{}, c1{};
  if (gm_CalcDistBetweenTwoInfLines(kVectorTolerance, p0, n0, p1, n1, &parallel, &t0, &t1, c0, c1, nullptr) != 0 ||
      parallel != 0) {
    return false;
  }
  // Normals that point to opposite sides of the centre describe no sphere together.
  if (t0 * t1 < 0.0) return false;
  const st_Sphere sphere{Midpoint(c0, c1), std::abs(t0 + t1) / 2.0, t0 < 0.0 ? 1 : 0};
  for (const int sample : samples) {
    const auto& [point, normal] = points[sample];
    Vec3 direction{};
    if (hxVecUnt(kVectorTolerance, point - sphere.centre, direction) != 0) return false;
    const Vec3 turned = sphere.outward == 1 ? normal : -normal;
    if (hxVecAng(kVectorTolerance, turned, direction) > kLargestSampleAngle) return false;
    if (std::abs(Distance(point, sphere.centre) - sphere.radius) > maxTolerance) return false;
  }
  hypothesis = sphere;
  return true;
}

/// How far the normals spread across the direction to which they are most nearly perpendicular; false when that
/// direction cannot be had.
bool st_CalcNormalSpread(const PointNormals& points, double& spread) {
  if (points.empty()) return false;
  double moments[3][3] = {};
  for (const auto& [point, normal] : points) {
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) moments[row][column] += normal[row] * normal[column];
    }
  }
  Vec3 least{};
  if (!mhns::g_MhGetMinEigenvector(moments, least.data())) return false;
  double low = HUGE_VAL, high = -HUGE_VAL;
  for (const auto& [point, normal] : points) {
    low = std::min(low, Dot(normal, least));
    high = std::max(high, Dot(normal, least));
  }
  spread = high - low;
  return true;
}

void st_SphereResidual(double* parameters, double* residuals, int, int count, void* userData) {
  const Vec3* points = static_cast<const Vec3*>(userData);
  const Vec3 centre = Vec3::From(parameters + kCentre);
  for (int i = 0; i < count; ++i) residuals[i] = Distance(points[i], centre) - parameters[kRadius];
}

void st_SphereJacobian(double* parameters, double* jacobian, int, int count, void* userData) {
  const Vec3* points = static_cast<const Vec3*>(userData);
  const Vec3 centre = Vec3::From(parameters + kCentre);
  for (int i = 0; i < count; ++i) {
    const Vec3 offset = points[i] - centre;
    const double distance = Length(offset);
    double* row = jacobian + static_cast<std::ptrdiff_t>(i) * kParameterCount;
    for (int c = 0; c < 3; ++c) row[kCentre + c] = distance > 0.0 ? -offset[c] / distance : 0.0;
    row[kRadius] = -1.0;
  }
}

}  // namespace

MhExtractSphere::~MhExtractSphere() = default;

bool MhExtractSphere::OnExtract(bool* found, _nf_surf** surface, double* maxError, double* outRatio) const {
  if (!ResetOutputs(found, surface, maxError, outRatio)) return false;
  const PointNormals& pointNormals = *m_pPointNormals;
  if (pointNormals.size() < kFewestPoints) return true;
  const int count = static_cast<int>(pointNormals.size());
  std::vector<Vec3> points = PointsOf(pointNormals);
  const double largestExtent = LargestExtent(points);
  SeedRandomizer();

  st_Sphere hypothesis;
  bool accepted = false;
  for (int trial = 0; trial < kTrials && !accepted; ++trial) {
    accepted = st_TryHypothesis(pointNormals, DrawThreeSamples(count), m_dMaxTolerance, hypothesis);
  }
  if (!accepted) return false;

  double parameters[kParameterCount] = {};
  hypothesis.centre.CopyTo(parameters + kCentre);
  parameters[kRadius] = hypothesis.radius;
  Refine(st_SphereResidual, st_SphereJacobian, parameters, kParameterCount, points);
  const Vec3 centre = Vec3::From(parameters + kCentre);
  const double radius = parameters[kRadius];
  if (radius > kLargestRadiusPerExtent * largestExtent) return false;

  double largestDeviation = 0.0, angleSum = 0.0;
  int near = 0;
  for (const auto& [q, normal] : pointNormals) {
    const double distance = Distance(q, centre);
    if (distance < kInnermostShare * radius) return false;
    const double deviation = std::abs(radius - distance);
    if (deviation > m_dMaxTolerance) return false;
    largestDeviation = std::max(largestDeviation, deviation);
    if (!(deviation < m_dTolerance)) continue;
    ++near;
    Vec3 outward{};
    if (hxVecUnt(kVectorTolerance, q - centre, outward) == 0) {
      angleSum += FoldedAngle(kVectorTolerance, normal, outward);
    }
  }
  const double nearShare = static_cast<double>(near) / count;
  const double meanAngle = near > 0 ? angleSum / near : 0.0;
  if (nearShare < 1.0 - m_dErrorRatioTol || meanAngle > kLargestMeanAngle) return true;
  double spread = 0.0;
  if (st_CalcNormalSpread(pointNormals, spread) && spread < kSmallestNormalSpread) return true;
  WriteErrors(maxError, outRatio, largestDeviation, 1.0 - nearShare);

  tbx::TbmAutoNfGeomPtr sphere;
  // In world axes: the poles are moved out of the region by whoever bounds the sphere to it.
  const Vec3 xAxis{1.0, 0.0, 0.0}, yAxis{0.0, 1.0, 0.0}, zAxis{0.0, 0.0, 1.0};
  if (nfSetSph(centre, xAxis, yAxis, zAxis, radius, 0.0, 2.0 * std::numbers::pi, std::numbers::pi, 0.0, sphere.Out()) !=
      0) {
    return false;
  }
  if (gm_CnvSphereToNURB(1, hypothesis.outward, sphere.Get(), surface) != 0) return false;
  *found = true;
  return true;
}
