#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "FillingFixtures.h"
#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "reverse/MhFillingSurfaceCreator.h"
#include "support/Environment.h"
#include "support/Meshes.h"

namespace {

using namespace filltest;

constexpr int kCells = 40;
constexpr double kWidth = kCells;  // cells of 1 mm
constexpr double kDistance = 0.01, kKnotTolerance = 0.001, kNoSegmentLength = -1.0, kNoFairing = -1.0;

using Height = std::function<double(double, double)>;

/// Waves that also run along the border.
double Wavy(double x, double y) { return 1.5 * std::sin(x / 6.0) * std::cos(y / 7.0) + 0.02 * x; }
/// A bump that vanishes on the border, which is then a square.
double Bump(double x, double y) {
  constexpr double kPi = 3.141592653589793;
  return 0.8 * std::sin(kPi * x / kWidth) * std::sin(kPi * y / kWidth);
}

mhtest::Shape Field(const Height& height) {
  return mhtest::Mapped(mhtest::Grid(kCells, kCells), [&](const Vec3& p) { return Vec3{p.x, p.y, height(p.x, p.y)}; });
}

/// The border of the square in loop order, side k from corner k to corner k + 1, counter-clockwise from above.
Vec3 Border(const Height& height, int side, double t) {
  const std::array<std::array<double, 2>, 4> corners = {{{0, 0}, {kWidth, 0}, {kWidth, kWidth}, {0, kWidth}}};
  const auto& from = corners[side];
  const auto& to = corners[(side + 1) % 4];
  const double x = from[0] + t * (to[0] - from[0]), y = from[1] + t * (to[1] - from[1]);
  return {x, y, height(x, y)};
}

struct Boundary {
  std::array<CurvePtr, 4> curves;
  std::array<GR_DIR, 4> directions{};
  std::array<_nw_curv*, 4> Curves() const {
    return {curves[0].get(), curves[1].get(), curves[2].get(), curves[3].get()};
  }
};

/// Cubics of `spans` spans through the border's height at mesh vertices, given as `directions` say.
Boundary CubicBoundary(const Height& height, int spans, const std::array<GR_DIR, 4>& directions) {
  Boundary boundary;
  boundary.directions = directions;
  for (int side = 0; side < 4; ++side) {
    CurvePtr withLoop = CubicThrough([&](double t) { return Border(height, side, t); }, spans);
    boundary.curves[side] = directions[side] == YX_DIR_FORWARD ? std::move(withLoop) : Reversed(*withLoop);
  }
  return boundary;
}

long Fit(tbx::TbmTriangleSet* mesh, const Boundary& boundary, SurfacePtr& surface, const std::string& debug = "") {
  _nf_surf* made = nullptr;
  const long result = MhFillingSurfaceCreator::CalcSurfaceFrom4CrvAndPolygon(
      Tolerances(), kDistance, kKnotTolerance, kNoSegmentLength, kNoFairing, mesh, boundary.Curves().data(),
      boundary.directions.data(), &made, !debug.empty(), debug.c_str());
  surface.reset(made);
  return result;
}

class WavyFieldFit : public testing::TestWithParam<std::array<GR_DIR, 4>> {};

TEST_P(WavyFieldFit, PassesThroughTheMeshAtItsInnerKnotPointsWithAnElevenByElevenNet) {
  tbx::TbmTriangleSet mesh = mhtest::MeshOf(Field(Wavy));
  const Boundary boundary = CubicBoundary(Wavy, 8, GetParam());
  SurfacePtr surface;
  ASSERT_EQ(Fit(&mesh, boundary, surface), 0);
  EXPECT_EQ(surface->count(nurbs::kU), 11);
  EXPECT_EQ(surface->count(nurbs::kV), 11);

  MhwNearestPointFinder finder;
  finder.SetTarget(&mesh);
  double largest = 0;
  const std::vector<double> breaksU = InnerBreaks(*surface, 0), breaksV = InnerBreaks(*surface, 1);
  ASSERT_EQ(breaksU.size(), 7u);
  ASSERT_EQ(breaksV.size(), 7u);
  for (const double u : breaksU) {
    for (const double v : breaksV) {
      MhwPolygonPoint nearest;
      double distance = 0;
      ASSERT_TRUE(finder.FindNearestPoint(Tolerances()[0], PointAt(*surface, u, v), nearest, &distance));
      largest = std::max(largest, distance);
    }
  }
  EXPECT_LT(largest, 1e-4);
  RecordProperty("largest_distance_to_mesh", std::to_string(largest));
  std::printf("largest distance of an inner knot point from the mesh: %.3g\n", largest);

  // The boundary is the curves, with the corners where the loop has them.
  EXPECT_LT(Distance(PointAt(*surface, 0, 0), Border(Wavy, 0, 0)), 1e-6);
  EXPECT_LT(Distance(PointAt(*surface, 1, 0), Border(Wavy, 1, 0)), 1e-6);
  EXPECT_LT(Distance(PointAt(*surface, 1, 1), Border(Wavy, 2, 0)), 1e-6);
  EXPECT_LT(Distance(PointAt(*surface, 0, 1), Border(Wavy, 3, 0)), 1e-6);
  for (int k = 0; k <= 20; ++k) {
    EXPECT_LT(DistanceToCurve(*boundary.curves[0], PointAt(*surface, k / 20.0, 0)), 1e-6);
    EXPECT_LT(DistanceToCurve(*boundary.curves[1], PointAt(*surface, 1, k / 20.0)), 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AnyMixOfDirections, WavyFieldFit,
    testing::Values(std::array<GR_DIR, 4>{YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD},
                    std::array<GR_DIR, 4>{YX_DIR_AGAINST, YX_DIR_FORWARD, YX_DIR_AGAINST, YX_DIR_FORWARD}));

// The fit polls while it solves the field of each direction, once the iso-curves of one direction are traced and
// before each row of pass points, each of which crosses two iso-curves along all their length: a cancel at the first,
// a middle or the last of those polls ends it there with 24 and no surface.
TEST(FourCurvesAndMesh, ACancelEndsTheFitAtThePollThatSeesIt) {
  tbx::TbmTriangleSet mesh = mhtest::MeshOf(Field(Wavy));
  const Boundary boundary = CubicBoundary(Wavy, 8, {YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD});
  SurfacePtr surface;
  const std::vector<long> polls = mhtest::PollsToCancelAt([&] { ASSERT_EQ(Fit(&mesh, boundary, surface), 0); });
  ASSERT_EQ(polls.size(), 3u);
  EXPECT_GE(polls.back(), 9) << "a poll for each row of the nine knots of u";
  for (const long poll : polls) {
    SCOPED_TRACE(poll);
    const mhtest::Host host(poll);
    EXPECT_EQ(Fit(&mesh, boundary, surface), 24);
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(host.polls(), poll + 1);
  }
}

TEST(FourCurvesAndMesh, FairingKeepsTheBoundary) {
  tbx::TbmTriangleSet mesh = mhtest::MeshOf(Field(Wavy));
  const Boundary boundary = CubicBoundary(Wavy, 8, {YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD});
  SurfacePtr unfaired;
  ASSERT_EQ(Fit(&mesh, boundary, unfaired), 0);
  const mhtest::CapturedLog log;
  _nf_surf* made = nullptr;
  ASSERT_EQ(MhFillingSurfaceCreator::CalcSurfaceFrom4CrvAndPolygon(
                Tolerances(), kDistance, kKnotTolerance, kNoSegmentLength, 0.5, &mesh, boundary.Curves().data(),
                boundary.directions.data(), &made, false, ""),
            0);
  const SurfacePtr surface(made);
  EXPECT_FALSE(log.Contains("ZarGeomUtil::FairingCubicSplineSurface"));
  EXPECT_EQ(surface->count(nurbs::kU), 11);
  EXPECT_GT(Distance(PointAt(*surface, 0.4, 0.6), PointAt(*unfaired, 0.4, 0.6)), 1e-6);
  for (int k = 0; k <= 20; ++k) {
    EXPECT_LT(DistanceToCurve(*boundary.curves[2], PointAt(*surface, k / 20.0, 1)), 1e-6);
    EXPECT_LT(DistanceToCurve(*boundary.curves[3], PointAt(*surface, 0, k / 20.0)), 1e-6);
  }
}

TEST(FourCurvesAndMesh, FourStraightSidesGiveOneSpanEachWay) {
  tbx::TbmTriangleSet mesh = mhtest::MeshOf(Field(Bump));
  Boundary boundary;
  for (int side = 0; side < 4; ++side) {
    _nw_curv* line = nullptr;
    ASSERT_EQ(gm_CreateLineNbc(Border(Bump, side, 0), Border(Bump, side, 1), &line), 0);
    boundary.curves[side].reset(line);
    boundary.directions[side] = YX_DIR_FORWARD;
  }
  SurfacePtr surface;
  ASSERT_EQ(Fit(&mesh, boundary, surface), 0);
  EXPECT_EQ(surface->count(nurbs::kU), 4);
  EXPECT_EQ(surface->count(nurbs::kV), 4);
  EXPECT_LT(Distance(PointAt(*surface, 1, 1), Vec3{kWidth, kWidth, 0}), 1e-6);
  // The bump survives the knot's removal, if lower.
  const double middle = PointAt(*surface, 0.5, 0.5).z;
  EXPECT_GT(middle, 0.2);
  EXPECT_LT(middle, 0.8 + 1e-3);
}

TEST(FourCurvesAndMesh, RefusesAMeshWithAHoleAndNoMesh) {
  const Boundary boundary = CubicBoundary(Wavy, 8, {YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD});
  tbx::TbmTriangleSet holed = mhtest::MeshOf(mhtest::Without(Field(Wavy), mhtest::Near({20, 20, 0}, 4)));
  SurfacePtr surface;
  EXPECT_EQ(Fit(&holed, boundary, surface), 2);
  EXPECT_EQ(surface, nullptr);
  EXPECT_EQ(Fit(nullptr, boundary, surface), 1);
  EXPECT_EQ(surface, nullptr);
}

}  // namespace

namespace {

std::size_t Lines(const std::string& path) {
  const std::string text = mhtest::ReadFile(path);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(FourCurvesAndMesh, WritesItsStepsOnlyWhenAsked) {
  tbx::TbmTriangleSet mesh = mhtest::MeshOf(Field(Wavy));
  const Boundary boundary = CubicBoundary(Wavy, 8, {YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD});
  const mhtest::ScratchFolder quiet, verbose;
  SurfacePtr surface;
  ASSERT_EQ(Fit(&mesh, boundary, surface), 0);
  ASSERT_EQ(Fit(&mesh, boundary, surface, verbose.path()), 0);
  EXPECT_TRUE(std::filesystem::is_empty(quiet.path()));
  EXPECT_EQ(Lines(verbose / "passpnt.txt"), 81u);
  EXPECT_EQ(Lines(verbose / "r_pnt.txt"), 99u);
  EXPECT_EQ(Lines(verbose / "cpnt.txt"), 121u);
  for (const char* name : {"nbc_0.nbc", "nbc_adjust_3.nbc", "wdmt.obj", "conatraint_u.txt", "result_v_vis.txt",
                           "u_0_(0.125000).txt", "v_6_(0.875000).txt", "nbf0.nbf"}) {
    EXPECT_TRUE(std::filesystem::exists(verbose / name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(verbose / "nbf0_fair.nbf"));
}

}  // namespace
