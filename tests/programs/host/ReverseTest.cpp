#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "RunHost.h"

namespace {

using namespace mhtest;

/// What `reverse` prints for the box, whichever way it lies.
void ExpectSixPlanesThatCloseUp(const HostResult& result) {
  const std::pair<const char*, double> expected[] = {{"faces", 6},        {"faces_plane", 6},    {"faces_fillet", 0},
                                                     {"regions_lost", 0}, {"regions_failed", 0}, {"free_edges", 0}};
  for (const auto& [name, value] : expected) EXPECT_EQ(result.values.at(name), value) << name;
  EXPECT_LT(result.values.at("gap_max"), 1e-3);
}

TEST(HostReverse, TurnsASharpBoxIntoSixPlanesThatCloseUpAndTheSameFileOnOneThreadOrMany) {
  const ScratchFolder folder;
  const Shape box = Box({40, 24, 16}, 16);
  const std::string input = WritePly(folder, "box.ply", box);
  std::string files[2];
  for (int run = 0; run < 2; ++run) {
    const ScopedVariable threads("OMP_NUM_THREADS", run == 0 ? "1" : "4");
    const std::string output = folder / (run == 0 ? "one.step" : "four.step");
    const HostResult result = RunHost({"reverse", input, output});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    ExpectSixPlanesThatCloseUp(result);
    files[run] = ReadFile(output);
  }
  EXPECT_NE(files[0].find("ISO-10303-21"), std::string::npos);
  EXPECT_EQ(files[0], files[1]);

  // A copy turned and moved off the axes makes the same body.
  const std::string turned =
      WritePly(folder, "turned.ply", Moved(Turned(box, Normalized(Vec3{1, 2, 3}), 0.7), {9, -4, 30}));
  const HostResult again = RunHost({"reverse", turned, folder / "turned.step"});
  ASSERT_EQ(again.exitCode, 0) << again.errors;
  ExpectSixPlanesThatCloseUp(again);
}

TEST(HostReverse, SaysWhyAMeshGivesNoBodyAndWritesNothing) {
  const ScratchFolder folder;
  // Every corner in one place.
  const std::string input = WritePly(folder, "point.ply", Mapped(Box(), [](const Vec3&) { return Vec3{1, 2, 3}; }));
  const std::string output = folder / "out.step";
  const HostResult result = RunHost({"reverse", input, output});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errors.find("no extent"), std::string::npos) << result.errors;
  EXPECT_EQ(ReadFile(output), "");
}

}  // namespace
