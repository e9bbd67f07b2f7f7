#include <numbers>

#include "mh_polygon/MhCurveProjection.h"
#include "mh_polygon/MhPolylineTools.h"
#include "reverse/ZarEdgeSequence.h"
#include "support/Breps.h"
#include "support/Meshes.h"

namespace mhns {
namespace {

using namespace mhtest;

class LoopProjection : public BrepTest {
 protected:
  LoopProjection() { m_finder.SetTarget(&m_mesh); }

  long Project(const ZarEdgeSequence& loop) {
    return g_ProjectLoopOnMesh(nullptr, nullptr, -1, loop, m_mesh, m_finder, m_polyline, &m_deviation);
  }

  void ExpectLoopOfArea(double expected, double accuracy) {
    constexpr double kTolerances[] = {1e-5, 1e-12, 0.005};
    ASSERT_TRUE(m_polyline.IsAjusted());
    EXPECT_TRUE(m_polyline.front().IsStrictlyEqualTo(1e-12, m_polyline.back()));
    double area = 0;
    EXPECT_EQ(g_CalcRoughSignedAreaInsidePolylineLoop(kTolerances, m_finder, &m_mesh, m_polyline, &area), 0);
    EXPECT_NEAR(area, expected, accuracy);
  }

  tbx::TbmTriangleSet m_mesh = MeshOf(Grid(16, 16));
  MhwNearestPointFinder m_finder;
  MhwPolyline m_polyline;
  double m_deviation = 7;
};

TEST_F(LoopProjection, CircleAboveTheMeshKeepsItsSenseAndTellsItsHeight) {
  _YX_EDGE* circle = NewCircle({8.2, 7.9, 0.5}, 5);
  for (const long direction : {YX_DIR_FORWARD, YX_DIR_AGAINST}) {
    ASSERT_EQ(Project(std::vector{ZarEdgeDir(circle, direction)}), 0);
    ExpectLoopOfArea(direction * 25 * std::numbers::pi, 0.5);
    EXPECT_NEAR(m_deviation, 0.5, 0.01);
  }
}

TEST_F(LoopProjection, JoinsEdgesOfEitherDirectionAndRefusesAnOpenChain) {
  _YX_VERTEX* a = NewVertex({1, 1, 0});
  _YX_VERTEX* b = NewVertex({11, 1, 0});
  _YX_VERTEX* c = NewVertex({3.3, 9.5, 0});
  ZarEdgeSequence loop({{NewLine(a, b), YX_DIR_FORWARD}, {NewLine(c, b), YX_DIR_AGAINST}});
  EXPECT_EQ(Project(loop), 1);
  EXPECT_EQ(m_deviation, 7);

  loop.AddEdge({NewLine(c, a), YX_DIR_FORWARD});
  ASSERT_EQ(Project(loop), 0);
  ExpectLoopOfArea(42.5, 1e-6);
  EXPECT_NEAR(m_deviation, 0, 1e-6);
}

}  // namespace
}  // namespace mhns
