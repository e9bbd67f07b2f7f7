// mh-host under signals, limits and inputs that are not what they seem: each failure gives exit code 1, one line
// that names the file and the cause, and leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "RunHost.h"
#include "mh_util/MhText.h"
#include "support/Measures.h"
#include "system/System.h"

namespace mhtest {
namespace {

using namespace std::chrono_literals;

/// The folder holds only these files: nothing half-written is left beside them.
void ExpectOnly(const ScratchFolder& folder, std::vector<std::string> names) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    found.push_back(entry.path().filename().string());
  }
  std::ranges::sort(found);
  std::ranges::sort(names);
  EXPECT_EQ(found, names);
}

void ExpectOneLineNaming(const HostResult& result, const std::string& file, const std::string& cause) {
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.errors.find("mh-host: " + file + ": "), 0u) << result.errors;
  EXPECT_NE(result.errors.find(cause), std::string::npos) << result.errors;
  EXPECT_EQ(std::ranges::count(result.errors, '\n'), 1) << result.errors;
}

TEST(HostLimits, RefusesInputsThatAreNoRegularFiles) {
  const ScratchFolder folder;
  const std::string pipe = folder / "points.ply";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::vector<std::string> jobs[] = {
      {"mesh-points", pipe, folder / "out.ply"},
      {"poisson", pipe, folder / "out.ply"},
      {"convert", pipe, folder / "out.stl"},
      {"convert", "/dev/zero", folder / "out.stl"},
      {"check", folder.path()},
  };
  for (const std::vector<std::string>& job : jobs) ExpectOneLineNaming(RunHost(job), job[1], "is no regular file");
  ExpectOnly(folder, {"points.ply"});
}

TEST(HostLimits, ASignalCancelsEveryJobAtOnceAndLeavesNothing) {
  const ScratchFolder folder;
  const Shape sphere = Sphere(10, 6);
  const std::string mesh = WritePly(folder, "sphere.ply", sphere);
  const std::string crossing = WritePly(folder, "crossing.ply", Joined(sphere, Moved(sphere, {5, 3, 1})));
  const std::string points = WritePly(folder, "points.ply", Shape{Sphere(10, 7).points, {}});
  const std::string output = folder / "out.ply";
  const bool withPoisson =
      std::filesystem::exists(sys::GetExecutableDirectory().value_or("") + "Reverse/PoissonRecon.exe");
  const std::vector<std::string> jobs[] = {
      {"convert", mesh, folder / "out.stl"},
      {"check", mesh},
      {"repair", crossing, output},
      {"remesh", mesh, output, "--length", "0.02"},
      {"decimate", mesh, output, "--ratio", "0.001"},
      {"wrap", mesh, output, "--cell", "0.01"},
      {"offset", mesh, output, "--distance", "0.5"},
      {"remove-intersections", crossing, output},
      {"mesh-points", points, output},
      {"poisson", points, output, "--depth", "10"},
      {"reverse", mesh, folder / "out.step"},
      {"iga", mesh, folder / "out.step"},
  };
  for (const std::vector<std::string>& job : jobs) {
    if (job[0] == "poisson" && !withPoisson) continue;
    for (const int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(job[0] + (signal == SIGINT ? " on Ctrl-C" : " on SIGTERM"));
      double seconds = 0;
      const HostResult result = RunHost(job, {signal, 300ms}, seconds);
      EXPECT_LT(seconds, kSecondsToStop);
      // A job may also end well while the signal is on its way.
      if (seconds > 0 && result.exitCode != 0) {
        // The input, or the output when the signal comes while it is written.
        const std::string& named = result.errors.find(job[1]) == std::string::npos ? job.at(2) : job[1];
        ExpectOneLineNaming(result, named, "cancelled");
      } else {
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        std::filesystem::remove(folder / "out.stl");
        std::filesystem::remove(folder / "out.step");
        std::filesystem::remove(output);
      }
      ExpectOnly(folder, {"sphere.ply", "crossing.ply", "points.ply"});
    }
  }
}

// A signal while a body is written, or while it is read back to be checked, ends the job as cancelled and leaves the
// output as it was: the file written takes the output's place only once the job has read it back. Each job is
// signalled as it prints the line before the write and the line before the read.
TEST(HostLimits, ASignalWhileABodyIsWrittenOrReadBackLeavesTheOutputAsItWas) {
  const ScratchFolder folder;
  const std::string mesh = WritePly(folder, "box.ply", Box({40, 24, 16}, 16));
  const std::string output = folder / "out.step";
  // The leak check of a sanitized build would list the blocks that the translator loses, which it passes over, after
  // the one line of the failure.
  const char* leakOptions = std::getenv("LSAN_OPTIONS");
  const ScopedVariable quiet("LSAN_OPTIONS",
                             (std::string(leakOptions ? leakOptions : "") + ":print_suppressions=0").c_str());
  const std::pair<const char*, const char*> signalled[] = {
      {"reverse", "gap_max"}, {"reverse", "loops_crossed"}, {"iga", "deviation_max"}, {"iga", "loops_crossed"}};
  int cancelled = 0;
  for (const auto& [job, line] : signalled) {
    SCOPED_TRACE(std::string(job) + " after " + line);
    folder.Write("out.step", "earlier");
    double seconds = 0;
    const HostResult result = RunHost({job, mesh, output}, {SIGTERM, 0ms, line}, seconds);
    EXPECT_LT(seconds, kSecondsToStop);
    ExpectOnly(folder, {"box.ply", "out.step"});
    // A job may also end well while the signal is on its way.
    if (result.exitCode == 0) {
      EXPECT_TRUE(ReadFile(output).starts_with("ISO-10303-21;"));
      continue;
    }
    ExpectOneLineNaming(result, output, "cancelled");
    EXPECT_TRUE(ReadFile(output) == "earlier") << "the output was replaced";
    ++cancelled;
  }
  EXPECT_GT(cancelled, 0);
}

