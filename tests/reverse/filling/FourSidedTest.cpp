#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "FillingFixtures.h"
#include "reverse/MhFillingSurfaceCreator.h"
#include "support/Environment.h"
#include "vector/Angle.h"

namespace {

using namespace filltest;

constexpr double kRadius = 10.0;
constexpr double kHalfAngle = 20.0;  // degrees, in longitude and in latitude
constexpr int kSpans = 4;

/// The point of the sphere at a longitude and a latitude in degrees.
Vec3 OnSphere(double longitude, double latitude) {
  const double theta = ToRadians(longitude), phi = ToRadians(latitude);
  return kRadius * Vec3{std::cos(phi) * std::cos(theta), std::cos(phi) * std::sin(theta), std::sin(phi)};
}

/// The patch of +-20 degrees about the x axis. The loop runs A B C D, counter-clockwise seen from outside.
struct SpherePatch {
  std::array<Vec3, 4> corners = {OnSphere(-kHalfAngle, -kHalfAngle), OnSphere(kHalfAngle, -kHalfAngle),
                                 OnSphere(kHalfAngle, kHalfAngle), OnSphere(-kHalfAngle, kHalfAngle)};
  std::array<CurvePtr, 4> sides, normals;  // as given, with or against the loop
  std::array<GR_DIR, 4> directions{};

