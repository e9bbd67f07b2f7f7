#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "FillingFixtures.h"
#include "reverse/MhFillingSurfaceCreator.h"
#include "reverse/filling/ScanSurface.h"
#include "support/Environment.h"
#include "support/Meshes.h"
#include "support/Shapes.h"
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

/// The circular arc of a path, as one cubic span: the path's points at 0, 1/2 and 1 give the circle, and the inner
/// control points lie along its tangents at the ends by 4/3 tan(a/4) of its radius, a the angle of the arc.
CurvePtr ArcOfOneSpan(const std::function<Vec3(double)>& path) {
  const Vec3 a = path(0.0), b = path(0.5), c = path(1.0);
  const Vec3 ab = b - a, ac = c - a, normal = Cross(ab, ac);
  const Vec3 centre =
      a + (Dot(ac, ac) * Cross(normal, ab) + Dot(ab, ab) * Cross(ac, normal)) / (2.0 * Dot(normal, normal));
  const double radius = Distance(a, centre), angle = Angle(a - centre, c - centre);
  const double reach = 4.0 / 3.0 * std::tan(angle / 4.0) * radius;
  const Vec3 axis = Normalized(normal);
  const Vec3 startTangent = Normalized(Cross(axis, a - centre)), endTangent = Normalized(Cross(axis, c - centre));
  const std::array<Vec3, 4> points = {a, a + reach * startTangent, c - reach * endTangent, c};
  std::vector<double> net;
  for (const Vec3& point : points) net.insert(net.end(), {point.x, point.y, point.z, 1.0});
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  _nw_curv* curve = nullptr;
  nwStNURB(4, 4, net.data(), knots, &curve);
  return CurvePtr(curve);
}

/// The patch of +-20 degrees about the x axis. The loop runs A B C D, counter-clockwise seen from outside.
struct SpherePatch {
  std::array<Vec3, 4> corners = {OnSphere(-kHalfAngle, -kHalfAngle), OnSphere(kHalfAngle, -kHalfAngle),
                                 OnSphere(kHalfAngle, kHalfAngle), OnSphere(-kHalfAngle, kHalfAngle)};
  std::array<CurvePtr, 4> sides, normals;  // as given, with or against the loop
  std::array<GR_DIR, 4> directions{};

