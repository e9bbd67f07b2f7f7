#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "reverse/filling/ScanSurface.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

namespace {

using mhns::filling::ScanFollowingSurface;

/// The two principal radii of the zero set of `surface` at a point on it, from its gradient and its Hessian by
/// central differences.
std::array<double, 2> PrincipalRadii(const MhImplicitSurface& surface, const Vec3& at) {
  constexpr double kStep = 1e-3;
  const auto f = [&](const Vec3& offset) { return surface.eval(at.x + offset.x, at.y + offset.y, at.z + offset.z); };
  const std::array<Vec3, 3> axes = {Vec3{kStep, 0, 0}, Vec3{0, kStep, 0}, Vec3{0, 0, kStep}};
  Vec3 gradient;
  double hessian[3][3];
  for (int a = 0; a < 3; ++a) {
    gradient[a] = (f(axes[a]) - f(-1.0 * axes[a])) / (2 * kStep);
    for (int b = 0; b < 3; ++b) {
      hessian[a][b] =
          (f(axes[a] + axes[b]) - f(axes[a] - axes[b]) - f(axes[b] - axes[a]) + f(-1.0 * (axes[a] + axes[b]))) /
          (4 * kStep * kStep);
    }
  }
  const double length = Length(gradient);
  const Vec3 normal = gradient / length;
  const Vec3 first = Normalized(Cross(normal, std::fabs(normal.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0}));
  const Vec3 second = Cross(normal, first);
  const auto form = [&](const Vec3& p, const Vec3& q) {
    double sum = 0;
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) sum += p[a] * hessian[a][b] * q[b];
    }
    return sum / length;
  };
  const double a = form(first, first), b = form(first, second), c = form(second, second);
  const double mean = 0.5 * (a + c), spread = std::sqrt(0.25 * (a - c) * (a - c) + b * b);
  return {1.0 / std::fabs(mean + spread), 1.0 / std::fabs(mean - spread)};
}

struct ScanCase {
  std::string name;
  mhtest::Shape shape;
  double reach;
  /// A point of the true surface, its outward normal and its two principal radii, at two parameters in [0, 1).
  std::function<void(double, double, Vec3&, Vec3&, std::array<double, 2>&)> truth;
};

std::vector<ScanCase> Cases() {
  constexpr double kPi = std::numbers::pi;
  const auto sphere = [](double s, double t, Vec3& point, Vec3& normal, std::array<double, 2>& radii) {
    const double theta = 2 * kPi * s, phi = kPi * (t - 0.5) * 0.9;
    normal = {std::cos(phi) * std::cos(theta), std::cos(phi) * std::sin(theta), std::sin(phi)};
    point = 8.0 * normal;
    radii = {8.0, 8.0};
  };
  const auto torus = [](double s, double t, Vec3& point, Vec3& normal, std::array<double, 2>& radii) {
    const double around = 2 * kPi * s, across = 2 * kPi * t;
    const Vec3 axis{std::cos(around), std::sin(around), 0};
    normal = std::cos(across) * axis + Vec3{0, 0, std::sin(across)};
    point = 12.0 * axis + 4.0 * normal;
    const double other = (12.0 + 4.0 * std::cos(across)) / std::cos(across);
    radii = {4.0, std::fabs(other)};
  };
  return {{"sphere", mhtest::Sphere(8.0, 5), 1.2, sphere}, {"torus", mhtest::Torus(12.0, 4.0, 160, 64), 2.0, torus}};
}

