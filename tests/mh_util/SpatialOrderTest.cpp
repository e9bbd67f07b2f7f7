#include "mh_util/SpatialOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace {

/// The points of a square grid of `side` × `side` cells of 1 on the plane z = x / 2, in a shuffled order.
std::vector<std::array<double, 3>> st_ShuffledGrid(int side) {
  std::vector<std::array<double, 3>> points;
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j < side; ++j) points.push_back({double(i), double(j), 0.5 * i});
  }
  std::shuffle(points.begin(), points.end(), std::mt19937(7));
  return points;
}

double st_MeanStep(const std::vector<std::array<double, 3>>& points, const std::vector<int>& order) {
  double sum = 0;
  for (std::size_t k = 1; k < order.size(); ++k) {
    const auto& a = points[order[k - 1]];
    const auto& b = points[order[k]];
    sum += std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  }
  return sum / static_cast<double>(order.size() - 1);
}

TEST(SpatialOrder, VisitsEachPointOnceAndStepsMostlyToANeighbour) {
  const std::vector<std::array<double, 3>> points = st_ShuffledGrid(64);
  const auto pointOf = [&](std::size_t i, std::array<double, 3>& at) {
    at = points[i];
    return true;
  };
  const std::vector<int> order = mhns::SpatialOrder(points.size(), pointOf);
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> all(points.size());
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(sorted, all);

  std::vector<int> shuffled(points.size());
  std::iota(shuffled.begin(), shuffled.end(), 0);
  // A shuffled grid of 64 cells a side steps some 30 cells from one point to the next; the curve about two.
  EXPECT_GT(st_MeanStep(points, shuffled), 20.0);
  EXPECT_LT(st_MeanStep(points, order), 2.5);
  EXPECT_EQ(mhns::SpatialOrder(points.size(), pointOf), order);
}

TEST(SpatialOrder, LeavesOutPointsWithoutPlaceAndKeepsThoseThatAreNotFinite) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::array<double, 3>> points = {
      {0, 0, 0}, {kNaN, 1, 1}, {5, 5, 5}, {1, 1, 1}, {std::numeric_limits<double>::infinity(), 0, 0}, {2, 2, 2}};
  const std::vector<int> order = mhns::SpatialOrder(points.size(), [&](std::size_t i, std::array<double, 3>& at) {
    at = points[i];
    return i != 2;
  });
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 3, 4, 5}));
  // The box is that of the finite coordinates, and one that is not finite counts as the box's low end: the fifth point
  // ties with the origin and follows it.
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(order[0], 0);
  EXPECT_EQ(order[1], 4);
  EXPECT_EQ(mhns::SpatialOrder(0, [](std::size_t, std::array<double, 3>&) { return true; }), std::vector<int>{});
}

TEST(SpatialOrder, OrdersPointsWhoseBoxIsWiderThanTheLargestDouble) {
  // The box spans 2e308 along x, which is no double; the points still go along x, not in the order of their indices.
  const std::vector<std::array<double, 3>> points = {{1e308, 0, 0}, {-1e308, 0, 0}, {0, 0, 0}, {-0.5e308, 0, 0}};
  const std::vector<int> order = mhns::SpatialOrder(points.size(), [&](std::size_t i, std::array<double, 3>& at) {
    at = points[i];
    return true;
  });
  EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 0}));
}

TEST(SpatialOrder, OrdersPointsWhoseBoxIsNarrowerThanACellOfTheLargestDouble) {
  // The box spans 1e-310 along x: more cells than the largest double would fit into a unit of length.
  const std::vector<std::array<double, 3>> points = {{1e-310, 0, 0}, {0, 0, 0}, {0.5e-310, 0, 0}};
  const std::vector<int> order = mhns::SpatialOrder(points.size(), [&](std::size_t i, std::array<double, 3>& at) {
    at = points[i];
    return true;
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));
}

}  // namespace
