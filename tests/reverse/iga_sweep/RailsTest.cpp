#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "nurbs/Curve.h"
#include "reverse/iga_sweep/Rails.h"
#include "support/Breps.h"
#include "support/Near.h"

namespace {

using namespace mhtest;
using mhns::RailSegment;

constexpr double kPi = std::numbers::pi;

std::vector<double> Tolerances() {
  std::vector<double> tolerances(3);
  EXPECT_EQ(yx_GetTol(tolerances.data()), 0);
  return tolerances;
}

Vec3 Moved(const RailSegment& segment, const Vec3& point) {
  double in[3], out[3];
  point.CopyTo(in);
  mhns::st_TransformPoint(segment, out, in);
  return Vec3::From(out);
}

TEST(RailSegments, StraightRailTranslatesEachSegmentByItsChord) {
  const _nw_curv rail = nurbs::Line({0, 0, 0}, {0, 0, 30});
  std::vector<RailSegment> segments;
  ASSERT_EQ(mhns::st_GetRailEdgeFromCurve(Tolerances().data(), &rail, 3, &segments), 0);
  ASSERT_EQ(segments.size(), 3u);
  for (const RailSegment& segment : segments) {
    // A point off the rail moves by the same 10 along z: the map is a pure translation.
    EXPECT_TRUE(IsNear(Moved(segment, {4, -7, 2}), Vec3{4, -7, 12}, 1e-9));
    EXPECT_NEAR(std::abs(Dot(Vec3::From(segment.start.normal.data()), Vec3{0, 0, 1})), 0.0, 1e-12);
  }
}

TEST(RailSegments, ArcRailTurnsPointsAboutItsCentre) {
  // A quarter of a circle of radius 20 about (-20, 0, 0) in the plane y = 0, leaving the origin along z.
  const _nw_curv rail = nurbs::Arc({-20, 0, 0}, {1, 0, 0}, {0, 0, 1}, 20, {0, kPi / 2});
  std::vector<RailSegment> segments;
  ASSERT_EQ(mhns::st_GetRailEdgeFromCurve(Tolerances().data(), &rail, 4, &segments), 0);
  ASSERT_EQ(segments.size(), 4u);
  Vec3 point = {10, 3, 0};
  for (const RailSegment& segment : segments) point = Moved(segment, point);
  // A quarter turn about the axis through the centre along y takes (10, 3, 0) to (-20, 3, 30).
  EXPECT_TRUE(IsNear(point, Vec3{-20, 3, 30}, 1e-9)) << point.x << " " << point.y << " " << point.z;
  EXPECT_TRUE(IsNear(Vec3::From(segments.front().start.tangent.data()), Vec3{0, 0, 1}, 1e-12));
  EXPECT_TRUE(IsNear(Vec3::From(segments.back().end.tangent.data()), Vec3{-1, 0, 0}, 1e-12));
}

TEST(RailSegments, NoCountGivesNoSegmentAndEmptiesTheList) {
  const _nw_curv rail = nurbs::Line({0, 0, 0}, {5, 0, 0});
  std::vector<RailSegment> segments(2);
  EXPECT_EQ(mhns::st_GetRailEdgeFromCurve(Tolerances().data(), &rail, 0, &segments), 0);
  EXPECT_TRUE(segments.empty());
}

using RailChain = BrepTest;

TEST_F(RailChain, ShuffledEdgesPointingEitherWayBecomeOneConnectedChain) {
  std::vector<_YX_VERTEX*> v;
  for (int i = 0; i < 5; ++i) v.push_back(NewVertex({10.0 * i, i % 2 ? 2.0 : 0.0, 0}));
  _YX_EDGE* e0 = NewLine(v[0], v[1]);
  _YX_EDGE* e1 = NewLine(v[2], v[1]);  // against the chain
  _YX_EDGE* e2 = NewLine(v[2], v[3]);
  _YX_EDGE* e3 = NewLine(v[4], v[3]);  // against the chain
  std::vector<ZarEdgeSequence> chains;
  ASSERT_EQ(mhns::st_CreateEdgeSequenceFromEdges(Tolerances().data(), {e3, e1, e2, e0, e1}, &chains), 0);
  ASSERT_EQ(chains.size(), 1u);
  ASSERT_EQ(chains[0].size(), 4u);
  EXPECT_TRUE(chains[0].Validate());
  // Seeded by the earliest edge, so the chain runs from v0 to v4.
  EXPECT_EQ(chains[0].GetStartVertex(), v[0]);
  EXPECT_EQ(chains[0].GetEndVertex(), v[4]);
}

TEST_F(RailChain, ClosedLoopEndsWithItsSeed) {
  const Sides square = NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  std::vector<ZarEdgeSequence> chains;
  ASSERT_EQ(mhns::st_CreateEdgeSequenceFromEdges(
                Tolerances().data(), {square[2].edge, square[0].edge, square[3].edge, square[1].edge}, &chains),
            0);
  ASSERT_EQ(chains.size(), 1u);
  ASSERT_EQ(chains[0].size(), 4u);
  EXPECT_TRUE(chains[0].IsValidLoop());
  EXPECT_EQ(chains[0][3].GetEdge(), square[0].edge);
  EXPECT_EQ(chains[0][3].m_dir, YX_DIR_FORWARD);
}

TEST_F(RailChain, AtAForkTheEdgeNearestTheArrivingEdgeIsTaken) {
  _YX_VERTEX* fork = NewVertex({0, 0, 0});
  _YX_EDGE* arriving = NewLine(NewVertex({-10, 0, 0}), fork);
  _YX_EDGE* folding = NewLine(fork, NewVertex({-8, 3, 0}));
  _YX_EDGE* straight = NewLine(fork, NewVertex({10, 1, 0}));
  std::vector<ZarEdgeSequence> chains;
  ASSERT_EQ(mhns::st_CreateEdgeSequenceFromEdges(Tolerances().data(), {arriving, folding, straight}, &chains), 0);
  ASSERT_EQ(chains.size(), 2u);
  ASSERT_EQ(chains[0].size(), 2u);
  EXPECT_TRUE(chains[0].Validate());
  // The arriving and the folding edge leave the fork 21 degrees apart; the arriving and the straight one, 174.
  EXPECT_EQ(chains[0][0].GetEdge(), arriving);
  EXPECT_EQ(chains[0][1].GetEdge(), folding);
  EXPECT_EQ(chains[1][0].GetEdge(), straight);
}

TEST_F(RailChain, TwoEdgesLeavingOneVertexRunThroughIt) {
  _YX_VERTEX* middle = NewVertex({0, 0, 0});
  _YX_EDGE* left = NewLine(middle, NewVertex({-10, 0, 0}));
  _YX_EDGE* right = NewLine(middle, NewVertex({10, 0, 0}));
  std::vector<ZarEdgeSequence> chains;
  ASSERT_EQ(mhns::st_CreateEdgeSequenceFromEdges(Tolerances().data(), {right, left}, &chains), 0);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_TRUE(chains[0].Validate());
  // Seeded by `left`, the earlier edge; walking back from its start finds `right`, used against its direction.
  EXPECT_EQ(chains[0][0].GetEdge(), right);
  EXPECT_EQ(chains[0][0].m_dir, YX_DIR_AGAINST);
  EXPECT_EQ(chains[0][1].GetEdge(), left);
}

}  // namespace
