#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "kernel/ProcessMeter.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/quad_layout/LayoutShapes.h"
#include "support/Environment.h"
#include "support/Meshes.h"

namespace {

namespace fs = std::filesystem;

using mhtest::ScopedVariable;

std::string FieldProgram() {
  const ScopedVariable unset("CRV_REVERSE_QUAD_OPT_EXE", nullptr);
  std::string exe;
  MhQuadFaceGenerator::GetParameters(&exe, nullptr);
  return exe;
}

struct Result {
  long code = -1;
  tbx::TbmTriangleSet mesh;
  std::vector<MhDirectedVertex> directed;
  std::map<int, long> toDirected;
  std::vector<std::pair<int, int>> singular;
  std::vector<int> concave;

  int Count(int index) const {
    int count = 0;
    for (const auto& [triangle, k] : singular) count += k == index;
    return count;
  }
  int Sum() const {
    int sum = 0;
    for (const auto& [triangle, k] : singular) sum += k;
    return sum;
  }
};

Result Optimize(const mhtest::Shape& shape, const std::string& directory, bool boundary = true,
                const std::string& exe = FieldProgram()) {
  tbx::TbmTriangleSet input = mhtest::MeshOf(shape);
  Result result;
  result.code = MhQuadFaceGenerator::OptimizeCrossField(&input, exe, directory, &result.mesh, boundary, result.directed,
                                                        result.toDirected, result.singular, result.concave);
  return result;
}

struct FieldCase {
  const char* name;
  mhtest::Shape shape;
  int plusOnes;
  int minusOnes;
};

class CrossField : public testing::TestWithParam<FieldCase> {};

// The singular triangles that the layout's regions need: none where the border allows a regular grid, and otherwise
// as many as the corners ask for, each a single turn.
TEST_P(CrossField, HasTheSingularitiesThatTheOutlineAsksFor) {
  const FieldCase& region = GetParam();
  const mhtest::ScratchFolder folder;
  const Result result = Optimize(region.shape, folder.path());
  ASSERT_EQ(result.code, 0);
  EXPECT_EQ(result.Count(1), region.plusOnes);
  EXPECT_EQ(result.Count(-1), region.minusOnes);
  EXPECT_EQ(result.singular.size(), static_cast<std::size_t>(region.plusOnes + region.minusOnes));

  // The mesh comes back as it went, with a unit tangent direction at each vertex.
  EXPECT_EQ(result.mesh.GetValidTriangleCount(), static_cast<tbx::TbmIndex>(region.shape.triangles.size()));
  ASSERT_EQ(result.directed.size(), result.toDirected.size());
  for (const auto& [vertex, index] : result.toDirected) {
    const MhDirectedVertex& directed = result.directed[index];
    ASSERT_EQ(directed.m_vertex.GetIndex(), vertex);
    EXPECT_NEAR(Length(directed.normal()), 1, 1e-6);
    EXPECT_NEAR(Length(directed.m_directions[0]), 1, 1e-6);
    EXPECT_NEAR(Dot(directed.m_directions[0], directed.normal()), 0, 1e-6);
  }
  for (const auto& [triangle, index] : result.singular) EXPECT_TRUE(result.mesh.IsValidTriangle(triangle));
}

// With -b the program is asked to keep the field along the border: on the square's straight sides the direction is
// that of the side or across it.
TEST(CrossFieldBorder, FollowsTheBorderOfASquare) {
  const mhtest::ScratchFolder folder;
  const Result result = Optimize(mhtest::Grid(50, 50, 2.0), folder.path());
  ASSERT_EQ(result.code, 0);
  int onSides = 0;
  for (const MhDirectedVertex& directed : result.directed) {
    const Vec3 p = directed.point();
    const bool onSide = p.x < 1e-6 || p.x > 100 - 1e-6 || p.y < 1e-6 || p.y > 100 - 1e-6;
    if (!onSide) continue;
    ++onSides;
    const Vec3 d = directed.m_directions[0];
    EXPECT_NEAR(std::abs(d.x * d.y), 0, 1e-9) << p.x << " " << p.y;
  }
  EXPECT_EQ(onSides, 200);
  EXPECT_TRUE(result.concave.empty());
}

INSTANTIATE_TEST_SUITE_P(Regions, CrossField,
                         testing::Values(FieldCase{"square", mhtest::Grid(50, 50, 2.0), 0, 0},
                                         FieldCase{"lshape", quadtest::LShape(), 0, 0},
                                         FieldCase{"triangle", quadtest::RegularPolygon(3, 60, 30), 1, 0},
                                         FieldCase{"pentagon", quadtest::RegularPolygon(5, 60, 30), 0, 1},
                                         FieldCase{"hexagon", quadtest::RegularPolygon(6, 50, 25), 0, 2},
                                         FieldCase{"disc", quadtest::Disc(50, 25), 4, 0}),
                         [](const testing::TestParamInfo<FieldCase>& info) { return info.param.name; });

TEST(CrossFieldClosed, HasIndicesThatAddUpToTwiceTheTurnOfTheSphere) {
  for (const bool boundary : {true, false}) {
    const mhtest::ScratchFolder folder;
    const Result result = Optimize(mhtest::Sphere(50, 4), folder.path(), boundary);
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(result.Sum(), 8);
    EXPECT_EQ(result.Count(1) + result.Count(-1), static_cast<int>(result.singular.size()));
    EXPECT_TRUE(result.concave.empty());
  }
}

TEST(CrossFieldCorners, FindsTheConcaveCornerOfTheLShapeOnly) {
  const mhtest::ScratchFolder folder;
  const Result result = Optimize(quadtest::LShape(), folder.path());
  ASSERT_EQ(result.code, 0);
  ASSERT_EQ(result.concave.size(), 1u);
  float corner[3];
  ASSERT_TRUE(result.mesh.GetVertexPoint(result.concave[0], corner));
  EXPECT_NEAR(corner[0], 50, 1e-5);
  EXPECT_NEAR(corner[1], 50, 1e-5);

  // Without border handling no corner is looked for.
  const mhtest::ScratchFolder other;
  EXPECT_TRUE(Optimize(quadtest::LShape(), other.path(), false).concave.empty());
}

TEST(CrossFieldRuns, WriteTheSameBytesOnEveryRunAndNumberOfThreads) {
  const mhtest::Shape disc = quadtest::Disc(50, 25);
  std::vector<std::map<std::string, std::string>> runs;
  for (const char* threads : {"1", "4", "1"}) {
    const ScopedVariable variable("OMP_NUM_THREADS", threads);
    const mhtest::ScratchFolder folder;
    ASSERT_EQ(Optimize(disc, folder.path()).code, 0);
    auto& files = runs.emplace_back();
    for (const char* name : {"V.txt", "F.txt", "N.txt", "field.txt", "singularity.txt"}) {
      files[name] = mhtest::ReadFile(folder / name);
      EXPECT_FALSE(files[name].empty()) << name;
    }
  }
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(runs[0], runs[2]);
}

class CrossFieldProgram : public testing::Test {
 protected:
  /// A stand-in for the program, as a shell script that runs in the work directory.
  std::string Script(const std::string& name, const std::string& body) const {
    const std::string path = m_programs.Write(name, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  mhtest::ScratchFolder m_programs;
  mhtest::ScratchFolder m_work;
  mhtest::Shape m_square = mhtest::Grid(4, 4, 1.0);
};

TEST_F(CrossFieldProgram, FailsWithOneWhenTheProgramIsMissingOrFails) {
  const mhtest::CapturedLog log;
  for (const std::string& exe : {m_programs / "missing", Script("fails", "exit 3\n")}) {
    const Result result = Optimize(m_square, m_work.path(), true, exe);
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(result.directed.empty());
    EXPECT_EQ(result.mesh.GetValidTriangleCount(), 0);
  }
  EXPECT_TRUE(log.Contains("g_ExecProcess error : command=("));
  // A mesh without edges has no scale to pass on.
  EXPECT_EQ(Optimize(mhtest::Shape{}, m_work.path()).code, 1);
}

// A cancel asked for before the program starts, or while it runs, is no failure of the program: the field gives the
// cancel's code and logs nothing of an error.
TEST_F(CrossFieldProgram, ACancelGivesItsOwnCodeAndNoError) {
  const std::string slow = Script("slow", "sleep 30\n");
  for (const bool whileRunning : {false, true}) {
    SCOPED_TRACE(whileRunning);
    yx_ResetProcessMeter();
    const mhtest::CapturedLog log;
    if (!whileRunning) yx_RequestCancel();
    std::thread cancel([whileRunning] {
      if (!whileRunning) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      yx_RequestCancel();
    });
    const auto start = std::chrono::steady_clock::now();
    const Result result = Optimize(m_square, m_work.path(), true, slow);
    cancel.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(result.code, MhQuadFaceGenerator::kCrossFieldCancelled);
    EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
    EXPECT_TRUE(result.directed.empty());
    EXPECT_EQ(result.mesh.GetValidTriangleCount(), 0);
    EXPECT_FALSE(log.Contains("g_ExecProcess error"));
  }
  yx_ResetProcessMeter();
}

TEST_F(CrossFieldProgram, FailsWithTwoWhenAnOutputIsMissingEvenAfterAnEarlierRun) {
  // A complete run leaves its files; a program that then writes nothing must not pass them off as its own.
  ASSERT_EQ(Optimize(m_square, m_work.path()).code, 0);
  const mhtest::CapturedLog log;
  const Result result = Optimize(m_square, m_work.path(), true, Script("silent", "exit 0\n"));
  EXPECT_EQ(result.code, 2);
  EXPECT_TRUE(result.directed.empty() && result.singular.empty());
  EXPECT_TRUE(log.Contains("LF_ReadDirectionField"));
}

TEST_F(CrossFieldProgram, RefusesOutputThatDoesNotHoldTogether) {
  const std::string triangle = "printf '0 0 0\\n1 0 0\\n0 1 0\\n' > V.txt; printf '0 1 2\\n' > F.txt; ";
  const std::string normals = "printf '0 0 1\\n0 0 1\\n0 0 1\\n' > N.txt; ";
  const std::string field = "printf '1 0 0\\n1 0 0\\n1 0 0\\n' > field.txt; ";
  struct Case {
    const char* name;
    std::string body;
    long code;
  };
  const Case cases[] = {
      {"whole", triangle + normals + field + "printf '0 1 0 0 0\\n' > singularity.txt\n", 0},
      {"short_normals", triangle + "printf '0 0 1\\n0 0 1\\n' > N.txt; " + field, 2},
      {"short_field", triangle + normals + "printf '1 0 0\\n' > field.txt\n", 2},
      {"no_faces", "printf '0 0 0\\n' > V.txt; : > F.txt; printf '0 0 1\\n' > N.txt; printf '1 0 0\\n' > field.txt\n",
       2},
      {"singular_face_beyond", triangle + normals + field + "printf '5 1 0 0 0\\n' > singularity.txt\n", 2},
      {"negative_singular_face", triangle + normals + field + "printf -- '-1 1 0 0 0\\n' > singularity.txt\n", 2},
      {"corner_beyond", "printf '0 0 0\\n1 0 0\\n0 1 0\\n' > V.txt; printf '0 1 3\\n' > F.txt; " + normals + field, 99},
  };
  for (const Case& c : cases) {
    const Result result = Optimize(m_square, m_work.path(), true, Script(c.name, c.body));
    EXPECT_EQ(result.code, c.code) << c.name;
    EXPECT_EQ(result.directed.size(), c.code == 0 ? 3u : 0u) << c.name;
    if (c.code == 0) {
      EXPECT_EQ(result.singular, (std::vector<std::pair<int, int>>{{0, 1}}));
    }
  }
}

TEST_F(CrossFieldProgram, GetsItsArgumentsAsTheyAreWhateverThePathsHold) {
  const std::string strange = m_work / "with blank \"and quotes\" $HOME;";
  fs::create_directory(strange);
  const std::string recorder =
      Script("record", "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt; exit 1\n");
  for (const bool boundary : {true, false}) {
    Optimize(m_square, strange, boundary, recorder);
    const std::string expected = recorder + "\n" + strange + "/test.obj\n-d\n" + (boundary ? "-b\n" : "") + "-C\n" +
                                 strange + "/const.txt\n-r\n4\n-p\n4\n-s\n3.000000\n-T\n" + strange +
                                 "/singularity.txt\n-O\n" + strange + "/field.txt\n";
    EXPECT_EQ(mhtest::ReadFile(strange + "/args.txt"), expected);
  }

  // The real program, from a folder of that kind, into a folder of that kind.
  const std::string copied = strange + "/Vo \"Dur\".exe";
  fs::copy_file(FieldProgram(), copied);
  const Result result = Optimize(quadtest::RegularPolygon(3, 60, 30), strange, true, copied);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.Sum(), 1);
}

TEST(CrossFieldParameters, FindTheProgramBesideTheHostUnlessTheEnvironmentNamesOne) {
  const std::string beside = FieldProgram();
  EXPECT_TRUE(beside.ends_with("/Reverse/VODur.exe"));
  EXPECT_TRUE(fs::exists(beside));
  {
    const ScopedVariable empty("CRV_REVERSE_QUAD_OPT_EXE", "");
    const ScopedVariable work("CRV_REVERSE_QUAD_OPT_WORK", "/some/where");
    std::string exe, directory;
    MhQuadFaceGenerator::GetParameters(&exe, &directory);
    EXPECT_EQ(exe, beside);
    EXPECT_EQ(directory, "/some/where");
  }
  const ScopedVariable named("CRV_REVERSE_QUAD_OPT_EXE", "/opt/field");
  const ScopedVariable work("CRV_REVERSE_QUAD_OPT_WORK", nullptr);
  std::string exe, directory = "left";
  MhQuadFaceGenerator::GetParameters(&exe, &directory);
  EXPECT_EQ(exe, "/opt/field");
  EXPECT_EQ(directory, "");
  MhQuadFaceGenerator::GetParameters(nullptr, nullptr);
}

TEST(CrossFieldParameters, UseAFreshTemporaryDirectoryWithoutAWorkDirectory) {
  const mhtest::ScratchFolder parent;
  const ScopedVariable variable("ZAR_TEMP_DIR", parent.path().c_str());
  const Result result = Optimize(quadtest::RegularPolygon(5, 60, 10), "");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.Sum(), -1);
  EXPECT_TRUE(fs::is_empty(parent.path()));
}

}  // namespace
