#include <numbers>

#include "kernel/PlainGeometry.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhVector.h"
#include "nurbs/Holders.h"
#include "reverse/analytic/AnalyticFrame.h"
#include "vector/hx.h"

namespace {

using namespace mhns::analytic;

constexpr mhns::LogSource kLog("reverse/MhExtractAnalyticSurface");

/// The cone's own tolerances: the plane intersection takes them all, the vector calls the second.
constexpr double kConeTolerances[3] = {1e-5, 1e-15, 0.005};
constexpr double kZero = kConeTolerances[1];

constexpr int kTrials = 20;
/// Sample normals must be this far apart, and the half-angle between these bounds.
constexpr double kSmallestNormalAngle = std::numbers::pi / 18.0;
constexpr double kSmallestHalfAngle = std::numbers::pi / 18.0;
constexpr double kLargestHalfAngle = 4.0 * std::numbers::pi / 9.0;
constexpr double kLargestMeanAngle = std::numbers::pi / 12.0;

/// Parameters of the refinement: axis point P, unit axis D towards the apex, offset d and half-angle alpha. In the
/// half-plane of distance rho from the axis and parameter t along it, the cone is rho cos(alpha) + t sin(alpha) = d.
enum : int { kPoint = 0, kAxis = 3, kOffset = 6, kHalfAngle = 7, kParameterCount = 8 };

struct st_Cone {
  Vec3 point{}, axis{};
  double offset = 0.0, halfAngle = 0.0;
};

bool st_TryHypothesis(const PointNormals& points, const std::array<int, 3>& samples, st_Cone& hypothesis) {
  const Vec3 p[3] = {points[samples[0]].first, points[samples[1]].first, points[samples[2]].first};
  const Vec3 n[3] = {points[samples[0]].second, points[samples[1]].second, points[samples[2]].second};
  for (int k = 0; k < 3; ++k) {
    if (hxVecAng(kZero, n[k], n[(k + 1) % 3]) < kSmallestNormalAngle) return false;
  }

  // The apex is common to the three tangent planes; the axis is the normal of the plane through the tips of the unit
  // generator directions.
  Vec3 apex{};
  if (yx_PntOn3Pln(kConeTolerances, p[0], p[1], p[2], n[0], n[1], n[2], apex) != 0) return false;
  Vec3 generators[3];
  for (int k = 0; k < 3; ++k) {
    if (hxVecUnt(kZero, p[k] - apex, generators[k]) != 0) return false;
  }
  Vec3 axis{};
  if (mhns::g_CalcNormalFromThreePoints(kZero, generators[0].data(), axis.data()) != 0) return false;
  Vec3 foot{};
  double along = 0.0;
  if (yx_PntProjLin(p[0], apex, axis, foot, nullptr, &along) != 0) return false;
  if (along < 0.0) axis = -axis;

  double halfAngle = 0.0;
  for (const Vec3& generator : generators) halfAngle += hxVecAng(kZero, axis, generator) / 3.0;
  hypothesis = {foot, -axis, Distance(foot, apex) * std::sin(halfAngle), halfAngle};
  return true;
}

struct st_ConePlace {
  Vec3 offset;
  double along, distance;
};

st_ConePlace st_PlaceOf(const Vec3& q, const Vec3& point, const Vec3& axis) {
  const Vec3 offset = q - point;
  return {offset, Dot(offset, axis), Length(Cross(offset, axis))};
}

void st_ConeResidual(double* parameters, double* residuals, int, int count, void* userData) {
  hxVecNrm(kZero, parameters + kAxis, parameters + kAxis);
  const Vec3* points = static_cast<const Vec3*>(userData);
  const Vec3 point = Vec3::From(parameters + kPoint), axis = Vec3::From(parameters + kAxis);
  const double cosine = std::cos(parameters[kHalfAngle]), sine = std::sin(parameters[kHalfAngle]);
  for (int i = 0; i < count; ++i) {
    const st_ConePlace place = st_PlaceOf(points[i], point, axis);
    residuals[i] = place.distance * cosine + place.along * sine - parameters[kOffset];
  }
}

void st_ConeJacobian(double* parameters, double* jacobian, int, int count, void* userData) {
  const Vec3* points = static_cast<const Vec3*>(userData);
  const Vec3 point = Vec3::From(parameters + kPoint), axis = Vec3::From(parameters + kAxis);
  const double cosine = std::cos(parameters[kHalfAngle]), sine = std::sin(parameters[kHalfAngle]);
  for (int i = 0; i < count; ++i) {
    const st_ConePlace place = st_PlaceOf(points[i], point, axis);
    double* row = jacobian + static_cast<std::ptrdiff_t>(i) * kParameterCount;
    for (int c = 0; c < 3; ++c) {
      const double byPoint = AxisDistanceDerivative(place.offset[c], place.along, axis[c], place.distance);
      row[kPoint + c] = cosine * byPoint - sine * axis[c];
      row[kAxis + c] = sine * (place.offset[c] - place.along * axis[c]) + cosine * place.along * byPoint;
    }
    row[kOffset] = -1.0;
    row[kHalfAngle] = place.along * cosine - place.distance * sine;
  }
}

}  // namespace

