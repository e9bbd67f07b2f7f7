#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "FillingFixtures.h"
#include "foundation/TbmTriangleSet.h"
#include "reverse/MhFillingSurfaceCreator.h"
#include "support/Environment.h"
#include "support/Meshes.h"
#include "vector/Angle.h"

namespace {

using namespace filltest;

constexpr double kRadius = 10.0;
constexpr int kMeshDivisions = 24;

const Vec3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};
using Corners = std::array<Vec3, 3>;

/// The triangle of the sphere between three directions, counter-clockwise seen from outside, facing outwards: a grid
/// on the flat triangle moved out onto the sphere.
tbx::TbmTriangleSet TriangleMesh(const Corners& corners) {
  mhtest::Shape shape;
  const int n = kMeshDivisions;
  std::vector<std::vector<int>> index(n + 1, std::vector<int>(n + 1, -1));
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; i + j <= n; ++j) {
      index[i][j] = static_cast<int>(shape.points.size());
      const Vec3 flat = (n - i - j) * corners[0] + i * corners[1] + j * corners[2];
      shape.points.push_back(kRadius * Normalized(flat));
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; i + j < n; ++j) {
      shape.triangles.push_back({index[i][j], index[i + 1][j], index[i][j + 1]});
      if (i + j + 2 <= n) shape.triangles.push_back({index[i + 1][j], index[i + 1][j + 1], index[i][j + 1]});
    }
  }
  return mhtest::MeshOf(shape);
}

/// The great circle between two directions, through points at equal angles.
CurvePtr Arc(const Vec3& from, const Vec3& to, int spans) {
  const double angle = Angle(from, to);
  return CubicThrough(
      [&](double t) {
        return kRadius * (std::sin((1 - t) * angle) * from + std::sin(t * angle) * to) / std::sin(angle);
      },
      spans);
}

/// The loop of three arcs, its sides given as `directions` say, with radial normals.
struct SphericalTriangle {
  std::array<CurvePtr, 3> sides, normals;
  std::array<GR_DIR, 3> directions{};
  std::array<Vec3, 3> starts;

  SphericalTriangle(const Corners& corners, const std::array<GR_DIR, 3>& given, int spans = 4) : directions(given) {
    for (int i = 0; i < 3; ++i) {
      starts[i] = kRadius * corners[i];
      CurvePtr withLoop = Arc(corners[i], corners[(i + 1) % 3], spans);
      sides[i] = directions[i] == YX_DIR_FORWARD ? std::move(withLoop) : Reversed(*withLoop);
      normals[i] = Scaled(*sides[i], 1.0 / kRadius);
    }
  }
  std::array<_nw_curv*, 3> Sides() const { return {sides[0].get(), sides[1].get(), sides[2].get()}; }
  std::array<_nw_curv*, 3> Normals() const { return {normals[0].get(), normals[1].get(), normals[2].get()}; }
  /// The side that the filler takes as its base: the first of the shortest.
  int Shortest() const {
    int shortest = 0;
    double shortestLength = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 3; ++i) {
      double length = 0;
      nwLenNbs(Tolerances(), 0.0, 1.0, sides[i].get(), &length);
      if (length < shortestLength) shortestLength = length, shortest = i;
    }
    return shortest;
  }
};

struct Case {
  const char* name;
  Corners corners;
  std::array<GR_DIR, 3> directions;
  bool withMesh;
};

/// Its second side is the shortest.
const Corners kLopsided = {kX, kY, Normalized(Vec3{1, 1.3, 2})};

class SphericalTriangleFilling : public testing::TestWithParam<Case> {};

TEST_P(SphericalTriangleFilling, CollapsesOntoTheCornerOppositeTheBaseAndFacesAsTheLoopRuns) {
  const Case& given = GetParam();
  const SphericalTriangle triangle(given.corners, given.directions);
  tbx::TbmTriangleSet mesh = TriangleMesh(given.corners);
  const bool flags[3] = {true, true, true};
  const Sphere sphere(kRadius);
  const mhtest::CapturedLog log;
  _nf_surf* made = nullptr;
  ASSERT_EQ(MhFillingSurfaceCreator::CalcSurface3Side(triangle.Sides().data(), triangle.Normals().data(),
                                                      triangle.directions.data(), flags, &sphere,
                                                      given.withMesh ? &mesh : nullptr, &made),
            0);
  const SurfacePtr surface(made);
  EXPECT_EQ(log.Contains("CalcSurfaceFrom3CrvSimple()..."), !given.withMesh);

  // v = 1 is the corner opposite the base; v = 0 runs along the base from its start with the loop.
  const int base = triangle.Shortest();
  if (given.corners[2].z < 1) {
    EXPECT_EQ(base, 1);
  }
  const Vec3 apex = triangle.starts[(base + 2) % 3];
  for (int k = 0; k <= 10; ++k) EXPECT_LT(Distance(PointAt(*surface, k / 10.0, 1.0), apex), 1e-6);
  EXPECT_LT(Distance(PointAt(*surface, 0, 0), triangle.starts[base]), 1e-6);
  EXPECT_LT(Distance(PointAt(*surface, 1, 0), triangle.starts[(base + 1) % 3]), 1e-6);

  // The normal points out of the sphere, as the loop says, and the surface stays near it.
  double offSphere = 0;
  for (int i = 1; i < 10; ++i) {
    for (int j = 1; j < 10; ++j) {
      const Vec3 point = PointAt(*surface, i / 10.0, j / 10.0);
      EXPECT_GT(Dot(NormalAt(*surface, i / 10.0, j / 10.0), Normalized(point)), 0.9) << i << ", " << j;
      offSphere = std::max(offSphere, std::fabs(sphere.ValueAt(point)));
    }
  }
  // Over the mesh, iso-curves that meet the rails at a steep angle follow great circles rather than the parallels, and
  // the spline across them strays further than the plain patch pulled onto the sphere.
  EXPECT_LT(offSphere, given.withMesh ? 0.25 : 0.05);
  RecordProperty("largest_distance_from_sphere", std::to_string(offSphere));
  if (given.withMesh) {
    // Tangency is aimed at along the three sides, all of which carry normals, and holds but near the corners, where
    // the net is left as it is.
    double largestAngle = 0, largestAwayFromCorners = 0;
    for (int k = 1; k < 100; ++k) {
      const double t = k / 100.0;
      for (const auto& [u, v] : {std::array<double, 2>{t, 0}, {0, t}, {1, t}}) {
        const double angle = ToDegrees(Angle(NormalAt(*surface, u, v), PointAt(*surface, u, v)));
        largestAngle = std::max(largestAngle, angle);
        if (k >= 5 && k <= 95) largestAwayFromCorners = std::max(largestAwayFromCorners, angle);
      }
    }
    RecordProperty("largest_boundary_angle_degrees", std::to_string(largestAngle));
    RecordProperty("largest_boundary_angle_away_from_corners_degrees", std::to_string(largestAwayFromCorners));
    std::printf(
        "three sides over the mesh, largest angle between the normals along the sides: %.4f degrees, %.4f "
        "away from the corners; largest distance from the sphere %.4f\n",
        largestAngle, largestAwayFromCorners, offSphere);
    EXPECT_LT(largestAwayFromCorners, 0.5);
  }
}

