#include <gtest/gtest.h>

#include <algorithm>

#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "support/Breps.h"
#include "support/MeshPoints.h"
#include "support/Meshes.h"
#include "support/Network.h"

using namespace mhtest;

namespace {

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using Ids = std::vector<long>;

/// A network on a flat grid of 10 x 10 unit cells, with its edges in the current body.
class VertexMerge : public BrepTest {
 protected:
  VertexMerge() {
    yx_GetTol(m_tolerances);
    m_model.CalcAverageEdgeLength();
  }

  /// A new edge over the mesh through the points, between two boundary vertices; -1 asks for a new vertex.
  long Edge(std::initializer_list<Vec2> points, long start, long end) {
    MhwPolyline path;
    EXPECT_EQ(PolylineOn(m_mesh, points).AdjustOnPolygon(m_tolerances, &m_mesh, path, nullptr), 0);
    const long vertices[2] = {start, end};
    const RvBoundaryVertex::Type types[2] = {RvBoundaryVertex::Type_Divided, RvBoundaryVertex::Type_Divided};
    const MhwReverseDataDef::RegionType regions[2] = {MhwReverseDataDef::NotDefined, MhwReverseDataDef::NotDefined};
    const long regionIds[2] = {-1, -1};
    long id = -1;
    long created[2] = {-1, -1};
    EXPECT_EQ(
        m_model.CreateBoundaryEdgeFromPolyline(m_tolerances, path, 1, BoundaryEdge::Rterminal, -1, vertices, types,
                                               regions, regionIds, id, created, false, false, false, false),
        0);
    return id;
  }
  long VertexAt(long edge, long end) const { return m_model.GetBoundaryEdge(edge).GetConnectedBoundaryVertexID(end); }
  RvBoundaryVertex& Vertex(long id) { return m_model.ModifyBoundaryVertex(static_cast<int>(id)); }
  Ids Around(long vertex) const {
    const std::list<long>& ids = m_model.GetBoundaryVertex(static_cast<int>(vertex)).GetAroundBoundaryEdgeIDList();
    return {ids.begin(), ids.end()};
  }

  /// The network's own checks, and the kernel edges of live edges end where their boundary vertices stand.
  void ExpectConsistent() const {
    EXPECT_NETWORK_SOUND(m_model);
    for (const BoundaryEdge& edge : m_model.GetBoundaryEdgeArray()) {
      if (edge.IsInvalid()) continue;
      for (long end = 0; end < 2; ++end) {
        const RvBoundaryVertex& vertex =
            m_model.GetBoundaryVertex(static_cast<int>(edge.GetConnectedBoundaryVertexID(end)));
        EXPECT_EQ(end == 0 ? edge.GetZarStartVertex() : edge.GetZarEndVertex(), vertex.GetZarVertex()) << edge.GetID();
      }
    }
  }

  double m_tolerances[3] = {};
  tbx::TbmTriangleSet m_mesh = MeshOf(Grid(10, 10));
  MhwMultiTriangle m_wrapper{m_mesh};
  MhwReverseData m_model{m_wrapper, false};
};

/// Whether `ids` is `cycle` turned round some way, forwards or backwards.
bool IsCyclicOrder(Ids ids, const Ids& cycle) {
  for (int turn = 0; turn < 2; ++turn) {
    for (std::size_t shift = 0; shift < ids.size(); ++shift) {
      if (ids == cycle) return true;
      std::ranges::rotate(ids, ids.begin() + 1);
    }
    std::ranges::reverse(ids);
  }
  return false;
}

TEST_F(VertexMerge, EdgesAroundAVertexAreOrderedByTheirPolylines) {
  const long east = Edge({{5, 5}, {9, 5}}, -1, -1);
  const long centre = VertexAt(east, 0);
  const long west = Edge({{5, 5}, {1, 5}}, centre, -1);
  const long north = Edge({{5, 9}, {5, 5}}, -1, centre);  // Arrives at the centre.
  const long south = Edge({{5, 5}, {5, 1}}, centre, -1);
  ASSERT_EQ(Around(centre), (Ids{east, west, north, south}));

  ASSERT_EQ(Vertex(centre).SortAroundBoundaryEdgeByUsingPolyline(m_tolerances, &m_mesh, m_model), 0);
  EXPECT_TRUE(IsCyclicOrder(Around(centre), {east, north, west, south})) << ::testing::PrintToString(Around(centre));
  ExpectConsistent();

  // An Invalid edge drops out; two edges stay as they are.
  m_model.ModifyBoundaryEdge(north).SetType(BoundaryEdge::Invalid);
  ASSERT_EQ(Vertex(centre).SortAroundBoundaryEdgeByUsingPolyline(m_tolerances, &m_mesh, m_model), 0);
  EXPECT_EQ(Around(centre).size(), 3u);
  EXPECT_EQ(std::ranges::count(Around(centre), north), 0);
  const long far = VertexAt(east, 1);
  const long back = Edge({{9, 5}, {9, 9}}, far, -1);
  ASSERT_EQ(Vertex(far).SortAroundBoundaryEdgeByUsingPolyline(m_tolerances, &m_mesh, m_model), 0);
  EXPECT_EQ(Around(far), (Ids{east, back}));
}

TEST_F(VertexMerge, AClosedEdgeLeavesItsVertexBothWays) {
  const long vertex = m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided);
  // Out to the east, back from the west.
  const long loop = Edge({{5, 5}, {8, 5}, {8, 8}, {2, 8}, {2, 5}, {5, 5}}, vertex, vertex);
  const long north = Edge({{5, 5}, {5, 7}}, vertex, -1);
  const long south = Edge({{5, 5}, {5, 1}}, vertex, -1);
  ASSERT_EQ(Around(vertex), (Ids{loop, loop, north, south}));
  ASSERT_EQ(Vertex(vertex).SortAroundBoundaryEdgeByUsingPolyline(m_tolerances, &m_mesh, m_model), 0);
  EXPECT_TRUE(IsCyclicOrder(Around(vertex), {loop, north, loop, south})) << ::testing::PrintToString(Around(vertex));
  ExpectConsistent();
}

