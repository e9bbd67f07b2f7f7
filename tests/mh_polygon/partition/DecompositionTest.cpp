#include "mh_polygon/MhDecomposition.h"

#include <gtest/gtest.h>

#include <numbers>

#include "support/Mesh.h"

namespace {

using namespace mhtest;

TEST(Decomposition, CrossesEdgesButNotVertices) {
  const Shape pinched = WithPinchedTetrahedron(Box({1, 2, 3}), 0, {-1, -1, -1});
  Mesh mesh(Joined(Joined(pinched, Flipped(Box())), Joined(Grid(2, 2), WithFin(Box(), 0))));
  MhDecomposition decomposition(mesh);
  ASSERT_TRUE(decomposition.Decompose());

  const auto shells = decomposition.shells();
  ASSERT_EQ(shells.size(), 5u);
  EXPECT_NEAR(shells[0]->GetVolume(), 6, 1e-6);
  EXPECT_NEAR(shells[0]->GetArea(), 22, 1e-6);
  EXPECT_EQ(shells[1]->triangles().size(), 4u);
  EXPECT_NEAR(shells[2]->GetVolume(), -1, 1e-6);
  EXPECT_EQ(shells[3]->GetManifoldType(), MhConnectedComponent::MH_MANIFOLD_WITH_BOUNDARY);
  EXPECT_EQ(shells[4]->GetManifoldType(), MhConnectedComponent::MH_NON_MANIFOLD);
  EXPECT_EQ(shells[4]->GetVolume(), 0);

  unsigned long missing = mhns::kNoSlot;
  EXPECT_FALSE(decomposition.Decompose(&missing));
}

TEST(Decomposition, MeasuresALargeShellWhole) {
  // Enough triangles that the box is gathered in several pieces; off the origin, so that no corner of it is 0.
  constexpr double kRing = 3, kTube = 1;
  Mesh mesh(Moved(Torus(kRing, kTube, 192, 48), {5, -2, 1}));
  MhDecomposition decomposition(mesh);
  ASSERT_TRUE(decomposition.Decompose());
  ASSERT_EQ(decomposition.shells().size(), 1u);

  const MhConnectedComponent& shell = *decomposition.shells()[0];
  EXPECT_EQ(shell.triangles().size(), mesh.triangles().size());
  float box[2][3];
  ASSERT_TRUE(mesh.set.GetMinMaxBox(box));
  EXPECT_EQ(shell.box().min, Vec3::From(box[0]));
  EXPECT_EQ(shell.box().max, Vec3::From(box[1]));
  const double pi = std::numbers::pi;
  EXPECT_NEAR(shell.GetVolume(), 2 * pi * pi * kRing * kTube * kTube, 0.01 * 2 * pi * pi * kRing);
  EXPECT_NEAR(shell.GetArea(), 4 * pi * pi * kRing * kTube, 0.01 * 4 * pi * pi * kRing);
}

TEST(Shell, IsACavityOnlyInsideTheMaterial) {
  // Both small spheres lie in the box of the torus; the second sits in its hole.
  Mesh mesh(Joined(Torus(3, 1), Joined(Moved(Sphere(0.4, 1), {3, 0.1, 0}), Sphere(0.4, 1))));
  MhDecomposition decomposition(mesh);
  ASSERT_TRUE(decomposition.Decompose());
  const auto shells = decomposition.shells();
  EXPECT_TRUE(shells[1]->IsInnerCavity(shells[0]));
  EXPECT_FALSE(shells[2]->IsInnerCavity(shells[0]));
  EXPECT_FALSE(shells[0]->IsInnerCavity(shells[1]));
}

TEST(Shell, CopiesItselfWithItsLabels) {
  Mesh mesh(Joined(Box(), Sphere(2, 1)));
  mhns::TriangleLabels labels(mesh);
  for (const MhwTriangleP triangle : mesh.triangles()) labels.Set(triangle, triangle.centre().z > 0);
  MhDecomposition decomposition(mesh);
  ASSERT_TRUE(decomposition.Decompose());

  Mesh copy;
  unsigned long slot = mhns::kNoSlot;
  const mhns::VertexWorkDataManager<int> numbers(mesh);
  ASSERT_TRUE(decomposition.shells()[1]->ConstructMultiTriangle(copy.set, numbers.slot(), &labels, &slot));
  EXPECT_EQ(TopologyOf(copy.shape()), TopologyOf(Sphere(2, 1)));
  const mhns::TriangleLabels copied(copy, slot);
  for (const MhwTriangleP triangle : copy.triangles()) EXPECT_EQ(copied.Find(triangle), triangle.centre().z > 0);
}

TEST(Decomposition, RemovesNeedlesAndCaps) {
  struct Cleaner : MhDecomposition {
    using MhDecomposition::MhDecomposition;
    using MhDecomposition::RemoveDegeneratedTriangles;
  };
  Shape grid = Grid(6, 3);
  grid.points[8] = {1.9999, 1, 0};     // Almost onto its neighbour.
  grid.points[18] = {3.5, 1.0001, 0};  // Almost onto the edge below.
  Mesh mesh(grid);
  Cleaner cleaner(mesh);
  ASSERT_TRUE(cleaner.Decompose());
  ASSERT_TRUE(cleaner.RemoveDegeneratedTriangles(cleaner.shells()[0], 1e-3));

  EXPECT_SOUND(mesh.shape());
  EXPECT_NEAR(Area(mesh.shape()), 18, 1e-3);
  EXPECT_GT(CornerAngles(mesh.shape()).min, 1);
  EXPECT_EQ(cleaner.shells()[0]->triangles().size(), mesh.triangles().size());
}

}  // namespace
