#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "reverse/MhwReverseData.h"
#include "support/Meshes.h"

using namespace mhtest;

namespace {

using Pairs = std::vector<MhwFillet::EdgeIDPair>;

/// A model with one trace of sections whose angle, radius and old id are given.
class OneTrace : public testing::Test {
 protected:
  OneTrace() : m_container(MeshOf(Grid(1, 1))), m_mesh(m_container), m_model(m_mesh, true) {
    m_model.ModifyTraceArray().emplace_back();
  }

  void AddSection(double angle, double radius, long oldId) {
    MhwReverseData::Section section;
    section.SetAngle(angle);
    section.SetRadius(radius);
    section.SetOldId(oldId);
    m_model.ModifyTrace(0).AddSectionForward(section);
    m_fillet.AddSectionIDInTrace(m_model.GetTrace(0).GetSectionNum() - 1);
  }

  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_model;
  MhwFillet m_fillet;
};

TEST(Fillet, ANewFilletIsEmptyAndDeletingEmptiesItsEdges) {
  MhwFillet fillet;
  EXPECT_EQ(fillet.GetID(), -1);
  EXPECT_EQ(fillet.GetTraceID(), -1);
  EXPECT_EQ(fillet.GetConnectedVertexBlendID(0), -1);
  EXPECT_EQ(fillet.GetConnectedVertexBlendID(1), -1);
  EXPECT_EQ(fillet.GetMinArcLength(), 0.0);
  EXPECT_EQ(fillet.GetFailedFaceCount(), 0U);
  EXPECT_FALSE(fillet.IsConnectPointFromTrace(1, 1));

  fillet.SetFTerminalEdgeIDPairArray(1, {{1, true}, {2, false}, {3, true}});
  fillet.SetOneFTerminalEdgeIDPair(1, {7, true});
  EXPECT_EQ(fillet.GetFTerminalEdgeIDPairArray(1), (Pairs{{7, true}}));
  fillet.SetFTerminalEdgeIDPairArray(2, {{8, true}});
  fillet.SetFTerminalEdgeIDPairArray(-1, {{8, true}});
  EXPECT_TRUE(fillet.GetFTerminalEdgeIDPairArray(0).empty());
  EXPECT_EQ(fillet.GetFTerminalEdgeIDPairArray(1), (Pairs{{7, true}}));

  fillet.SetFTerminalEdgeIDPairArray(0, {{7, false}});
  bool found = false;
  int terminal = -1;
  fillet.IsFTerminalBoundaryEdge(7, found, terminal);
  EXPECT_TRUE(found);
  EXPECT_EQ(terminal, 0);
  fillet.IsFTerminalBoundaryEdge(9, found, terminal);
  EXPECT_FALSE(found);
  EXPECT_EQ(terminal, 0);

  fillet.SetRTerminalEdgeIDPairArray(1, {{4, true}});
  RvConnectPoint corner;
  corner.SetTriID(3);
  fillet.SetConnectPointPair(1, 0, corner, true);
  fillet.DeleteFillet();
  EXPECT_TRUE(fillet.IsDeleted());
  for (long i = 0; i < 2; ++i) {
    EXPECT_TRUE(fillet.GetRTerminalEdgeIDPairArray(i).empty());
    EXPECT_TRUE(fillet.GetFTerminalEdgeIDPairArray(i).empty());
  }
  EXPECT_EQ(fillet.GetConnectPoint(1, 0).GetTriID(), 3);
}

TEST(Fillet, CopiesShareTheMesh) {
  auto copy = std::make_unique<MhwFillet>();
  MhwFillet original;
  {
    mhns::RvSharedTriangleSet mesh;
    mesh.SetData(new tbx::TbmTriangleSet(MeshOf(Grid(1, 1))));
    original.SetSharedMesh(mesh);
  }
  *copy = original;
  EXPECT_EQ(copy->GetSharedMesh(), original.GetSharedMesh());
  copy.reset();
  EXPECT_EQ(original.GetSharedMesh()->GetValidTriangleCount(), 2U);
}

TEST_F(OneTrace, TheShortestArcLeavesOutExtendedSections) {
  EXPECT_EQ(m_fillet.CalcMinArcLength(nullptr, m_model), 1);
  m_fillet.SetTraceID(0);
  AddSection(90, 2, -1);
  EXPECT_EQ(m_fillet.CalcMinArcLength(nullptr, m_model), 0);
  EXPECT_EQ(m_fillet.GetMinArcLength(), std::numeric_limits<double>::infinity());
  AddSection(90, 2, 1);
  AddSection(90, 3, 2);
  AddSection(10, 0.5, -1);
  EXPECT_EQ(m_fillet.CalcMinArcLength(nullptr, m_model), 0);
  EXPECT_NEAR(m_fillet.GetMinArcLength(), M_PI, 1e-12);
}

TEST_F(OneTrace, SectionsThatRanOutOnABorderArePassedOver) {
  m_fillet.SetTraceID(0);
  for (int i = 0; i < 5; ++i) AddSection(90, 1, i);
  // Side 1 of the first two and of the last section stopped short on a border.
  for (const int lacking : {0, 1, 4}) {
    MhwReverseData::PassedPointsOnSection& passed = m_model.ModifyTrace(0).ModifySection(lacking).ModifyPassedPoints(1);
    passed.SetOnBoundary(true);
    passed.SetLack(true);
  }
  for (int end = 0; end < 2; ++end) m_model.ModifyTrace(0).ModifyConnectPoint(end, 1).SetOnBoundary(true);

  bool startOnBorder = true;
  bool endOnBorder = true;
  int start = -1;
  int end = -1;
  m_fillet.ExtractFilletInfo(m_model, 1, startOnBorder, endOnBorder, start, end);
  EXPECT_FALSE(startOnBorder);
  EXPECT_FALSE(endOnBorder);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 4);

