#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "foundation/TbzMemory.h"
#include "kernel/Annotations.h"
#include "kernel/Checker.h"
#include "kernel/Editing.h"
#include "kernel/Fillets.h"
#include "kernel/ModelFile.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "kernel/WireFrame.h"
#include "nurbs/SurfaceCalls.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Measures.h"

namespace mhtest {
namespace {

using Links = BrepTest;
using Edges = std::vector<_YX_EDGE*>;
using Elements = std::vector<void*>;

Edges EdgesOf(const Sides& sides) {
  Edges edges;
  for (const Side& side : sides) edges.push_back(side.edge);
  return edges;
}

_YX_LOOP* TemporaryLoop(const Edges& edges, long* closed = nullptr) {
  _YX_LOOP* loop = nullptr;
  EXPECT_EQ(yx_CreateTemporaryLoop(std::ssize(edges), edges.data(), &loop, closed), 0);
  return loop;
}

// A split is refused where either half would be shorter than the tolerance, on an edge of many spans as on one of a
// few: a half just longer than the tolerance is made, and one just shorter is not, near either end.
TEST_F(Links, SplitEdgeOfManySpansRefusesAHalfShorterThanTheTolerance) {
  std::vector<double> knots(4, 0.0);
  for (int k = 1; k < 60; ++k) knots.push_back(k / 60.0);
  knots.insert(knots.end(), 4, 1.0);
  std::vector<nurbs::Weighted> points;
  for (int i = 0; i < 63; ++i) points.push_back(nurbs::Weighted::From({0.5 * i, std::sin(0.3 * i), 0.01 * i * i}));
  const _nw_curv curve(nurbs::Basis(4, knots), points);
  for (const double at : {0.004, 0.9961}) {
    const auto [head, tail] = nurbs::Split(curve, at);
    const double shorter = std::min(nurbs::ArcLength(head), nurbs::ArcLength(tail));
    for (const auto& [tolerance, split] : {std::pair{0.999 * shorter, true}, std::pair{1.001 * shorter, false}}) {
      SCOPED_TRACE(testing::Message() << at << " " << tolerance);
      _YX_EDGE* edge = NewEdge(curve, NewVertex(curve.start()), NewVertex(curve.end()));
      _YX_EDGE *first = nullptr, *second = nullptr;
      EXPECT_EQ(yx_Break1EdgeTo2_2(edge, at, tolerance, &first, &second), split ? 0 : -1);
      EXPECT_EQ(edge->IsValid(), !split);
    }
  }
}

TEST_F(Links, SplitEdgeTakesItsPlaceInLoopsGroupsAndAttributes) {
  const Faces faces = BoxBody({4, 3, 2}, 1);
  const Edges rim = List(yx_GetLoopAllEdge, Get(yx_GetFaceFirstLoop, faces[1]));
  _YX_EDGE* const edge = rim[1];
  _YX_LOOP* faceless = TemporaryLoop({rim[2], rim[1], rim[0], rim[3]});
  _YX_ATTR *group = nullptr, *marker = nullptr;
  ASSERT_EQ(yx_CreateBodyGroup(3, rim.data(), "Rim", &group), 0);
  ASSERT_EQ(yx_CreateAttribute(-1, YX_ATTR_TEMP_GROUP, m_body, &marker), 0);
  ASSERT_EQ(yx_AttachAttribute(edge, marker), 0);
  ASSERT_EQ(w3_SetElementIntegerProperty(edge, 2, "Id", 17), 0);
  ASSERT_EQ(yx_setcol(edge, 7), 0);
  const double volume = Volume(Tessellated(faces, 0.01, 15));
  long largestIndex = 0;
  yx_mxegid(&largestIndex);

  _YX_EDGE *first = nullptr, *second = nullptr;
  EXPECT_EQ(yx_Break1EdgeTo2_2(edge, 0.999, 0.01, &first, &second), -1);
  ASSERT_EQ(yx_Break1EdgeTo2_2(edge, 0.25, 0.01, &first, &second), 0);

  EXPECT_FALSE(edge->IsValid());
  EXPECT_EQ(MembersOf(group), (Elements{rim[0], first, second, rim[2]}));
  EXPECT_EQ(MembersOf(marker), (Elements{first, second}));
  EXPECT_EQ(List(yx_GetLoopAllEdge, faceless), (Edges{rim[2], second, first, rim[0], rim[3]}));
  for (void* loop : AllBelow(m_body, YX_ALL_LOOP)) EXPECT_TRUE(IsClosedChain(static_cast<_YX_LOOP*>(loop)));
  EXPECT_EQ(PointOf(Get(yx_GetEdgeEndVertex, first)), (Vec3{4, 0.75, 2}));
  for (_YX_EDGE* half : {first, second}) {
    long id = -1, color = -1;
    w3_GetElementIntegerProperty(half, "Id", &id);
    yx_GetCurveDispAttr(Get(yx_GetEdgeCurve, half), YX_CURVE_COLOR, &color);
    EXPECT_EQ(std::pair(id, color), std::pair(17L, 7L));
    EXPECT_GT(Get(yx_getidx, half), largestIndex);
    EXPECT_EQ(Get(yx_GetEdgeGeometryPtr, half)->range(), nurbs::Interval());
    EXPECT_EQ(List(yx_GetEdgeAllFace, half).size(), 2u);
  }

  // The closed edges and the seam of the hole split as well.
  for (_YX_EDGE* ofHole : List(yx_CollectAllEdgeInFace, faces.back())) {
    ASSERT_EQ(yx_Break1EdgeTo2_2(ofHole, 0.4, 0.01, nullptr, nullptr), 0);
  }
  const Shape after = Tessellated(faces, 0.01, 15);
  EXPECT_SOLID(after);
  EXPECT_NEAR(Volume(after), volume, 0.02);
}

TEST_F(Links, SewingSplitsMergesAndJoinsTwoChainsAcrossAGap) {
  // Two squares side by side, 0.05 apart; the right one's left side is cut in two at y = 4.
  const Sides left = NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  const Sides right = NewPolygon({{10.05, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10.05, 10, 0}, {10.05, 4, 0}});
  const _YX_FACE* faces[2] = {NewFace(PlaneThrough({5, 5, 0}, {1, 0, 0}, {0, 1, 0}), {left}),
                              NewFace(PlaneThrough({15, 5, 0}, {1, 0, 0}, {0, 1, 0}), {right})};
  const Edges cut = {right[4].edge, right[3].edge, nullptr};
  const Edges whole = {left[1].edge};

  long count = 0;
  _YX_EDGE** kept = nullptr;
  ASSERT_EQ(yx_ForceToStitch2SetOfEdges2(-1, 0.1, 3, cut.data(), 1, 1, whole.data(), 1, &count, &kept), 0);
  const Edges sewn(kept, kept + count);
  tbx::TbzFreeMemory(&kept);

  // The whole side was split where the cut lies, and each half now bounds both faces, against each other.
  ASSERT_EQ(sewn.size(), 2u);
  EXPECT_FALSE(cut[0]->IsValid());
  EXPECT_FALSE(cut[1]->IsValid());
  for (_YX_EDGE* edge : sewn) {
    EXPECT_EQ(List(yx_GetEdgeAllFace, edge).size(), 2u);
    const auto uses = List(yx_GetEdgeAllUvc, edge);
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(Get(yx_GetUvcDirectionFlag, uses[0]), -Get(yx_GetUvcDirectionFlag, uses[1]));
  }
  for (const _YX_FACE* face : faces) {
    EXPECT_TRUE(IsClosedChain(Get(yx_GetFaceFirstLoop, face)));
  }
  EXPECT_NEAR(PointOf(Get(yx_GetEdgeEndVertex, sewn[0])).y, 4.0, 1e-9);

  // A chain beyond the tolerance is left as it is.
  const Sides far = NewPolygon({{30, 0, 0}, {30, 10, 0}, {25, 5, 0}});
  const Edges farEdges = {far[0].edge};
  const Edges top = {left[2].edge};
  EXPECT_EQ(yx_ForceToStitch2SetOfEdges2(-1, 0.1, 1, farEdges.data(), 1, 1, top.data(), 1, &count, &kept), 5);
  tbx::TbzFreeMemory(&kept);
  EXPECT_TRUE(far[0].edge->IsValid());
  EXPECT_EQ(List(yx_GetEdgeAllFace, left[2].edge).size(), 1u);
}

TEST_F(Links, SewingLeavesAnEdgeThatBothChainsHoldInPlace) {
  // Two squares 0.05 apart; the bottom of the left one is given in both chains, beside the pair to be sewn.
  const Sides left = NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  const Sides right = NewPolygon({{10.05, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10.05, 10, 0}});
  const _YX_FACE* faces[2] = {NewFace(PlaneThrough({5, 5, 0}, {1, 0, 0}, {0, 1, 0}), {left}),
                              NewFace(PlaneThrough({15, 5, 0}, {1, 0, 0}, {0, 1, 0}), {right})};
  const Edges first = {left[0].edge, left[1].edge};
  const Edges second = {right[3].edge, left[0].edge};

  long count = 0;
  _YX_EDGE** kept = nullptr;
  EXPECT_EQ(yx_ForceToStitch2SetOfEdges2(-1, 0.1, 2, first.data(), 1, 2, second.data(), 1, &count, &kept), 0);
  tbx::TbzFreeMemory(&kept);
  ASSERT_TRUE(left[0].edge->IsValid());
  EXPECT_EQ(List(yx_GetEdgeAllFace, left[0].edge).size(), 1u);
  EXPECT_EQ(List(yx_GetLoopAllEdge, Get(yx_GetFaceFirstLoop, faces[0])).size(), 4u);
  for (const _YX_FACE* face : faces) EXPECT_TRUE(IsClosedChain(Get(yx_GetFaceFirstLoop, face)));
  // The pair across the gap is sewn all the same.
  EXPECT_NE(left[1].edge->IsValid(), right[3].edge->IsValid());
}

TEST_F(Links, StitchingFreeEdgesJoinsThoseThatRunAlongEachOther) {
  // Two squares 0.05 apart, and a third far off whose side finds no partner.
  const Sides left = NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  const Sides right = NewPolygon({{10.05, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10.05, 10, 0}});
  const Sides far = NewPolygon({{40, 0, 0}, {50, 0, 0}, {50, 10, 0}, {40, 10, 0}});
  const _YX_FACE* faces[3] = {NewFace(PlaneThrough({5, 5, 0}, {1, 0, 0}, {0, 1, 0}), {left}),
                              NewFace(PlaneThrough({15, 5, 0}, {1, 0, 0}, {0, 1, 0}), {right}),
                              NewFace(PlaneThrough({45, 5, 0}, {1, 0, 0}, {0, 1, 0}), {far})};
  const Edges free = {left[1].edge, right[3].edge, far[3].edge};

  EXPECT_EQ(yx_StitchEdgesWithTol(0.1, 3, free.data()), 5);
  // One of the pair now bounds both squares, against each other; the other is gone.
  EXPECT_NE(left[1].edge->IsValid(), right[3].edge->IsValid());
  _YX_EDGE* shared = left[1].edge->IsValid() ? left[1].edge : right[3].edge;
  EXPECT_EQ(List(yx_GetEdgeAllFace, shared).size(), 2u);
  const auto uses = List(yx_GetEdgeAllUvc, shared);
  ASSERT_EQ(uses.size(), 2u);
  EXPECT_EQ(Get(yx_GetUvcDirectionFlag, uses[0]), -Get(yx_GetUvcDirectionFlag, uses[1]));
  for (const _YX_FACE* face : faces) EXPECT_TRUE(IsClosedChain(Get(yx_GetFaceFirstLoop, face)));
  EXPECT_EQ(List(yx_GetEdgeAllFace, far[3].edge).size(), 1u);

  EXPECT_EQ(yx_StitchEdgesWithTol(0.0, 3, free.data()), 2);
  EXPECT_EQ(yx_StitchEdgesWithTol(0.1, 0, nullptr), 0);
}

TEST_F(Links, StitchingNeverMergesTheTwoEndsOfAnEdge) {
  // A strip whose short sides lie within the tolerance of their own length.
  const Sides strip = NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 0.3, 0}, {0, 0.3, 0}});
  const _YX_FACE* face = NewFace(PlaneThrough({5, 0, 0}, {1, 0, 0}, {0, 1, 0}), {strip});
  const Edges free = {strip[1].edge, strip[3].edge};

  yx_StitchEdgesWithTol(0.5, 2, free.data());
  for (_YX_EDGE* edge : free) {
    ASSERT_TRUE(edge->IsValid());
    EXPECT_NE(Get(yx_GetEdgeStartVertex, edge), Get(yx_GetEdgeEndVertex, edge));
  }
  EXPECT_EQ(AllBelow(m_body, YX_ALL_VERTEX).size(), 4u);
  EXPECT_TRUE(IsClosedChain(Get(yx_GetFaceFirstLoop, face)));
}

