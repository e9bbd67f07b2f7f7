#include <algorithm>
#include <limits>

#include "mh_polygon/MhPointArrays.h"
#include "support/Near.h"
#include "support/Shapes.h"

namespace mhns {
namespace {

using namespace mhtest;

std::vector<Vec3> Smoothed(const std::vector<Vec3>& points, bool atSpacing, double spacing) {
  std::vector<double> coordinates = {7};
  g_SmoothPointArray(static_cast<int>(points.size()), reinterpret_cast<const double(*)[3]>(points.data()), atSpacing,
                     spacing, coordinates);
  std::vector<Vec3> smoothed;
  for (size_t i = 0; i < coordinates.size(); i += 3) smoothed.push_back(Vec3::From(&coordinates[i]));
  return smoothed;
}

std::vector<Vec3> AlongX(std::initializer_list<double> xs) {
  std::vector<Vec3> points;
  for (const double x : xs) points.push_back({x, 0, 0});
  return points;
}

TEST(SmoothPointArray, ResamplesALineEvenly) {
  const struct {
    std::vector<Vec3> points;
    bool atSpacing;
  } cases[] = {{AlongX({0, 0.1, 0.1, 2, 2.5, 6, 6.1, 6.2, 9, 9.5, 10, 11}), false},
               {AlongX({0, 0.25, 0.5, 0.75, 1, 2, 6, 11}), true}};
  for (const auto& [points, atSpacing] : cases) {
    const std::vector<Vec3> smoothed = Smoothed(points, atSpacing, 1);
    ASSERT_EQ(smoothed.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(IsNear(smoothed[i], {1.0 * i, 0, 0}, 1e-8));
  }
}

TEST(SmoothPointArray, GivesBackWhatItCannotResample) {
  const std::vector<Vec3> bent = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}};
  for (const double spacing : {1.0, 0.0, -1.0, 1e-300, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(Smoothed(bent, true, spacing), bent) << spacing;
  }
  EXPECT_EQ(Smoothed(AlongX({0, 100}), true, 1), AlongX({0, 100}));
  EXPECT_TRUE(Smoothed({}, false, 1).empty());
}

TEST(SmoothPointArray, FlattensRipplesAndKeepsACorner) {
  std::vector<Vec3> points;
  for (int i = -30; i <= 30; ++i) points.push_back({0.6 * i, 0.8 * std::abs(i), i % 2 == 0 ? 0.02 : -0.02});
  const std::vector<Vec3> smoothed = Smoothed(points, true, 1);
  ASSERT_EQ(smoothed.size(), points.size());
  for (const int fixed : {0, 30, 60}) EXPECT_EQ(smoothed[fixed], points[fixed]);
  for (int i = 12; i <= 18; ++i) EXPECT_TRUE(IsNear(smoothed[i], {points[i].x, points[i].y, 0}, 0.005));
  EXPECT_GT(Smoothed(points, false, 10)[30].y, 1) << "a wide tolerance lets the corner be rounded";
}

TEST(PointsByArcLength, PassOverRepeatedPoints) {
  const std::vector<Vec3> bent = {{0, 0, 0}, {0, 0, 0}, {3, 0, 0}, {3, 0, 0}, {3, 1, 0}};
  const std::vector<Vec3> expected = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}};
  std::vector<Vec3> samples;
  ASSERT_EQ(g_GetSamplePointsOnPolyline(bent, 5, samples), 0);
  ASSERT_EQ(samples.size(), 5u);
  Vec3 point{};
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(IsNear(samples[i], expected[i]));
    EXPECT_EQ(g_GetPointOnPolylineByParam(0, bent, i / 4.0, &point), 0);
    EXPECT_TRUE(IsNear(point, expected[i]));
  }

  EXPECT_EQ(g_GetSamplePointsOnPolyline(bent, 1, samples), 1);
  EXPECT_EQ(g_GetSamplePointsOnPolyline(AlongX({1}), 2, samples), 2);
  EXPECT_EQ(g_GetSamplePointsOnPolyline(AlongX({1, 1}), 2, samples), 3);
  EXPECT_EQ(g_GetPointOnPolylineByParam(0, {}, 0, &point), 1);
  EXPECT_EQ(g_GetPointOnPolylineByParam(0, bent, 1.01, &point), 2);
  EXPECT_EQ(g_GetPointOnPolylineByParam(0, AlongX({1}), 5, &point), 0);
}

}  // namespace
}  // namespace mhns
