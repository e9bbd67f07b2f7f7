#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "reverse/MhwReverseData.h"
#include "reverse/features/ConnectionSteps.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

using mhns::connect::ConnectRangeRecord;

namespace {

/// A straight trace of sections every 0.2 from `start` along `along`, its sides reaching `half` to either side along
/// `across` (side 0 on the positive side).
MhwReverseData::Trace StraightTrace(long id, int count, Vec3 start, Vec3 along, Vec3 across, double half) {
  MhwReverseData::Trace trace;
  trace.SetID(id);
  for (int s = 0; s < count; ++s) {
    MhwReverseData::Section section;
    const Vec3 centre = start + 0.2 * s * along;
    section.SetCenter(centre.data());
    section.SetMinCurvatureDir(along.data());
    section.SetPlaneNormal(along.data());
    for (int side = 0; side < 2; ++side) {
      const Vec3 terminal = centre + (side == 0 ? half : -half) * across;
      section.ModifyPassedPoints(side).SetTerminalPoint(terminal.data());
      section.ModifyPassedPoints(side).SetTerminalTriangle(100 * id + 2 * s + side);
    }
    trace.AddSectionForward(section);
  }
  return trace;
}

struct Crossing : testing::Test {
  // Trace 0 runs along x and ends at the origin; trace 1 runs along y at x = 1, its side 0 facing trace 0.
  std::vector<MhwReverseData::Trace> traces = {StraightTrace(0, 10, {-1.8, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.5),
                                               StraightTrace(1, 21, {1, -2, 0}, {0, 1, 0}, {-1, 0, 0}, 0.5)};
  ConnectRangeRecord records[3];
  const double centre[3] = {0, 0, 0};
  const double outward[3] = {1, 0, 0};
};

TEST_F(Crossing, ASideThatRunsOnIntoAnotherTraceCoversItsWidthThereTowardTheTraceBody) {
  // Side 0 of the last end ran on from (0, 0.5) and stopped on section 12 of trace 1, at y = 0.4.
  const std::vector<double> points = {0.25, 0.45, 0, 0.5, 0.4, 0};
  mhns::connect::ConnectExtendedSideToTrace(nullptr, traces[0], 1, 0, traces[0].GetSectionArray(), 1, 12, 0.2, centre,
                                            outward, points, traces, records);
  // The section is a unit wide: five sections of trace 1 toward lower y, where trace 0 lies.
  const ConnectRangeRecord& record = records[1];
  EXPECT_EQ(record.ToTraceID, 1);
  EXPECT_EQ(record.ToBeginSection, 7);
  EXPECT_EQ(record.ToEndSection, 12);
  EXPECT_EQ(record.FromBeginSection, 9);
  EXPECT_EQ(record.FromEndSection, 9);
  EXPECT_EQ(record.RefSection, 12);
  EXPECT_EQ(record.Kind, ConnectRangeRecord::kAscend);
  EXPECT_FALSE(records[0].IsSet());
  EXPECT_FALSE(records[2].IsSet());

  const RvConnectPoint& point = traces[0].GetConnectPoint(1, 0);
  double p[3];
  point.GetPoint(p);
  EXPECT_NEAR(p[0], 0.5, 1e-12);
  EXPECT_NEAR(p[1], 0.4, 1e-12);
  EXPECT_EQ(point.GetConnectTraceID(), 1);
  EXPECT_EQ(point.GetConnectSectionID(), 12);
  EXPECT_TRUE(point.IsConnectAscend());
  EXPECT_EQ(point.GetTriID(), 124);
  EXPECT_TRUE(point.IsUseForRTerminal());  // a square crossing
  EXPECT_EQ(traces[0].GetSectionIDJustBeforeConnectPoint(1, 0), 9);
}

TEST_F(Crossing, ARangeClippedAtTheOtherTracesEndIsNotClean) {
  const std::vector<double> points = {0.5, -1.6, 0};
  mhns::connect::ConnectExtendedSideToTrace(nullptr, traces[0], 1, 0, traces[0].GetSectionArray(), 1, 2, 0.2, centre,
                                            outward, points, traces, records);
  EXPECT_EQ(records[1].ToBeginSection, 0);
  EXPECT_EQ(records[1].ToEndSection, 2);
  EXPECT_FALSE(traces[0].GetConnectPoint(1, 0).IsUseForRTerminal());
}

TEST_F(Crossing, MeetingTheLastSectionOfTheOtherTraceIsATerminalConnection) {
  mhns::connect::ConnectExtendedSideToTrace(nullptr, traces[0], 1, 1, traces[0].GetSectionArray(), 1, 20, 0.2, centre,
                                            outward, {}, traces, records);
  EXPECT_EQ(records[2].ToBeginSection, 20);
  EXPECT_EQ(records[2].ToEndSection, 20);
  EXPECT_EQ(records[2].Kind, ConnectRangeRecord::kTerminal);
  EXPECT_TRUE(records[2].IsSet());
  const RvConnectPoint& point = traces[0].GetConnectPoint(1, 1);
  EXPECT_EQ(point.GetConnectSectionID(), 20);
  EXPECT_FALSE(point.IsUseForRTerminal());
}

TEST(OverlappedTrace, ALabelOfTheTracesOwnSectionsNextToItsEndIsNoContact) {
  // Where a triangle is crossed by the end section and its neighbours, it keeps the label of the last of them; only
  // a section three or more from the end tells of the trace coming back onto itself.
  tbx::TbmTriangleSet container = mhtest::MeshOf(mhtest::Grid(4, 4));
  MhwMultiTriangle mesh(container);
  struct Case {
    int end;
    long centreSection, sideSection;
    bool centreContact, sideContact;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 1, false, false},
                                         {0, 2, 2, false, false},
                                         {0, 3, 3, true, true},
                                         {1, 9, 8, false, false},
                                         {1, 7, 7, false, false},
                                         {1, 6, 6, true, true}}) {
    std::vector<MhwReverseData::Trace> traces = {StraightTrace(0, 10, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.5)};
    RvMakeTrace::SectionLabels labels(mesh);
    const long t = c.end == 0 ? 0 : 9;
    // Side 0 of the end section carries the label; side 1 its own.
    ASSERT_TRUE(labels.Set(static_cast<long>(traces[0].GetSection(t).GetPassedPoints(0).GetTerminalTriangle()),
                           {0, c.sideSection}));
    ASSERT_TRUE(
        labels.Set(static_cast<long>(traces[0].GetSection(t).GetPassedPoints(1).GetTerminalTriangle()), {0, t}));
    const long centreLabel[2] = {0, c.centreSection};
    bool overlaps[3] = {true, true, true};
    ConnectRangeRecord records[3];
    ASSERT_TRUE(mhns::connect::ConnectTraceToOverlappedTrace(mesh.container(), traces[0], 0, c.end,
                                                             traces[0].GetSectionArray(), centreLabel, labels, traces,
                                                             0.2, overlaps, records));
    EXPECT_EQ(overlaps[0], c.centreContact) << c.end << " " << c.centreSection;
    EXPECT_EQ(records[0].IsSet(), c.centreContact) << c.end << " " << c.centreSection;
    EXPECT_EQ(overlaps[1], c.sideContact) << c.end << " " << c.sideSection;
    EXPECT_EQ(records[1].IsSet(), c.sideContact) << c.end << " " << c.sideSection;
    EXPECT_FALSE(overlaps[2]);
    if (!c.sideContact) {
      EXPECT_EQ(traces[0].GetConnectPoint(c.end, 0).GetConnectTraceID(), RvConnectPoint().GetConnectTraceID());
    }
  }
}