/// A cube of 10 whose top face, the first, has a spike: its loop runs out along an edge to a corner and comes back
/// along the next edge, which ends beside the first.
struct SpikedCube {
  const char* name;
  std::vector<Vec3> corners;
  std::vector<std::vector<int>> faces;
  double reach;
  long mended;
  long crossedBefore;      ///< Loops that the checker finds crossed before the mend.
  std::size_t sidesAfter;  ///< Of the top face.
  std::size_t verticesAfter;
};

std::vector<Vec3> CubeCorners(std::vector<Vec3> more) {
  std::vector<Vec3> corners = {{0, 0, 0},  {10, 0, 0},  {10, 10, 0},  {0, 10, 0},
                               {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
  corners.insert(corners.end(), more.begin(), more.end());
  return corners;
}

/// The corners turned over in x; loops through them list their corners the other way round to run counter-clockwise.
std::vector<Vec3> Mirrored(std::vector<Vec3> corners) {
  for (Vec3& corner : corners) corner.x = 10 - corner.x;
  return corners;
}

// The top's spike: the edge back to 8 ends 0.002 off the front edge, 4 along it, so that the loop crosses itself
// there; a triangle fills the top between the two edges. Turned over, the loop runs out along the shorter edge and
// back along the longer.
const std::vector<std::vector<int>> kTopSpike = {{8, 6, 7, 4, 5}, {8, 5, 6},    {0, 3, 2, 1}, {0, 1, 5, 4},
                                                 {1, 2, 6, 5},    {2, 3, 7, 6}, {3, 0, 4, 7}};
const std::vector<std::vector<int>> kTurnedTopSpike = {{5, 4, 7, 6, 8}, {6, 5, 8},    {1, 2, 3, 0}, {4, 5, 1, 0},
                                                       {5, 6, 2, 1},    {6, 7, 3, 2}, {7, 4, 0, 3}};
// Both faces on the other side of a spike may be one, the front, which then has it too, from 9 out to 8: both lose it,
// the tip with them. A spike that the loop does not cross itself at stays.
const std::vector<std::vector<int>> kSpikeIntoFront = {{5, 6, 7, 4, 8, 9}, {0, 1, 5, 9, 8, 4}, {0, 3, 2, 1},
                                                       {1, 2, 6, 5},       {2, 3, 7, 6},       {3, 0, 4, 7}};

const SpikedCube kSpikedCubes[] = {
    {"BackEndsInsideOut", CubeCorners({{6, -0.002, 10}}), kTopSpike, 0.01, 1, 1, 4, 9},
    {"OutStartsInsideBack", Mirrored(CubeCorners({{6, -0.002, 10}})), kTurnedTopSpike, 0.01, 1, 1, 4, 9},
    {"WiderThanTheReach", CubeCorners({{6, -0.002, 10}}), kTopSpike, 0.001, 0, 1, 5, 9},
    {"OneFaceOnBothSides", CubeCorners({{5, -0.001, 10.001}, {3, -0.001, 10}}), kSpikeIntoFront, 0.01, 1, 1, 5, 9},
    {"ALoopThatDoesNotCross", CubeCorners({{5, -0.001, 10.001}, {3, 0, 10}}), kSpikeIntoFront, 0.01, 0, 0, 6, 10},
};

class Spikes : public BrepTest, public testing::WithParamInterface<SpikedCube> {};

// A spike's two sides become one edge between the faces beside it, or go where one face lies beside both: the loop no
// longer doubles back, and the cube stays closed, with its volume and area.
TEST_P(Spikes, ASpikeOfALoopIsCutOffAndTheBodyStaysClosed) {
  const SpikedCube& cube = GetParam();
  const Faces faces = PolyhedronBody(cube.corners, cube.faces);
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_CROSSED_LOOP), cube.crossedBefore);
  long mended = -1;
  ASSERT_EQ(yx_CutSpikesOfLoopsInBody(m_body, cube.reach, &mended), 0);
  EXPECT_EQ(mended, cube.mended);
  EXPECT_EQ(List(yx_GetLoopAllEdge, Get(yx_GetFaceFirstLoop, faces[0])).size(), cube.sidesAfter);
  EXPECT_EQ(AllBelow(m_body, YX_ALL_VERTEX).size(), cube.verticesAfter);
  for (const _YX_FACE* face : faces) EXPECT_TRUE(IsClosedChain(Get(yx_GetFaceFirstLoop, face)));
  for (const long item : {YX_CHECK_FREE_EDGE, YX_CHECK_OPEN_LOOP, YX_CHECK_EDGE_VERTEX_GAP}) {
    EXPECT_EQ(CountErrors(m_body, item), 0) << item;
  }
  if (cube.mended == 0) return;
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_CROSSED_LOOP), 0);
  const Shape mesh = Tessellated(faces, 0.01, 10);
  EXPECT_SOLID(mesh);
  // The corner 0.002 off the front's plane, which its edges now pass through, bulges it by up to a third of 0.2.
  EXPECT_NEAR(Volume(mesh), 1000, 0.1);
  EXPECT_NEAR(Area(mesh), 600, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Cubes, Spikes, testing::ValuesIn(kSpikedCubes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Links, SpikeCuttingRefusesABadHandleOrReach) {
  long mended = 0;
  EXPECT_EQ(yx_CutSpikesOfLoopsInBody(nullptr, 0.01, &mended), 1);
  EXPECT_EQ(yx_CutSpikesOfLoopsInBody(m_body, 0, &mended), 2);
  EXPECT_EQ(yx_CutSpikesOfLoopsInBody(m_body, std::nan(""), &mended), 2);
}

// Three faces of a plane, the first of which runs out to a corner and back along a line that ends just past the edge
// out, where a cut would leave its loop open.
struct UncutSpike {
  const char* name;
  Faces (*make)();
};

// Round a circle of one vertex and back from it along a line that ends near its end: both halves of the split circle
// would meet the tip.
Faces SpikeAlongAClosedEdge() {
  _YX_EDGE* circle = NewCircle({}, 5);
  _YX_VERTEX* tip = Get(yx_GetEdgeStartVertex, circle);
  _YX_VERTEX* end = NewVertex({5.002 * std::cos(0.1), -5.002 * std::sin(0.1), 0});
  _YX_VERTEX* centre = NewVertex({});
  _YX_VERTEX* beyond = NewVertex({7, -1, 0});
  _YX_EDGE* back = NewLine(tip, end);
  const _nf_surf plane = PlaneThrough({}, {1, 0, 0}, {0, 1, 0});
  return {NewFace(plane, {{{circle}, {back}, {NewLine(end, centre)}, {NewLine(centre, tip)}}}),
          NewFace(plane, {{{circle, YX_DIR_AGAINST}}}),
          NewFace(plane, {{{back, YX_DIR_AGAINST}, {NewLine(tip, beyond)}, {NewLine(beyond, end)}}})};
}

// Along a collapsed edge at the tip between the two: it would be left there, away from the rest of the loop.
Faces SpikeAroundACollapsedEdge() {
  _YX_VERTEX* start = NewVertex({});
  _YX_VERTEX* tip = NewVertex({10, 0, 0});
  _YX_VERTEX* end = NewVertex({6, -0.002, 0});
  _YX_VERTEX* above = NewVertex({5, 5, 0});
  _YX_VERTEX* below = NewVertex({5, -5, 0});
  _YX_VERTEX* beyond = NewVertex({8, -3, 0});
  _YX_EDGE* out = NewLine(start, tip);
  _YX_EDGE* back = NewLine(tip, end);
  _YX_EDGE* collapsed = NewEdge(nurbs::Line({10, 0, 0}, {10, 0, 0}), tip, tip);
  const _nf_surf plane = PlaneThrough({}, {1, 0, 0}, {0, 1, 0});
  return {NewFace(plane, {{{out}, {collapsed}, {back}, {NewLine(end, above)}, {NewLine(above, start)}}}),
          NewFace(plane, {{{out, YX_DIR_AGAINST}, {NewLine(start, below)}, {NewLine(below, tip)}}}),
          NewFace(plane, {{{back, YX_DIR_AGAINST}, {NewLine(tip, beyond)}, {NewLine(beyond, end)}}})};
}

const UncutSpike kUncutSpikes[] = {
    {"AlongAClosedEdge", SpikeAlongAClosedEdge},
    {"AroundACollapsedEdge", SpikeAroundACollapsedEdge},
};

class UncutSpikes : public BrepTest, public testing::WithParamInterface<UncutSpike> {};

TEST_P(UncutSpikes, ASpikeThatACutWouldLeaveOpenIsLeft) {
  const Faces faces = GetParam().make();
  ASSERT_EQ(CountErrors(m_body, YX_CHECK_CROSSED_LOOP), 1);
  long mended = -1;
  ASSERT_EQ(yx_CutSpikesOfLoopsInBody(m_body, 0.01, &mended), 0);
  EXPECT_EQ(mended, 0);
  for (const _YX_FACE* face : faces) EXPECT_TRUE(IsClosedChain(Get(yx_GetFaceFirstLoop, face)));
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_OPEN_LOOP), 0);
}

