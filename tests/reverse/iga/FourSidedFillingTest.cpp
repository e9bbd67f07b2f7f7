#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "kernel/Tolerance.h"
#include "nurbs/Nurbs.h"
#include "nurbs/Project.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/ZarGeomUtil.h"

namespace {

using CurvePtr = std::unique_ptr<_nw_curv>;
using SurfacePtr = std::unique_ptr<_nf_surf>;

const double* Tolerances() { return kKernelTolerances.data(); }

/// A saddle over the square [0, 10]^2.
Vec3 OnSaddle(double x, double y) { return {x, y, 0.02 * (x * x - y * y) + 0.1 * x * y}; }

/// The cubic through points of a path at equal parameter steps, with `spans` spans.
CurvePtr CubicThrough(const std::function<Vec3(double)>& path, int spans) {
  std::vector<Vec3> points;
  std::vector<double> parameters;
  for (int k = 0; k <= spans; ++k) {
    parameters.push_back(static_cast<double>(k) / spans);
    points.push_back(path(parameters.back()));
  }
  Vec3 start{}, end{};
  EXPECT_EQ(gm_CalcBesselTangentsFromPassingPoints(spans + 1, points.data(), parameters.data(), start, end), 0);
  _nw_curv* curve = nullptr;
  EXPECT_EQ(ZarGeomUtil::mcCrNbCv(Tolerances(), spans + 1, points.data(), parameters.data(), start, end, &curve), 0);
  return CurvePtr(curve);
}

CurvePtr Reversed(const _nw_curv& curve) {
  _nw_curv* reversed = nullptr;
  EXPECT_EQ(nwRevNbs(&curve, &reversed), 0);
  return CurvePtr(reversed);
}

/// The four sides of the saddle patch around P0 (0, 0), P1 (10, 0), P2 (10, 10), P3 (0, 10), each running with the
/// loop when its flag is forward, else against it. `spans` per side, and a straight side 0 where asked.
struct Patch {
  std::array<CurvePtr, 4> sides;
  std::array<GR_DIR, 4> directions{};

  Patch(const std::array<GR_DIR, 4>& given, const std::array<int, 4>& spans, bool straightSide0 = false)
      : directions(given) {
    const std::array<std::function<Vec3(double)>, 4> paths = {
        [](double t) { return OnSaddle(10 * t, 0); }, [](double t) { return OnSaddle(10, 10 * t); },
        [](double t) { return OnSaddle(10 - 10 * t, 10); }, [](double t) { return OnSaddle(0, 10 - 10 * t); }};
    for (int i = 0; i < 4; ++i) {
      CurvePtr withLoop = i == 0 && straightSide0 ? std::make_unique<_nw_curv>(nurbs::Line(paths[0](0), paths[0](1)))
                                                  : CubicThrough(paths[i], spans[i]);
      sides[i] = directions[i] == YX_DIR_FORWARD ? std::move(withLoop) : Reversed(*withLoop);
    }
  }
  std::array<_nw_curv*, 4> Sides() const { return {sides[0].get(), sides[1].get(), sides[2].get(), sides[3].get()}; }
};

/// The largest distance of the surface's boundary `v = fixed` (or `u = fixed`) from the curve.
double BoundaryDeviation(const _nf_surf& surface, bool alongU, double fixed, const _nw_curv& curve) {
  double worst = 0;
  for (int k = 0; k <= 40; ++k) {
    const double t = k / 40.0;
    const Vec3 point = surface.PointAt(alongU ? Vec2{t, fixed} : Vec2{fixed, t});
    worst = std::max(worst, Distance(point, nurbs::Project(curve, point).point));
  }
  return worst;
}

struct FillCase {
  const char* name;
  std::array<GR_DIR, 4> directions;
  std::array<int, 4> spans;
  bool straightSide0;
};

void PrintTo(const FillCase& fill, std::ostream* out) { *out << fill.name; }

class FourSidedFilling : public testing::TestWithParam<FillCase> {};

TEST_P(FourSidedFilling, BoundsTheSurfaceByTheFourCurvesWithTheCornersInPlace) {
  const FillCase& fill = GetParam();
  const Patch patch(fill.directions, fill.spans, fill.straightSide0);
  _nf_surf* raw = nullptr;
  ASSERT_EQ(mhns::g_CreateFourSidedFillingSurface(Tolerances(), patch.Sides().data(), fill.directions.data(), &raw), 0);
  const SurfacePtr surface(raw);

  // Whatever the flags, P0 is at (0, 0), P1 at (1, 0), P2 at (1, 1) and P3 at (0, 1).
  EXPECT_LT(Distance(surface->PointAt({0, 0}), OnSaddle(0, 0)), 1e-9);
  EXPECT_LT(Distance(surface->PointAt({1, 0}), OnSaddle(10, 0)), 1e-9);
  EXPECT_LT(Distance(surface->PointAt({1, 1}), OnSaddle(10, 10)), 1e-9);
  EXPECT_LT(Distance(surface->PointAt({0, 1}), OnSaddle(0, 10)), 1e-9);

  // Curve 0 is v = 0, curve 2 is v = 1, curve 3 is u = 0 and curve 1 is u = 1.
  EXPECT_LT(BoundaryDeviation(*surface, true, 0, *patch.sides[0]), 1e-6);
  EXPECT_LT(BoundaryDeviation(*surface, true, 1, *patch.sides[2]), 1e-6);
  EXPECT_LT(BoundaryDeviation(*surface, false, 0, *patch.sides[3]), 1e-6);
  EXPECT_LT(BoundaryDeviation(*surface, false, 1, *patch.sides[1]), 1e-6);

  int orderU = 0, orderV = 0, countU = 0, countV = 0;
  ASSERT_EQ(nfGetInt(surface.get(), &orderU, &orderV, &countU, &countV), 0);
  EXPECT_EQ(orderU, 4);
  EXPECT_EQ(orderV, 4);
}

constexpr GR_DIR kF = YX_DIR_FORWARD;
constexpr GR_DIR kA = YX_DIR_AGAINST;

INSTANTIATE_TEST_SUITE_P(Cases, FourSidedFilling,
                         testing::Values(FillCase{"AllWithTheLoop", {kF, kF, kF, kF}, {4, 4, 4, 4}, false},
                                         FillCase{"AllAgainstTheLoop", {kA, kA, kA, kA}, {4, 4, 4, 4}, false},
                                         FillCase{"Mixed", {kF, kA, kA, kF}, {4, 4, 4, 4}, false},
                                         FillCase{"OppositeSidesWithOtherSpans", {kF, kF, kF, kF}, {3, 5, 6, 2}, false},
                                         FillCase{"StraightLineOfOrderTwo", {kF, kF, kF, kF}, {4, 4, 4, 4}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FourSidedFillingFailure, LeavesTheOutputAloneWithoutAFourthCurve) {
  Patch patch({kF, kF, kF, kF}, {4, 4, 4, 4});
  std::array<_nw_curv*, 4> sides = patch.Sides();
  sides[3] = nullptr;
  _nf_surf* surface = nullptr;
  EXPECT_EQ(mhns::g_CreateFourSidedFillingSurface(Tolerances(), sides.data(), patch.directions.data(), &surface), 1);
  EXPECT_EQ(surface, nullptr);
}

}  // namespace
