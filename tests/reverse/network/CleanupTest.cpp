#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/ZarEdgeSequence.h"
#include "support/Environment.h"
#include "support/Meshes.h"
#include "support/Near.h"
#include "support/Network.h"
#include "support/PlateNetwork.h"

using namespace mhtest;

namespace {

/// A 4 by 4 plate of unit cells.
class Cleanup : public PlateNetwork {
 protected:
  Cleanup() : PlateNetwork(4) {}
};

TEST_F(Cleanup, AClosedFreeBorderIsSplitAtItsMiddleOnANewDividedVertex) {
  MhwReverseData::BorderEdge border;
  border.SetID(0);
  border.SetSharpEdge(false);
  border.SetOneBoundraryEdgeID(0);
  m_model.ModifyBorderEdgeArray().push_back(border);
  std::vector<std::pair<int, int>> rim;
  for (int k = 0; k < 4; ++k) rim.emplace_back(k, 0);
  for (int k = 0; k < 4; ++k) rim.emplace_back(4, k);
  for (int k = 4; k > 0; --k) rim.emplace_back(k, 4);
  for (int k = 4; k >= 0; --k) rim.emplace_back(0, k);
  const long corner = m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_BorderEdge);
  ASSERT_EQ(Create(Through(rim), BoundaryEdge::Border, kNoRegions, kNoIds, corner, corner), 0);
  EXPECT_NETWORK_SOUND(m_model);
  ASSERT_EQ(KernelCount(YX_ALL_EDGE), 1U);

  ASSERT_EQ(MhwReverseUtil::DivideClosedBoundaryEdge(m_tolerances.data(), m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  ASSERT_EQ(LiveEdges(), (std::vector<long>{1, 2}));
  EXPECT_EQ(KernelCount(YX_ALL_EDGE), 2U);
  const long middle = EndOf(1);
  EXPECT_EQ(StartOf(1), corner);
  EXPECT_EQ(StartOf(2), middle);
  EXPECT_EQ(EndOf(2), corner);
  EXPECT_EQ(m_model.GetBoundaryVertex(static_cast<int>(middle)).GetType(), RvBoundaryVertex::Type_Divided);
  EXPECT_TRUE(IsNear(m_model.GetBoundaryVertex(static_cast<int>(middle)).GetPolyPnt().point(), Vec3{4, 4, 0}, 1e-6));
  for (const long id : {1L, 2L}) {
    const BoundaryEdge& half = m_model.GetBoundaryEdge(static_cast<int>(id));
    EXPECT_EQ(half.GetType(), BoundaryEdge::Border);
    EXPECT_EQ(half.GetBorderEdgeID(), 0);
    EXPECT_NEAR(half.GetPolyline().length(), 8.0, 1e-6);
    EXPECT_EQ(half.GetZarEdgeArray().size(), 1U);
  }
  EXPECT_EQ(m_model.GetBorderEdgeArray()[0].GetBoundaryEdgeIDArray(), (std::vector<long>{1, 2}));

  // A second pass finds nothing closed.
  ASSERT_EQ(MhwReverseUtil::DivideClosedBoundaryEdge(m_tolerances.data(), m_model), 0);
  EXPECT_EQ(LiveEdges(), (std::vector<long>{1, 2}));
}

TEST_F(Cleanup, AClosedEdgeOfTwoKernelEdgesIsLeftWholeAndTheNextIsSplit) {
  const auto closed = [&](const std::vector<Point>& around) {
    const long corner = m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided);
    return Create(Through(around), BoundaryEdge::Rterminal, kNoRegions, kNoIds, corner, corner);
  };
  const long twoPieces = closed({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}});
  const long onePiece = closed({{3, 2}, {4, 2}, {4, 3}, {4, 4}, {3, 4}, {3, 3}, {3, 2}});
  ASSERT_GE(onePiece, 0);
  // The first is carried by the two pieces of its kernel edge, broken at its middle.
  const ZarEdgeDir held = Edge(twoPieces).GetZarEdgeArray().at(0);
  const _nw_curv* curve = Get(yx_GetEdgeGeometryPtr, held.GetEdge());
  _YX_EDGE* pieces[2] = {};
  ASSERT_EQ(yx_Break1EdgeTo2_2(held.GetEdge(), curve->range().middle(), 1e-6, &pieces[0], &pieces[1]), 0);
  const long dir = held.m_dir;
  m_model.ModifyBoundaryEdge(static_cast<int>(twoPieces))
      .SetZarEdgeArray(dir == YX_DIR_FORWARD ? std::vector<ZarEdgeDir>{{pieces[0], dir}, {pieces[1], dir}}
                                             : std::vector<ZarEdgeDir>{{pieces[1], dir}, {pieces[0], dir}});
  const std::size_t points = Edge(twoPieces).GetPolyline().size();

