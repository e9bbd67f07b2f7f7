#include <gtest/gtest.h>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhFreeEdges.h"
#include "support/Mesh.h"
#include "support/MeshPoints.h"

using namespace mhtest;
using namespace mhns;

namespace {

const double* const kTol = kKernelTolerances.data();

/// Twice the signed area of each loop of the selected triangles.
std::vector<double> LoopAreas(const Shape& shape, const Selection& selection = {}) {
  Mesh mesh(shape);
  std::set<int> region;
  for (const MhwTriangleP triangle : mesh.triangles()) {
    if (!selection || selection(triangle.centre())) region.insert(triangle.index());
  }
  std::vector<MhwPolyline> loops;
  EXPECT_EQ(g_CollectFreeEdgeLoopInOneRegion(kTol, &mesh.set, region, loops), 0);
  std::vector<double> areas;
  for (const MhwPolyline& loop : loops) {
    EXPECT_EQ(loop.front().simplex(), loop.back().simplex());
    double& area = areas.emplace_back();
    for (size_t i = 1; i < loop.size(); ++i) area += Cross(loop[i - 1].point(), loop[i].point()).z;
  }
  return areas;
}

TEST(FreeEdges, LoopsKeepTheMeshOnTheirLeft) {
  using Areas = std::vector<double>;
  const Shape frame = Without(Grid(5, 5), Near({2.5, 2.5, 0}, 0.5));
  EXPECT_EQ(LoopAreas(frame), (Areas{50, -2}));
  EXPECT_EQ(LoopAreas(Flipped(frame)), (Areas{-50, 2}));
  EXPECT_EQ(LoopAreas(frame, [](const Vec3& centre) { return centre.x < 4; }), Areas{-2});
  EXPECT_EQ(LoopAreas(Sphere()), Areas{});
  // The two ends of a strip: each meets the border in an open chain, and the middle's free edges join the chains.
  EXPECT_EQ(LoopAreas(Grid(3, 1), [](const Vec3& centre) { return centre.x < 1 || centre.x > 2; }), Areas{});
  EXPECT_EQ(LoopAreas(Grid(3, 3), [](const Vec3& centre) { return centre.x < 1 || centre.x > 2; }), Areas{});
  // Two squares that touch at a corner.
  EXPECT_EQ(LoopAreas(Welded(Joined(Grid(1, 1), Moved(Grid(2, 2), {1, 1, 0})))), (Areas{2, 8}));
  // The first triangle has no area, and so no normal.
  EXPECT_EQ(LoopAreas({{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}}), Areas{2});
}

TEST(FreeEdges, AWalkEndsAtAStopOrWhereItBegan) {
  Mesh mesh(Grid(2, 2));
  std::vector<int> path;
  const auto walk = [&](int start, int second, const std::set<int>& stops) {
    return g_TraceAlongFreeEdge(kTol, &mesh.set, mesh.vertex(start), mesh.vertex(second), stops, path);
  };
  ASSERT_EQ(walk(1, 0, {7, 5}), 0);
  EXPECT_EQ(path, (std::vector{1, 0, 3, 6, 7}));
  ASSERT_EQ(walk(1, 2, {2}), 0);
  EXPECT_EQ(path, (std::vector{1, 2}));
  ASSERT_EQ(walk(1, 2, {}), 0);
  EXPECT_EQ(path, (std::vector{1, 2, 5, 8, 7, 6, 3, 0, 1}));
  EXPECT_EQ(walk(4, 5, {}), 2);
  EXPECT_EQ(walk(0, 8, {}), 2);
}

TEST(FreeEdges, TheFirstSegmentOnOneTellsTheDirection) {
  tbx::TbmTriangleSet grid = MeshOf(Grid(2, 2));
  bool isOn = false, isPositive = false;
  MhwPolyline polyline = PolylineOn(grid, {{0.25, 0}, {0.25, 0}, {1, 0}, {1.5, 0}});
  EXPECT_EQ(g_IsPositiveFreeEdge(kTol, &grid, polyline, isOn, isPositive), 0);
  EXPECT_TRUE(isOn && isPositive);
  polyline.Reverse();
  EXPECT_EQ(g_IsPositiveFreeEdge(kTol, &grid, polyline, isOn, isPositive), 0);
  EXPECT_TRUE(isOn && !isPositive);
  EXPECT_EQ(g_IsPositiveFreeEdge(kTol, &grid, PolylineOn(grid, {{0, 0}, {2, 2}}), isOn, isPositive), 1);
  EXPECT_EQ(g_IsPositiveFreeEdge(kTol, &grid, PolylineOn(grid, {{0, 0}, {1, 1}}), isOn, isPositive), 0);
  EXPECT_FALSE(isOn);
}

}  // namespace
