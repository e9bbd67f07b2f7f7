#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "support/Meshes.h"
#include "support/Near.h"
#include "support/Network.h"
#include "support/PlateNetwork.h"

using namespace mhtest;

namespace {

/// A fillet along y = 5 from x = 2 to x = 6 on a 10 by 10 plate, whose end at x = 6 is one front edge across it with
/// nothing beyond.
class TerminalBlends : public PlateNetwork {
 protected:
  TerminalBlends() : PlateNetwork(10) {
    MhwReverseData::Trace trace;
    for (int x = 2; x <= 6; ++x) {
      MhwReverseData::Section section;
      const double centre[3] = {double(x), 5, 0};
      const double normal[3] = {1, 0, 0};
      section.SetCenter(centre);
      section.SetPlaneNormal(normal);
      section.SetRadius(1.0);
      trace.AddSectionForward(section);
    }
    m_model.ModifyTraceArray().push_back(trace);

    const RegionType regions[2] = {MhwReverseDataDef::RegionType_NotDefined, MhwReverseDataDef::RegionType_Fillet};
    m_front = Create(Through({{6, 4}, {6, 5}, {6, 6}}), BoundaryEdge::Fterminal, regions, {-1, 0}, -1, -1, true);
    EXPECT_GE(m_front, 0);
    MhwFillet fillet;
    fillet.SetID(0);
    fillet.SetTraceID(0);
    for (long section = 0; section < 5; ++section) fillet.AddSectionIDInTrace(section);
    fillet.SetFTerminalEdgeIDPairArray(1, {{m_front, true}});
    m_model.ModifyFilletArray().push_back(fillet);
  }

