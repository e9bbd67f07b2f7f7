#include <gtest/gtest.h>

#include <stdexcept>

#include "kernel/Tolerance.h"
#include "reverse/ZarEdgeSequence.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Near.h"

using namespace mhtest;

namespace {

class EdgeSequence : public BrepTest {
 protected:
  EdgeSequence() {
    for (const Side& side : NewPolygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}})) {
      m_square.AddEdge({side.edge, side.direction});
    }
  }

  ZarEdgeSequence m_square;
};

TEST_F(EdgeSequence, EditsKeepTheChainConnected) {
  _YX_VERTEX* corner = m_square[2].GetStartVertex();
  m_square.Reverse();
  ASSERT_TRUE(m_square.Rotate(corner));
  EXPECT_TRUE(m_square.IsValidLoop() && m_square.IsClosed());
  EXPECT_EQ(m_square.GetVertexId(corner), 0);
  EXPECT_TRUE(IsNear(PointOf(m_square[0].GetEndVertex()), {4, 0, 0}));

  ZarEdgeSequence tail;
  ASSERT_TRUE(m_square.Separate(3, &m_square, &tail));
  EXPECT_TRUE(m_square.Validate());
  EXPECT_FALSE(m_square.IsValidLoop() || m_square.IsClosed());
  EXPECT_EQ(m_square.GetVertexId(tail.GetStartVertex()), 3);
  EXPECT_FALSE(m_square.Rotate(tail.GetStartVertex()));
  EXPECT_THROW(m_square.GetDirectedEdge(3), std::out_of_range);

  m_square.ReplaceAt(1, tail);
  EXPECT_FALSE(m_square.Validate());
  EXPECT_EQ(m_square.Trim(1, 9).CountEdge(), 2);
}

TEST_F(EdgeSequence, BreakingASeamReplacesBothUses) {
  ZarEdgeSequence seam({m_square[0], m_square[0].Reversed()});
  _YX_VERTEX* vertex = nullptr;
  bool isSplit = true;
  ASSERT_EQ(seam.BreakEdge(1, 0.9999, -1, &vertex, &isSplit), 0);
  EXPECT_FALSE(isSplit);
  EXPECT_EQ(vertex, seam[0].GetEndVertex());

  ASSERT_EQ(seam.BreakEdge(1, 0.25, -1, &vertex, &isSplit), 0);
  EXPECT_TRUE(isSplit);
  EXPECT_TRUE(IsNear(PointOf(vertex), {1, 0, 0}));
  ASSERT_EQ(seam.CountEdge(), 4);
  EXPECT_TRUE(seam.IsValidLoop());
  EXPECT_EQ(seam[3], seam[0].Reversed());

  const CapturedLog log;
  EXPECT_EQ(m_square.GetStartVertex(), nullptr);
  EXPECT_TRUE(log.Contains("!m_pzEdge.IsValid()"));
}

TEST_F(EdgeSequence, FindsAndSnapsTheNearestPoint) {
  const struct {
    double snapDistance;
    bool snapByDistance;
    Vec3 nearest;
    long terminal;
  } cases[] = {
      {0, false, {3.5, 4, 0}, -1}, {0.4, false, {3.5, 4, 0}, -1}, {0.6, false, {4, 4, 0}, 0}, {0, true, {4, 4, 0}, 0}};
  const Vec3 query{3.5, 5, 0};
  m_square.Reverse();
  for (const auto& expected : cases) {
    long index = -1, terminal = 9;
    double distance = 0;
    Vec3 nearest{};
    ASSERT_EQ(m_square.CalcNearestPoint(query.data(), expected.snapDistance, expected.snapByDistance, &index, nullptr,
                                        nearest.data(), &distance, &terminal),
              0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(terminal, expected.terminal);
    EXPECT_TRUE(IsNear(nearest, expected.nearest));
    EXPECT_NEAR(distance, Distance(query, expected.nearest), 1e-9);
  }
}

TEST_F(EdgeSequence, TangentsPointTheWayOfTravel) {
  ZarEdgeSequence circle({ZarEdgeDir(NewCircle({0, 0, 0}, 2), YX_DIR_AGAINST)});
  circle.AddEdge(m_square[0]);
  Vec3 tangent{};
  ASSERT_EQ(circle.GetTerminalTangentDir(kKernelTolerances.data(), 0, tangent.data()), 0);
  EXPECT_TRUE(IsNear(Normalized(tangent), {0, -1, 0}));
  ASSERT_EQ(circle.GetTerminalTangentDir(kKernelTolerances.data(), 1, tangent.data()), 0);
  EXPECT_TRUE(IsNear(tangent, {4, 0, 0}));
  EXPECT_EQ(ZarEdgeSequence().GetTerminalTangentDir(kKernelTolerances.data(), 0, tangent.data()), 1);
}

TEST_F(EdgeSequence, CopiesHoldCountedReferences) {
  const _YX_EDGE* edge = m_square[0].GetEdge();
  const long before = edge->GetRefCount();
  {
    ZarEdgeSequence copy = m_square;
    copy.Reverse();
    EXPECT_EQ(edge->GetRefCount(), before + 1);
  }
  EXPECT_EQ(edge->GetRefCount(), before);
}

}  // namespace