class ScanFollowing : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanFollowing, KeepsToTheScannedSurfaceAndItsCurvature) {
  const ScanCase& scan = GetParam();
  tbx::TbmTriangleSet mesh = mhtest::MeshOf(scan.shape);
  const ScanFollowingSurface surface(&mesh, scan.reach);
  ASSERT_GT(surface.VertexCount(), 1000u);
  double farthest = 0, worstRadius = 0, worstProjection = 0;  // the curvature's error as a share of the larger
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 7; ++j) {
      Vec3 point, normal;
      std::array<double, 2> radii;
      scan.truth((i + 0.37) / 7, (j + 0.61) / 7, point, normal, radii);
      farthest = std::max(farthest, std::fabs(surface.eval(point.x, point.y, point.z)));
      // Each curvature against the larger one: far round a torus's tube its other curvature is all but none.
      std::array<double, 2> seen = PrincipalRadii(surface, point);
      std::sort(seen.begin(), seen.end());
      std::sort(radii.begin(), radii.end());
      for (int k = 0; k < 2; ++k) {
        worstRadius = std::max(worstRadius, std::fabs(1 / seen[k] - 1 / radii[k]) * radii[0]);
      }
      // From off the surface the projection comes back onto it.
      for (const double off : {-0.5, 0.5}) {
        const Vec3 start = point + off * normal;
        _fw_vec projected;
        ASSERT_EQ(surface.project(1e-12, 1e-9, start, &projected), 0);
        worstProjection = std::max(worstProjection, Distance(projected, point));
      }
    }
  }
  std::printf("%s: farthest %.2g, worst curvature %.4f of the larger, worst projection %.2g\n", scan.name.c_str(),
              farthest, worstRadius, worstProjection);
  EXPECT_LT(farthest, 2e-3);
  EXPECT_LT(worstRadius, 0.01);
  EXPECT_LT(worstProjection, 2e-3);
}