INSTANTIATE_TEST_SUITE_P(
    WithAndWithoutItsMesh, SphericalTriangleFilling,
    testing::Values(Case{"OctantMeshForward", {kX, kY, kZ}, {YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD}, true},
                    Case{"OctantMeshMixed", {kX, kY, kZ}, {YX_DIR_AGAINST, YX_DIR_FORWARD, YX_DIR_AGAINST}, true},
                    Case{"OctantForward", {kX, kY, kZ}, {YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD}, false},
                    Case{"OctantMixed", {kX, kY, kZ}, {YX_DIR_FORWARD, YX_DIR_AGAINST, YX_DIR_AGAINST}, false},
                    Case{"ShortSecondSideMesh", kLopsided, {YX_DIR_FORWARD, YX_DIR_AGAINST, YX_DIR_FORWARD}, true},
                    Case{"ShortSecondSide", kLopsided, {YX_DIR_AGAINST, YX_DIR_FORWARD, YX_DIR_FORWARD}, false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(SphericalTriangleFilling, RailsOfOneSpanGiveANetworkOfTheBaseAndTheApexAlone) {
  const Corners octant = {kX, kY, kZ};
  const SphericalTriangle triangle(octant, {YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD}, 1);
  tbx::TbmTriangleSet mesh = TriangleMesh(octant);
  const std::array<_nw_curv*, 3> none = {nullptr, nullptr, nullptr};
  const bool flags[3] = {false, false, false};
  const mhtest::CapturedLog log;
  _nf_surf* made = nullptr;
  ASSERT_EQ(MhFillingSurfaceCreator::CalcSurface3Side(triangle.Sides().data(), none.data(), triangle.directions.data(),
                                                      flags, nullptr, &mesh, &made),
            0);
  const SurfacePtr surface(made);
  EXPECT_FALSE(log.Contains("CalcSurfaceFrom3CrvSimple()..."));
  // The base of one span gets a knot at its middle.
  EXPECT_EQ(surface->count(nurbs::kU), 5);
  EXPECT_EQ(surface->count(nurbs::kV), 4);
  EXPECT_LT(Distance(PointAt(*surface, 0.3, 1.0), triangle.starts[2]), 1e-6);
}

TEST(SphericalTriangleFilling, RailsOfAHigherOrderAreRefusedOverTheMeshAndFilledPlainly) {
  // The second side is the base; the two rails about it become quintics of one span, which nothing turns back into
  // cubics.
  const SphericalTriangle triangle(kLopsided, {YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD}, 1);
  ASSERT_EQ(triangle.Shortest(), 1);
  for (const int rail : {0, 2}) ASSERT_EQ(nwDupNbs(Tolerances(), 5, triangle.sides[rail].get()), 0);
  tbx::TbmTriangleSet mesh = TriangleMesh(kLopsided);
  const std::array<_nw_curv*, 3> none = {nullptr, nullptr, nullptr};
  const bool flags[3] = {false, false, false};
  const mhtest::CapturedLog log;
  _nf_surf* made = nullptr;
  ASSERT_EQ(MhFillingSurfaceCreator::CalcSurface3Side(triangle.Sides().data(), none.data(), triangle.directions.data(),
                                                      flags, nullptr, &mesh, &made),
            0);
  const SurfacePtr surface(made);
  EXPECT_TRUE(log.Contains("Verification failed: !nIsoCrv == iIsoCrv + 1"));
  EXPECT_TRUE(log.Contains("CalcSurfaceFrom3CrvSimple()..."));
  const Vec3 apex = triangle.starts[0];
  for (int k = 0; k <= 10; ++k) EXPECT_LT(Distance(PointAt(*surface, k / 10.0, 1.0), apex), 1e-6);
}

}  // namespace
