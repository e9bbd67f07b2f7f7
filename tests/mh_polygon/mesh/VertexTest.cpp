#include <cfloat>
#include <numbers>

#include "SmallShapes.h"

namespace {

using namespace mhtest;

/// The first `count` of six triangles round vertex 0.
Shape Fan(int count) {
  Shape fan{{{0, 0, 0}}, {}};
  for (int i = 0; i < 6; ++i)
    fan.points.push_back({std::cos(i * std::numbers::pi / 3), std::sin(i * std::numbers::pi / 3), 0});
  for (int i = 0; i < count; ++i) fan.triangles.push_back({0, 1 + i, 1 + (i + 1) % 6});
  return fan;
}

Shape WithFlipped(Shape shape, int triangle) {
  std::swap(shape.triangles[triangle][1], shape.triangles[triangle][2]);
  return shape;
}

TEST(Fans, AreWalkedInOrderWhateverTheWinding) {
  Shape shuffled = Fan(4);
  std::swap(shuffled.triangles[0], shuffled.triangles[2]);
  for (const Shape& shape : {Fan(6), Fan(3), Fan(1), shuffled, WithFlipped(Fan(6), 2), WithFlipped(Fan(5), 0)}) {
    const Mesh fan(shape);
    const MhwVertexP hub = fan.vertex(0);
    std::vector<MhwEdgeP> edges;
    std::vector<MhwTriangleP> triangles;
    ASSERT_TRUE(hub.GetEdgesInOrder(edges) && hub.GetTrianglesInOrder(triangles));
    ASSERT_EQ(edges.size(), hub.GetNumberOfEdge());
    ASSERT_EQ(std::set(triangles.begin(), triangles.end()).size(), shape.triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
      EXPECT_GE(triangles[i].SideOf(edges[i]), 0);
      EXPECT_GE(triangles[i].SideOf(edges[(i + 1) % edges.size()]), 0);
    }
  }
}

TEST(Fans, AWalkHonoursItsStartAndStopsAtAComplexEdge) {
  const Mesh fan(Fan(4)), fin(WithFin(Fan(6), 3));
  const MhwVertexP hub = fan.vertex(0);
  const auto walkFrom = [&](int side) {
    const MhwHalfEdgeP start = fan.triangle(2).GetHalfEdgeP(side);
    std::vector<MhwEdgeP> edges;
    hub.GetEdgesInOrder(edges, &start);
    std::vector<int> ends;
    for (const MhwEdgeP& edge : edges) ends.push_back(edge.GetAnotherVertex(hub).index());
    return ends;
  };
  EXPECT_EQ(walkFrom(0), (std::vector{3, 4, 5}));
  EXPECT_EQ(walkFrom(2), (std::vector{4, 3, 2, 1}));
  EXPECT_TRUE(walkFrom(1).empty());

  std::vector<MhwEdgeP> edges;
  EXPECT_FALSE(fin.vertex(0).GetEdgesInOrder(edges));
}

TEST(Fans, BoundaryNeighboursComeWithTheirDirection) {
  const Mesh fan(Fan(3));
  std::vector<int> neighbours, ahead;
  std::vector<bool> isPositive;
  ASSERT_EQ(fan.vertex(0).CollectBoundaryVtx(neighbours, isPositive), 0);
  ASSERT_EQ(fan.vertex(0).CollectBoundaryVtxOnlyPositive(ahead), 0);
  EXPECT_EQ(neighbours, (std::vector{1, 4}));
  EXPECT_EQ(isPositive, (std::vector{true, false}));
  EXPECT_EQ(ahead, std::vector{1});
}

TEST(Fans, SplitByTheirConnectionRule) {
  struct Case {
    const char* name;
    Shape shape;
    std::vector<std::size_t> acrossAnyEdge, acrossSoundEdges;
  };
  const Case cases[] = {
      {"closed", Fan(6), {6}, {6}},
      {"loose point", Fan(0), {}, {}},
      {"pinched", WithPinchedTetrahedron(Fan(6), 0, {0, 0, 1}), {3, 6}, {6, 3}},
      {"fin", WithFin(Fan(5), 2), {6}, {2, 3, 1}},
      {"flipped", WithFlipped(Fan(5), 1), {5}, {1, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mesh shape(c.shape);
    const MhwVertexP hub = shape.vertex(0);
    const auto sizesBy = [&](auto member) {
      std::vector<std::set<MhwTriangleP>> fans;
      EXPECT_TRUE((hub.*member)(fans));
      std::vector<std::size_t> sizes;
      for (const auto& fan : fans) sizes.push_back(fan.size());
      return sizes;
    };
    EXPECT_EQ(sizesBy(&MhwVertexP::GetConnectedComponents), c.acrossAnyEdge);
    EXPECT_EQ(sizesBy(&MhwVertexP::GetConnectedComponentsByNormalEdges), c.acrossSoundEdges);
    EXPECT_EQ(hub.IsNonManifold(), c.acrossAnyEdge.size() > 1);
  }
}

TEST(Curvature, OfASphereFromOneRing) {
  constexpr double kRadius = 5;
  const Mesh sphere(Sphere(kRadius, 4));
  const std::pair<bool (MhwVertexP::*)(float*) const, double> cases[] = {
      {&MhwVertexP::CalcMeanCurvature, 2 / kRadius},
      {&MhwVertexP::CalcGaussianCurvature, 1 / (kRadius * kRadius)},
      {&MhwVertexP::CalcMaxCurvature, (2 + std::sqrt(3)) / kRadius},
      {&MhwVertexP::CalcMinCurvature, (2 - std::sqrt(3)) / kRadius},
      {&MhwVertexP::CalcRootMeanSquareCurvature, std::sqrt(14) / kRadius},
      {&MhwVertexP::CalcAbsoluteCurvature, 4 / kRadius},
      {&MhwVertexP::CalcCurvatureFunctionForTest1, (2 + std::sqrt(3)) / (2 - std::sqrt(3))},
      {&MhwVertexP::CalcMaxCurvature1, 0.5 / kRadius},
  };
  for (const auto& [measure, expected] : cases) {
    for (const MhwVertexP vertex : sphere.vertices()) {
      float value = 0;
      ASSERT_TRUE((vertex.*measure)(&value));
      ASSERT_NEAR(value, expected, 0.02 * expected);
    }
  }
  float value = 0;
  EXPECT_TRUE(Mesh(Fan(0)).vertex(0).CalcMeanCurvature(&value));
  EXPECT_EQ(value, FLT_MAX);
}

TEST(Curvature, MixedAreasTileAnObtuseMesh) {
  // Each vertex's area is its angle defect over K, and together they must cover the surface once.
  const Mesh spindle(Mapped(Sphere(1, 1), [](const Vec3& p) { return Vec3{p.x, 1.3 * p.y, 4 * p.z}; }));
  double surface = 0, covered = 0;
  for (const MhwTriangleP triangle : spindle.triangles()) surface += triangle.area();
  for (const MhwVertexP vertex : spindle.vertices()) {
    double defect = 2 * std::numbers::pi;
    for (const MhwTriangleP triangle : vertex.triangles()) {
      const auto [p, q] = triangle.GetOppositeEdge(vertex).points();
      defect -= Angle(p - vertex.point(), q - vertex.point());
    }
    float gaussian = 0;
    ASSERT_TRUE(vertex.CalcGaussianCurvature(&gaussian));
    covered += defect / gaussian;
  }
  EXPECT_NEAR(covered, surface, 1e-5 * surface);
}

TEST(Curvature, EachDirectionBelongsToItsCurvature) {
  // A trough that rises across the given direction; along the axes the mixed term vanishes.
  for (const Vec3& across : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0.6, 0.8, 0}, Vec3{0.8, -0.6, 0}}) {
    const Mesh trough(Mapped(Moved(Grid(4, 4), {-2, -2, 0}), [&](const Vec3& p) {
      return Vec3{p.x, p.y, Dot(p, across) * Dot(p, across) / 8};
    }));
    double normal[3], curvatures[2], directions[2][3];
    long status = -1;
    ASSERT_TRUE(trough.vertex(12).CalcPrincipalCurvatureDirection(normal, curvatures, directions, status));
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(curvatures[0], 1.0 / 8, 1e-6);
    EXPECT_NEAR(curvatures[1], 0, 1e-6);
    EXPECT_NEAR(std::abs(Dot(Vec3::From(directions[0]), across)), 1, 1e-6);
    EXPECT_NEAR(Dot(Vec3::From(directions[1]), across), 0, 1e-6);
  }
}

}  // namespace
