#include <gtest/gtest.h>

#include "RunHost.h"
#include "support/Measures.h"

namespace {

using namespace mhtest;

TEST(HostWrap, ClosesAGapOfTheGivenWidth) {
  const ScratchFolder folder;
  const std::string input = WritePly(folder, "in.ply", Without(Sphere(10), Near({0, 0, 10}, 2)));
  const HostResult result = RunHost({"wrap", input, folder / "out.ply", "--cell", "0.8", "--gap", "6"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  const Shape skin = ReadPly(folder / "out.ply");
  EXPECT_SOLID(skin);
  EXPECT_NEAR(Volume(skin) / Volume(Sphere(10)), 1, 0.02);
}

TEST(HostWrap, SaysWhyItCannot) {
  const ScratchFolder folder;
  const std::string input = WritePly(folder, "in.ply", Sphere(10)), output = folder / "out.ply";
  const std::pair<const char*, const char*> cases[] = {
      {"0", "above 0"}, {"nan", "finite"}, {"1e-7", "memory"}, {"1e-300", "cells"}, {"100", "encloses nothing"}};
  for (const auto& [cell, cause] : cases) {
    const HostResult result = RunHost({"wrap", input, output, "--cell", cell});
    EXPECT_EQ(result.exitCode, 1) << cell;
    EXPECT_NE(result.errors.find(cause), std::string::npos) << result.errors;
  }
  EXPECT_EQ(ReadFile(output), "");
}

}  // namespace
