#include "LegacyMesh.h"

using namespace mhtest;

namespace {

TEST(LegacyRemeshing, ReachesTheLengthFromEitherSide) {
  for (const int refinements : {2, 5}) {
    LegacyMesh mesh(Sphere(10, refinements));
    mesh.Remesh(1, 5);
    const Shape result = ShapeOf(mesh.triangles());
    EXPECT_SOLID(result);
    EXPECT_EQ(TopologyOf(result).euler(), 2);
    EXPECT_EQ(mesh.GetPointNum(), result.points.size());
    EXPECT_NEAR(EdgeLengths(result).mean, 1, 0.2);
    EXPECT_GT(CornerAngles(result).min, 15);
    for (const Vec3& point : result.points) ASSERT_NEAR(Length(point), 9.7, 0.35);

    // No normal is left over from before the last smoothing.
    for (const MhTriangle* triangle : mesh.triangles()) {
      const auto [a, b, c] = triangle->points();
      ASSERT_LT(Angle(*mesh.NormalOf(triangle), Cross(b - a, c - a)), 1e-6);
    }
  }
}

TEST(LegacyRemeshing, KeepsTheGenusAndRepeatsExactly) {
  const auto remeshed = [] {
    LegacyMesh mesh(Noisy(Torus(3, 1, 40, 30), 0.02));
    mesh.Remesh(0.8, 0.4, 0.05, 2);
    mesh.AutoRemesh(1);
    return ShapeOf(mesh.triangles());
  };
  const Shape first = remeshed();
  const Shape second = remeshed();
  EXPECT_SOLID(first);
  EXPECT_EQ(TopologyOf(first).euler(), 0);
  EXPECT_EQ(first.points, second.points);
  EXPECT_EQ(first.triangles, second.triangles);
}

TEST(LegacyRemeshing, DoesNotPinchANarrowStrip) {
  LegacyMesh mesh(Grid(12, 2));
  mesh.Remesh(3, 3);
  const Topology topology = TopologyOf(ShapeOf(mesh.triangles()));
  EXPECT_TRUE(topology.sound() && topology.shells == 1) << topology;
}

TEST(LegacyRemeshing, CollapseAtABorderTurnsNothingOver) {
  // The short edge (0, 1) is free, and so is (1, 2) of the three triangles around vertex 3.
  LegacyMesh mesh(
      {{{0, 0, 0}, {0.1, 0, 0}, {0, 3, 0}, {0.03, 1, 0}, {-2, 1, 0}}, {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}, {0, 2, 4}}});
  mesh.CollapseShortEdges(0.5, 10, 0, nullptr);
  EXPECT_SOUND(ShapeOf(mesh.triangles()));
}

TEST(LegacyRemeshing, RefusesLengthsThatCannotWork) {
  LegacyMesh mesh(Box());
  EXPECT_EQ(ThrownBy([&] { mesh.Remesh(0.5e-9, 1); }), "negative length");
  EXPECT_EQ(ThrownBy([&] { mesh.Remesh(1, 0.5, 0, 1); }), "negative length in remesh");
  EXPECT_EQ(ThrownBy([&] { mesh.Remesh(1, 0.6, 0.1, 1); }), "unconverging inputs in remesh");
  mesh.SplitLongEdges(0, nullptr);
  mesh.SplitLongEdges(-1, nullptr);
  EXPECT_EQ(mesh.GetTriangleNum(), 12u);
}

TEST(LegacyRemeshing, SplitsKeepTheSurfaceAndInheritDeviation) {
  LegacyMesh mesh(Box({2, 2, 2}));
  MhMultiTriangle::DeviationMap deviation;
  for (MhTriangle* triangle : mesh.Select([](const Vec3& centre) { return centre.z == 2; })) deviation[triangle] = 0.25;
  mesh.SplitLongEdges(0.7, &deviation);

  EXPECT_LE(EdgeLengths(ShapeOf(mesh.triangles())).max, 0.7);
  EXPECT_NEAR(mesh.GetPseudoVolume(), 8, 1e-9);
  MhMultiTriangle::DeviationMap expected;
  for (MhTriangle* triangle : mesh.Select([](const Vec3& centre) { return centre.z == 2; })) expected[triangle] = 0.25;
  EXPECT_EQ(deviation, expected);
}

