#include <gtest/gtest.h>

#include <cmath>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "support/Meshes.h"

using namespace mhtest;

namespace {

using Type = MhwReverseDataDef::BorderEdgeType;

TEST(BorderJudge, AnswersOnlyWhatWasStored) {
  tbx::TbmTriangleSet container = MeshOf(Grid(3, 3));
  {
    MhwMultiTriangle mesh(container);
    MhwReverseData model(mesh, true);
    MhwReverseData::JudgeEdgeBorder& judge = model.ModifyJudgeEdgeBorder();
    std::set<long long> collected;
    EXPECT_FALSE(judge.IsAttached());
    EXPECT_FALSE(judge.IsEdgeBorder(0));
    EXPECT_FALSE(judge.IsEdgeAlreadyTraced(0));
    EXPECT_FALSE(judge.IsVertexOnBorderEdge(0));
    EXPECT_FALSE(judge.CollectBorderEdge(collected));
    EXPECT_FALSE(judge.SetBorderEdgeType(0, MhwReverseDataDef::BorderEdgeType_Border));

    ASSERT_TRUE(judge.AttachWorkData());
    EXPECT_TRUE(judge.IsAttached());
    for (const MhwEdgeP edge : mesh.edges()) EXPECT_FALSE(judge.IsEdgeAlreadyTraced(edge.index()));

    ASSERT_TRUE(judge.SetBorderEdgeType(3, MhwReverseDataDef::BorderEdgeType_NotBorder));
    EXPECT_TRUE(judge.IsEdgeAlreadyTraced(3));
    EXPECT_FALSE(judge.IsEdgeBorder(3));
    ASSERT_TRUE(judge.SetBorderEdgeType(4, MhwReverseDataDef::BorderEdgeType_Border));
    EXPECT_TRUE(judge.IsEdgeAlreadyTraced(4));
    EXPECT_TRUE(judge.IsEdgeBorder(4));
    Type type = MhwReverseDataDef::BorderEdgeType_FreeEdge;
    EXPECT_FALSE(judge.GetBorderEdgeType(5, type));
    EXPECT_EQ(type, MhwReverseDataDef::BorderEdgeType_FreeEdge);
    EXPECT_TRUE(judge.CollectBorderEdge(collected));
    EXPECT_EQ(collected, std::set<long long>{4});

    ASSERT_TRUE(judge.SetVertexOnBorderEdgeTerminal(2, true));
    ASSERT_TRUE(judge.SetVertexOnBorderEdge(2, true));
    ASSERT_TRUE(judge.SetVertexOnBorderEdgeTerminal(2, false));
    EXPECT_TRUE(judge.IsVertexOnBorderEdge(2));
    EXPECT_FALSE(judge.IsVertexOnBorderEdgeTerminal(2));
    std::set<long long> vertices{5};
    EXPECT_TRUE(judge.CollectVertexOnBorderEdge(vertices));
    EXPECT_EQ(vertices, (std::set<long long>{2, 5}));

    // Attaching again clears the vertices but keeps the edges.
    ASSERT_TRUE(judge.AttachWorkData());
    EXPECT_FALSE(judge.IsVertexOnBorderEdge(2));
    EXPECT_TRUE(judge.IsEdgeBorder(4));

    // A copy shares the slots and leaves them to the original.
    {
      const MhwReverseData::JudgeEdgeBorder copy(judge);
      EXPECT_TRUE(copy.IsEdgeBorder(4));
    }
    EXPECT_TRUE(judge.IsEdgeBorder(4));
    EXPECT_EQ(AttachmentsOf(container).slots, 2U);
  }
  EXPECT_EQ(AttachmentsOf(container).slots, 0U);
}

TEST(BorderJudge, ASwitchedOffModelSaysSoUntilSwitchedOn) {
  tbx::TbmTriangleSet container = MeshOf(Grid(1, 1));
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, false);
  EXPECT_FALSE(model.GetJudgeEdgeBorder().IsEnabled());
  model.SetExtractSharpEdge(true);
  EXPECT_TRUE(model.GetJudgeEdgeBorder().IsEnabled());
}

