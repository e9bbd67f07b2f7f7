#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "reverse/RvMakeFeature.h"
#include "reverse/features/TraceFixtures.h"
#include "support/Meshes.h"

using namespace mhtest;

namespace {

using Range = MhwVertexBlend::RangeEntry;

/// Every tag of a section names a fillet or blend that claims it, and every fillet and blend names sections that
/// exist and blends and fillets that name it back.
void ExpectConsistent(const MhwReverseData& data) {
  const auto& traces = data.GetTraceArray();
  const auto& fillets = data.GetFilletArray();
  const auto& blends = data.GetVertexBlendMap();
  for (std::size_t f = 0; f < fillets.size(); ++f) {
    const MhwFillet& fillet = fillets[f];
    EXPECT_EQ(fillet.GetID(), static_cast<long>(f));
    ASSERT_LT(fillet.GetTraceID(), static_cast<long>(traces.size()));
    for (const long section : fillet.GetSectionIDInTrace()) {
      ASSERT_LT(section, traces[fillet.GetTraceID()].GetSectionNum());
      ASSERT_GE(section, 0);
    }
    for (const int end : {0, 1}) {
      const long blend = fillet.GetConnectedVertexBlendID(end);
      if (blend == -1) continue;
      ASSERT_TRUE(blends.contains(blend));
      EXPECT_TRUE(blends.at(blend).GetConnectedFilletID().contains({static_cast<long>(f), end == 0}));
    }
  }
  for (const auto& [id, blend] : blends) {
    for (const auto& [fillet, atFirst] : blend.GetConnectedFilletID()) {
      ASSERT_LT(fillet, static_cast<long>(fillets.size()));
      EXPECT_EQ(fillets[fillet].GetConnectedVertexBlendID(atFirst ? 0 : 1), id);
    }
    for (const auto& [range, info] : blend.GetRangeInfo()) {
      ASSERT_LT(range.GetTraceID(), static_cast<long>(traces.size()));
      EXPECT_LE(0, range.GetBeginSectionIndex());
      EXPECT_LT(range.GetEndSectionIndex(), traces[range.GetTraceID()].GetSectionNum());
    }
  }
  for (const auto& trace : traces) {
    for (const auto& section : trace.GetSectionArray()) {
      const auto [kind, id] = section.GetFilletVertexBlendID();
      EXPECT_TRUE((kind == 0 && id >= 0 && id < static_cast<long>(fillets.size())) ||
                  (kind == 1 && blends.contains(id)));
    }
  }
}

TEST(Fillets, AQuarterRoundIsOneFreeFilletWithEverySectionTagged) {
  TraceStage stage(MakeRoundedEdge(5.0, 60.0, 10.0, 0.5, false), 30.0);
  ASSERT_TRUE(stage.Run());
  ASSERT_EQ(stage.data.GetTraceArray().size(), 1U);
  RvMakeFeature::MakeFillet(stage.data, stage.mesh);
  RvMakeFeature::SetFilletVertexBlendFlagToSection(stage.data);
  RvMakeFeature::MakeSharedRCurveFilletPairInfo(stage.data);

  ASSERT_EQ(stage.data.GetFilletArray().size(), 1U);
  const MhwFillet& fillet = stage.data.GetFilletArray().front();
  EXPECT_TRUE(fillet.IsBackwardTerminal());
  EXPECT_TRUE(fillet.IsForwardTerminal());
  EXPECT_FALSE(fillet.IsShort());
  EXPECT_EQ(fillet.GetConnectedVertexBlendID(0), -1);
  EXPECT_EQ(fillet.GetConnectedVertexBlendID(1), -1);
  EXPECT_EQ(static_cast<int>(fillet.GetSectionIDInTrace().size()), stage.data.GetTraceArray()[0].GetSectionNum());
  EXPECT_TRUE(stage.data.GetVertexBlendMap().empty());
  for (const auto& section : stage.data.GetTraceArray()[0].GetSectionArray()) {
    EXPECT_EQ(section.GetFilletVertexBlendID(), (std::pair<long, long>{0, 0}));
  }
  EXPECT_TRUE(stage.data.GetSharedRCurveFilletPairArray().empty());
}

/// Traces of `count` sections a step apart along the axes, every section two wide.
void AddStraightTraces(MhwReverseData& data, int traceCount, int count) {
  for (int t = 0; t < traceCount; ++t) {
    MhwReverseData::Trace trace;
    trace.SetID(t);
    for (int i = 0; i < count; ++i) {
      MhwReverseData::Section section;
      Vec3 centre{};
      centre[t % 3] = 0.2 * i;
      section.SetCenter(centre.data());
      for (int side = 0; side < 2; ++side) {
        Vec3 terminal = centre;
        terminal[(t + 1) % 3] = side == 0 ? 1.0 : -1.0;
        section.ModifyPassedPoints(side).SetTerminalPoint(terminal.data());
      }
      trace.AddSectionForward(section);
    }
    data.ModifyTraceArray().push_back(trace);
  }
}

/// A model of `traceCount` straight traces of `count` sections 0.2 apart, over a mesh that only carries it.
struct StraightTraceModel {
  tbx::TbmTriangleSet container = MeshOf(Grid(2, 2));
  MhwMultiTriangle mesh{container};
  MhwReverseData data{mesh, false};

