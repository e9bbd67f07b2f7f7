#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

#include "FillingFixtures.h"
#include "mh_polygon/MhwVertexP.h"
#include "reverse/filling/LoopFaces.h"
#include "support/Environment.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

namespace {

using namespace filltest;
using namespace mhns::filling;

/// A square of side 10 in cells of 0.5; its middle vertex, 5 from the border, is the only one farthest from it.
constexpr long kCentre = 10 * 21 + 10;

TEST(FarPoints, AreTheLocalMaximaOfTheDistanceFromTheBorderBeyondTheLeastDistance) {
  tbx::TbmTriangleSet mesh = mhtest::MeshOf(mhtest::Grid(20, 20, 0.5));
  std::multimap<double, long long> far = {{1.0, 1}};
  ASSERT_EQ(st_CollectPointsFarFromFreeEdge(4.99, &mesh, &far), 0);
  ASSERT_EQ(far.size(), 1u);
  EXPECT_NEAR(far.begin()->first, 5.0, 1e-9);
  EXPECT_EQ(far.begin()->second, kCentre);
  // At exactly the least distance it is none.
  ASSERT_EQ(st_CollectPointsFarFromFreeEdge(far.begin()->first, &mesh, &far), 0);
  EXPECT_TRUE(far.empty());
  EXPECT_EQ(st_CollectPointsFarFromFreeEdge(0.0, &mesh, nullptr), 99);

  tbx::TbmTriangleSet closed = mhtest::MeshOf(mhtest::Sphere(1.0, 2));
  ASSERT_EQ(st_CollectPointsFarFromFreeEdge(0.0, &closed, &far), 0);
  EXPECT_TRUE(far.empty());
}

TEST(FarPoints, MaximaWhoseBallsDoNotOverlapAreBothKept) {
  // Two squares joined by a narrow strip: the larger square's middle is 3 from the border, the smaller one's 2.
  const auto inside = [](const Vec3& c) {
    const bool big = c.x < 6 && c.y < 6;
    const bool small = c.x > 7 && c.x < 11 && c.y > 1 && c.y < 5;
    const bool strip = c.x >= 6 && c.x <= 7 && c.y > 2.5 && c.y < 3.5;
    return big || small || strip;
  };
  tbx::TbmTriangleSet mesh =
      mhtest::MeshOf(mhtest::Without(mhtest::Grid(22, 12, 0.5), [&](const Vec3& c) { return !inside(c); }));
  std::multimap<double, long long> far;
  ASSERT_EQ(st_CollectPointsFarFromFreeEdge(1.0, &mesh, &far), 0);
  // The middles lie 6 apart, more than 3 + 2: both stay.
  ASSERT_EQ(far.size(), 2u);
  EXPECT_NEAR(far.begin()->first, 2.0, 1e-9);
  EXPECT_NEAR(far.rbegin()->first, 3.0, 1e-9);
}

TEST(ContourSamples, TakeEvenStepsAlongTheContourAroundTheCentre) {
  tbx::TbmTriangleSet mesh = mhtest::MeshOf(mhtest::Grid(20, 20, 0.5));
  const Vec3 centre = MhwVertexP(&mesh, static_cast<int>(kCentre)).point();
  std::vector<MhwPolygonPoint> samples;
  const mhtest::ScratchFolder scratch;
  const std::string& directory = scratch.path();
  for (int call = 0; call < 2; ++call) {
    ASSERT_EQ(st_CollectSamplePointsOnIntermediateContours(Tolerances(), &mesh, kCentre, {0.3, 0.6}, 4, &samples, 3,
                                                           directory),
              0);
    ASSERT_EQ(samples.size(), 8u);
    // The higher level lies nearer the centre.
    for (int i = 0; i < 4; ++i) {
      EXPECT_GT(Distance(samples[i].point(), centre), Distance(samples[4 + i].point(), centre)) << i;
      EXPECT_LT(Distance(samples[4 + i].point(), centre), 5.0);
    }
  }
  EXPECT_TRUE(std::filesystem::exists(directory + "/contour_0.txt"));
  EXPECT_TRUE(std::filesystem::exists(directory + "/contour_1.txt"));
}

}  // namespace
