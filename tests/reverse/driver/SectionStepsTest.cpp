#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mh_polygon/MhwPartition.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverse.h"
#include "reverse/features/TraceFixtures.h"

using namespace mhtest;

/// Reaches the steps of the pipeline that run on the sections of the traces.
struct MhwReverseStageAccess {
  static bool JudgeFilletOrSharpEdge(MhwReverse& reverse, double radius) {
    return reverse.JudgeFilletOrSharpEdge(radius);
  }
  static bool CalcAndSmoothControlPoint(MhwReverse& reverse, const MhwReverseData::TriangleAreaIndex& index,
                                        const MhwReverseData::TriangleAreaLists& areas) {
    return reverse.CalcAndSmoothControlPoint(index, areas);
  }
};

namespace {

constexpr double kRadius = 5.0, kFlat = 4.0, kLength = 8.0, kEdge = 0.5;

/// The traces of a quarter round between two flats, handed to a driver on the same mesh, one fillet a trace.
struct TracedRound {
  ProfileStrip strip = MakeRoundedEdge(kRadius, kLength, kFlat, kEdge, false);
  TraceStage stage{strip, -1.0};
  MhwPartition partition{stage.mesh};
  MhwReverse reverse{partition, false};

  TracedRound() {
    EXPECT_TRUE(stage.Run());
    MhwReverseData& data = reverse.ModifyReverseData();
    data.SetTraceStep(stage.data.GetTraceStep());
    data.SetShiftDist(stage.data.GetShiftDist());
    data.ModifyTraceArray() = stage.data.GetTraceArray();
    for (std::size_t t = 0; t < data.GetTraceArray().size(); ++t) {
      MhwFillet fillet;
      fillet.SetID(static_cast<long>(t));
      fillet.SetTraceID(static_cast<long>(t));
      for (int k = 0; k < data.GetTrace(static_cast<int>(t)).GetSectionNum(); ++k) fillet.AddSectionIDInTrace(k);
      data.ModifyFilletArray().push_back(fillet);
    }
  }

  /// The distance of a point from the axis of the round.
  static double FromAxis(const Vec3& p) { return std::hypot(p.y - kFlat, p.z + kRadius); }
};

TEST(SectionSteps, ARoundIsNoSharpEdgeAndItsReferencePointsLieWhereItsFlatsMeet) {
  TracedRound round;
  const MhwReverseData& data = round.reverse.GetReverseData();
  ASSERT_FALSE(data.GetFilletArray().empty());
  ASSERT_GE(data.GetTrace(0).GetSectionNum(), 10);
  EXPECT_TRUE(MhwReverseStageAccess::JudgeFilletOrSharpEdge(round.reverse, 0.0));
  for (const MhwFillet& fillet : data.GetFilletArray()) {
    EXPECT_FALSE(fillet.IsSharpEdge());
    for (const auto& section : data.GetTrace(static_cast<int>(fillet.GetTraceID())).GetSectionArray()) {
      EXPECT_NEAR(section.GetRadius(), kRadius, 0.05 * kRadius);
      Vec3 ref, centre;
      section.GetRefPoint(ref.data());
      section.GetCenter(centre.data());
      // The flats meet at y = kFlat + kRadius, z = 0, right across the section.
      EXPECT_NEAR(ref.y, kFlat + kRadius, 0.1 * kRadius);
      EXPECT_NEAR(ref.z, 0.0, 0.1 * kRadius);
      EXPECT_NEAR(ref.x, centre.x, 0.05);
    }
  }
  // A threshold above the radius makes every fillet a sharp edge.
  EXPECT_TRUE(MhwReverseStageAccess::JudgeFilletOrSharpEdge(round.reverse, 2 * kRadius));
  for (const MhwFillet& fillet : data.GetFilletArray()) EXPECT_TRUE(fillet.IsSharpEdge());
}

TEST(SectionSteps, EverySectionGetsItsControlPointsOnTheRound) {
  TracedRound round;
  MhwReverseData& data = round.reverse.ModifyReverseData();
  ASSERT_FALSE(data.GetTraceArray().empty());
  data.SetSectionControlPoint(2);
  EXPECT_FALSE(
      MhwReverseStageAccess::CalcAndSmoothControlPoint(round.reverse, round.stage.areaIndex, round.stage.areaTable));
  for (const int count : {3, 5}) {
    data.SetSectionControlPoint(count);
    ASSERT_TRUE(
        MhwReverseStageAccess::CalcAndSmoothControlPoint(round.reverse, round.stage.areaIndex, round.stage.areaTable));
    for (const auto& trace : data.GetTraceArray()) {
      for (const auto& section : trace.GetSectionArray()) {
        const std::vector<_fw_vec>& points = section.GetControlPoint();
        ASSERT_EQ(points.size(), static_cast<std::size_t>(count));
        Vec3 t0, t1;
        section.GetPassedPoints(0).GetTerminalPoint(t0.data());
        section.GetPassedPoints(1).GetTerminalPoint(t1.data());
        EXPECT_EQ(Distance(points.front(), t0), 0.0);
        EXPECT_EQ(Distance(points.back(), t1), 0.0);
        for (std::size_t i = 1; i + 1 < points.size(); ++i) {
          EXPECT_NEAR(TracedRound::FromAxis(points[i]), kRadius, 0.05 * kRadius) << i;
          // In order across the section.
          EXPECT_GT(Distance(points[i], t0), Distance(points[i - 1], t0));
        }
      }
    }
  }
}

}  // namespace
