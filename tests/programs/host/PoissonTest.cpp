#include <gtest/gtest.h>

#include <filesystem>

#include "RunHost.h"
#include "support/Measures.h"
#include "system/System.h"

namespace {

using namespace mhtest;

TEST(HostPoisson, ClosesTheSurfaceThroughTheVertices) {
  if (!std::filesystem::exists(sys::GetExecutableDirectory().value_or("") + "Reverse/PoissonRecon.exe")) {
    GTEST_SKIP() << "built without Open3D";
  }
  const ScratchFolder folder;
  const std::string input = WritePly(folder, "points of a sphere.ply", Sphere(10, 5));
  const HostResult result = RunHost({"poisson", input, folder / "out.ply", "--depth", "6"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.values.at("depth"), 6);
  const Shape surface = ReadPly(folder / "out.ply");
  EXPECT_SOLID(surface);
  EXPECT_NEAR(Volume(surface) / Volume(Sphere(10, 5)), 1, 0.03);
}

TEST(HostPoisson, SaysWhyItCannot) {
  const ScratchFolder folder;
  const std::string input = WritePly(folder, "in.ply", Shape{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}});
  const HostResult result = RunHost({"poisson", input, folder / "out.ply"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errors.find("too few neighbours (code 1)"), std::string::npos) << result.errors;
  EXPECT_FALSE(std::filesystem::exists(folder / "out.ply"));
}

}  // namespace
