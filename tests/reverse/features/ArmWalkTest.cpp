#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "mh_polygon/MhSections.h"
#include "reverse/features/TraceFixtures.h"
#include "reverse/features/TraceSteps.h"
#include "reverse/model/WalkMesh.h"

using namespace mhtest;

namespace {

constexpr double kEdge = 0.5;

/// One arm walked across the quarter round of radius 5 from a point half way round it, at x = 30.25.
struct ArmFixture : ::testing::Test {
  ProfileStrip strip = MakeRoundedEdge(5.0, 60.0, 10.0, kEdge, false);
  TraceStage stage{strip, -1.0};
  RvMakeTrace::CurvatureMap curvature;
  int triangle = -1;
  Vec3 start;

  ArmFixture() {
    for (const MhwVertexP vertex : stage.mesh.vertices()) curvature[vertex.index()] = *stage.curvature.Find(vertex);
    const int rows = static_cast<int>(strip.shape.points.size()) / 121;
    triangle = (60 * (rows - 1) + 28) * 2;
    start = stage.mesh.triangle(triangle).centre();
  }

  struct Result {
    bool ok = false;
    MhwReverseData::PassedPointsOnSection arm;
    RvMakeTrace::PassedCurvatures curvatures;
    double lengths[3] = {0, 0, 0};
    bool touched = false, opposite = false;
  };