INSTANTIATE_TEST_SUITE_P(Planes, UncutSpikes, testing::ValuesIn(kUncutSpikes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Links, TemporaryLoopOrdersAndOrientsEdges) {
  Edges ring = EdgesOf(NewPolygon({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}}));
  const struct {
    std::vector<int> given, expected;
    long closed;
  } cases[] = {
      {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, 1},
      {{2, 1, 0, 4, 3}, {2, 1, 0, 4, 3}, 1},
      {{0, 2, 4, 1, 3}, {0, 1, 2, 3, 4}, 1},
      {{1, 3, 0, 2}, {0, 1, 2, 3}, 0},
      {{0, 2, 3}, {0, 2, 3}, 0},
  };
  for (const auto& [given, expected, closed] : cases) {
    const auto pick = [&](const std::vector<int>& numbers) {
      Edges edges;
      for (const int number : numbers) edges.push_back(ring[number]);
      return edges;
    };
    long flag = -1;
    _YX_LOOP* loop = TemporaryLoop(pick(given), &flag);
    EXPECT_EQ(List(yx_GetLoopAllEdge, loop), pick(expected));
    EXPECT_EQ(flag, closed);
    EXPECT_EQ(IsClosedChain(loop), closed == 1);
    EXPECT_EQ(List(yx_GetAllIsoEdge, m_body).size(), ring.size() - given.size());
    EXPECT_TRUE(List(yx_GetEdgeAllFace, ring[0]).empty());
    EXPECT_EQ(yx_dellop(1, loop), 0);
  }
  EXPECT_EQ(List(yx_GetAllIsoEdge, m_body), ring);
}

