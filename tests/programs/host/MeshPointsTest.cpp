#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "RunHost.h"
#include "mh_io/MhStl2Mt.h"
#include "support/Measures.h"
#include "support/Meshes.h"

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

TEST(HostMeshPoints, PlacesEachScanOfAPtxFile) {
  constexpr double kRadius = 10;
  const Vec3 place = {100, 0, 0};
  const Shape sampled = Sphere(kRadius, 5);
  std::ostringstream scan;
  scan << sampled.points.size() << "\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
  scan << "1 0 0 0\n0 1 0 0\n0 0 1 0\n" << place.x << ' ' << place.y << ' ' << place.z << " 1\n";
  for (const Vec3& point : sampled.points) scan << point.x << ' ' << point.y << ' ' << point.z << " 0.5\n";
  const ScratchFolder folder;
  const std::string input = folder / "sphere.ptx";
  std::ofstream(input) << scan.str();

  const HostResult result = RunHost({"mesh-points", input, folder / "out.stl", "--radius", "0.8"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.values.at("radius"), 0.8);
  tbx::TbmTriangleSet mesh;
  ASSERT_TRUE(MhStl2Mt((folder / "out.stl").c_str()).ConvStl2WpDefMt(&mesh));
  const Shape surface = ShapeOf(mesh);
  EXPECT_EQ(TopologyOf(surface).complexEdges, 0) << TopologyOf(surface);
  EXPECT_LT(Distances(surface, Moved(sampled, place)).max, 0.05 * kRadius);
}

TEST(HostMeshPoints, SaysInOneLineThatAValueIsDamagedAndLogsWhich) {
  const ScratchFolder folder;
  const std::string input = folder / "damaged.ply";
  std::ofstream(input) << "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                          "property float z\nend_header\n0 0 0\n1 0 0\n1 x 0\n";
  setenv("MH_LOG_FILE_PATH", (folder / "log").c_str(), 1);
  const HostResult result = RunHost({"mesh-points", input, folder / "out.ply"});
  unsetenv("MH_LOG_FILE_PATH");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "") << "standard output holds only results";
  EXPECT_EQ(result.errors, "mh-host: " + input + ": is damaged, cut off or no PLY file of points\n");
  EXPECT_NE(ReadFile(folder / "log").find("'y' of 'vertex' number 2"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder / "out.ply"));
}

}  // namespace