  Result Walk(double sign, double limit, bool fixedLength, bool recordTouches) {
    Result result;
    const double normal[3] = {1, 0, 0}, minDirection[3] = {-1, 0, 0};
    const Vec3 direction = sign * Vec3{0, std::cos(std::numbers::pi / 4), -std::sin(std::numbers::pi / 4)};
    mhns::DisplacedPoints cache;
    int edge = -1;
    double parameter = 0;
    Vec3 crossing;
    if (!mhns::g_FindCrossEdgeForRefDir(stage.mesh, start.data(), normal, triangle, direction.data(), 1e-12, 2e-5, edge,
                                        parameter, crossing.data(), cache)) {
      return result;
    }
    double trace[3] = {0, 0, 0}, along[3] = {0, 0, 0}, peak = 0, closing = 0;
    bool closed = false;
    const std::set<long long> none;
    const mhns::WalkMesh walkMesh(stage.mesh, curvature, none, none);
    result.ok = RvMakeTrace::CalcOneMaxCurvaturePath(
        walkMesh, stage.data, normal, start.data(), 0.2, 0.2, minDirection, triangle, edge, parameter, crossing.data(),
        0.1, 0.866, result.lengths, result.touched, result.opposite, result.arm, cache, stage.areaIndex,
        stage.areaTable, trace, along, peak, false, fixedLength, limit, false, recordTouches, closed, closing,
        result.curvatures);
    return result;
  }
};

TEST_F(ArmFixture, AnArmEndsWhereTheCurvatureFallsBelowTheThreshold) {
  const Result down = Walk(1.0, 4.0, false, false);
  ASSERT_TRUE(down.ok);
  double terminal[3];
  down.arm.GetTerminalPoint(terminal);
  // Half way between the last vertex of the round and the first of the flat side, 0.25 beyond the tangent line.
  EXPECT_NEAR(terminal[1], 15.0, 1e-6);
  EXPECT_NEAR(terminal[2], -5.25, 0.01);
  EXPECT_NEAR(down.lengths[0], down.arm.CalcTotalLength(start.data()), 1e-9);
  EXPECT_FALSE(down.arm.IsOnBoundary());
  // It walked on beyond its terminal.
  EXPECT_GT(down.arm.GetPassedPointNum(), down.arm.GetTerminalIndex() + 1);
  // The |kmax| at each passed point: that of the round of radius 5 up to the rim, none far out on the flat side.
  ASSERT_EQ(static_cast<long>(down.curvatures.values.size()), down.arm.GetPassedPointNum());
  EXPECT_EQ(down.curvatures.missing, -1);
  EXPECT_NEAR(down.curvatures.values.front(), 0.2, 1e-6);
  EXPECT_NEAR(down.curvatures.values[static_cast<std::size_t>(down.arm.GetTerminalIndex()) / 2], 0.2, 1e-6);
  EXPECT_EQ(down.curvatures.values.back(), 0.0);

  const Result up = Walk(-1.0, 4.0, false, false);
  ASSERT_TRUE(up.ok);
  up.arm.GetTerminalPoint(terminal);
  EXPECT_NEAR(terminal[1], 9.75, 0.01);
  EXPECT_NEAR(terminal[2], 0.0, 1e-6);
}

TEST_F(ArmFixture, FixedLengthEndsAtTheLength) {
  const Result fixed = Walk(1.0, 2.0, true, false);
  ASSERT_TRUE(fixed.ok);
  EXPECT_NEAR(fixed.arm.CalcTotalLength(start.data()), 2.0, 1e-6);
}

TEST_F(ArmFixture, TouchesOfTracesAreRecordedAndCylindersAreNot) {
  // A filed section crossing the arm's way across every triangle of the round near the start; its trace bends as
  // the round does, or the other way.
  for (const auto& [cylinder, convexTrace] :
       std::vector<std::pair<bool, bool>>{{false, true}, {false, false}, {true, true}}) {
    stage.areaTable.clear();
    MhwReverseData::Trace trace;
    trace.SetID(0);
    trace.SetConvex(convexTrace);
    stage.data.ModifyTraceArray() = {trace};
    for (const MhwTriangleP t : stage.mesh.triangles()) {
      const Vec3 c = t.centre();
      if (std::abs(c.x - 30.25) > 0.3) continue;
      const double segment[4] = {0.0, 0.0, 1.0, 0.0};  // Along the triangle's first side, which runs along x.
      stage.areaTable.push_back({MhwReverseData::TriangleAreaInfo(segment, true, {0, 7, true}, cylinder)});
      stage.areaIndex.Set(t, static_cast<long>(stage.areaTable.size() - 1));
    }
    const Result touched = Walk(1.0, 4.0, false, true);
    ASSERT_TRUE(touched.ok);
    EXPECT_TRUE(touched.touched);
    EXPECT_EQ(touched.arm.IsTouchParallelTrace(), !cylinder);
    EXPECT_EQ(touched.arm.GetTouchTraceSectionInfo().size(), cylinder ? 0U : 1U);
    // The convex round meets a trace of the same convexity only when that trace is convex too.
    EXPECT_EQ(touched.opposite, !cylinder && convexTrace);
  }
}

TEST(ArmRound, AnArmRoundATubeClosesWhereItComesBackToItsFirstEdge) {
  // A tube of radius 5 along x, 628 vertices round: the arm crosses some 1,250 edges before it meets its first one
  // again, more than the room that the table of crossed edges starts with.
  constexpr double kRadius = 5.0;
  constexpr int kRound = 628, kColumns = 21;
  ProfileStrip tube;
  for (int i = 0; i < kColumns; ++i) {
    for (int j = 0; j < kRound; ++j) {
      const double angle = 2.0 * std::numbers::pi * j / kRound;
      tube.shape.points.push_back({0.05 * i, kRadius * std::sin(angle), kRadius * (std::cos(angle) - 1.0)});
      tube.curvature.push_back(1.0 / kRadius);
      tube.across.push_back({0, std::cos(angle), -std::sin(angle)});
    }
  }
  for (int i = 0; i + 1 < kColumns; ++i) {
    for (int j = 0; j < kRound; ++j) {
      const int a = i * kRound + j, b = a + kRound, c = (i + 1) * kRound + (j + 1) % kRound,
                d = i * kRound + (j + 1) % kRound;
      tube.shape.triangles.push_back({a, b, c});
      tube.shape.triangles.push_back({a, c, d});
    }
  }
  TraceStage stage{tube, -1.0};
  RvMakeTrace::CurvatureMap curvature;
  for (const MhwVertexP vertex : stage.mesh.vertices()) curvature[vertex.index()] = *stage.curvature.Find(vertex);
  const int triangle = 2 * 10 * kRound;
  const Vec3 start = stage.mesh.triangle(triangle).centre();
  const double normal[3] = {1, 0, 0}, minDirection[3] = {-1, 0, 0}, direction[3] = {0, 1, 0};
  mhns::DisplacedPoints cache;
  int edge = -1;
  double parameter = 0;
  Vec3 crossing;
  ASSERT_TRUE(mhns::g_FindCrossEdgeForRefDir(stage.mesh, start.data(), normal, triangle, direction, 1e-12, 2e-5, edge,
                                             parameter, crossing.data(), cache));
  MhwReverseData::PassedPointsOnSection arm;
  double lengths[3] = {0, 0, 0}, trace[3] = {0, 0, 0}, along[3] = {0, 0, 0}, peak = 0, closing = 0;
  bool touched = false, opposite = false, closed = false;
  const std::set<long long> none;
  const mhns::WalkMesh walkMesh(stage.mesh, curvature, none, none);
  RvMakeTrace::PassedCurvatures curvatures;
  ASSERT_TRUE(RvMakeTrace::CalcOneMaxCurvaturePath(
      walkMesh, stage.data, normal, start.data(), 0.2, 0.2, minDirection, triangle, edge, parameter, crossing.data(),
      0.1, 0.866, lengths, touched, opposite, arm, cache, stage.areaIndex, stage.areaTable, trace, along, peak, false,
      false, 4.0, false, false, closed, closing, curvatures));
  EXPECT_TRUE(closed);
  EXPECT_FALSE(arm.IsOnBoundary());
  EXPECT_GT(arm.GetPassedPointNum(), 1200);
  // Once round, and no further.
  EXPECT_NEAR(lengths[0] + closing, 2.0 * std::numbers::pi * kRadius, 0.01);
  EXPECT_LT(closing, 0.1);
}

// The set of crossed edges answers as a set does through its growth past its first table, and refuses the indices
// that no element has.
TEST(IndexSet, AnswersAsASetAndRefusesWhatNoElementHas) {
  mhns::trace::IndexSet indices;
  std::set<long long> reference;
  for (long long k = 0; k < 5000; ++k) {
    const long long index = (k * 7919) % 3001;
    EXPECT_EQ(indices.insert(index), reference.insert(index).second) << index;
  }
  for (long long index = 0; index < 4000; ++index) EXPECT_EQ(indices.contains(index), reference.contains(index));
  for (const long long outside : {-1LL, -30001LL, 1LL << 31}) {
    EXPECT_FALSE(indices.insert(outside));
    EXPECT_FALSE(indices.contains(outside));
  }
  // Emptied, it keeps its grown table and answers as a new set does.
  indices.clear();
  for (long long index = 0; index < 4000; ++index) EXPECT_FALSE(indices.contains(index));
  for (long long k = 0; k < 100; ++k) EXPECT_TRUE(indices.insert(k * 31));
  EXPECT_FALSE(indices.insert(31));
}

}  // namespace
