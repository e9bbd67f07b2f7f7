#include <gtest/gtest.h>

#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_polygon/MhwVertexP.h"
#include "nurbs/Nurbs.h"
#include "reverse/base_surface/BaseSurfaceStages.h"
#include "reverse/base_surface/CuttingCurveStages.h"
#include "support/Breps.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

using namespace mhtest;
using namespace mhns::base_surface;

namespace {

const double* const kTol = kKernelTolerances.data();

/// A 10 x 10 grid and the loop edges of a kernel loop round it, one edge per side from the origin anticlockwise.
struct Square {
  tbx::TbmTriangleSet mesh = MeshOf(Grid(10, 10, 1.0));
  std::vector<st_LoopEdge> loopEdges;
  std::vector<_YX_VERTEX*> corners;
  MapZarEdgeToPolygonFreeEdge map;

  Square() {
    for (const Vec3& corner : {Vec3{0, 0, 0}, Vec3{10, 0, 0}, Vec3{10, 10, 0}, Vec3{0, 10, 0}})
      corners.push_back(NewVertex(corner));
    ZarEdgeSequence loop;
    for (std::size_t i = 0; i < 4; ++i) loop.AddEdge({NewLine(corners[i], corners[(i + 1) % 4]), YX_DIR_FORWARD});
    EXPECT_EQ(AppendLoopEdges(kTol, loop, loopEdges), 0);
  }

  MhwVertexP VertexAt(const Vec3& point) {
    for (const MhwVertexP vertex : mhns::VerticesOf(&mesh))
      if (Distance(vertex.point(), point) < 1e-9) return vertex;
    return {};
  }
};

using LoopCurveCrossings = BrepTest;

TEST_F(LoopCurveCrossings, ALineAcrossTheSquareCrossesTwoOppositeSidesAtTheirParameters) {
  Square square;
  const nurbs::Curve cut = nurbs::Line({4, -1, 0}, {4, 11, 0});
  std::vector<st_Intersection> crossings;
  ASSERT_EQ(CalcIntersectionLoopCurve(&square.mesh, 0.1, nullptr, square.map, nullptr, &cut, square.loopEdges, false,
                                      false, crossings),
            0);
  ASSERT_EQ(crossings.size(), 2u);
  EXPECT_FALSE(crossings[0].IsOnVertex());
  EXPECT_EQ(crossings[0].GetLoopEdgeId(), 0);
  EXPECT_NEAR(crossings[0].GetParamOnEdge(), 0.4, 1e-6);
  EXPECT_NEAR(crossings[0].m_dParamOnCurve, 1.0 / 12, 1e-6);
  EXPECT_EQ(crossings[1].GetLoopEdgeId(), 2);
  EXPECT_NEAR(crossings[1].GetParamOnEdge(), 0.6, 1e-6);
  EXPECT_NEAR(crossings[1].m_dParamOnCurve, 11.0 / 12, 1e-6);
}

TEST_F(LoopCurveCrossings, ADiagonalThroughTwoCornersGivesOneCrossingOnEachCornerVertex) {
  Square square;
  const nurbs::Curve cut = nurbs::Line({-1, -1, 0}, {11, 11, 0});
  std::vector<st_Intersection> crossings;
  ASSERT_EQ(CalcIntersectionLoopCurve(&square.mesh, 0.1, nullptr, square.map, nullptr, &cut, square.loopEdges, false,
                                      false, crossings),
            0);
  ASSERT_EQ(crossings.size(), 2u);
  ASSERT_TRUE(crossings[0].IsOnVertex());
  ASSERT_TRUE(crossings[1].IsOnVertex());
  EXPECT_EQ(crossings[0].GetVertex(), square.corners[0]);
  EXPECT_EQ(crossings[1].GetVertex(), square.corners[2]);
  EXPECT_NEAR(crossings[0].m_dParamOnCurve, 1.0 / 12, 1e-6);
}

TEST_F(LoopCurveCrossings, ACutBetweenTwoBoundaryVerticesGivesExactlyItsTwoEnds) {
  Square square;
  const MhwVertexP pair[2] = {square.VertexAt({4, 0, 0}), square.VertexAt({4, 10, 0})};
  ASSERT_GE(pair[0].index(), 0);
  const nurbs::Curve cut = nurbs::Line({4, 0, 0}, {4, 10, 0});
  MhwPolygonPoint ends[2];
  double parameters[2] = {-1, -1};
  ASSERT_EQ(CalcOneIntersectRangeCurvePolygon(kTol, 0.1, &square.mesh, pair, &cut, ends, parameters), 0);
  EXPECT_NEAR(parameters[0], 0.0, 1e-9);
  EXPECT_NEAR(parameters[1], 1.0, 1e-9);
  std::vector<st_Intersection> crossings;
  ASSERT_EQ(CalcIntersectionLoopCurve(&square.mesh, 0.1, pair, square.map, nullptr, &cut, square.loopEdges, false,
                                      false, crossings),
            0);
  ASSERT_EQ(crossings.size(), 2u);
  EXPECT_EQ(crossings[0].GetLoopEdgeId(), 0);
  EXPECT_NEAR(crossings[0].GetParamOnEdge(), 0.4, 1e-6);
  EXPECT_EQ(crossings[1].GetLoopEdgeId(), 2);
  EXPECT_NEAR(crossings[1].GetParamOnEdge(), 0.6, 1e-6);
}

TEST_F(LoopCurveCrossings, StretchesOffTheMeshAreDroppedAndAlternationIsRequired) {
  Square square;
  // Crossings at x = 2, 6 and 18 of a line along y = 5: the stretch from 6 to 18 leaves the mesh.
  const nurbs::Curve cut = nurbs::Line({0, 5, 0}, {20, 5, 0});
  std::vector<st_Intersection> crossings = {{0, 0.5, 0.1}, {1, 0.5, 0.3}, {2, 0.5, 0.9}};
  ASSERT_EQ(RemoveInvalidIntersection(kTol, &square.mesh, 0.5, &cut, crossings), 0);
  ASSERT_EQ(crossings.size(), 2u);
  EXPECT_DOUBLE_EQ(crossings[1].m_dParamOnCurve, 0.3);
  std::vector<st_Intersection> onMesh = {{0, 0.5, 0.1}, {1, 0.5, 0.2}, {2, 0.5, 0.3}};
  EXPECT_EQ(RemoveInvalidIntersection(kTol, &square.mesh, 0.5, &cut, onMesh), 1);
  EXPECT_EQ(onMesh.size(), 3u);
}

}  // namespace
