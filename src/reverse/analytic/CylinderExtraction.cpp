#include <numbers>

#include "kernel/PlainGeometry.h"
#include "nurbs/Holders.h"
#include "reverse/analytic/AnalyticFrame.h"
#include "vector/hx.h"

namespace {

using namespace mhns::analytic;

constexpr int kTrials = 20;
/// The three estimates of a hypothesis agree within this share of the first radius ...
constexpr double kRadiusAgreement = 0.3;
/// ... and this angle between their axes.
constexpr double kAxisAgreement = std::numbers::pi / 12.0;
/// A first radius beyond this many times the points' extent is a plane in disguise.
constexpr double kLargestRadiusPerExtent = 10.0;
constexpr double kLargestMeanAngle = std::numbers::pi / 12.0;

/// Parameters of the refinement: axis point, unit axis, radius.
enum : int { kPoint = 0, kAxis = 3, kRadius = 6, kParameterCount = 7 };

struct st_Cylinder {
  Vec3 point{}, axis{};
  double radius = 0.0;
};

/// The cylinder whose axis is perpendicular to both normals and crosses the first normal's line where the two lines,
/// seen along it, meet. @return 0; 1 when the lines cannot be compared; 2 when they are parallel.
int st_CalcCylinderFromTwoPoints(const Vec3& a, const Vec3& normalA, const Vec3& b, const Vec3& normalB,
                                 st_Cylinder& cylinder) {
  Vec3 axis = Cross(normalA, normalB);
  hxVecNrm(kVectorTolerance, axis, axis);
  // Parallel normals give no axis, and the second point stays where it is: the lines then prove parallel.
  Vec3 seen = b;
  yx_PntProjPln(b, a, axis, seen, nullptr);
  int parallel = 0;
  Vec3 nearest{};
  if (gm_CalcDistBetweenTwoInfLines(kVectorTolerance, a, normalA, seen, normalB, &parallel, nullptr, nullptr, nearest,
                                    nullptr, nullptr) != 0) {
    return 1;
  }
  if (parallel != 0) return 2;
  cylinder = {nearest, axis, Distance(nearest, a)};
  return 0;
}

bool st_TryHypothesis(const PointNormals& points, const std::array<int, 3>& samples, double largestExtent,
                      st_Cylinder& hypothesis) {
  st_Cylinder estimates[3];
  for (int k = 0; k < 3; ++k) {
    const auto& [a, normalA] = points[samples[k]];
    const auto& [b, normalB] = points[samples[(k + 1) % 3]];
    if (st_CalcCylinderFromTwoPoints(a, normalA, b, normalB, estimates[k]) != 0) return false;
  }
  const st_Cylinder& first = estimates[0];
  if (first.radius > kLargestRadiusPerExtent * largestExtent) return false;
  for (int k = 1; k < 3; ++k) {
    if (std::abs(estimates[k].radius - first.radius) > kRadiusAgreement * first.radius) return false;
    double angle = hxVecAng(kVectorTolerance, estimates[k].axis, first.axis);
    if (angle > std::numbers::pi / 2.0) angle = std::numbers::pi - angle;
    if (angle > kAxisAgreement) return false;
  }
  hypothesis = first;
  return true;
}

void st_CylinderResidual(double* parameters, double* residuals, int, int count, void* userData) {
  hxVecNrm(kVectorTolerance, parameters + kAxis, parameters + kAxis);
  const Vec3* points = static_cast<const Vec3*>(userData);
  const Vec3 point = Vec3::From(parameters + kPoint), axis = Vec3::From(parameters + kAxis);
  for (int i = 0; i < count; ++i) {
    const Vec3 offset = points[i] - point;
    residuals[i] = Length(Cross(offset, axis)) - parameters[kRadius];
  }
}

void st_CylinderJacobian(double* parameters, double* jacobian, int, int count, void* userData) {
  const Vec3* points = static_cast<const Vec3*>(userData);
  const Vec3 point = Vec3::From(parameters + kPoint), axis = Vec3::From(parameters + kAxis);
  for (int i = 0; i < count; ++i) {
    const Vec3 offset = points[i] - point;
    const double along = Dot(offset, axis), distance = Length(Cross(offset, axis));
    double* row = jacobian + static_cast<std::ptrdiff_t>(i) * kParameterCount;
    for (int c = 0; c < 3; ++c) {
      const double byPoint = AxisDistanceDerivative(offset[c], along, axis[c], distance);
      row[kPoint + c] = byPoint;
      row[kAxis + c] = along * byPoint;
    }
    row[kRadius] = -1.0;
  }
}

}  // namespace

