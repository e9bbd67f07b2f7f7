#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>

#include "foundation/TbmPointCloud.h"
#include "mh_util/MhScopeExit.h"
#include "support/Environment.h"
#include "support/Mesh.h"

namespace {

using namespace mhtest;

constexpr double kRadius = 10;
constexpr int kThreadCounts[] = {0, 1, 4};

Shape SphereWithoutCap() {
  return Without(Sphere(kRadius, 4), [](const Vec3& p) { return p.z > 0.85 * kRadius; });
}

MhwVertexP VertexAt(const Mesh& mesh, const Vec3& point) {
  return std::ranges::min(mesh.vertices(), {}, [&](const MhwVertexP& v) { return Distance(v.point(), point); });
}

/// The loop through the free edge that is nearest to a point.
std::vector<MhwEdgeP> LoopNear(const Mesh& mesh, const Vec3& point = {}) {
  const MhwEdgeP start = std::ranges::min(
      mesh.edges(), {}, [&](const MhwEdgeP& edge) { return edge.IsFree() ? Distance(edge.centre(), point) : DBL_MAX; });
  std::vector<MhwEdgeP> loop;
  mesh.FindLoop(start, loop, false);
  return loop;
}

double WorstRadialError(const Mesh& mesh) {
  double worst = 0;
  for (const Vec3& point : mesh.shape().points) worst = std::max(worst, std::abs(Length(point) - kRadius));
  return worst;
}

bool FacesUp(const Mesh& mesh) {
  return std::ranges::all_of(mesh.triangles(), [](const MhwTriangleP& t) { return t.ComputedNormal().z > 0; });
}

TEST(FillHole, ClosesALoopWithItsOwnVerticesInEitherDirection) {
  for (const int threads : kThreadCounts) {
    for (const bool reversed : {false, true}) {
      Mesh mesh(SphereWithoutCap());
      std::vector<MhwEdgeP> loop = LoopNear(mesh);
      if (reversed) std::ranges::reverse(loop);
      std::set<MhwTriangleP> patch{mesh.triangle(0)};
      EXPECT_TRUE(mesh.FillHole(loop, false, threads, true, &patch));
      EXPECT_EQ(patch.size(), loop.size() - 2);
      EXPECT_SOLID(mesh.shape());
      EXPECT_EQ(CrossingPairs(mesh.shape()), 0);
    }
  }
}

TEST(FillHole, GivesALongLoopTheSamePatchOnAnyNumberOfThreads) {
  // Long enough that the starts compete on several threads.
  const Shape pierced = Without(Grid(100, 100), Near({50, 50, 0}, 45));
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  std::vector<std::vector<std::array<int, 3>>> patches;
  for (const int threads : {1, 3}) {
    omp_set_num_threads(threads);
    Mesh mesh(pierced);
    std::vector<MhwEdgeP> loop = LoopNear(mesh, {50, 50, 0});
    ASSERT_GT(loop.size(), 256u);
    std::set<MhwTriangleP> patch;
    ASSERT_TRUE(mesh.FillHole(loop, false, 4, true, &patch));
    EXPECT_EQ(patch.size(), loop.size() - 2);
    EXPECT_TRUE(FacesUp(mesh));
    patches.emplace_back();
    for (const MhwTriangleP& triangle : patch) {
      const auto [a, b, c] = triangle.vertices();
      patches.back().push_back({a.index(), b.index(), c.index()});
    }
  }
  EXPECT_EQ(patches[0], patches[1]);
}

TEST(FillHole, StaysInsideAWindingHole) {
  const Selection comb = [](const Vec3& p) {
    return p.x > 2 && p.x < 17 && p.y > 2 && (p.y < 4 || (p.y < 12 && static_cast<int>(p.x) % 4 == 0));
  };
  const auto wobble = [](const Vec3& p) {
    return p + Vec3{std::sin(7 * p.y + p.x), std::sin(5 * p.x + p.y), 0} * 0.15;
  };
  for (const bool isRegular : {true, false}) {
    for (const int threads : kThreadCounts) {
      const Shape holed = Without(Grid(20, 14), comb);
      Mesh mesh(isRegular ? holed : Mapped(holed, wobble));
      std::vector<MhwEdgeP> loop = LoopNear(mesh, {10, 4, 0});
      EXPECT_TRUE(mesh.FillHole(loop, true, threads, true, nullptr));
      EXPECT_EQ(TopologyOf(mesh.shape()).euler(), 1);
      EXPECT_TRUE(FacesUp(mesh)) << isRegular << threads;
    }
  }
}

TEST(FillHole, ContinuesTheDensityAndTheCurvatureAtAnyScale) {
  for (const double scale : {0.001, 1.0, 1000.0}) {
    const Shape holed = Mapped(SphereWithoutCap(), [&](const Vec3& p) { return p * scale; });
    Mesh mesh(holed);
    std::vector<MhwEdgeP> loop = LoopNear(mesh);
    std::set<MhwTriangleP> patch;
    ASSERT_TRUE(mesh.FillHole(loop, true, 4, true, &patch, true, 100, 0, nullptr, 0, true));
    EXPECT_SOLID(mesh.shape());
    EXPECT_EQ(mesh.GetTriangleNum(), holed.triangles.size() + patch.size());
    EXPECT_LT(EdgeLengths(mesh.shape()).max, 2.5 * EdgeLengths(holed).max);
    // A flat lid would be 1.5 off.
    EXPECT_LT(WorstRadialError(Mesh(Mapped(mesh.shape(), [&](const Vec3& p) { return p / scale; }))), 0.4) << scale;
    for (const MhwTriangleP& triangle : patch) EXPECT_GT(Dot(triangle.normal(), triangle.ComputedNormal()), 0.99999);
  }
}

TEST(FillHole, WeldsVerticesAtOnePlaceAndClosesEachPart) {
  // Two square holes that touch in a corner, where the upper left cell has a vertex of its own.
  const Vec3 pinch{2, 2, 0};
  Shape shape = Without(Grid(4, 4), [](const Vec3& p) { return std::abs(p.x - p.y) < 0.5 && p.x > 1 && p.x < 3; });
  const int shared = VertexAt(Mesh(shape), pinch).index(), twin = static_cast<int>(shape.points.size());
  shape.points.push_back(pinch);
  for (std::size_t i = 0; i < shape.triangles.size(); ++i) {
    if (std::ranges::any_of(shape.corners(i), [](const Vec3& p) { return p.x < 2; })) {
      std::ranges::replace(shape.triangles[i], shared, twin);
    }
  }
  Mesh mesh(shape);
  std::vector<MhwEdgeP> loop = LoopNear(mesh, pinch);
  ASSERT_EQ(loop.size(), 8u);
  std::map<MhwVertexP, int> indices{{mesh.vertex(0), shared}, {mesh.vertex(1), twin}};
  EXPECT_TRUE(mesh.FillHole(loop, false, 4, true, nullptr, false, 0, 0, nullptr, 0, false, 1, nullptr, &indices));
  EXPECT_EQ(TopologyOf(mesh.shape()), TopologyOf(Grid(4, 4)));
  EXPECT_TRUE(std::ranges::all_of(loop, &MhwEdgeP::IsInnerNormal));
  for (const auto& [key, index] : indices) EXPECT_EQ(mesh.vertex(index).point(), pinch);
}

TEST(FillHole, TakesOutAPatchThatIsSteepOrFolded) {
  // A lid on the narrow end of a cone turns by less than 90 degrees, one on the wide end by more.
  const Shape cone = Mapped(Cylinder(1, 2, 16, 2, false), [](const Vec3& p) {
    return Vec3{p.x * (3 - p.z), p.y * (3 - p.z), p.z};
  });
  Mesh mesh(cone);
  std::vector<MhwEdgeP> wide = LoopNear(mesh, {3, 0, 0}), narrow = LoopNear(mesh, {0, 0, 2}), steep;
  EXPECT_FALSE(mesh.FillHole(wide, true, 4, false, nullptr, false, 0, 0, &steep));
  EXPECT_EQ(steep, wide);
  EXPECT_FALSE(mesh.FillHole(narrow, true, 4, false, nullptr, false, 0, 0, nullptr, 40));
  EXPECT_EQ(mesh.shape().triangles, cone.triangles);
  steep.clear();
  EXPECT_TRUE(mesh.FillHole(narrow, true, 4, false, nullptr, false, 0, 0, &steep, 50));
}

TEST(FillHole, KeepsAPatchOnlyWhereTheScanHasPoints) {
  const Selection opening = Near({8, 8, 0}, 5);
  for (const bool scanHasOpening : {false, true}) {
    const Shape fine = Grid(64, 64, 0.25), holed = Without(Grid(16, 16), opening);
    tbx::TbmPointCloud cloud;
    for (const Vec3& point : (scanHasOpening ? Without(fine, opening) : fine).points) {
      float coordinates[3];
      point.CopyTo(coordinates);
      cloud.AddPoint(coordinates);
    }
    Mesh mesh(holed);
    std::vector<MhwEdgeP> loop = LoopNear(mesh, {8, 8, 0});
    EXPECT_NE(mesh.FillHole(loop, true, 4, true, nullptr, false, 0, 0, nullptr, 0, false, 1, &cloud), scanHasOpening);
    EXPECT_EQ(mesh.shape().triangles == holed.triangles, scanHasOpening);
  }
}

TEST(FillHole, ReportsWithinItsSpanAndLeavesAClosedMeshWhenCancelled) {
  for (const long cancelAtPoll : {0L, 3L, Host::kNever}) {
    Mesh mesh(SphereWithoutCap());
    std::vector<MhwEdgeP> loop = LoopNear(mesh);
    const Host host(cancelAtPoll);
    EXPECT_EQ(mesh.FillHole(loop, true, 4, true, nullptr, true, 20, 50), cancelAtPoll == Host::kNever);
    EXPECT_SOLID(mesh.shape());
    EXPECT_TRUE(std::ranges::is_sorted(host.percentages()));
    EXPECT_EQ(host.percentages().front(), 56);
    EXPECT_LE(host.percentages().back(), 70);
  }
}

TEST(FillHole, RefusesWhatIsNoLoop) {
  Mesh mesh(SphereWithoutCap());
  const std::vector<MhwEdgeP> whole = LoopNear(mesh);
  std::vector<MhwEdgeP> cases[] = {{}, {whole[0], whole[1]}, {whole.begin() + 1, whole.end()}, whole, whole};
  cases[3][5] = MhwEdgeP();
  std::swap(cases[4][5], cases[4][9]);
  for (std::vector<MhwEdgeP>& loop : cases) EXPECT_FALSE(mesh.FillHole(loop, true, 4, false, nullptr));
  EXPECT_EQ(mesh.shape().triangles, SphereWithoutCap().triangles);
}

TEST(Edits, SurviveTangledAndDegenerateMeshes) {
  Random random;
  for (int round = 0; round < 300; ++round) {
    // Few distinct places, so that many vertices coincide and many triangles have no area.
    Shape tangle = Mapped(Without(Grid(6, 6), [&](const Vec3&) { return random.Index(4) == 0; }), [&](const Vec3& p) {
      return round % 2 ? p : Vec3{1.0 * random.Index(3), 1.0 * random.Index(3), 1.0 * random.Index(2)};
    });
    for (int i = 0; i < round % 5; ++i) {
      const int triangle = static_cast<int>(random.Index(tangle.triangles.size()));
      tangle = i % 2 ? WithDuplicate(tangle, triangle) : WithFin(tangle, triangle);
    }
    Mesh mesh(tangle);
    for (const MhwEdgeP& edge : mesh.edges().ToVector()) {
      if (!edge) continue;
      const MhwVertexP end = edge.vertices()[0], other = mesh.vertex(random.Index(mesh.VertexIndexLimit()));
      std::vector<MhwEdgeP> loop;
      std::vector<std::set<MhwTriangleP>> bridges;
      std::set<MhwTriangleP> patch;
      switch (random.Index(4)) {
        case 0: mesh.SwapEdge(edge); break;
        case 1: mesh.CollapseEdge(edge); break;
        case 2: mesh.BuildBridges({{end, end}, {other, other}}, {{random.InCube(3)}}, bridges); break;
        default:
          if (!mesh.FindLoop(edge, loop, false)) break;
          mesh.FillHole(loop, true, round % 3 * 2, false, &patch, false, 0, 0, nullptr, 0, round % 4 < 2);
          ASSERT_TRUE(std::ranges::all_of(patch, &MhwTriangleP::IsValid));
      }
    }
  }
}

/// A sheet of 10 by 6 with two notches of 2 by 3 in its upper border.
Shape Battlement() {
  return Without(Grid(10, 6), [](const Vec3& p) { return p.y > 3 && static_cast<int>(p.x) / 2 % 2 == 1; });
}

std::vector<MhwVertexP> Merlon(const Mesh& mesh, double left) {
  return {VertexAt(mesh, {left, 6, 0}), VertexAt(mesh, {left + 1, 6, 0}), VertexAt(mesh, {left + 2, 6, 0})};
}

TEST(BuildBridges, MakesEachPolylineTheBorder) {
  for (const bool flipped : {false, true}) {
    Mesh mesh(flipped ? Flipped(Battlement()) : Battlement());
    const std::vector chains{Merlon(mesh, 0), Merlon(mesh, 4), Merlon(mesh, 8)};
    std::vector<std::set<MhwTriangleP>> bridges;
    ASSERT_TRUE(mesh.BuildBridges(chains, {{{2.5, 7, 0}, {3.5, 7, 0}}, {}}, bridges));

    EXPECT_SOUND(mesh.shape());
    EXPECT_NEAR(Area(mesh.shape()), 61.5, 1e-4);
    EXPECT_EQ(mesh.GetTriangleNum(), Battlement().triangles.size() + bridges[0].size() + bridges[1].size());
    EXPECT_EQ(mesh.GetPointNum(), TopologyOf(mesh.shape()).vertices);
    EXPECT_TRUE(chains[0].back().EdgeTo(VertexAt(mesh, {2.5, 7, 0})).IsFree());
    EXPECT_TRUE(chains[1].back().EdgeTo(chains[2].front()).IsFree());
  }
}

TEST(BuildBridges, LeavesNothingBehindWhenABridgeFails) {
  const Shape shape = Without(Battlement(), Near({5.5, 1.5, 0}, 0.4));
  Mesh mesh(shape);
  const std::vector<MhwVertexP> merlon = Merlon(mesh, 0);
  const std::tuple<const char*, std::vector<MhwVertexP>, std::vector<Vec3>> cases[] = {
      {"short chain", {Merlon(mesh, 4)[0]}, {}},
      {"another border", {VertexAt(mesh, {5, 1, 0}), VertexAt(mesh, {6, 1, 0})}, {}},
      {"no area to fill", {merlon[1], merlon[0]}, {}},
      {"point not finite", Merlon(mesh, 4), {{NAN, 7, 0}, {3, 7, 0}}},
  };
  for (const auto& [name, next, points] : cases) {
    std::vector<std::set<MhwTriangleP>> bridges;
    EXPECT_FALSE(mesh.BuildBridges({merlon, next}, {points}, bridges)) << name;
    EXPECT_EQ(mesh.shape().points, shape.points) << name;
    EXPECT_EQ(mesh.shape().triangles, shape.triangles) << name;
  }
}

}  // namespace