TEST(SetConnectPointToSection, EqualDistancesChooseSide1) {
  MhwReverseData::Trace trace = StraightTrace(0, 3, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 1.0);
  const MhwReverseData::Trace other = StraightTrace(1, 3, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0);
  // Side 0 of section 0 lies at (0, 0, 1), as far from both terminals of the other's section 0.
  mhns::connect::SetConnectPointToSection(trace, 0, 0, 0, 1, 0, other.GetSection(0), true);
  const RvConnectPoint& point = trace.GetConnectPoint(0, 0);
  EXPECT_FALSE(point.IsConnectAscend());
  EXPECT_EQ(point.GetTriID(), 101);
  EXPECT_TRUE(point.IsUseForRTerminal());
  EXPECT_EQ(trace.GetSectionIDJustBeforeConnectPoint(0, 0), 0);
}

TEST(NearestSection, EachSectionOfTheWindowIsMeasuredByItsOwnNearerSide) {
  // Section 2 faces the anchor at the origin with side 0, section 3 with side 1, nearer than any side 0 of the window.
  const std::vector<std::array<Vec3, 2>> terminals = {{Vec3{9, 0.05, 0}, Vec3{12, 0.05, 0}},
                                                      {Vec3{2, 2, 0}, Vec3{6, 2, 0}},
                                                      {Vec3{1, 1, 0}, Vec3{5, 1, 0}},
                                                      {Vec3{3, 0.2, 0}, Vec3{0.9, 0.6, 0}},
                                                      {Vec3{4, 4, 0}, Vec3{3, 4, 0}}};
  MhwReverseData::Trace other;
  for (const auto& [side0, side1] : terminals) {
    MhwReverseData::Section section;
    section.ModifyPassedPoints(0).SetTerminalPoint(side0.data());
    section.ModifyPassedPoints(1).SetTerminalPoint(side1.data());
    other.AddSectionForward(section);
  }
  const Vec3 anchor{0, 0, 0}, alongX{1, 0, 0};
  struct Case {
    long first, last;
    bool alongLine;
    long expected;
  };
  // Plainly, section 3's side 1 is nearest; from the line along x, section 0's side 0. A window beyond the trace
  // keeps the reference, 4.
  for (const Case& c :
       std::vector<Case>{{0, 4, false, 3}, {0, 4, true, 0}, {1, 2, false, 2}, {-3, 1, false, 1}, {6, 8, false, 4}}) {
    EXPECT_EQ(mhns::connect::NearestSection(other, c.first, c.last, anchor, alongX, c.alongLine, 4), c.expected)
        << c.first << " " << c.last << " " << c.alongLine;
  }
}