TEST_F(Links, DeletionsTakeAlongOnlyWhatTheySay) {
  const Faces faces = BoxBody({1, 1, 1});
  const auto counts = [&] {
    return std::pair(AllBelow(m_body, YX_ALL_EDGE).size(), AllBelow(m_body, YX_ALL_VERTEX).size());
  };
  const Edges top = List(yx_CollectAllEdgeInFace, faces[1]);
  _YX_LOOP* keeper = TemporaryLoop({top[0]});

  ASSERT_EQ(yx_delfac(0, faces[0]), 0);
  EXPECT_EQ(counts(), std::pair(12ul, 8ul));
  for (std::size_t i = 1; i < faces.size(); ++i) ASSERT_EQ(yx_dlfcal(0, faces[i]), 0);
  EXPECT_EQ(counts(), std::pair(1ul, 2ul));

  const long index = Get(yx_getidx, top[0]);
  ASSERT_EQ(yx_dlegal(top[0]), 0);
  EXPECT_EQ(counts(), std::pair(0ul, 0ul));
  EXPECT_TRUE(List(yx_GetLoopAllUVc, keeper).empty());

  _YX_EDGE* found = top[0];
  EXPECT_EQ(yx_ckegid(index, &found), 0);
  EXPECT_EQ(found, nullptr);
  _YX_EDGE* later = NewCircle({}, 1);
  EXPECT_EQ(Get(yx_getidx, later), 13);
  EXPECT_EQ(yx_deledg(&later), 0);
  EXPECT_EQ(later, nullptr);
  EXPECT_EQ(counts(), std::pair(0ul, 1ul));
}