/// Four border edges leave the middle vertex of a grid; their boundary edges meet at one boundary vertex.
class BorderVertexOrder : public testing::Test {
 protected:
  BorderVertexOrder() : m_container(MeshOf(Grid(2, 2))), m_mesh(m_container), m_model(m_mesh, true) {
    m_centre = m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_BorderEdge);
    const int ends[4] = {5, 7, 3, 1};  // East, north, west and south of the middle point 4.
    for (const int end : ends) {
      MhwReverseData::BorderEdge border;
      border.SetID(static_cast<long>(m_model.GetBorderEdgeArray().size()));
      border.AddVertexBack(4);
      border.AddVertexBack(end);
      border.AddEdgeBack(m_mesh.GetEdgeP(m_mesh.vertex(4), m_mesh.vertex(end)).index());
      m_model.ModifyBorderEdgeArray().push_back(border);
      const long edgeId = m_model.CreateBoundaryEdge(MhwReverseData::BoundaryEdge::Border);
      m_model.ModifyBoundaryEdge(edgeId).SetBorderEdgeID(border.GetID());
      m_model.ModifyBoundaryEdge(edgeId).SetConnectedBoundaryVertexID(0, m_centre, m_model);
      m_angles.push_back(std::atan2(m_mesh.vertex(end).point().y - 1, m_mesh.vertex(end).point().x - 1));
    }
  }

  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_model;
  long m_centre = -1;
  std::vector<double> m_angles;
};

TEST_F(BorderVertexOrder, EdgesGoRoundTheMeshVertex) {
  RvBoundaryVertex& vertex = m_model.ModifyBoundaryVertex(m_centre);
  vertex.ModifyAroundBoundaryEdgeIDList() = {2, 0, 3, 1};
  ASSERT_TRUE(vertex.SortAroundBoundaryEdge(m_model));
  const std::vector<long> order(vertex.GetAroundBoundaryEdgeIDList().begin(),
                                vertex.GetAroundBoundaryEdgeIDList().end());
  ASSERT_EQ(order.size(), 4U);
  // Each step turns the same way by a quarter.
  double turn = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    double step = m_angles[order[(i + 1) % 4]] - m_angles[order[i]];
    step = std::remainder(step, 2 * M_PI);
    if (i == 0) turn = step;
    EXPECT_NEAR(step, turn, 1e-9);
  }
  EXPECT_NEAR(std::abs(turn), M_PI / 2, 1e-9);

  // An edge whose border edge does not start here leaves the list as it was.
  m_model.ModifyBorderEdgeArray()[1].AddVertexFront(8);
  vertex.ModifyAroundBoundaryEdgeIDList() = {2, 0, 3, 1};
  EXPECT_FALSE(vertex.SortAroundBoundaryEdge(m_model));
  EXPECT_EQ(vertex.GetAroundBoundaryEdgeIDList(), (std::list<long>{2, 0, 3, 1}));
}

TEST(BoundaryVertex, NeighboursAroundWrapAtBothEnds) {
  RvBoundaryVertex vertex(RvBoundaryVertex::Type_FilletRCurve, 0);
  vertex.ModifyAroundBoundaryEdgeIDList() = {4, 9, 2};
  EXPECT_EQ(vertex.GetNextAroundEdge(2), 4);
  EXPECT_EQ(vertex.GetPrevAroundEdge(4), 2);
  EXPECT_EQ(vertex.GetNextAroundEdge(7), -1);
  EXPECT_EQ(vertex.GetPrevAroundEdge(7), -1);

  RvBoundaryVertex pair(RvBoundaryVertex::Type_FilletRCurve, 1);
  pair.ModifyAroundBoundaryEdgeIDList() = {1, 3};
  EXPECT_TRUE(pair.InsertAroundBoundaryEdge(1, 2, true));
  EXPECT_EQ(pair.GetAroundBoundaryEdgeIDList(), (std::list<long>{1, 2, 3}));
  EXPECT_TRUE(pair.InsertAroundBoundaryEdge(1, 0, false));
  EXPECT_EQ(pair.GetAroundBoundaryEdgeIDList(), (std::list<long>{0, 1, 2, 3}));
  EXPECT_FALSE(pair.InsertAroundBoundaryEdge(8, 5, true));
  // Kinds without an order of their own keep theirs.
  tbx::TbmTriangleSet container = MeshOf(Grid(1, 1));
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, true);
  EXPECT_TRUE(pair.SortAroundBoundaryEdge(model));
  EXPECT_EQ(pair.GetAroundBoundaryEdgeIDList(), (std::list<long>{0, 1, 2, 3}));
}

}  // namespace
