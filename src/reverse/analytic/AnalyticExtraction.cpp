#include <algorithm>
#include <numbers>
#include <set>

#include "mh_util/MhRandom.h"
#include "mh_util/MhReport.h"
#include "reverse/analytic/AnalyticFrame.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhExtractAnalyticSurface");

/// The key of every extraction, so that the same points always give the same samples.
constexpr unsigned long kSeedKey[] = {0x123, 0x234, 0x345, 0x456};

constexpr double kRangeMargin = 1.2;

}  // namespace

MhExtractAnalyticSurface::MhExtractAnalyticSurface(double tolerance, double errorRatioTolerance, double maxTolerance,
                                                   const PointNormals& pointNormals)
    : m_dTolerance(tolerance),
      m_dErrorRatioTol(errorRatioTolerance),
      m_dMaxTolerance(maxTolerance > 0.0 ? maxTolerance : 10.0 * tolerance),
      m_pPointNormals(&pointNormals) {}

MhExtractAnalyticSurface::~MhExtractAnalyticSurface() = default;

bool MhExtractAnalyticSurface::Extract(bool* found, _nf_surf** surface, double* maxError, double* outRatio) const {
  return OnExtract(found, surface, maxError, outRatio);
}

namespace mhns::analytic {

bool ResetOutputs(bool* found, _nf_surf** surface, double* maxError, double* outRatio) {
  if (!kLog.Assert(found != nullptr && surface != nullptr)) return false;
  *found = false;
  *surface = nullptr;
  WriteErrors(maxError, outRatio, -1.0, -1.0);
  return true;
}

void WriteErrors(double* maxError, double* outRatio, double largestDeviation, double outsideShare) {
  SetIfWanted(maxError, largestDeviation);
  SetIfWanted(outRatio, outsideShare);
}

void SeedRandomizer() { mhns::g_InitRandomizer(kSeedKey, static_cast<int>(std::size(kSeedKey))); }

std::array<int, 3> DrawThreeSamples(int count) {
  std::set<unsigned> drawn;
  unsigned indices[3] = {};
  mhns::g_GenerateUniqueRandomNumbers(3, 0, static_cast<unsigned>(count - 1), drawn, indices);
  return {static_cast<int>(indices[0]), static_cast<int>(indices[1]), static_cast<int>(indices[2])};
}

double FoldedAngle(double tolerance, const Vec3& normal, const Vec3& direction) {
  const Vec3 turned = Dot(normal, direction) < 0.0 ? -normal : normal;
  return hxVecAng(tolerance, turned, direction);
}

std::array<double, 2> Widened(double lo, double hi) {
  const double centre = (lo + hi) / 2.0, half = kRangeMargin * (hi - lo) / 2.0;
  return {centre - half, centre + half};
}

std::vector<Vec3> PointsOf(const PointNormals& pointNormals) {
  std::vector<Vec3> points;
  points.reserve(pointNormals.size());
  for (const auto& [point, normal] : pointNormals) points.push_back(point);
  return points;
}

double LargestExtent(const std::vector<Vec3>& points) {
  if (points.empty()) return 0.0;
  Vec3 low = points.front(), high = points.front();
  for (const Vec3& point : points) {
    low = Min(low, point);
    high = Max(high, point);
  }
  const Vec3 edges = high - low;
  return std::max({edges.x, edges.y, edges.z});
}

const lm_options& RefinementOptions() {
  static constexpr lm_options kOptions{1e-3, 1e-15, 1e-15, 1e-15, 200};
  return kOptions;
}

void Refine(lm_function residual, lm_jacobian jacobian, double* parameters, int parameterCount,
            std::vector<Vec3>& points) {
  // A declined or stalled run leaves the parameters at the last accepted values, which are used as they stand.
  lm_optimize(residual, jacobian, parameters, nullptr, parameterCount, static_cast<int>(points.size()),
              &RefinementOptions(), nullptr, points.data());
}

}  // namespace mhns::analytic
