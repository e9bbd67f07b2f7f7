#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "Samples.h"
#include "nurbs/SurfaceGrid.h"

using namespace mhtest;
using namespace nurbs;

namespace {

TEST(Knots, RefiningKeepsTheCurveAndRemovalUndoesIt) {
  Random random;
  for (int order = 2; order <= 7; ++order) {
    const Curve curve = RandomCurve(random, order, order + 8);
    const double oldKnot = curve.basis().knots()[order + 2];
    const std::vector<double> added = {0.013, 0.5, 0.5, 0.5, oldKnot, oldKnot + 1e-7, 0.999};
    const Curve refined = Rebased(curve, curve.basis().WithKnots(added));
    EXPECT_EQ(refined.basis().Multiplicity(0.5), std::min(3, order - 1));
    EXPECT_LT(Deviation(refined, curve), 1e-11);
    EXPECT_LT(Deviation(Rebased(refined, refined.basis().Raised(order + 3)), curve), 1e-11);

    const Curve reduced = WithFewerKnots(refined, 1e-7);
    EXPECT_EQ(reduced.count(), curve.count()) << order;
    EXPECT_LT(Deviation(reduced, curve), 1e-7);
  }
}

TEST(Knots, RemovalStaysWithinItsTolerance) {
  const std::vector<double> knots = Basis().Samples(200);
  const Curve circle = Circle(10);
  std::vector<Vec3> points;
  for (const double t : knots) points.push_back({10 * t, std::sin(6 * t), t * t});
  for (const Curve& dense : {Interpolate(points, knots), Rebased(circle, circle.basis().WithKnots(knots))}) {
    for (const double tolerance : {1e-4, 1e-2, 0.5}) {
      const Curve reduced = WithFewerKnots(dense, tolerance);
      EXPECT_LT(reduced.count(), dense.count() / 2);
      EXPECT_LE(Deviation(reduced, dense), tolerance);
    }
  }
}

TEST(Knots, RemovalTakesKnotsThatLieWithinTheResolutionOfAnother) {
  // Points at the means of their knots make a segment at constant speed, which needs no inner knot at all.
  for (const std::vector<double>& inner :
       {std::vector{0.5, 0.5 + 1e-13}, {1e-13, 0.5}, {0.3, 0.3 + 1e-13, 1 - 1e-13}}) {
    std::vector<double> knots(kCubic, 0.0);
    knots.insert(knots.end(), inner.begin(), inner.end());
    knots.insert(knots.end(), kCubic, 1.0);
    const Basis basis(kCubic, knots);
    std::vector<Weighted> points;
    for (int i = 0; i < basis.count(); ++i) points.push_back(Weighted::From(basis.Greville(i) * Vec3{3, 4, 0}));
    const Curve segment(basis, points);
    const Curve reduced = WithFewerKnots(segment, 1e-6);
    EXPECT_EQ(reduced.count(), kCubic);
    EXPECT_LT(Deviation(reduced, segment), 1e-9);
  }
}

TEST(Knots, ChangesOfBasisKeepASpanOfNextToNoLength) {
  Random random;
  for (const double tiny : {4e-14, 6e-13}) {
    for (const bool atStart : {true, false}) {
      const std::vector<double> inner = atStart ? std::vector{tiny, 0.3, 0.6} : std::vector{0.3, 0.6, 1 - tiny};
      std::vector<double> knots(kCubic, 0.0);
      knots.insert(knots.end(), inner.begin(), inner.end());
      knots.insert(knots.end(), kCubic, 1.0);
      std::vector<Weighted> points;
      for (int i = 0; i < kCubic + 3; ++i) points.push_back(Weighted::From(random.InCube(5), random.Uniform(0.5, 2)));
      const Curve curve({kCubic, knots}, points);
      EXPECT_LT(Deviation(Rebased(curve, curve.basis().Raised(kCubic + 2)), curve), 1e-11);
      EXPECT_LT(Deviation(Rebased(curve, curve.basis().WithKnots(std::vector{0.45})), curve), 1e-11);
    }
  }
}

TEST(Curves, SplitReverseAndJoinKeepTheShape) {
  Random random;
  for (int order = 2; order <= 6; ++order) {
    const Curve curve = RandomCurve(random, order, order + 6);
    for (const double t : {0.37, curve.basis().knots()[order + 1], curve.basis().knots()[order + 1] - 1e-15}) {
      const auto [head, tail] = Split(curve, t);
      EXPECT_NEAR(ArcLength(head) + ArcLength(tail), ArcLength(curve), 1e-7);
      EXPECT_LT(Deviation(Joined(head, Rebased(tail, tail.basis().Raised(order + 1)), t), curve), 1e-10);
    }
    const Curve reversed = Reversed(curve);
    EXPECT_LT(Largest([&](double t) { return Distance(reversed.PointAt(1 - t), curve.PointAt(t)); }), 1e-11);
  }
}

// The length is kept with the curve once it is known: a curve that another takes the place of has the other's length,
// known or not, and a copy has its own.
TEST(Curves, AKeptLengthFollowsTheCurveThatItWasTakenOf) {
  Random random;
  const Matrix4 tripled = {{{3, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 1}}};
  const Curve longer = Transformed(RandomCurve(random, kCubic, 9), tripled);
  Curve curve = RandomCurve(random, kCubic, 9);
  const double length = ArcLength(curve, curve.range());
  EXPECT_EQ(ArcLength(curve), length);
  const Curve copy = curve;
  curve = longer;
  EXPECT_EQ(ArcLength(curve), ArcLength(longer, longer.range()));
  EXPECT_EQ(ArcLength(copy), length);
  curve = Reversed(copy);
  EXPECT_NEAR(ArcLength(curve), length, 1e-9 * length);
}
TEST(Curves, TessellationMeetsHeightAndAngleAndKeepsCorners) {
  const Curve circle = Circle(50);
  for (const auto& [height, angle] : {std::pair(0.01, 1.0), {5.0, 0.1}}) {
    const std::vector<double> t = Tessellate(circle, height, angle);
    for (size_t i = 1; i < t.size(); ++i) {
      const Vec3 a = circle.PointAt(t[i - 1]), b = circle.PointAt(t[i]);
      EXPECT_LE(50 - Length(Midpoint(a, b)), height);
      EXPECT_LE(Angle(a, b), angle);
    }
    EXPECT_LT(t.size(), 520u);
  }
  EXPECT_EQ(Tessellate(Joined(Line({}, {1, 0, 0}), Line({1, 0, 0}, {1, 3, 0}), 0.25), 0.1, 0.1),
            (std::vector{0.0, 0.25, 1.0}));
}

TEST(Surfaces, KnotOperationsKeepTheShapeInBothDirections) {
  Random random;
  const Surface surface = RandomSurface(random, 3, 5, 8, 1.0);
  for (const Direction direction : {kU, kV}) {
    const Basis finer = surface.basis(direction).WithKnots(std::vector{0.21, 0.77, 0.77});
    EXPECT_LT(Deviation(Rebased(surface, direction, finer.Raised(7)), surface), 1e-11);
    EXPECT_EQ(WithFewerKnots(Rebased(surface, direction, finer), direction, 1e-8).count(direction), 8);

    const Surface part = Trimmed(surface, direction, {0.2, 0.6});
    EXPECT_LT(Deviation(Boundary(part, SideOf(direction, true)), IsoCurve(surface, direction, 0.6)), 1e-11);
    EXPECT_LT(Distance(part.PointAt({0.3, 0.5}), surface.PointAt({0.3, 0.5})), 1e-11);
  }
}

TEST(Surfaces, AGridGivesEachPointAndItsDerivativesToTheBitAsAlone) {
  Random random;
  // Bicubic and not, rational and not; the samples fall on knots, between them and beyond the ranges, where both
  // clamp them.
  for (const auto& [orderU, orderV, rational] :
       {std::tuple{4, 4, true}, std::tuple{4, 4, false}, std::tuple{3, 5, true}, std::tuple{4, 2, false}}) {
    const Surface surface = RandomSurface(random, orderU, orderV, 9, 1.0, rational);
    std::vector<double> us = surface.basis(kU).Samples(3), vs = surface.basis(kV).Samples(2);
    us.insert(us.begin(), -0.25);
    vs.push_back(1.5);
    for (int derivatives = 0; derivatives <= 2; ++derivatives) {
      std::size_t next = 0;
      EvaluateGrid(surface, us, vs, derivatives, [&](std::size_t i, std::size_t j, const SurfacePoint& point) {
        ASSERT_EQ(i * vs.size() + j, next++);
        const SurfacePoint alone = surface.Evaluate({us[i], vs[j]}, derivatives);
        EXPECT_EQ(std::memcmp(&point, &alone, sizeof point), 0) << orderU << orderV << rational << derivatives;
      });
      EXPECT_EQ(next, us.size() * vs.size());
    }
  }
}

TEST(Surfaces, AnalyticFormsAreExactAndFollowTheNormal) {
  struct Case {
    SurfaceType type;
    double size;
    Interval along;
    double (*offSurface)(const Vec3&);
  };
  const Case cases[] = {
      {kCylinder, 2, {-1, 3}, [](const Vec3& p) { return std::hypot(p.x, p.y) - 2; }},
      {kCone, kPi / 4, {0, -3}, [](const Vec3& p) { return std::hypot(p.x, p.y) + p.z; }},
      {kCone, kPi / 4, {3, 1}, [](const Vec3& p) { return std::hypot(p.x, p.y) - p.z; }},
      {kSphere, 2, {kPi, 0}, [](const Vec3& p) { return Length(p) - 2; }},
  };
  for (const Case& c : cases) {
    for (const bool outward : {true, false}) {
      const Surface made = Revolved(c.type, c.size, c.along, outward);
      EXPECT_EQ(made.form()->outward, outward);
      for (const Surface& surface : {made, Transposed(made), Reversed(made, kV)}) {
        EXPECT_LT(LargestOverSquare([&](Vec2 uv) { return std::abs(c.offSurface(surface.PointAt(uv))); }), 1e-12);
        const Vec2 uv = {0.3, 0.4};
        EXPECT_EQ(c.offSurface(surface.PointAt(uv) + 0.1 * surface.NormalAt(uv)) > 0, surface.form()->outward);
        EXPECT_TRUE(IsClosed(surface, surface.form()->angular, 1e-9));
        EXPECT_FALSE(IsClosed(surface, Other(surface.form()->angular), 1e-9));
        EXPECT_FALSE(HasFoldedNet(surface, 1e-6));
      }
    }
  }
  const Surface sphere = SphereSurface(2);
  EXPECT_LT(Distance(sphere.NormalAt({0.4, 1}), {0, 0, 1}), 1e-5);
  EXPECT_NEAR(CurvatureAt(sphere, {0.4, 0.3}).largest, -0.5, 1e-6);
  EXPECT_NEAR(CurvatureAt(Revolved(kCylinder, 2, {0, 1}), {0, 0.3}, {0, 1, 1}).along, -0.25, 1e-9);
  Random random;
  EXPECT_TRUE(HasFoldedNet(RandomSurface(random, 4, 4, 8, 2.0), 1e-6));
}

// A cap of a sphere without seam or pole: every point on the sphere, the pole in the middle, the normal as asked, and
// the circle of the cap's angle touching the sides of the square from inside.
TEST(Surfaces, SphereCapsAreExactWithoutSeamOrPole) {
  const Vec3 centre = {1, -2, 3}, pole = Normalized(Vec3{1, 1, 2});
  const double radius = 5;
  for (const double angle : {kPi / 3, kPi / 2, 0.75 * kPi}) {
    for (const bool outward : {true, false}) {
      const Surface cap = SphereCap(centre, radius, pole, {0, 0, 1}, angle, outward);
      EXPECT_LT(LargestOverSquare([&](Vec2 uv) { return std::abs(Distance(cap.PointAt(uv), centre) - radius); }),
                1e-12);
      EXPECT_LT(Distance(cap.PointAt({0.5, 0.5}), centre + radius * pole), 1e-12);
      EXPECT_GE(std::ranges::min(cap.controlPoints(), {}, &Weighted::w).w, 1.0);
      const Vec2 uv = {0.3, 0.6};
      EXPECT_NEAR(Dot(cap.NormalAt(uv), Normalized(cap.PointAt(uv) - centre)), outward ? 1 : -1, 1e-9);
      for (const Vec2& side : {Vec2{0, 0.5}, Vec2{1, 0.5}, Vec2{0.5, 0}, Vec2{0.5, 1}})
        EXPECT_NEAR(std::acos(Dot(Normalized(cap.PointAt(side) - centre), pole)), angle, 1e-9);
      for (const Direction direction : {kU, kV}) {
        EXPECT_FALSE(IsClosed(cap, direction, 1e-6));
        EXPECT_FALSE(IsPole(cap, SideOf(direction, false), 1e-6));
        EXPECT_FALSE(IsPole(cap, SideOf(direction, true), 1e-6));
      }
      // Far past a hemisphere, the net folds round the sphere, though the surface does not.
      if (angle <= kPi / 2) {
        EXPECT_FALSE(HasFoldedNet(cap, 1e-6));
      }
    }
  }
  EXPECT_THROW(SphereCap(centre, radius, pole, pole, kPi / 2), Error);
  EXPECT_THROW(SphereCap(centre, radius, pole, {1, 0, 0}, 0.8 * kPi), Error);
}

}  // namespace

