#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numbers>

#include "RunHost.h"
#include "support/Measures.h"

namespace {

using namespace mhtest;

TEST(HostMeshPoints, FollowsTheSurfaceOfThePoints) {
  constexpr double kRadius = 10;
  const ScratchFolder folder;
  const Shape sampled = Sphere(kRadius, 5);
  const std::string input = WritePly(folder, "points of a sphere.ply", sampled);
  const HostResult result = RunHost({"mesh-points", input, folder / "out.ply"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_GT(result.values.at("radius"), 0);

  const Shape surface = ReadPly(folder / "out.ply");
  EXPECT_EQ(TopologyOf(surface).complexEdges, 0) << TopologyOf(surface);
  EXPECT_LT(surface.points.size(), sampled.points.size());
  EXPECT_NEAR(Area(surface) / Area(sampled), 1, 0.03);
  EXPECT_LT(Distances(surface, sampled).max, 0.05 * kRadius);
}

TEST(HostMeshPoints, ReportsADamagedValueOnStandardError) {
  const ScratchFolder folder;
  const std::string input = folder / "damaged.ply";
  std::ofstream(input) << "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                          "property float z\nend_header\n0 0 0\n1 0 0\n1 x 0\n";
  const HostResult result = RunHost({"mesh-points", input, folder / "out.ply"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "") << "standard output holds only results";
  EXPECT_NE(result.errors.find("'y' of 'vertex' number 2\n"), std::string::npos) << result.errors;
  EXPECT_NE(result.errors.find("damaged"), std::string::npos) << result.errors;
  EXPECT_FALSE(std::filesystem::exists(folder / "out.ply"));
}

}  // namespace
