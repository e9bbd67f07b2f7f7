#include <gtest/gtest.h>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "support/Environment.h"
#include "support/Meshes.h"

using namespace mhtest;

namespace {

using Pairs = std::vector<std::pair<long, bool>>;
using Uses = std::vector<std::pair<long, bool>>;

Uses UsesOf(const MhwBaseRegion::Loop& loop) {
  Uses uses;
  for (const MhwBaseRegion::BoundaryEdgeIDDir& use : loop) uses.emplace_back(use.GetBoundaryEdgeID(), use.IsForward());
  return uses;
}

class Ids : public testing::Test {
 protected:
  Ids() {
    for (int i = 0; i < 14; ++i) m_model.CreateBoundaryEdge(MhwReverseData::BoundaryEdge::Rterminal);
    m_model.CreateBaseRegion().ModifyBoundaryEdgeIDDirArrayArray().push_back({{7, true}, {9, false}, {9, true}});
    MhwFillet fillet;
    fillet.SetRTerminalEdgeIDPairArray(0, {{9, true}, {3, true}});
    fillet.SetFTerminalEdgeIDPairArray(1, {{9, false}});
    m_model.ModifyFilletArray().push_back(fillet);
    MhwVertexBlend blend;
    blend.AddBoundaryEdgeLoop();
    blend.SetBoundaryEdgeIDArray(0, {{2, true}, {9, true}});
    m_model.InsertVertexBlend(4, blend);
    m_model.ModifyBorderEdgeArray().emplace_back();
    m_model.ModifyBorderEdgeArray()[0].SetBoundaryEdgeIDArray({9, 1, 9});
  }

  Uses Region() const { return UsesOf(m_model.GetBaseRegionArray()[0].GetBoundaryEdgeIDDirArrayArray()[0]); }
  const MhwFillet& Fillet() const { return m_model.GetFilletArray()[0]; }
  const std::vector<long>& Border() const { return m_model.GetBorderEdgeArray()[0].GetBoundaryEdgeIDArray(); }

  tbx::TbmTriangleSet m_mesh = MeshOf(Grid(2, 2));
  MhwMultiTriangle m_wrapper{m_mesh};
  MhwReverseData m_model{m_wrapper, false};
};

TEST_F(Ids, AReplacedEdgeIsFollowedEverywhereAndReversedAgainstIt) {
  ASSERT_EQ(MhwReverseUtil::MaintenanceBoundaryEdgeID(m_model, 9, {12, 13}, {}), 0);
  EXPECT_EQ(Region(), (Uses{{7, true}, {13, false}, {12, false}, {12, true}, {13, true}}));
  EXPECT_EQ(Fillet().GetRTerminalEdgeIDPairArray(0), (Pairs{{12, true}, {13, true}, {3, true}}));
  EXPECT_EQ(Fillet().GetFTerminalEdgeIDPairArray(1), (Pairs{{13, false}, {12, false}}));
  EXPECT_EQ(m_model.GetVertexBlendMap().at(4).GetBoundaryEdgeIDArray(0), (Pairs{{2, true}, {12, true}, {13, true}}));
  EXPECT_EQ(Border(), (std::vector<long>{12, 13, 1, 12, 13}));
}

TEST_F(Ids, TheDirectionsOfTheNewEdgesTurnWithTheReference) {
  ASSERT_EQ(MhwReverseUtil::MaintenanceBoundaryEdgeID(m_model, 9, {12, 13}, {true, false}), 0);
  EXPECT_EQ(Region(), (Uses{{7, true}, {13, true}, {12, false}, {12, true}, {13, false}}));
}

TEST_F(Ids, AnEdgeWithoutReplacementDropsOutAndBadDirectionsAreRefused) {
  ASSERT_EQ(MhwReverseUtil::MaintenanceBoundaryEdgeID(m_model, 9, {}, {}), 0);
  EXPECT_EQ(Region(), (Uses{{7, true}}));
  EXPECT_EQ(Fillet().GetRTerminalEdgeIDPairArray(0), (Pairs{{3, true}}));
  EXPECT_TRUE(Fillet().GetFTerminalEdgeIDPairArray(1).empty());
  EXPECT_EQ(Border(), (std::vector<long>{1}));

  const CapturedLog log;
  EXPECT_EQ(MhwReverseUtil::MaintenanceBoundaryEdgeID(m_model, 1, {10, 11}, {true}), 1);
  EXPECT_TRUE(log.Contains("invalid input"));
  EXPECT_EQ(Border(), (std::vector<long>{10, 11}));
}

TEST_F(Ids, MergedDuplicatesHandTheirFilletSideAndBorderKindToTheKeptEdge) {
  using BoundaryEdge = MhwReverseData::BoundaryEdge;
  // Kept edge 9 runs from boundary vertex 0 to 1 between two base regions; edge 12 runs back from 1 to 0 with a
  // fillet on its side 1, which is side 0 of the kept edge; edge 13 runs along it and lies on a border edge.
  m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided);
  m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided);
  const auto connect = [&](long id, long start, long end) {
    m_model.ModifyBoundaryEdge(id).SetConnectedBoundaryVertexID(0, start, m_model);
    m_model.ModifyBoundaryEdge(id).SetConnectedBoundaryVertexID(1, end, m_model);
  };
  connect(9, 0, 1);
  connect(12, 1, 0);
  connect(13, 0, 1);
  m_model.ModifyBoundaryEdge(9).SetRegion(0, MhwReverseDataDef::BaseRegion, 0);
  m_model.ModifyBoundaryEdge(9).SetRegion(1, MhwReverseDataDef::BaseRegion, 1);
  m_model.ModifyBoundaryEdge(12).SetRegion(1, MhwReverseDataDef::Fillet, 0);
  m_model.ModifyBoundaryEdge(13).SetRegion(0, MhwReverseDataDef::VertexBlend, 4);
  m_model.ModifyBoundaryEdge(13).SetType(BoundaryEdge::Border);
  m_model.ModifyBoundaryEdge(13).SetBorderEdgeID(0);
  m_model.ModifyBaseRegionArray()[0].ModifyBoundaryEdgeIDDirArrayArray()[0] = {{12, true}, {13, false}};

  ASSERT_EQ(MhwReverseUtil::MergeBoundaryEdges(m_model, 9, {12, 13}), 0);
  const BoundaryEdge& kept = m_model.GetBoundaryEdge(9);
  EXPECT_EQ(kept.GetRegionType(0), MhwReverseDataDef::Fillet);
  EXPECT_EQ(kept.GetRegionID(0), 0);
  EXPECT_EQ(kept.GetRegionType(1), MhwReverseDataDef::BaseRegion);
  EXPECT_EQ(kept.GetType(), BoundaryEdge::Border);
  EXPECT_EQ(kept.GetBorderEdgeID(), 0);
  EXPECT_TRUE(m_model.GetBoundaryEdge(12).IsInvalid());
  EXPECT_TRUE(m_model.GetBoundaryEdge(13).IsInvalid());
  EXPECT_EQ(Region(), (Uses{{9, false}, {9, false}}));
}

}  // namespace
