#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <thread>

#include "foundation/TbmPointCloud.h"
#include "kernel/ProcessMeter.h"
#include "mh_io/MhPly2Mp.h"
#include "mh_polygon/MhPoissonSurface.h"
#include "mh_util/MhProgress.h"
#include "support/Environment.h"
#include "support/Mesh.h"
#include "system/System.h"
#include "vector/Angle.h"

using namespace mhtest;
using namespace mhns;

namespace {

std::vector<float> Flat(const std::vector<Vec3>& points) {
  std::vector<float> xyz;
  for (const Vec3& point : points) {
    for (int k = 0; k < 3; ++k) xyz.push_back(static_cast<float>(point[k]));
  }
  return xyz;
}

std::vector<Vec3> SpherePoints(std::size_t count, double radius, const Vec3& centre = {}) {
  Random random(7);
  std::vector<Vec3> points;
  for (std::size_t i = 0; i < count; ++i) points.push_back(centre + radius * random.Direction());
  return points;
}

std::vector<Vec3> Normals(const std::vector<Vec3>& points, int neighbours, long& result,
                          const Progress* progress = nullptr) {
  const std::vector<float> xyz = Flat(points);
  std::vector<float> normals(xyz.size(), std::numeric_limits<float>::quiet_NaN());
  result =
      g_CalculateNormalForPoints(static_cast<long>(points.size()), xyz.data(), neighbours, normals.data(), progress);
  std::vector<Vec3> out;
  for (std::size_t i = 0; i < points.size(); ++i) out.push_back(Vec3::From(normals.data() + 3 * i));
  return out;
}

TEST(PointNormals, FaceOutOfASphereAndUpOffAPlane) {
  const std::vector<Vec3> sphere = SpherePoints(20000, 10);
  long result = -1;
  const std::vector<Vec3> normals = Normals(sphere, 15, result);
  ASSERT_EQ(result, 0);
  double worst = 0;
  for (std::size_t i = 0; i < sphere.size(); ++i) worst = std::max(worst, Angle(normals[i], sphere[i]));
  EXPECT_LT(ToDegrees(worst), 5.0);

  // Every plane fit ties on a plane; the orientation must still reach every point.
  std::vector<Vec3> grid;
  for (int i = 0; i < 30; ++i) {
    for (int j = 0; j < 30; ++j) grid.push_back({double(i), double(j), 0});
  }
  for (const Vec3& normal : Normals(grid, 8, result)) EXPECT_EQ(normal, Vec3(0, 0, 1));
  EXPECT_EQ(result, 0);
}

TEST(PointNormals, OrientEachClusterByItsHighestPoint) {
  std::vector<Vec3> points = SpherePoints(3000, 1);
  const std::vector<Vec3> far = SpherePoints(3000, 1, {100, 0, 0});
  points.insert(points.end(), far.begin(), far.end());
  long result = -1;
  const std::vector<Vec3> normals = Normals(points, 10, result);
  ASSERT_EQ(result, 0);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec3 centre = i < 3000 ? Vec3{} : Vec3{100, 0, 0};
    ASSERT_GT(Dot(normals[i], points[i] - centre), 0) << i;
  }
}

TEST(PointNormals, StopInTheFittingAndBetweenTheStagesWhenTheProgressSaysSo) {
  const std::vector<Vec3> sphere = SpherePoints(20000, 1);
  long result = -1;
  const std::vector<Vec3> unpolled = Normals(sphere, 10, result);
  ASSERT_EQ(result, 0);
  const Progress progress;
  {
    const Host host;
    EXPECT_EQ(Normals(sphere, 10, result, &progress), unpolled);
    EXPECT_EQ(result, 0);
    // Before the second and the third block of 8192 points that are fitted, after the fitting, the pairing and the
    // forest.
    EXPECT_EQ(host.polls(), 5);
  }
  for (const long poll : {0L, 1L, 2L, 3L, 4L}) {
    SCOPED_TRACE(poll);
    const Host host(poll);
    const std::vector<Vec3> normals = Normals(sphere, 10, result, &progress);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(host.polls(), poll + 1);
    // The points of the blocks after the stop get none.
    EXPECT_EQ(std::isnan(normals[8192].x), poll == 0);
    EXPECT_EQ(std::isnan(normals.back().x), poll <= 1);
  }
}

