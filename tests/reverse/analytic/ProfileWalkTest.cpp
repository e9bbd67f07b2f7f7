#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <numbers>
#include <tuple>

#include "reverse/analytic/SectionSteps.h"

namespace {

using mhns::section::ExtendPolylineAtBothTerminal;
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

}  // namespace
