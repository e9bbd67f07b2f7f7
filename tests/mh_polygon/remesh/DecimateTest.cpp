#include <gtest/gtest.h>

#include "Cancelled.h"
#include "mh_polygon/MhPDQ.h"
#include "support/Environment.h"
#include "support/Mesh.h"

namespace {

using namespace mhtest;

TEST(Decimate, ReachesItsTargetCloseToTheSurface) {
  for (const Shape& shape : {Sphere(10, 4), Torus(8, 3, 80, 32)}) {
    Mesh mesh(shape);
    ASSERT_TRUE(MhPDQ(mesh).Decimate(0.1, 1.0, 0.1, nullptr, false));
    EXPECT_NEAR(mesh.GetTriangleNum(), 511, 2);
    EXPECT_SOLID(mesh.shape());
    EXPECT_EQ(TopologyOf(mesh.shape()).euler(), TopologyOf(shape).euler());
    EXPECT_LT(Distances(shape, mesh.shape()).max, 0.5);
  }
}

// The decimation keeps a copy of what it knows of each vertex, and gathers it up once most vertices have gone.
// Vertices without triangles keep that from happening, and must change nothing.
TEST(Decimate, GivesTheSameSurfaceWhetherOrNotItGathersUpWhatItKnowsOfVertices) {
  const Shape torus = Torus(8, 3, 480, 160);
  Shape padded = torus;
  padded.points.resize(3 * torus.points.size(), Vec3{100, 0, 0});
  Mesh plain(torus), withStrays(padded);
  ASSERT_TRUE(MhPDQ(plain).Decimate(0.02, 1.0, 0.1, nullptr, false));
  ASSERT_TRUE(MhPDQ(withStrays).Decimate(0.02, 1.0, 0.1, nullptr, false));

  const Shape gathered = plain.shape(), kept = withStrays.shape();
  EXPECT_NEAR(gathered.triangles.size(), 3072, 2);
  ASSERT_EQ(gathered.triangles.size(), kept.triangles.size());
  for (std::size_t i = 0; i < gathered.triangles.size(); ++i) ASSERT_EQ(gathered.corners(i), kept.corners(i)) << i;
  EXPECT_SOLID(gathered);
  EXPECT_LT(Distances(torus, gathered).max, 0.1);
}

TEST(Decimate, StopsAtItsLimits) {
  Mesh mesh(Box({1, 2, 3}, 8));
  ASSERT_TRUE(MhPDQ(mesh).Decimate(4, 1e-4, 1e-4, nullptr, false));
  EXPECT_LT(mesh.GetTriangleNum(), 60);
  EXPECT_SOLID(mesh.shape());
  EXPECT_NEAR(Volume(mesh.shape()), 6, 1e-3);
}

TEST(Decimate, KeepsBordersAndLabelledRegions) {
  Mesh mesh(Grid(12, 12));
  mhns::TriangleLabels labels(mesh);
  for (const MhwTriangleP triangle : mesh.triangles()) labels.Set(triangle, triangle.centre().x < 4);
  ASSERT_TRUE(MhPDQ(mesh).Decimate(0, 1e-4, 1e-4, &labels, false));

  std::array<double, 2> areas{};
  for (const MhwTriangleP triangle : mesh.triangles()) areas.at(labels.Get(triangle, -1)) += triangle.area();
  EXPECT_NEAR(areas[0], 96, 1e-3);
  EXPECT_NEAR(areas[1], 48, 1e-3);
  EXPECT_LT(mesh.GetTriangleNum(), 40);
}

TEST(Decimate, RefusesBadTargetsAndStopsWhenCancelled) {
  Mesh mesh(Sphere());
  MhPDQ quality(mesh);
  for (const double ratio : {0.0, 1.0, std::nan("")}) EXPECT_FALSE(quality.Decimate(ratio, 1, 1, nullptr, false));
  EXPECT_FALSE(quality.Decimate(-1, 1, 1, nullptr, false));
  EXPECT_TRUE(quality.Decimate(5000, 1, 1, nullptr, false));
  EXPECT_EQ(mesh.GetTriangleNum(), 1280);

  const Host host(10);
  EXPECT_FALSE(quality.Decimate(100, 1, 1, nullptr, true));
  EXPECT_GT(mesh.GetTriangleNum(), 1200);
  EXPECT_SOLID(mesh.shape());
}

TEST(Decimate, CancelledAtItsFirstAMiddleOrItsLastPollLeavesTheSolidAndOnlyItsOwnSlots) {
  const Shape sphere = Sphere();
  ExpectCancelledAtEachPollKeepsTheSolid(
      sphere, [](Mesh& mesh) { return MhPDQ(mesh).Decimate(100, 1, 1, nullptr, true); },
      [&](const Shape& result) { EXPECT_LT(Distances(sphere, result).max, 0.5); });
}

}  // namespace
