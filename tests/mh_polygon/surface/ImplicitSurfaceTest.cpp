#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "mh_polygon/MhImplicitSurface.h"
#include "mh_util/MhException.h"
#include "mh_util/MhScopeExit.h"
#include "support/Environment.h"
#include "support/Measures.h"
#include "support/Meshes.h"
#include "support/Near.h"

namespace mhtest {
namespace {

class Formula : public MhImplicitSurface {
 public:
  explicit Formula(std::function<double(const Vec3&)> function) : m_function(std::move(function)) {}
  double eval(double x, double y, double z) const override { return m_function({x, y, z}); }

 private:
  std::function<double(const Vec3&)> m_function;
};

const Formula kBall([](const Vec3& p) { return Length(p) - 10; });

std::vector<VariationalRBF::Constraint> BallConstraints() {
  std::vector<VariationalRBF::Constraint> constraints{{{0, 0, 0}, -10}};
  for (const Vec3& direction : Sphere(1, 1).points) {
    for (const double offset : {0, 1}) constraints.emplace_back(direction * (10 + offset), offset);
  }
  return constraints;
}

Shape Marched(const MhImplicitSurface& surface, double cell, int bounds, const Vec3& seed) {
  MhImplicitSurfacePolygonizer polygonizer(&surface, cell, bounds);
  tbx::TbmTriangleSet mesh;
  EXPECT_EQ(polygonizer.march(seed.x, seed.y, seed.z), 0);
  EXPECT_EQ(polygonizer.Store(&mesh), 0);
  return ShapeOf(mesh);
}

TEST(ImplicitSurface, ProjectsOrSaysWhyNot) {
  Vec3 foot{};
  ASSERT_EQ(kBall.project(1e-12, 1e-7, {6, 0, 8.5}, &foot), 0);
  EXPECT_TRUE(IsNear(foot, 10 * Normalized({6, 0, 8.5}), 1e-4));

  // Each plain step would land four times as far away on the other side.
  ASSERT_EQ(Formula([](const Vec3& p) { return 5 * p.z; }).project(1e-12, 1e-7, {1, 2, 3}, &foot), 0);
  EXPECT_TRUE(IsNear(foot, {1, 2, 0}, 1e-7));

  EXPECT_EQ(Formula([](const Vec3& p) { return p.z / 1000; }).project(1e-12, 1e-7, {0, 0, 1}, &foot), -1);
  EXPECT_NEAR(foot.z, std::pow(0.999, 100), 1e-9);
  EXPECT_EQ(kBall.project(1e-12, 1e-7, {0, 0, 0}, &foot), 2);
  EXPECT_EQ(kBall.project(1, 1e-7, {11, 0, 0}, &foot), 1);
  EXPECT_EQ(kBall.project(1e-12, 1e-7, {11, 0, 0}, nullptr), 1);
}

TEST(VariationalRBF, MeetsItsConstraintsAndIsRoundBetweenThem) {
  VariationalRBF function;
  ASSERT_EQ(function.SetConstraints(BallConstraints()), 0);
  for (const auto& [point, value] : BallConstraints()) EXPECT_NEAR(function.ValueAt(point), value, 1e-9);
  const Shape mesh = Marched(function, 1, 30, {10, 0, 0});
  EXPECT_SOLID(mesh);
  for (const Vec3& point : mesh.points) EXPECT_NEAR(Length(point), 10, 0.05);
}

TEST(VariationalRBF, FitsAndMeshesAlikeInAnyUnitAndPlace) {
  const struct {
    double scale;
    Vec3 centre;
  } cases[] = {{0.1, {}}, {10, {}}, {0.1, {100, -200, 300}}, {10, {1e4, -2e4, 3e4}}};
  for (const auto& [scale, centre] : cases) {
    std::vector<VariationalRBF::Constraint> constraints;
    for (const auto& [point, value] : BallConstraints())
      constraints.emplace_back(centre + scale * point, scale * value);
    VariationalRBF function;
    ASSERT_EQ(function.SetConstraints(constraints), 0) << scale << ' ' << centre.x;
    for (const auto& [point, value] : constraints) EXPECT_NEAR(function.ValueAt(point), value, 1e-9 * scale);

    const Shape mesh = Marched(function, scale, 30, constraints[1].first);
    EXPECT_SOLID(mesh);
    for (const Vec3& point : mesh.points) EXPECT_NEAR(Distance(point, centre), 10 * scale, 0.05 * scale);
  }
}

TEST(VariationalRBF, IsEmptyAfterConstraintsThatDetermineNothing) {
  std::vector<VariationalRBF::Constraint> flat, repeated = BallConstraints();
  for (const Vec3& point : Turned(Grid(3, 3), {1, 2, 3}, 1).points) flat.emplace_back(point, point.x * point.y);
  repeated.push_back(repeated[5]);
  for (const auto& constraints : {flat, repeated, {}}) {
    VariationalRBF function;
    function.SetConstraints(BallConstraints());
    EXPECT_EQ(function.SetConstraints(constraints), 1);
    EXPECT_FALSE(function.IsSolved());
    EXPECT_EQ(function.eval(1, 2, 3), 0);
  }
}

TEST(VariationalRBF, LoadsExactlyWhatWasSavedAndNothingLess) {
  const ScratchFolder folder;
  VariationalRBF saved, loaded;
  saved.SetConstraints(BallConstraints());
  saved.SaveToFile((folder / "ball").c_str());
  loaded.LoadFromFile((folder / "ball").c_str());
  EXPECT_TRUE(loaded.IsSolved());

  const std::string text = ReadFile(folder / "ball");
  EXPECT_TRUE(text.starts_with("VariationalRBF 1\n1\n85\n{ 0.0000000000000000e+00, 0.0"));
  const std::pair<std::string, const char*> damaged[] = {
      {"Other 1", "Verification failed: !strValue == \"VariationalRBF\""},
      {"VariationalRBF 2", "Verification failed: !iValue == 1"},
      {"VariationalRBF 1 1 -1 { } 0 0 0 0\n", "Verification failed"},
      {"VariationalRBF 1 1 2000000000 { } 0 0 0 0\n", "Verification failed"},
      {text.substr(0, text.size() / 2), "Verification failed"},
      {text.substr(0, text.size() - 8), "Verification failed"},
  };
  for (const auto& [content, message] : damaged) {
    try {
      loaded.LoadFromFile(folder.Write("damaged", content).c_str());
      ADD_FAILURE() << content;
    } catch (const MhException& error) {
      EXPECT_PRED_FORMAT2(testing::IsSubstring, message, error.GetMsg());
      EXPECT_EQ(error.GetErrorCode(), MhException::MH_VERIFICATION_FAILED);
    }
  }
  EXPECT_EQ(loaded.eval(1, 2, 3), saved.eval(1, 2, 3));
  EXPECT_THROW(saved.SaveToFile((folder / "missing/ball").c_str()), MhException);
}

TEST(Polygonizer, ClosesTheNearestPieceFacingDownhill) {
  const Formula twoBalls([](const Vec3& p) { return std::min(Length(p), Distance(p, {-30, 0, 0})) - 10; });
  const Shape mesh = Marched(twoBalls, 1, 100, {25, 0, 0});
  EXPECT_SOLID(mesh);
  EXPECT_EQ(TopologyOf(mesh).euler(), 2);
  EXPECT_NEAR(Volume(mesh), -4000 * std::numbers::pi / 3, 30);
  for (const Vec3& point : mesh.points) EXPECT_NEAR(Length(point), 10, 0.002);
  EXPECT_EQ(mesh.points, Marched(twoBalls, 1, 100, {25, 0, 0}).points);
}

TEST(Polygonizer, GivesTheSameMeshOnAnyNumberOfThreads) {
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  const Formula bumpy([](const Vec3& p) { return Length(p) - 10 + 0.7 * std::sin(p.x) * std::cos(0.6 * p.y); });
  std::vector<Vec3> vertices[2], normals[2];
  std::vector<MhImplicitSurfacePolygonizer::TRIANGLE> triangles[2];
  for (const int run : {0, 1}) {
    omp_set_num_threads(run == 0 ? 1 : 4);
    MhImplicitSurfacePolygonizer polygonizer(&bumpy, 0.5, 100);
    ASSERT_EQ(polygonizer.march(10, 0, 0), 0);
    ASSERT_GT(polygonizer.no_vertices(), 1000u) << "enough vertices to share among the threads";
    for (std::uint64_t k = 0; k < polygonizer.no_vertices(); ++k) {
      vertices[run].push_back(polygonizer.get_vertex(k));
      normals[run].push_back(polygonizer.get_normal(k));
    }
    for (std::uint64_t k = 0; k < polygonizer.no_triangles(); ++k)
      triangles[run].push_back(polygonizer.get_triangle(k));
  }
  EXPECT_EQ(vertices[0], vertices[1]);
  EXPECT_EQ(normals[0], normals[1]);
  EXPECT_EQ(triangles[0], triangles[1]);
}

TEST(Polygonizer, TakesZeroAsInsideAndStopsAtItsBounds) {
  const Shape sheet = Marched(Formula([](const Vec3& p) { return std::max(p.z, 0.0); }), 1, 2, {0, 0, 0});
  EXPECT_SOUND(sheet);
  EXPECT_NEAR(Area(sheet), 25, 0.01);
  for (const Vec3& point : sheet.points) EXPECT_NEAR(point.z, 0, 0.002);
}

TEST(Polygonizer, WritesObjAndReportsFailure) {
  const ScratchFolder folder;
  MhImplicitSurfacePolygonizer polygonizer(&kBall, 1, 0);
  ASSERT_EQ(polygonizer.march(10, 0, 0), 0);
  EXPECT_TRUE(IsNear(polygonizer.get_normal(0), Normalized(polygonizer.get_vertex(0)), 1e-3));
  EXPECT_EQ(polygonizer.Write((folder / "cell.OBJ").c_str()), 0);
  const std::string text = ReadFile(folder / "cell.OBJ");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * polygonizer.no_vertices() + polygonizer.no_triangles());
  EXPECT_PRED_FORMAT2(testing::IsSubstring, " 1//1", text);
  EXPECT_EQ(polygonizer.Write(".obj"), 1);
  EXPECT_EQ(polygonizer.Write((folder / "cell.stl").c_str()), 2);
  EXPECT_EQ(polygonizer.Write((folder / "missing/cell.obj").c_str()), 3);

  EXPECT_EQ(polygonizer.march(500, 0, 0), 1);
  EXPECT_EQ(polygonizer.no_vertices(), 0u);
}

}  // namespace
}  // namespace mhtest
