#include <gtest/gtest.h>

#include <filesystem>

#include "RunHost.h"
#include "support/Measures.h"

namespace mhtest {
namespace {

TEST(RemoveIntersections, WritesTheUnionFacingAsTheInputDid) {
  const ScratchFolder folder;
  const Shape boxes = Joined(Box({2, 2, 2}), Moved(Box({2, 2, 2}), {1, 1, 1}));
  for (const auto& [shape, volume] : {std::pair(boxes, 15), std::pair(Flipped(boxes), -15)}) {
    const HostResult result = RunHost({"remove-intersections", WritePly(folder, "in.ply", shape), folder / "out.ply"});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_SOLID(ReadPly(folder / "out.ply"));
    EXPECT_NEAR(Volume(ReadPly(folder / "out.ply")), volume, 1e-4);
  }
}

TEST(RemoveIntersections, SaysWhyItCannotTakeAMesh) {
  const ScratchFolder folder;
  const std::pair<Shape, const char*> cases[] = {
      {Grid(2, 2), "is open"},
      {Welded(Joined(Box(), Moved(Box(), {1, 1, 0}))), "more than two triangles"},
      {Flipped(Sphere(), Near({0, 0, 1}, 0.5)), "wound against each other"},
      {Mapped(Box(), [](const Vec3&) { return Vec3{}; }), "no extent"},
  };
  for (const auto& [shape, cause] : cases) {
    const HostResult result = RunHost({"remove-intersections", WritePly(folder, "in.ply", shape), folder / "out.ply"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_PRED_FORMAT2(testing::IsSubstring, cause, result.errors);
    EXPECT_FALSE(std::filesystem::exists(folder / "out.ply"));
  }
}

}  // namespace
}  // namespace mhtest
