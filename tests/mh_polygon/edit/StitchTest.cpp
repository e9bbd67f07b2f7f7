#include <gtest/gtest.h>

#include <algorithm>

#include "mh_polygon/MhPDQ.h"
#include "support/Environment.h"
#include "support/Mesh.h"

namespace mhtest {
namespace {

/// Every triangle has points of its own.
Shape Soup(const Shape& shape) {
  Shape soup;
  for (std::size_t triangle = 0; triangle < shape.triangles.size(); ++triangle) {
    const int first = static_cast<int>(soup.points.size());
    std::ranges::copy(shape.corners(triangle), std::back_inserter(soup.points));
    soup.triangles.push_back({first, first + 1, first + 2});
  }
  return soup;
}

/// Two squares of side 6, the second with `cells` cells a side and `gap` to the right of the first.
Shape TwoSheets(int cells, double gap) {
  return Joined(Grid(6, 6), Moved(Grid(cells, cells, 6.0 / cells), {6 + gap, 0, 0}));
}

TEST(Stitch, ClosesASoup) {
  for (const Shape& solid : {Sphere(10, 2), Torus(6, 2, 16, 8), Box({4, 4, 4}, 1)}) {
    for (const double jitter : {0.0, 0.002, 0.02}) {
      Mesh mesh(Noisy(Soup(solid), jitter));
      ASSERT_TRUE(MhPDQ(mesh).Stitch(0.1, 0.01, nullptr));
      EXPECT_SOLID(mesh.shape());
      // A pass that reaches only some copies of a point splits edges for the others.
      EXPECT_TRUE(jitter > 0.01 || TopologyOf(mesh.shape()) == TopologyOf(solid));
      EXPECT_LE(Distances(mesh.shape(), solid).max, 2 * jitter + 1e-5);
    }
  }
}

TEST(Stitch, JoinsSheetsOfDifferentDensityAndKeepsTheirLabels) {
  for (const int cells : {6, 7, 12, 17}) {
    Mesh mesh(TwoSheets(cells, 0.005));
    mhns::TriangleLabels labels(mesh);
    const auto sideOf = [](const MhwTriangleP& triangle) { return triangle.centre().x < 6 ? 1L : 2L; };
    for (const MhwTriangleP triangle : mesh.triangles()) labels.Set(triangle, sideOf(triangle));

    ASSERT_TRUE(MhPDQ(mesh).Stitch(0.1, 0.01, &labels));
    const Topology topology = TopologyOf(mesh.shape());
    EXPECT_TRUE(topology.sound() && topology.shells == 1 && topology.euler() == 1) << topology;
    EXPECT_EQ(topology.freeEdges, 3 * 6 + 3 * cells);
    EXPECT_NEAR(Area(mesh.shape()), 72.03, 0.01);
    for (const MhwTriangleP triangle : mesh.triangles()) ASSERT_EQ(labels.Find(triangle), sideOf(triangle));
  }
}

TEST(Stitch, ZipsUpASlit) {
  Shape slit = Grid(8, 8);
  for (int column = 2; column <= 6; ++column) {
    const int lower = 4 * 9 + column, upper = static_cast<int>(slit.points.size());
    slit.points.push_back(slit.points[lower] + Vec3{0, 0.04, 0});
    for (auto& triangle : slit.triangles) {
      if (std::ranges::any_of(triangle, [&](int point) { return slit.points[point].y > 4.5; })) {
        std::ranges::replace(triangle, lower, upper);
      }
    }
  }
  Mesh mesh(slit);
  ASSERT_TRUE(MhPDQ(mesh).Stitch(0.03, 0.01, nullptr));
  EXPECT_EQ(TopologyOf(mesh.shape()), TopologyOf(slit));
  ASSERT_TRUE(MhPDQ(mesh).Stitch(0.05, 0.01, nullptr));
  EXPECT_EQ(TopologyOf(mesh.shape()), TopologyOf(Grid(8, 8)));
}

TEST(Stitch, LeavesSidesApartThatAreWoundAgainstEachOther) {
  const Shape sheets = Flipped(TwoSheets(6, 0), [](const Vec3& centre) { return centre.x > 6; });
  Mesh mesh(sheets);
  ASSERT_TRUE(MhPDQ(mesh).Stitch(0.1, 0.01, nullptr));
  EXPECT_TRUE(mesh.IsSameData(Mesh(sheets)));
  EXPECT_EQ(TopologyOf(mesh.shape()).shells, 2);
}

TEST(Stitch, CollapsesShortFreeEdges) {
  Shape sheet = Grid(6, 3);
  sheet.points[2].x = 2.98;
  sheet.points[4].x = 3.02;
  Mesh mesh(sheet);
  ASSERT_TRUE(MhPDQ(mesh).Stitch(0.1, 0.01, nullptr));
  EXPECT_SOUND(mesh.shape());
  EXPECT_GT(EdgeLengths(mesh.shape()).min, 0.1);
  EXPECT_NEAR(Area(mesh.shape()), 18, 1e-4);
}

TEST(Stitch, NeverPutsAThirdTriangleOnAnEdge) {
  for (int seed = 1; seed <= 12; ++seed) {
    const Shape layers = Joined(Sphere(3, 1), WithDuplicate(WithFin(Flipped(Sphere(3, 1)), seed), 3 * seed));
    Mesh mesh(Noisy(Soup(layers), 0.03 * seed, seed));
    ASSERT_TRUE(MhPDQ(mesh).Stitch(0.15 * seed, 0.1 * (seed % 3), nullptr));
    EXPECT_EQ(TopologyOf(mesh.shape()).complexEdges, 0) << seed;
  }
}

TEST(Stitch, FailsWithoutEdgesOrToleranceAndWhenCancelled) {
  Mesh empty, sheets(TwoSheets(7, 0.005));
  EXPECT_FALSE(MhPDQ(empty).Stitch(0.1, 0.01, nullptr));
  EXPECT_FALSE(MhPDQ(sheets).Stitch(0, 0.01, nullptr));

  long polls = 0;
  {
    const Host host;
    ASSERT_TRUE(MhPDQ(sheets).Stitch(0.1, 0.01, nullptr));
    EXPECT_TRUE(std::ranges::is_sorted(host.percentages()));
    EXPECT_EQ(host.percentages().back(), 100);
    polls = host.polls();
  }
  for (long poll = 0; poll < polls; poll += 3) {
    Mesh mesh(TwoSheets(7, 0.005));
    const Host host(poll);
    EXPECT_FALSE(MhPDQ(mesh).Stitch(0.1, 0.01, nullptr));
    EXPECT_EQ(TopologyOf(mesh.shape()).complexEdges, 0);
  }
}

TEST(StitchAllEdgePair, WeldsTheGivenPairsAcrossAnyGap) {
  Mesh mesh(TwoSheets(6, 0.8));
  std::map<MhwEdgeP, MhwEdgeP> pairs;
  for (int row = 0; row < 6; ++row) {
    const MhwEdgeP left = mesh.vertex(7 * row + 6).EdgeTo(mesh.vertex(7 * row + 13));
    const MhwEdgeP right = mesh.vertex(49 + 7 * row).EdgeTo(mesh.vertex(56 + 7 * row));
    pairs.insert({{left, right}, {right, left}});
  }
  double range[2] = {90, 10};
  ASSERT_TRUE(MhPDQ(mesh).StitchAllEdgePair(pairs, nullptr, range));
  EXPECT_TRUE(pairs.empty());
  EXPECT_EQ(range[0], 10);
  EXPECT_EQ(TopologyOf(mesh.shape()), TopologyOf(Grid(12, 6)));
}

}  // namespace
}  // namespace mhtest
