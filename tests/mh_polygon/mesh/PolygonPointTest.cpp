#include <gtest/gtest.h>

#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "support/Environment.h"
#include "support/MeshPoints.h"
#include "support/Meshes.h"

namespace {

using namespace mhtest;

/// Unit cells, each cut from its lower left to its upper right corner.
class PolygonPoint : public testing::Test {
 protected:
  MhwPolygonPoint At(const Vec2& point) { return PointOn(grid, point.x, point.y); }

  tbx::TbmTriangleSet grid = MeshOf(Grid(4, 4));
};

TEST_F(PolygonPoint, KnowsItsRelatedElements) {
  const struct {
    Vec2 point;
    size_t edges, triangles;
    bool onBoundary;
  } cases[] = {{{2, 2}, 6, 6, false},
               {{2, 0}, 4, 3, true},
               {{2.5, 2}, 1, 2, false},
               {{2.5, 0}, 1, 1, true},
               {{0.7, 0.1}, 3, 1, false}};
  for (const auto& [point, edges, triangles, onBoundary] : cases) {
    EXPECT_EQ(At(point).RelatedEdges().size(), edges);
    EXPECT_EQ(At(point).RelatedTriangles().size(), triangles);
    EXPECT_EQ(At(point).OnBoundary(), onBoundary);
  }
  int triangle = -1;
  EXPECT_EQ(MhwPolygonPoint().GetRelatedTriangle(&triangle), 1);
}

TEST_F(PolygonPoint, SnapsToCornersBeforeSides) {
  const struct {
    Vec2 point, snapped;
  } cases[] = {{{1.05, 1.001}, {1, 1}}, {{1.95, 1}, {2, 1}}, {{1.5, 1.04}, {1.5, 1}}, {{1.7, 1.3}, {1.7, 1.3}}};
  for (const auto& [point, snapped] : cases) {
    MhwPolygonPoint result;
    bool isReduced = false;
    ASSERT_EQ(At(point).ReduceDimension(0.1, result, isReduced), 0);
    EXPECT_EQ(isReduced, point != snapped);
    EXPECT_TRUE(result.IsStrictlyEqualTo(1e-12, At(snapped)));
    EXPECT_NEAR(result.parameters()[0], At(snapped).parameters()[0], 1e-12);
  }
}

TEST_F(PolygonPoint, ProjectsANeighbourToTheRimOfItsSimplex) {
  const double tolerances[2] = {1e-5, 1e-12};
  const struct {
    Vec2 origin, neighbour, projected;
  } cases[] = {{{1, 1}, {1.3, 1}, {2, 1}},   {{1.7, 1}, {1.3, 1}, {1, 1}},    {{1.3, 1}, {1.7, 1}, {2, 1}},
               {{1, 1}, {2, 1.5}, {2, 1.5}}, {{1, 1}, {1.5, 1.25}, {2, 1.5}}, {{1.8, 1.3}, {1.6, 1.3}, {1.3, 1.3}}};
  for (const auto& [origin, neighbour, projected] : cases) {
    MhwPolygonPoint result;
    ASSERT_EQ(At(origin).Project2FirstRing(tolerances, &grid, At(neighbour), result), 0);
    EXPECT_TRUE(result.IsStrictlyEqualTo(1e-12, At(projected)));
  }
}

TEST_F(PolygonPoint, BlendsVertexNormalsByItsParameters) {
  MhwMultiTriangle mesh(grid);
  mesh.AttachVertexNormalData();
  At({1, 1}).simplex().GetVertex().SetNormal(Vec3{1, 0, 0});
  At({2, 1}).simplex().GetVertex().SetNormal(Vec3{0, 1, 0});
  const struct {
    Vec2 point;
    Vec3 direction;
  } cases[] = {{{1, 1}, {1, 0, 0}}, {{1.25, 1}, {3, 1, 0}}, {{1.5, 1.2}, {5, 3, 2}}};
  Vec3 normal;
  for (const auto& [point, direction] : cases) {
    ASSERT_TRUE(At(point).InterpolateNormalLinearly(1e-12, normal.data()));
    EXPECT_LT(Distance(normal, Normalized(direction)), 1e-12);
  }
  EXPECT_FALSE(MhwPolygonPoint().InterpolateNormalLinearly(1e-12, normal.data()));
  EXPECT_EQ(normal, Vec3{});
  EXPECT_FALSE(At({1, 1}).InterpolateNormalLinearly(1e-12, nullptr));
}

TEST_F(PolygonPoint, TellsTheSidesOfAPathThroughAnEdge) {
  const MhwPolygonPoint point = At({1.5, 1});
  const bool runsEast = point.simplex().GetEdge().vector().x > 0;
  const struct {
    Vec2 from, to;
    int west, east;
  } cases[] = {{{1.2, 0.5}, {2, 2}, 0, 1},
               {{2, 1.5}, {1, 0}, 1, 0},
               {{1.8, 1}, {1.7, 1.3}, 0, -1},
               {{2, 1.5}, {1.7, 1.3}, -1, -1}};
  for (const auto& [from, to, west, east] : cases) {
    const MhwPolygonPoint neighbours[2] = {At(from), At(to)};
    int sides[2] = {-1, -1};
    ASSERT_EQ(point.ClassifyInOutOfRelatedVtxOnEdge(&grid, neighbours, sides), 0);
    EXPECT_EQ(sides[runsEast ? 0 : 1], west);
    EXPECT_EQ(sides[runsEast ? 1 : 0], east);
  }
}

TEST_F(PolygonPoint, TellsTheSidesOfAPathThroughAVertex) {
  const struct {
    Vec2 from, via, to;
    std::set<int> left, right;
  } cases[] = {{{1, 2}, {2, 2}, {3, 2}, {17, 18}, {6, 7}},
               {{1.3, 1.7}, {2, 2}, {3, 2.5}, {11, 17, 18}, {6, 7, 13}},
               {{1, 0.5}, {2, 1}, {2.5, 1}, {6, 12, 13}, {1, 2}},
               {{1.5, 0}, {2, 1}, {2.5, 2}, {1, 6, 12}, {2, 8, 13}},  // from the boundary of the mesh
               {{1.5, 0.5}, {2, 0}, {3, 0.5}, {7, 8}, {1, 3}},        // touching it
               {{1.5, 4}, {1, 3}, {0, 3}, {10, 11, 17, 22}, {21}},    // from a free edge across the fan
               {{2.5, 2}, {2, 2}, {3, 2}, {}, {}}};
  for (const auto& [from, via, to, left, right] : cases) {
    const MhwPolygonPoint neighbours[2] = {At(from), At(to)};
    std::vector<int> foundLeft, foundRight;
    ASSERT_EQ(At(via).ClassifyInOutOfRelatedVtxOnVtx(&grid, neighbours, foundLeft, foundRight), 0);
    EXPECT_EQ(std::set(foundLeft.begin(), foundLeft.end()), left);
    EXPECT_EQ(std::set(foundRight.begin(), foundRight.end()), right);
  }
}

TEST(PolygonPointSides, AreRefusedOnANonManifoldEdge) {
  tbx::TbmTriangleSet mesh = MeshOf(WithFin(Sphere(1, 1), 0));
  const MhwEdgeP edge = MhwTriangleP(&mesh, 0).edges()[0];
  const MhwPolygonPoint ends[2] = {edge.vertices()[0], edge.vertices()[1]};
  int sides[2];
  std::vector<int> left, right;
  EXPECT_EQ(MhwPolygonPoint(edge, 0.5, 0, edge.centre()).ClassifyInOutOfRelatedVtxOnEdge(&mesh, ends, sides), 1);
  EXPECT_EQ(ends[0].ClassifyInOutOfRelatedVtxOnVtx(&mesh, ends, left, right), 1);
}

TEST(DirectedVertex, KeepsItsCrossCounterClockwise) {
  constexpr Vec3 x{1, 0, 0}, y{0, 1, 0};
  tbx::TbmTriangleSet grid = MeshOf(Grid(2, 2));
  MhDirectedVertex cross(MhwVertexP(&grid, 4));
  cross.SetExtendDir((3 * x).data());
  EXPECT_EQ(cross.m_directions, (std::array{x, y, -x, -y}));
  cross.Rotate(-1);
  EXPECT_EQ(cross.m_directions, (std::array{-y, x, y, -x}));
  cross.SetExtendDir(x.data(), (-y).data());
  EXPECT_EQ(cross.m_directions, (std::array{x, y, -x, -y}));

  const CapturedLog log;
  MhDirectedVertex loose(x.data());
  loose.SetExtendDir(x.data(), (-y).data());
  EXPECT_EQ(loose.m_directions[1], -y);
  EXPECT_TRUE(log.Contains("0 length normal was set"));
}

TEST(DirectedVertex, AllowsMoreTwistAtAGreaterDistance) {
  const double tolerances[2] = {1e-5, 1e-12};
  const auto crossAt = [](const Vec3& point, const Vec3& direction) {
    MhDirectedVertex cross(point.data());
    cross.SetNormal(Vec3{0, 0, 1}.data());
    cross.SetExtendDir(direction.data());
    return cross;
  };
  const MhDirectedVertex origin = crossAt({0, 0, 0}, {1, 0, 0});
  for (const double distance : {0.0, 4.4, 4.6}) {
    bool isClose = false;
    ASSERT_EQ(origin.HaveCloseCross(tolerances, 1, 10, crossAt({distance, 0, 0}, {-1, 1, 0}), &isClose), 0);
    EXPECT_EQ(isClose, distance > 4.5);
  }
  EXPECT_EQ(origin.HaveCloseCross(tolerances, 1, 10, MhDirectedVertex(), nullptr), 1);
}

}  // namespace
