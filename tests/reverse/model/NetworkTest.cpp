#include <gtest/gtest.h>

#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "support/Breps.h"
#include "support/Meshes.h"
#include "support/Network.h"

using namespace mhtest;

namespace {

using BoundaryEdge = MhwReverseData::BoundaryEdge;
constexpr int kColumns = 4;
constexpr long kNone[2] = {-1, -1};
constexpr RvBoundaryVertex::Type kDivided[2] = {RvBoundaryVertex::Type_Divided, RvBoundaryVertex::Type_Divided};
constexpr MhwReverseDataDef::RegionType kNoRegions[2] = {MhwReverseDataDef::RegionType_NotDefined,
                                                         MhwReverseDataDef::RegionType_NotDefined};

/// A 4 by 4 grid of unit cells under a model, with a current body for the kernel edges.
class Network : public BrepTest {
 protected:
  Network() : m_container(MeshOf(Grid(kColumns, kColumns))), m_mesh(m_container), m_model(m_mesh, true) {
    m_model.CalcAverageEdgeLength();
  }

  /// Through the grid points (i, j) given, as points on mesh vertices.
  MhwPolyline Through(const std::vector<std::pair<int, int>>& points) const {
    MhwPolyline polyline;
    for (const auto& [i, j] : points) polyline.PushBack(MhwPolygonPoint(m_mesh.vertex(j * (kColumns + 1) + i)));
    return polyline;
  }

  /// @return the new edge's id, or -1.
  long Create(const MhwPolyline& polyline, const long* vertices = kNone, bool withMaintenance = true) {
    long edgeId = -1;
    long newVertices[2] = {-1, -1};
    const long result = m_model.CreateBoundaryEdgeFromPolyline(
        m_tolerances.data(), polyline, 0, BoundaryEdge::Rterminal, -1, vertices, kDivided, kNoRegions, kNone, edgeId,
        newVertices, withMaintenance, false, false, false);
    return result == 0 ? edgeId : -1;
  }

  std::size_t KernelCount(long kind) const {
    KernelArray<void*> elements;
    yx_GetAllElement(m_body, kind, elements.countOut(), elements.out());
    return elements.size();
  }