  long m_front = -1;
};

TEST_F(TerminalBlends, AnOpenFrontIsClosedByATriangleWithItsApexBeyondTheFillet) {
  ASSERT_EQ(MhwReverseUtil::CreateVertexBlendAtFilletFTerm(&m_container, m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);

  // One trace, so the first blend's id is 2.
  ASSERT_EQ(m_model.GetVertexBlendMap().size(), 1U);
  const MhwVertexBlend& blend = m_model.GetVertexBlendMap().at(2);
  EXPECT_EQ(m_model.GetFilletArray()[0].GetConnectedVertexBlendID(1), 2);
  EXPECT_EQ(blend.GetConnectedFilletID(), (std::set<MhwVertexBlend::FilletEnd>{{0, false}}));
  ASSERT_EQ(blend.GetBoundaryEdgeLoopNum(), 1);
  const std::vector<std::pair<long, bool>>& loop = blend.GetBoundaryEdgeIDArray(0);
  ASSERT_EQ(loop.size(), 3U);
  EXPECT_EQ(loop[0], (std::pair<long, bool>{m_front, true}));
  EXPECT_FALSE(loop[1].second);
  EXPECT_FALSE(loop[2].second);

  // The loop runs round once: each edge starts where the one before it ends.
  const auto endOf = [&](const std::pair<long, bool>& use, bool atEnd) {
    return m_model.GetBoundaryEdge(static_cast<int>(use.first))
        .GetConnectedBoundaryVertexID(use.second == atEnd ? 1 : 0);
  };
  for (std::size_t k = 0; k < loop.size(); ++k) EXPECT_EQ(endOf(loop[k], true), endOf(loop[(k + 1) % 3], false));
  // The apex lies one radius beyond the middle of the front.
  const long apex = endOf(loop[1], true);
  EXPECT_TRUE(IsNear(m_model.GetBoundaryVertex(static_cast<int>(apex)).GetPolyPnt().point(), Vec3{7, 5, 0}, 1e-6));
  EXPECT_EQ(m_model.GetBoundaryVertex(static_cast<int>(apex)).GetType(), RvBoundaryVertex::Type_Divided);
  for (const auto& [id, forward] : loop) {
    const BoundaryEdge& edge = m_model.GetBoundaryEdge(static_cast<int>(id));
    EXPECT_EQ(edge.GetRegionType(forward ? 0 : 1), MhwReverseDataDef::RegionType_VertexBlend);
    EXPECT_EQ(edge.GetRegionID(forward ? 0 : 1), 2);
    if (id != m_front) {
      EXPECT_EQ(edge.GetType(), BoundaryEdge::Spring);
      EXPECT_EQ(edge.GetRegionType(0), MhwReverseDataDef::RegionType_NotDefined);
    }
  }

  // The front now has a vertex blend beyond it, so a second call adds nothing.
  ASSERT_EQ(MhwReverseUtil::CreateVertexBlendAtFilletFTerm(&m_container, m_model), 0);
  EXPECT_EQ(m_model.GetVertexBlendMap().size(), 1U);
}

TEST_F(TerminalBlends, AFrontWithANumberedRegionBeyondItIsSkipped) {
  m_model.ModifyBoundaryEdge(static_cast<int>(m_front)).SetRegion(0, MhwReverseDataDef::RegionType_BaseRegion, 4);
  ASSERT_EQ(MhwReverseUtil::CreateVertexBlendAtFilletFTerm(&m_container, m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_TRUE(m_model.GetVertexBlendMap().empty());
  EXPECT_EQ(m_model.GetBoundaryEdgeArray().size(), 1U);
}

/// A fillet along y = 0.25 that ends at x = 3 in a front edge from the plate's free border up to y = 0.5, on a plate
/// of half-unit cells whose bottom is a free border in two boundary edges that meet at the front's foot.
class TerminalBlendsAtTheBorder : public PlateNetwork {
 protected:
  static constexpr int kCells = 20;

  TerminalBlendsAtTheBorder() : PlateNetwork(kCells, 0.5) {
    MhwReverseData::BorderEdge border;
    border.SetID(0);
    border.SetSharpEdge(false);
    m_model.ModifyBorderEdgeArray().push_back(border);

    const long left = Create(Along(0, 6, 0), BoundaryEdge::Border, kNoRegions, kNoIds, -1, -1, true);
    EXPECT_GE(left, 0);
    const long foot = EndOf(left);
    m_right = Create(Along(6, kCells, 0), BoundaryEdge::Border, kNoRegions, kNoIds, foot, -1, true);
    m_front = Create(Through({{6, 0}, {6, 1}}), BoundaryEdge::Fterminal, kNoRegions, kNoIds, foot, -1, true);
    EXPECT_GE(m_right, 0);
    EXPECT_GE(m_front, 0);
    m_model.ModifyBoundaryEdge(static_cast<int>(m_front)).SetRegion(1, MhwReverseDataDef::RegionType_Fillet, 0);

    MhwReverseData::Trace trace;
    for (int x = 1; x <= 3; ++x) {
      MhwReverseData::Section section;
      const double centre[3] = {double(x), 0.25, 0};
      const double normal[3] = {1, 0, 0};
      section.SetCenter(centre);
      section.SetPlaneNormal(normal);
      section.SetRadius(1.0);
      trace.AddSectionForward(section);
    }
    m_model.ModifyTraceArray().push_back(trace);
    MhwFillet fillet;
    fillet.SetID(0);
    fillet.SetTraceID(0);
    for (long section = 0; section < 3; ++section) fillet.AddSectionIDInTrace(section);
    fillet.SetFTerminalEdgeIDPairArray(1, {{m_front, true}});
    m_model.ModifyFilletArray().push_back(fillet);
  }

  MhwPolyline Along(int from, int to, int j) const {
    MhwPolyline polyline;
    for (int i = from; i <= to; ++i) polyline.PushBack(At(i, j));
    return polyline;
  }

  long m_right = -1;
  long m_front = -1;
};

TEST_F(TerminalBlendsAtTheBorder, ASideRunsAlongTheFreeBorderToAnApexThatSplitsIt) {
  ASSERT_EQ(MhwReverseUtil::CreateVertexBlendAtFilletFTerm(&m_container, m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  ASSERT_EQ(m_model.GetVertexBlendMap().size(), 1U);
  const std::vector<std::pair<long, bool>>& loop =
      m_model.GetVertexBlendMap().begin()->second.GetBoundaryEdgeIDArray(0);
  ASSERT_EQ(loop.size(), 3U);
  EXPECT_EQ(loop[0], (std::pair<long, bool>{m_front, true}));

  // The border edge to the right of the front was split where the apex meets it: the front's length along, which is
  // shorter than the radius.
  EXPECT_TRUE(m_model.GetBoundaryEdge(static_cast<int>(m_right)).IsInvalid());
  const BoundaryEdge& alongBorder = m_model.GetBoundaryEdge(static_cast<int>(loop[2].first));
  EXPECT_EQ(alongBorder.GetType(), BoundaryEdge::Border);
  EXPECT_FALSE(loop[2].second);
  EXPECT_NEAR(alongBorder.GetPolyline().length(), 0.5, 1e-9);
  const long apex = alongBorder.GetConnectedBoundaryVertexID(1);
  EXPECT_EQ(m_model.GetBoundaryVertex(static_cast<int>(apex)).GetType(), RvBoundaryVertex::Type_Reserved3);
  EXPECT_TRUE(IsNear(m_model.GetBoundaryVertex(static_cast<int>(apex)).GetPolyPnt().point(), Vec3{3.5, 0, 0}, 1e-6));
  const BoundaryEdge& spring = m_model.GetBoundaryEdge(static_cast<int>(loop[1].first));
  EXPECT_EQ(spring.GetType(), BoundaryEdge::Spring);
  EXPECT_EQ(spring.GetConnectedBoundaryVertexID(0), apex);
}

}  // namespace