  const CapturedLog log;
  ASSERT_EQ(MhwReverseUtil::DivideClosedBoundaryEdge(m_tolerances.data(), m_model), 0);
  EXPECT_TRUE(log.Contains("not implemented"));
  EXPECT_TRUE(log.Contains("st_DivideBoundaryEdgeAtMidPnt"));
  EXPECT_NETWORK_SOUND(m_model);
  // The first stays as it was, the second is halved.
  const std::vector<long> live = LiveEdges();
  ASSERT_EQ(live.size(), 3U);
  EXPECT_EQ(live[0], twoPieces);
  EXPECT_EQ(StartOf(twoPieces), EndOf(twoPieces));
  EXPECT_EQ(Edge(twoPieces).GetPolyline().size(), points);
  EXPECT_EQ(Edge(twoPieces).GetZarEdgeArray().size(), 2U);
  EXPECT_TRUE(Edge(onePiece).IsInvalid());
  EXPECT_EQ(StartOf(live[1]), EndOf(live[2]));
  EXPECT_EQ(EndOf(live[1]), StartOf(live[2]));
  EXPECT_NEAR(LengthOf(live[1]) + LengthOf(live[2]), 6.0, 1e-6);
}

TEST_F(Cleanup, VerticesCloserThanTheToleranceMergeOncePerPairWithoutFollowingChains) {
  for (int i = 1; i <= 3; ++i) ASSERT_GE(Create(Through({{i, 1}, {i, 2}, {i, 3}})), 0);
  // The starts lie one apart, the first and the third two.
  const std::array<double, 3> loose = {1.5, m_tolerances[1], m_tolerances[2]};
  const long a = StartOf(0), b = StartOf(1), c = StartOf(2);
  ASSERT_EQ(MhwReverseUtil::MergeBoundaryVertexAll(loose.data(), m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_FALSE(m_model.GetBoundaryVertex(static_cast<int>(a)).IsInvalid());
  EXPECT_TRUE(m_model.GetBoundaryVertex(static_cast<int>(b)).IsInvalid());
  EXPECT_FALSE(m_model.GetBoundaryVertex(static_cast<int>(c)).IsInvalid());
  EXPECT_EQ(StartOf(1), a);
  EXPECT_EQ(m_model.GetBoundaryVertex(static_cast<int>(a)).GetAroundBoundaryEdgeIDList().size(), 2U);
  EXPECT_EQ(StartOf(2), c);

  // Within the kernel's tolerance nothing more is close.
  ASSERT_EQ(MhwReverseUtil::MergeBoundaryVertexAll(m_tolerances.data(), m_model), 0);
  EXPECT_FALSE(m_model.GetBoundaryVertex(static_cast<int>(c)).IsInvalid());
}

TEST_F(Cleanup, OnlyClosedEdgesWithoutLengthAreRemoved) {
  const auto bare = [&](long start, long end) {
    const long id = m_model.CreateBoundaryEdge(BoundaryEdge::Rterminal);
    BoundaryEdge& edge = m_model.ModifyBoundaryEdge(static_cast<int>(id));
    edge.SetPolyline(m_model, Through({{2, 2}, {2, 2}}));
    edge.SetConnectedBoundaryVertexID(0, start, m_model);
    edge.SetConnectedBoundaryVertexID(1, end, m_model);
    m_model.ModifyBoundaryVertex(static_cast<int>(start)).PushBackAroundBoundaryEdge(id);
    m_model.ModifyBoundaryVertex(static_cast<int>(end)).PushBackAroundBoundaryEdge(id);
    return id;
  };
  const long loop = m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided);
  const long first = m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided);
  const long second = m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided);
  const long closed = bare(loop, loop);
  const long open = bare(first, second);
  const long longer = Create(Through({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}));
  EXPECT_NETWORK_SOUND(m_model);

  ASSERT_EQ(MhwReverseUtil::RemoveLengthZeroBoundaryEdgeAll(m_tolerances.data(), m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_TRUE(m_model.GetBoundaryEdge(static_cast<int>(closed)).IsInvalid());
  EXPECT_TRUE(m_model.GetBoundaryVertex(static_cast<int>(loop)).IsInvalid());
  EXPECT_EQ(LiveEdges(), (std::vector<long>{open, longer}));
}

TEST_F(Cleanup, PathsFollowTheAroundListsAndTheShortestChainWins) {
  // A square of four edges counter-clockwise and a diagonal from its first corner to the third.
  std::vector<long> corners(4, -1);
  const std::vector<std::vector<std::pair<int, int>>> sides = {
      {{0, 0}, {2, 0}, {4, 0}}, {{4, 0}, {4, 2}, {4, 4}}, {{4, 4}, {2, 4}, {0, 4}}, {{0, 4}, {0, 2}, {0, 0}}};
  for (int side = 0; side < 4; ++side) {
    const long ends[2] = {corners[side], side == 3 ? corners[0] : -1};
    ASSERT_EQ(Create(Through(sides[side]), BoundaryEdge::Rterminal, kNoRegions, kNoIds, ends[0], ends[1]), side);
    corners[side] = StartOf(side);
    corners[(side + 1) % 4] = EndOf(side);
  }
  const long diagonal[2] = {corners[0], corners[2]};
  ASSERT_EQ(Create(Through({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}), BoundaryEdge::Rterminal, kNoRegions, kNoIds,
                   diagonal[0], diagonal[1]),
            4);
  EXPECT_NETWORK_SOUND(m_model);

  bool found = false;
  std::vector<long> path;
  std::vector<bool> forward;
  const long fromFirstToThird[2] = {corners[0], corners[2]};
  ASSERT_EQ(MhwReverseUtil::CalcPathConnectingTwoBoundaryVertex(m_model, fromFirstToThird, {0, 1, 2, 3, 4}, found, path,
                                                                forward),
            0);
  EXPECT_TRUE(found);
  EXPECT_EQ(path, std::vector<long>{4});
  EXPECT_EQ(forward, std::vector<bool>{true});

  const long fromThirdToFirst[2] = {corners[2], corners[0]};
  ASSERT_EQ(
      MhwReverseUtil::CalcPathConnectingTwoBoundaryVertex(m_model, fromThirdToFirst, {2, 3}, found, path, forward), 0);
  EXPECT_TRUE(found);
  EXPECT_EQ(path, (std::vector<long>{2, 3}));
  EXPECT_EQ(forward, (std::vector<bool>{true, true}));
  ASSERT_EQ(MhwReverseUtil::CalcPathConnectingTwoBoundaryVertex(m_model, fromFirstToThird, {3}, found, path, forward),
            0);
  EXPECT_FALSE(found);

  // Between edges: the same edge needs no permission; no edge is an error, and so is no vertex.
  std::vector<long> chain;
  const long same[2] = {1, 1};
  ASSERT_EQ(MhwReverseUtil::CalcPathConnectingTwoBoundaryEdge(m_model, same, {}, found, chain), 0);
  EXPECT_TRUE(found);
  EXPECT_EQ(chain, std::vector<long>{1});
  chain.clear();
  const long across[2] = {0, 2};
  ASSERT_EQ(MhwReverseUtil::CalcPathConnectingTwoBoundaryEdge(m_model, across, {1, 2}, found, chain), 0);
  EXPECT_EQ(chain, (std::vector<long>{0, 1, 2}));
  const long none[2] = {-1, 2};
  EXPECT_EQ(MhwReverseUtil::CalcPathConnectingTwoBoundaryEdge(m_model, none, {2}, found, chain), 1);
  const long noVertex[2] = {-1, corners[0]};
  EXPECT_EQ(MhwReverseUtil::CalcPathConnectingTwoBoundaryVertex(m_model, noVertex, {0}, found, path, forward), 1);
}

TEST_F(Cleanup, ABrokenEdgeGivesWayToTwoHalvesThatTheRecordsName) {
  ASSERT_EQ(Create(Through({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}})), 0);
  m_model.CreateBaseRegion().SetBoundaryEdgeIDDirArray({{{0, false}}});
  const long start = StartOf(0);
  const long end = EndOf(0);

  // At an end nothing is split.
  long edgeId = 0;
  bool broken = true;
  long vertexId = -1;
  long halves[2] = {-1, -1};
  ASSERT_EQ(
      MhwReverseUtil::BreakBoundaryEdgeByPolygonPoint(m_tolerances.data(), 0.5, m_model, &edgeId, At(0, 0),
                                                      RvBoundaryVertex::Type_Reserved3, &broken, &vertexId, halves),
      0);
  EXPECT_FALSE(broken);
  EXPECT_EQ(vertexId, start);
  EXPECT_EQ(edgeId, 0);
  EXPECT_EQ(halves[0], -1);

  ASSERT_EQ(
      MhwReverseUtil::BreakBoundaryEdgeByPolygonPoint(m_tolerances.data(), 0.5, m_model, &edgeId, At(3, 0),
                                                      RvBoundaryVertex::Type_Reserved3, &broken, &vertexId, halves),
      0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_TRUE(broken);
  EXPECT_EQ(edgeId, -1);
  EXPECT_EQ(LiveEdges(), (std::vector<long>{halves[0], halves[1]}));
  EXPECT_EQ(StartOf(halves[0]), start);
  EXPECT_EQ(EndOf(halves[0]), vertexId);
  EXPECT_EQ(StartOf(halves[1]), vertexId);
  EXPECT_EQ(EndOf(halves[1]), end);
  EXPECT_EQ(m_model.GetBoundaryVertex(static_cast<int>(vertexId)).GetType(), RvBoundaryVertex::Type_Reserved3);
  EXPECT_NEAR(m_model.GetBoundaryEdge(static_cast<int>(halves[0])).GetPolyline().length(), 3.0, 1e-9);
  EXPECT_NEAR(m_model.GetBoundaryEdge(static_cast<int>(halves[1])).GetPolyline().length(), 1.0, 1e-9);
  EXPECT_EQ(KernelCount(YX_ALL_EDGE), 2U);
  // The region ran against the edge, so it takes the halves in reverse order, each against its direction.
  const MhwBaseRegion::Loop& loop = m_model.GetBaseRegion(0).GetBoundaryEdgeIDDirArrayArray()[0];
  ASSERT_EQ(loop.size(), 2U);
  EXPECT_EQ(loop[0].GetBoundaryEdgeID(), halves[1]);
  EXPECT_FALSE(loop[0].IsForward());
  EXPECT_EQ(loop[1].GetBoundaryEdgeID(), halves[0]);

  // No edge is refused.
  EXPECT_EQ(
      MhwReverseUtil::BreakBoundaryEdgeByPolygonPoint(m_tolerances.data(), 0.5, m_model, &edgeId, At(3, 0),
                                                      RvBoundaryVertex::Type_Reserved3, &broken, nullptr, nullptr),
      99);
}

TEST_F(Cleanup, NoPolylinesHaveAnEmptyOrderAndAPolylineOfOnePointIsRefused) {
  std::vector<std::uint64_t> order = {5};
  EXPECT_EQ(MhwReverseUtil::SortPolylines(m_tolerances.data(), &m_container, {}, {}, order), 0);
  EXPECT_TRUE(order.empty());
  order = {5};
  EXPECT_EQ(MhwReverseUtil::SortPolylines(m_tolerances.data(), &m_container,
                                          {Through({{1, 1}, {2, 1}}), Through({{1, 1}})}, {0, 0}, order),
            1);
  EXPECT_EQ(order, std::vector<std::uint64_t>{5});
}

TEST_F(Cleanup, TheLoopOfARegionJoinsItsPolylinesAndMarksThePointsOfInterferingEdges) {
  const long first = Create(Through({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}));
  const long ends[2] = {StartOf(first), EndOf(first)};
  // Drawn from the same start, so the loop uses it backwards.
  const long second = Create(Through({{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}}), BoundaryEdge::Rterminal, kNoRegions,
                             kNoIds, ends[0], ends[1]);
  m_model.ModifyBoundaryEdge(static_cast<int>(first)).SetInterference(true);
  const std::vector<MhwBaseRegion::BoundaryEdgeIDDir> loop = {{static_cast<std::int32_t>(first), true},
                                                              {static_cast<std::int32_t>(second), false}};
  MhwPolyline joined;
  std::vector<std::uint64_t> interference = {99};
  ASSERT_EQ(
      MhwReverseUtil::GetBoundaryEdgePolyLoop(m_tolerances.data(), &m_container, loop, m_model, joined, interference),
      0);
  ASSERT_EQ(joined.GetSize(), 9U);
  EXPECT_NEAR(joined.length(), 8.0, 1e-9);
  EXPECT_TRUE(IsNear(joined.front().point(), joined.back().point(), 1e-12));
  EXPECT_TRUE(IsNear(joined[6].point(), Vec3{0, 2, 0}, 1e-12));
  EXPECT_EQ(interference, (std::vector<std::uint64_t>{99, 0, 1, 2, 3, 4}));

  std::vector<std::vector<ZarEdgeSequence>> sequences;
  MhwBaseRegion region;
  region.SetBoundaryEdgeIDDirArray({loop});
  ASSERT_EQ(
      MhwReverseUtil::TransformBoundaryEdgeLoop2EdgeSequenceArray(region, m_model.GetBoundaryEdgeArray(), sequences),
      0);
  ASSERT_EQ(sequences.size(), 1U);
  ZarEdgeSequence all;
  for (const ZarEdgeSequence& sequence : sequences[0]) all.PushBack(sequence);
  EXPECT_TRUE(all.IsValidLoop());
  EXPECT_EQ(
      MhwReverseUtil::GetBoundaryEdgePolyLoop(m_tolerances.data(), &m_container, {}, m_model, joined, interference), 1);
}

}  // namespace