  m_fillet.SetBackwardTerminal(true);
  m_fillet.SetForwardTerminal(true);
  m_fillet.ExtractFilletInfo(m_model, 1, startOnBorder, endOnBorder, start, end);
  EXPECT_TRUE(startOnBorder);
  EXPECT_TRUE(endOnBorder);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 3);
  m_fillet.ExtractFilletInfo(m_model, 0, startOnBorder, endOnBorder, start, end);
  EXPECT_FALSE(startOnBorder);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 4);
}

// ==== Vertex blends ====

RvTraceSectionRangeInfo Span(long trace, long begin, long end) { return {trace, begin, end}; }

MhwVertexBlend::VertexBlendAreaInfo AreaOf(const std::vector<RvTraceSectionRangeInfo>& runs) {
  MhwVertexBlend::VertexBlendAreaInfo area;
  for (const RvTraceSectionRangeInfo& run : runs)
    area.ModifyRangeInfo().emplace_back(run, MhwVertexBlend::ConnectInfo());
  return area;
}

std::vector<RvTraceSectionRangeInfo> RunsOf(const MhwVertexBlend::VertexBlendAreaInfo& area) {
  std::vector<RvTraceSectionRangeInfo> runs;
  for (const auto& entry : area.GetRangeInfo()) runs.push_back(entry.first);
  return runs;
}

TEST(VertexBlend, ANewBlendIsEmpty) {
  mhns::DebugFileOpen::SetDebugLogDir("first");
  const MhwVertexBlend blend;
  EXPECT_EQ(MhwVertexBlend::s_strDebugLogDir, "first");
  mhns::DebugFileOpen::SetDebugLogDir("");
  EXPECT_EQ(MhwVertexBlend::s_strDebugLogDir, "first");
  const MhwVertexBlend next;
  EXPECT_EQ(MhwVertexBlend::s_strDebugLogDir, "");

  EXPECT_EQ(blend.GetID(), -1);
  EXPECT_EQ(blend.GetNameForDebug(), "-1");
  EXPECT_EQ(blend.GetWDMT(), nullptr);
  EXPECT_EQ(blend.GetTargetWDMT(), nullptr);
  EXPECT_EQ(blend.GetBoundaryEdgeLoopNum(), 0);
  EXPECT_THROW(blend.GetBoundaryEdgeIDArray(0), std::out_of_range);
  EXPECT_EQ(blend.GetLoopIdFromFillet(3), -1);
}