TEST(HostLimits, SaysThatMemoryRanOut) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  const ScratchFolder folder;
  const std::string input = WritePly(folder, "in.ply", Sphere(10, 5));
  const std::string output = folder / "out.ply";
  // On all threads, each with its stack, and with little room left for the work.
  constexpr std::size_t kTightBytes = std::size_t{600} << 20;
  const std::vector<std::string> jobs[] = {
      {"wrap", input, output, "--cell", "0.002"},
      {"remesh", input, output, "--length", "0.004"},
  };
  for (const std::vector<std::string>& job : jobs) {
    ExpectOneLineNaming(RunHostWithin(Limited::kAddressSpace, kTightBytes, job), input, "memory");
  }
  ExpectOnly(folder, {"in.ply"});
}

TEST(HostLimits, ManyCopiesOfOneTriangleAreCheckedAndRefusedAsTooFewToDecimate) {
  const ScratchFolder folder;
  Shape copies{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}};
  copies.triangles.assign(20000, {0, 1, 2});
  const std::string input = WritePly(folder, "in.ply", copies);
  const HostResult check = RunHost({"check", input});
  ASSERT_EQ(check.exitCode, 0) << check.errors;
  EXPECT_EQ(check.values.at("complex_edge"), 1);
  EXPECT_EQ(check.values.at("duplicated_triangle"), 1);

  ExpectOneLineNaming(RunHost({"decimate", input, folder / "out.ply", "--ratio", "0.5"}), input,
                      "cannot be decimated to 10000 triangles");
  ExpectOnly(folder, {"in.ply"});
}

TEST(HostLimits, WrapsOfSoupsFailAtOnceForMemory) {
  const ScratchFolder folder;
  // A tetrahedron many times over: every cell near it holds all the copies.
  Shape copies;
  copies.points = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
  for (int k = 0; k < 25000; ++k) {
    const int first = static_cast<int>(copies.points.size());
    copies.points.insert(copies.points.end(), copies.points.begin(), copies.points.begin() + 4);
    for (const auto& [a, b, c] : std::vector<std::array<int, 3>>{{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}}) {
      copies.triangles.push_back({first + a, first + b, first + c});
    }
  }
  const std::string input = WritePly(folder, "in.ply", copies);
  const auto start = std::chrono::steady_clock::now();
  ExpectOneLineNaming(RunHost({"wrap", input, folder / "out.ply"}), input, "memory does not suffice");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  ExpectOnly(folder, {"in.ply"});
}

TEST(HostLimits, FailsWhereSinglePrecisionJoinsPointsThatTheFileKeepsApart) {
  const ScratchFolder folder;
  const auto tetrahedronAt = [&](const std::string& name, const char* origin) {
    std::string text;
    for (const char* offset : {"0 0 0", "0.01 0 0", "0 0.01 0", "0 0 0.01"}) {
      std::istringstream shift(offset);
      double x, y, z;
      shift >> x >> y >> z;
      const double base = std::stod(origin);
      text += mhns::Format("v %.17g %.17g %.17g\n", base + x, base + y, base + z);
    }
    return folder.Write(name, text + "f 1 3 2\nf 1 2 4\nf 2 3 4\nf 3 1 4\n");
  };
  const std::string far = tetrahedronAt("far.obj", "1e8"), near = tetrahedronAt("near.obj", "1");
  ExpectOneLineNaming(RunHost({"convert", far, folder / "out.ply"}), far, "rounding in single precision");
  EXPECT_EQ(RunHost({"convert", near, folder / "out.ply"}).exitCode, 0);
}

TEST(HostLimits, WritesNoStlThatWouldJoinVerticesInOnePlace) {
  // Two triangles that meet at a corner, with a vertex each there: a file of points and triangles keeps them apart.
  const ScratchFolder folder;
  const std::string input =
      WritePly(folder, "in.ply",
               Shape{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {-1, 0, 0}, {0, -1, 0}}, {{0, 1, 2}, {3, 4, 5}}});
  ExpectOneLineNaming(RunHost({"convert", input, folder / "out.stl"}), folder / "out.stl", "STL would join 1 vertices");
  EXPECT_EQ(RunHost({"convert", input, folder / "out.obj"}).exitCode, 0);
  ExpectOnly(folder, {"in.ply", "out.obj"});
}

}  // namespace
}  // namespace mhtest
