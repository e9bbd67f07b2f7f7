#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "RunHost.h"
#include "support/Measures.h"

namespace mhtest {
namespace {

long CountFiles(const ScratchFolder& folder) {
  return std::distance(std::filesystem::directory_iterator(folder.path()), {});
}

TEST(Convert, CarriesASolidThroughEveryFormat) {
  const ScratchFolder folder;
  std::string from = WritePly(folder, "a.ply", Box({1, 2, 3}, 2));
  for (const char* name : {"b.STL", "c.obj", "a.ply"}) {
    const HostResult result = RunHost({"convert", from, folder / name});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.values.at("triangles"), 48);
    EXPECT_TRUE(result.values.contains("seconds"));
    from = folder / name;
  }
  EXPECT_SOLID(ReadPly(from));
  EXPECT_NEAR(Volume(ReadPly(from)), 6, 1e-9);
  EXPECT_EQ(CountFiles(folder), 3);
}

TEST(Convert, LeavesOutPointsThatNoTriangleUses) {
  // A stray point far off would widen the bounds from which the jobs take their defaults.
  const ScratchFolder folder;
  Shape box = Box({1, 2, 3});
  box.points.push_back({1000, 0, 0});
  const HostResult result = RunHost({"convert", WritePly(folder, "in.ply", box), folder / "out.ply"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.values.at("vertices"), 8);
  EXPECT_EQ(ReadPly(folder / "out.ply").points.size(), 8u);
}

TEST(Convert, NamesABadInputAndSparesTheOutput) {
  const ScratchFolder folder;
  const std::string output = folder.Write("out.ply", "precious");
  const std::pair<std::string, const char*> cases[] = {
      {folder / "missing.stl", "No such file"},
      {folder.Write("empty.ply", ""), "is empty"},
      {folder.Write("other.stl", "v 0 0 0\n"), "no STL file"},
      {folder.Write("points.obj", "v 0 0 0\n"), "no triangles"},
      {folder.Write("notes.txt", "hello"), "has to end in"},
  };
  for (const auto& [input, cause] : cases) {
    const HostResult result = RunHost({"convert", input, output});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.find(input) < result.errors.find(cause) && result.errors.find(cause) != std::string::npos)
        << result.errors;
  }
  EXPECT_EQ(ReadFile(output), "precious");
  EXPECT_EQ(CountFiles(folder), 5);
}

TEST(Convert, AFailedWriteLeavesNothingBehind) {
  const ScratchFolder folder;
  const std::string input = WritePly(folder, "in.ply", Sphere());
  EXPECT_EQ(RunHost({"convert", input, folder / "nowhere/out.stl"}).exitCode, 1);

  // A limit on the size of files acts as a full disk. The signal that the system sends for it, left to its default
  // here, would end the program, which has to turn it into a failed write itself.
  const std::string output = folder.Write("out.stl", "precious");
  std::signal(SIGXFSZ, SIG_DFL);
  const HostResult result = RunHostWithin(Limited::kFileSize, 4096, {"convert", input, output});

  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errors.find(output), std::string::npos);
  EXPECT_EQ(ReadFile(output), "precious");
  EXPECT_EQ(CountFiles(folder), 2);
}

TEST(Host, TellsWrongUsageFromHelp) {
  const std::vector<std::string> wrong[] = {{},
                                            {"polish", "a.stl"},
                                            {"convert", "a.stl"},
                                            {"convert", "a.stl", "b.txt"},
                                            {"convert", "a.stl", "b.stl", "--length", "1"}};
  for (const std::vector<std::string>& arguments : wrong) EXPECT_EQ(RunHost(arguments).exitCode, 2);

  const HostResult help = RunHost({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("mh-host convert IN OUT"), std::string::npos);
}

}  // namespace
}  // namespace mhtest
