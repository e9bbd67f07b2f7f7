#include <gtest/gtest.h>

#include "mh_polygon/MhPointQueries.h"
#include "support/MeshPoints.h"
#include "support/Meshes.h"

namespace mhns {
namespace {

using namespace mhtest;

/// Unit cells, each cut from its lower left to its upper right corner.
class PointQueries : public testing::Test {
 protected:
  MhwPolygonPoint At(const Vec2& point) { return PointOn(grid, point.x, point.y); }

  tbx::TbmTriangleSet grid = MeshOf(Grid(3, 3));
};

TEST_F(PointQueries, CommonElementsAreAppended) {
  const struct {
    Vec2 a, b;
    size_t edges, triangles;
  } cases[] = {{{1, 1}, {2, 1}, 1, 2},
               {{1.2, 1}, {1.7, 1}, 1, 2},
               {{1, 1}, {1.7, 1.3}, 2, 1},
               {{1.5, 1}, {2, 1.5}, 0, 1},
               {{2, 1}, {1, 2}, 0, 0}};
  for (const auto& [a, b, edgeCount, triangleCount] : cases) {
    std::vector edges{-7}, triangles{-7};
    ASSERT_EQ(g_CollectCommonEdge({At(a), At(b)}, edges), 0);
    ASSERT_EQ(g_CollectCommonTriangle({At(a), At(b)}, triangles), 0);
    EXPECT_EQ(edges.size(), 1 + edgeCount);
    EXPECT_EQ(triangles.size(), 1 + triangleCount);
  }
  std::vector edges{-7};
  EXPECT_EQ(g_CollectCommonEdge({}, edges), 1);
  const MhwVertexP ends[2] = {{&grid, 5}, {&grid, 6}};
  g_GetCommonEdge(ends, edges);
  EXPECT_EQ(edges, std::vector{grid.FindEdge(5, 6)});
}

TEST_F(PointQueries, OnSegmentMeansStrictlyBetweenItsEnds) {
  const MhwPolygonPoint ends[2] = {At({1, 1}), At({1.5, 1})};
  const struct {
    Vec2 point;
    long code;
    bool isBetween;
  } cases[] = {{{1.2, 1}, 0, true}, {{1.5, 1}, 0, false}, {{1.8, 1}, 0, false}, {{1, 1.5}, -2, false}};
  for (const auto& expected : cases) {
    bool isBetween = true;
    EXPECT_EQ(g_IsPointOnSegmentOnEdge(ends, At(expected.point), isBetween), expected.code);
    EXPECT_EQ(isBetween, expected.isBetween);
  }
}

TEST_F(PointQueries, DividingPointsLieOnTheSharedSimplex) {
  const struct {
    Vec2 from, to;
    double ratio;
    long code;
  } cases[] = {{{1, 1}, {2, 1}, 0.25, 0},   {{1.5, 1}, {2, 1.5}, 0.5, 0}, {{1, 1}, {1.7, 1.3}, 0.5, 0},
               {{1, 1}, {3, 3}, 1, 0},      {{1, 1}, {2, 1}, 1.1, 1},     {{2, 1}, {1, 2}, 0.5, 3},
               {{1.5, 1}, {1.5, 2}, 0.5, 5}};
  for (const auto& [from, to, ratio, code] : cases) {
    MhwPolygonPoint between;
    ASSERT_EQ(g_GetInternallyDividingPointOnPolygon(1e-5, At(from), At(to), ratio, &between), code);
    if (code != 0) continue;
    const MhwPolygonPoint expected = At(from + ratio * (to - from));
    EXPECT_TRUE(between.IsStrictlyEqualTo(1e-12, expected));
    EXPECT_NEAR(between.parameters()[0], expected.parameters()[0], 1e-12);
  }
}

TEST_F(PointQueries, PolylinesAreSampledByLength) {
  const MhwPolyline corner = PolylineOn(grid, {{0, 0}, {0, 0}, {1, 0}, {1, 0.5}, {1, 1}});
  MhwPolygonPoint point;
  for (const auto& [fraction, expected] :
       {std::pair{0.0, Vec2{0, 0}}, {0.25, {0.5, 0}}, {0.9, {1, 0.8}}, {1, {1, 1}}}) {
    ASSERT_EQ(g_GetPolylinePointByParam(1e-5, corner, fraction, &point), 0);
    EXPECT_TRUE(point.IsStrictlyEqualTo(1e-12, At(expected)));
  }
  EXPECT_EQ(g_GetPolylinePointByParam(1e-5, corner, 1.1, &point), 2);
  EXPECT_EQ(g_GetPolylinePointByParam(1e-5, PolylineOn(grid, {{0, 0}, {3, 0}}), 0.5, &point), 3);
}

}  // namespace
}  // namespace mhns