TEST(MarkSidesCutAtEnd, OnlyARunOfCutSidesCloseToTheEndLacks) {
  // Twenty sections 0.2 apart and 10 wide, so that a tenth of the width is five steps: a run of four sides at the end
  // is close to it, one of six is not.
  struct Case {
    const char* what;
    int end;
    std::vector<int> cut, lacking, expected;
  };
  const std::vector<Case> cases = {
      {"two cut end sections", 0, {0, 1}, {}, {0, 1}},
      {"four, 0.8 in", 0, {0, 1, 2, 3}, {}, {0, 1, 2, 3}},
      {"six, 1.2 in: the edge runs along the fillet", 0, {0, 1, 2, 3, 4, 5}, {}, {}},
      {"a lacking end side, then a cut one", 0, {1}, {0}, {0, 1}},
      {"a lacking run too long with a cut side", 0, {5}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
      {"cut sides inward of a whole end section", 0, {1, 2}, {}, {}},
      {"the last end", 1, {19, 18}, {}, {18, 19}},
      {"the last end does not judge the first", 1, {0, 1}, {}, {}},
      {"every side cut", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {}, {}},
  };
  for (const Case& c : cases) {
    MhwReverseData::Trace trace = StraightTrace(0, 20, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 5.0);
    for (const int s : c.cut) trace.ModifySection(s).ModifyPassedPoints(0).SetCutOnBorder(true);
    for (const int s : c.lacking) trace.ModifySection(s).ModifyPassedPoints(0).SetLack(true);
    trace.ModifySection(c.end == 0 ? 0 : 19).ModifyPassedPoints(1).SetCutOnBorder(true);
    mhns::connect::MarkSidesCutAtEnd(trace, c.end);
    for (int s = 0; s < 20; ++s) {
      const bool marked = std::find(c.expected.begin(), c.expected.end(), s) != c.expected.end();
      const bool wasLacking = std::find(c.lacking.begin(), c.lacking.end(), s) != c.lacking.end();
      const MhwReverseData::PassedPointsOnSection& arm = trace.GetSection(s).GetPassedPoints(0);
      EXPECT_EQ(arm.IsLack(), marked) << c.what << ", section " << s;
      // A side that lacked already keeps its own flags; one marked here ends on the edge.
      EXPECT_EQ(arm.IsOnSharpEdge(), marked && !wasLacking) << c.what << ", section " << s;
    }
    // The other side's end section alone is cut, one step in: it ends on the edge and lacks.
    const MhwReverseData::PassedPointsOnSection& other = trace.GetSection(c.end == 0 ? 0 : 19).GetPassedPoints(1);
    EXPECT_TRUE(other.IsLack() && other.IsOnSharpEdge()) << c.what;
  }
}

}  // namespace