MhExtractCone::~MhExtractCone() = default;

bool MhExtractCone::OnExtract(bool* found, _nf_surf** surface, double* maxError, double* outRatio) const {
  if (!ResetOutputs(found, surface, maxError, outRatio)) return false;
  const PointNormals& pointNormals = *m_pPointNormals;
  // The sampler needs three distinct points; fewer are no cone, but no failure either.
  if (pointNormals.size() < 3) return true;
  const int count = static_cast<int>(pointNormals.size());
  std::vector<Vec3> points = PointsOf(pointNormals);
  SeedRandomizer();

  st_Cone hypothesis;
  std::array<int, 3> samples{};
  bool accepted = false;
  for (int trial = 0; trial < kTrials && !accepted; ++trial) {
    samples = DrawThreeSamples(count);
    accepted = st_TryHypothesis(pointNormals, samples, hypothesis);
  }
  if (!accepted) return false;

  double parameters[kParameterCount] = {};
  hypothesis.point.CopyTo(parameters + kPoint);
  hypothesis.axis.CopyTo(parameters + kAxis);
  parameters[kOffset] = hypothesis.offset;
  parameters[kHalfAngle] = hypothesis.halfAngle;
  Refine(st_ConeResidual, st_ConeJacobian, parameters, kParameterCount, points);

  const double halfAngle =
      std::abs(hxFNormalizePeriodic(parameters[kHalfAngle], -std::numbers::pi / 2.0, std::numbers::pi / 2.0));
  if (halfAngle < kSmallestHalfAngle || halfAngle > kLargestHalfAngle) return false;
  const Vec3 point = Vec3::From(parameters + kPoint);
  const Vec3 apex = point + (parameters[kOffset] / std::sin(parameters[kHalfAngle])) * Vec3::From(parameters + kAxis);
  Vec3 axis{}, xAxis{}, yAxis{};
  hxVecNrm(kZero, Vec3::From(parameters + kAxis), axis);
  hxCalcLocalAxisSystemFromNormalVector(kZero, axis, xAxis, yAxis);

  // Where the normal of a point on the cone meets the axis, seen from the apex, per unit of the point's parameter.
  const double normalFootPerAlong = 1.0 / (std::cos(halfAngle) * std::cos(halfAngle));
  double low = HUGE_VAL, high = -HUGE_VAL, largestDeviation = 0.0, angleSum = 0.0;
  int near = 0, angleCount = 0;
  for (const auto& [q, normal] : pointNormals) {
    double distance = 0.0, along = 0.0;
    yx_PntProjLin(q, apex, axis, nullptr, &distance, &along);
    low = std::min(low, along);
    high = std::max(high, along);
    const double deviation = std::abs(std::abs(along) * std::sin(halfAngle) - distance * std::cos(halfAngle));
    if (deviation > m_dMaxTolerance) return false;
    largestDeviation = std::max(largestDeviation, deviation);
    if (!(deviation < m_dTolerance)) continue;
    ++near;
    if (distance < m_dTolerance) continue;  // at the apex the normal has no direction
    Vec3 outward{};
    if (hxVecUnt(kZero, q - (apex + along * normalFootPerAlong * axis), outward) != 0) continue;
    angleSum += FoldedAngle(kZero, normal, outward);
    ++angleCount;
  }
  const double nearShare = static_cast<double>(near) / count;
  const double meanAngle = angleCount > 0 ? angleSum / angleCount : 0.0;
  if (nearShare < 1.0 - m_dErrorRatioTol || meanAngle > kLargestMeanAngle) return true;
  WriteErrors(maxError, outRatio, largestDeviation, 1.0 - nearShare);

  // The points must keep to one side of the apex, and the surface is never carried past it.
  if (low < -m_dTolerance && high > m_dTolerance) return false;
  const bool onPositiveSide = low + high > 0.0;
  auto [lo, hi] = Widened(low, high);
  if (onPositiveSide) {
    lo = std::max(lo, 0.0);
  } else {
    hi = std::min(hi, 0.0);
  }
  tbx::TbmAutoNfGeomPtr cone;
  if (nfSetCon(apex, xAxis, yAxis, axis, halfAngle, 0.0, 2.0 * std::numbers::pi, hi, lo, cone.Out()) != 0) {
    return false;
  }

  // The outward normal at the accepted trial's first sample: away from the axis, in the plane of axis and sample.
  const auto& [samplePoint, sampleNormal] = pointNormals[samples[0]];
  const Vec3 generator = samplePoint - apex;
  Vec3 across{}, reference = axis;
  if (hxVecUnt(kZero, Cross(generator, axis), across) == 0) {
    const long code = hxVecUnt(kZero, Cross(across, generator), reference);
    if (code != 0) {
      kLog.Clear(mhns::MH_LOG_WARNING, "MhExtractCone::OnExtract", code, "hxVecUnt");
      return false;
    }
  }
  if (onPositiveSide) reference = -reference;
  const int outward = Dot(reference, sampleNormal) > 0.0 ? 1 : 0;
  if (gm_CnvConeToNURB(1, outward, cone.Get(), surface) != 0) return false;
  *found = true;
  return true;
}
