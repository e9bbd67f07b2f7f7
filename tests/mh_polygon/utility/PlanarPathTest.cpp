#include <gtest/gtest.h>

#include "mh_polygon/MhPlanarPath.h"
#include "support/MeshPoints.h"
#include "support/Meshes.h"

namespace mhns {
namespace {

using namespace mhtest;

constexpr double kTolerances[2] = {1e-5, 1e-12};

void ExpectPath(const MhwPolyline& path, const MhwPolygonPoint* ends, double length, double accuracy) {
  ASSERT_GE(path.size(), 2u);
  EXPECT_TRUE(path.front().IsStrictlyEqualTo(1e-12, ends[0]));
  EXPECT_TRUE(path.back().IsStrictlyEqualTo(1e-12, ends[1]));
  EXPECT_TRUE(path.IsAjusted());
  EXPECT_NEAR(path.length(), length, accuracy);
}

void ExpectBothFormsConnect(tbx::TbmTriangleSet& mesh, const MhwPolygonPoint* ends, double length, double accuracy) {
  bool reached = false;
  MhwPolyline path;
  EXPECT_TRUE(g_ConnectTwoPointsOnPolygonByPlannerPath2(kTolerances, &mesh, ends, reached, path) == 0 && reached);
  ExpectPath(path, ends, length, accuracy);
  EXPECT_TRUE(g_ConnectTwoPointsOnPolygonByPlannerPathWithRecovery(kTolerances, &mesh, ends, &reached, &path) == 0 &&
              reached);
  ExpectPath(path, ends, length, accuracy);
}

TEST(PlanarPath, IsStraightOnAPlane) {
  tbx::TbmTriangleSet grid = MeshOf(Grid(6, 6));
  const Vec2 cases[][2] = {{{0.7, 0.2}, {5.1, 4.6}}, {{0, 0}, {6, 6}}, {{6, 0}, {0, 6}},
                           {{5.5, 0}, {0, 0}},       {{1, 1}, {5, 3}}, {{1.5, 1}, {2, 1.5}}};
  for (const auto& [from, to] : cases) {
    const MhwPolygonPoint ends[2] = {PointOn(grid, from.x, from.y), PointOn(grid, to.x, to.y)};
    ExpectBothFormsConnect(grid, ends, Distance(from, to), 1e-9);
  }
}

TEST(PlanarPath, FollowsAGreatCircle) {
  tbx::TbmTriangleSet sphere = MeshOf(Sphere(10, 4));
  Random random;
  for (int i = 0; i < 30; ++i) {
    const MhwPolygonPoint ends[2] = {MhwVertexP(&sphere, i), MhwVertexP(&sphere, 30 + random.Index(2000))};
    const double angle = Angle(ends[0].point(), ends[1].point());
    if (angle < 2.5) ExpectBothFormsConnect(sphere, ends, 10 * angle, 0.02 * angle);
  }
}

TEST(PlanarPath, StopsAtAHoleAndAfterTooManySteps) {
  for (const Shape& shape : {Without(Grid(600, 3), Near({3.5, 1.5, 0}, 0.4)), Grid(600, 3)}) {
    tbx::TbmTriangleSet mesh = MeshOf(shape);
    const MhwPolygonPoint ends[2] = {PointOn(mesh, 0, 1.5), PointOn(mesh, 600, 1.5)};
    bool reached = true;
    MhwPolyline path;
    EXPECT_TRUE(g_ConnectTwoPointsOnPolygonByPlannerPath2(kTolerances, &mesh, ends, reached, path) == 0 && !reached);
    EXPECT_EQ(path.size(), shape.triangles.size() < 3600 ? 0u : 1000u);
    EXPECT_EQ(g_ConnectTwoPointsOnPolygonByPlannerPathWithRecovery(kTolerances, &mesh, ends, &reached, &path), 0);
    EXPECT_TRUE(!reached && path.empty());
  }
}

TEST(PlanarPath, RecoversFromAnEndThatAllButTouchesAnEdge) {
  tbx::TbmTriangleSet grid = MeshOf(Grid(6, 6));
  const MhwPolygonPoint ends[2] = {PointOn(grid, 2 - 1e-7, 1.5), PointOn(grid, 5.7, 2.2)};
  bool reached = false;
  MhwPolyline path;
  EXPECT_EQ(g_ConnectTwoPointsOnPolygonByPlannerPathWithRecovery(kTolerances, &grid, ends, &reached, &path), 0);
  ExpectPath(path, ends, Distance(ends[0].point(), ends[1].point()), 1e-9);
  EXPECT_EQ(g_ConnectTwoPointsOnPolygonByPlannerPathWithRecovery(kTolerances, &grid, ends, nullptr, &path), 99);
}

TEST(PlanarPath, TracesALengthOrUpToTheBoundary) {
  tbx::TbmTriangleSet grid = MeshOf(Grid(6, 6));
  for (const double length : {2.2, 9.0}) {
    MhwPolyline path;
    bool onBoundary = false;
    const long code = g_TracePoygonOnSectionPlane(kTolerances, &grid, PointOn(grid, 4.7, 1.5), Vec3{0, 1, 0}.data(),
                                                  Vec3{-3, 0, 0}.data(), length, path, onBoundary);
    EXPECT_EQ(code, length > 4.7 ? 1 : 0);
    EXPECT_EQ(onBoundary, length > 4.7);
    EXPECT_LT(Distance(path.back().point(), {std::max(4.7 - length, 0.0), 1.5, 0}), 1e-9);
    EXPECT_TRUE(path.IsAjusted());
  }
}

}  // namespace
}  // namespace mhns