TEST(PointNormals, FailWithoutEnoughNeighbours) {
  long result = -1;
  const std::vector<Vec3> five = SpherePoints(5, 1);
  const std::vector<Vec3> normals = Normals(five, 5, result);
  EXPECT_EQ(result, 11);
  EXPECT_TRUE(std::isnan(normals[0].x));
  Normals(five, -3, result);
  EXPECT_EQ(result, 11);
  // Collinear points have no plane.
  Normals({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 3, result);
  EXPECT_EQ(result, 11);
  Normals({}, 5, result);
  EXPECT_EQ(result, 0);
  // A count whose successor an int cannot hold, and a point that is not finite, fail like too few neighbours.
  Normals(five, std::numeric_limits<int>::max(), result);
  EXPECT_EQ(result, 11);
  std::vector<Vec3> spoilt = SpherePoints(200, 1);
  spoilt[17].y = std::numeric_limits<double>::quiet_NaN();
  Normals(spoilt, 8, result);
  EXPECT_EQ(result, 11);
}

// ---- The exchange with the two programs, through stand-ins that note what they were given ----

const char* const kTetrahedron =
    "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 4\nproperty list uchar int vertex_indices\nend_header\n"
    "0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";

/// A shell script that notes its arguments, one a line, in NAME.args of its working directory, then runs `body`, in
/// which $out is the value of --out.
std::string StandIn(const std::string& name, const std::string& body) {
  return "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + name +
         ".args\nwhile [ $# -gt 0 ]; do [ \"$1\" = --out ] && out=$2; shift; done\n" + body + "\n";
}

class PoissonExchange : public testing::Test {
 protected:
  PoissonExchange() {
    // Blanks and quotes in both folders, which must reach the programs as they are.
    m_programs = m_folder / "programs \"of\" host/";
    m_work = m_folder / "work 'in' here";
    std::filesystem::create_directories(m_programs + "Reverse");
    std::filesystem::create_directories(m_work);
    Install("PoissonRecon.exe", ": > \"$out\"");
    Install("SurfaceTrimmer.exe", "printf '%s' '" + std::string(kTetrahedron) + "' > \"$out\"");
  }
  ~PoissonExchange() override { yx_ResetProcessMeter(); }

  void Install(const std::string& program, const std::string& body) {
    const std::string path = m_programs + "Reverse/" + program;
    if (body.empty()) {
      std::filesystem::remove(path);
      return;
    }
    std::string name = program.substr(0, program.find('.'));
    m_folder.Write("programs \"of\" host/Reverse/" + program, StandIn(name, body));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }

  long Run(const std::vector<_fw_vec>& points, const double* progress = nullptr, double trimming = 0.5,
           int fullDepth = -1) {
    return g_GeneratePoissonSurfaceFromPoints(m_programs, m_work, points, &m_mesh.set, 6, 7, fullDepth, trimming,
                                              progress);
  }

  std::string Arguments(const std::string& program) const { return ReadFile(m_work + "/" + program + ".args"); }

  ScratchFolder m_folder;
  std::string m_programs;
  std::string m_work;
  Mesh m_mesh{Sphere(1, 1)};
};

TEST_F(PoissonExchange, HandsThePathsOverAsTheyAreAndReadsTheTrimmedSurface) {
  const std::vector<Vec3> sphere = SpherePoints(200, 5);
  const double progress[2] = {10, 50};
  const Host host;
  ASSERT_EQ(Run({sphere.begin(), sphere.end()}, progress), kPoissonDone);

  const std::string work = std::filesystem::absolute(m_work).string();
  EXPECT_EQ(Arguments("PoissonRecon"),
            "--in\n" + work + "/input.ply\n--out\n" + work + "/poisson.ply\n--depth\n7\n--fullDepth\n5\n--density\n");
  EXPECT_EQ(Arguments("SurfaceTrimmer"),
            "--in\n" + work + "/poisson.ply\n--out\n" + work + "/trimmed.ply\n--range\n0.500000\n");
  EXPECT_EQ(TopologyOf(m_mesh.shape()).triangles, 4);
  EXPECT_EQ(host.percentages(), (std::vector<int>{12, 22, 42, 46, 50}));
}

TEST_F(PoissonExchange, PassesOnTheFullDepthAndTheTrimmingInSinglePrecision) {
  const std::vector<Vec3> sphere = SpherePoints(200, 5);
  ASSERT_EQ(Run({sphere.begin(), sphere.end()}, nullptr, 0.1234567891, 0), kPoissonDone);
  EXPECT_NE(Arguments("PoissonRecon").find("--fullDepth\n0\n"), std::string::npos);
  EXPECT_NE(Arguments("SurfaceTrimmer").find("--range\n0.123457\n"), std::string::npos);
}

TEST_F(PoissonExchange, WritesEachFinitePointOnceInOrder) {
  std::vector<_fw_vec> points;
  for (const Vec3& point : SpherePoints(100, 5)) points.push_back(point);
  points.push_back(points[3]);
  points.push_back(points[0]);
  points.push_back({std::nan(""), 0, 0});
  points.push_back({0, std::numeric_limits<double>::infinity(), 0});
  ASSERT_EQ(Run(points), kPoissonDone);

  MhPly2Mp written(m_work + "/input.ply", false);
  ASSERT_TRUE(written.IsUseNormal());
  ASSERT_EQ(written.GetPointNum(), 100);
  std::vector<float> xyz(300), normals(300);
  std::uint32_t count = 100;
  bool end = false;
  ASSERT_TRUE(written.Read(&count, xyz.data(), normals.data(), nullptr, nullptr, &end));
  ASSERT_EQ(count, 100u);
  for (std::size_t i = 1; i < 100; ++i) {
    const float* point = xyz.data() + 3 * i;
    EXPECT_LT(std::vector(point - 3, point), std::vector(point, point + 3));
    EXPECT_NEAR(Length(Vec3::From(&normals[3 * i])), 1, 1e-6);
  }
}

TEST_F(PoissonExchange, LeavesTheMeshAloneWhenAProgramFailsOrWritesNothing) {
  const std::vector<Vec3> sphere = SpherePoints(200, 5);
  const Shape before = m_mesh.shape();
  const struct {
    const char* name;
    std::string reconstruction, trimmer;
    long result;
  } cases[] = {
      {"no reconstruction", "", ": > \"$out\"", kPoissonReconstruction},
      {"failed reconstruction", "exit 1", ": > \"$out\"", kPoissonReconstruction},
      {"no trimmer", ": > \"$out\"", "", kPoissonTrimming},
      {"failed trimmer", ": > \"$out\"", "exit 4", kPoissonTrimming},
      {"reconstruction out of memory", "exit 3", ": > \"$out\"", kPoissonOutOfMemory},
      {"trimmer out of memory", ": > \"$out\"", "exit 3", kPoissonOutOfMemory},
      {"trimmer that writes nothing", ": > \"$out\"", "exit 0", kPoissonNoResult},
      {"broken result", ": > \"$out\"", "echo ply > \"$out\"", kPoissonNoResult},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // What an earlier call left must not be taken for the result.
    m_folder.Write("work 'in' here/trimmed.ply", kTetrahedron);
    Install("PoissonRecon.exe", c.reconstruction);
    Install("SurfaceTrimmer.exe", c.trimmer);
    EXPECT_EQ(Run({sphere.begin(), sphere.end()}), c.result);
    EXPECT_EQ(TopologyOf(m_mesh.shape()), TopologyOf(before));
    if (c.result == kPoissonReconstruction) {
      EXPECT_EQ(Arguments("SurfaceTrimmer"), "");
    }
    std::filesystem::remove(m_work + "/SurfaceTrimmer.args");
  }
}

TEST_F(PoissonExchange, StopsAfterTheRunningStepWhenCancelled) {
  const std::vector<Vec3> sphere = SpherePoints(200, 5);
  Install("PoissonRecon.exe", "touch \"$out\"; touch reconstructed");
  Install("SurfaceTrimmer.exe", "printf '%s' '" + std::string(kTetrahedron) + "' > \"$out\"; touch trimmed");
  long polls = 0;
  {
    const Host host;
    ASSERT_EQ(Run({sphere.begin(), sphere.end()}), kPoissonDone);
    polls = host.polls();
  }
  // Before the normals, after the fitting, the pairing and the forest of the normals, before the reconstruction, after
  // it, after the trimming, and after reading its result.
  const struct {
    bool reconstructed, trimmed;
    int triangles;
  } expected[] = {{false, false, 80}, {false, false, 80}, {false, false, 80}, {false, false, 80},
                  {false, false, 80}, {true, false, 80},  {true, true, 80},   {true, true, 4}};
  ASSERT_EQ(polls, std::ssize(expected));
  for (long poll = 0; poll < polls; ++poll) {
    SCOPED_TRACE(poll);
    m_mesh.set = MeshOf(Sphere(1, 1));
    std::filesystem::remove(m_work + "/reconstructed");
    std::filesystem::remove(m_work + "/trimmed");
    const Host host(poll);
    EXPECT_EQ(Run({sphere.begin(), sphere.end()}), kPoissonCancelled);
    EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
    EXPECT_EQ(host.polls(), poll + 1);
    EXPECT_EQ(std::filesystem::exists(m_work + "/reconstructed"), expected[poll].reconstructed);
    EXPECT_EQ(std::filesystem::exists(m_work + "/trimmed"), expected[poll].trimmed);
    EXPECT_EQ(TopologyOf(m_mesh.shape()).triangles, expected[poll].triangles);
    EXPECT_EQ(AttachmentsOf(m_mesh.set), Attachments{});
  }
}

TEST_F(PoissonExchange, LetsTheReconstructionEndWhenCancelledWhileItRunsAndThenStops) {
  const std::vector<Vec3> sphere = SpherePoints(200, 5);
  // The stand-in waits until the host has asked to cancel.
  Install("PoissonRecon.exe", "touch started; while [ ! -e go ]; do sleep 0.01; done; touch \"$out\" reconstructed");
  Install("SurfaceTrimmer.exe", "touch trimmed");
  // A host whose own thread polls turns the request into a cancel before the program ends, and the launcher sees it.
  for (const bool hostPolls : {false, true}) {
    SCOPED_TRACE(hostPolls);
    yx_ResetProcessMeter();
    for (const char* file : {"/started", "/go", "/reconstructed", "/trimmed"}) std::filesystem::remove(m_work + file);
    std::atomic<bool> returned = false;
    std::thread asker([&] {
      while (!std::filesystem::exists(m_work + "/started")) {
        if (returned) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      yx_RequestCancel();
      if (hostPolls) yx_UpdateCancelStatus();
      m_folder.Write("work 'in' here/go", "");
    });
    const long result = Run({sphere.begin(), sphere.end()});
    returned = true;
    asker.join();
    EXPECT_EQ(result, kPoissonCancelled);
    EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
    EXPECT_TRUE(std::filesystem::exists(m_work + "/reconstructed"));
    EXPECT_FALSE(std::filesystem::exists(m_work + "/trimmed"));
    EXPECT_EQ(TopologyOf(m_mesh.shape()).triangles, 80);
  }
}

TEST_F(PoissonExchange, ReportsPointsWithoutNormals) {
  EXPECT_EQ(Run({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), kPoissonNoNormals);
  EXPECT_FALSE(std::filesystem::exists(m_work + "/PoissonRecon.args"));
}

// ---- The programs themselves, when they were built ----

class PoissonPrograms : public testing::Test {
 protected:
  void SetUp() override {
    m_programs = sys::GetExecutableDirectory().value_or("");
    if (!std::filesystem::exists(m_programs + "Reverse/PoissonRecon.exe")) GTEST_SKIP() << "built without Open3D";
  }

  std::string m_programs;
  ScratchFolder m_work;
};

TEST_F(PoissonPrograms, CloseASphere) {
  // A full depth of 0 is passed on as it is, and accepted.
  constexpr double kRadius = 10;
  tbx::TbmPointCloud cloud;
  for (const Vec3& point : SpherePoints(20000, kRadius)) {
    const float xyz[3] = {float(point.x), float(point.y), float(point.z)};
    cloud.AddPoint(xyz);
  }
  Mesh mesh;
  ASSERT_EQ(g_GeneratePoissonSurface(m_programs, m_work.path(), &cloud, &mesh.set, 15, 7, 0, 0, nullptr), 0);
  const Shape surface = mesh.shape();
  EXPECT_SOLID(surface);
  EXPECT_EQ(TopologyOf(surface).euler(), 2);
  for (const Vec3& point : surface.points) ASSERT_NEAR(Length(point), kRadius, 0.02 * kRadius);
  EXPECT_GT(Volume(surface), 0);
}

TEST_F(PoissonPrograms, TrimWhatNoPointsSupport) {
  // A cap of a sphere: the reconstruction bulges out far from any point, and trimming takes that away.
  constexpr double kRadius = 10;
  std::vector<_fw_vec> cap;
  for (const Vec3& point : SpherePoints(20000, kRadius)) {
    if (point.z > 3) cap.push_back(point);
  }

  Mesh whole, trimmed;
  ASSERT_EQ(g_GeneratePoissonSurfaceFromPoints(m_programs, m_work.path(), cap, &whole.set, 15, 7, -1, 0, nullptr), 0);
  ASSERT_EQ(g_GeneratePoissonSurfaceFromPoints(m_programs, m_work.path(), cap, &trimmed.set, 15, 7, -1, 0.5, nullptr),
            0);
  const double capArea = 2 * std::numbers::pi * kRadius * (kRadius - 3);
  EXPECT_GT(Area(whole.shape()), 1.3 * capArea);
  EXPECT_TRUE(TopologyOf(trimmed.shape()).manifold());
  EXPECT_NEAR(Area(trimmed.shape()), capArea, 0.12 * capArea);
  for (const Vec3& point : trimmed.shape().points) {
    ASSERT_NEAR(Length(point), kRadius, 0.5);
    ASSERT_GT(point.z, 2.0);
  }
}

}  // namespace

namespace {

// ---- Parameters for rebuilding a mesh, and whether the rebuilt one faces the other way ----

struct Proposal {
  long result;
  int depth;
  double spacing, ratio;
};

Proposal Propose(Mesh& mesh, const std::vector<_fw_vec>& points, int depth, double ratio, int level) {
  Proposal proposal{-7, 0, 0, 0};
  proposal.result = g_PreparePoissonParamsFromPolygon(&mesh.set, points, depth, ratio, level, &proposal.depth,
                                                      &proposal.spacing, &proposal.ratio);
  return proposal;
}

TEST(PoissonParameters, FitTheCellToTheShortEdgesOfTheMesh) {
  Mesh grid(Grid(10, 10));  // Every triangle's shortest side is 1.
  const std::vector<_fw_vec> thousand{{0, 0, 0}, {1000, 3, 0}};
  std::vector<_fw_vec> million(1'000'000, _fw_vec{1, 1, 1});
  million.front() = {0, 0, 0};
  million.back() = {1000, 0, 0};

  const struct {
    const char* name;
    std::vector<_fw_vec> points;
    int depth;
    double ratio;
    int level;
    Proposal expected;
  } cases[] = {
      {"requested depth", thousand, 9, -1, 0, {0, 9, 1.0, -1.0}},
      {"estimated: log2(1000) - 1", thousand, 5, -1, 0, {0, 9, 1.0, -1.0}},
      {"a level gives a spacing", thousand, 0, -1, 1, {0, 9, 1000.0 / 512 * 4, -1.0}},
      {"and from 2 a ratio", thousand, 0, -1, 3, {0, 9, 1000.0 / 512 * 12, 0.6}},
      {"a requested ratio", thousand, 0, 0.5, 1, {0, 9, 1000.0 / 512 * 4, 0.5}},
      {"a large cloud is thinned", million, 0, -1, 2, {0, 9, 1000.0 / 512 * 8, 0.4}},
      {"at least 6", {{0, 0, 0}, {10, 0, 0}}, 0, -1, 0, {0, 6, 1.0, -1.0}},
      {"at most 12", {{0, 0, 0}, {0, 0, 1e6}}, 13, -1, 0, {0, 12, 1.0, -1.0}},
      {"no extent", {{1, 2, 3}, {1, 2, 3}}, 9, -1, 0, {5, 8, 1.0, -1.0}},
      {"no points", {}, 9, -1, 0, {5, 8, 1.0, -1.0}},
      {"no such level", thousand, 9, -1, 6, {2, 8, 1.0, -1.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Proposal proposal = Propose(grid, c.points, c.depth, c.ratio, c.level);
    EXPECT_EQ(proposal.result, c.expected.result);
    EXPECT_EQ(proposal.depth, c.expected.depth);
    EXPECT_DOUBLE_EQ(proposal.spacing, c.expected.spacing);
    EXPECT_DOUBLE_EQ(proposal.ratio, c.expected.ratio);
  }

  Mesh empty;
  EXPECT_EQ(Propose(empty, thousand, 0, -1, 0).result, 11);
  int depth = 0;
  double spacing = 0;
  EXPECT_EQ(g_PreparePoissonParamsFromPolygon(&grid.set, thousand, 9, -1, 0, &depth, &spacing, nullptr), 1);
}

long CheckReversed(Mesh& fresh, Mesh& reference, bool& isReversed, const std::vector<long>* triangles = nullptr) {
  const double tolerances[2] = {1e-5, 1e-12};
  isReversed = true;
  return g_CheckNewPolygonShouldBeReversed(tolerances, &fresh.set, triangles, &reference.set, &isReversed);
}

TEST(PoissonOrientation, ComparesNormalsWithTheReference) {
  Mesh reference(Sphere(10, 3));
  Mesh same(Noisy(Sphere(10, 4), 0.01));
  Mesh inverted(Flipped(Sphere(10, 4)));
  bool isReversed = true;
  EXPECT_EQ(CheckReversed(same, reference, isReversed), 0);
  EXPECT_FALSE(isReversed);
  EXPECT_EQ(CheckReversed(inverted, reference, isReversed), 0);
  EXPECT_TRUE(isReversed);

  // Only the upper half turned over: the listed triangles decide.
  Mesh half(Flipped(Sphere(10, 4), [](const Vec3& centre) { return centre.z > 0; }));
  std::vector<long> upper, lower;
  for (const MhwTriangleP triangle : half.triangles())
    (triangle.centre().z > 1 ? upper : lower).push_back(triangle.index());
  EXPECT_EQ(CheckReversed(half, reference, isReversed, &upper), 0);
  EXPECT_TRUE(isReversed);
  EXPECT_EQ(CheckReversed(half, reference, isReversed, &lower), 0);
  EXPECT_FALSE(isReversed);

  Mesh empty;
  const std::vector<long> dead{-1, 100000, 1L << 32};
  EXPECT_EQ(CheckReversed(empty, reference, isReversed), 21);
  EXPECT_FALSE(isReversed);
  EXPECT_EQ(CheckReversed(same, reference, isReversed, &dead), 21);
}

}  // namespace