TEST_F(Links, SetsOfFacesHaveGroupsNeighboursAndBorders) {
  const Faces box = BoxBody({4, 4, 1}, 1);
  const Faces chosen = {box[1], box[2], CylinderBody(1, 1)[1], box[3]};

  long count = 0;
  KernelArray<long> sizes;
  _YX_FACE*** groups = nullptr;
  ASSERT_EQ(yx_ClassifyFacesIntoConnectedFaces(4, chosen.data(), &count, sizes.out(), &groups), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(Faces(groups[0], groups[0] + sizes[0]), (Faces{box[1], box[2], box[3]}));

  KernelArray<long> lengths;
  _YX_EDGE*** loops = nullptr;
  ASSERT_EQ(yx_GetBoundayLoopsOfConnectedFaces(sizes[0], groups[0], &count, lengths.out(), &loops), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(std::pair(lengths[0], lengths[1]), std::pair(6L, 1L));
  const Edges border(loops[0], loops[0] + lengths[0]);
  EXPECT_EQ(List(yx_GetLoopAllEdge, TemporaryLoop(border)), border);
  tbx::TbzFreeDoubleArray(2, &groups);
  tbx::TbzFreeDoubleArray(2, &loops);

  ASSERT_EQ(yx_GetFacesAllConnectedFaces(1, &box[1], 1, &count, nullptr), 0);
  EXPECT_EQ(count, 5);
}

TEST_F(Links, AnEdgeGivesItsUseInEachOfItsFacesAndNoneInAnother) {
  const Faces box = BoxBody({1, 1, 1});
  for (_YX_EDGE* edge : List(yx_CollectAllEdgeInFace, box[0])) {
    for (_YX_FACE* face : box) {
      _YX_UVC* use = nullptr;
      ASSERT_EQ(yx_GetEdgeUvcCorresponding2Face(edge, face, &use), 0);
      const Faces around = List(yx_GetEdgeAllFace, edge);
      if (std::ranges::find(around, face) == around.end()) {
        EXPECT_EQ(use, nullptr);
        continue;
      }
      ASSERT_NE(use, nullptr);
      EXPECT_EQ(Get(yx_GetUvcFace, use), face);
      EXPECT_EQ(Get(yx_GetUvcEdge, use), edge);
    }
  }
  _YX_UVC* use = nullptr;
  EXPECT_NE(yx_GetEdgeUvcCorresponding2Face(nullptr, box[0], &use), 0);
}

TEST_F(Links, FreeEdgesOfFacesAreThoseOfOneFaceInTheBody) {
  Faces box = BoxBody({1, 2, 3});
  const auto freeEdges = [](const Faces& faces) {
    KernelArray<_YX_EDGE*> edges;
    EXPECT_EQ(yx_CollectAllFreeEdgeInFaces2(std::ssize(faces), faces.data(), 1, 1, edges.countOut(), edges.out()), 0);
    return Edges(edges.begin(), edges.end());
  };
  EXPECT_TRUE(freeEdges(box).empty());
  const Edges rim = List(yx_CollectAllEdgeInFace, box[1]);
  ASSERT_EQ(yx_delfac(0, box[1]), 0);
  box.erase(box.begin() + 1);
  EXPECT_EQ(freeEdges(box).size(), 4u);
  for (_YX_EDGE* edge : freeEdges(box)) EXPECT_NE(std::ranges::find(rim, edge), rim.end());
  EXPECT_TRUE(freeEdges({box[0]}).empty());
  // A loop without a face does not hold an edge.
  ASSERT_NE(TemporaryLoop(rim), nullptr);
  EXPECT_EQ(freeEdges(box).size(), 4u);
  EXPECT_NE(yx_CollectAllFreeEdgeInFaces2(1, nullptr, 1, 1, nullptr, nullptr), 0);
}

TEST_F(Links, CopiesShareWhatTheirOriginalsShareAndLeaveTheBodyAsItWas) {
  const Faces faces = CylinderBody(2, 3);
  _YX_BODY* temporary = nullptr;
  ASSERT_EQ(yx_CreateGroup(-1, 0, 0, "TempBody", &temporary), 0);
  _tag_mapping_array mapping;
  ASSERT_EQ(yx_InitMappingArray(&mapping), 0);
  for (_YX_FACE* face : faces) ASSERT_EQ(yx_CopyFace(face, nullptr, 0, 0, &mapping, nullptr), 0);
  yx_FreeMappingArray(&mapping);

  const Faces copies = List(yx_GetAllFaceInBody, temporary);
  EXPECT_EQ(List(yx_GetAllEdgeInBody, temporary).size(), 3u);
  EXPECT_SOLID(Tessellated(copies, 0.05, 20));
  _YX_BODY* common = nullptr;
  EXPECT_NE(yx_GetElementCommonBody(2, std::array{faces[0], copies[0]}.data(), &common), 0);

  ASSERT_EQ(yx_DeleteBody(&temporary), 0);
  EXPECT_FALSE(copies[0]->IsValid());
  ASSERT_EQ(yx_GetCurrentBody(&common), 0);
  EXPECT_EQ(common, m_body);
  EXPECT_SOLID(Tessellated(faces, 0.05, 20));
}

TEST_F(Links, AMovedBodyKeepsItsShapesAndItsCurvesInTheParameterPlane) {
  const Faces faces = CylinderBody(2, 3);
  for (_YX_FACE* face : faces) ASSERT_EQ(yx_CreateUVCurveOnFace(kKernelTolerances.data(), 1e-6, face), 0);
  const Shape before = Tessellated(faces, 0.05, 20);
  const auto corners = [&] {
    std::vector<Vec3> points;
    for (void* vertex : AllBelow(m_body, YX_ALL_VERTEX)) points.push_back(PointOf(static_cast<_YX_VERTEX*>(vertex)));
    return points;
  };
  const auto kinds = [&] {
    std::vector<int> types;
    for (_YX_FACE* face : faces) {
      _nf_surf* surface = nullptr;
      int type = -1;
      EXPECT_EQ(yx_GetFaceSurfGeometryPtr(face, &surface), 0);
      EXPECT_EQ(yc_GetNbfType(surface, &type), 0);
      types.push_back(type);
    }
    return types;
  };
  const auto uvStatuses = [&] {
    std::vector<long> statuses;
    for (void* loop : AllBelow(m_body, YX_ALL_LOOP)) {
      for (void* use : AllBelow(loop, YX_ALL_LOOP_UVC)) {
        long status = -1;
        EXPECT_EQ(yx_GetUvcGeomStatus(static_cast<_YX_UVC*>(use), &status), 0);
        statuses.push_back(status);
      }
    }
    return statuses;
  };
  const std::vector<Vec3> cornersBefore = corners();
  const std::vector<int> kindsBefore = kinds();
  const std::vector<long> statusesBefore = uvStatuses();
  ASSERT_FALSE(statusesBefore.empty());
  EXPECT_TRUE(std::ranges::none_of(statusesBefore, [](long status) { return status == YX_UV_NONE; }));

  const Vec3 offset{1000, -20, 5};
  ASSERT_EQ(yx_MoveBody(m_body, offset), 0);
  const std::vector<Vec3> cornersAfter = corners();
  ASSERT_EQ(cornersAfter.size(), cornersBefore.size());
  for (std::size_t k = 0; k < cornersBefore.size(); ++k) EXPECT_EQ(cornersAfter[k], cornersBefore[k] + offset);
  EXPECT_EQ(kinds(), kindsBefore);
  EXPECT_EQ(uvStatuses(), statusesBefore);
  const Shape after = Tessellated(faces, 0.05, 20);
  EXPECT_SOLID(after);
  EXPECT_NEAR(Volume(after), Volume(before), 1e-9 * Volume(before));
  EXPECT_LT(Distances(after, Moved(before, offset)).max, 1e-9);

  EXPECT_EQ(yx_MoveBody(nullptr, offset), 1);
  EXPECT_EQ(yx_MoveBody(m_body, Vec3{std::nan(""), 0, 0}), 4);
  EXPECT_EQ(corners(), cornersAfter);
  // Each point stays finite, but a control point's coordinates no longer sum to a finite number: the curves refuse
  // it, and the vertices, which would have taken it, must not have moved either.
  EXPECT_EQ(yx_MoveBody(m_body, Vec3{1e308, 1e308, 0}), 4);
  EXPECT_EQ(corners(), cornersAfter);
  EXPECT_LT(Distances(Tessellated(faces, 0.05, 20), after).max, 1e-12);
}

TEST_F(Links, ElementsNeedNoBodyAndTraversalMakesEachBodyCurrent) {
  yx_DeleteBody(&m_body);
  NewPolygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  ASSERT_EQ(yx_addbdy(1, -1, -1, &m_body), 0);
  EXPECT_NE(yx_addbdy(1, -1, -1, nullptr), 0);
  NewCircle({}, 1);

  std::vector<long> largestIndices;
  const auto record = [](void*, void* data) {
    return yx_mxegid(&static_cast<std::vector<long>*>(data)->emplace_back());
  };
  EXPECT_EQ(yx_DoForAllWithData(yx_GetModel(), YX_ALL_BODY, record, 1, &largestIndices), 0);
  EXPECT_EQ(largestIndices, (std::vector<long>{3, 1}));
  EXPECT_EQ(yx_DoForAll(
                yx_GetModel(), YX_ALL_BODY, [](void*) { return -7L; }, 0),
            -7);
  EXPECT_EQ(Get(yx_GetElementBody, NewVertex({})), m_body);

  // The first call deletes all edges, and so it is the only one.
  const auto deleteAll = [](void*) {
    const Elements edges = AllBelow(yx_GetModel(), YX_ALL_EDGE);
    for (void* edge : edges) yx_dlegal(static_cast<_YX_EDGE*>(edge));
    return edges.empty() ? 1L : 0L;
  };
  EXPECT_EQ(yx_DoForAll(yx_GetModel(), YX_ALL_EDGE, deleteAll, 0), 0);
}

TEST_F(Links, WireFrameCleaningMergesDropsAndJoins) {
  const auto loose = [](const Vec3& from, const Vec3& to) { return NewEdge(nurbs::Line(from, to), nullptr, nullptr); };
  BoxBody({1, 1, 1});
  _YX_EDGE* first = loose({0, 0, 0}, {1, 0, 0});
  _YX_EDGE* second = loose({2, 0.01, 0}, {1.004, 0, 0});
  _YX_EDGE* roundTheCorner = loose({2, 0.01, 0}, {2, 1, 0});
  loose({2, 1, 0}, {2, 0.01, 0});
  loose({2, 1, 0}, {2, 1.001, 0});
  _YX_ATTR* group = nullptr;
  ASSERT_EQ(yx_CreateBodyGroup(1, &second, "Second", &group), 0);

  YxWfcOption option;
  ASSERT_EQ(yx_InitializeWfcOption(8, &option), 0);
  option.word[3] = option.word[5] = option.word[7] = 0;
  ASSERT_EQ(yx_CleanWireFrameInModel(0.01, &option), 0);
  ASSERT_EQ(List(yx_GetAllIsoEdge, m_body), (Edges{first, second, roundTheCorner}));
  EXPECT_EQ(AllBelow(m_body, YX_ALL_VERTEX).size(), 8u + 4u);

  _YX_EDGE* joined = nullptr;
  EXPECT_NE(yx_ConnectTangentIsolatedEdges(Get(yx_GetEdgeStartVertex, second), 2, &joined), 0);
  ASSERT_EQ(yx_SetModelTolerance(yx_GetModel(), YX_MODEL_TOL_TANGENT_ANGLE, 0.1), 0);
  EXPECT_NE(yx_ConnectTangentIsolatedEdges(Get(yx_GetEdgeEndVertex, first), 2, &joined), 0);
  ASSERT_EQ(yx_SetModelTolerance(yx_GetModel(), YX_MODEL_TOL_TANGENT_ANGLE, 1), 0);
  ASSERT_EQ(yx_ConnectTangentIsolatedEdges(Get(yx_GetEdgeEndVertex, first), 2, &joined), 0);
  EXPECT_EQ(List(yx_GetAllIsoEdge, m_body), (Edges{roundTheCorner, joined}));
  EXPECT_EQ(MembersOf(group), Elements{joined});
  EXPECT_NEAR(Get(yx_clcvln, Get(yx_GetEdgeCurve, joined)), 2, 1e-3);
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_EDGE_VERTEX_GAP), 0);
}

