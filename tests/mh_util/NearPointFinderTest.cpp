#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "mh_util/MhNearPointFinder.h"
#include "support/Shapes.h"

namespace {

TEST(NearPointFinder, AgreesWithBruteForceOnAGridFullOfTies) {
  constexpr std::size_t kCount = 2000;
  constexpr long kWanted = 12;
  constexpr double kRadius = 2;
  mhtest::Random random;
  std::vector<float> xyz(3 * kCount);
  for (float& coordinate : xyz) coordinate = static_cast<float>(random.Index(12));
  xyz[3 * 77] = NAN;
  const MhNearPointFinder finder(kCount, xyz.data());

  for (int trial = 0; trial < 100; ++trial) {
    float query[3];
    (trial % 2 ? random.InCube(15) : Vec3::From(&xyz[3 * (100 + trial)])).CopyTo(query);
    const auto distanceOf = [&](std::size_t i) { return Distance(Vec3::From(&xyz[3 * i]), Vec3::From(query)); };
    std::vector<double> allDistances;
    std::vector<std::size_t> within;
    for (std::size_t i = 0; i < kCount; ++i) {
      if (!std::isnan(distanceOf(i))) allDistances.push_back(distanceOf(i));
      if (distanceOf(i) < kRadius) within.push_back(i);
    }
    std::ranges::sort(allDistances);

    std::size_t indices[kWanted];
    double distances[kWanted];
    ASSERT_TRUE(finder.FindNearVertices(query, kWanted, indices, distances));
    for (long rank = 0; rank < kWanted; ++rank) {
      EXPECT_EQ(distances[rank], allDistances[rank]);
      EXPECT_EQ(distanceOf(indices[rank]), distances[rank]);
    }

    std::vector<std::size_t> found = {kCount};
    ASSERT_TRUE(finder.FindNearVerticesByDistance(Vec3::From(query), kRadius, &found));
    std::ranges::sort(found);
    EXPECT_EQ(found, within);
  }
}

TEST(NearPointFinder, WritesNothingWhenThereAreTooFewPoints) {
  const float point[3] = {1, 2, 3};
  std::size_t indices[2] = {9, 9};
  EXPECT_FALSE(MhNearPointFinder(1, point).FindNearVertices(point, 2, indices, nullptr));
  EXPECT_FALSE(MhNearPointFinder(0, nullptr).FindNearVertices(point, 1, indices, nullptr));
  EXPECT_TRUE(MhNearPointFinder(1, point).FindNearVertices(point, 0, indices, nullptr));
  EXPECT_EQ(indices[0], 9u);
}

}  // namespace
