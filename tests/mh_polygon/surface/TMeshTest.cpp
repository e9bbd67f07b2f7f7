#include "mh_polygon/MhTMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "mh_polygon/MhMeshParameterizer.h"
#include "support/Mesh.h"

namespace {

using namespace mhtest;

std::vector<std::int32_t> AllTriangles(const tbx::TbmTriangleSet& set) {
  return {set.Triangles().begin(), set.Triangles().end()};
}

/// Splits the longest edge until none is longer than `target`. @return the number of splits.
int RefineTo(MhTMesh::Mesh& refined, double target) {
  int splits = 0;
  MhTMesh::HalfEdge longest;
  for (double length = 0; refined.PickupLongestEdge(&longest, &length) && length > target; ++splits) {
    refined.DivideEdge(longest);
  }
  return splits;
}

TEST(TMesh, RefinesAClosedMeshToALengthAndWritesItBack) {
  Mesh mesh(Sphere(10, 1));
  const double area = Area(mesh.shape());
  MhTMesh::Mesh refined;
  refined.BuildMesh(&mesh.set, AllTriangles(mesh.set), true);
  EXPECT_EQ(refined.GetTriangleNum(), 80);
  EXPECT_EQ(refined.GetVertexNum(), 42);
  for (long t = 0; t < refined.GetTriangleNum(); ++t) {
    for (int k = 0; k < 3; ++k) EXPECT_NE(refined.GetTriangle(t).neighbours[k], -1);
  }
  EXPECT_GT(RefineTo(refined, 2.0), 0);

  refined.UpdateMeshResult();
  const Shape shape = mesh.shape();
  EXPECT_SOLID(shape);
  EXPECT_EQ(TopologyOf(shape).euler(), 2);
  EXPECT_LE(EdgeLengths(shape).max, 2.0 + 1e-5);
  EXPECT_NEAR(Area(shape), area, 1e-6 * area);  // Midpoint splits do not move the surface.
}

/// The longest edge by a plain scan: the first strictly longest of the active triangles in index order.
std::pair<MhTMesh::HalfEdge, double> LongestByScan(const MhTMesh::Mesh& refined) {
  std::pair<MhTMesh::HalfEdge, double> longest{{-1, -1}, -1};
  for (long t = 0; t < refined.GetTriangleNum(); ++t) {
    const MhTMesh::Triangle triangle = refined.GetTriangle(t);
    if (triangle.removed || triangle.outer) continue;
    for (int k = 0; k < 3; ++k) {
      const MhTMesh::Vertex a = refined.GetVertex(triangle.vertices[(k + 1) % 3]);
      const MhTMesh::Vertex b = refined.GetVertex(triangle.vertices[(k + 2) % 3]);
      const double length = std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
      if (length > longest.second) longest = {{static_cast<std::int32_t>(t), k}, length};
    }
  }
  return longest;
}

TEST(TMesh, PicksTheFirstOfTheLongestEdgesAlsoAfterVerticesMove) {
  // A regular grid has many equal edges, which the order has to settle.
  Mesh mesh(Joined(Grid(4, 4), Moved(Noisy(Sphere(2, 1), 0.2), {10, 0, 0})));
  MhTMesh::Mesh refined;
  refined.BuildMesh(&mesh.set, AllTriangles(mesh.set), true);
  Random random(11);
  for (int split = 0; split < 400; ++split) {
    MhTMesh::HalfEdge picked;
    double length = 0;
    ASSERT_TRUE(refined.PickupLongestEdge(&picked, &length));
    const auto [expected, expectedLength] = LongestByScan(refined);
    ASSERT_EQ(std::pair(picked.triangle, picked.position), std::pair(expected.triangle, expected.position)) << split;
    ASSERT_EQ(length, expectedLength);
    refined.DivideEdge(picked);
    if (split % 50 == 49) refined.ModifyVertex(static_cast<long>(random.Index(refined.GetVertexNum()))).z += 0.3;
  }
}

TEST(TMesh, KeepsTheRegionConformingWithItsOuterRing) {
  // A region of the grid whose border edges are split.
  const Shape grid = Grid(6, 6);
  for (const bool withOuterRing : {false, true}) {
    Mesh mesh(grid);
    std::vector<std::int32_t> region;
    for (const MhwTriangleP triangle : mesh.triangles()) {
      const Vec3 centre = triangle.centre();
      if (centre.x > 2 && centre.x < 4 && centre.y > 2 && centre.y < 4) region.push_back(triangle.index());
    }
    MhTMesh::Mesh refined;
    refined.BuildMesh(&mesh.set, region, withOuterRing);
    const long before = refined.GetTriangleNum();
    RefineTo(refined, 0.4);
    // Outer triangles are split only because their inner neighbours are, and are never picked themselves.
    MhTMesh::HalfEdge longest;
    double length = 0;
    ASSERT_TRUE(refined.PickupLongestEdge(&longest, &length));
    EXPECT_FALSE(refined.GetTriangle(longest.triangle).outer);
    EXPECT_LE(length, 0.4);
    EXPECT_GT(refined.GetTriangleNum(), before);

    refined.UpdateMeshResult();
    const Topology topology = TopologyOf(mesh.shape());
    if (withOuterRing) {
      EXPECT_EQ(topology.freeEdges, 24) << topology;
      EXPECT_TRUE(topology.sound()) << topology;
    } else {
      EXPECT_GT(topology.freeEdges, 24) << topology;  // Vertices left hanging on the edges of the ring.
    }
    EXPECT_NEAR(Area(mesh.shape()), 36, 1e-9);
  }
}

TEST(TMesh, SplitsBothSidesOfAnEdgeAndLinksThemCrosswise) {
  Mesh mesh(Grid(1, 1));
  MhTMesh::Mesh refined;
  refined.BuildMesh(&mesh.set, {0, 1}, false);
  MhTMesh::HalfEdge diagonal{-1, -1};
  for (int k = 0; k < 3; ++k) {
    if (refined.GetTriangle(0).neighbours[k] == 1) diagonal = {0, k};
  }
  ASSERT_GE(diagonal.position, 0);
  refined.DivideEdge(diagonal);
  EXPECT_EQ(refined.GetTriangleNum(), 6);  // Four records more, two of them replacing the old ones.
  EXPECT_TRUE(refined.GetTriangle(0).removed && refined.GetTriangle(1).removed);
  // Every new triangle has two neighbours, each of which names it back.
  for (long t = 2; t < 6; ++t) {
    int linked = 0;
    for (int k = 0; k < 3; ++k) {
      const MhTMesh::HalfEdge mate = refined.GetHalfEdgeMate({static_cast<std::int32_t>(t), k});
      if (mate.triangle < 0) continue;
      ++linked;
      EXPECT_GE(mate.triangle, 2);
      long a = 0, b = 0, c = 0, d = 0;
      refined.GetHalfEdgeVertex({static_cast<std::int32_t>(t), k}, &a, &b);
      refined.GetHalfEdgeVertex(mate, &c, &d);
      EXPECT_EQ(a, d);  // Opposite directions.
      EXPECT_EQ(b, c);
    }
    EXPECT_EQ(linked, 2);
  }
  // A free edge has no mate: two records more, one replaced.
  MhTMesh::HalfEdge border{-1, -1};
  for (int k = 0; k < 3; ++k) {
    if (refined.GetTriangle(2).neighbours[k] == -1) border = {2, k};
  }
  refined.DivideEdge(border);
  EXPECT_EQ(refined.GetTriangleNum(), 8);
  EXPECT_THROW(refined.GetTriangle(8), std::out_of_range);
  // A position outside the triangle is out of range too, and writes nothing.
  for (const MhTMesh::HalfEdge wrong : {MhTMesh::HalfEdge{2, 3}, MhTMesh::HalfEdge{2, -1}}) {
    EXPECT_THROW(refined.GetHalfEdgeMate(wrong), std::out_of_range);
    EXPECT_THROW(refined.DivideEdge(wrong), std::out_of_range);
  }
  EXPECT_THROW(refined.SetTriangleNeighbor({2, 3}, 0), std::out_of_range);
  EXPECT_EQ(refined.GetTriangleNum(), 8);

  refined.UpdateMeshResult();
  EXPECT_EQ(mesh.GetTriangleNum(), 5);
  EXPECT_TRUE(TopologyOf(mesh.shape()).sound());
  EXPECT_NEAR(Area(mesh.shape()), 1, 1e-12);
}

TEST(TMesh, ChangesNothingWithoutSplits) {
  Mesh mesh(Sphere(1, 0));
  MhTMesh::Mesh refined;
  MhTMesh::HalfEdge edge{7, 7};
  double length = -1;
  EXPECT_FALSE(refined.PickupLongestEdge(&edge, &length));
  EXPECT_EQ(edge.triangle, 7);
  refined.BuildMesh(&mesh.set, AllTriangles(mesh.set), false);
  refined.UpdateMeshResult();
  EXPECT_EQ(mesh.GetTriangleNum(), 20);
  EXPECT_EQ(mesh.TriangleIndexLimit(), 20);
}

TEST(MidPoint, IsWrittenOnlyForThreePointers) {
  const double a[3] = {1, 2, 3}, b[3] = {3, 2, -1};
  double middle[3] = {7, 7, 7};
  EXPECT_EQ(mhns::g_CalcMidPoint(a, nullptr, middle), 1);
  EXPECT_EQ(middle[0], 7);
  EXPECT_EQ(mhns::g_CalcMidPoint(a, b, middle), 0);
  EXPECT_EQ(Vec3::From(middle), (Vec3{2, 2, 1}));
}

}  // namespace
