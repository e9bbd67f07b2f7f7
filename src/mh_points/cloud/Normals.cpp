// Normals and weights of a cloud's points.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "mh_points/MhMultiPoint.h"
#include "mh_points/cloud/CloudUtil.h"
#include "mh_points/cloud/ComputeAndStore.h"
#include "mh_points/cloud/PointMoments.h"
#include "mh_util/MhLocalFit.h"

using namespace mhns;
using namespace mhns::points;

namespace {

/// The farthest point of a neighbourhood has the weight exp(-kWeightDecay).
constexpr double kWeightDecay = 3;

/// The neighbourhood of a cell grows by rings until it has kWantedPoints; a paraboloid needs kMinParaboloidPoints.
constexpr std::int64_t kMaxRings = 8;
constexpr std::size_t kWantedPoints = 9;
constexpr std::size_t kMinParaboloidPoints = 6;

/// Cells are made larger where a grid would have more than this many, 90 % of the 32-bit range, along an axis.
constexpr float kMaxCellsPerAxis = 3865470464.0F;

std::vector<Triple> st_NearestPoints(const tbx::TbmPointCloud& cloud, const Triple& centre, unsigned long count) {
  std::vector<std::size_t> indices;
  cloud.GetNeighboringPoint(centre.data(), {count, 2 * count}, indices);
  std::vector<Triple> points;
  points.reserve(indices.size());
  for (const std::size_t index : indices) points.push_back(PointAt(cloud, index));
  return points;
}

template <class Accumulator>
float st_MeanSquaredDistance(std::span<const Triple> points, const Triple& centre) {
  Accumulator sum = 0;
  for (const Triple& point : points) sum += g_MhVecDstSq(point, centre);
  return static_cast<float>(sum / static_cast<Accumulator>(points.size()));
}

/// The normal of the plane that fits the points best, those near `centre` counting most.
std::optional<Triple> st_WeightedPlaneNormal(std::span<const Triple> points, const Triple& centre) {
  double farthestSq = 0;
  for (const Triple& point : points) farthestSq = std::max<double>(farthestSq, g_MhVecDstSq(point, centre));

  PointMoments moments;
  for (const Triple& point : points) {
    const double weight = farthestSq < kTiny ? 1 : std::exp(-kWeightDecay * g_MhVecDstSq(point, centre) / farthestSq);
    moments.Add(point.ToVec3(), weight);
  }
  const std::optional<PrincipalAxes> axes = moments.Decompose();
  return axes ? std::optional(Triple::From(axes->normal)) : std::nullopt;
}

bool st_StoreNormal(const tbx::TbmPointCloud& cloud, std::size_t index, unsigned long slot, const Triple& normal) {
  return kCloudLog.Assert(cloud.SetWorkValue(index, slot, normal) && cloud.SetTinyWorkData(index, slot, 1));
}

/// What the nearest neighbours of a point tell about it. Neither is known if it has none.
struct Estimate {
  std::optional<float> weight;
  std::optional<Triple> normal;
};

Estimate st_EstimateFromNeighbours(const tbx::TbmPointCloud& cloud, std::size_t index, unsigned long k) {
  const Triple point = PointAt(cloud, index);
  const std::size_t pointCount = cloud.GetPointNum();
  const std::vector<Triple> neighbours = st_NearestPoints(cloud, point, pointCount < k ? pointCount / 2 : k);
  if (neighbours.empty()) return {};
  return {st_MeanSquaredDistance<double>(neighbours, point), st_WeightedPlaneNormal(neighbours, point)};
}

/// Writes an estimate to the slots that are given. @return whether it has a normal and all went well.
bool st_StoreEstimate(const tbx::TbmPointCloud& cloud, std::size_t index, const Estimate& estimate,
                      const unsigned long* normalSlot, const unsigned long* weightSlot) {
  if (normalSlot && !kCloudLog.Assert(cloud.SetTinyWorkData(index, *normalSlot, 0))) return false;
  if (!kCloudLog.Assert(estimate.weight.has_value())) return false;
  if (weightSlot && !kCloudLog.Assert(cloud.SetWorkValue(index, *weightSlot, *estimate.weight))) return false;
  return estimate.normal && (!normalSlot || st_StoreNormal(cloud, index, *normalSlot, *estimate.normal));
}

/// The points of a cloud, sorted by the cells of a regular grid.
class CellGrid {
 public:
  using Key = std::array<std::int64_t, 3>;

