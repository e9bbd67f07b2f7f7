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

TEST(HostWrap, LeavesNeitherSliversNorFoldsThatCross) {
  // Turned off the axes, so that the cells cut across the faces and edges.
  const struct {
    const char* name;
    Shape shape;
    const char* cell;
  } cases[] = {
      {"box", Turned(Box({4, 2, 1}, 8), Normalized(Vec3{1, 2, 3}), 0.4), "0.08"},
      {"torus", Turned(Torus(3, 1, 96, 48), Normalized(Vec3{3, 1, 2}), 0.3), "0.1"},
      {"cylinder", Turned(Cylinder(1, 3, 64, 16), Normalized(Vec3{1, 1, 0}), 0.5), "0.06"},
  };
  const ScratchFolder folder;
  for (const auto& [name, shape, cell] : cases) {
    const std::string input = WritePly(folder, "in.ply", shape);
    const HostResult result = RunHost({"wrap", input, folder / "out.ply", "--cell", cell});
    ASSERT_EQ(result.exitCode, 0) << name << result.errors;
    const Shape skin = ReadPly(folder / "out.ply");
    EXPECT_SOLID(skin) << name;
    EXPECT_EQ(CrossingPairs(skin), 0) << name;
    EXPECT_LT(SliverShare(skin, 10), 0.02) << name;
  }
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
