#pragma once

// An order of points in which those near each other in space mostly lie near each other in the order too.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/TbuParallelFor.h"

namespace mhns {

namespace spatial_order_detail {

/// The 21 lowest bits of `value` spread out to every third bit.
inline std::uint64_t SpreadBits(std::uint64_t value) {
  value &= 0x1FFFFF;
  value = (value | value << 32) & 0x1F00000000FFFF;
  value = (value | value << 16) & 0x1F0000FF0000FF;
  value = (value | value << 8) & 0x100F00F00F00F00F;
  value = (value | value << 4) & 0x10C30C30C30C30C3;
  value = (value | value << 2) & 0x1249249249249249;
  return value;
}

}  // namespace spatial_order_detail

/// The indices of `count` points, sorted along a Z-order curve through their bounding box: 21 bits a coordinate,
/// ties in index order. Loops that visit elements one after another in this order find most of what they read still
/// in the caches from the element before, where the order of the indices may jump across the whole part. The order
/// depends only on the points, never on the threads. `pointOf(i)` gives three coordinates, or says false for a point
/// that has none (a dead element), which is left out; a coordinate that is not finite counts as the box's low end.
template <class PointOf>
std::vector<int> SpatialOrder(std::size_t count, const PointOf& pointOf) {
  constexpr double kCells = (1 << 21) - 1;
  std::vector<std::array<double, 3>> points(count);
  std::vector<char> has(count, 0);
  tbx::ParallelFor(
      count, [&](std::size_t i) { has[i] = pointOf(i, points[i]) ? 1 : 0; }, 4096);

  std::array<double, 3> low, high;
  low.fill(std::numeric_limits<double>::max());
  high.fill(std::numeric_limits<double>::lowest());
  for (std::size_t i = 0; i < count; ++i) {
    if (!has[i]) continue;
    for (int k = 0; k < 3; ++k) {
      if (!std::isfinite(points[i][k])) continue;
      low[k] = std::min(low[k], points[i][k]);
      high[k] = std::max(high[k], points[i][k]);
    }
  }
  // The cells are measured in halves of the coordinates, so that a box wider than the largest double still has a
  // finite span; halving is exact, so the cells are the same wherever the plain difference is finite. In a box so
  // narrow that more cells than the largest double would fit into a unit of length, each offset is measured as a
  // share of the span instead.
  const auto halfOffset = [&](double coordinate, int k) { return 0.5 * coordinate - 0.5 * low[k]; };
  std::array<double, 3> span{}, scale{};
  for (int k = 0; k < 3; ++k) {
    span[k] = high[k] > low[k] ? halfOffset(high[k], k) : 0.0;
    scale[k] = span[k] > 0.0 ? kCells / span[k] : 0.0;
  }
  const auto cellOf = [&](double coordinate, int k) {
    if (!std::isfinite(coordinate) || span[k] <= 0.0) return 0.0;
    const double offset = halfOffset(coordinate, k);
    return std::isfinite(scale[k]) ? offset * scale[k] : offset / span[k] * kCells;
  };

  std::vector<std::pair<std::uint64_t, int>> keyed;
  keyed.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!has[i]) continue;
    std::uint64_t key = 0;
    for (int k = 0; k < 3; ++k) {
      const auto bits = static_cast<std::uint64_t>(std::clamp(cellOf(points[i][k], k), 0.0, kCells));
      key |= spatial_order_detail::SpreadBits(bits) << k;
    }
    keyed.emplace_back(key, static_cast<int>(i));
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<int> order(keyed.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
  return order;
}

}  // namespace mhns