TEST_F(Links, NotesKeepTheirPartsAndProjectOntoTheirPlane) {
  _YX_FACE* face = SphereBody(1)[0];
  _YX_ATTR *note = nullptr, *plane = nullptr, *text = nullptr;
  ASSERT_EQ(w3_CreateAnnotation(W3_NOTE, m_body, &note), 0);
  ASSERT_EQ(w3_CreateAnnotation(W3_REF_PLANE, m_body, &plane), 0);
  ASSERT_EQ(w3_CreateAnnotation(W3_TEXT, m_body, &text), 0);
  _W3_ELEMENT* related = nullptr;
  ASSERT_EQ(w3_GetElementFromBrepElement(face, 1, &related), 0);
  EXPECT_EQ(w3_SetAnnRelElem3(note, &related, 1), 0);
  EXPECT_EQ(w3_SetTextString(text, "Region 3"), 0);
  EXPECT_NE(w3_SetNoteLabelText(note, plane), 0);
  EXPECT_EQ(w3_SetNoteLabelText(note, text), 0);
  EXPECT_EQ(w3_GetAnnotation(w3_GetAnnotation(note)->label)->text, "Region 3");
  EXPECT_EQ(MembersOf(note), Elements{face});

  std::array<double, 16> matrix;
  EXPECT_EQ(w3_SetRefPlaneOrigin(plane, Vec3{1, 2, 3}), 0);
  ASSERT_EQ(w3_GetProjectionMatrixOntoRefPlane(plane, matrix.data()), 0);
  EXPECT_EQ(matrix, (std::array<double, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1}));
}

TEST(Colors, IdsSpanTheirRangeAndComeBack) {
  const std::int32_t white[] = {100, 100, 100, 100}, pink[] = {94, 50, 49, 100};
  std::array<std::int32_t, 3> rgb;
  EXPECT_EQ(ConvertRgbToId(white), 1030400);
  ASSERT_EQ(ConvertIdToRgb(ConvertRgbToId(pink), rgb.data()), 0);
  EXPECT_EQ(rgb, (std::array{94, 50, 49}));
  for (const long id : {-1L, 13L, 99L, 1030401L}) EXPECT_NE(ConvertIdToRgb(id, rgb.data()), 0);
}

/// Passes for a handle of any type.
struct Bad {
  void* handle;
  template <class Handle>
  operator Handle*() const {
    return static_cast<Handle*>(handle);
  }
};

