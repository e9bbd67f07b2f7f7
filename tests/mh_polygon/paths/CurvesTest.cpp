#include "mh_polygon/MhCurveProjection.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/Project.h"
#include "support/Breps.h"
#include "support/MeshPoints.h"
#include "support/Meshes.h"
#include "support/Near.h"

namespace mhns {
namespace {

using namespace mhtest;

constexpr double kTolerances[] = {1e-5, 1e-12, 0.005};

class Curves : public BrepTest {
 protected:
  Curves() { m_finder.SetTarget(&m_mesh); }

  tbx::TbmTriangleSet m_mesh = MeshOf(Grid(20, 4));
  MhwNearestPointFinder m_finder;
};

TEST_F(Curves, EdgeOfAPolylineRunsByArcLength) {
  _YX_EDGE* edge = nullptr;
  EXPECT_EQ(MhwPolyline().CreateEdge(edge), 1);
  EXPECT_EQ(PolylineOn(m_mesh, {{1, 1}, {1, 1}}).CreateEdge(edge), 2);
  ASSERT_EQ(PolylineOn(m_mesh, {{0, 0}, {0, 0}, {1, 0}, {1, 3}}).CreateEdge(edge), 0);
  const _nw_curv* curve = Get(yx_GetEdgeGeometryPtr, edge);
  EXPECT_TRUE(IsNear(curve->PointAt(0.25), {1, 0, 0}));
  EXPECT_TRUE(IsNear(curve->PointAt(0.75), {1, 2, 0}));
}

TEST_F(Curves, CubicFollowsAZigzagUnlessItIsSmoothed) {
  MhwPolyline zigzag;
  // Straight at its ends, whose directions the smoothing keeps.
  for (int i = 0; i <= 20; ++i) zigzag.PushBack(PointOn(m_mesh, i, i < 2 || i > 18 ? 2.0 : i % 2 == 0 ? 2.2 : 1.8));
  const struct {
    bool smooth, keepAllPoints;
    double offset, accuracy;
  } cases[] = {{false, false, 0, 0.005}, {true, true, 0.2, 0.02}, {true, false, 0.2, 1e-9}};
  for (const auto& [smooth, keepAllPoints, offset, accuracy] : cases) {
    tbx::TbmAutoNwCurvPtr curve;
    ASSERT_EQ(zigzag.CreateNbc(kTolerances, curve.Out(), smooth, keepAllPoints, true, 1), 0);
    EXPECT_TRUE(IsNear(curve->start(), {0, 2, 0}));
    EXPECT_TRUE(IsNear(curve->end(), {20, 2, 0}));
    for (int i = 5; i <= 15; ++i) EXPECT_NEAR(nurbs::Project(*curve, zigzag[i].point()).distance, offset, accuracy);
  }

  tbx::TbmAutoNwCurvPtr curve;
  EXPECT_EQ(zigzag.CreateNbc(kTolerances, nullptr, false, false, true, 1), 1);
  EXPECT_EQ(MhwPolyline().CreateNbc(kTolerances, curve.Out(), false, false, true, 1), 2);
  ASSERT_EQ(PolylineOn(m_mesh, {{1, 1}}).CreateNbc(kTolerances, curve.Out(), false, false, true, 1), 0);
  EXPECT_TRUE(IsNear(curve->end(), {1, 1, 0}));
}

TEST_F(Curves, ProjectionKeepsBothEndsWhateverTheStep) {
  const struct {
    Vec3 from, to;
    double step, length;
  } cases[] = {{{1.3, 0.6, 2}, {13.3, 0.6, -1}, -1, 12}, {{1, 1, 1}, {4, 1, 1}, 50, 3}, {{2, 2, 1}, {2, 2, 5}, 0, 0}};
  MhwPolyline polyline;
  for (const auto& [from, to, step, length] : cases) {
    tbx::TbmAutoNwCurvPtr line;
    ASSERT_EQ(gm_CreateLineNbc(from, to, line.Out()), 0);
    ASSERT_EQ(g_ProjectCurveOnMesh(nullptr, nullptr, step, line.Get(), m_mesh, m_finder, polyline), 0);
    EXPECT_TRUE(polyline.size() >= 2 && polyline.IsAjusted());
    EXPECT_NEAR(polyline.length(), length, 1e-9);
  }
  EXPECT_EQ(g_ProjectCurveOnMesh(nullptr, nullptr, -1, nullptr, m_mesh, m_finder, polyline), 1);
}

TEST_F(Curves, SplineThroughPointsFollowsASphere) {
  m_mesh = MeshOf(Sphere(10, 4));
  m_finder.SetTarget(&m_mesh);
  std::vector<Vec3> points;
  for (int i = 0; i <= 8; ++i) points.push_back({8 * std::cos(0.5 * i), 8 * std::sin(0.5 * i), 6});
  MhwPolyline polyline;
  ASSERT_EQ(g_CreatePolylineFromPassingPointOnMesh(points, m_mesh, m_finder, polyline), 0);
  EXPECT_TRUE(polyline.IsAjusted());
  EXPECT_NEAR(polyline.length(), 32, 0.1);
  for (const MhwPolygonPoint& point : polyline) EXPECT_NEAR(point.point().z, 6, 0.05);
  EXPECT_EQ(g_CreatePolylineFromPassingPointOnMesh({points[0]}, m_mesh, m_finder, polyline), 1);
}

}  // namespace
}  // namespace mhns
