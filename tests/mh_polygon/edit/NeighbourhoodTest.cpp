#include <gtest/gtest.h>

#include "mh_polygon/MhwMultiTriangle.h"
#include "support/Measures.h"
#include "support/Meshes.h"

namespace {

using namespace mhtest;

TEST(Neighbourhood, FindsAdjacentAndNearElements) {
  tbx::TbmTriangleSet set = MeshOf(WithFin(Sphere(1, 1), 0));
  const MhwMultiTriangle mesh(set);
  std::vector<MhwTriangleP> triangles;
  ASSERT_TRUE(mesh.GetAdjacentTriangle(mesh.triangle(0), triangles));
  EXPECT_EQ(triangles.size(), 4u);
  EXPECT_FALSE(mesh.GetAdjacentTriangle(mesh.triangle(1000), triangles));
  EXPECT_TRUE(triangles.empty());

  const MhwVertexP vertex = mesh.vertex(3);
  const std::array point = set.Point(vertex.index());
  ASSERT_TRUE(mesh.GetNeighborTriangle(point.data(), 1e-4f, triangles));
  EXPECT_EQ(triangles, vertex.triangles().ToVector());
  std::vector<MhwVertexP> vertices;
  ASSERT_TRUE(mesh.GetNeighborVertex(point.data(), 3, 3, vertices));
  ASSERT_EQ(vertices.size(), 3u);
  EXPECT_EQ(vertices[0], vertex);
  EXPECT_FALSE(mesh.GetNeighborVertex(nullptr, 1.0f, vertices));
}

TEST(Neighbourhood, MedianEdgeLength) {
  tbx::TbmTriangleSet set = MeshOf({{{0, 0, 0}, {3, 0, 0}, {0, 4, 0}}, {{0, 1, 2}}});
  MhwMultiTriangle mesh(set);
  EXPECT_EQ(mesh.CalcMedianEdgeLength(), 4.0);
  mesh.DeleteTriangle(0);
  EXPECT_EQ(mesh.CalcMedianEdgeLength(), 0.0);
}

TEST(Neighbourhood, SeparatingMovesTrianglesOrChangesNothing) {
  tbx::TbmTriangleSet set = MeshOf(Grid(3, 3));
  tbx::TbmTriangleSet target = MeshOf(Sphere());
  MhwMultiTriangle mesh(set);
  const std::set cell{mesh.triangle(8), mesh.triangle(9)};
  EXPECT_FALSE(mesh.SeparateMultiTriangle(cell, nullptr));
  EXPECT_FALSE(mesh.SeparateMultiTriangle(cell, &set));
  EXPECT_FALSE(mesh.SeparateMultiTriangle({mesh.triangle(0), mesh.triangle(99)}, &target));
  EXPECT_EQ(Area(ShapeOf(set)), 9.0);

  ASSERT_TRUE(mesh.SeparateMultiTriangle(cell, &target));
  EXPECT_EQ(Area(ShapeOf(set)), 8.0);
  EXPECT_EQ(Area(ShapeOf(target)), 1.0);
  EXPECT_EQ(target.GetValidVertexCount(), 4);
}

/// A grid with two square holes that touch in vertex 12, and one triangle that hangs on its outer corner.
class FindLoop : public testing::Test {
 protected:
  static Shape Holed() {
    Shape shape = Grid(4, 4);
    for (const int cell : {10, 5})
      shape.triangles.erase(shape.triangles.begin() + 2 * cell, shape.triangles.begin() + 2 * cell + 2);
    shape.points.insert(shape.points.end(), {{-1, 0, 0}, {0, -1, 0}});
    shape.triangles.push_back({0, 25, 26});
    return shape;
  }
  MhwEdgeP Edge(int from, int to) const { return mesh.GetEdgeP(mesh.vertex(from), mesh.vertex(to)); }

  /// The number of edges of the loop, if it is closed and passes no vertex twice.
  size_t SimpleLength() const {
    std::vector<MhwVertexP> vertices;
    if (!mesh.GetVertexOrderOfEdges(loop, vertices) || vertices.front() != vertices.back()) return 0;
    return std::set(vertices.begin(), vertices.end()).size() == loop.size() ? loop.size() : 0;
  }

  tbx::TbmTriangleSet set = MeshOf(Holed());
  MhwMultiTriangle mesh{set};
  std::vector<MhwEdgeP> loop;
};

TEST_F(FindLoop, GivesASimpleLoopThroughEveryFreeEdge) {
  for (const MhwEdgeP edge : mesh.edges()) {
    const Vec3 centre = edge.centre();
    const size_t expected = !edge.IsFree()                    ? 0
                            : centre.x < 0 || centre.y < 0    ? 3
                            : Distance(centre, {2, 2, 0}) < 2 ? 4
                                                              : 16;
    for (const bool requireTwoFreeEdges : {false, true}) {
      ASSERT_EQ(mesh.FindLoop(edge, loop, requireTwoFreeEdges), edge.IsFree());
      EXPECT_EQ(SimpleLength(), expected);
    }
  }
}

TEST_F(FindLoop, KeepsToItsLimits) {
  EXPECT_FALSE(mesh.FindLoopInternal(Edge(6, 7), loop, true, false, nullptr, 100));
  EXPECT_TRUE(mesh.FindLoopInternal(Edge(7, 12), loop, true, false, nullptr, 4));
  EXPECT_FALSE(mesh.FindLoopInternal(Edge(7, 12), loop, true, false, nullptr, 3));

  const std::set blockedOtherHole{Edge(13, 18)};
  EXPECT_TRUE(mesh.FindLoop(Edge(17, 12), loop, false, nullptr));
  EXPECT_FALSE(mesh.FindLoop(Edge(17, 12), loop, false, &blockedOtherHole));
  const std::set blockedFirstHole{Edge(6, 7)};
  EXPECT_TRUE(mesh.FindLoop(Edge(13, 18), loop, false, &blockedFirstHole));
  EXPECT_EQ(SimpleLength(), 4u);
}

}  // namespace
