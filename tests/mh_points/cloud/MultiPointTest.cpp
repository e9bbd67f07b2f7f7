#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>

#include "Clouds.h"
#include "mh_util/MhScopeExit.h"
#include "support/Environment.h"

namespace {

using namespace mhtest;
using mhns::Float3;

constexpr MhMultiPointC::NORMAL_CALC_METHOD kMethods[] = {MhMultiPointC::NORMAL_CALC_BY_RADIUS,
                                                          MhMultiPointC::NORMAL_CALC_BY_NEIGHBORS};

std::vector<Vec3> EstimatedNormals(const std::vector<Vec3>& points, MhMultiPointC::NORMAL_CALC_METHOD method) {
  auto cloud = CloudOf(points);
  OpenMultiPoint wrapper(cloud);
  EXPECT_TRUE(method == MhMultiPointC::NORMAL_CALC_BY_RADIUS ? wrapper.EstimateNormal(0, 100, 3.0F)
                                                             : wrapper.EstimateNormal(0, 100, true, 22));
  std::vector<Vec3> normals;
  for (std::size_t i = 0; i < points.size(); ++i) {
    Float3 normal;
    wrapper.GetNormal(i, normal.data());
    normals.push_back(normal.ToVec3());
  }
  return normals;
}

TEST(CloudNormals, AreRadialOnASphereWithAnyNumberOfThreads) {
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  const auto points = SpherePoints(40, 20000, 0.01);
  for (const auto method : kMethods) {
    omp_set_num_threads(1);
    const auto normals = EstimatedNormals(points, method);
    for (std::size_t i = 0; i < points.size(); ++i) {
      ASSERT_GT(std::abs(Dot(normals[i], Normalized(points[i]))), 0.99) << "method " << method << ", point " << i;
    }
    omp_set_num_threads(3);
    EXPECT_TRUE(EstimatedNormals(points, method) == normals);
  }
}

TEST(CloudNormals, AStrayPointGetsNoneFromTheGrid) {
  auto points = LatticePoints({}, 10, 10);
  points.push_back({500, 0, 0});
  const auto normals = EstimatedNormals(points, MhMultiPointC::NORMAL_CALC_BY_RADIUS);
  EXPECT_NEAR(std::abs(normals[55].z), 1, 1e-6);
  EXPECT_EQ(normals.back(), Vec3{});
}

TEST(CloudNormals, LiveAsLongAsTheWrapper) {
  auto cloud = CloudOf(LatticePoints({}, 9, 9));
  {
    const CapturedLog log;
    OpenMultiPoint wrapper(cloud);
    Float3 normal;
    EXPECT_FALSE(wrapper.GetNormal(0, normal.data()));
    EXPECT_TRUE(log.Contains("MH_ASSERT"));
    ASSERT_TRUE(wrapper.EstimateNormal(0, 100, false, 9));
    ASSERT_TRUE(wrapper.CalcWeight(9));

    unsigned long slot = 0;
    float weight = 0;
    ASSERT_TRUE(cloud.GetWorkDataKey("MH_WORK_WEIGHT", slot) && cloud.GetWorkValue(40, slot, weight));
    EXPECT_FLOAT_EQ(weight, (4 * 1 + 4 * 2) / 9.0F);
    EXPECT_TRUE(wrapper.GetNormal(0, normal.data()));
  }
  EXPECT_FALSE(HasSlot(cloud, "MH_WORK_NORMAL") || HasSlot(cloud, "MH_WORK_WEIGHT"));
}

TEST(Denoise, BringsPointsCloserToTheSurface) {
  const auto noisy = SpherePoints(30, 11000, 0.1);
  for (const auto method : kMethods) {
    auto cloud = CloudOf(noisy);
    MhMultiPoint wrapper(cloud);
    ASSERT_TRUE(wrapper.Denoise(3, method));
    EXPECT_LT(RmsFromSphere(PointsOf(cloud), 30), 0.7 * RmsFromSphere(noisy, 30)) << method;
    EXPECT_FALSE(HasSlot(cloud, "MH_WORK_WEIGHT"));
  }
}

TEST(Denoise, LeavesAPlaneWhereItIs) {
  // A tilted lattice, so that rounding touches every coordinate.
  std::vector<Vec3> tilted;
  for (const Vec3& point : LatticePoints({-5, -5, 0}, 11, 11)) tilted.push_back({point.x, point.y, 0.3 * point.x});
  for (const auto method : kMethods) {
    auto cloud = CloudOf(tilted);
    ASSERT_TRUE(MhMultiPoint(cloud).Denoise(3, method)) << method;
    EXPECT_EQ(PointsOf(cloud), PointsOf(CloudOf(tilted))) << method;
  }
}

TEST(Denoise, FailsWithoutRadiusPointsOrNormals) {
  auto cloud = CloudOf(LatticePoints({}, 9, 9));
  tbx::TbmPointCloud empty;
  EXPECT_FALSE(MhMultiPoint(cloud).Denoise(0, kMethods[1]));
  EXPECT_FALSE(MhMultiPoint(empty).Denoise(1, kMethods[1]));
  EXPECT_FALSE(MhMultiPoint(cloud).Denoise(1, MhMultiPointC::NORMAL_CALC_METHOD{7}));
}

TEST(Denoise, ACancelLeavesTheCloudConsistent) {
  for (const long poll : {100, 700}) {
    auto cloud = CloudOf(SpherePoints(6, 400, 0.2));
    MhMultiPoint wrapper(cloud);
    const Host host(poll);
    EXPECT_FALSE(wrapper.Denoise(3, kMethods[1]));
    EXPECT_EQ(HasSlot(cloud, "MH_WORK_NORMAL"), poll > 400) << "only a complete set of normals stays";
    EXPECT_FALSE(HasSlot(cloud, "MH_WORK_WEIGHT"));

    std::vector<std::size_t> found;
    for (const Vec3& point : PointsOf(cloud)) {
      cloud.GetNeighboringPoint(Float3::From(point).data(), 0.0F, found);
      ASSERT_EQ(found.size(), 1U);
    }
  }
}

TEST(CloudPartition, WritesTheSizeOfEachGroup) {
  auto cloud = CloudOf(LatticePoints({}, 10, 10));
  AddPoints(cloud, LatticePoints({11, 0, 0}, 5, 6));
  AddPoints(cloud, {{0, 0, 50}});
  MhMultiPointC wrapper(cloud);
  unsigned long slot = 0, wideSlot = 0;
  cloud.AttachWorkData("size", 4, slot);
  cloud.AttachWorkData("wide", 8, wideSlot);

  struct Case {
    float distance;
    unsigned long k;
    std::uint32_t first, second, stray;
  };
  for (const Case& c :
       {Case{1.5F, 8, 100, 30, 1}, {99, 12, 130, 130, 1}, {0.5F, 8, 1, 1, 1}, {0, 130, 131, 131, 131}}) {
    ASSERT_TRUE(wrapper.Partition(slot, c.distance, c.k));
    for (std::size_t i = 0; i < cloud.GetPointNum(); ++i) {
      std::uint32_t size = 0;
      cloud.GetWorkValue(i, slot, size);
      ASSERT_EQ(size, i < 100 ? c.first : i < 130 ? c.second : c.stray) << "k " << c.k << ", point " << i;
    }
  }
  EXPECT_FALSE(wrapper.Partition(wideSlot, 1.5F, 8));

  const Host host(150);
  EXPECT_FALSE(wrapper.Partition(slot, 1.5F, 8));
  for (const char* name : {"MH_TMP_NEIGHBOR", "MH_TMP_GROUP", "MH_TMP_GROUP_SIZE"}) EXPECT_FALSE(HasSlot(cloud, name));
}

TEST(PlanePicking, JoinsTheCloudsAndLeavesOutADetachedPatch) {
  // In the world, the two clouds overlap to a rectangle of 49 by 19 at z = 5. The second is stored turned and shifted.
  WMatrix4 toWorld, toCloud, singular;
  toWorld.RotateX(0.7).RotateZ(2).Translate({100, -30, 8});
  ASSERT_TRUE(toWorld.Inverse(toCloud));
  singular.SetElement(2, 2, 0);

  auto first = CloudOf(LatticePoints({0, 0, 5}, 30, 20));
  AddPoints(first, LatticePoints({0, 40, 5}, 10, 10));
  AddPoints(first, LatticePoints({-20, 0, 9}, 30, 20));
  auto turned = LatticePoints({20, 0, 5}, 30, 20);
  for (Vec3& point : turned) point = toCloud.TransformPoint(point);
  const auto second = CloudOf(turned);
  const tbx::TbmPointCloud empty;
  MhMultiPointC a(first), b(second), c(empty);
  const MhMultiPointC::Scene scene = {{&b, toWorld}, {&a, WMatrix4()}, {&a, singular}, {&c, WMatrix4()}};

  MhMultiPointC::PLANE plane{};
  ASSERT_TRUE(MhMultiPointC::CalculatePlane(scene, scene.begin(), 10 * 30 + 20, plane, 0.5, 200));
  const Vec3 u = Vec3::From(plane.frame[0]), v = Vec3::From(plane.frame[1]), normal = Vec3::From(plane.frame[2]);
  EXPECT_NEAR(std::abs(normal.z), 1, 1e-5);
  EXPECT_NEAR(Dot(Cross(u, v), normal), 1, 1e-5);
  EXPECT_LT(Distance(Vec3::From(plane.origin), {40, 10, 5}), 1e-3);

  double area = 0;
  for (std::size_t i = 1; i < plane.boundary.size(); ++i) {
    area += (plane.boundary[i - 1][0] * plane.boundary[i][1] - plane.boundary[i - 1][1] * plane.boundary[i][0]) / 2;
  }
  EXPECT_NEAR(area, -49 * 19, 5) << "closed and clockwise";

  EXPECT_FALSE(MhMultiPointC::CalculatePlane(scene, scene.end(), 0, plane, 0.5, 200));
  EXPECT_FALSE(MhMultiPointC::CalculatePlane(scene, scene.begin(), 600, plane, 0.5, 200));
  EXPECT_FALSE(MhMultiPointC::CalculatePlane(scene, scene.begin(), 0, plane, 0.5, 0.5F));
}

}  // namespace