TEST(Surfaces, ExtensionGoesOnAlongTheEndTangentsByTheLength) {
  // z = y^3 over x in [0, 10], y in [0, 1]: one cubic span in v.
  std::vector<Weighted> points;
  for (const double x : {0.0, 10.0}) {
    for (const Vec3& p : {Vec3{0, 0, 0}, Vec3{0, 1.0 / 3, 0}, Vec3{0, 2.0 / 3, 0}, Vec3{0, 1, 1}}) {
      points.push_back(Weighted::From(p + Vec3{x, 0, 0}));
    }
  }
  const Surface surface(Basis(2, {0, 0, 1, 1}), Basis(4, {0, 0, 0, 0, 1, 1, 1, 1}), points);
  const double slope = std::sqrt(10.0);
  for (const auto& [side, length, edge] : {std::tuple{kVMin, 0.5, Vec3{0, -0.5, 0}},
                                           std::tuple{kVMax, 0.25, Vec3{0, 1 + 0.25 / slope, 1 + 0.75 / slope}}}) {
    const Surface extended = Extended(surface, side, length);
    EXPECT_EQ(extended.range(kV).first, 0.0);
    EXPECT_EQ(extended.range(kV).last, 1.0);
    for (const double u : {0.0, 0.3, 1.0}) {
      const Vec3 reached = extended.PointAt({u, side == kVMin ? 0.0 : 1.0});
      EXPECT_LT(Distance(reached, edge + Vec3{10 * u, 0, 0}), 1e-9);
      // The old part keeps its shape; the new one is straight.
      for (const double v : {0.1, 0.5, 0.9}) {
        const Vec3 p = extended.PointAt({u, v});
        const double expected = p.y < 0 ? 0.0 : (p.y > 1 ? 1 + 3 * (p.y - 1) : p.y * p.y * p.y);
        EXPECT_NEAR(p.z, expected, 1e-9);
      }
    }
  }
  EXPECT_EQ(Distance(Extended(surface, kVMin, 0.0).PointAt({0.5, 0.5}), surface.PointAt({0.5, 0.5})), 0.0);
  EXPECT_THROW(Extended(surface, kVMin, -1.0), Error);
}