  std::array<double, 3> m_tolerances = kKernelTolerances;
  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_model;
};

TEST_F(Network, CrossingEdgesListEachOtherUntilOneIsRemoved) {
  const long across = Create(Through({{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}));
  EXPECT_NETWORK_SOUND(m_model);
  const long along = Create(Through({{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}}));
  EXPECT_NETWORK_SOUND(m_model);
  ASSERT_EQ(across, 0);
  ASSERT_EQ(along, 1);
  EXPECT_EQ(KernelCount(YX_ALL_EDGE), 2U);
  EXPECT_EQ(KernelCount(YX_ALL_VERTEX), 4U);
  EXPECT_EQ(m_model.GetBoundaryVertexArray().size(), 4U);

  const BoundaryEdge& first = m_model.GetBoundaryEdge(across);
  const BoundaryEdge& second = m_model.GetBoundaryEdge(along);
  EXPECT_TRUE(first.IsInterfere());
  EXPECT_TRUE(second.IsInterfere());
  EXPECT_EQ(first.GetInterferenceBoundaryEdge(), std::set<long>{along});
  EXPECT_EQ(second.GetInterferenceBoundaryEdge(), std::set<long>{across});
  // The kernel edge runs between the kernel vertices of its two ends.
  EXPECT_EQ(first.GetZarStartVertex(), m_model.GetBoundaryVertex(first.GetConnectedBoundaryVertexID(0)).GetZarVertex());
  EXPECT_EQ(first.GetZarEndVertex(), m_model.GetBoundaryVertex(first.GetConnectedBoundaryVertexID(1)).GetZarVertex());

  m_model.RemoveBoundaryEdge(static_cast<int>(along), false);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_FALSE(first.IsInterfere());
  EXPECT_TRUE(first.GetInterferenceBoundaryEdge().empty());
  EXPECT_EQ(second.GetType(), BoundaryEdge::Invalid);
  EXPECT_TRUE(second.GetPolyline().empty());
  EXPECT_EQ(m_model.GetBEIDTriMap().count(along), 0U);
  // Its kernel edge went. Its vertices went out of use while the edge still held their kernel vertices, which
  // therefore stay in the body, alone.
  EXPECT_EQ(KernelCount(YX_ALL_EDGE), 1U);
  EXPECT_EQ(KernelCount(YX_ALL_VERTEX), 4U);
  for (int end = 0; end < 2; ++end) {
    const RvBoundaryVertex& vertex = m_model.GetBoundaryVertex(second.GetConnectedBoundaryVertexID(end));
    EXPECT_TRUE(vertex.IsInvalid());
    EXPECT_EQ(vertex.GetZarVertex(), nullptr);
  }

  // Removing it again changes nothing.
  m_model.RemoveBoundaryEdge(static_cast<int>(along), false);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_EQ(KernelCount(YX_ALL_EDGE), 1U);
}

TEST_F(Network, EdgesMeetingEndToEndShareAVertexAndDoNotInterfere) {
  const long first = Create(Through({{0, 0}, {1, 0}, {2, 0}}));
  ASSERT_GE(first, 0);
  const long shared[2] = {m_model.GetBoundaryEdge(first).GetConnectedBoundaryVertexID(1), -1};
  const long second = Create(Through({{2, 0}, {2, 1}, {2, 2}}), shared);
  ASSERT_GE(second, 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_EQ(KernelCount(YX_ALL_VERTEX), 3U);
  EXPECT_EQ(m_model.GetBoundaryVertex(shared[0]).GetAroundBoundaryEdgeIDList(), (std::list<long>{first, second}));
  EXPECT_FALSE(m_model.GetBoundaryEdge(first).IsInterfere());
  EXPECT_FALSE(m_model.GetBoundaryEdge(second).IsInterfere());

  // A vertex still in use keeps its kernel vertex when one of its edges goes.
  m_model.RemoveBoundaryEdge(static_cast<int>(first), false);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_FALSE(m_model.GetBoundaryVertex(shared[0]).IsInvalid());
  EXPECT_NE(m_model.GetBoundaryVertex(shared[0]).GetZarVertex(), nullptr);
  EXPECT_EQ(KernelCount(YX_ALL_EDGE), 1U);
}

TEST_F(Network, AClosedEdgeStandsTwiceAroundItsVertex) {
  const long vertex = m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided);
  const long ends[2] = {vertex, vertex};
  const long loop = Create(Through({{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}}), ends);
  ASSERT_GE(loop, 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_EQ(m_model.GetBoundaryVertex(vertex).GetAroundBoundaryEdgeIDList(), (std::list<long>{loop, loop}));
  long side = -1;
  EXPECT_EQ(m_model.GetBoundaryEdge(loop).GetBoundaryVertexConnectedSide(vertex, side), 0);
  EXPECT_EQ(side, 0);

  m_model.RemoveBoundaryEdge(static_cast<int>(loop), false);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_TRUE(m_model.GetBoundaryVertex(vertex).IsInvalid());
  EXPECT_EQ(KernelCount(YX_ALL_EDGE), 0U);
}

TEST_F(Network, ABorderEdgeWithoutItsBorderIsRefusedWithNothingAdded) {
  long edgeId = -1;
  long newVertices[2] = {-1, -1};
  EXPECT_EQ(m_model.CreateBoundaryEdgeFromPolyline(m_tolerances.data(), Through({{0, 0}, {1, 0}}), 0,
                                                   BoundaryEdge::Border, -1, kNone, kDivided, kNoRegions, kNone, edgeId,
                                                   newVertices, true, false, false, false),
            99);
  EXPECT_TRUE(m_model.GetBoundaryEdgeArray().empty());
  EXPECT_TRUE(m_model.GetBoundaryVertexArray().empty());
  EXPECT_EQ(KernelCount(YX_ALL_EDGE), 0U);
}

TEST_F(Network, ANewPolylineThatCrossesNothingClearsTheRelationOnBothSides) {
  const long across = Create(Through({{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}));
  const long along = Create(Through({{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}}));
  ASSERT_TRUE(m_model.GetBoundaryEdge(along).IsInterfere());
  EXPECT_EQ(m_model.ModifyBoundaryEdge(along).SetPolylineWithMaintenance(m_tolerances.data(), m_model,
                                                                         Through({{3, 0}, {4, 0}})),
            0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_FALSE(m_model.GetBoundaryEdge(along).IsInterfere());
  EXPECT_TRUE(m_model.GetBoundaryEdge(along).GetInterferenceBoundaryEdge().empty());
  EXPECT_TRUE(m_model.GetBoundaryEdge(across).GetInterferenceBoundaryEdge().empty());

  // Laid back across, it finds the other edge again.
  bool interfere = false;
  EXPECT_EQ(m_model.ModifyBoundaryEdge(along).CreatePolyline(m_tolerances.data(), m_model, Through({{2, 1}, {2, 3}}),
                                                             interfere),
            0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_TRUE(interfere);
  EXPECT_EQ(m_model.GetBoundaryEdge(across).GetInterferenceBoundaryEdge(), std::set<long>{along});
  // The polyline now runs over the surface from end to end.
  const MhwPolyline& laid = m_model.GetBoundaryEdge(along).GetPolyline();
  ASSERT_GE(laid.size(), 2U);
  EXPECT_NEAR(Distance(laid.front().point(), Vec3{2, 1, 0}), 0, 1e-9);
  EXPECT_NEAR(Distance(laid.back().point(), Vec3{2, 3, 0}), 0, 1e-9);
}

TEST_F(Network, TheNextEdgeAroundARegionIsTheNeighbourInTheVertexOrder) {
  const long centre = m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided);
  std::vector<long> edges;
  for (const auto& [i, j] : std::vector<std::pair<int, int>>{{4, 2}, {2, 4}, {0, 2}}) {
    const long ends[2] = {centre, -1};
    edges.push_back(Create(Through({{2, 2}, {i, j}}), ends, false));
  }
  ASSERT_EQ(edges, (std::vector<long>{0, 1, 2}));
  EXPECT_NETWORK_SOUND(m_model);
  std::list<long>& around = m_model.ModifyBoundaryVertex(centre).ModifyAroundBoundaryEdgeIDList();
  around = {1, 2, 0};

  long next = -1;
  long far = -1;
  EXPECT_TRUE(m_model.GetBoundaryEdge(0).GetNextBoundaryEdgeAroundRegion(m_model, centre, false, next, far));
  EXPECT_EQ(next, 1);
  EXPECT_EQ(far, m_model.GetBoundaryEdge(1).GetConnectedBoundaryVertexID(1));
  EXPECT_TRUE(m_model.GetBoundaryEdge(0).GetNextBoundaryEdgeAroundRegion(m_model, centre, true, next, far));
  EXPECT_EQ(next, 2);

  // A neighbour that does not reach back to the vertex gives no way on.
  m_model.ModifyBoundaryEdge(1).SetConnectedBoundaryVertexID(0, far, m_model);
  EXPECT_FALSE(m_model.GetBoundaryEdge(0).GetNextBoundaryEdgeAroundRegion(m_model, centre, false, next, far));
  EXPECT_EQ(far, -1);
  EXPECT_FALSE(m_model.GetBoundaryEdge(0).GetNextBoundaryEdgeAroundRegion(m_model, -1, false, next, far));
}

TEST_F(Network, TheCheckNamesPlantedFaults) {
  const long across = Create(Through({{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}));
  const long along = Create(Through({{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}}));
  ASSERT_TRUE(NetworkFaults(m_model).empty());
  m_model.ModifyBoundaryEdge(across).SetInterferenceBoundaryEdge({});
  m_model.ModifyBoundaryVertex(m_model.GetBoundaryEdge(along).GetConnectedBoundaryVertexID(0))
      .PushBackAroundBoundaryEdge(across);
  m_model.ModifyBoundaryEdge(across).SetType(BoundaryEdge::Invalid);
  const std::vector<std::string> faults = NetworkFaults(m_model);
  // An edge out of use that keeps its triangles and kernel edge, a list that names it, and two vertices that do.
  EXPECT_GE(faults.size(), 4U);
}

}  // namespace
