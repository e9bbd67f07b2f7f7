#include <gtest/gtest.h>

#include "RunHost.h"
#include "support/Measures.h"

namespace mhtest {
namespace {

/// Two holes, a flipped patch, a duplicate, a fin, and a tetrahedron that hangs on by its tip.
Shape DamagedBall() {
  const Shape holed = Without(Without(Sphere(), Near({1, 0, 0}, 0.25)), Near({0, 1, 0}, 0.25));
  const Shape ball = WithFin(WithDuplicate(Flipped(holed, Near({0, 0, 1}, 0.4)), 3), 700);
  return WithPinchedTetrahedron(ball, 5, 0.1 * ball.points[5]);
}

Shape Repaired(const Shape& shape) {
  const ScratchFolder folder;
  const HostResult result = RunHost({"repair", WritePly(folder, "in.ply", shape), folder / "out.ply"});
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.values.at("free_edge") + result.values.at("complex_edge"), 0);
  return ReadPly(folder / "out.ply");
}

TEST(HostCheck, CountsTheRecordsOfEachKind) {
  const ScratchFolder folder;
  const HostResult result = RunHost({"check", WritePly(folder, "in.ply", DamagedBall())});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  const std::pair<const char*, int> expected[] = {{"free_edge", 3},           {"complex_edge", 2},
                                                  {"singular_vertex", 1},     {"inconsistent_normal", 1},
                                                  {"duplicated_triangle", 1}, {"sliver_triangle", 0}};
  for (const auto& [name, count] : expected) EXPECT_EQ(result.values.at(name), count) << name;
}

TEST(HostRepair, ClosesADamagedPartAtAnyScaleAndKeepsItsSurface) {
  for (const double scale : {0.01, 1.0, 1000.0}) {
    const auto placed = [&](const Vec3& point) { return scale * (point + Vec3{50, 0, 0}); };
    const Shape repaired = Repaired(Mapped(DamagedBall(), placed));
    EXPECT_SOLID(repaired);
    EXPECT_EQ(TopologyOf(repaired).shells, 2);
    EXPECT_NEAR(Volume(repaired) / Volume(Mapped(Sphere(), placed)), 1, 0.01);
    const Shape sound = Without(Without(Sphere(), Near({1, 0, 0}, 0.25)), Near({0, 1, 0}, 0.25));
    EXPECT_LT(Distances(Mapped(sound, placed), repaired).max, 1e-5 * scale);
  }
}

TEST(HostRepair, StitchesLooseTriangles) {
  const Shape ball = Sphere(1, 2);
  Shape soup;
  for (std::size_t i = 0; i < ball.triangles.size(); ++i) {
    const auto [a, b, c] = ball.corners(i);
    soup = Joined(std::move(soup), {{a, b, c}, {{0, 1, 2}}});
  }
  EXPECT_EQ(TopologyOf(Repaired(Noisy(soup, 1e-6))), TopologyOf(ball));
}

TEST(HostRepair, KeepsWholeABallWhoseTrianglesFaceAtRandom) {
  Random random(3);
  const Shape ball = Sphere(1, 3);
  Shape damaged = Flipped(ball, [&](const Vec3&) { return random.Uniform(0, 1) < 0.5; });
  // Fins and a copy that faces the other way make complex edges, which meet wrongly wound edges on all sides.
  const auto [a, b, c] = damaged.triangles[9];
  damaged.triangles.push_back({a, c, b});
  const Shape repaired = Repaired(WithFin(WithFin(damaged, 0), 700));
  EXPECT_SOLID(repaired);
  EXPECT_EQ(TopologyOf(repaired).shells, 1);
  EXPECT_NEAR(Area(repaired), Area(ball), 1e-4 * Area(ball));
  EXPECT_NEAR(Volume(repaired), Volume(ball), 1e-4 * Volume(ball));
}

TEST(HostRepair, TurnsShellsAwayFromTheMaterial) {
  const Shape outer = Sphere(3, 2), middle = Sphere(2, 2), core = Sphere(1, 2);
  const Shape hollow = Joined(outer, Flipped(middle));
  const Shape rattle = Joined(core, hollow);
  const Shape sunk = Joined(outer, Moved(core, {1.5, 1.5, 1.5}));
  const std::pair<Shape, Shape> cases[] = {
      {Flipped(outer), outer},
      {hollow, hollow},
      {Flipped(hollow), hollow},
      {Joined(Flipped(outer), Flipped(middle)), hollow},
      {Flipped(hollow, Near({0, 0, 2.5}, 1.5)), hollow},
      {Flipped(rattle), rattle},
      {sunk, sunk},
  };
  for (const auto& [given, expected] : cases) {
    const Shape repaired = Repaired(given);
    EXPECT_SOLID(repaired);
    EXPECT_NEAR(Volume(repaired), Volume(expected), 1e-4);
  }
}

}  // namespace
}  // namespace mhtest
