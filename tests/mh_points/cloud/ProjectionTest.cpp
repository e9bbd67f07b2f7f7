#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <string>

#include "Clouds.h"
#include "mh_points/MhLocallyOptimalProjection.h"
#include "mh_points/cloud/SupportRadius.h"
#include "mh_points/mh_point_cloud_utility.h"
#include "mh_util/MhScopeExit.h"
#include "support/Environment.h"

namespace {

using namespace mhtest;
using Projection = mhns::MhLocallyOptimalProjection;

class EveryFifth : public Projection::PointsSampler {
  void DoSamplePoints(const std::vector<Vec3>& points, std::vector<Vec3>* samples) override {
    for (std::size_t i = 0; i < points.size(); i += 5) samples->push_back(points[i]);
  }
};

class TracedProjection : public Projection {
 public:
  std::string trace;

 private:
  void OnPreDenoisePoints() override { trace += "pre "; }
  void OnPostCalculateX0(const std::vector<Vec3>&) override { trace += "samples "; }
  void OnPostCalculateX1(const std::vector<Vec3>&) override { trace += "start "; }
  void OnPostCalculateX2(const std::vector<Vec3>&, int iteration) override { trace += std::to_string(iteration) + ' '; }
  void OnPostDenoisePoints() override { trace += "post"; }
};

double MeanGap(const std::vector<Vec3>& points) {
  double sum = 0;
  for (const Vec3& point : points) {
    double nearest = HUGE_VAL;
    for (const Vec3& other : points) {
      if (&other != &point) nearest = std::min(nearest, Distance(point, other));
    }
    sum += nearest;
  }
  return sum / static_cast<double>(points.size());
}

TEST(Projection, DenoisesAShareOfACloud) {
  const auto noisy = SpherePoints(40, 20003, 0.5);
  const auto cloud = CloudOf(noisy);
  const MhMultiPointC wrapper(cloud);
  std::vector<Vec3> denoised;
  ASSERT_EQ(mhns::g_DenoisePointCloudByLOP(&wrapper, 0.2, 8, denoised, nullptr), 0);
  EXPECT_EQ(denoised.size(), 4000U);
  EXPECT_LT(RmsFromSphere(denoised, 40), 0.5 * RmsFromSphere(noisy, 40));
}

TEST(Projection, EstimatesARadiusThatGrowsWithTheNoise) {
  const auto estimate = [](double noise) {
    const auto points = SpherePoints(40, 20000, noise);
    const Box3 box{{-45, -45, -45}, {45, 45, 45}};
    return mhns::points::st_EstimateSupportRadius(points, {points, box});
  };
  // At one point per unit of area, the 29 points of the first neighbourhood tried lie within about 3.
  EXPECT_NEAR(estimate(0.01), 3.1, 0.3);
  EXPECT_GT(estimate(1), 4);
}

TEST(Projection, SpreadsRandomSamplesWithAnyNumberOfThreads) {
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  Random random;
  std::vector<Vec3> points(4000);
  for (Vec3& point : points) point = 10 * random.Direction();
  EveryFifth sampler;
  std::vector<Vec3> samples;
  sampler.SamplePoints(points, &samples);

  for (const auto eta : {Projection::Linear, Projection::InverseCube, Projection::ScaledInverseCube}) {
    Projection projection;
    projection.SetEtaType(eta);
    projection.SetUseOriginalPointDensityWeight(true);
    std::vector<Vec3> serial, parallel;
    omp_set_num_threads(1);
    ASSERT_EQ(projection.DenoisePoints(points, &sampler, 3, &serial, nullptr), 0);
    omp_set_num_threads(3);
    ASSERT_EQ(projection.DenoisePoints(points, &sampler, 3, &parallel, nullptr), 0);
    EXPECT_TRUE(serial == parallel);
    EXPECT_GT(MeanGap(serial), 1.3 * MeanGap(samples)) << eta;
  }
}

TEST(Projection, ReturnsInputWithoutNeighbourhoodsAsItIs) {
  const std::pair<std::vector<Vec3>, double> cases[] = {
      {{}, -1}, {{{1, 2, 3}}, -1}, {{{1, 2, 3}, {1, 2, 3}}, 5}, {LatticePoints({}, 3, 3), 0}};
  for (const auto& [points, supportRadius] : cases) {
    std::vector<Vec3> output = points;
    EXPECT_EQ(Projection().DenoisePoints(output, nullptr, supportRadius, &output, nullptr), 0);
    EXPECT_TRUE(output == points);
  }
}

TEST(Projection, EndsForARadiusFarAboveTheSizeOfTheCloud) {
  std::vector<Vec3> output;
  ASSERT_EQ(Projection().DenoisePoints(SpherePoints(1, 50), nullptr, 1e12, &output, nullptr), 0);
  EXPECT_TRUE(std::ranges::all_of(output, IsFinite));
}

TEST(Projection, ReportsItsStagesAndStopsOnCancel) {
  const auto points = LatticePoints({}, 5, 5);
  double range[2] = {0, 200};
  std::vector<Vec3> output;
  TracedProjection projection;
  projection.SetX2IterationCount(2);
  {
    const Host host;
    EXPECT_EQ(projection.DenoisePoints(points, nullptr, 2, &output, range), 0);
    EXPECT_EQ(std::exchange(projection.trace, ""), "pre samples start 0 1 post");
  }
  const Host host(2);
  range[1] = 100;
  EXPECT_EQ(projection.DenoisePoints(points, nullptr, 2, &output, range), -1);
  EXPECT_EQ(projection.trace, "pre samples start 0 ");
  EXPECT_EQ(host.percentages().back(), 55);
  EXPECT_TRUE(output.empty());
}

TEST(Projection, ReportsBadArguments) {
  const CapturedLog log;
  std::vector<Vec3> output;
  EXPECT_EQ(Projection().DenoisePoints(LatticePoints({}, 2, 2), nullptr, 1, nullptr, nullptr), 99);
  EXPECT_TRUE(log.Contains("Verification failed: !pvzOutput != NULL"));
  EXPECT_EQ(mhns::g_DenoisePointCloudByLOP(nullptr, 1, 1, output, nullptr), 99);
  EXPECT_EQ(Projection().DenoisePoints({{0, 0, 0}, {NAN, 1, 1}}, nullptr, 1, &output, nullptr), 99);
}

}  // namespace
