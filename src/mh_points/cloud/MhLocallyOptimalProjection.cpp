#include "mh_points/MhLocallyOptimalProjection.h"

#include <cmath>

#include "foundation/TbuParallelFor.h"
#include "mh_points/MhMultiPoint.h"
#include "mh_points/cloud/CloudUtil.h"
#include "mh_points/cloud/PointGrid.h"
#include "mh_points/cloud/SupportRadius.h"

namespace mhns {
namespace {

using points::st_PointGrid;
using EtaType = MhLocallyOptimalProjection::EtaType;

constexpr LogSource kLog("mh_points/MhLocallyOptimalProjection");
constexpr const char* kEntryName = "MhLocallyOptimalProjection::DenoisePoints";
constexpr long kCancelled = -1;

constexpr double kCoincidentDistance = 1e-10;

/// The shares of the process meter reached after the input's density and after the initial positions.
constexpr double kProgressAfterDensity = 0.05;
constexpr double kProgressAfterStart = 0.1;

class WeightedMean {
 public:
  void Add(const Vec3& value, double weight) {
    m_sum += weight * value;
    m_weight += weight;
  }

  Vec3 ValueOr(const Vec3& fallback) const { return empty() ? fallback : m_sum / m_weight; }
  bool empty() const { return m_weight == 0; }

 private:
  Vec3 m_sum{};
  double m_weight = 0;
};

/// A point set whose points act on all that lies within the support radius.
class Field {
 public:
  Field(const std::vector<Vec3>& points, const st_PointGrid& grid, double radius)
      : m_points(points), m_grid(grid), m_radius(radius), m_densities(points.size(), 1.0) {}

  /// Until this is called every density is 1.
  void MeasureDensities() {
    tbx::ParallelFor(m_points.size(), [&](std::size_t i) {
      for (const auto& [other, distanceSq] : m_grid.Within(m_points[i], m_radius)) {
        if (other != i) m_densities[i] += Theta(distanceSq);
      }
    });
  }

  Vec3 LocalMean(const Vec3& position) const {
    WeightedMean mean;
    for (const auto& [i, distanceSq] : m_grid.Within(position, m_radius)) mean.Add(m_points[i], Theta(distanceSq));
    return mean.ValueOr(position);
  }

  /// One step from `position` towards the local median; nothing if no point is in reach.
  std::optional<Vec3> Attraction(const Vec3& position) const {
    WeightedMean mean;
    for (const auto& [i, distanceSq] : m_grid.Within(position, m_radius)) {
      const double distance = std::sqrt(distanceSq);
      if (distance < kCoincidentDistance) return m_points[i];
      mean.Add(m_points[i], Theta(distanceSq) / distance / m_densities[i]);
    }
    return mean.empty() ? std::nullopt : std::optional(mean.ValueOr(position));
  }

  /// The push on one of the points from the others, strongest from where they crowd.
  Vec3 Repulsion(std::size_t i, EtaType etaType) const {
    WeightedMean mean;
    for (const auto& [other, distanceSq] : m_grid.Within(m_points[i], m_radius)) {
      if (other == i) continue;
      const Vec3 away = m_points[i] - m_points[other];
      const double distance = std::sqrt(distanceSq);
      if (distance < kCoincidentDistance) return away;
      mean.Add(away, m_densities[other] * EtaSlope(etaType, distanceSq) * Theta(distanceSq) / distance);
    }
    return mean.ValueOr({});
  }

 private:
  double Theta(double distanceSq) const { return std::exp(-8 * distanceSq / (m_radius * m_radius)); }

  double EtaSlope(EtaType type, double distanceSq) const {
    switch (type) {
      case EtaType::InverseCube: return 1 / (distanceSq * distanceSq);
      case EtaType::ScaledInverseCube: return m_radius * m_radius * m_radius / (64 * distanceSq * distanceSq);
      default: return 1;
    }
  }