TEST(LegacyRemeshing, DeviationBudgetLimitsCollapses) {
  std::size_t previous = 0;
  for (const double budget : {1.0, 0.03, 1e-6}) {
    LegacyMesh mesh(Sphere(10, 3));
    MhMultiTriangle::DeviationMap deviation;
    mesh.CollapseShortEdges(3, 6, budget, &deviation);
    mesh.EqualizeValences(budget, &deviation);
    EXPECT_SOLID(ShapeOf(mesh.triangles()));
    EXPECT_GE(mesh.GetTriangleNum(), previous);
    previous = mesh.GetTriangleNum();
    EXPECT_EQ(previous < 640, budget == 1.0);
    for (const auto& [triangle, value] : deviation) {
      ASSERT_NE(std::ranges::find(mesh.triangles(), triangle), mesh.t_end());
      EXPECT_LE(value, budget);
    }
  }
  EXPECT_EQ(previous, 1280u);
}

TEST(LegacyRemeshing, SwapsWhenTheSmallestAngleDoesNotSuffer) {
  const struct {
    const char* name;
    Vec3 c, d;  // On either side of the edge from (-1, 0, 0) to (1, 0, 0).
    double budget;
    bool swapped;
  } cases[] = {
      {"long diagonal", {0, 0.3, 0}, {0, -0.3, 0}, 1, true},
      {"short diagonal", {0, 3, 0}, {0, -3, 0}, 1, false},
      {"square", {0, 1, 0}, {0, -1, 0}, 1, true},
      {"would fold", {2, 0.3, 0}, {2, -0.3, 0}, 1, false},
      {"within budget", {0, 0.3, 0.1}, {0, -0.3, 0}, 0.2, true},
      {"over budget", {0, 0.3, 0.1}, {0, -0.3, 0}, 0.05, false},
  };
  for (const auto& quad : cases) {
    LegacyMesh mesh({{{-1, 0, 0}, {1, 0, 0}, quad.c, quad.d}, {{0, 1, 2}, {1, 0, 3}}});
    MhIdSet<MhTriangle> candidates;
    MhMultiTriangle::DeviationMap deviation;
    EXPECT_EQ(mesh.SwapEdge(mesh.edge(0, 1), candidates, quad.budget, &deviation), quad.swapped) << quad.name;
    EXPECT_EQ(mesh.edge(2, 3) != nullptr, quad.swapped) << quad.name;
    EXPECT_EQ(candidates, mesh.triangles());
    for (const MhTriangle* triangle : mesh.triangles()) EXPECT_GT(mesh.NormalOf(triangle)->z, 0);
  }
}

TEST(LegacyRemeshing, ValenceSwapNeverRepeatsAnEdge) {
  // Vertices 0 and 1 are crowded with loose triangles, so a swap of their edge would pay.
  Shape shape{{{-2, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, -1, 0}}, {{0, 1, 2}, {1, 0, 3}}};
  for (const int hub : {0, 0, 1, 1}) {
    const int next = static_cast<int>(shape.points.size());
    shape.points.insert(shape.points.end(), {{9, 9, 1.0 * next}, {9, 8, 1.0 * next}});
    shape.triangles.push_back({hub, next, next + 1});
  }
  for (const bool diagonalExists : {false, true}) {
    if (diagonalExists) shape.triangles.push_back({2, 3, 4});
    LegacyMesh mesh(shape);
    mesh.EqualizeValences(0, nullptr);
    EXPECT_EQ(mesh.edge(0, 1) != nullptr, diagonalExists);
    EXPECT_EQ(TopologyOf(ShapeOf(mesh.triangles())).complexEdges, 0);
  }
}

TEST(LegacyRemeshing, EndsOnDirtyInput) {
  Shape dirty = WithPinchedTetrahedron(WithDuplicate(WithFin(Sphere(5, 2), 3), 40), 9, {0, 0, 1});
  dirty.triangles.push_back({0, 0, 1});
  dirty.triangles.push_back({5, 5, 5});
  for (const double length : {0.5, 4.0}) {
    LegacyMesh mesh(dirty);
    mesh.Remesh(length, 3);
    EXPECT_TRUE(std::ranges::all_of(ShapeOf(mesh.triangles()).points, IsFinite));
  }
}

}  // namespace
