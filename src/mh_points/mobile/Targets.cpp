// Samples, reference points, and the evidence of where they should go.

#include <algorithm>
#include <cmath>
#include <set>

#include "mh_points/MhMMSOperation.h"
#include "mh_points/mobile/MobileUtil.h"

using namespace mhns;
using namespace mhns::mobile;

namespace {

using Cell = MhMMSOperation::SampleGrid::key_type;

/// Samples of one cell whose normals have a larger cosine show the same surface.
constexpr double kSameSurfaceCosine = 0.8;

constexpr std::uint16_t kWeightedMeasurementCount = 4;

/// Cell indices have 32 bits; what lies beyond them falls into the outermost cells.
long st_CellIndex(double scaledCoordinate) {
  using Limits = std::numeric_limits<std::int32_t>;
  return static_cast<long>(std::fmin(std::fmax(std::floor(scaledCoordinate), Limits::min()), Limits::max()));
}

Cell st_CellOf(const Vec3& point, double scale) {
  return {st_CellIndex(point.x * scale), st_CellIndex(point.y * scale), st_CellIndex(point.z * scale)};
}

bool st_ShowSameSurface(const Triple& normal, const Triple& other) {
  if (IsMissing(normal) || IsMissing(other)) return IsMissing(normal) == IsMissing(other);
  return g_MhVecSum(normal, other) > kSameSurfaceCosine;
}

}  // namespace

bool MhMMSOperation::GenerateSamplePoints(int samplePitch, unsigned int normallessFactor, double cellSize,
                                          bool transformed) {
  if (!(cellSize > 0) || samplePitch < 1 || normallessFactor < 1) return false;
  if (!kRunLog.Assert(HoldsTimesAndPoints() && m_normals.size() == m_pointCount && m_distances.size() == m_pointCount))
    return false;

  const auto stride = static_cast<std::size_t>(samplePitch);
  std::map<Cell, std::vector<Triple>> sampledNormals;
  for (std::size_t i = m_beginIndex; i < m_endIndex; ++i) {
    const Triple& normal = m_normals[i];
    if (i % (!IsMissing(normal) ? stride : stride * normallessFactor) != 0) continue;

    std::vector<Triple>& taken = sampledNormals[st_CellOf(m_points[i].ToVec3(), 1 / cellSize)];
    if (std::ranges::any_of(taken, [&](const Triple& other) { return st_ShowSameSurface(normal, other); })) continue;
    taken.push_back(normal);

    const Triple point = transformed ? Triple::From(GetTransformedPoint(m_times[i], m_points[i])) : m_points[i];
    m_samples.push_back({m_times[i], point, GetNormal(i, transformed), m_distances[i]});
  }
  return true;
}

void MhMMSOperation::AddSamplesToGrids(double scale, SampleGrid& withNormal, SampleGrid& withoutNormal) const {
  for (std::size_t i = 0; i < m_samples.size(); ++i) {
    SampleGrid& grid = !IsMissing(m_samples[i].normal) ? withNormal : withoutNormal;
    grid[st_CellOf(GetPointOfSample(i), scale)].emplace_back(static_cast<unsigned short>(m_operationIndex), i);
  }
}

void MhMMSOperation::PutSampleToGrid(double scale, SampleGrid& grid) const { AddSamplesToGrids(scale, grid, grid); }

void MhMMSOperation::PutSampleToGrid(double scale, SampleGrid* grids) const {
  AddSamplesToGrids(scale, grids[0], grids[1]);
}

std::size_t MhMMSOperation::AddRefPoint(const WCoord3& point, const std::vector<double>& times, bool transform) {
  const Triple position = Triple::From(point);
  std::vector<std::size_t> nearest;
  if (!m_cloud || !m_cloud->GetNeighboringPoint(position.data(), {1, 7}, nearest)) return kNoIndex;
  if (nearest.empty() || nearest.front() >= times.size()) return kNoIndex;

  const auto time = static_cast<float>(GetConvertedTime(times[nearest.front()]));
  m_refPoints.push_back({time, transform ? Triple::From(GetTransformedPoint(time, position)) : position});
  return m_refPoints.size() - 1;
}

void MhMMSOperation::InitializeTarget() {
  // A reference point is moved by its own section and by the next. There the samples ask to stay where they are.
  std::set<std::size_t> anchoredSections;
  for (const RefPoint& refPoint : m_refPoints) {
    const std::size_t section = SectionOfTime(refPoint.time);
    if (section != kNoIndex) anchoredSections.insert({section, section + 1});
  }

  m_targets.clear();
  m_targets.reserve(m_samples.size());
  for (const Sample& sample : m_samples) {
    const bool isAnchored = anchoredSections.contains(SectionOfTime(sample.time));
    m_targets.push_back({isAnchored ? kCountOfAnchoredSample : kCountWithoutEvidence, Triple{}, sample.normal});
  }
  m_refPointTargets.assign(m_refPoints.size(), {1, Triple{}, std::numeric_limits<double>::max(), false});
}

void MhMMSOperation::UpdateTarget(std::size_t i, const Triple& displacement, const Triple& normal, bool weighted) {
  Target& target = m_targets[i];
  const std::uint16_t weight = weighted ? kWeightedMeasurementCount : 1;
  target.count += weight;
  target.displacement += displacement * weight;

  if (IsMissing(target.normal) || IsMissing(normal)) return;
  const Triple weightedNormal = normal * weight;
  const bool isAligned = g_MhVecSum(target.normal, weightedNormal) > 0;
  target.normal = isAligned ? target.normal + weightedNormal : target.normal - weightedNormal;
}

void MhMMSOperation::AddRefPointTarget(std::size_t i, float dx, float dy, float dz, double tolerance, bool priority) {
  RefPointTarget& target = m_refPointTargets[i];
  const Triple displacement = {dx, dy, dz};
  if (priority == target.priority) {
    ++target.count;
    target.displacement += displacement;
    target.tolerance = std::min(target.tolerance, tolerance);
  } else if (priority) {
    target = {1, displacement, tolerance, true};
  }
}
