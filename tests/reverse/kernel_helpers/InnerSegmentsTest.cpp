#include <gtest/gtest.h>

#include <cmath>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "nurbs/Curve.h"
#include "nurbs/CurveCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "support/MeshPoints.h"
#include "support/Meshes.h"
#include "support/Near.h"

using namespace mhtest;

namespace {

constexpr double kMaxDistance = 0.5;

/// A flat grid of 10 by 10 with polylines up its vertex columns.
class InnerSegments : public testing::Test {
 protected:
  InnerSegments() : m_mesh(MeshOf(Grid(10, 10))) { m_finder.SetTarget(&m_mesh); }
  ~InnerSegments() override {
    for (_nw_curv* curve : m_curves) delete curve;
    ClearSegments();
  }

  /// The holder of the records frees their curves.
  void ClearSegments() {
    for (auto& segment : m_segments) delete segment.pzCurve;
    m_segments.clear();
  }

  void AddColumn(int x) {
    MhwPolyline column;
    for (int y = 0; y <= 10; ++y) column.PushBack(PointOn(m_mesh, x, y));
    m_polylines.push_back(column);
    m_curves.push_back(new _nw_curv(nurbs::Line({1.0 * x, 0, 0}, {1.0 * x, 10, 0})));
  }

  long Extract(const _nw_curv& curve) {
    return ZarGeomUtil::ExtractInnerSegmentInOneCurve(&m_mesh, &m_finder, kKernelTolerances.data(), kMaxDistance,
                                                      &curve, m_polylines, m_curves, m_segments);
  }

  tbx::TbmTriangleSet m_mesh;
  MhwNearestPointFinder m_finder;
  std::vector<MhwPolyline> m_polylines;
  std::vector<_nw_curv*> m_curves;
  std::vector<ZarGeomUtil::INNER_SEGMENT> m_segments;
};

using Flags = std::pair<bool, bool>;

TEST_F(InnerSegments, ACurveIsCutWhereItCrossesPolylinesAndKeptWhereItIsOverTheMesh) {
  AddColumn(3);
  AddColumn(7);
  ASSERT_EQ(Extract(nurbs::Line({1, 5, 0}, {9, 5, 0})), 0);
  ASSERT_EQ(m_segments.size(), 3u);
  const std::vector<Flags> flags = {{false, true}, {true, true}, {true, false}};
  const std::vector<std::pair<Vec3, Vec3>> ends = {
      {{1, 5, 0}, {3, 5, 0}}, {{3, 5, 0}, {7, 5, 0}}, {{7, 5, 0}, {9, 5, 0}}};
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const auto& segment = m_segments[k];
    EXPECT_EQ(Flags(segment.abOnPolyline[0], segment.abOnPolyline[1]), flags[k]);
    EXPECT_TRUE(IsNear(segment.aTerminal[0].point(), ends[k].first, 1e-6));
    EXPECT_TRUE(IsNear(segment.aTerminal[1].point(), ends[k].second, 1e-6));
    ASSERT_NE(segment.pzCurve, nullptr);
    EXPECT_TRUE(IsNear(segment.pzCurve->start(), ends[k].first, 1e-6));
    EXPECT_TRUE(IsNear(segment.pzCurve->end(), ends[k].second, 1e-6));
  }
  // The crossings are points of the polylines themselves.
  EXPECT_TRUE(m_segments[1].aTerminal[0].simplex().IsVertex());

  // The piece whose middle lies off the mesh is left out; those beside it stay.
  ClearSegments();
  ASSERT_EQ(Extract(nurbs::Line({-5, 5, 0}, {9, 5, 0})), 0);
  ASSERT_EQ(m_segments.size(), 2u);
  EXPECT_EQ(Flags(m_segments[0].abOnPolyline[0], m_segments[0].abOnPolyline[1]), Flags(true, true));
}

