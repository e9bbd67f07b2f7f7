#include <gtest/gtest.h>

#include <algorithm>

#include "Cancelled.h"
#include "mh_polygon/MhPDQ.h"
#include "support/Environment.h"
#include "support/Mesh.h"
#include "vector/Angle.h"

namespace {

using namespace mhtest;

TEST(Remesh, EvensOutNeedlesAndFansWithoutLeavingTheSurface) {
  const Shape drum = Cylinder(5, 10, 96, 1);
  Mesh mesh(drum);
  ASSERT_TRUE(MhPDQ(mesh).Remesh(1.33, 0.6, 0.05, 0.05, 0.99, 3, nullptr, nullptr));

  const Shape result = mesh.shape();
  EXPECT_SOLID(result);
  EXPECT_EQ(TopologyOf(result).euler(), 2);
  EXPECT_NEAR(Volume(result), Volume(drum), 0.01 * Volume(drum));
  EXPECT_LT(Distances(result, drum).max, 0.1);
  EXPECT_NEAR(EdgeLengths(result).mean, 1, 0.25);
  const auto isSliver = [](const MhwTriangleP& triangle) { return triangle.IsSliver(std::cos(ToRadians(10))); };
  EXPECT_LT(std::ranges::count_if(mesh.triangles(), isSliver), mesh.GetTriangleNum() / 50);
}

TEST(Remesh, StaysInItsRegionAndKeepsItUpToDate) {
  Mesh mesh(Grid(12, 8));
  std::set<MhwTriangleP> region, outside;
  for (const MhwTriangleP triangle : mesh.triangles()) (triangle.centre().x < 6 ? region : outside).insert(triangle);
  ASSERT_TRUE(MhPDQ(mesh).Remesh(0.6, 0.25, 0.01, 0.01, 0.99, 3, &region, nullptr));

  EXPECT_SOUND(mesh.shape());
  EXPECT_GT(region.size(), 3 * outside.size());
  EXPECT_EQ(region.size() + outside.size(), mesh.triangles().size());
  for (const MhwTriangleP& triangle : outside) EXPECT_DOUBLE_EQ(triangle.area(), 0.5);
}

TEST(Remesh, RefusesBadParametersAndRestoresTheSettingsWhenCancelled) {
  Mesh mesh(Sphere(1, 2));
  MhPDQ quality(mesh);
  EXPECT_FALSE(quality.Remesh(0.2, 0.1, 1, 1, 0.9, 3, nullptr, nullptr));
  EXPECT_FALSE(quality.Remesh(0.2, 0.05, 1, 1, 0.9, 0, nullptr, nullptr));
  EXPECT_FALSE(quality.Remesh(0, -1, 1, 1, 0.9, 3, nullptr, nullptr));
  EXPECT_EQ(mesh.GetTriangleNum(), 320);

  const Host host(2);
  EXPECT_FALSE(quality.Remesh(0.2, 0.05, 1, 1, 0.9, 3, nullptr, nullptr));
  EXPECT_SOLID(mesh.shape());
  EXPECT_EQ(quality.settings().shortEdgeLength, -1);
}

TEST(Remesh, CancelledAtItsFirstAMiddleOrItsLastPollLeavesTheSolidAndOnlyItsOwnSlots) {
  const Shape sphere = Sphere(1, 2);
  ExpectCancelledAtEachPollKeepsTheSolid(
      sphere, [](Mesh& mesh) { return MhPDQ(mesh).Remesh(0.2, 0.05, 0.05, 0.05, 0.9, 3, nullptr, nullptr); },
      [&](const Shape& result) { EXPECT_NEAR(Volume(result), Volume(sphere), 0.05 * Volume(sphere)); });
}

}  // namespace