INSTANTIATE_TEST_SUITE_P(SphereAndTorus, ScanFollowing, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

/// The corner of a box of half width 10 whose edges are rounded with radius 5, as a blend's mesh: the sphere about
/// (10, 10, 10) and each fillet's cylinder `band` beyond the plane across its axis, with heights scaled by `stretch`,
/// and the loop's sides across the three fillets' ends; `hollow` turns the normals towards the centre, as at the inner
/// corner of a pocket.
struct CornerCase {
  std::string name;
  double noise;
  double stretch;
  bool rounded;
  bool hollow = false;
};

constexpr double kCore = 10.0, kRadius = 5.0, kBand = 2.0;

mhtest::Shape CornerMesh(const CornerCase& corner) {
  const Vec3 centre{kCore, kCore, kCore};
  mhtest::Shape box = mhtest::Welded(mhtest::Mapped(mhtest::Box({1, 1, 1}, 60), [&](const Vec3& p) {
    const Vec3 scaled = (kCore + kRadius) * (2.0 * p - Vec3{1, 1, 1});
    const Vec3 core{std::clamp(scaled.x, -kCore, kCore), std::clamp(scaled.y, -kCore, kCore),
                    std::clamp(scaled.z, -kCore, kCore)};
    const Vec3 rounded = core + kRadius * Normalized(scaled - core);
    return Vec3{rounded.x, rounded.y, centre.z + corner.stretch * (rounded.z - centre.z)};
  }));
  // Off the corner: behind more than one of the planes across the axes, or farther than the band behind one.
  box = mhtest::Without(box, [&](const Vec3& at) {
    const Vec3 offset = at - centre;
    int behind = 0;
    for (int k = 0; k < 3; ++k) {
      if (offset[k] < -kBand) return true;
      behind += offset[k] < 0;
    }
    return behind > 1;
  });
  if (corner.hollow) box = mhtest::Flipped(box);
  return corner.noise > 0 ? mhtest::Noisy(box, corner.noise) : box;
}

std::vector<std::vector<Vec3>> CornerSides(const CornerCase& corner) {
  std::vector<std::vector<Vec3>> sides(3);
  for (int axis = 0; axis < 3; ++axis) {
    for (int k = 0; k <= 16; ++k) {
      const double angle = std::numbers::pi / 2 * k / 16;
      Vec3 point{kCore, kCore, kCore};
      point[axis] -= kBand;
      point[(axis + 1) % 3] += kRadius * std::cos(angle);
      point[(axis + 2) % 3] += kRadius * std::sin(angle);
      point.z = kCore + corner.stretch * (point.z - kCore);
      sides[axis].push_back(point);
    }
  }
  return sides;
}

class RoundedCorner : public testing::TestWithParam<CornerCase> {};

TEST_P(RoundedCorner, IsTheSphereAndTheCylindersWhereTheScanLiesOnThem) {
  const CornerCase& corner = GetParam();
  tbx::TbmTriangleSet mesh = mhtest::MeshOf(CornerMesh(corner));
  const ScanFollowingSurface surface(&mesh, 2.0, CornerSides(corner));
  ASSERT_GT(surface.VertexCount(), 300u);
  ASSERT_EQ(surface.IsRoundedCorner(), corner.rounded);
  if (!corner.rounded) {
    // It follows the scan instead: on the stretched sphere, through its vertices.
    EXPECT_LT(std::fabs(surface.eval(kCore + 3, kCore + 3, kCore + corner.stretch * std::sqrt(7.0))), 5e-3);
    return;
  }
  EXPECT_LT(Distance(surface.CornerCentre(), Vec3{kCore, kCore, kCore}), 0.01 * kRadius);
  EXPECT_NEAR(surface.CornerRadius(), kRadius, 0.005 * kRadius);
  // On the sphere both radii are the sphere's, on a fillet's end one is, the other without end; the value falls
  // along the scan's normals.
  const double outwards = corner.hollow ? -1.0 : 1.0;
  double worst = 0;
  for (int i = 0; i < 5; ++i) {
    const double around = std::numbers::pi / 2 * (i + 0.5) / 5;
    for (int j = 0; j < 5; ++j) {
      const double up = std::numbers::pi / 2 * (j + 0.5) / 5;
      const Vec3 normal{std::cos(around) * std::cos(up), std::sin(around) * std::cos(up), std::sin(up)};
      const Vec3 onSphere = Vec3{kCore, kCore, kCore} + kRadius * normal;
      const Vec3 onFillet =
          Vec3{kCore - kBand / 2, kCore + kRadius * std::cos(around), kCore + kRadius * std::sin(around)};
      for (const Vec3& point : {onSphere, onFillet}) {
        EXPECT_LT(outwards * surface.eval(point.x + 0.1 * normal.x, point.y + 0.1 * normal.y, point.z + 0.1 * normal.z),
                  0.0);
      }
      std::array<double, 2> seen = PrincipalRadii(surface, onSphere);
      for (const double radius : seen) worst = std::max(worst, std::fabs(radius / kRadius - 1));
      seen = PrincipalRadii(surface, onFillet);
      std::sort(seen.begin(), seen.end());
      worst = std::max(worst, std::fabs(seen[0] / kRadius - 1));
      EXPECT_GT(seen[1], 100 * kRadius);
    }
  }
  EXPECT_LT(worst, corner.noise > 0 ? 0.01 : 0.002);
}

INSTANTIATE_TEST_SUITE_P(CleanNoisyHollowAndStretched, RoundedCorner,
                         testing::Values(CornerCase{"clean", 0.0, 1.0, true}, CornerCase{"noisy", 0.05, 1.0, true},
                                         CornerCase{"hollow", 0.0, 1.0, true, true},
                                         CornerCase{"stretched", 0.0, 1.25, false}),
                         [](const testing::TestParamInfo<CornerCase>& info) { return info.param.name; });

/// The corner of a plate whose vertical edge is rounded with radius 10 and whose top edges with radius 2: the torus of
/// tube 2 about the ring of radius 8 round the z axis, and each top fillet's cylinder `kRingBand` beyond the plane
/// across its axis; the loop's sides across the two fillets' ends, along the wall and along the top.
constexpr double kRing = 8.0, kTube = 2.0, kRingBand = 2.0;

/// The fillets' axes run on from the ring's ends at (8, 0, 0) along -y and (0, 8, 0) along -x.
Vec3 RingCornerPoint(double along, double turn) {
  const double arc = kRing * std::numbers::pi / 2;
  Vec3 spine, out;
  if (along < kRingBand) {
    spine = Vec3{kRing, along - kRingBand, 0}, out = Vec3{1, 0, 0};
  } else if (along < kRingBand + arc) {
    const double angle = (along - kRingBand) / kRing;
    out = Vec3{std::cos(angle), std::sin(angle), 0}, spine = kRing * out;
  } else {
    spine = Vec3{kRingBand + arc - along, kRing, 0}, out = Vec3{0, 1, 0};
  }
  return spine + kTube * (std::cos(turn) * out + std::sin(turn) * Vec3{0, 0, 1});
}

mhtest::Shape RingCornerMesh(double noise) {
  constexpr int kAlong = 80, kAcross = 14;
  const double length = 2 * kRingBand + kRing * std::numbers::pi / 2;
  const mhtest::Shape corner = mhtest::Mapped(mhtest::Grid(kAlong, kAcross), [&](const Vec3& p) {
    return RingCornerPoint(length * p.x / kAlong, std::numbers::pi / 2 * p.y / kAcross);
  });
  return noise > 0 ? mhtest::Noisy(corner, noise) : corner;
}

std::vector<std::vector<Vec3>> RingCornerSides() {
  const double length = 2 * kRingBand + kRing * std::numbers::pi / 2;
  std::vector<std::vector<Vec3>> sides(4);
  for (int k = 0; k <= 16; ++k) {
    const double turn = std::numbers::pi / 2 * k / 16;
    sides[0].push_back(RingCornerPoint(0.0, turn));
    sides[2].push_back(RingCornerPoint(length, turn));
  }
  for (int k = 0; k <= 64; ++k) {
    sides[1].push_back(RingCornerPoint(length * k / 64, std::numbers::pi / 2));
    sides[3].push_back(RingCornerPoint(length * k / 64, 0.0));
  }
  return sides;
}

TEST(RoundedCorner, IsTheTorusOnANoisyScanWhereFilletsMeetARoundOfAnotherRadius) {
  // Noise of a fortieth of the tube's radius, the share of 04-holed-plate's corners at --noise 0.0005.
  constexpr double kNoise = 0.05;
  tbx::TbmTriangleSet mesh = mhtest::MeshOf(RingCornerMesh(kNoise));
  const ScanFollowingSurface followed(&mesh, 1.0, RingCornerSides());
  EXPECT_FALSE(followed.IsRoundedCorner());
  const ScanFollowingSurface surface(&mesh, 1.0, RingCornerSides(), kNoise);
  ASSERT_TRUE(surface.IsRoundedCorner());
  EXPECT_NEAR(surface.CornerRadius(), kTube, 0.01 * kTube);
  // On the torus one radius is the tube's, on a fillet's end one is, the other without end; both lie on the part.
  double worstTube = 0, worstOff = 0, worstFollowed = 0;
  for (int i = 0; i < 7; ++i) {
    const double angle = std::numbers::pi / 2 * (i + 0.5) / 7;
    for (int j = 1; j < 6; ++j) {
      const double turn = std::numbers::pi / 2 * j / 6;
      const Vec3 out{std::cos(angle), std::sin(angle), 0};
      const Vec3 onTorus = kRing * out + kTube * (std::cos(turn) * out + std::sin(turn) * Vec3{0, 0, 1});
      const Vec3 onFillet = Vec3{kRing, -kRingBand / 2, 0} + kTube * Vec3{std::cos(turn), 0, std::sin(turn)};
      for (const Vec3& point : {onTorus, onFillet}) {
        worstOff = std::max(worstOff, std::fabs(surface.eval(point.x, point.y, point.z)));
        std::array<double, 2> seen = PrincipalRadii(surface, point);
        std::sort(seen.begin(), seen.end());
        worstTube = std::max(worstTube, std::fabs(seen[0] / kTube - 1));
      }
      std::array<double, 2> local = PrincipalRadii(followed, onTorus);
      std::sort(local.begin(), local.end());
      worstFollowed = std::max(worstFollowed, std::fabs(local[0] / kTube - 1));
    }
  }
  std::printf("torus: off the part by %.4f, tube radius off by %.4f where the local fits are off by %.4f\n", worstOff,
              worstTube, worstFollowed);
  EXPECT_LT(worstOff, 0.3 * kNoise);
  EXPECT_LT(worstTube, 0.01);
  EXPECT_GT(worstFollowed, 0.05);
}

struct RingRefusal {
  std::string name;
  tbx::TbmTriangleSet mesh;
  std::vector<std::vector<Vec3>> sides;
};

/// The ring corner's point whose tube grows from the radius at one end to `growth` times it at the other, about the
/// top line of its spine.
Vec3 GrownCornerPoint(double along, double turn, double growth) {
  const double length = 2 * kRingBand + kRing * std::numbers::pi / 2;
  const Vec3 top = RingCornerPoint(along, std::numbers::pi / 2) - Vec3{0, 0, kTube};
  return top + (1 + (growth - 1) * along / length) * (RingCornerPoint(along, turn) - top);
}

TEST(RoundedCorner, IsNoTorusOnANoisyScanThatDoesNotLieOnOneOrSidesThatTellNoAxes) {
  constexpr double kNoise = 0.05;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<RingRefusal> cases;
  // A round whose tube doubles along the corner, with the sides that it ends in: no one torus lies on it.
  {
    const double length = 2 * kRingBand + kRing * std::numbers::pi / 2;
    const mhtest::Shape grown = mhtest::Mapped(mhtest::Grid(80, 14), [&](const Vec3& p) {
      return GrownCornerPoint(length * p.x / 80, std::numbers::pi / 2 * p.y / 14, 2.0);
    });
    std::vector<std::vector<Vec3>> sides(4);
    for (int k = 0; k <= 16; ++k) {
      sides[0].push_back(GrownCornerPoint(0.0, std::numbers::pi / 2 * k / 16, 2.0));
      sides[2].push_back(GrownCornerPoint(length, std::numbers::pi / 2 * k / 16, 2.0));
    }
    for (int k = 0; k <= 64; ++k) {
      sides[1].push_back(GrownCornerPoint(length * k / 64, std::numbers::pi / 2, 2.0));
      sides[3].push_back(GrownCornerPoint(length * k / 64, 0.0, 2.0));
    }
    cases.push_back({"grown", mhtest::MeshOf(mhtest::Noisy(grown, kNoise)), sides});
  }
  // A flat patch under the corner's sides.
  cases.push_back({"flat", mhtest::MeshOf(mhtest::Noisy(mhtest::Grid(40, 40, 0.3), kNoise)), RingCornerSides()});
  // Too few vertices inside the mesh.
  cases.push_back(
      {"few",
       mhtest::MeshOf(mhtest::Mapped(mhtest::Grid(6, 3), [](const Vec3& p) { return RingCornerPoint(p.x, p.y / 2); })),
       RingCornerSides()});
  // Sides along one line, and sides of a point or two.
  std::vector<std::vector<Vec3>> onALine(4), tooShort(4);
  for (int k = 0; k <= 16; ++k) {
    for (auto& side : onALine) side.push_back(Vec3{0.5 * k, 0.25 * k, 0});
  }
  for (auto& side : tooShort) side = {Vec3{kRing, 0, 0}, Vec3{kRing, 0, 0}};
  cases.push_back({"line", mhtest::MeshOf(RingCornerMesh(kNoise)), onALine});
  cases.push_back({"short", mhtest::MeshOf(RingCornerMesh(kNoise)), tooShort});
  // Sides whose points are not numbers.
  std::vector<std::vector<Vec3>> unknown = RingCornerSides();
  for (auto& side : unknown) side[side.size() / 2] = Vec3{nan, nan, nan};
  cases.push_back({"nan", mhtest::MeshOf(RingCornerMesh(kNoise)), unknown});
  for (RingRefusal& refusal : cases) {
    SCOPED_TRACE(refusal.name);
    const ScanFollowingSurface surface(&refusal.mesh, 1.0, refusal.sides, kNoise);
    EXPECT_FALSE(surface.IsRoundedCorner());
    EXPECT_TRUE(std::isfinite(surface.eval(kRing, 1.0, kTube)));
  }
}

TEST(ScanFollowing, WithoutAMeshIsEmpty) {
  const ScanFollowingSurface surface(nullptr, 1.0);
  EXPECT_EQ(surface.VertexCount(), 0u);
  EXPECT_EQ(surface.eval(1, 2, 3), 0.0);
}

}  // namespace