TEST_F(Links, NullDeadAndWrongHandlesAreRefusedAndChangeNothing) {
  const Faces faces = CylinderBody(1, 1);
  _YX_EDGE* edge = List(yx_GetAllEdgeInBody, m_body)[0];
  _YX_VERTEX* vertex = Get(yx_GetEdgeStartVertex, edge);
  _YX_LOOP* loop = Get(yx_GetFaceFirstLoop, faces[0]);
  const _nw_curv line = nurbs::Line({}, {1, 0, 0});
  const _nf_surf plane = PlaneThrough({}, {1, 0, 0}, {0, 1, 0});
  const double uv[] = {0.5, 0.5};
  long number = 0;
  double real = 0;

  const std::vector<std::function<long(Bad)>> calls = {
      [&](Bad bad) { return yx_SetCurrentBody(bad); },
      [&](Bad bad) { return yx_GetAllEdgeInBody(bad, &number, nullptr); },
      [&](Bad bad) { return yx_ClearBodyAllElements(bad); },
      [&](Bad bad) { return yx_GetVertexGeometry(bad, Vec3{}.data()); },
      [&](Bad bad) { return yx_GetEdgeVertices(bad, nullptr, nullptr); },
      [&](Bad bad) { return yx_clcvln(bad, &real); },
      [&](Bad bad) { return yx_creedg(-1, bad, nullptr); },
      [&](Bad bad) { return yx_AttachVertexToEdge(bad, vertex, vertex); },
      [&](Bad bad) { return yx_addfac2(nullptr, bad, -1, 0, 0, 1, 1, 0, 0, nullptr); },
      [&](Bad bad) { return yx_adduv2(nullptr, bad, 0, 1, -1, -1, -1, -1, nullptr, nullptr, nullptr); },
      [&](Bad bad) { return yx_atlpuv2(loop, bad); },
      [&](Bad bad) {
        return yx_CreateTemporaryLoop(2, Edges{edge, bad}.data(), &loop);
      },
      [&](Bad bad) { return yx_CopyFace(bad, nullptr, 0, 0, nullptr, nullptr); },
      [&](Bad bad) { return yx_ReplaceEdgeGeometry(bad, &line); },
      [&](Bad bad) { return yx_ReplaceFaceBaseSurface(bad, &plane); },
      [&](Bad bad) { return yx_Break1EdgeTo2_2(bad, 0.5, 0.01, nullptr, nullptr); },
      [&](Bad bad) { return yx_mrgvtx(bad, &vertex); },
      [&](Bad bad) { return yx_dlegal(bad); },
      [&](Bad bad) { return yx_dellop(1, bad); },
      [&](Bad bad) { return yx_dlfcal(0, bad); },
      [&](Bad bad) { return yx_AttachAttribute(edge, bad); },
      [&](Bad bad) { return yx_cllpar(2, bad, &real); },
      [&](Bad bad) { return yx_CheckLoopIncludeUVPnt2(uv, bad, &number, nullptr, nullptr); },
      [&](Bad bad) { return yx_AlignLoopAndSurfaceDirection(bad, 2); },
      [&](Bad bad) { return yx_ConnectTangentIsolatedEdges(bad, 2, nullptr); },
      [&](Bad bad) { return ck_CheckBody(bad); },
      [&](Bad bad) { return sp_PresumeFaceToBeFillet(bad, 0.2, 20, 15, &number); },
      [&](Bad bad) { return w3_SetAnnType(bad, 2); },
  };
  _YX_EDGE* dead = NewLine(vertex, vertex);
  ASSERT_EQ(yx_dlegal(dead), 0);
  const Shape before = Tessellated(faces, 0.05, 20);
  for (void* handle : Elements{nullptr, dead, yx_GetModel()}) {
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_GT(calls[i]({handle}), 0) << "call " << i;
  }

  const Vec3 nowhere = {0, NAN, 0};
  const double fallingKnots[] = {0, 1, 0, 1}, points[] = {0, 0, 0, 1, 1, 1, 0, 1};
  EXPECT_GT(yx_addvtx(-1, 0, 1, 1, 0, 0, nowhere, nullptr), 0);
  EXPECT_GT(yx_ReplaceVertexGeometry(vertex, nowhere), 0);
  EXPECT_GT(yx_ReplaceEdgeGeometry(edge, nullptr), 0);
  EXPECT_GT(yx_Break1EdgeTo2_2(edge, NAN, 0.01, nullptr, nullptr), 0);
  EXPECT_GT(yx_adduv2(nullptr, edge, 0, 1, -1, 4, 2, 2, fallingKnots, points, nullptr), 0);
  EXPECT_GT(yx_AddEdge(1, 0, 1, 1, 0, 0, 2, 1, 0, 0, 0, -1, -1, -1, nullptr, nullptr, &line, nullptr), 0);
  const double lostTolerances[] = {1e-5, 1e-12, NAN};
  EXPECT_GT(yx_RemoveSmallPatch2(lostTolerances, Get(yx_GetFaceTSur, faces[0]), 1, nullptr), 0);

  EXPECT_EQ(AllBelow(m_body, YX_ALL_EDGE_UVC).size(), 6u);
  EXPECT_EQ(Tessellated(faces, 0.05, 20).points, before.points);
}

/// Every link must be answered by one that leads back, and none may lead to a deleted element.
void ExpectConsistentLinks() {
  const auto has = [](const auto& list, const void* element) { return std::ranges::count(list, element) > 0; };
  for (void* element : AllBelow(yx_GetModel(), YX_ALL_EDGE)) {
    const auto* edge = static_cast<_YX_EDGE*>(element);
    for (const _YX_VERTEX* end : {Get(yx_GetEdgeStartVertex, edge), Get(yx_GetEdgeEndVertex, edge)}) {
      ASSERT_TRUE(!end || has(List(yx_GetVertexAllEdge, end), edge));
    }
    for (const _YX_FACE* face : List(yx_GetEdgeAllFace, edge))
      ASSERT_TRUE(has(List(yx_CollectAllEdgeInFace, face), edge));
  }
  for (void* vertex : AllBelow(yx_GetModel(), YX_ALL_VERTEX)) {
    for (const _YX_EDGE* edge : List(yx_GetVertexAllEdge, static_cast<_YX_VERTEX*>(vertex))) {
      ASSERT_TRUE(has(AllBelow(edge, YX_ALL_VERTEX), vertex));
    }
  }
  for (void* loop : AllBelow(yx_GetModel(), YX_ALL_LOOP)) {
    for (const _YX_UVC* use : List(yx_GetLoopAllUVc, static_cast<_YX_LOOP*>(loop))) {
      ASSERT_TRUE(has(List(yx_GetEdgeAllUvc, Get(yx_GetUvcEdge, use)), use));
    }
  }
}

