#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "RunHost.h"
#include "support/Measures.h"
#include "system/System.h"

namespace {

using namespace mhtest;
using namespace std::chrono_literals;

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

/// Whether a process runs whose command line names something in the folder.
bool AnyProcessNames(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string commandLine = ReadFile(entry.path() / "cmdline");
    std::ranges::replace(commandLine, '\0', ' ');
    if (commandLine.find(folder) != std::string::npos) return true;
  }
  return false;
}

TEST(HostPoisson, ACancelEndsTheReconstructionAndRemovesItsFolder) {
  if (!std::filesystem::exists(sys::GetExecutableDirectory().value_or("") + "Reverse/PoissonRecon.exe")) {
    GTEST_SKIP() << "built without Open3D";
  }
  const ScratchFolder folder;
  const std::string input = WritePly(folder, "points.ply", Shape{Sphere(10, 7).points, {}});
  const std::string work = folder / "work";
  std::filesystem::create_directory(work);
  setenv("TMPDIR", work.c_str(), 1);
  double seconds = 0;
  // Late enough for the reconstruction to run, which takes several seconds at this depth.
  const HostResult result =
      RunHost({"poisson", input, folder / "out.ply", "--depth", "11"}, {SIGTERM, 2500ms}, seconds);
  unsetenv("TMPDIR");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errors.find("cancelled"), std::string::npos) << result.errors;
  EXPECT_LT(seconds, kSecondsToStop);
  EXPECT_TRUE(std::filesystem::is_empty(work));
  EXPECT_FALSE(AnyProcessNames(work));
  EXPECT_FALSE(std::filesystem::exists(folder / "out.ply"));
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
