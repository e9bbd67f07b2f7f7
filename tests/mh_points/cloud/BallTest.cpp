#include <gtest/gtest.h>
#include <omp.h>

#include "Clouds.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhScopeExit.h"
#include "support/Environment.h"
#include "support/Measures.h"
#include "support/Meshes.h"

namespace {

using namespace mhtest;
using mhns::Float3;

TEST(EnclosingBall, GrowsUntilThePointsLeaveTheTangentPlane) {
  struct Case {
    double bumpDistance;
    float radius, maxRadius, atLeast, atMost;
  };
  const Case cases[] = {
      {100, 1, 7, 7, 7},          // Flat all the way.
      {5, 1, 50, 4.7F, 5},        // Grows, then closes in on the bump.
      {0.2, 1, 50, 0.18F, 0.2F},  // Has to shrink first.
      {100, 0.5F, 0.2F, 0.2F, 0.2F},
  };
  for (const Case& c : cases) {
    auto cloud = CloudOf(LatticePoints({-10, -10, 0}, 21, 21));
    AddPoints(cloud, {{0, 0, c.bumpDistance}});
    OpenMultiPoint wrapper(cloud);
    unsigned long noNormals = 0;
    cloud.AttachWorkData("none", sizeof(Float3), noNormals);

    const Float3 up = {0, 0, 1};
    Float3 centre;
    float radius = 0;
    ASSERT_TRUE(wrapper.FindEnclosingBall(220, up.data(), &noNormals, nullptr, c.maxRadius, &radius, centre.data(),
                                          c.radius, 0.1F));
    EXPECT_EQ(centre, Float3{});
    EXPECT_GE(radius, c.atLeast);
    EXPECT_LE(radius, c.atMost);
  }
}

TEST(BallCover, GivesAFewBallsWhoseTrianglesTileASphere) {
  constexpr double kRadius = 20;
  auto cloud = CloudOf(SpherePoints(kRadius, 20000));
  OpenMultiPoint wrapper(cloud);
  tbx::TbmTriangleSet container;
  std::deque<float> radii;
  std::vector<int> ids;
  EXPECT_FALSE(wrapper.CoverPointsWithBalls(container, radii, &ids, 1, 2, 5, 5, 25)) << "there are no normals yet";

  ASSERT_TRUE(wrapper.EstimateNormal(1, 5, false, 22));
  ASSERT_TRUE(wrapper.CoverPointsWithBalls(container, radii, &ids, 1, 2, 5, 5, 25));
  EXPECT_FALSE(HasSlot(cloud, "MH_WORK_BALL"));
  EXPECT_LT(radii.size(), cloud.GetPointNum() / 5);

  MhwMultiTriangle mesh(container);
  const unsigned long slot = mesh.AttachVertexWorkData(sizeof(float));
  ASSERT_TRUE(wrapper.AttachRadius(mesh, radii, ids, slot));
  ASSERT_TRUE(wrapper.Triangulate(mesh, slot, 31, 41));

  double area = 0;
  for (const MhwTriangleP triangle : mesh.triangles()) area += triangle.GetArea();
  EXPECT_NEAR(area / (4 * std::numbers::pi * kRadius * kRadius), 1, 0.05);
}

TEST(BallCover, DropsABallInsideAnother) {
  tbx::TbmPointCloud cloud;
  tbx::TbmTriangleSet container;
  MhwMultiTriangle mesh(container);
  for (const Vec3& centre : {Vec3{0, 0, 0}, {1, 0, 0}, {4, 0, 0}, {2, 3, 0}}) mesh.AddPoint(centre);
  std::deque<float> radii = {3, 1, 3, 3};
  const unsigned long slot = mesh.AttachVertexWorkData(sizeof(float));

  OpenMultiPoint wrapper(cloud);
  ASSERT_TRUE(wrapper.AttachRadius(mesh, radii, {0, 1, 2, 3}, slot));
  EXPECT_FALSE(mesh.vertex(1).IsValid());
  ASSERT_TRUE(wrapper.Triangulate(mesh, slot, 0, 100));
  EXPECT_EQ(mesh.GetTriangleNum(), 1) << "equal balls make their triangle once";
}

TEST(GenerateMesh, FollowsASphereWithFewerVerticesThanPoints) {
  constexpr double kRadius = 20;
  // With the cloud the repair also judges the border of the scan; without it, it only mends the triangulation.
  const std::pair<MhMultiPointC::NORMAL_CALC_METHOD, bool> cases[] = {
      {MhMultiPointC::NORMAL_CALC_BY_NEIGHBORS, true},
      {MhMultiPointC::NORMAL_CALC_BY_NEIGHBORS, false},
      {MhMultiPointC::NORMAL_CALC_BY_RADIUS, true},
  };
  for (const auto& [method, usePointCloud] : cases) {
    auto cloud = CloudOf(SpherePoints(kRadius, 20000));
    MhMultiPoint wrapper(cloud);
    tbx::TbmTriangleSet container;
    ASSERT_TRUE(wrapper.GenerateMesh(container, method, 1, 2, 5, true, usePointCloud));

    const Shape surface = ShapeOf(container);
    EXPECT_LT(surface.points.size(), cloud.GetPointNum() / 5);
    const Topology topology = TopologyOf(surface);
    EXPECT_TRUE(topology.sound()) << topology;
    EXPECT_EQ(topology.shells, 1) << topology;
    EXPECT_NEAR(Area(surface) / (4 * std::numbers::pi * kRadius * kRadius), 1, 0.03);
    for (const Vec3& point : surface.points) ASSERT_NEAR(Length(point), kRadius, 0.05);
    EXPECT_TRUE(HasSlot(cloud, "MH_WORK_NORMAL"));
    EXPECT_FALSE(HasSlot(cloud, "MH_WORK_WEIGHT"));
  }
}

TEST(GenerateMesh, FailsWithoutNormalsWhenItMayNotEstimateThem) {
  auto cloud = CloudOf(SpherePoints(20, 2000));
  MhMultiPoint wrapper(cloud);
  tbx::TbmTriangleSet container;
  const auto noEstimate = static_cast<MhMultiPointC::NORMAL_CALC_METHOD>(2);
  const CapturedLog log;
  EXPECT_FALSE(wrapper.GenerateMesh(container, noEstimate, 1, 2, 5, false, true));
  EXPECT_TRUE(container.Triangles().empty());
  EXPECT_TRUE(log.Contains("mh_points/MhMultiPoint")) << "the failed stage is reported";
}

TEST(GenerateMesh, GivesTheSameMeshOnAnyNumberOfThreads) {
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  const auto points = SpherePoints(20, 8000, 0.05);
  const auto generate = [&](int threads) {
    omp_set_num_threads(threads);
    auto cloud = CloudOf(points);
    tbx::TbmTriangleSet container;
    EXPECT_TRUE(MhMultiPoint(cloud).GenerateMesh(container, MhMultiPointC::NORMAL_CALC_BY_NEIGHBORS, 1.5F, 2, 7.5F,
                                                 true, true));
    return ShapeOf(container);
  };
  const Shape single = generate(1), several = generate(3);
  ASSERT_FALSE(single.triangles.empty());
  EXPECT_EQ(several.points, single.points);
  EXPECT_EQ(several.triangles, single.triangles);
}

TEST(GenerateMesh, StopsInEveryStageWhenCancelled) {
  const auto points = SpherePoints(20, 4000);
  const auto generate = [&](tbx::TbmPointCloud& cloud, tbx::TbmTriangleSet& container, bool keepRadius) {
    return MhMultiPoint(cloud).GenerateMesh(container, MhMultiPointC::NORMAL_CALC_BY_NEIGHBORS, 2, 2, 10, keepRadius,
                                            true);
  };
  long pollCount = 0;
  {
    auto cloud = CloudOf(points);
    tbx::TbmTriangleSet container;
    const Host host;
    ASSERT_TRUE(generate(cloud, container, true));
    EXPECT_EQ(container.GetWorkDataCount(), 0U);
    pollCount = host.polls();
  }
  // From the normals through the ball cover and the triangulation to the repair.
  for (const double share : {0.0, 0.3, 0.6, 0.9, 0.999}) {
    for (const bool keepRadius : {false, true}) {
      auto cloud = CloudOf(points);
      tbx::TbmTriangleSet container;
      const Host host(static_cast<long>(share * static_cast<double>(pollCount)));
      EXPECT_FALSE(generate(cloud, container, keepRadius)) << share;
      EXPECT_EQ(container.GetWorkDataCount(), 0U) << "the radii go with the operation";
      EXPECT_FALSE(HasSlot(cloud, "MH_WORK_WEIGHT"));
    }
  }
}

}  // namespace