  struct Entry {
    Key cell;
    std::size_t index;
    Triple point;
  };

  CellGrid(const tbx::TbmPointCloud& cloud, const float box[2][3], float cellSize) {
    float scale = 1 / cellSize;
    for (int axis = 0; axis < 3; ++axis) {
      const float extent = box[1][axis] - box[0][axis];
      if (extent * scale > kMaxCellsPerAxis) scale = kMaxCellsPerAxis / extent;
    }

    m_entries.reserve(cloud.GetPointNum());
    for (std::size_t index = 0; index < cloud.GetPointNum(); ++index) {
      Entry& entry = m_entries.emplace_back(Entry{{}, index, PointAt(cloud, index)});
      for (int axis = 0; axis < 3; ++axis) {
        const float position = (entry.point[axis] - box[0][axis]) * scale;
        entry.cell[axis] = static_cast<std::int64_t>(std::fmin(std::fmax(position, 0.0F), kMaxCellsPerAxis));
      }
    }
    std::ranges::stable_sort(m_entries, {}, &Entry::cell);
  }

  /// The entries of each occupied cell.
  std::vector<std::span<const Entry>> Cells() const {
    std::vector<std::span<const Entry>> cells;
    for (auto first = m_entries.begin(); first != m_entries.end(); first += std::ssize(cells.back())) {
      cells.emplace_back(first,
                         std::find_if(first, m_entries.end(), [&](const Entry& e) { return e.cell != first->cell; }));
    }
    return cells;
  }

  /// The points of the cells from `rings` below `cell` up to, not including, `rings` above it.
  std::vector<Triple> PointsAround(const Key& cell, std::int64_t rings) const {
    std::vector<Triple> points;
    for (std::int64_t x = cell[0] - rings; x < cell[0] + rings; ++x) {
      for (std::int64_t y = cell[1] - rings; y < cell[1] + rings; ++y) {
        const Key end = {x, y, cell[2] + rings};
        auto entry = std::ranges::lower_bound(m_entries, Key{x, y, cell[2] - rings}, {}, &Entry::cell);
        for (; entry != m_entries.end() && entry->cell < end; ++entry) points.push_back(entry->point);
      }
    }
    return points;
  }

 private:
  std::vector<Entry> m_entries;
};

/// A quadratic height field over a plane.
struct Paraboloid {
  Triple origin;
  double frame[3][3];
  double coefficients[6];  ///< Of u^2, v^2, uv, u, v and 1.

  Triple NormalAt(const Triple& point) const {
    const Vec3 offset = (point - origin).ToVec3();
    const Vec3 axisU = Vec3::From(frame[0]), axisV = Vec3::From(frame[1]), axisH = Vec3::From(frame[2]);
    const double u = Dot(offset, axisU), v = Dot(offset, axisV);
    const double* c = coefficients;
    const Vec3 gradient = Normalized({2 * c[0] * u + c[2] * v + c[3], 2 * c[1] * v + c[2] * u + c[4], -1});
    const Vec3 normal = gradient.x * axisU + gradient.y * axisV + gradient.z * axisH;
    return IsFinite(normal) && normal != Vec3{} ? Triple::From(normal) : kMissingTriple;
  }
};

std::optional<Paraboloid> st_FitAroundCell(const CellGrid& grid, const CellGrid::Key& cell) {
  std::vector<Triple> points;
  for (std::int64_t rings = 1; rings <= kMaxRings && points.size() < kWantedPoints; ++rings) {
    points = grid.PointsAround(cell, rings);
  }
  if (points.size() < kMinParaboloidPoints) return std::nullopt;

  Triple sum{};
  for (const Triple& point : points) sum += point;
  Paraboloid fit{sum / static_cast<float>(points.size()), {}, {}};
  const std::optional<Triple> normal = st_WeightedPlaneNormal(points, fit.origin);
  if (!normal || !g_MhEstimateParaboloid(fit.origin, *normal, points, fit.coefficients, fit.frame)) return std::nullopt;
  return fit;
}

}  // namespace

bool MhMultiPointC::EstimateNormalOfPoint(std::size_t index, double* normal, unsigned long k) {
  return EstimateNormalOfPoint(index, normal, nullptr, nullptr, k);
}

