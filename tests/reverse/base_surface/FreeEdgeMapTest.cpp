#include <gtest/gtest.h>

#include "kernel/Attributes.h"
#include "kernel/Editing.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_polygon/MhwVertexP.h"
#include "reverse/base_surface/BaseSurfaceStages.h"
#include "reverse/base_surface/CuttingCurveStages.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

using namespace mhtest;
using namespace mhns::base_surface;

namespace {

const double* const kTol = kKernelTolerances.data();

/// A kernel loop of one boundary edge per side of the 10 x 10 square, round it the given way.
std::vector<ZarEdgeSequence> SquareLoop(bool anticlockwise) {
  std::vector<Vec3> corners = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  if (!anticlockwise) std::reverse(corners.begin() + 1, corners.end());
  std::vector<_YX_VERTEX*> vertices;
  for (const Vec3& corner : corners) vertices.push_back(NewVertex(corner));
  std::vector<ZarEdgeSequence> loop;
  for (std::size_t i = 0; i < 4; ++i) {
    ZarEdgeSequence sequence;
    sequence.AddEdge({NewLine(vertices[i], vertices[(i + 1) % 4]), YX_DIR_FORWARD});
    loop.push_back(sequence);
  }
  return loop;
}

using FreeEdgeMap = BrepTest;

TEST_F(FreeEdgeMap, EachSideOfASquareGetsTheMeshVerticesAlongIt) {
  tbx::TbmTriangleSet mesh = MeshOf(Grid(10, 10, 1.0));
  std::vector<std::vector<ZarEdgeSequence>> loops = {SquareLoop(true)};
  MapZarEdgeToPolygonFreeEdge map;
  bool done = false;
  ASSERT_EQ(AssignFreeEdgeToZarEdgeLoops(map, kTol, &mesh, loops, &done), 0);
  EXPECT_TRUE(done);
  EXPECT_TRUE(map.m_bAssigned);
  ASSERT_EQ(map.m_mapBodyGroupToVertexIds.size(), 4u);
  for (const auto& [group, vertices] : map.m_mapBodyGroupToVertexIds) {
    // Each stretch runs from corner to corner along one side: 11 vertices on one straight line.
    ASSERT_EQ(vertices.size(), 11u);
    const std::vector<void*> members = MembersOf(group);
    ASSERT_EQ(members.size(), 1u);
    const auto* edge = static_cast<_YX_EDGE*>(members[0]);
    _YX_VERTEX *start = nullptr, *end = nullptr;
    ASSERT_EQ(yx_GetEdgeVertices(edge, &start, &end), 0);
    const Vec3 a = PointOf(start), b = PointOf(end);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      const Vec3 p = MhwVertexP(&mesh, vertices[i]).point();
      EXPECT_NEAR(Length(Cross(p - a, b - a)), 0.0, 1e-9);
      EXPECT_NEAR(Distance(p, a), static_cast<double>(i), 1e-9);
    }
  }
  // A corner belongs to two stretches, a vertex in the middle of a side to one.
  const auto vertexAt = [&](const Vec3& point) {
    for (const MhwVertexP vertex : mhns::VerticesOf(&mesh))
      if (Distance(vertex.point(), point) < 1e-9) return vertex.index();
    return -1;
  };
  std::vector<_YX_EDGE*> related;
  ASSERT_EQ(GetVtxRelatedZarEdges(map, vertexAt({10, 0, 0}), related), 0);
  EXPECT_EQ(related.size(), 2u);
  related.clear();
  ASSERT_EQ(GetVtxRelatedZarEdges(map, vertexAt({10, 4, 0}), related), 0);
  EXPECT_EQ(related.size(), 1u);
  // A boundary edge broken later still answers for its stretch, with both pieces.
  _YX_EDGE* bottom = loops[0][0].EdgeHandles()[0];
  _YX_EDGE *first = nullptr, *second = nullptr;
  ASSERT_EQ(yx_Break1EdgeTo2_2(bottom, 0.5, 1e-3, &first, &second), 0);
  related.clear();
  ASSERT_EQ(GetVtxRelatedZarEdges(map, vertexAt({4, 0, 0}), related), 0);
  EXPECT_EQ(related.size(), 2u);
  EXPECT_TRUE(std::find(related.begin(), related.end(), first) != related.end());
  EXPECT_TRUE(std::find(related.begin(), related.end(), second) != related.end());
  ReleaseFreeEdgeMap(map);
}

TEST_F(FreeEdgeMap, ALoopAgainstTheFreeEdgesMatchesNothing) {
  tbx::TbmTriangleSet mesh = MeshOf(Grid(10, 10, 1.0));
  std::vector<std::vector<ZarEdgeSequence>> loops = {SquareLoop(false)};
  MapZarEdgeToPolygonFreeEdge map;
  bool done = true;
  EXPECT_EQ(AssignFreeEdgeToZarEdgeLoops(map, kTol, &mesh, loops, &done), 30);
  EXPECT_FALSE(done);
  EXPECT_FALSE(map.m_bAssigned);
  EXPECT_TRUE(map.m_mapBodyGroupToVertexIds.empty());
}

}  // namespace
