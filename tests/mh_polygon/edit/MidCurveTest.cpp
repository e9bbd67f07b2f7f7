#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ranges>

#include "support/Mesh.h"

namespace mhtest {
namespace {

using Curves = std::list<std::vector<Vec3>>;

/// The strip is cut from a flat square of side 60 about the origin, which is then wrapped half round a cylinder.
bool MidCurvesOf(const Selection& selection, Curves& curves) {
  constexpr double kRadius = 20;
  const Shape flat = Moved(Grid(60, 60), {-30, -30, 0});
  const Mesh mesh(Mapped(flat, [](const Vec3& p) {
    return Vec3{kRadius * std::sin(p.x / kRadius), p.y, kRadius * std::cos(p.x / kRadius)};
  }));
  std::set<MhwTriangleP> strip;
  for (const MhwTriangleP triangle : mesh.triangles()) {
    const auto [a, b, c] = flat.corners(triangle.index());
    if (selection((a + b + c) / 3.0)) strip.insert(triangle);
  }
  const bool succeeded = mesh.CalcMidCurve(strip, curves);
  for (std::vector<Vec3>& curve : curves) {
    for (Vec3& point : curve) point = {kRadius * std::atan2(point.x, point.z), point.y, 0};
  }
  return succeeded;
}

Box3 BoundsOf(const Curves& curves) {
  Box3 bounds;
  for (const Vec3& point : std::views::join(curves)) bounds.Add(point);
  return bounds;
}

TEST(MidCurve, RunsAlongTheMiddleOfABand) {
  Curves curves(1);
  ASSERT_TRUE(MidCurvesOf([](const Vec3& p) { return std::abs(p.x) < 25 && std::abs(p.y) < 3; }, curves));
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_TRUE(curves.front().empty());
  EXPECT_GT(BoundsOf(curves).min.y, -0.7);
  EXPECT_LT(BoundsOf(curves).max.y, 0.7);
  EXPECT_GT(BoundsOf(curves).extent().x, 35);
  const auto isJump = [](const Vec3& a, const Vec3& b) { return Distance(a, b) > 1.5; };
  EXPECT_TRUE(std::ranges::adjacent_find(curves.back(), isJump) == curves.back().end());
}

TEST(MidCurve, FollowsTheCrossbarAndTheLegsOfAnH) {
  Curves curves;
  ASSERT_TRUE(MidCurvesOf(
      [](const Vec3& p) { return std::abs(p.x) < 21 && std::abs(p.y) < (std::abs(p.x) > 14 ? 20 : 3); }, curves));
  EXPECT_EQ(curves.size(), 3u);
  for (const Vec3& point : std::views::join(curves)) {
    EXPECT_LT(std::min(std::abs(point.y), std::abs(std::abs(point.x) - 17.5)), 1.5);
  }
  EXPECT_GT(BoundsOf(curves).extent().x, 33);
  EXPECT_GT(BoundsOf(curves).extent().y, 20);
}

TEST(MidCurve, FailsForARing) {
  Curves curves;
  EXPECT_FALSE(MidCurvesOf([](const Vec3& p) { return Length(p) > 15 && Length(p) < 22; }, curves));
  EXPECT_TRUE(curves.empty());
}

TEST(MidCurve, EndsOnAnyInput) {
  Curves curves;
  EXPECT_TRUE(MidCurvesOf([](const Vec3&) { return false; }, curves));
  const Mesh closed(Sphere());
  EXPECT_TRUE(closed.CalcMidCurve({closed.triangles().begin(), closed.triangles().end()}, curves));
  EXPECT_FALSE(closed.CalcMidCurve({MhwTriangleP()}, curves));
  EXPECT_TRUE(curves.empty());

  // Ragged strips have borders that touch themselves, where a walk along them can get stuck.
  Random random;
  for (int round = 0; round < 40; ++round) {
    Shape shape = Noisy(Torus(3, 1, 24, 12), 0.05, round);
    for (int fin = 0; fin < 30; ++fin) shape = WithFin(shape, static_cast<int>(random.Index(shape.triangles.size())));
    const Mesh mesh(shape);
    std::set<MhwTriangleP> strip;
    for (const MhwTriangleP triangle : mesh.triangles()) {
      if (random.Uniform() > 0.005 * round) strip.insert(triangle);
    }
    mesh.CalcMidCurve(strip, curves);
  }
  for (const std::vector<Vec3>& curve : curves) EXPECT_LT(Distances(Shape{curve, {}}, Torus(3, 1, 24, 12)).max, 1);
}

}  // namespace
}  // namespace mhtest