TEST_F(Links, RandomEditsInAnyOrderKeepTheLinksConsistent) {
  Random random(5);
  std::map<long, Elements> everSeen;
  std::vector<_YX_ATTR*> groups = {nullptr};
  _YX_SHELL* shell = nullptr;

  // Picks mostly among recent handles, so that live and deleted ones both come up, from any body.
  const auto any = [&](long kind) -> void* {
    const Elements& seen = everSeen[kind];
    return seen.empty() ? nullptr : seen[seen.size() - 1 - random.Index(std::min<std::size_t>(seen.size(), 40))];
  };
  const auto vertex = [&] { return static_cast<_YX_VERTEX*>(any(YX_ALL_VERTEX)); };
  const auto edge = [&] { return static_cast<_YX_EDGE*>(any(YX_ALL_EDGE)); };
  const auto loop = [&] { return static_cast<_YX_LOOP*>(any(YX_ALL_LOOP)); };
  const auto face = [&] { return static_cast<_YX_FACE*>(any(YX_ALL_FACE)); };
  const auto body = [&] { return static_cast<_YX_BODY*>(any(YX_ALL_BODY)); };
  const auto group = [&] { return groups[groups.size() - 1 - random.Index(std::min<std::size_t>(groups.size(), 5))]; };
  const auto passing = [](auto handle, long (*call)(decltype(handle)*)) { call(&handle); };
  const auto freeLists = [](long count, long* sizes, auto lists) {
    tbx::TbzFreeDoubleArray(count, &lists);
    tbx::TbzFreeMemory(&sizes);
  };
  const ScratchFolder folder;

  const std::vector<std::function<void()>> edits = {
      [&] { yx_Break1EdgeTo2_2(edge(), random.Uniform(), 0.01, nullptr, nullptr); },
      [&] {
        _YX_VERTEX* other = vertex();
        yx_mrgvtx(vertex(), &other);
      },
      [&] { yx_AttachVertexToEdge(edge(), vertex(), nullptr); },
      [&] { yx_atlpuv2(loop(), static_cast<_YX_UVC*>(any(YX_ALL_EDGE_UVC))); },
      [&] { yx_adduv2(nullptr, edge(), 0, -1, -1, -1, -1, -1, nullptr, nullptr, nullptr); },
      [&] { yx_ReverseLoop(loop()); },
      [&] {
        _YX_LOOP* made = nullptr;
        yx_CreateTemporaryLoop(2, Edges{edge(), edge()}.data(), &made);
      },
      [&] { yx_CopyFace(face(), shell, 0, 0, nullptr, nullptr); },
      [&] { yx_addtfc(face(), shell, -1, nullptr); },
      [&] {
        yx_CreateBodyGroup(3, Elements{edge(), face(), vertex()}.data(), "Group", &groups.emplace_back());
      },
      [&] { yx_AttachAttribute(random.Index(2) ? any(YX_ALL_EDGE) : group(), group()); },
      [&] { yx_AlignLoopAndSurfaceDirection(face(), 2); },
      [&] { Tessellated({face()}, 0.1, 30); },
      [&] { yx_ConnectTangentIsolatedEdges(vertex(), 2, nullptr); },
      [&] { yx_SetCurrentBody(body()); },
      [&] { passing(group(), yx_delatr); },
      [&] { passing(vertex(), yx_delvtx); },
      [&] { passing(edge(), yx_deledg); },
      [&] { yx_dlegal(edge()); },
      [&] { yx_dellop(1, loop()); },
      [&] { yx_delfac(0, face()); },
      [&] { yx_dlfcal(0, face()); },
      // Reading, tracing, copying, checking and writing must cope with whatever state the edits left.
      [&] { yx_CreateUVCurveOnFace(kKernelTolerances.data(), 1e-4, face()); },
      [&] { yx_ClassifyLoopsInFace(face(), nullptr, nullptr); },
      [&] { yx_SetFaceFirstLoop(face(), loop()); },
      [&] {
        const _nw_curv line = nurbs::Line({}, random.InCube(3));
        yx_ReplaceEdgeGeometry(edge(), &line);
      },
      [&] {
        const _nf_surf plane = PlaneThrough(random.InCube(1), {1, 0, 0}, {0, 1, 0}, 5);
        yx_ReplaceFaceBaseSurface(face(), &plane);
      },
      [&] { yx_ReplaceVertexGeometry(vertex(), random.InCube(3)); },
      [&] {
        _tag_mapping_array mapping;
        yx_InitMappingArray(&mapping);
        for (int copies = 0; copies < 2; ++copies) yx_CopyFace(face(), nullptr, 0, 0, &mapping, nullptr);
        yx_FreeMappingArray(&mapping);
      },
      [&] {
        const Faces faces = {face(), face(), face()};
        long count = 0, *sizes = nullptr;
        _YX_EDGE*** loops = nullptr;
        if (yx_GetBoundayLoopsOfConnectedFaces(3, faces.data(), &count, &sizes, &loops) == 0)
          freeLists(count, sizes, loops);
      },
      [&] {
        const Faces faces = {face(), face()};
        long count = 0, *sizes = nullptr;
        _YX_FACE*** groups = nullptr;
        if (yx_ClassifyFacesIntoConnectedFaces(2, faces.data(), &count, &sizes, &groups) == 0)
          freeLists(count, sizes, groups);
      },
      [&] {
        YxWfcOption option;
        yx_InitializeWfcOption(8, &option);
        yx_CleanWireFrameInModel(0.05, &option);
      },
      [&] {
        for (const long item : {YX_CHECK_FREE_EDGE, YX_CHECK_OPEN_LOOP, YX_CHECK_EDGE_SURFACE_GAP})
          ck_SetCheckSwitch(item, 1);
        ck_CheckBody(body());
      },
      [&] {
        const Elements written = {body(), face(), edge(), vertex()};
        yx_WriteEntitiesToWNF(std::ssize(written), written.data(), (folder / "part.wnf").c_str());
      },
      [&] {
        long found = 0;
        sp_PresumeFaceToBeFillet(face(), 0.2, 20, 15, &found);
      },
  };

  for (int round = 0; round < 40; ++round) {
    _YX_VOLUME* volume = nullptr;
    ASSERT_EQ(yx_addbdy(-1, -1, -1, &m_body), 0);
    ASSERT_EQ(yx_addvol2(m_body, -1, 0, 1, 1, -1, -1, -1, "Vol", &volume), 0);
    ASSERT_EQ(yx_addshl2(volume, -1, 1, &shell), 0);
    round % 2 ? BoxBody({3, 3, 1}, 1) : SphereBody(2, true);
    ConeBody(1, 2);
    for (int step = 0; step < 60; ++step) {
      for (const long kind : {YX_ALL_BODY, YX_ALL_VERTEX, YX_ALL_EDGE, YX_ALL_EDGE_UVC, YX_ALL_LOOP, YX_ALL_FACE}) {
        if (step % 10 == 0) everSeen[kind] = AllBelow(yx_GetModel(), kind);
      }
      edits[random.Index(edits.size())]();
    }
    if (everSeen[YX_ALL_BODY].size() > 2) passing(body(), yx_DeleteBody);
    ASSERT_NO_FATAL_FAILURE(ExpectConsistentLinks()) << "round " << round;
    for (const _YX_ATTR* kept : groups) {
      if (!kept || !kept->IsValid()) continue;
      for (void* member : MembersOf(kept)) ASSERT_TRUE(yx_HasAttribute(member, kept));
    }
  }
}

}  // namespace
}  // namespace mhtest
