#include <gtest/gtest.h>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "reverse/MhwReverseData.h"
#include "support/Environment.h"
#include "support/Measures.h"
#include "support/Meshes.h"
#include "support/Network.h"

using namespace mhtest;

namespace {

using Use = MhwBaseRegion::BoundaryEdgeIDDir;
using Loop = MhwBaseRegion::Loop;

constexpr long a = 0;
constexpr long b = 1;
constexpr long X = 2;
constexpr long Y = 3;

Use Forward(long id) { return {id, true}; }
Use Backward(long id) { return {id, false}; }

class BaseRegion : public testing::Test {
 protected:
  BaseRegion() : m_container(MeshOf(Grid(4, 4))), m_mesh(m_container), m_model(m_mesh, true) {
    for (int i = 0; i < 4; ++i) m_model.CreateBoundaryEdge(MhwReverseData::BoundaryEdge::Spring);
  }

  /// @return the result, with the region's loops in `loops`.
  long RemoveDuplicates(const std::vector<Loop>& before, std::vector<Loop>& after) {
    MhwBaseRegion& region = m_model.CreateBaseRegion();
    region.SetBoundaryEdgeIDDirArray(before);
    const long result = region.RemoveDuplicateBoundaryEdge(m_model);
    after = m_model.GetBaseRegionArray().back().GetBoundaryEdgeIDDirArrayArray();
    return result;
  }

  bool IsRemoved(long id) const { return m_model.GetBoundaryEdge(static_cast<int>(id)).IsInvalid(); }

  /// Through the grid points (i, j), as points on mesh vertices.
  MhwPolyline Through(const std::vector<std::pair<int, int>>& points) const {
    MhwPolyline polyline;
    for (const auto& [i, j] : points) polyline.PushBack(MhwPolygonPoint(m_mesh.vertex(j * 5 + i)));
    return polyline;
  }

