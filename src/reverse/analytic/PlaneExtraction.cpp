#include <numbers>

#include "kernel/PlainGeometry.h"
#include "kernel/Tolerance.h"
#include "nurbs/Holders.h"
#include "reverse/analytic/AnalyticFrame.h"
#include "vector/hx.h"

namespace {

using namespace mhns::analytic;

constexpr int kTrials = 5;
/// A hypothesis needs more than this share of the points within half the tolerance ...
constexpr double kLeastInlierShare = 0.7;
/// ... and a mean angle between its normal and theirs below this.
constexpr double kLargestMeanAngle = std::numbers::pi / 6.0;

struct st_Hypothesis {
  Vec3 origin{}, normal{};
};

/// The points within half the tolerance of a plane, and whether the plane passes the test of a hypothesis.
bool st_TestHypothesis(const PointNormals& points, double vectorTolerance, double tolerance,
                       const st_Hypothesis& hypothesis, std::vector<Vec3>& inliers) {
  inliers.clear();
  double angleSum = 0.0;
  for (const auto& [point, pointNormal] : points) {
    double distance = 0.0;
    yx_PntProjPln(point, hypothesis.origin, hypothesis.normal, nullptr, &distance);
    if (std::abs(distance) < 0.5 * tolerance) inliers.push_back(point);
    angleSum += FoldedAngle(vectorTolerance, pointNormal, hypothesis.normal);
  }
  const double count = static_cast<double>(points.size());
  return static_cast<double>(inliers.size()) / count > kLeastInlierShare && angleSum / count < kLargestMeanAngle;
}

/// The plane through three samples, with the normal on the side of the first sample's, if it passes its tests. The
/// points within half the tolerance of it are left in `inliers`.
bool st_TryHypothesis(const PointNormals& points, const std::array<int, 3>& samples, double vectorTolerance,
                      double tolerance, st_Hypothesis& hypothesis, std::vector<Vec3>& inliers) {
  const auto& [p0, n0] = points[samples[0]];
  Vec3 toFirst{}, toSecond{}, normal{};
  if (hxVecUnt(vectorTolerance, points[samples[1]].first - p0, toFirst) != 0 ||
      hxVecUnt(vectorTolerance, points[samples[2]].first - p0, toSecond) != 0 ||
      hxVecUnt(vectorTolerance, Cross(toFirst, toSecond), normal) != 0) {
    return false;
  }
  if (Dot(normal, n0) < 0.0) normal = -normal;
  for (const int sample : samples) {
    if (hxVecAng(vectorTolerance, normal, points[sample].second) > std::numbers::pi / 2.0) return false;
  }

  hypothesis = {p0, normal};
  return st_TestHypothesis(points, vectorTolerance, tolerance, hypothesis, inliers);
}

/// The least-squares plane through all the points, with its normal on the side of most of theirs, as the hypothesis
/// of a last trial. Three samples of a scan whose noise comes near half the tolerance tilt their plane so far over a
/// large region that five such draws can all miss a flat one. @return false when the fit fails.
bool st_TryLeastSquaresHypothesis(const double* tolerances, const PointNormals& points, double tolerance,
                                  st_Hypothesis& hypothesis, std::vector<Vec3>& inliers) {
  const std::vector<Vec3> all = PointsOf(points);
  tbx::TbmAutoNfGeomPtr fitted;
  if (gm_CalcPlaneFromPoints(tolerances, static_cast<long>(all.size()), all.data(), fitted.Out()) != 0) return false;
  Vec3 origin{}, xAxis{}, yAxis{}, normal{};
  double range[4] = {};
  if (yc_GetPlaneAll(fitted.Get(), origin, xAxis, yAxis, normal, &range[0], &range[1], &range[2], &range[3]) != 0) {
    return false;
  }
  double side = 0.0;
  for (const auto& [point, pointNormal] : points) side += Dot(pointNormal, normal) < 0.0 ? -1.0 : 1.0;
  hypothesis = {origin, side < 0.0 ? -normal : normal};
  return st_TestHypothesis(points, tolerances[YX_TOL_ZERO], tolerance, hypothesis, inliers);
}

}  // namespace

MhExtractPlane::~MhExtractPlane() = default;

bool MhExtractPlane::OnExtract(bool* found, _nf_surf** surface, double* maxError, double* outRatio) const {
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  const double vectorTolerance = tolerances[YX_TOL_ZERO];
  if (!ResetOutputs(found, surface, maxError, outRatio)) return false;
  const PointNormals& points = *m_pPointNormals;
  // The sampler needs three distinct points; fewer are no plane, but no failure either.
  if (points.size() < 3) return true;
  const int count = static_cast<int>(points.size());
  std::vector<Vec3> inliers;
  inliers.reserve(points.size());
  SeedRandomizer();

  st_Hypothesis hypothesis;
  bool accepted = false;
  for (int trial = 0; trial < kTrials && !accepted; ++trial) {
    accepted = st_TryHypothesis(points, DrawThreeSamples(count), vectorTolerance, m_dTolerance, hypothesis, inliers);
  }
  if (!accepted) accepted = st_TryLeastSquaresHypothesis(tolerances, points, m_dTolerance, hypothesis, inliers);
  if (!accepted) return true;

  // The least-squares plane through the inliers, with its normal turned to the hypothesis' side by swapping the axes,
  // which keeps the frame right-handed.
  tbx::TbmAutoNfGeomPtr fitted;
  if (gm_CalcPlaneFromPoints(tolerances, static_cast<long>(inliers.size()), inliers.data(), fitted.Out()) != 0) {
    return false;
  }
  Vec3 origin{}, xAxis{}, yAxis{}, normal{};
  double range[2][2] = {};
  if (yc_GetPlaneAll(fitted.Get(), origin, xAxis, yAxis, normal, &range[0][0], &range[0][1], &range[1][0],
                     &range[1][1]) != 0) {
    return false;
  }
  if (Dot(normal, hypothesis.normal) < 0.0) {
    normal = -normal;
    std::swap(xAxis, yAxis);
    std::swap(range[0], range[1]);
  }

  double largestDeviation = 0.0;
  int near = 0;
  for (const auto& [point, pointNormal] : points) {
    Vec3 foot{};
    double distance = 0.0;
    yx_PntProjPln(point, origin, normal, foot, &distance);
    distance = std::abs(distance);
    if (distance > m_dMaxTolerance) return true;
    largestDeviation = std::max(largestDeviation, distance);
    const double x = Dot(foot - origin, xAxis), y = Dot(foot - origin, yAxis);
    range[0][0] = std::min(range[0][0], x);
    range[0][1] = std::max(range[0][1], x);
    range[1][0] = std::min(range[1][0], y);
    range[1][1] = std::max(range[1][1], y);
    if (distance < m_dTolerance) ++near;
  }
  const double nearShare = static_cast<double>(near) / count;
  if (nearShare < 1.0 - m_dErrorRatioTol) return true;
  WriteErrors(maxError, outRatio, largestDeviation, 1.0 - nearShare);

  const auto [minX, maxX] = Widened(range[0][0], range[0][1]);
  const auto [minY, maxY] = Widened(range[1][0], range[1][1]);
  tbx::TbmAutoNfGeomPtr plane;
  if (nfSetPln(origin, xAxis, yAxis, normal, minX, maxX, minY, maxY, plane.Out()) != 0) return false;
  if (gm_CalcNurbsFromPlane(tolerances, plane.Get(), surface) != 0) return false;
  *found = true;
  return true;
}
