#include "foundation/TbmPointCloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>

namespace {

using tbx::TbmPointCloud;
using Point = std::array<float, 3>;
using Indices = std::vector<std::size_t>;

double DistanceSq(const Point& a, const Point& b) {
  return std::pow(a[0] - b[0], 2) + std::pow(a[1] - b[1], 2) + std::pow(a[2] - b[2], 2);
}

// A coarse lattice gives many duplicates, ties and points exactly at the radius.
TEST(PointCloud, QueriesAgreeWithBruteForce) {
  std::mt19937 random(1);
  for (const std::size_t count : {0, 1, 16, 17, 33, 2000}) {
    TbmPointCloud cloud;
    std::vector<Point> points(count);
    for (Point& point : points) {
      point = {float(random() % 20), float(random() % 10), float(random() % 3)};
      ASSERT_TRUE(cloud.AddPoint(point.data()));
    }
    for (int query = 0; query < 50; ++query) {
      const Point centre = {float(random() % 24) - 2, float(random() % 10), float(random() % 3)};
      Indices expected, found;
      std::vector<double> distances;
      for (std::size_t i = 0; i < count; ++i) {
        distances.push_back(DistanceSq(points[i], centre));
        if (distances.back() <= 9) expected.push_back(i);
      }
      ASSERT_TRUE(cloud.GetNeighboringPoint(centre.data(), 3.0F, found));
      std::ranges::sort(found);
      EXPECT_EQ(found, expected);

      std::ranges::sort(distances);
      ASSERT_TRUE(cloud.GetNeighboringPoint(centre.data(), {22, 44}, found));
      ASSERT_EQ(found.size(), std::min<std::size_t>(22, count));
      for (std::size_t k = 0; k < found.size(); ++k) EXPECT_EQ(DistanceSq(points[found[k]], centre), distances[k]);
    }
  }
}

TEST(PointCloud, QueriesFollowAddedAndMovedPoints) {
  TbmPointCloud cloud;
  const Point origin = {0, 0, 0}, near = {1, 0, 0}, far = {9, 0, 0};
  Indices found;
  cloud.AddPoint(origin.data());
  cloud.GetNeighboringPoint(origin.data(), 2.0F, found);
  cloud.AddPoint(near.data());
  cloud.GetNeighboringPoint(origin.data(), 2.0F, found);
  EXPECT_EQ(found, (Indices{0, 1}));

  ASSERT_TRUE(cloud.MovePoint(0, far.data()));
  Point read{};
  cloud.GetPoint(0, read.data());
  EXPECT_EQ(read, far);

  ASSERT_TRUE(cloud.UpdatePointCloud());
  cloud.GetNeighboringPoint(origin.data(), 2.0F, found);
  EXPECT_EQ(found, Indices{1});
  float box[2][3];
  ASSERT_TRUE(cloud.GetMinMaxBox(box));
  EXPECT_EQ(box[0][0], 1);
  EXPECT_EQ(box[1][0], 9);
}

TEST(PointCloud, RefusesBadPoints) {
  TbmPointCloud cloud(true);
  const Point good = {1, 2, 3}, bad = {1, NAN, 3};
  EXPECT_FALSE(cloud.AddPoint(good.data())) << "the normal is missing";
  EXPECT_FALSE(cloud.AddPoint(bad.data(), good.data()));
  ASSERT_TRUE(cloud.AddPoint(good.data(), good.data()));
  EXPECT_FALSE(cloud.MovePoint(0, bad.data()));
  EXPECT_FALSE(cloud.MovePoint(1, good.data()));
  EXPECT_EQ(cloud.GetPointNum(), 1U);
}

TEST(PointCloud, WorkDataIsUnsetUntilWritten) {
  TbmPointCloud cloud;
  const Point point = {0, 0, 0};
  cloud.AddPoint(point.data());
  unsigned long slot = 0, other = 0;
  ASSERT_TRUE(cloud.AttachWorkData("size", 4, slot));
  EXPECT_FALSE(cloud.AttachWorkData("size", 8, other));
  ASSERT_TRUE(cloud.SetWorkValue(0, slot, std::uint32_t{7}));
  EXPECT_FALSE(cloud.SetWorkValue(0, slot, std::uint64_t{7}));

  cloud.AddPoint(point.data());
  unsigned char tiny = 1;
  EXPECT_EQ(cloud.GetWorkData(1, slot), nullptr);
  ASSERT_TRUE(cloud.GetTinyWorkData(1, slot, tiny));
  EXPECT_EQ(tiny, 0);
  ASSERT_TRUE(cloud.SetWorkValue(1, slot, std::uint32_t{8}));
  std::uint32_t value = 0;
  ASSERT_TRUE(cloud.GetWorkValue(0, slot, value));
  EXPECT_EQ(value, 7U);

  ASSERT_TRUE(cloud.DetachWorkData(slot));
  ASSERT_TRUE(cloud.AttachWorkData("size", 4, other));
  EXPECT_EQ(cloud.GetWorkData(0, other), nullptr);
  EXPECT_FALSE(cloud.SetWorkValue(0, slot, value));
}

}  // namespace