MhExtractCylinder::~MhExtractCylinder() = default;

bool MhExtractCylinder::OnExtract(bool* found, _nf_surf** surface, double* maxError, double* outRatio) const {
  if (!ResetOutputs(found, surface, maxError, outRatio)) return false;
  const PointNormals& pointNormals = *m_pPointNormals;
  // The sampler needs three distinct points; fewer are no cylinder, but no failure either.
  if (pointNormals.size() < 3) return true;
  const int count = static_cast<int>(pointNormals.size());
  std::vector<Vec3> points = PointsOf(pointNormals);
  const double largestExtent = LargestExtent(points);
  SeedRandomizer();

  st_Cylinder hypothesis;
  std::array<int, 3> samples{};
  bool accepted = false;
  for (int trial = 0; trial < kTrials && !accepted; ++trial) {
    samples = DrawThreeSamples(count);
    accepted = st_TryHypothesis(pointNormals, samples, largestExtent, hypothesis);
  }
  if (!accepted) return false;

  double parameters[kParameterCount] = {};
  hypothesis.point.CopyTo(parameters + kPoint);
  hypothesis.axis.CopyTo(parameters + kAxis);
  parameters[kRadius] = hypothesis.radius;
  Refine(st_CylinderResidual, st_CylinderJacobian, parameters, kParameterCount, points);

  const Vec3 point = Vec3::From(parameters + kPoint);
  const double radius = parameters[kRadius];
  Vec3 axis{}, xAxis{}, yAxis{};
  hxVecNrm(kVectorTolerance, Vec3::From(parameters + kAxis), axis);
  hxCalcLocalAxisSystemFromNormalVector(kVectorTolerance, axis, xAxis, yAxis);

  double low = HUGE_VAL, high = -HUGE_VAL, largestDeviation = 0.0, angleSum = 0.0;
  int near = 0;
  for (const auto& [q, normal] : pointNormals) {
    Vec3 foot{};
    double distance = 0.0, along = 0.0;
    yx_PntProjLin(q, point, axis, foot, &distance, &along);
    low = std::min(low, along);
    high = std::max(high, along);
    const double deviation = std::abs(radius - distance);
    if (deviation > m_dMaxTolerance) return false;
    largestDeviation = std::max(largestDeviation, deviation);
    if (!(deviation < m_dTolerance)) continue;
    ++near;
    Vec3 outward{};
    if (hxVecUnt(kVectorTolerance, q - foot, outward) == 0) angleSum += FoldedAngle(kVectorTolerance, normal, outward);
  }
  const double nearShare = static_cast<double>(near) / count;
  const double meanAngle = near > 0 ? angleSum / near : 0.0;
  if (nearShare < 1.0 - m_dErrorRatioTol || meanAngle > kLargestMeanAngle) return true;
  WriteErrors(maxError, outRatio, largestDeviation, 1.0 - nearShare);

  const auto [height0, height1] = Widened(low, high);
  tbx::TbmAutoNfGeomPtr cylinder;
  if (nfSetCyl(point, xAxis, yAxis, axis, radius, 0.0, 2.0 * std::numbers::pi, height0, height1, cylinder.Out()) != 0) {
    return false;
  }
  // The side of the normals, read at the first sample of the accepted trial.
  const auto& [samplePoint, sampleNormal] = pointNormals[samples[0]];
  Vec3 foot{};
  hxVecPtL(kVectorTolerance, samplePoint, point, axis, foot, nullptr);
  const int outward = Dot(samplePoint - foot, sampleNormal) > 0.0 ? 1 : 0;
  if (gm_CnvCylinderToNURB(1, outward, cylinder.Get(), surface) != 0) return false;
  *found = true;
  return true;
}