  const std::vector<Vec3>& m_points;
  const st_PointGrid& m_grid;
  double m_radius;
  std::vector<double> m_densities;
};

std::vector<Vec3> st_NextPositions(const std::vector<Vec3>& positions, const Field& input, const Box3& box,
                                   double radius, EtaType etaType, double mu) {
  const st_PointGrid grid(positions, box);
  Field samples(positions, grid, radius);
  samples.MeasureDensities();

  std::vector<Vec3> next(positions.size());
  tbx::ParallelFor(positions.size(), [&](std::size_t i) {
    const std::optional<Vec3> attracted = input.Attraction(positions[i]);
    next[i] = attracted ? *attracted + mu * samples.Repulsion(i, etaType) : positions[i];
  });
  return next;
}

}  // namespace

MhLocallyOptimalProjection::PointsSampler::~PointsSampler() = default;

void MhLocallyOptimalProjection::PointsSampler::SamplePoints(const std::vector<Vec3>& points,
                                                             std::vector<Vec3>* pvzOutput) {
  if (!pvzOutput) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pvzOutput != NULL");
  pvzOutput->clear();
  if (!points.empty()) DoSamplePoints(points, pvzOutput);
}

MhLocallyOptimalProjection::~MhLocallyOptimalProjection() = default;

long MhLocallyOptimalProjection::DenoisePoints(const std::vector<Vec3>& points, PointsSampler* sampler, double h,
                                               std::vector<Vec3>* pvzOutput, double* progressRange) {
  return kLog.Guarded(kEntryName, kUnexpectedException, [&] {
    if (!pvzOutput) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pvzOutput != NULL");
    if (pvzOutput != &points) pvzOutput->clear();
    const Progress progress =
        progressRange ? Progress(true, progressRange[0], progressRange[1] - progressRange[0]) : Progress();
    OnPreDenoisePoints();

    Box3 box;
    for (const Vec3& point : points) box.Add(point);
    const st_PointGrid grid(points, box);

    std::vector<Vec3> positions;
    if (sampler) {
      sampler->SamplePoints(points, &positions);
    } else {
      positions = points;
    }
    OnPostCalculateX0(positions);

    // Points that all coincide have nowhere to go; with a radius of 0 they do not look for each other either.
    const double radius = grid.cellSize() == 0 ? 0 : h < 0 ? points::st_EstimateSupportRadius(points, grid) : h;
    Field input(points, grid, radius);
    if (m_useDensityWeight) input.MeasureDensities();
    if (!progress.Continue(kProgressAfterDensity)) return kCancelled;

    tbx::ParallelFor(positions.size(), [&](std::size_t i) { positions[i] = input.LocalMean(positions[i]); });
    OnPostCalculateX1(positions);
    if (!progress.Continue(kProgressAfterStart)) return kCancelled;

    for (int iteration = 0; iteration < m_iterationCount; ++iteration) {
      positions = st_NextPositions(positions, input, box, radius, m_etaType, m_mu);
      OnPostCalculateX2(positions, iteration);
      const double done = (iteration + 1.0) / static_cast<double>(m_iterationCount);
      if (!progress.Continue(std::lerp(kProgressAfterStart, 1.0, done))) return kCancelled;
    }

    OnPostDenoisePoints();
    *pvzOutput = std::move(positions);
    return 0L;
  });
}

long MhLocallyOptimalProjection::DenoisePoints(const MhMultiPointC* pzPj, PointsSampler* sampler, double h,
                                               std::vector<Vec3>* pvzOutput, double* progressRange) {
  return kLog.Guarded(kEntryName, kUnexpectedException, [&] {
    if (!pzPj) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pzPj != NULL");
    const std::size_t nPointAll = pzPj->GetPointNum();
    MH_VERIFY(nPointAll < 0x7FFFFFFF);

    std::vector<Vec3> widened(nPointAll);
    for (std::size_t i = 0; i < nPointAll; ++i) widened[i] = points::PointAt(pzPj->GetPointCloud(), i).ToVec3();
    return DenoisePoints(widened, sampler, h, pvzOutput, progressRange);
  });
}

}  // namespace mhns