bool MhMultiPointC::EstimateNormalOfPoint(std::size_t index, double* normal, unsigned long* normalSlot,
                                          unsigned long* weightSlot, unsigned long k) {
  if (!kCloudLog.Assert(index < GetPointNum())) return false;
  const Estimate estimate = st_EstimateFromNeighbours(*m_cloud, index, k);
  if (!st_StoreEstimate(*m_cloud, index, estimate, normalSlot, weightSlot)) return false;
  if (normal) (*estimate.normal).ToVec3().CopyTo(normal);
  return true;
}

bool MhMultiPointC::EstimateNormal(long progressStart, long progressEnd, bool withWeight, unsigned long k) {
  if (m_cloud->IsUseNormal()) return true;
  if (GetPointNum() == 0) return false;

  ScopedSlot normals(*m_cloud, kNormalSlotName, sizeof(Triple));
  if (!normals.IsOwned()) return true;

  std::optional<ScopedSlot> weights;
  if (withWeight && GetPointNum() >= k) {
    if (!kCloudLog.Assert(weights.emplace(*m_cloud, kWeightSlotName, sizeof(float)).IsOwned())) return false;
  }

  const unsigned long normalSlot = normals.id();
  const unsigned long weightSlot = weights ? weights->id() : 0;
  const auto estimate = [&](std::size_t index) { return st_EstimateFromNeighbours(*m_cloud, index, k); };
  const auto store = [&](std::size_t index, const Estimate& result) {
    // A point without a normal does not stop the others.
    kCloudLog.Assert(st_StoreEstimate(*m_cloud, index, result, &normalSlot, weights ? &weightSlot : nullptr));
    return true;
  };
  if (!ComputeAndStore(GetPointNum(), ProgressBetween(progressStart, progressEnd), estimate, store)) return false;

  normals.Keep();
  if (weights) weights->Keep();
  return true;
}

bool MhMultiPointC::EstimateNormal(long /*progressStart*/, long /*progressEnd*/, float radius) {
  if (m_cloud->IsUseNormal()) return true;
  float box[2][3];
  if (!(radius > 0) || GetPointNum() < kMinParaboloidPoints || !m_cloud->GetMinMaxBox(box)) return false;

  ScopedSlot slot(*m_cloud, kNormalSlotName, sizeof(Triple));
  if (!slot.IsOwned()) return true;

  const CellGrid grid(*m_cloud, box, radius);
  const auto cells = grid.Cells();
  std::vector<Triple> normals(GetPointNum(), kMissingTriple);
  tbx::ParallelFor(cells.size(), [&](std::size_t i) {
    const std::optional<Paraboloid> surface = st_FitAroundCell(grid, cells[i].front().cell);
    if (!surface) return;
    for (const CellGrid::Entry& entry : cells[i]) normals[entry.index] = surface->NormalAt(entry.point);
  });

  for (std::size_t index = 0; index < normals.size(); ++index) {
    if (!IsMissing(normals[index]) && !st_StoreNormal(*m_cloud, index, slot.id(), normals[index])) return false;
  }
  slot.Keep();
  return true;
}

bool MhMultiPointC::CalcWeightOfPoint(std::size_t index, unsigned long slot, unsigned long k) {
  if (!kCloudLog.Assert(index < GetPointNum())) return false;
  const Triple point = PointAt(*m_cloud, index);
  const std::vector<Triple> neighbours = st_NearestPoints(*m_cloud, point, k);
  return kCloudLog.Assert(!neighbours.empty() &&
                          m_cloud->SetWorkValue(index, slot, st_MeanSquaredDistance<float>(neighbours, point)));
}

bool MhMultiPointC::CalcWeight(unsigned long k) {
  ScopedSlot weights(*m_cloud, kWeightSlotName, sizeof(float));
  if (!kCloudLog.Assert(weights.IsOwned())) return false;

  for (std::size_t index = 0; index < GetPointNum(); ++index) {
    if (GetPointNum() < k) {
      if (!kCloudLog.Assert(m_cloud->SetWorkValue(index, weights.id(), 1.0F))) return false;
    } else if (!CalcWeightOfPoint(index, weights.id(), k)) {
      return false;
    }
  }
  weights.Keep();
  return true;
}
