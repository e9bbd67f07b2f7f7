#include <gtest/gtest.h>

#include <algorithm>

#include "kernel/Memory.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhDivision.h"
#include "mh_polygon/MhSections.h"
#include "mh_polygon/paths/TriangulateOn2D.h"
#include "support/Environment.h"
#include "support/Mesh.h"
#include "support/MeshPoints.h"

using namespace mhtest;
using namespace mhns;

namespace {

const double* const kTol = kKernelTolerances.data();
using Polylines = std::vector<MhwPolyline>;

double AreaOf(const Mesh& mesh, const std::vector<int>& triangles) {
  double area = 0;
  for (const int triangle : triangles) area += mesh.triangle(triangle).area();
  return area;
}

/// Ascending.
std::vector<double> GroupAreas(Mesh& mesh, const Polylines& polylines) {
  std::vector<std::vector<int>> groups;
  EXPECT_EQ(g_GroupingTrianglesByPolylines(&mesh.set, polylines, &groups), 0);
  std::vector<double> areas;
  for (const std::vector<int>& group : groups) areas.push_back(AreaOf(mesh, group));
  std::ranges::sort(areas);
  return areas;
}

double AreaOnTheLeft(Mesh& mesh, const Polylines& polylines) {
  std::vector<int> left;
  EXPECT_EQ(g_SeparatePolygonByPolylines(kTol, &mesh.set, polylines, left), 0);
  return AreaOf(mesh, left);
}

/// Divides, and expects the same surface with edges all along the polylines.
Polylines Divide(Mesh& mesh, const Polylines& polylines) {
  const Shape before = mesh.shape();
  Polylines divided;
  EXPECT_EQ(g_DividePolygonAlongMultiPolyline2(kTol, &mesh.set, polylines, divided), 0);
  const Shape after = mesh.shape();
  EXPECT_SOUND(after);
  EXPECT_EQ(TopologyOf(after).euler(), TopologyOf(before).euler());
  EXPECT_NEAR(Area(after), Area(before), 1e-6 * Area(before));
  EXPECT_EQ(divided.size(), polylines.size());
  for (const MhwPolyline& polyline : divided) {
    for (size_t i = 1; i < polyline.size(); ++i) {
      EXPECT_TRUE(polyline[i - 1].simplex().GetVertex().EdgeTo(polyline[i].simplex().GetVertex())) << i;
    }
  }
  return divided;
}

TEST(Division, ASectionCutsASphereIntoTwoCaps) {
  Mesh sphere(Sphere(10));
  const double area = Area(sphere.shape());
  Polylines sections;
  const Vec3 normal = Normalized({1, 2, 3});
  ASSERT_EQ(g_CalcIntersectPolygonPlaneAll(kTol, &sphere.set, (5 * normal).data(), normal.data(), false, sections), 0);
  const double leftBefore = AreaOnTheLeft(sphere, sections);

  const Polylines divided = Divide(sphere, sections);
  EXPECT_SOLID(sphere.shape());
  const std::vector<double> caps = GroupAreas(sphere, divided);
  ASSERT_EQ(caps.size(), 2u);
  EXPECT_NEAR(caps[0], area / 4, 0.005 * area);
  const double left = AreaOnTheLeft(sphere, divided);
  EXPECT_NEAR(left, caps[left > area / 2], 1e-6);
  EXPECT_NEAR(leftBefore, left, 0.05 * area);
}

TEST(Division, JoinsPointsWithoutFoldingTriangles) {
  // Combs with long teeth inside one triangle: many of their sides are no Delaunay edges.
  for (int seed = 1; seed <= 30; ++seed) {
    Mesh mesh(Shape{{{-30, -10, 0}, {40, -10, 0}, {5, 60, 0}}, {{0, 1, 2}}});
    Random random(seed);
    MhwPolyline comb = PolylineOn(mesh.set, {{0, -1}, {10, -1}});
    for (int i = 40; i > 0; --i) comb.PushBack(PointOn(mesh.set, 0.25 * i, random.Uniform(0, 10)));
    comb.PushBack(comb.front());
    double enclosed = 0;
    for (size_t i = 1; i < comb.size(); ++i) enclosed += 0.5 * Cross(comb[i - 1].point(), comb[i].point()).z;

    const std::vector<double> areas = GroupAreas(mesh, Divide(mesh, {comb}));
    ASSERT_EQ(areas.size(), 2u) << seed;
    EXPECT_NEAR(areas[0], enclosed, 1e-4) << seed;
  }
}

TEST(Division, PolylinesShareTheVertexAtTheirEndsAndMaySkipTriangles) {
  Mesh grid(Grid(6, 6));
  const Polylines divided =
      Divide(grid, {PolylineOn(grid.set, {{0, 1.5}, {2.7, 3.2}}), PolylineOn(grid.set, {{2.700001, 3.2}, {6, 2.5}}),
                    PolylineOn(grid.set, {{3, 6}, {2.7, 3.200001}})});
  EXPECT_EQ(grid.GetPointNum(), 49 + 3);
  EXPECT_EQ(GroupAreas(grid, divided).size(), 3u);
}

TEST(Division, WarnsOfPolylinesThatCross) {
  Mesh grid(Grid(2, 2));
  const CapturedLog log;
  Polylines divided;
  const Polylines crossing = {PolylineOn(grid.set, {{0.5, 0}, {1, 0.5}}),
                              PolylineOn(grid.set, {{0.7, 0.5}, {0.9, 0.1}})};
  EXPECT_EQ(g_DividePolygonAlongMultiPolyline2(kTol, &grid.set, crossing, divided), 0);
  EXPECT_TRUE(log.Contains("Given polyline is invalid."));
  EXPECT_SOUND(grid.shape());
}

TEST(Division, LeavesTheMeshAloneWhenItFails) {
  const Mesh original(Grid(3, 3));
  Mesh grid(Grid(3, 3));
  MhwPolyline astray = PolylineOn(grid.set, {{0.5, 0}, {1, 0.5}, {1.5, 1}});
  const MhwPolygonPoint inside = PointOn(grid.set, 1.8, 1.1);
  astray.PushBack({inside.simplex(), 0.5, 0.25, Vec3{1e38, -1e38, 1e38}});
  const struct {
    Polylines polylines;
    long code;
  } cases[] = {{{}, 1}, {{MhwPolyline({inside})}, 1}, {{MhwPolyline({inside, inside})}, 1}, {{astray}, 3}};
  const CapturedLog log;
  for (const auto& [polylines, code] : cases) {
    Polylines divided;
    EXPECT_EQ(g_DividePolygonAlongMultiPolyline2(kTol, &grid.set, polylines, divided), code);
    EXPECT_TRUE(divided.empty());
    EXPECT_TRUE(grid.IsSameData(original));
    EXPECT_EQ(grid.GetPointNum(), original.GetPointNum());
  }
  EXPECT_TRUE(log.Contains("Tri = ("));
}

TEST(Separation, FollowsEdgesAndTheDirectionOfTheLoop) {
  Mesh grid(Grid(6, 6));
  // Three sides are left to the path search.
  EXPECT_EQ(GroupAreas(grid, {PolylineOn(grid.set, {{1, 1}, {2, 1}, {5, 1}, {5, 4}, {1, 4}, {1, 1}})}),
            (std::vector{12.0, 24.0}));
  EXPECT_EQ(GroupAreas(grid, {PolylineOn(grid.set, {{0.8, 0.1}, {0.9, 0.05}})}).front(), 0.5);

  // The loop starts at a corner. The two triangles with all their corners on it belong to neither side.
  MhwPolyline loop = PolylineOn(grid.set, {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}, {1, 1}});
  EXPECT_EQ(AreaOnTheLeft(grid, {loop}), 3);
  loop.Reverse();
  EXPECT_EQ(AreaOnTheLeft(grid, {loop}), 32);
  EXPECT_EQ(AreaOnTheLeft(grid, {}), 0);
}

TEST(TriangulateOn2D, ChecksThatAHoleLiesInTheOutline) {
  const int sizes[] = {4, 4};
  const int loops[] = {0, 1, 2, 3, 4, 5, 6, 7};
  for (const double x : {2.0, 20.0}) {
    // The mean of the hole's corners is outside it.
    const double points[] = {0, 0, 10, 0, 10, 10, 0, 10, x, 2, x + 2, 7, x + 4, 2, x + 2, 8};
    int count = -1;
    KernelArray<int> triangles;
    EXPECT_EQ(yx_TriangulateOn2D(kTol, 8, points, 2, sizes, loops, &count, triangles.out()), x < 10 ? 0 : 15);
    EXPECT_EQ(count, x < 10 ? 10 : 0);
  }
}

}  // namespace
