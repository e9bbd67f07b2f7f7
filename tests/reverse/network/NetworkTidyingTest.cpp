#include <gtest/gtest.h>

#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "support/Environment.h"
#include "support/Meshes.h"
#include "support/Network.h"
#include "support/PlateNetwork.h"

using namespace mhtest;

namespace {

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using RegionType = MhwReverseDataDef::RegionType;
using Pairs = std::vector<std::pair<long, bool>>;
constexpr RegionType kNotDefined = MhwReverseDataDef::RegionType_NotDefined;
constexpr RegionType kFillet = MhwReverseDataDef::RegionType_Fillet;
constexpr RegionType kVertexBlend = MhwReverseDataDef::RegionType_VertexBlend;
constexpr RegionType kBase = MhwReverseDataDef::RegionType_BaseRegion;

/// A 4 by 4 plate of unit cells with one border edge.
class Tidying : public PlateNetwork {
 protected:
  Tidying() : PlateNetwork(4) { m_model.ModifyBorderEdgeArray().emplace_back(); }
};

TEST_F(Tidying, AFakeFilletBecomesCrossCurvesOfItsBlendAndLosesItsOtherFront) {
  // Fillet 0 has a single section and rims of no length; its front 0 ends in vertex blend 3, front 1 in nothing.
  const long atBlend = Create(Through({{1, 1}, {1, 2}}), BoundaryEdge::Fterminal, {kFillet, kVertexBlend}, {0, 3});
  const long loose = Create(Through({{3, 1}, {3, 2}}), BoundaryEdge::Fterminal, {kBase, kFillet}, {-1, 0});
  MhwFillet fillet;
  fillet.SetID(0);
  fillet.AddSectionIDInTrace(4);
  const long blends[2] = {3, -1};
  fillet.SetConnectedVertexBlendID(blends);
  fillet.SetFTerminalEdgeIDPairArray(0, {{atBlend, true}});
  fillet.SetFTerminalEdgeIDPairArray(1, {{loose, true}});
  m_model.ModifyFilletArray().push_back(fillet);
  MhwFillet other;
  other.SetID(1);
  m_model.ModifyFilletArray().push_back(other);
  MhwVertexBlend blend;
  blend.SetConnectedFilletID({{0, true}, {1, false}});
  blend.SetConnectedFilletInOrder({{{0, true}, {1, false}}, {{0, false}}});
  blend.SetFilletOrder({{{1, false}, {0, true}}, {{0, false}}});
  m_model.InsertVertexBlend(3, blend);
  // A fillet of two sections is never fake.
  MhwFillet real;
  real.AddSectionIDInTrace(1);
  real.AddSectionIDInTrace(2);
  m_model.ModifyFilletArray().push_back(real);
  EXPECT_NETWORK_SOUND(m_model);

  ASSERT_EQ(MhwReverseUtil::RemoveFakeFilletAll(m_tolerances.data(), m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_TRUE(m_model.GetFillet(0).IsShort());
  EXPECT_TRUE(m_model.GetFillet(1).IsShort());
  EXPECT_FALSE(m_model.GetFillet(2).IsShort());
  EXPECT_EQ(Edge(atBlend).GetType(), BoundaryEdge::Spring);
  EXPECT_EQ(Edge(atBlend).GetRegionType(0), kNotDefined);
  EXPECT_EQ(Edge(atBlend).GetRegionID(0), -1);
  EXPECT_EQ(Edge(atBlend).GetRegionType(1), kVertexBlend);
  EXPECT_TRUE(Edge(loose).IsInvalid());
  EXPECT_TRUE(m_model.GetFillet(0).GetFTerminalEdgeIDPairArray(1).empty());

  const MhwVertexBlend& after = m_model.GetVertexBlendMap().at(3);
  EXPECT_EQ(after.GetConnectedFilletID(), (std::set<MhwVertexBlend::FilletEnd>{{1, false}}));
  // Only the fillet's first loop loses it among the connected fillets in order; every loop of the order does.
  EXPECT_EQ(after.GetConnectedFilletInOrder(0), (Pairs{{1, false}}));
  EXPECT_EQ(after.GetConnectedFilletInOrder(1), (Pairs{{0, false}}));
  EXPECT_EQ(after.GetFilletOrder(), (std::vector<Pairs>{{{1, false}}, {}}));

  // A rim longer than the tolerance makes a fillet of one section real.
  const long rim = Create(Through({{0, 3}, {1, 3}}), BoundaryEdge::Rterminal, {kFillet, kBase}, {1, -1});
  m_model.ModifyFilletArray()[1].SetRTerminalEdgeIDPairArray(0, {{rim, true}});
  ASSERT_EQ(MhwReverseUtil::RemoveFakeFilletAll(m_tolerances.data(), m_model), 0);
  EXPECT_FALSE(m_model.GetFillet(1).IsShort());
}

TEST_F(Tidying, AFakeFilletAtABlendTheModelDoesNotHoldMakesNone) {
  const long front = Create(Through({{1, 1}, {1, 2}}), BoundaryEdge::Fterminal, {kFillet, kBase}, {0, -1});
  MhwFillet fillet;
  fillet.SetID(0);
  fillet.AddSectionIDInTrace(4);
  const long blends[2] = {9, -1};
  fillet.SetConnectedVertexBlendID(blends);
  fillet.SetFTerminalEdgeIDPairArray(0, {{front, true}});
  m_model.ModifyFilletArray().push_back(fillet);

  ASSERT_EQ(MhwReverseUtil::RemoveFakeFilletAll(m_tolerances.data(), m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_TRUE(m_model.GetFillet(0).IsShort());
  EXPECT_EQ(Edge(front).GetType(), BoundaryEdge::Spring);
  EXPECT_EQ(Edge(front).GetRegionType(0), kNotDefined);
  EXPECT_TRUE(m_model.GetVertexBlendMap().empty());
}

TEST_F(Tidying, ABorderEdgeDoubledByACrossCurveHandsItselfOverTurnedRound) {
  const long border = Create(Through({{1, 1}, {2, 1}, {3, 1}}), BoundaryEdge::Border, {kFillet, kNotDefined}, {0, -1});
  // The cross curve runs back over the same points, between the same vertices, with a base region on its side 0.
  const long spring = Create(Through({{3, 1}, {2, 1}, {1, 1}}), BoundaryEdge::Spring, {kBase, kNotDefined}, {7, -1},
                             EndOf(border), StartOf(border));
  MhwFillet fillet;
  fillet.SetRTerminalEdgeIDPairArray(0, {{border, true}});
  m_model.ModifyFilletArray().push_back(fillet);
  // A border edge on its own, joined to nothing parallel, stays.
  const long alone = Create(Through({{0, 3}, {1, 3}}), BoundaryEdge::Border, {kBase, kNotDefined}, {1, -1});
  EXPECT_NETWORK_SOUND(m_model);

  ASSERT_EQ(MhwReverseUtil::RemoveExcessiveBorderEdge(m_tolerances.data(), m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_TRUE(Edge(border).IsInvalid());
  EXPECT_FALSE(Edge(alone).IsInvalid());
  const BoundaryEdge& kept = Edge(spring);
  EXPECT_EQ(kept.GetType(), BoundaryEdge::Border);
  EXPECT_EQ(kept.GetBorderEdgeID(), 0);
  // The fillet on side 0 of the border edge is on side 1 of the turned edge; its base region stays on side 0.
  EXPECT_EQ(kept.GetRegionType(1), kFillet);
  EXPECT_EQ(kept.GetRegionID(1), 0);
  EXPECT_EQ(kept.GetRegionType(0), kBase);
  EXPECT_EQ(kept.GetRegionID(0), 7);
  // It keeps its own direction, and the fillet's rim now runs against it.
  EXPECT_NEAR(kept.GetPolyline().front().point()[0], 3.0, 1e-12);
  EXPECT_EQ(m_model.GetFillet(0).GetRTerminalEdgeIDPairArray(0), (Pairs{{spring, false}}));

  // Two border edges between the same vertices both stay.
  const long twin = Create(Through({{3, 1}, {2, 1}, {1, 1}}), BoundaryEdge::Border, {kBase, kBase}, {2, 2},
                           StartOf(spring), EndOf(spring));
  ASSERT_EQ(MhwReverseUtil::RemoveExcessiveBorderEdge(m_tolerances.data(), m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_FALSE(Edge(twin).IsInvalid());
  EXPECT_FALSE(Edge(spring).IsInvalid());
}

TEST_F(Tidying, KernelEdgesOfBorderEdgesBesideNothingRebuiltGo) {
  const long beside = Create(Through({{0, 1}, {1, 1}}), BoundaryEdge::Border, {kBase, kFillet}, {-1, 0});
  const long between = Create(Through({{0, 2}, {1, 2}}), BoundaryEdge::Border, {kFillet, kFillet}, {0, 0});
  MhwFillet fillet;
  fillet.SetRelatedFlag();
  m_model.ModifyFilletArray().push_back(fillet);
  _YX_EDGE* kept = Edge(between).GetZarEdgeArray()[0].GetEdge();
  ASSERT_NE(Edge(beside).GetZarEdgeArray()[0].GetEdge(), nullptr);

  ASSERT_EQ(MhwReverseUtil::RemoveUnnecessaryBorderEdge(m_model), 0);
  // The boundary edge stays with its entry, whose kernel edge is gone.
  EXPECT_FALSE(Edge(beside).IsInvalid());
  ASSERT_EQ(Edge(beside).GetZarEdgeArray().size(), 1U);
  EXPECT_EQ(Edge(beside).GetZarEdgeArray()[0].GetEdge(), nullptr);
  EXPECT_EQ(Edge(between).GetZarEdgeArray()[0].GetEdge(), kept);
  KernelArray<void*> edges;
  yx_GetAllElement(m_body, YX_ALL_EDGE, edges.countOut(), edges.out());
  EXPECT_EQ(edges.size(), 1U);
}

}  // namespace
