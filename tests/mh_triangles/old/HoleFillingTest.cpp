#include "LegacyMesh.h"

using namespace mhtest;

namespace {

struct Hole {
  explicit Hole(const MhMultiTriangle& mesh) {
    EXPECT_TRUE(mesh.FindLoop(*std::ranges::find_if(mesh.edges(), &MhEdge::IsFree), edges, vertices, sides));
  }

  std::vector<MhEdge*> edges;
  std::vector<MhVertex*> vertices;
  std::vector<MhTriangle*> sides;
};

TEST(LegacyHoleFilling, ClosesASphereAtTheDensityAround) {
  const Shape open = Without(Sphere(10, 3), Near({0, 0, 10}, 6));
  for (const bool backwards : {false, true}) {
    LegacyMesh mesh(open);
    Hole hole(mesh);
    if (backwards) std::ranges::reverse(hole.edges);
    MhIdSet<MhTriangle> patch{*mesh.t_begin()};
    ASSERT_TRUE(mesh.FillHole(hole.edges, &patch));

    EXPECT_SOLID(ShapeOf(mesh.triangles()));
    EXPECT_EQ(TopologyOf(ShapeOf(mesh.triangles())).euler(), 2);
    EXPECT_EQ(patch.size(), mesh.GetTriangleNum() - open.triangles.size());
    EXPECT_LT(EdgeLengths(ShapeOf(patch)).mean, 1.6 * EdgeLengths(open).mean);
    EXPECT_GT(EdgeLengths(ShapeOf(patch)).mean, 0.8 * EdgeLengths(open).mean);
    EXPECT_EQ(CrossingPairs(ShapeOf(mesh.triangles())), 0);
  }
}

TEST(LegacyHoleFilling, TurnsALoopThatRunsAgainstItsTriangles) {
  const Shape open = Without(Sphere(10, 2), Near({0, 0, 10}, 5));
  for (std::size_t start = 0; start < Hole(LegacyMesh(open)).edges.size(); ++start) {
    LegacyMesh mesh(open);
    Hole hole(mesh);
    std::ranges::rotate(hole.vertices, hole.vertices.begin() + start);
    std::ranges::rotate(hole.sides, hole.sides.begin() + start);
    std::ranges::reverse(hole.vertices);
    std::reverse(hole.sides.begin(), hole.sides.end() - 1);
    ASSERT_TRUE(mesh.FillHole(hole.vertices, hole.sides, nullptr));
    EXPECT_SOLID(ShapeOf(mesh.triangles()));
  }
}

TEST(LegacyHoleFilling, EndsOnSquaresWhoseDiagonalsTie) {
  for (const double halfWidth : {0.5, 1.5, 3.5}) {
    LegacyMesh mesh(Without(Box({9, 9, 9}, 9), [=](const Vec3& p) {
      return p.z == 9 && std::abs(p.x - 4.5) < halfWidth && std::abs(p.y - 4.5) < halfWidth;
    }));
    MhIdSet<MhTriangle> patch;
    ASSERT_TRUE(mesh.FillHole(Hole(mesh).edges, &patch));
    EXPECT_SOLID(ShapeOf(mesh.triangles()));
    EXPECT_NEAR(Area(ShapeOf(patch)), 4 * halfWidth * halfWidth, 1e-5);
  }
}

TEST(LegacyHoleFilling, KeepsOffEdgesThatExist) {
  // A tetrahedron less two faces, whose remaining inner edge is a diagonal of the hole.
  Random random;
  for (int i = 0; i < 20; ++i) {
    LegacyMesh mesh({{random.InCube(), random.InCube(), random.InCube(), random.InCube()}, {{0, 1, 2}, {1, 0, 3}}});
    ASSERT_TRUE(mesh.FillHole(Hole(mesh).edges, nullptr));
    EXPECT_SOLID(ShapeOf(mesh.triangles()));
  }
}

TEST(LegacyHoleFilling, RefusesWhatIsNoLoopOfFreeEdges) {
  LegacyMesh mesh(Grid(1, 1));
  const std::vector<MhEdge*> rim = Hole(mesh).edges;
  MhEdge* inner = *std::ranges::find_if(mesh.edges(), &MhEdge::IsTwoSided);
  const std::vector<MhEdge*> cases[] = {
      {rim[0], rim[1]}, {rim[0], rim[1], rim[2]}, {rim[0], rim[2], rim[1], rim[3]}, {rim[0], rim[1], inner}};
  for (const std::vector<MhEdge*>& edges : cases) EXPECT_FALSE(mesh.FillHole(edges, nullptr));
  EXPECT_EQ(mesh.GetTriangleNum(), 2u);
}

}  // namespace
