#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Samples.h"

using namespace mhtest;
using namespace nurbs;

namespace {

double st_Height(double x, double y) { return 1.5 * std::sin(0.25 * x) * std::cos(0.2 * y); }
Vec3 st_OnHills(double x, double y) { return {x, y, st_Height(x, y)}; }

/// The square [0, 40] x [0, 40] of the plane z = 0.
Surface st_Ground() { return ToSurface({kPlane, {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, {0, 40}, {0, 40}}); }

template <class Function>
Curve st_CurveOf(Function function) {
  return Approximate(function, Basis().Samples(8), 1e-5);
}

Curve st_HillPath(Vec2 from, Vec2 to) {
  return st_CurveOf([&](double t) { return st_OnHills(from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)); });
}

double st_Gap(const Curve& curve, const Surface& surface) {
  return Largest([&](double t) { return Project(surface, curve.PointAt(t)).distance; }, 499);
}

void st_ExpectPlainCubic(const Basis& basis) { EXPECT_EQ(basis, Basis::FromBreaks(kCubic, basis.Breaks())); }

TEST(Interpolate, SkinPassesThroughUnlikeCurvesWithKnotsAtTheParameters) {
  Random random;
  const std::vector<Curve> curves = {RandomCurve(random, 4, 7, false), Line({}, {1, 2, 3}),
                                     RandomCurve(random, 3, 9, false), Line({5, 5, 5}, {5, 5, 5})};
  const std::vector<double> parameters = {-0.2, 0.3, 0.4, 1.5};
  for (const size_t count : {2, 3, 4}) {
    const Surface skin = Skin(std::span(curves).first(count), std::span(parameters).first(count));
    EXPECT_EQ(skin.basis(kV), Basis::FromBreaks(kCubic, std::span(parameters).first(count)));
    EXPECT_FALSE(skin.IsRational());
    for (size_t i = 0; i < count; ++i) EXPECT_LT(Deviation(IsoCurve(skin, kV, parameters[i]), curves[i]), 1e-10);
  }
  EXPECT_THROW(Skin(std::span(curves).first(3), std::vector{0.0, 0.5, 0.5}), Error);
}

TEST(Interpolate, AClosedRowHasNoCornerAtItsSeam) {
  std::vector<Vec3> points;
  for (int i = 0; i <= 9; ++i) points.push_back({std::cos(2 * kPi * i / 9), std::sin(2 * kPi * i / 9), 0});
  const Curve ring = Interpolate(points, ChordParameters(points));
  EXPECT_LT(Angle(EndTangent(ring, false), EndTangent(ring, true)), 1e-9);
  EXPECT_LT(Largest([&](double t) { return std::abs(Length(ring.PointAt(t)) - 1); }), 0.01);
}

TEST(Approximate, CurvesStayWithinToleranceEverywhere) {
  Random random;
  const Curve corner = Joined(Line({}, {10, 0, 0}), Line({10, 0, 0}, {10, 7, 0}));
  const Curve farAway = Arc({1e6, 2e6, 0}, {1, 0, 0}, {0, 1, 0}, 1, {0, 2});
  for (const Curve& curve : {Circle(100), corner, farAway, RandomCurve(random, 7, 20), RandomCurve(random, 2, 30),
                             Line({1, 1, 1}, {1, 1, 1})}) {
    for (const double tolerance : {0.1, 1e-4}) {
      const Curve fitted = Approximate(curve, tolerance);
      st_ExpectPlainCubic(fitted.basis());
      EXPECT_FALSE(fitted.IsRational());
      EXPECT_LE(Largest([&](double t) { return Distance(fitted.PointAt(t), curve.PointAt(t)); }, 20011), tolerance);
      EXPECT_LT(Distance(fitted.start(), curve.start()) + Distance(fitted.end(), curve.end()), 1e-9);
    }
  }
  const Curve smooth = st_HillPath({0, 0}, {40, 40});
  EXPECT_LT(Approximate(smooth, 0.005).count(), smooth.count() / 2);
}

TEST(Approximate, KeepsTheDirectionsOfTheEndsWhereAsked) {
  Random random;
  // Two short paths over a sheet, joined where they meet at a slight angle, as the edges of one side of a loop are.
  const auto sheet = [](double x, double y) { return Vec3{x, y, 0.4 * std::sin(0.8 * x) * std::cos(0.6 * y)}; };
  const Curve bent = Joined(st_CurveOf([&](double t) { return sheet(1 + t, 1); }),
                            st_CurveOf([&](double t) { return sheet(2 + t, 1 + 0.02 * t); }));
  for (const Curve& curve :
       {bent, Circle(100, 0, {0, 3}), RandomCurve(random, 7, 20), RandomCurve(random, 4, 9, false)}) {
    for (const double tolerance : {0.005, 1e-4}) {
      const Curve fitted = Approximate(curve, tolerance, true);
      st_ExpectPlainCubic(fitted.basis());
      EXPECT_LE(Largest([&](double t) { return Distance(fitted.PointAt(t), curve.PointAt(t)); }, 20011), tolerance);
      EXPECT_LT(Angle(EndTangent(fitted, false), EndTangent(curve, false)), 1e-9);
      EXPECT_LT(Angle(EndTangent(fitted, true), EndTangent(curve, true)), 1e-9);
    }
  }
  // Left free, the ends of the bent path turn by more than a filling may be off its neighbours.
  const Curve free = Approximate(bent, 0.005);
  EXPECT_GT(std::max(Angle(EndTangent(free, false), EndTangent(bent, false)),
                     Angle(EndTangent(free, true), EndTangent(bent, true))),
            0.5 * kPi / 180);
}

TEST(Approximate, LeavesNoSpanOfNextToNoLength) {
  // A spline that would serve as it stands, were it not for spans that callers read as double knots.
  std::vector<double> breaks = Basis().Samples(6);
  breaks.insert(breaks.begin() + 3, breaks[2] + 1e-13);
  breaks.insert(breaks.begin() + 6, breaks[5] + 1e-10);
  const Basis basis = Basis::FromBreaks(kCubic, breaks);
  std::vector<Weighted> points;
  for (int i = 0; i < basis.count(); ++i) {
    const double t = basis.Greville(i);
    points.push_back(Weighted::From({10 * t, std::sin(3 * t), 0}));
  }
  const Curve input(basis, points);
  ASSERT_EQ(input.basis().Breaks().size(), breaks.size());

  const Curve fitted = Approximate(input, 1e-4);
  const std::vector<double> knots = fitted.basis().Breaks();
  for (size_t i = 1; i < knots.size(); ++i) EXPECT_GT(knots[i] - knots[i - 1], 1e-9);
  EXPECT_LE(Largest([&](double t) { return Distance(fitted.PointAt(t), input.PointAt(t)); }, 20011), 1e-4);
}

// A jump is bridged, and the caller learns where, so that it can bridge it in a cheaper way of its own; a kink is met.
TEST(Approximate, TellsWhereAFunctionJumps) {
  const std::vector<double> breaks = Basis().Samples(8);
  struct Case {
    const char* name;
    std::function<Vec3(double)> function;
    double jump;  ///< where it jumps; none where negative
  };
  const Case cases[] = {
      {"step",
       [](double t) {
         return Vec3{t, t < 0.3 ? 0.0 : 0.05, 0};
       },
       0.3},
      {"kink",
       [](double t) {
         return Vec3{t, std::abs(t - 0.3), 0};
       },
       -1},
      {"wave",
       [](double t) {
         return Vec3{t, std::sin(9 * t), 0};
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> unmet = {-1};
    const Curve fitted = Approximate(c.function, breaks, 1e-5, {}, &unmet);
    if (c.jump < 0) {
      EXPECT_TRUE(unmet.empty());
      EXPECT_LE(Largest([&](double t) { return Distance(fitted.PointAt(t), c.function(t)); }, 20011), 1e-5);
    } else {
      ASSERT_FALSE(unmet.empty());
      for (const double t : unmet) EXPECT_NEAR(t, c.jump, 1e-6);
    }
  }
}

TEST(Approximate, SurfacesStayWithinToleranceAndKeepSeamsAndPoles) {
  Random random;
  for (const Surface& surface :
       {SphereSurface(20), Revolved(kCone, 0.5, {0, 30}), RandomSurface(random, 5, 4, 7, 0.4)}) {
    const Surface fitted = Approximate(surface, 0.005);
    EXPECT_FALSE(fitted.IsRational());
    EXPECT_LE(LargestOverSquare([&](Vec2 uv) { return Distance(fitted.PointAt(uv), surface.PointAt(uv)); }, 301),
              0.005);
    EXPECT_EQ(IsClosed(fitted, kU, 1e-9), IsClosed(surface, kU, 1e-9));
    EXPECT_EQ(IsPole(fitted, kVMin, 1e-9), IsPole(surface, kVMin, 1e-9));
  }
  EXPECT_EQ(Approximate(Revolved(kCylinder, 20, {0, 50}), 0.005).count(kV), kCubic);
}

TEST(ApproximatePoints, FollowsTheTrueCurveBetweenNoisyPoints) {
  struct Case {
    int count;
    double noise, tolerance;
    double allowed;  ///< distance from the true curve
    int mostControlPoints;
  };
  const Curve truth = st_CurveOf([](double t) { return Vec3{10 * std::cos(9 * t), 10 * std::sin(9 * t), 8 * t}; });
  for (const Case& c : {Case{2000, 0.02, 0.1, 0.1, 40},
                        {300, 0, 0.001, 0.001, 80},
                        {300, 0.05, 0.01, 0.2, 2000},
                        {25, 0, 0.005, 0.15, 120}}) {
    Random random;
    std::vector<Vec3> points;
    for (int i = 0; i < c.count; ++i) {
      const bool inner = i > 0 && i + 1 < c.count;
      points.push_back(truth.PointAt((i + inner * random.Uniform(-0.3, 0.3)) / (c.count - 1)) + random.InCube(c.noise));
      if (i == 7) points.push_back(points.back());
    }
    const Curve fitted = ApproximatePoints(points, c.tolerance, 1e-5);
    st_ExpectPlainCubic(fitted.basis());
    EXPECT_EQ(fitted.end(), points.back());
    EXPECT_LE(fitted.count(), c.mostControlPoints);
    for (const Vec3& point : points) ASSERT_LE(Project(fitted, point).distance, c.tolerance);
    EXPECT_LE(FarthestPair(fitted, truth).distance, c.allowed) << c.count << ' ' << c.noise;
  }
}

TEST(ApproximatePoints, DoesNotSwingAcrossALongGap) {
  Random random;
  std::vector<Vec3> points;
  for (const double start : {0.0, 50.0}) {
    for (int i = 0; i < 20; ++i) points.push_back(Vec3{start + 0.1 * i, 0, 0} + random.InCube(0.02));
  }
  EXPECT_LT(FarthestPair(ApproximatePoints(points, 0.005, 1e-5), Line(points.front(), points.back())).distance, 0.2);
}

TEST(ApproximatePoints, StaysCalmWhereTheSpacingVariesWildly) {
  Random random;
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<Vec3> points = {{}};
    Vec3 heading = random.Direction();
    double length = 0;
    for (int i = 0; i < 40; ++i) {
      heading = Normalized(heading + random.InCube(trial % 2 ? 0.3 : 1.5));
      const double step = std::pow(10, random.Uniform(-4, 1));
      points.push_back(points.back() + step * heading);
      length += step;
    }
    const Curve fitted = ApproximatePoints(points, 0.005, 1e-5);
    for (const Vec3& point : points) ASSERT_LE(Project(fitted, point).distance, 0.005);
    EXPECT_LT(ArcLength(fitted), 1.15 * length);
  }
}

TEST(Fill, CoonsPatchAndBentBoundaryMeetTheirCurves) {
  const Curve v0 = st_HillPath({0, 0}, {20, 0}), v1 = st_HillPath({0, 20}, {20, 20});
  const Curve u0 = Line(v0.start(), v1.start()), u1 = st_HillPath({20, 0}, {20, 20});
  const Surface patch = CoonsPatch(v0, v1, u0, u1, 0.005);
  for (const auto& [side, curve] : {std::pair(kVMin, &v0), {kVMax, &v1}, {kUMin, &u0}, {kUMax, &u1}}) {
    EXPECT_LT(Deviation(Boundary(patch, side), *curve), 1e-10);
  }

  const Curve target = st_HillPath({40, 41}, {1, 43});
  for (const Surface& surface : {st_Ground(), Reversed(st_Ground(), kU)}) {
    const Surface bent = WithBoundary(surface, kVMax, target, 0.005);
    st_ExpectPlainCubic(bent.basis(kU));
    EXPECT_LE(FarthestPair(target, Boundary(bent, kVMax)).distance, 0.005);
    EXPECT_LT(Deviation(Boundary(bent, kVMin), Boundary(surface, kVMin)), 1e-10);
    EXPECT_FALSE(HasFoldedNet(bent, 1e-6));
  }
}

TEST(Deform, PassesThroughCurvesAnywhereInTheDomain) {
  const Curve ring =
      st_CurveOf([](double t) { return st_OnHills(25 + 6 * std::cos(2 * kPi * t), 14 + 6 * std::sin(2 * kPi * t)); });
  const std::vector<Curve> curves = {st_HillPath({0, 0}, {40, 0}), st_HillPath({0, 0}, {33, 38}),
                                     st_HillPath({3, 30}, {20, 35}), ring};
  const SurfaceFit fit = Deform(st_Ground(), {.curves = curves, .curveTolerance = 0.002});
  EXPECT_TRUE(fit.withinTolerance);
  EXPECT_NEAR(fit.gapBefore, 1.5, 0.01);
  for (const Curve& curve : curves) EXPECT_LE(st_Gap(curve, fit.surface), std::min(0.002, 1.01 * fit.gapAfter));
  EXPECT_LT(LargestOverSquare([&](Vec2 uv) { return std::abs(fit.surface.PointAt(uv).z); }), 2.0);
  EXPECT_LT(fit.surface.controlPoints().size(), 2500u);
}

// A fit asks before each of its rounds, each of which solves for the whole net, whether to stop: asked at the first or
// the last of them, it throws there, and a fit that is never stopped is the fit made without asking.
TEST(Deform, StopsAtTheRoundBeforeWhichItIsAskedTo) {
  const std::vector<Curve> curves = {st_HillPath({0, 0}, {40, 0}), st_HillPath({3, 30}, {20, 35})};
  const FitTargets targets{.curves = curves, .curveTolerance = 0.002};
  int rounds = 0;
  FitLimits counted;
  counted.stopWanted = [&] {
    ++rounds;
    return false;
  };
  const SurfaceFit asked = Deform(st_Ground(), targets, counted);
  EXPECT_EQ(asked.surface.controlPoints(), Deform(st_Ground(), targets).surface.controlPoints());
  ASSERT_GE(rounds, 2);
  for (const int stopAt : {0, rounds - 1}) {
    SCOPED_TRACE(stopAt);
    int polls = 0;
    FitLimits stopped;
    stopped.stopWanted = [&] { return polls++ == stopAt; };
    EXPECT_THROW(Deform(st_Ground(), targets, stopped), Stopped);
    EXPECT_EQ(polls, stopAt + 1);
  }
}

// The work of a fit is counted in its solves, so that where it runs out the fit stops at the same round on every
// run, however slowly that runs. On a net that may not grow each round solves once for all its points.
TEST(Deform, StopsOnceItsSolvesHaveDoneTheWorkAllowed) {
  std::vector<double> breaks;
  for (int i = 0; i <= 20; ++i) breaks.push_back(i / 20.0);
  const Basis fine = Basis::FromBreaks(kCubic, breaks);
  const Surface ground = Rebased(Rebased(st_Ground(), kU, fine), kV, fine);
  const double count = static_cast<double>(ground.controlPoints().size());
  const double solve = count * std::sqrt(count) / kSolveWorkPerUnit;
  const std::vector<Curve> curves = {st_HillPath({0, 0}, {40, 3}), st_HillPath({3, 30}, {37, 38})};
  const FitTargets targets{.curves = curves, .curveTolerance = 1e-5};

  const auto fit = [&](double work, std::chrono::milliseconds pause) {
    FitLimits limits{.work = work, .controlPoints = static_cast<int>(count)};
    int polls = 0;
    limits.stopWanted = [&] {
      std::this_thread::sleep_for(pause);
      ++polls;
      return false;
    };
    return std::pair(Deform(ground, targets, limits).surface.controlPoints(), polls);
  };
  const auto [unbounded, allPolls] = fit(FitLimits().work, {});
  ASSERT_EQ(allPolls, 5);
  for (const int solves : {1, 2, 3}) {
    SCOPED_TRACE(solves);
    // The fit is asked once more, before the round that the work forbids.
    const auto [bounded, polls] = fit((solves - 0.5) * solve, {});
    EXPECT_EQ(polls, solves + 1);
    EXPECT_NE(bounded, unbounded);
  }
  EXPECT_EQ(fit(1.5 * solve, std::chrono::milliseconds(100)), fit(1.5 * solve, {}));
}

TEST(Deform, KeepsASeamClosedAndDoesNotRippleAtAStep) {
  const std::vector<Curve> oval = {st_CurveOf([](double t) {
    return (10 + 0.2 * std::sin(6 * kPi * t + 1)) * Vec3{std::cos(2 * kPi * t), std::sin(2 * kPi * t), 0} +
           Vec3{0, 0, 5};
  })};
  const SurfaceFit tube = Deform(Revolved(kCylinder, 10, {0, 20}), {.curves = oval, .curveTolerance = 0.005});
  EXPECT_LE(st_Gap(oval[0], tube.surface), 0.005);
  EXPECT_TRUE(IsClosed(tube.surface, kU, 1e-9));

  const std::vector<Curve> step = {Line({5, 5, 0.3}, {20, 20, 0.3}), Line({20, 20, 0.4}, {35, 10, 0.4})};
  const SurfaceFit fit = Deform(st_Ground(), {.curves = step, .curveTolerance = 0.005});
  EXPECT_FALSE(fit.withinTolerance);
  EXPECT_LT(fit.gapAfter, 0.08);
  EXPECT_LT(LargestOverSquare([&](Vec2 uv) { return Angle(fit.surface.NormalAt(uv), {0, 0, 1}); }, 201), 0.2);
}

TEST(Deform, TellsASlopeFromAStepWhereACurveEndsNearAnother) {
  // On a steep hillside one curve ends half a unit short of another: the surface meets both, with no ramp between.
  const auto hillside = [](double x, double y) { return Vec3{x, y, 0.6 * x + std::sin(0.2 * y)}; };
  const std::vector<Curve> curves = {st_CurveOf([&](double t) { return hillside(10, 2 + 36 * t); }),
                                     st_CurveOf([&](double t) { return hillside(10.5 + 25 * t, 20 + 5 * t); })};
  const SurfaceFit fit = Deform(st_Ground(), {.curves = curves, .curveTolerance = 0.005});
  EXPECT_TRUE(fit.withinTolerance);
  for (const Curve& curve : curves) EXPECT_LE(st_Gap(curve, fit.surface), 0.005);
}

/// A quarter of a round of radius 14 along y, each of its halves across one cubic piece, which lies a little inside
/// the true arc. It runs on a little beyond y = 0 and y = 40, each time in a short span of its own.
Surface st_RoundStrip() {
  constexpr double kRadius = 14, kHalf = kPi / 4,
                   kHandle = 0.98 * 4.0 / 3.0 * 0.19891236737965800691;  // tan(kHalf / 4)
  std::vector<Vec2> section;
  for (const double from : {0.0, kHalf}) {
    const double to = from + kHalf;
    const Vec2 start = kRadius * Vec2{std::cos(from), std::sin(from)}, end = kRadius * Vec2{std::cos(to), std::sin(to)};
    if (section.empty()) section.push_back(start);
    section.push_back(start + kHandle * kRadius * Vec2{-std::sin(from), std::cos(from)});
    section.push_back(end - kHandle * kRadius * Vec2{-std::sin(to), std::cos(to)});
    section.push_back(end);
  }
  const Basis across(kCubic, {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1});
  constexpr double kStart = 0.0003, kEnd = 0.9985;
  std::vector<double> breaks = {0, kStart};
  for (int k = 1; k < 20; ++k) breaks.push_back(k / 20.0);
  breaks.insert(breaks.end(), {kEnd, 1});
  const Basis along = Basis::FromBreaks(kCubic, breaks);
  std::vector<Weighted> points;
  for (const Vec2& corner : section) {
    for (int j = 0; j < along.count(); ++j) {
      const double greville = (along.knots()[j + 1] + along.knots()[j + 2] + along.knots()[j + 3]) / 3;
      points.push_back(Weighted::From({corner.x, 40 * (greville - kStart) / (kEnd - kStart), corner.y}));
    }
  }
  return Surface(across, along, std::move(points));
}

TEST(Deform, DoesNotSwingControlPointsBehindABorderToMeetTheCurvesOnIt) {
  // The end arcs lie just inside the border, where the rows behind it reach them only a little. The surface is to
  // meet them by bending its border, not by swinging those rows far out.
  // Each arc leaves the strip's corner on the side y = 0 and ends on the knot line, across that short span.
  const Surface strip = st_RoundStrip();
  const Vec3 start = strip.PointAt({0, 0}), end = strip.PointAt({0, 1});
  const std::vector<Curve> edges = {Line(start, end), Line({0, 0, 14}, {0, 40, 14}),
                                    Arc({0, 0, 0}, Normalized({14, start.y, 0}), {0, 0, 1}, 14, {0, kPi / 2}),
                                    Arc({0, 40, 0}, Normalized({14, end.y - 40, 0}), {0, 0, 1}, 14, {0, kPi / 2})};
  const SurfaceFit fit = Deform(strip, {.curves = edges, .curveTolerance = 0.005}, {.iterations = 10});
  EXPECT_GT(fit.gapBefore, 0.01);
  EXPECT_TRUE(fit.withinTolerance);
  const auto offRound = [](const Surface& surface) {
    return LargestOverSquare([&](Vec2 uv) {
      const Vec3 point = surface.PointAt(uv);
      return std::abs(std::hypot(point.x, point.z) - 14);
    });
  };
  EXPECT_LT(offRound(fit.surface), 2 * offRound(strip) + 0.005);
}

TEST(Deform, FitsNoisyPointsAndStaysCalmWhereThereAreNone) {
  Random random;
  std::vector<Vec3> points;
  std::vector<Vec2> guesses;
  while (points.size() < 30000) {
    const Vec2 place = {random.Uniform(0, 24), random.Uniform(0, 40)};
    if (Distance(place, {12, 20}) < 4) continue;
    points.push_back(st_OnHills(place.x, place.y) + random.InCube(0.01));
    guesses.push_back(place / 38.0);
  }
  const SurfaceFit fit = Deform(st_Ground(), {.points = points, .pointGuesses = guesses, .pointTolerance = 0.02});
  EXPECT_TRUE(fit.withinTolerance);
  const auto error = [&](Vec2 place) { return Project(fit.surface, st_OnHills(place.x, place.y)).distance; };
  EXPECT_LT(LargestOverSquare([&](Vec2 uv) { return error({23 * uv.x, 15 * uv.y}); }), 0.02);
  EXPECT_LT(error({12, 20}), 0.02);
  EXPECT_LT(LargestOverSquare([&](Vec2 uv) { return std::abs(fit.surface.PointAt({0.6 + 0.4 * uv.x, uv.y}).z); }), 2.0);

  // A tolerance below the noise must not make the surface follow it.
  const SurfaceFit strict = Deform(st_Ground(), {.points = points, .pointTolerance = 0.006});
  EXPECT_FALSE(strict.withinTolerance);
  EXPECT_LT(
      LargestOverSquare([&](Vec2 uv) { return Project(strict.surface, st_OnHills(23 * uv.x, 15 * uv.y)).distance; }),
      0.02);
}

TEST(SurfaceThroughCurves, ServesFlatAndSteepLoopsInAnyOrder) {
  const std::vector<Curve> pentagon = {st_HillPath({2, 2}, {25, 0}), st_HillPath({15, 30}, {30, 18}),
                                       st_HillPath({0, 20}, {2, 2}), st_HillPath({25, 0}, {30, 18}),
                                       st_HillPath({15, 30}, {0, 20})};
  const Curve low = Circle(5, 0, {0, 4}), high = Circle(5, 30, {0, 4});
  const std::vector<Curve> trough = {low, high, Line(low.start(), high.start()), Line(low.end(), high.end())};
  for (const std::vector<Curve>& loop : {pentagon, trough}) {
    const SurfaceFit fit = SurfaceThroughCurves(loop, 0.005);
    for (const Curve& curve : loop) EXPECT_LE(st_Gap(curve, fit.surface), 0.005);
    EXPECT_FALSE(HasFoldedNet(fit.surface, 1e-6));
  }
}

}  // namespace