  explicit SpherePatch(const std::array<GR_DIR, 4>& given) : directions(given) {
    const auto lerp = [](double from, double to, double t) { return from + t * (to - from); };
    const double h = kHalfAngle;
    const std::array<std::function<Vec3(double)>, 4> paths = {
        [&](double t) { return OnSphere(lerp(-h, h, t), -h); }, [&](double t) { return OnSphere(h, lerp(-h, h, t)); },
        [&](double t) { return OnSphere(lerp(h, -h, t), h); }, [&](double t) { return OnSphere(-h, lerp(h, -h, t)); }};
    for (int i = 0; i < 4; ++i) {
      CurvePtr withLoop = CubicThrough(paths[i], kSpans);
      sides[i] = directions[i] == YX_DIR_FORWARD ? std::move(withLoop) : Reversed(*withLoop);
      // The radial direction of each point of the side, at the side's own parameter.
      normals[i] = Scaled(*sides[i], 1.0 / kRadius);
    }
  }
  std::array<_nw_curv*, 4> Sides() const { return {sides[0].get(), sides[1].get(), sides[2].get(), sides[3].get()}; }
  std::array<_nw_curv*, 4> Normals() const {
    return {normals[0].get(), normals[1].get(), normals[2].get(), normals[3].get()};
  }
};

/// Each boundary of the unit square: the point at t along it, and the parameter step across it, inwards.
struct SquareSide {
  int loopSide;
  std::function<std::array<double, 2>(double)> at;
};
const std::array<SquareSide, 4> kSquareSides = {SquareSide{0,
                                                           [](double t) {
                                                             return std::array<double, 2>{t, 0.0};
                                                           }},
                                                SquareSide{1,
                                                           [](double t) {
                                                             return std::array<double, 2>{1.0, t};
                                                           }},
                                                SquareSide{2,
                                                           [](double t) {
                                                             return std::array<double, 2>{t, 1.0};
                                                           }},
                                                SquareSide{3, [](double t) {
                                                             return std::array<double, 2>{0.0, t};
                                                           }}};

/// The largest angle, in degrees, between the surface's normal and the sphere's along the whole boundary.
double LargestBoundaryAngle(const _nf_surf& surface) {
  double largest = 0;
  for (const SquareSide& side : kSquareSides) {
    for (int k = 0; k <= 400; ++k) {
      const auto [u, v] = side.at(k / 400.0);
      largest = std::max(largest, ToDegrees(Angle(NormalAt(surface, u, v), PointAt(surface, u, v))));
    }
  }
  return largest;
}

/// The largest |cos| between the derivative across a boundary and the sphere's normal, at the inner breakpoints of
/// that boundary.
double LargestCrossingCosine(const _nf_surf& surface) {
  double largest = 0;
  for (int direction = 0; direction < 2; ++direction) {
    for (const double t : InnerBreaks(surface, direction)) {
      for (const double across : {0.0, 1.0}) {
        const double u = direction == 0 ? t : across, v = direction == 0 ? across : t;
        Vec3 point, du, dv;
        yx_sfvect(Tolerances(), 3, u, v, &surface, point, du, dv);
        const Vec3 crossing = direction == 0 ? dv : du;
        largest = std::max(largest, std::fabs(Dot(Normalized(crossing), Normalized(point))));
      }
    }
  }
  return largest;
}

class SpherePatchFilling : public testing::TestWithParam<std::array<GR_DIR, 4>> {};

TEST_P(SpherePatchFilling, LiesOnItsCurvesWithItsCornersInPlaceAndMeetsTheNormalsAtTheBreakpoints) {
  const SpherePatch patch(GetParam());
  const Sphere sphere(kRadius);
  const bool flags[4] = {true, true, true, true};
  _nf_surf* made = nullptr;
  ASSERT_EQ(MhFillingSurfaceCreator::CalcSurface4Side(patch.Sides().data(), patch.Normals().data(),
                                                      patch.directions.data(), flags, &sphere, &made),
            0);
  const SurfacePtr surface(made);

  const std::array<std::array<double, 2>, 4> cornerParameters = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  for (int c = 0; c < 4; ++c) {
    EXPECT_LT(Distance(PointAt(*surface, cornerParameters[c][0], cornerParameters[c][1]), patch.corners[c]), 1e-9)
        << "corner " << c;
  }
  double offCurve = 0;
  for (const SquareSide& side : kSquareSides) {
    for (int k = 0; k <= 100; ++k) {
      const auto [u, v] = side.at(k / 100.0);
      offCurve = std::max(offCurve, DistanceToCurve(*patch.sides[side.loopSide], PointAt(*surface, u, v)));
    }
  }
  EXPECT_LT(offCurve, 1e-6);
  EXPECT_FALSE(InnerBreaks(*surface, 0).empty());
  EXPECT_LT(LargestCrossingCosine(*surface), 1e-9);

  const double largestAngle = LargestBoundaryAngle(*surface);
  EXPECT_LT(largestAngle, 0.5);
  RecordProperty("largest_boundary_angle_degrees", std::to_string(largestAngle));
  std::printf("largest angle between the normals along the boundary: %.4f degrees\n", largestAngle);
}

INSTANTIATE_TEST_SUITE_P(
    AnyMixOfDirections, SpherePatchFilling,
    testing::Values(std::array<GR_DIR, 4>{YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD},
                    std::array<GR_DIR, 4>{YX_DIR_AGAINST, YX_DIR_AGAINST, YX_DIR_AGAINST, YX_DIR_AGAINST},
                    std::array<GR_DIR, 4>{YX_DIR_FORWARD, YX_DIR_AGAINST, YX_DIR_FORWARD, YX_DIR_AGAINST},
                    std::array<GR_DIR, 4>{YX_DIR_AGAINST, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_AGAINST}));

TEST(SpherePatchFilling, WithoutNormalCurvesPullsTheInnerBreakpointsOntoTheReference) {
  const SpherePatch patch({YX_DIR_FORWARD, YX_DIR_AGAINST, YX_DIR_FORWARD, YX_DIR_FORWARD});
  const Sphere sphere(kRadius);
  const std::array<_nw_curv*, 4> noNormals = {patch.normals[0].get(), nullptr, patch.normals[2].get(),
                                              patch.normals[3].get()};
  const bool flags[4] = {true, true, true, true};
  const mhtest::CapturedLog log;
  _nf_surf* made = nullptr;
  ASSERT_EQ(MhFillingSurfaceCreator::CalcSurface4Side(patch.Sides().data(), noNormals.data(), patch.directions.data(),
                                                      flags, &sphere, &made),
            0);
  const SurfacePtr surface(made);
  EXPECT_TRUE(log.Contains("NCur is not set"));
  double largest = 0;
  const std::vector<double> breaksU = InnerBreaks(*surface, 0), breaksV = InnerBreaks(*surface, 1);
  ASSERT_EQ(breaksU.size(), kSpans - 1);
  for (const double u : breaksU) {
    for (const double v : breaksV) largest = std::max(largest, std::fabs(sphere.ValueAt(PointAt(*surface, u, v))));
  }
  EXPECT_LT(largest, 1e-5);
  std::printf("largest distance of an inner breakpoint from the sphere: %.3g\n", largest);
  // Without the pull the middle of the Coons patch lies inside the sphere by far more.
  EXPECT_LT(std::fabs(sphere.ValueAt(PointAt(*surface, 0.5, 0.5))), 1e-5);
}

TEST(SpherePatchFilling, WithNeitherReferenceNorNormalsIsThePlainPatchOfTheCurves) {
  const SpherePatch patch({YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD});
  const std::array<_nw_curv*, 4> none = {nullptr, nullptr, nullptr, nullptr};
  const bool flags[4] = {false, false, false, false};
  const mhtest::CapturedLog log;
  _nf_surf* made = nullptr;
  ASSERT_EQ(MhFillingSurfaceCreator::CalcSurface4Side(patch.Sides().data(), none.data(), patch.directions.data(), flags,
                                                      nullptr, &made),
            0);
  const SurfacePtr surface(made);
  EXPECT_TRUE(log.Contains("  Not use pS (4side)"));
  EXPECT_TRUE(log.Contains("NCur is not set"));
  // The patch lies inside the sphere, short of it by about the sag of the arcs.
  const double depth = -Sphere(kRadius).ValueAt(PointAt(*surface, 0.5, 0.5));
  EXPECT_GT(depth, 0.01);
  EXPECT_LT(depth, 0.1);
}

}  // namespace

namespace {

/// The plane x = 20, far beyond the patch.
class FarPlane : public MhImplicitSurface {
 public:
  double eval(double x, double, double) const override { return x - 20.0; }
};

TEST(SpherePatchFilling, DropsAStageThatStraysFromTheReference) {
  const SpherePatch patch({YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD});
  const FarPlane plane;
  const bool flags[4] = {true, true, true, true};
  const mhtest::CapturedLog log;
  _nf_surf* made = nullptr;
  ASSERT_EQ(MhFillingSurfaceCreator::CalcSurface4Side(patch.Sides().data(), patch.Normals().data(),
                                                      patch.directions.data(), flags, &plane, &made),
            0);
  const SurfacePtr surface(made);
  // The pull onto the plane is dropped, and so is the tangent fit, which is judged against the plane too.
  EXPECT_TRUE(log.Contains("  bad 4-sided vertex-blend surface, recovering (projection)..."));
  EXPECT_TRUE(log.Contains("  bad 4-sided vertex-blend surface, recovering (g1)..."));
  const double depth = -Sphere(kRadius).ValueAt(PointAt(*surface, 0.5, 0.5));
  EXPECT_GT(depth, 0.01);
  EXPECT_LT(depth, 0.1);
}

}  // namespace