TEST_F(VertexMerge, MergingMovesTheEdgesOfTheOtherVertexAndRemovesTheEdgeBetween) {
  const long east = Edge({{2, 2}, {6, 2}}, -1, -1);
  const long kept = VertexAt(east, 0);
  const long north = Edge({{3, 3}, {3, 7}}, -1, -1);
  const long other = VertexAt(north, 0);
  const long between = Edge({{2, 2}, {3, 3}}, kept, other);
  m_model.CreateBaseRegion().AddBoundaryEdgeIDDirArray({{between, true}, {north, true}});

  // Farther apart than a positive tolerance: nothing changes.
  ExpectConsistent();
  ASSERT_EQ(Vertex(kept).Merge(1.0, m_model, other), 1);
  ExpectConsistent();
  EXPECT_EQ(Around(kept), (Ids{east, between}));
  EXPECT_FALSE(Vertex(other).IsInvalid());

  ASSERT_EQ(Vertex(kept).Merge(0, m_model, other), 0);
  EXPECT_TRUE(Vertex(other).IsInvalid());
  EXPECT_EQ(Vertex(other).GetZarVertex(), nullptr);
  EXPECT_TRUE(m_model.GetBoundaryEdge(between).IsInvalid());
  EXPECT_TRUE(Around(other).empty());
  EXPECT_EQ(Around(kept), (Ids{east, north}));
  EXPECT_EQ(VertexAt(north, 0), kept);

  // The moved edge starts at the kept vertex on the mesh and in the kernel; the kernel edge between went.
  const MhwPolyline& moved = m_model.GetBoundaryEdge(north).GetPolyline();
  EXPECT_LT(Distance(moved.front().point(), Vec3{2, 2, 0}), 1e-9);
  EXPECT_LT(Distance(moved.back().point(), Vec3{3, 7, 0}), 1e-9);
  EXPECT_TRUE(std::ranges::all_of(moved, [](const MhwPolygonPoint& point) { return point.IsValid(); }));
  EXPECT_EQ(List(yx_GetAllEdgeInBody, m_body).size(), 2u);
  ExpectConsistent();
  // The base region no longer names the removed edge.
  const MhwBaseRegion::Loop& loop = m_model.GetBaseRegionArray()[0].GetBoundaryEdgeIDDirArrayArray()[0];
  ASSERT_EQ(loop.size(), 1u);
  EXPECT_EQ(loop[0].GetBoundaryEdgeID(), north);
}

TEST_F(VertexMerge, TopologicalMergingMovesOnlyIds) {
  const long east = Edge({{2, 2}, {6, 2}}, -1, -1);
  const long kept = VertexAt(east, 0);
  const long north = Edge({{3, 3}, {3, 7}}, -1, -1);
  long removed = VertexAt(north, 0);
  const MhwPolyline before = m_model.GetBoundaryEdge(north).GetPolyline();

  long negative = -1;
  EXPECT_EQ(Vertex(kept).MergeTopologically(m_model, nullptr), 99);
  EXPECT_EQ(Vertex(kept).MergeTopologically(m_model, &negative), 99);
  EXPECT_NETWORK_SOUND(m_model);

  const long removedId = removed;
  ASSERT_EQ(Vertex(kept).MergeTopologically(m_model, &removed), 0);
  EXPECT_EQ(removed, -1);
  EXPECT_TRUE(Vertex(removedId).IsInvalid());
  EXPECT_EQ(Around(kept), (Ids{east, north}));
  EXPECT_EQ(VertexAt(north, 0), kept);
  EXPECT_LT(Distance(m_model.GetBoundaryEdge(north).GetPolyline().front().point(), before.front().point()), 1e-12);
  EXPECT_NETWORK_SOUND(m_model);
}

}  // namespace