TEST(VertexBlend, ClearingAndDeletingKeepWhatTheyShould) {
  MhwVertexBlend blend;
  blend.SetID(12);
  EXPECT_EQ(blend.GetNameForDebug(), "12");
  EXPECT_EQ(blend.AddBoundaryEdgeLoop(), 0);
  EXPECT_EQ(blend.AddBoundaryEdgeLoop(), 1);
  EXPECT_EQ(blend.AddBoundaryEdgeLoop(), 2);
  blend.SetBoundaryEdgeIDArray(1, {{4, true}});
  blend.SetConnectedFilletInOrder({{{5, true}}, {{7, false}, {8, true}}, {{7, true}}});
  EXPECT_EQ(blend.GetLoopIdFromFillet(7), 1);
  blend.AddTriangle(3);
  blend.AddConnectedFilletID({5, true});

  mhns::RvSharedTriangleSet newer;
  newer.SetData(new tbx::TbmTriangleSet(MeshOf(Grid(1, 1))));
  blend.SetWDMTNew(newer);
  EXPECT_EQ(blend.GetTargetWDMT(), newer.GetData());
  mhns::RvSharedTriangleSet collected;
  collected.SetData(new tbx::TbmTriangleSet(MeshOf(Grid(2, 1))));
  blend.SetWDMT(collected);
  EXPECT_EQ(blend.GetTargetWDMT(), collected.GetData());

  MhwVertexBlend cleared = blend;
  cleared.Clear();
  EXPECT_EQ(cleared.GetID(), -1);
  EXPECT_TRUE(cleared.GetTriangleSet().empty());
  EXPECT_TRUE(cleared.GetConnectedFilletID().empty());
  EXPECT_EQ(cleared.GetConnectedFilletLoopNum(), 3);
  EXPECT_EQ(cleared.GetBoundaryEdgeIDArray(1).size(), 1U);

  blend.DeleteVertexBlend();
  EXPECT_TRUE(blend.IsDeleted());
  EXPECT_EQ(blend.GetBoundaryEdgeLoopNum(), 3);
  EXPECT_TRUE(blend.GetBoundaryEdgeIDArray(1).empty());
  EXPECT_EQ(blend.GetWDMT(), nullptr);
  EXPECT_EQ(blend.GetTargetWDMT(), newer.GetData());
  EXPECT_NE(cleared.GetWDMT(), nullptr);
}

TEST(VertexBlend, SortingKeepsIndicesOnTheirRuns) {
  MhwVertexBlend::VertexBlendAreaInfo area = AreaOf({Span(3, 0, 4), Span(1, 2, 9), Span(1, 2, 5)});
  area.AddFilletOrder({{0, true}, {1, false}, {2, true}});
  area.ModifyRangeInfo()[1].second.AddInfo(0, 77);
  area.SortRangeInfo();
  EXPECT_EQ(RunsOf(area), (std::vector{Span(1, 2, 5), Span(1, 2, 9), Span(3, 0, 4)}));
  EXPECT_EQ(area.GetFilletOrder().front(), (std::vector<MhwVertexBlend::FilletExit>{{2, true}, {1, false}, {0, true}}));
  EXPECT_EQ(area.GetRangeInfo()[1].second.GetInfo(), (std::vector<std::pair<int, long>>{{2, 77}}));
}

class Combination : public OneTrace {
 protected:
  Combination() {
    // Traces 0 to 2, each of 20 sections.
    for (int trace = 0; trace < 3; ++trace) {
      if (trace > 0) m_model.ModifyTraceArray().emplace_back();
      for (int i = 0; i < 20; ++i) m_model.ModifyTrace(trace).AddSectionForward(MhwReverseData::Section());
    }
  }
};

