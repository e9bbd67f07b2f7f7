// Every other test trusts these judges, so they are checked against shapes with known answers.

#include <gtest/gtest.h>

#include <numbers>

#include "support/Measures.h"

namespace mhtest {
namespace {

using std::numbers::pi;

TEST(Shapes, ClosedOnesAreSolidsOfTheRightSize) {
  const struct {
    Shape shape;
    int euler;
    double volume;
  } cases[] = {{Box({1, 2, 3}, 3), 2, 6},
               {Sphere(2, 4), 2, 32 * pi / 3},
               {Torus(3, 1, 96, 48), 0, 6 * pi * pi},
               {Cylinder(1, 2, 64), 2, 2 * pi}};
  for (const auto& [shape, euler, volume] : cases) {
    EXPECT_SOLID(shape);
    EXPECT_EQ(TopologyOf(shape).euler(), euler);
    EXPECT_NEAR(Volume(shape), volume, 0.005 * volume);
    EXPECT_EQ(CrossingPairs(shape), 0);
  }
}

TEST(Measures, FindPlantedDefects) {
  const Shape box = Box();
  EXPECT_EQ(TopologyOf(Without(box, [](const Vec3& centroid) { return centroid.z == 1; })).freeEdges, 4);
  EXPECT_EQ(TopologyOf(Flipped(box, [](const Vec3& centroid) { return centroid.z == 1; })).flippedEdges, 4);
  EXPECT_EQ(TopologyOf(WithDuplicate(box, 0)).duplicatedTriangles, 1);
  EXPECT_EQ(TopologyOf(WithFin(box, 0)).complexEdges, 1);

  const Shape pinched = WithPinchedTetrahedron(box, 0, {-1, -1, -1});
  EXPECT_EQ(TopologyOf(pinched).singularVertices, 1);
  EXPECT_EQ(TopologyOf(pinched).shells, 2);
  EXPECT_GT(Volume(pinched), 1);

  EXPECT_GT(CrossingPairs(Joined(box, Moved(box, {0.3, 0.4, 0.55}))), 0);
  EXPECT_NEAR(DistanceTo(box, {0.5, 0.4, 3}), 2, 1e-12);
  EXPECT_NEAR(DistanceTo(box, {4, 5, 0.5}), 5, 1e-12);
}

}  // namespace
}  // namespace mhtest
