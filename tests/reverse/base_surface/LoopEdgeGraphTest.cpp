#include <gtest/gtest.h>

#include <algorithm>
#include "kernel/Construction.h"
#include "mh_util/MhException.h"
#include "nurbs/CurveCalls.h"
#include "reverse/base_surface/BaseSurfaceStages.h"
#include "reverse/base_surface/LoopEdgeGraph.h"
#include "support/Breps.h"
#include "support/Environment.h"

using namespace mhtest;
using namespace mhns::base_surface;

namespace {

ZarEdgeSequence SequenceOf(const Sides& sides) {
  ZarEdgeSequence sequence;
  for (const Side& side : sides) sequence.AddEdge({side.edge, side.direction});
  return sequence;
}

using LoopEdgeGraph = BrepTest;

TEST_F(LoopEdgeGraph, LinksEachLoopInACycleAndGroupsThemBack) {
  const Sides square = NewPolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  const Sides triangle = NewPolygon({{5, 0, 0}, {6, 0, 0}, {5, 1, 0}});
  std::vector<st_LoopEdge> records;
  EXPECT_EQ(AppendLoopEdges(nullptr, SequenceOf(square), records), 0);
  EXPECT_EQ(AppendLoopEdges(nullptr, SequenceOf(triangle), records), 0);
  {
    const CapturedLog log;
    EXPECT_EQ(AppendLoopEdges(nullptr, ZarEdgeSequence(), records), 1);
  }
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(records[4].m_iNextLoopEdgeId, 5);
  EXPECT_EQ(records[6].m_iNextLoopEdgeId, 4);
  EXPECT_EQ(records[4].m_iPrevLoopEdgeId, 6);
  EXPECT_NE(records[0].m_pzNbc, nullptr);

  std::vector<std::vector<ZarEdgeDir>> groups;
  ASSERT_EQ(GroupingLoopEdge(records, groups), 0);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].size(), 4u);
  EXPECT_EQ(groups[1][0].GetEdge(), triangle[0].edge);

  // A chain that runs into the other loop no longer closes on its own.
  records[1].m_iNextLoopEdgeId = 5;
  groups.clear();
  const CapturedLog log;
  EXPECT_EQ(GroupingLoopEdge(records, groups), 2);
}

TEST_F(LoopEdgeGraph, InvalidatesOnlyRecordsOfLoopsOfOneEdge) {
  const Sides circle = {{NewCircle({}, 1)}};
  std::vector<st_LoopEdge> records;
  ASSERT_EQ(AppendLoopEdges(nullptr, SequenceOf(circle), records), 0);
  EXPECT_EQ(records[0].m_iNextLoopEdgeId, 0);
  _YX_LOOP* loop = nullptr;
  ASSERT_EQ(yx_CreateTemporaryLoop(1, &circle[0].edge, &loop), 0);
  EXPECT_EQ(InvalidateLoopEdgeCorrespondingToEdgesInLoop(loop, records), 0);
  EXPECT_FALSE(records[0].m_bValid);
  std::vector<std::vector<ZarEdgeDir>> groups;
  EXPECT_EQ(GroupingLoopEdge(records, groups), 0);
  EXPECT_TRUE(groups.empty());

  const Sides square = NewPolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  ASSERT_EQ(AppendLoopEdges(nullptr, SequenceOf(square), records), 0);
  _YX_LOOP* other = nullptr;
  ASSERT_EQ(yx_CreateTemporaryLoop(1, &square[0].edge, &other), 0);
  const CapturedLog log;
  EXPECT_EQ(InvalidateLoopEdgeCorrespondingToEdgesInLoop(other, records), 99);
}

TEST(Intersection, AnswersOnlyForItsKind) {
  const st_Intersection onEdge(3, 0.25, 1.5);
  EXPECT_FALSE(onEdge.IsOnVertex());
  EXPECT_EQ(onEdge.GetLoopEdgeId(), 3);
  EXPECT_THROW(onEdge.GetVertex(), MhException);
  const st_Intersection onVertex(nullptr, 0.5);
  EXPECT_THROW(onVertex.GetParamOnEdge(), MhException);
  std::vector<st_Intersection> list = {onEdge, onVertex, st_Intersection(7, 0.1, 0.5)};
  SortByParamOnCurve(list);
  EXPECT_TRUE(list[0].IsOnVertex());
  EXPECT_EQ(list[1].m_iLoopEdgeId, 7);
}

}  // namespace