TEST_F(InnerSegments, ACurveWithoutCrossingsIsKeptWholeOnlyWhenItLiesOverTheMesh) {
  AddColumn(3);
  ASSERT_EQ(Extract(nurbs::Line({4, 2, 0.1}, {6, 8, 0.1})), 0);
  ASSERT_EQ(m_segments.size(), 1u);
  EXPECT_EQ(Flags(m_segments[0].abOnPolyline[0], m_segments[0].abOnPolyline[1]), Flags(false, false));
  EXPECT_TRUE(IsNear(m_segments[0].aTerminal[1].point(), {6, 8, 0}, 1e-6));

  for (const _nw_curv& off : {nurbs::Line({4, 2, 0}, {6, 12, 0}), nurbs::Line({4, 2, 0.5}, {6, 8, 0.5})}) {
    EXPECT_EQ(Extract(off), 0);
  }
  EXPECT_EQ(m_segments.size(), 1u);

  m_curves.push_back(new _nw_curv(nurbs::Line({0, 0, 0}, {1, 1, 0})));
  EXPECT_EQ(Extract(nurbs::Line({4, 2, 0}, {6, 8, 0})), 1);
  EXPECT_EQ(m_segments.size(), 1u);
}

TEST_F(InnerSegments, TwoCrossingsAtOneParameterLeaveNoPieceWithoutACurve) {
  AddColumn(3);
  AddColumn(3);
  ASSERT_EQ(Extract(nurbs::Line({1, 5, 0}, {9, 5, 0})), 0);
  ASSERT_EQ(m_segments.size(), 2u);
  for (const auto& segment : m_segments) EXPECT_NE(segment.pzCurve, nullptr);
}

TEST_F(InnerSegments, APieceIsLaidOnTheMeshBetweenThePolylinesItMeets) {
  AddColumn(3);
  AddColumn(7);
  // A little above the mesh and wavy, so that the ends have to be pinned and the points projected.
  const _nw_curv wave = nurbs::Rescaled(nurbs::Arc({5, -20, 0.2}, {0, 1, 0}, {1, 0, 0}, 25.5, {-0.3, 0.3}), {0, 1});
  ASSERT_EQ(Extract(wave), 0);
  ASSERT_EQ(m_segments.size(), 3u);
  MhwPolyline projected;
  ASSERT_EQ(ZarGeomUtil::ProjectInnerSegment(&m_mesh, m_finder, kKernelTolerances.data(), m_segments[1], m_polylines,
                                             projected),
            0);
  ASSERT_GE(projected.size(), 3u);
  EXPECT_NEAR(projected.front().point().x, 3, 1e-6);
  EXPECT_NEAR(projected.back().point().x, 7, 1e-6);
  for (std::size_t i = 0; i < projected.size(); ++i) {
    EXPECT_NEAR(projected[i].point().z, 0, 1e-6);
    if (i > 0) {
      EXPECT_TRUE(projected[i].OnSameTriangle(projected[i - 1])) << i;
    }
  }
}

TEST_F(InnerSegments, AProjectedPieceLosesTheStretchThatRunsAlongTheBorder) {
  ZarGeomUtil::INNER_SEGMENT along;
  const _nw_curv corner = nurbs::Joined(nurbs::Line({2, 0, 0}, {5, 0, 0}), nurbs::Line({5, 0, 0}, {5, 5, 0}));
  along.pzCurve = new _nw_curv(corner);
  along.aTerminal[0] = PointOn(m_mesh, 2, 0);
  along.aTerminal[1] = PointOn(m_mesh, 5, 5);
  m_segments.push_back(along);
  MhwPolyline projected;
  ASSERT_EQ(ZarGeomUtil::ProjectInnerSegment(&m_mesh, m_finder, kKernelTolerances.data(), along, {}, projected), 0);
  EXPECT_TRUE(IsNear(projected.front().point(), {5, 0, 0}, 1e-6));
  EXPECT_TRUE(IsNear(projected.back().point(), {5, 5, 0}, 1e-6));

  // All along the border nothing is left.
  ZarGeomUtil::INNER_SEGMENT border;
  border.pzCurve = new _nw_curv(nurbs::Line({2, 0, 0}, {8, 0, 0}));
  border.aTerminal[0] = PointOn(m_mesh, 2, 0);
  border.aTerminal[1] = PointOn(m_mesh, 8, 0);
  m_segments.push_back(border);
  EXPECT_EQ(ZarGeomUtil::ProjectInnerSegment(&m_mesh, m_finder, kKernelTolerances.data(), border, {}, projected), 1);

  // A point that finds no mesh is not laid anywhere.
  const tbx::TbmTriangleSet empty;
  MhwNearestPointFinder nowhere;
  nowhere.SetTarget(&empty);
  EXPECT_EQ(ZarGeomUtil::ProjectInnerSegment(&m_mesh, nowhere, kKernelTolerances.data(), border, {}, projected), 2);
}

}  // namespace
