// The jobs remesh, decimate and offset.

#include <gtest/gtest.h>

#include <filesystem>

#include "programs/host/RunHost.h"
#include "support/Measures.h"

namespace {

using namespace mhtest;

TEST(HostReshape, EachJobDoesWhatItsOptionSays) {
  const ScratchFolder folder;
  const std::string in = WritePly(folder, "in.ply", Sphere(10)), out = folder / "out.ply";
  const auto resultOf = [&](const char* job, const char* option, const char* value) {
    EXPECT_EQ(RunHost({job, in, out, option, value}).exitCode, 0) << job;
    const Shape result = ReadPly(out);
    EXPECT_SOLID(result);
    return result;
  };
  EXPECT_NEAR(EdgeLengths(resultOf("remesh", "--length", "0.5")).mean, 0.5, 0.1);
  EXPECT_EQ(resultOf("decimate", "--ratio", "0.25").triangles.size(), 320u);
  EXPECT_NEAR(Volume(resultOf("offset", "--distance", "-1")) / Volume(Sphere(9)), 1, 0.005);
}

TEST(HostReshape, RefusesWhatItCannotDoAndWritesNothing) {
  const ScratchFolder folder;
  const std::string ball = WritePly(folder, "ball.ply", Sphere(10)), sheet = WritePly(folder, "sheet.ply", Grid(2, 2));
  const std::string out = folder / "out.ply";
  const std::vector<std::string> calls[] = {
      {"remesh", ball, out, "--length", "1e-6"},
      {"offset", ball, out, "--distance", "0"},
      {"offset", sheet, out, "--distance", "1"},
      {"offset", ball, out, "--distance", "-15"},
  };
  for (const std::vector<std::string>& call : calls) {
    const HostResult result = RunHost(call);
    EXPECT_EQ(result.exitCode, 1) << call[0] << ' ' << call[4];
    EXPECT_FALSE(result.errors.empty());
    EXPECT_FALSE(std::filesystem::exists(out));
    std::filesystem::remove(out);
  }
}

}  // namespace