  std::array<double, 3> m_tolerances = kKernelTolerances;
  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_model;
};

TEST_F(BaseRegion, ANewRegionHoldsNothing) {
  const MhwBaseRegion region;
  EXPECT_EQ(region.GetID(), -1);
  EXPECT_TRUE(region.GetBoundaryEdgeIDDirArrayArray().empty());
  EXPECT_TRUE(region.GetTriangleSet().empty());
  EXPECT_EQ(region.GetFailedFaceCount(), 0U);
  EXPECT_EQ(region.m_pWDMTNew.GetData(), nullptr);
}

TEST_F(BaseRegion, LoopsWriteTheRegionIntoTheSidesOfTheirEdges) {
  for (int i = 4; i < 10; ++i) m_model.CreateBoundaryEdge(MhwReverseData::BoundaryEdge::Spring);
  MhwBaseRegion region(7);
  region.SetBoundaryEdgeIDDirArray({{Forward(3), Backward(9)}});
  EXPECT_EQ(region.AttachBaseRegionID2BoundaryLoop(m_model), 0);
  EXPECT_EQ(m_model.GetBoundaryEdge(3).GetRegionType(0), MhwReverseDataDef::RegionType_BaseRegion);
  EXPECT_EQ(m_model.GetBoundaryEdge(3).GetRegionID(0), 7);
  EXPECT_EQ(m_model.GetBoundaryEdge(3).GetRegionType(1), MhwReverseDataDef::RegionType_NotDefined);
  EXPECT_EQ(m_model.GetBoundaryEdge(9).GetRegionID(1), 7);
  EXPECT_EQ(m_model.GetBoundaryEdge(9).GetRegionID(0), -1);
}

TEST_F(BaseRegion, SelectedLoopsComeInTheirOrderOpenOrNot) {
  const std::vector<Loop> candidates = {{Forward(0)}, {Forward(1)}, {Forward(2)}, {Forward(3)}, {Forward(4)}};
  std::vector<MhwPolyline> polylines(5, Through({{0, 0}, {1, 0}, {1, 1}, {0, 0}}));
  polylines[4] = Through({{0, 0}, {1, 0}});
  const MhwBaseRegion region;
  std::vector<Loop> chosen;
  EXPECT_EQ(region.CreateBoundaryEdgeLoop(m_tolerances.data(), &m_container, candidates, polylines, {}, chosen), 0);
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(region.CreateBoundaryEdgeLoop(m_tolerances.data(), &m_container, candidates, polylines, {4, 1}, chosen), 0);
  EXPECT_EQ(chosen, (std::vector<Loop>{{Forward(1)}, {Forward(4)}}));
  polylines[2] = MhwPolyline();
  EXPECT_EQ(region.CreateBoundaryEdgeLoop(m_tolerances.data(), &m_container, candidates, polylines, {2, 3}, chosen), 1);
  EXPECT_EQ(chosen.size(), 3U);
}

TEST_F(BaseRegion, AnAddedLoopIsTracedOnlyWithADebugDirectory) {
  const ScratchFolder folder;
  MhwBaseRegion region(2);
  region.AddBoundaryEdgeIDDirArray({Forward(3), Backward(8)});
  mhns::DebugFileOpen::SetDebugLogDir(folder.path());
  region.AddBoundaryEdgeIDDirArray({Forward(3), Backward(8)});
  mhns::DebugFileOpen::SetDebugLogDir("");
  EXPECT_EQ(region.GetBoundaryEdgeIDDirArrayArray().size(), 2U);
  EXPECT_EQ(ReadFile(folder / "BaseRegionAroundBEID.txt"), "id = 2: ( 3, 1 ), ( 8, 0 ), \n");
}

TEST_F(BaseRegion, TwoLoopsThatMeetAlongAnEdgeBecomeOne) {
  // A fillet that names the edge lets go of it too.
  m_model.ModifyFilletArray().emplace_back();
  m_model.ModifyFilletArray().back().SetRTerminalEdgeIDPairArray(0, {{a, true}, {X, true}});
  std::vector<Loop> after;
  EXPECT_EQ(RemoveDuplicates({{Forward(a), Forward(X)}, {Forward(b), Backward(X)}}, after), 0);
  EXPECT_EQ(after, (std::vector<Loop>{{Forward(a), Forward(b)}}));
  EXPECT_TRUE(IsRemoved(X));
  EXPECT_FALSE(IsRemoved(a));
  EXPECT_EQ(m_model.GetFillet(0).GetRTerminalEdgeIDPairArray(0), (std::vector<MhwFillet::EdgeIDPair>{{a, true}}));
  EXPECT_NETWORK_SOUND(m_model);
}

TEST_F(BaseRegion, ALoopOutAndBackAlongAnEdgeSplitsInTwo) {
  std::vector<Loop> after;
  EXPECT_EQ(RemoveDuplicates({{Forward(Y)}, {Forward(a), Forward(X), Forward(b), Backward(X)}}, after), 0);
  // The untouched loop stays in front.
  EXPECT_EQ(after, (std::vector<Loop>{{Forward(Y)}, {Forward(b)}, {Forward(a)}}));
  EXPECT_TRUE(IsRemoved(X));
}

TEST_F(BaseRegion, ALoopOfOneEdgeThereAndBackVanishes) {
  std::vector<Loop> after;
  EXPECT_EQ(RemoveDuplicates({{Forward(X), Backward(X)}}, after), 0);
  EXPECT_TRUE(after.empty());
  EXPECT_TRUE(IsRemoved(X));
}

TEST_F(BaseRegion, AnEdgeUsedTwiceTheSameWayLeavesEverythingAsItWas) {
  std::vector<Loop> after;
  const std::vector<Loop> before = {{Forward(a), Forward(X)}, {Forward(b), Forward(X)}};
  EXPECT_EQ(RemoveDuplicates(before, after), 1);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(IsRemoved(X));

  EXPECT_EQ(RemoveDuplicates({{Forward(a), Forward(b)}, {Forward(X)}}, after), 0);
  EXPECT_EQ(after, (std::vector<Loop>{{Forward(a), Forward(b)}, {Forward(X)}}));
  EXPECT_FALSE(IsRemoved(a));
}

/// The triangles left in the trimmed mesh, by their centroids.
std::vector<Vec3> CentroidsOf(const tbx::TbmTriangleSet& mesh) {
  const Shape shape = ShapeOf(mesh);
  std::vector<Vec3> centroids;
  for (const auto& triangle : shape.triangles) {
    centroids.push_back((shape.points[triangle[0]] + shape.points[triangle[1]] + shape.points[triangle[2]]) / 3);
  }
  return centroids;
}

bool Inside(const Vec3& point) { return point.x > 1 && point.x < 3 && point.y > 1 && point.y < 3; }

TEST_F(BaseRegion, TheTrimmedMeshLosesOneLayerOnTheRightOfItsLoops) {
  std::vector<std::uint32_t> triangles;
  for (const MhwTriangleP triangle : m_mesh.triangles()) triangles.push_back(triangle.index());
  MhwBaseRegion region(0);
  std::vector<MhwPolyline> none;
  ASSERT_EQ(region.TrimBaseRegionPolygon(m_tolerances.data(), &m_container, triangles, none, {}), 0);
  EXPECT_EQ(region.m_pWDMTNew.GetData()->GetValidTriangleCount(), 32U);

  // Counter-clockwise round the middle square: the layer just outside it goes.
  std::vector<MhwPolyline> square = {Through({{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}, {1, 1}})};
  const MhwBaseRegion before = region;
  ASSERT_EQ(region.TrimBaseRegionPolygon(m_tolerances.data(), &m_container, triangles, square, {}), 0);
  const std::vector<Vec3> outside = CentroidsOf(*region.m_pWDMTNew.GetData());
  EXPECT_EQ(outside.size(), 24U);
  EXPECT_EQ(std::count_if(outside.begin(), outside.end(), Inside), 8);
  EXPECT_NEAR(Area(ShapeOf(*region.m_pWDMTNew.GetData())), 12, 1e-9);
  // A copy made before keeps the mesh it had.
  EXPECT_EQ(before.m_pWDMTNew.GetData()->GetValidTriangleCount(), 32U);

  // Turned round, the loop takes the layer inside.
  square.front().Reverse();
  ASSERT_EQ(region.TrimBaseRegionPolygon(m_tolerances.data(), &m_container, triangles, square, {}), 0);
  const std::vector<Vec3> inside = CentroidsOf(*region.m_pWDMTNew.GetData());
  EXPECT_EQ(std::count_if(inside.begin(), inside.end(), [](const Vec3& p) { return !Inside(p); }), 24);
  EXPECT_LT(inside.size(), 32U);

  // Clearing round every vertex leaves nothing, and the stored mesh stays.
  const tbx::TbmTriangleSet* stored = region.m_pWDMTNew.GetData();
  std::vector<std::int32_t> everyVertex;
  for (const MhwVertexP vertex : m_mesh.vertices()) everyVertex.push_back(vertex.index());
  EXPECT_EQ(region.TrimBaseRegionPolygon(m_tolerances.data(), &m_container, triangles, none, everyVertex), 1);
  EXPECT_EQ(region.m_pWDMTNew.GetData(), stored);
}

}  // namespace