  explicit SpherePatch(const std::array<GR_DIR, 4>& given, int spans = kSpans) : directions(given) {
    const auto lerp = [](double from, double to, double t) { return from + t * (to - from); };
    const double h = kHalfAngle;
    const std::array<std::function<Vec3(double)>, 4> paths = {
        [&](double t) { return OnSphere(lerp(-h, h, t), -h); }, [&](double t) { return OnSphere(h, lerp(-h, h, t)); },
        [&](double t) { return OnSphere(lerp(h, -h, t), h); }, [&](double t) { return OnSphere(-h, lerp(h, -h, t)); }};
    for (int i = 0; i < 4; ++i) {
      CurvePtr withLoop = spans == 1 ? ArcOfOneSpan(paths[i]) : CubicThrough(paths[i], spans);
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

/// The two principal radii of the surface at (u, v), from its normal a small step along u and along v.
std::array<double, 2> PrincipalRadii(const _nf_surf& surface, double u, double v) {
  constexpr double kStep = 1e-5;
  Vec3 point, du, dv;
  yx_sfvect(Tolerances(), 3, u, v, &surface, point, du, dv);
  const Vec3 normal = NormalAt(surface, u, v);
  const Vec3 turnU = (NormalAt(surface, u + kStep, v) - normal) / kStep;
  const Vec3 turnV = (NormalAt(surface, u, v + kStep) - normal) / kStep;
  const double e = Dot(du, du), f = Dot(du, dv), g = Dot(dv, dv);
  const double l = -Dot(turnU, du), m = -0.5 * (Dot(turnU, dv) + Dot(turnV, du)), n = -Dot(turnV, dv);
  const double gauss = (l * n - m * m) / (e * g - f * f), mean = (e * n - 2 * f * m + g * l) / (2 * (e * g - f * f));
  const double spread = std::sqrt(std::max(0.0, mean * mean - gauss));
  return {1.0 / std::fabs(mean + spread), 1.0 / std::fabs(mean - spread)};
}

TEST(SpherePatchFilling, SidesOfOneSpanStillGiveTheSphereItsRadiusInsideWhereTheReferenceFollowsTheScan) {
  // Pulled at one inner breakpoint only, its middle, the inside of such a patch bends like a parabola across it.
  const SpherePatch patch({YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD}, 1);
  tbx::TbmTriangleSet mesh = mhtest::MeshOf(mhtest::Sphere(kRadius, 5));
  const mhns::filling::ScanFollowingSurface scan(&mesh, 1.5);
  const Sphere sphere(kRadius);
  const std::array<_nw_curv*, 4> none = {nullptr, nullptr, nullptr, nullptr};
  const bool flags[4] = {true, true, true, true};
  // An exact sphere as reference stands for one that only holds at its constraints: the middle alone is pulled.
  for (const MhImplicitSurface* reference : std::array<const MhImplicitSurface*, 2>{&scan, &sphere}) {
    _nf_surf* made = nullptr;
    ASSERT_EQ(MhFillingSurfaceCreator::CalcSurface4Side(patch.Sides().data(), none.data(), patch.directions.data(),
                                                        flags, reference, &made),
              0);
    const SurfacePtr surface(made);
    double worst = 0, farthest = 0;
    for (int i = 1; i < 10; ++i) {
      for (int j = 1; j < 10; ++j) {
        const double u = i / 10.0, v = j / 10.0;
        for (const double radius : PrincipalRadii(*surface, u, v)) {
          worst = std::max(worst, std::fabs(radius / kRadius - 1));
        }
        farthest = std::max(farthest, std::fabs(sphere.ValueAt(PointAt(*surface, u, v))));
      }
    }
    std::printf("largest error of a principal radius inside: %.4f, largest distance from the sphere: %.2g\n", worst,
                farthest);
    if (reference == &scan) {
      EXPECT_EQ(InnerBreaks(*surface, 0).size(), 11u);
      EXPECT_LT(worst, 0.01);
      EXPECT_LT(farthest, 1e-3);
    } else {
      EXPECT_EQ(InnerBreaks(*surface, 0).size(), 1u);
      EXPECT_GT(worst, 0.05);
    }
  }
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

namespace {

/// A sphere's scan whose points stray along its normals by a normal scatter of `deviation`.
tbx::TbmTriangleSet NoisySphereScan(double deviation) {
  mhtest::Shape shape = mhtest::Sphere(kRadius, 5);
  mhtest::Random random(7);
  for (Vec3& point : shape.points) point = point + random.Normal(deviation) * Normalized(point);
  return mhtest::MeshOf(shape);
}

TEST(SpherePatchFilling, MeetsTheNormalsOverANoisyScanWhereItStraysFromItByNoMoreThanTheScanItself) {
  // Knot patches of some 0.15 across, where the scan strays by 0.08: the tangent fit strays from what a local fit of
  // the scan reads by more than half a patch somewhere, though no farther from the sphere than the scan does.
  constexpr double kDeviation = 0.08;
  const SpherePatch patch({YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD}, 48);
  tbx::TbmTriangleSet mesh = NoisySphereScan(kDeviation);
  const Sphere sphere(kRadius);
  const bool flags[4] = {true, true, true, true};
  for (const double scanError : {0.0, kDeviation}) {
    const mhns::filling::ScanFollowingSurface scan(&mesh, 1.5, {}, scanError);
    const mhtest::CapturedLog log;
    _nf_surf* made = nullptr;
    ASSERT_EQ(MhFillingSurfaceCreator::CalcSurface4Side(patch.Sides().data(), patch.Normals().data(),
                                                        patch.directions.data(), flags, &scan, &made),
              0);
    const SurfacePtr surface(made);
    double farthest = 0;
    for (int i = 0; i <= 20; ++i) {
      for (int j = 0; j <= 20; ++j) {
        farthest = std::max(farthest, std::fabs(sphere.ValueAt(PointAt(*surface, i / 20.0, j / 20.0))));
      }
    }
    const double crossing = LargestCrossingCosine(*surface);
    std::printf("scan error %.2f: largest |cos| across a side %.4f, farthest from the sphere %.4f\n", scanError,
                crossing, farthest);
    EXPECT_FALSE(log.Contains("  bad 4-sided vertex-blend surface, recovering (projection)..."));
    EXPECT_LT(farthest, 2 * kDeviation);
    if (scanError == 0.0) {
      EXPECT_TRUE(log.Contains("  bad 4-sided vertex-blend surface, recovering (g1)..."));
      EXPECT_GT(crossing, 0.02);
    } else {
      EXPECT_FALSE(log.Contains("  bad 4-sided vertex-blend surface, recovering (g1)..."));
      EXPECT_LT(crossing, 0.01);
    }
  }
}

}  // namespace