TEST(Surfaces, ExtensionTakesEveryPointOfTheSideAtLeastTheLengthUnlessTheLongestStopsIt) {
  // A plane fan, 1 across at u = 0 and 3 across at u = 1, so that a point of a side in v is three times as fast
  // across it at one end as at the other.
  std::vector<Weighted> points;
  for (const double x : {0.0, 10.0}) {
    for (const double share : {0.0, 1.0 / 3, 2.0 / 3, 1.0}) {
      points.push_back(Weighted::From(Vec3{x, share * (1 + 0.2 * x), 0}));
    }
  }
  const Surface surface(Basis(2, {0, 0, 1, 1}), Basis(4, {0, 0, 0, 0, 1, 1, 1, 1}), points);
  // Each side with its length, its longest (0 for none) and how far the slow end and the fast end go on.
  for (const auto& [side, length, longest, slow, fast] :
       {std::tuple{kVMin, 0.5, 0.0, 0.5, 1.5}, std::tuple{kVMax, 0.5, 0.0, 0.5, 1.5},
        std::tuple{kVMax, 0.5, 1.2, 0.4, 1.2}}) {
    const Surface extended = Extended(surface, side, length, longest);
    const double edge = side == kVMin ? 0.0 : 1.0;
    for (const auto& [u, expected] : {std::pair{0.0, slow}, std::pair{1.0, fast}}) {
      const Vec3 from = surface.PointAt({u, edge}), to = extended.PointAt({u, edge});
      EXPECT_NEAR(Distance(from, to), expected, 1e-9) << side << " " << u;
      // Straight on across the side, in the plane.
      EXPECT_NEAR(to.x, from.x, 1e-9);
      EXPECT_NEAR(to.z, 0.0, 1e-9);
    }
  }
}