namespace {

TEST_F(LoopEdgeGraph, MakesAtMostTwoPoleLoopsWithVerticesOfNewIds) {
  _YX_VERTEX* existing = NewVertex({9, 9, 9});
  long existingId = 0;
  ASSERT_EQ(yx_getidx(existing, &existingId), 0);
  std::vector<_YX_LOOP*> loops;
  std::vector<st_LoopEdge> records;
  std::vector<_YX_EDGE*> degenerate;
  std::vector<_YX_VERTEX*> poles;
  ASSERT_EQ(CreateVertexLoopsAtPoints({{0, 0, 0}, {0, 0, 5}, {0, 0, 9}}, loops, records, degenerate, poles), 0);
  ASSERT_EQ(poles.size(), 2u);
  EXPECT_EQ(degenerate.size(), 2u);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].m_iNextLoopEdgeId, 1);
  EXPECT_EQ(records[1].m_iPrevLoopEdgeId, 1);
  long first = 0, second = 0;
  ASSERT_EQ(yx_getidx(poles[0], &first), 0);
  ASSERT_EQ(yx_getidx(poles[1], &second), 0);
  EXPECT_EQ(first, existingId + 1);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(PointOf(poles[1]), (Vec3{0, 0, 5}));
  _YX_VERTEX *start = nullptr, *end = nullptr;
  ASSERT_EQ(yx_GetEdgeVertices(degenerate[0], &start, &end), 0);
  EXPECT_EQ(start, poles[0]);
  EXPECT_EQ(end, poles[0]);

  std::vector<st_Intersection> crossings = {st_Intersection(poles[1], 0.3), st_Intersection(existing, 0.6)};
  MarkIntersectionAsOnPoleVertex(poles, crossings);
  EXPECT_TRUE(crossings[0].m_bOnPoleVertex);
  EXPECT_FALSE(crossings[1].m_bOnPoleVertex);
  for (_YX_LOOP* loop : loops) EXPECT_EQ(InvalidateLoopEdgeCorrespondingToEdgesInLoop(loop, records), 0);
  EXPECT_FALSE(records[0].m_bValid);
  EXPECT_FALSE(records[1].m_bValid);
}

}  // namespace

namespace {

TEST_F(LoopEdgeGraph, CutsARectangleIntoTwoLoopsThatShareTheNewEdge) {
  const double tolerances[3] = {1e-5, 1e-12, 0.005};
  const Sides square = NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  std::vector<std::vector<ZarEdgeSequence>> regionLoops = {{SequenceOf(square)}};
  std::vector<ZarEdgeSequence> loops = {SequenceOf(square)};
  std::vector<st_LoopEdge> records;
  ASSERT_EQ(AppendLoopEdges(tolerances, loops[0], records), 0);
  _nw_curv* cut = nullptr;
  ASSERT_EQ(gm_CreateLineNbc(Vec3{5, -5, 0}, Vec3{5, 15, 0}, &cut), 0);
  // One crossing each on the bottom and the top edge, out of order.
  std::vector<st_Intersection> crossings = {st_Intersection(2, 0.5, 0.75), st_Intersection(0, 0.5, 0.25)};
  ASSERT_EQ(PreCutEdgeAtMidParam(tolerances, regionLoops, loops, records, crossings), 0);
  ASSERT_EQ(CutEdgesAtParam(tolerances, regionLoops, loops, records, crossings), 0);
  ASSERT_EQ(crossings.size(), 2u);
  EXPECT_TRUE(crossings[0].IsOnVertex());
  SortByParamOnCurve(crossings);
  EXPECT_EQ(PointOf(crossings[0].GetVertex()), (Vec3{5, 0, 0}));
  std::vector<_YX_EDGE*> created;
  ASSERT_EQ(DivideLoopsByCurveOnce(tolerances, records, crossings[0], crossings[1], cut, created), 0);
  ASSERT_EQ(created.size(), 1u);
  std::vector<std::vector<ZarEdgeDir>> groups;
  ASSERT_EQ(GroupingLoopEdge(records, groups), 0);
  ASSERT_EQ(groups.size(), 2u);
  for (const std::vector<ZarEdgeDir>& group : groups) {
    EXPECT_EQ(group.size(), 4u);
    EXPECT_TRUE(ZarEdgeSequence(group).IsValidLoop());
    EXPECT_EQ(std::count_if(group.begin(), group.end(), [&](const ZarEdgeDir& e) { return e.GetEdge() == created[0]; }),
              1);
  }
  EXPECT_EQ(regionLoops[0][0].size(), 6u);
  EXPECT_TRUE(regionLoops[0][0].IsValidLoop());
  nwFreNbs(&cut);
}

}  // namespace

namespace {

TEST_F(LoopEdgeGraph, RefusesToDivideWithoutAnOutputOrAtATinyLoop) {
  const double tolerances[3] = {1e-5, 1e-12, 0.005};
  const Sides tiny = {{NewCircle({}, 1e-7)}};
  std::vector<std::vector<ZarEdgeSequence>> regionLoops = {{SequenceOf(tiny)}};
  std::vector<ZarEdgeSequence> loops = {SequenceOf(tiny)};
  _nw_curv* cut = nullptr;
  ASSERT_EQ(gm_CreateLineNbc(Vec3{0, -5, 0}, Vec3{0, 5, 0}, &cut), 0);
  MapZarEdgeToPolygonFreeEdge noMap;
  std::vector<_YX_EDGE*> created;
  bool divided = true;
  const CapturedLog log;
  EXPECT_EQ(DivideLoopsByCurve(tolerances, 1, nullptr, regionLoops, loops, nullptr, cut, nullptr, noMap, false, {},
                               created, nullptr),
            1);
  EXPECT_EQ(DivideLoopsByCurve(tolerances, 1, nullptr, regionLoops, loops, nullptr, cut, nullptr, noMap, false, {},
                               created, &divided),
            2);
  EXPECT_TRUE(log.Contains("short curve"));
  EXPECT_TRUE(created.empty());
  nwFreNbs(&cut);
}

}  // namespace
