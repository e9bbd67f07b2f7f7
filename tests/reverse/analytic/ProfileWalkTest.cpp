#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <numbers>
#include <tuple>

#include "kernel/PlainGeometry.h"
#include "reverse/analytic/SectionSteps.h"

namespace {

using mhns::section::ExtendPolylineAtBothTerminal;
using mhns::section::GetNearestPointOnPolyline;
using mhns::section::GetSamplePointsOnPolyline;

std::vector<_fw_vec2> Arc(double radius, double from, double to, int count) {
  std::vector<_fw_vec2> points;
  for (int k = 0; k <= count; ++k) {
    const double angle = from + (to - from) * k / count;
    points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
  }
  return points;
}

TEST(ProfileWalk, SamplesLieAtEqualArcLengthFromEndToEnd) {
  const std::vector<_fw_vec2> polyline = {{0, 0}, {1, 0}, {1, 0}, {1, 3}};
  std::vector<_fw_vec2> samples;
  ASSERT_EQ(GetSamplePointsOnPolyline(polyline, 5, samples), 0);
  ASSERT_EQ(samples.size(), 5u);
  const std::vector<_fw_vec2> expected = {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}};
  for (std::size_t k = 0; k < samples.size(); ++k) {
    EXPECT_NEAR(samples[k].x, expected[k].x, 1e-12);
    EXPECT_NEAR(samples[k].y, expected[k].y, 1e-12);
  }
  for (const auto& [points, count, code] :
       {std::tuple{polyline, 1L, 1L}, std::tuple{std::vector<_fw_vec2>{{2, 2}}, 5L, 2L},
        std::tuple{std::vector<_fw_vec2>{{2, 2}, {2, 2}}, 5L, 3L}}) {
    std::vector<_fw_vec2> none;
    EXPECT_EQ(GetSamplePointsOnPolyline(points, count, none), code);
  }
}

TEST(ProfileWalk, EndsFollowTheOtherCurvesAndCloseRoundAFullLoop) {
  constexpr double kPi = std::numbers::pi;
  const std::vector<_fw_vec2> half = Arc(10, 0, kPi, 30);

  // Without other curves nothing is added.
  std::deque<_fw_vec2> profile(half.begin(), half.end());
  bool closed = true;
  ASSERT_EQ(ExtendPolylineAtBothTerminal(1.0, {}, profile, closed, false), 0);
  EXPECT_FALSE(closed);
  EXPECT_EQ(profile.size(), half.size());

  // Along a quarter beyond the front end the profile grows by about its length and stays on the circle; the back end
  // has nothing to follow.
  ASSERT_EQ(ExtendPolylineAtBothTerminal(0.5, {Arc(10, -0.5 * kPi, 0, 40)}, profile, closed, false), 0);
  EXPECT_FALSE(closed);
  EXPECT_GT(profile.size(), half.size() + 12);
  for (const _fw_vec2& point : profile) EXPECT_NEAR(std::hypot(point.x, point.y), 10.0, 0.01);
  EXPECT_LT(profile.front().y, -9.5);
  EXPECT_EQ(profile.back().x, half.back().x);

  // The rest of the circle closes the profile.
  profile.assign(half.begin(), half.end());
  ASSERT_EQ(ExtendPolylineAtBothTerminal(0.5, {Arc(10, kPi, 2 * kPi, 80)}, profile, closed, false), 0);
  // It stops short of its other end, within two walking steps.
  EXPECT_TRUE(closed);
  EXPECT_LT(std::hypot(profile.front().x - profile.back().x, profile.front().y - profile.back().y), 2.0);
  EXPECT_GT(profile.size(), 2 * half.size() - 10);
}

TEST(NearestOnPolyline, PassesOverFarSegmentsYetFindsWhatEverySegmentWouldGive) {
  // A coil far from the origin, whose turns lie close, and the square at its foot traced twice, so that points at
  // the square's centre are as near to four of its sides, each twice: the first of them is the one kept.
  std::vector<_fw_vec> polyline;
  const _fw_vec offset{1e4, -2e4, 5e3};
  for (int k = 0; k <= 400; ++k) {
    const double angle = 0.1 * k;
    polyline.push_back({offset.x + 3 * std::cos(angle), offset.y + 3 * std::sin(angle), offset.z + 0.02 * k});
  }
  for (int round = 0; round < 2; ++round) {
    for (const auto& [x, y] : {std::pair{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}, {-1.0, -1.0}})
      polyline.push_back({offset.x + x, offset.y + y, offset.z - 1});
  }
  const std::vector<_fw_vec> queries = {
      {offset.x, offset.y, offset.z - 1},         {offset.x + 2.9, offset.y + 0.3, offset.z + 4.0},
      {offset.x - 7, offset.y + 1, offset.z + 9}, {offset.x, offset.y, offset.z + 3.9},
      {offset.x + 3, offset.y, offset.z + 0.3},   {0, 0, 0}};
  for (const _fw_vec& query : queries) {
    double best = std::numeric_limits<double>::infinity(), bestParameter = 0;
    long bestSegment = -1;
    _fw_vec bestPoint{};
    for (std::size_t k = 0; k + 1 < polyline.size(); ++k) {
      double t = 0, d = 0;
      long position = 0;
      _fw_vec foot{};
      ASSERT_EQ(gm_CalcDistFromPointToLine2(1e-12, polyline[k], polyline[k + 1], query, &t, foot, &position, &d), 0);
      if (d < best) std::tie(best, bestPoint, bestSegment, bestParameter) = std::tuple{d, foot, long(k), t};
    }
    double nearest[3] = {}, distance = 0, parameter = 0;
    long segment = -2;
    ASSERT_EQ(GetNearestPointOnPolyline(polyline, &query.x, nearest, &distance, &segment, &parameter), 0);
    EXPECT_EQ(segment, bestSegment);
    EXPECT_EQ(distance, best);
    EXPECT_EQ(parameter, bestParameter);
    EXPECT_EQ(_fw_vec::From(nearest), bestPoint);
  }
  EXPECT_EQ(polyline.size(), 411u);

  // A point that is not finite fails, wherever it lies.
  polyline[300].y = std::numeric_limits<double>::quiet_NaN();
  double nearest[3] = {};
  EXPECT_NE(GetNearestPointOnPolyline(polyline, &queries[0].x, nearest, nullptr, nullptr, nullptr), 0);
}

}  // namespace
