#include "mh_points/cloud/PointGrid.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

#include "mh_util/MhReport.h"

namespace mhns::points {
namespace {

constexpr LogSource kLog("mh_points/MhLocallyOptimalProjection");

/// A point this close above a cell boundary still belongs to the cell below.
constexpr double kBoundaryTolerance = 1e-12;

double st_CellSize(const Box3& box) {
  const Vec3 extent = box.extent();
  return std::max({extent.x, extent.y, extent.z}) / st_PointGrid::kDivisions;
}

/// The boundaries between the cells along one axis.
std::vector<double> st_InnerBoundaries(const Box3& box, std::size_t axis) {
  const double extent = box.extent()[axis];
  const double cellCount = std::floor(extent / st_CellSize(box));
  std::vector<double> boundaries;
  for (int k = 1; k < cellCount && k < st_PointGrid::kDivisions; ++k) {
    boundaries.push_back(k * extent / cellCount + box.min[axis] + kBoundaryTolerance);
  }
  return boundaries;
}

std::vector<std::uint32_t> st_OrderByCell(const std::vector<Vec3>& points, const Box3& box) {
  MH_VERIFY(std::ranges::all_of(points, IsFinite));

  std::vector<std::int32_t> cells(points.size());
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const std::vector<double> boundaries = st_InnerBoundaries(box, axis);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const auto index = std::ranges::upper_bound(boundaries, points[i][axis]) - boundaries.begin();
      cells[i] = cells[i] * st_PointGrid::kDivisions + static_cast<std::int32_t>(index);
    }
  }
  std::vector<std::uint32_t> order(points.size());
  std::iota(order.begin(), order.end(), 0U);
  std::ranges::stable_sort(order, {}, [&](std::uint32_t i) { return cells[i]; });
  return order;
}

std::array<double, 3> st_AsArray(const Vec3& point) { return {point.x, point.y, point.z}; }

std::vector<std::array<double, 3>> st_Reordered(const std::vector<Vec3>& points,
                                                const std::vector<std::uint32_t>& order) {
  std::vector<std::array<double, 3>> reordered;
  reordered.reserve(order.size());
  for (const std::uint32_t index : order) reordered.push_back(st_AsArray(points[index]));
  return reordered;
}

}  // namespace

st_PointGrid::st_PointGrid(const std::vector<Vec3>& points, const Box3& box)
    : m_cellSize(st_CellSize(box)), m_order(st_OrderByCell(points, box)), m_tree(st_Reordered(points, m_order)) {}

std::vector<st_PointGrid::Neighbour> st_PointGrid::Within(const Vec3& centre, double radius) const {
  constexpr std::size_t kUsualCount = 128;
  std::vector<Neighbour> found;
  if (!(radius > 0)) return found;

  found.reserve(kUsualCount);
  m_tree.ForEachWithin(st_AsArray(centre), radius, [&](const Tree::Hit& hit) {
    if (hit.distanceSq < radius * radius) found.push_back({hit.index, hit.distanceSq});
  });
  std::ranges::sort(found, {}, &Neighbour::index);
  for (Neighbour& neighbour : found) neighbour.index = m_order[neighbour.index];
  return found;
}

std::vector<st_PointGrid::Neighbour> st_PointGrid::Nearest(const Vec3& centre, std::size_t count) const {
  std::vector<Tree::Hit> hits;
  m_tree.FindNearest(st_AsArray(centre), count, hits);
  std::vector<Neighbour> found;
  if (hits.empty()) return found;

  // The tree has its own way to choose among points that tie for the last place, so all of them are fetched.
  const double reach = std::nextafter(std::sqrt(hits.back().distanceSq), HUGE_VAL);
  m_tree.ForEachWithin(st_AsArray(centre), reach, [&](const Tree::Hit& hit) {
    found.push_back({m_order[hit.index], hit.distanceSq});
  });
  std::ranges::partial_sort(found, found.begin() + std::ssize(hits), {},
                            [](const Neighbour& n) { return std::tuple(n.distanceSq, n.index); });
  found.resize(hits.size());
  return found;
}

}  // namespace mhns::points