TEST_F(Combination, RunsJoinAcrossTheListsAndRenumberTheirConnections) {
  MhwVertexBlend::VertexBlendAreaInfo a = AreaOf({Span(1, 0, 10)});
  const MhwVertexBlend::VertexBlendAreaInfo b = AreaOf({Span(1, 9, 15), Span(2, 0, 3)});
  EXPECT_TRUE(a.IsOverlap(b));
  EXPECT_FALSE(a.IsOverlap(AreaOf({})));
  EXPECT_FALSE(AreaOf({}).IsOverlap(a));
  a.CombineVertexBlendAreaInfo(b, m_model);
  EXPECT_EQ(RunsOf(a), (std::vector{Span(1, 0, 15), Span(2, 0, 3)}));

  // Two runs of one list that join: the exits between them are dropped, the outer ones kept.
  MhwVertexBlend::VertexBlendAreaInfo joined = AreaOf({Span(1, 4, 8), Span(1, 9, 12)});
  joined.ModifyRangeInfo()[0].second.AddInfo(1, 5);
  joined.AddFilletOrder({{0, true}, {0, false}, {1, true}, {1, false}});
  joined.CombineVertexBlendAreaInfo(AreaOf({Span(0, 3, 6)}), m_model);
  EXPECT_EQ(RunsOf(joined), (std::vector{Span(0, 3, 6), Span(1, 4, 12)}));
  EXPECT_EQ(joined.GetRangeInfo()[1].second.GetInfo(), (std::vector<std::pair<int, long>>{{1, 5}}));
  // Only two exits are left, too few for a cycle.
  EXPECT_TRUE(joined.GetFilletOrder().empty());

  MhwVertexBlend::VertexBlendAreaInfo three = AreaOf({Span(0, 0, 5), Span(1, 4, 8), Span(2, 10, 19)});
  three.AddFilletOrder({{0, true}, {0, false}, {1, true}, {2, true}, {2, false}});
  three.CombineVertexBlendAreaInfo(AreaOf({}), m_model);
  // An exit at the first section of its trace or at the last one leads nowhere.
  EXPECT_EQ(three.GetFilletOrder(),
            (std::vector<std::vector<MhwVertexBlend::FilletExit>>{{{0, false}, {1, true}, {2, true}}}));
}

TEST_F(Combination, TheCombinedBlendKeepsTheSmallerIdAndTheFilletsFollow) {
  std::vector<MhwFillet>& fillets = m_model.ModifyFilletArray();
  fillets.resize(2);
  const long ends[2][2] = {{7, 3}, {-1, 7}};
  for (int i = 0; i < 2; ++i) fillets[i].SetConnectedVertexBlendID(ends[i]);

  MhwVertexBlend kept;
  kept.SetID(3);
  kept.AddTriangle(1);
  kept.AddBoundaryEdgeLoop();
  MhwVertexBlend absorbed;
  absorbed.SetID(7);
  absorbed.AddTriangle(2);
  absorbed.AddConnectedFilletID({1, false});
  absorbed.ModifyVertexBlendAreaInfo() = AreaOf({Span(0, 2, 4)});
  EXPECT_FALSE(kept.IsOverlap(absorbed));
  kept.CombineVertexBlend(absorbed, fillets, m_model);
  EXPECT_EQ(kept.GetID(), 3);
  EXPECT_EQ(fillets[0].GetConnectedVertexBlendID(0), 3);
  EXPECT_EQ(fillets[1].GetConnectedVertexBlendID(1), 3);
  EXPECT_EQ(fillets[1].GetConnectedVertexBlendID(0), -1);
  EXPECT_EQ(kept.GetTriangleSet(), (std::set<long long>{1, 2}));
  EXPECT_EQ(kept.GetConnectedFilletID().size(), 1U);
  EXPECT_EQ(kept.GetBoundaryEdgeLoopNum(), 1);
  EXPECT_EQ(RunsOf(kept.GetVertexBlendAreaInfo()), std::vector{Span(0, 2, 4)});

  MhwVertexBlend fresh;
  fresh.CombineVertexBlend(kept, fillets, m_model);
  EXPECT_EQ(fresh.GetID(), 3);
}

}  // namespace