  StraightTraceModel(int traceCount, int count) {
    data.SetTraceStep(0.2);
    AddStraightTraces(data, traceCount, count);
  }
};

MhwVertexBlend Blend(long id, const std::vector<Range>& ranges,
                     const std::vector<std::vector<std::pair<int, bool>>>& orders) {
  MhwVertexBlend blend;
  blend.SetID(id);
  MhwVertexBlend::VertexBlendAreaInfo area;
  area.SetRangeInfo(ranges);
  area.SetFilletOrder(orders);
  blend.SetVertexBlendAreaInfo(area);
  return blend;
}

TEST(Fillets, TheEndsOfAQuarterRoundRunOntoTheFreeBoundaryAndMakeOneFreeFillet) {
  TraceStage stage(MakeRoundedEdge(5.0, 60.0, 10.0, 0.5, false), 30.0);
  ASSERT_TRUE(stage.RunWhole());
  ASSERT_EQ(stage.data.GetTraceArray().size(), 1U);
  const MhwReverseData::Trace& trace = stage.data.GetTraceArray()[0];
  EXPECT_TRUE(trace.IsConvex());
  // Both sides of both ends run on along the round to the open ends of the strip, at x = 0 and x = 60.
  for (const int end : {0, 1}) {
    for (const int side : {0, 1}) {
      const RvConnectPoint& point = trace.GetConnectPoint(end, side);
      EXPECT_TRUE(point.IsOnBoundary()) << end << side;
      EXPECT_GE(point.GetFreeEdgeID(), 0);
      EXPECT_EQ(point.GetConnectTraceID(), -1);
      double p[3];
      point.GetPoint(p);
      EXPECT_LT(std::min(std::abs(p[0]), std::abs(p[0] - 60.0)), 1e-6) << end << side;
      // On the rim of the round: its tangent lines at (y, z) = (10, 0) and (15, -5).
      EXPECT_LT(std::min(std::hypot(p[1] - 10.0, p[2]), std::hypot(p[1] - 15.0, p[2] + 5.0)), 1.0) << end << side;
      EXPECT_GE(trace.GetSectionIDJustBeforeConnectPoint(end, side), 0);
    }
  }
  double first[3], last[3];
  trace.GetConnectPoint(0, 0).GetPoint(first);
  trace.GetConnectPoint(1, 0).GetPoint(last);
  EXPECT_GT(std::abs(first[0] - last[0]), 59.0);

  RvMakeFeature::MakeFillet(stage.data, stage.mesh);
  RvMakeFeature::SetFilletVertexBlendFlagToSection(stage.data);
  ASSERT_EQ(stage.data.GetFilletArray().size(), 1U);
  const MhwFillet& fillet = stage.data.GetFilletArray().front();
  EXPECT_TRUE(fillet.IsBackwardTerminal());
  EXPECT_TRUE(fillet.IsForwardTerminal());
  EXPECT_TRUE(stage.data.GetVertexBlendMap().empty());
  for (const auto& section : stage.data.GetTraceArray()[0].GetSectionArray()) {
    EXPECT_EQ(section.GetFilletVertexBlendID(), (std::pair<long, long>{0, 0}));
  }
  ExpectConsistent(stage.data);
}

TEST(Fillets, TheRoundedBoxThroughTheWholeStageGivesFilletsAndBlendsThatNameEachOther) {
  TraceStage stage(MakeRoundedBox(40.0, 5.0, 80), -1.0);
  ASSERT_TRUE(stage.RunWhole());
  RvMakeFeature::MakeFillet(stage.data, stage.mesh);
  RvMakeFeature::SetFilletVertexBlendFlagToSection(stage.data);
  // One fillet along each edge and a blend of three at each corner.
  EXPECT_EQ(stage.data.GetFilletArray().size(), 12U);
  EXPECT_EQ(stage.data.GetVertexBlendMap().size(), 8U);
  for (const auto& [id, blend] : stage.data.GetVertexBlendMap())
    EXPECT_EQ(blend.GetConnectedFilletID().size(), 3U) << id;
  for (const auto& trace : stage.data.GetTraceArray()) {
    for (const auto& section : trace.GetSectionArray()) EXPECT_NE(section.GetFilletVertexBlendID().first, -1);
  }
  ExpectConsistent(stage.data);
}

TEST(Fillets, ThreeTracesMeetingInABlendBecomeThreeFilletsInOrder) {
  StraightTraceModel model(3, 20);
  MhwReverseData& data = model.data;
  MhwMultiTriangle& mesh = model.mesh;
  // One blend at the first ends of all three, and one at the last end of trace 0 whose two runs are one apart.
  data.ModifyVertexBlendMap().emplace(0, Blend(0,
                                               {{RvTraceSectionRangeInfo(2, 0, 4), {}},
                                                {RvTraceSectionRangeInfo(0, 0, 3), {}},
                                                {RvTraceSectionRangeInfo(1, 0, 2), {}}},
                                               {{{1, false}, {2, false}, {0, false}}}));
  data.ModifyVertexBlendMap().emplace(
      1, Blend(1, {{RvTraceSectionRangeInfo(0, 18, 19), {}}, {RvTraceSectionRangeInfo(0, 16, 16), {}}}, {}));

  RvMakeFeature::MakeFillet(data, mesh);
  RvMakeFeature::SetFilletVertexBlendFlagToSection(data);

  const auto& fillets = data.GetFilletArray();
  ASSERT_EQ(fillets.size(), 3U);
  // Sorting put the runs in trace order and the order followed them.
  const MhwVertexBlend& corner = data.GetVertexBlendMap().at(0);
  EXPECT_EQ(corner.GetRangeInfo()[0].first, RvTraceSectionRangeInfo(0, 0, 3));
  ASSERT_EQ(corner.GetFilletOrder().size(), 1U);
  EXPECT_EQ(corner.GetFilletOrder()[0], (std::vector<MhwVertexBlend::FilletEnd>{{0, true}, {1, true}, {2, true}}));
  // The runs 16 and 18 - 19 are one section apart and merge.
  const MhwVertexBlend& end = data.GetVertexBlendMap().at(1);
  ASSERT_EQ(end.GetRangeInfo().size(), 1U);
  EXPECT_EQ(end.GetRangeInfo()[0].first, RvTraceSectionRangeInfo(0, 16, 19));

  EXPECT_EQ(fillets[0].GetTraceID(), 0);
  EXPECT_EQ(fillets[0].GetSectionIDInTrace().front(), 4);
  EXPECT_EQ(fillets[0].GetSectionIDInTrace().back(), 15);
  EXPECT_EQ(fillets[0].GetConnectedVertexBlendID(0), 0);
  EXPECT_EQ(fillets[0].GetConnectedVertexBlendID(1), 1);
  EXPECT_FALSE(fillets[0].IsShort());  // Between two blends.
  EXPECT_EQ(fillets[1].GetSectionIDInTrace().front(), 3);
  EXPECT_EQ(fillets[2].GetSectionIDInTrace().front(), 5);
  for (const long f : {1L, 2L}) {
    EXPECT_EQ(fillets[f].GetSectionIDInTrace().back(), 19);
    EXPECT_EQ(fillets[f].GetConnectedVertexBlendID(1), -1);
    EXPECT_TRUE(fillets[f].IsForwardTerminal());
  }
  // 15 or 17 sections of 0.2 are longer than the fillet is wide.
  EXPECT_FALSE(fillets[1].IsShort());
  EXPECT_EQ(data.GetTraceArray()[0].GetSection(17).GetFilletVertexBlendID(), (std::pair<long, long>{1, 1}));
  EXPECT_EQ(data.GetTraceArray()[2].GetSection(4).GetFilletVertexBlendID(), (std::pair<long, long>{1, 0}));
  ExpectConsistent(data);
}

TEST(Fillets, AShortFreeFilletIsMarked) {
  StraightTraceModel model(1, 12);
  MhwReverseData& data = model.data;
  MhwMultiTriangle& mesh = model.mesh;
  // Three free sections of 0.2 beside a blend, two wide.
  data.ModifyVertexBlendMap().emplace(0, Blend(0, {{RvTraceSectionRangeInfo(0, 0, 8), {}}}, {}));
  RvMakeFeature::MakeFillet(data, mesh);
  ASSERT_EQ(data.GetFilletArray().size(), 1U);
  EXPECT_TRUE(data.GetFilletArray()[0].IsShort());
}

TEST(Fillets, ABlendTakesInTheFoldedSectionsNextToItsRunsAndAFilletStartsPastThem) {
  StraightTraceModel model(1, 40);
  MhwReverseData& data = model.data;
  MhwMultiTriangle& mesh = model.mesh;
  // A fold of sections 3 to 9 beyond the first run, one of 31 to 33 in the fillet's middle, one of 36 to 38 just
  // before the last run.
  for (const int fake : {3, 4, 5, 6, 7, 8, 9, 31, 32, 33, 36, 37, 38})
    data.ModifyTraceArray()[0].ModifySection(fake).SetFake(true);
  data.ModifyVertexBlendMap().emplace(0, Blend(0, {{RvTraceSectionRangeInfo(0, 0, 2), {}}}, {}));
  data.ModifyVertexBlendMap().emplace(1, Blend(1, {{RvTraceSectionRangeInfo(0, 39, 39), {}}}, {}));
  RvMakeFeature::MakeFillet(data, mesh);
  RvMakeFeature::SetFilletVertexBlendFlagToSection(data);

  EXPECT_EQ(data.GetVertexBlendMap().at(0).GetRangeInfo()[0].first, RvTraceSectionRangeInfo(0, 0, 9));
  EXPECT_EQ(data.GetVertexBlendMap().at(1).GetRangeInfo()[0].first, RvTraceSectionRangeInfo(0, 36, 39));
  ASSERT_EQ(data.GetFilletArray().size(), 1U);
  const std::deque<long>& sections = data.GetFilletArray()[0].GetSectionIDInTrace();
  EXPECT_EQ(sections.front(), 10);
  EXPECT_EQ(sections.back(), 35);
  EXPECT_EQ(data.GetTraceArray()[0].GetSection(9).GetFilletVertexBlendID(), (std::pair<long, long>{1, 0}));
  EXPECT_EQ(data.GetTraceArray()[0].GetSection(32).GetFilletVertexBlendID(), (std::pair<long, long>{0, 0}));
  ExpectConsistent(data);
}

TEST(SharedRCurves, SidesOfTwoFilletsTouchingAlongARunMakeOnePair) {
  StraightTraceModel model(2, 30);
  MhwReverseData& data = model.data;
  MhwMultiTriangle& mesh = model.mesh;
  // Side 0 of trace 0 lies on side 1 of trace 1 over sections 6 to 14; the touches name sections two off, and one
  // names a section that does not exist.
  auto& traces = data.ModifyTraceArray();
  for (int i = 6; i <= 14; ++i) {
    auto& side = traces[0].ModifySection(i).ModifyPassedPoints(0);
    double point[3];
    traces[1].GetSection(i).GetPassedPoints(1).GetTerminalPoint(point);
    side.SetTerminalPoint(point);
    side.SetTouchParallelTrace(true);
    side.SetTouchTraceSectionInfo({MhwReverseData::TraceSectionInfo(1, i + 2, false)});
  }
  auto& stray = traces[0].ModifySection(25).ModifyPassedPoints(0);
  stray.SetTouchParallelTrace(true);
  stray.SetTouchTraceSectionInfo({MhwReverseData::TraceSectionInfo(1, 400, false)});

  RvMakeFeature::MakeFillet(data, mesh);
  RvMakeFeature::SetFilletVertexBlendFlagToSection(data);
  RvMakeFeature::MakeSharedRCurveFilletPairInfo(data);

  // Pinned to the nearest section.
  EXPECT_EQ(traces[0].GetSection(10).GetPassedPoints(0).GetTouchTraceSectionInfo().front().GetSectionID(), 10);
  const auto& pairs = data.GetSharedRCurveFilletPairArray();
  ASSERT_EQ(pairs.size(), 1U);
  long fillet[2];
  long range[2][2];
  bool ascend[2];
  long edge = 0;
  pairs[0].GetSharedRCurveData(fillet[0], range[0], ascend[0], fillet[1], range[1], ascend[1], edge);
  EXPECT_EQ(fillet[0], 0);
  EXPECT_EQ(fillet[1], 1);
  EXPECT_EQ(range[0][0], 6);
  EXPECT_EQ(range[0][1], 14);
  EXPECT_EQ(range[1][0], 6);
  EXPECT_EQ(range[1][1], 14);
  EXPECT_TRUE(ascend[0]);
  EXPECT_FALSE(ascend[1]);
  EXPECT_EQ(edge, -1);
}

}  // namespace
