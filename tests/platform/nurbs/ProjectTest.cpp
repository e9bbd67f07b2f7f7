#include <gtest/gtest.h>

#include "Samples.h"
#include "nurbs/ProjectCalls.h"

using namespace mhtest;
using namespace nurbs;

namespace {

TEST(Project, FindsTheGlobalFootOnCurves) {
  Random random;
  for (int order = 2; order <= 6; ++order) {
    const Curve curve = RandomCurve(random, order, 9 * order);
    for (int i = 0; i < 100; ++i) {
      const Vec3 point = random.InCube(12);
      const double sampled = 1 / Largest([&](double t) { return 1 / Distance(curve.PointAt(t), point); }, 4000);
      EXPECT_LE(Project(curve, point).distance, sampled + 1e-9);
      EXPECT_LT(Project(curve, curve.PointAt(random.Uniform())).distance, 1e-8);
    }
  }
}

TEST(Project, FindsTheGlobalFootOnClosedFoldedAndDegenerateSurfaces) {
  Random random;
  const Surface line = {Basis(), Basis(), {{0, 0, 0, 1}, {0, 0, 0, 1}, {5, 0, 0, 1}, {5, 0, 0, 1}}};
  const Surface surfaces[] = {SphereSurface(3),
                              Revolved(kCylinder, 2, {-2, 2}),
                              Revolved(kCone, 0.5, {0, 6}),
                              RandomSurface(random, 4, 4, 7, 2.5),
                              RandomSurface(random, 2, 3, 6, 1.5),
                              line};
  for (const Surface& surface : surfaces) {
    std::vector<Vec3> cloud;
    LargestOverSquare([&](Vec2 uv) { return cloud.emplace_back(surface.PointAt(uv)).x; }, 200);
    for (int i = 0; i < 300; ++i) {
      const Vec3 near = cloud[random.Index(cloud.size())];
      const Vec3 point = i == 0 ? Vec3{} : near + random.InCube(i % 3 ? 0.3 : 5);
      double sampled = HUGE_VAL;
      for (const Vec3& sample : cloud) sampled = std::min(sampled, SquaredDistance(sample, point));
      EXPECT_LE(Project(surface, point).distance, std::sqrt(sampled) + 1e-9) << &surface - surfaces << ' ' << i;
      EXPECT_LT(Project(surface, near).distance, 1e-7) << &surface - surfaces << ' ' << i;
    }
  }
}

TEST(Project, TellsWhetherTheSearchOfTheWholeSurfaceComesWithinADistance) {
  Random random;
  const Surface surfaces[] = {SphereSurface(3), Revolved(kCone, 0.5, {0, 6}), RandomSurface(random, 4, 4, 7, 2.5),
                              RandomSurface(random, 2, 3, 6, 1.5)};
  for (const Surface& surface : surfaces) {
    for (int i = 0; i < 200; ++i) {
      // The centre of the sphere lies as far from every place of it, so that no cell can be left out there.
      const bool centre = i == 0 && &surface == surfaces;
      const Vec3 point = centre ? Vec3{} : surface.PointAt({random.Uniform(), random.Uniform()}) + random.InCube(2);
      const double nearest = Project(surface, point).distance;
      for (const double share : {0.5, 0.999, 1.0, 1.001, 2.0}) {
        EXPECT_EQ(ComesWithin(surface, point, share * nearest), share >= 1.0)
            << &surface - surfaces << ' ' << i << ' ' << share;
      }
    }
  }
}

TEST(Project, ComesWithinTheDistanceOfItsFootNearTheMiddleOfAWideSurface) {
  // The boxes of a plane a thousand wide are rounded by far more than the coordinates of a point near the origin.
  constexpr double kHalfWidth = 1000;
  Random random;
  for (int k = 0; k < 20; ++k) {
    const Vec3 along = random.Direction(), across = Normalized(Cross(along, random.Direction()));
    std::vector<Weighted> corners;
    for (const double u : {-kHalfWidth, kHalfWidth}) {
      for (const double v : {-kHalfWidth, kHalfWidth}) corners.push_back(Weighted::From(u * along + v * across));
    }
    const Surface plane = {Basis(), Basis(), corners};
    for (int i = 0; i < 50; ++i) {
      const Vec3 point = random.InCube(1e-3) + random.Uniform(1e-8, 1e-5) * Cross(along, across);
      const double nearest = Project(plane, point).distance;
      EXPECT_TRUE(ComesWithin(plane, point, nearest)) << k << ' ' << i;
      EXPECT_FALSE(ComesWithin(plane, point, -nearest)) << k << ' ' << i;
    }
  }
}

TEST(Project, SeededSearchCrossesSeamsAndPolesButReportsBorders) {
  const Surface sphere = SphereSurface(3);
  for (const auto& [seed, target] : {std::pair<Vec2, Vec2>{{0.02, 0.5}, {0.95, 0.4}},
                                     {{0.1, 0.98}, {0.6, 0.95}},
                                     {{0.3, 0}, {0.8, 0.1}},
                                     {{0.25, 0.5}, {0.75, 0.5}}}) {
    const SurfaceFoot foot = Project(sphere, 1.2 * sphere.PointAt(target), seed);
    EXPECT_LT(Distance(foot.uv, target), 1e-8);
    EXPECT_EQ(foot.clampedSide, kNoSide);
  }
  const Surface tube = Revolved(kCylinder, 2, {0, 1});
  EXPECT_EQ(Project(tube, {0, 3, 1.5}, {0.2, 0.5}).clampedSide, kVMax);
  EXPECT_EQ(Project(tube, {0, 3, -0.5}).clampedSide, kVMin);
  EXPECT_EQ(Project(tube, {3, 0, 1}).clampedSide, kNoSide);
  EXPECT_EQ(Project(tube, {3, 0, 0.5}, {0.9, 0.5}).uv.x, 1.0);

  EXPECT_NEAR(Project(Circle(2), {3, -3, 0}, 0.05).t, 0.875, 1e-9);
  EXPECT_EQ(Project(Line({}, {1, 0, 0}), {2, 1, 0}, 0.5).clampedEnd, 2);
}

TEST(Distances, BetweenCurvesPlanesAndSurfaces) {
  const Curve circle = Circle(2), chord = Line({-3, 1, 0.01}, {3, 1, 0.01});
  EXPECT_NEAR(ClosestPair(circle, chord).distance, 0.01, 1e-9);
  EXPECT_NEAR(FarthestPair(circle, chord).distance, std::hypot(3, 0.01), 1e-6);
  EXPECT_EQ(NearCrossings(chord, circle, 0.005).size(), 0u);
  EXPECT_EQ(NearCrossings(circle, circle, 0.005).size(), 1u);
  const std::vector<CurvePair> crossings = NearCrossings(chord, circle, 0.02);
  ASSERT_EQ(crossings.size(), 2u);
  EXPECT_NEAR(chord.PointAt(crossings[0].s).x, -std::sqrt(3), 1e-6);

  const Vec3 normal = Normalized({1, 2, 0});
  for (const auto& [offset, count] : {std::pair(1.0, 2u), {1.9999, 2u}, {2.0, 1u}, {2.1, 0u}}) {
    const std::vector<double> cuts = PlaneCrossings(circle, offset * normal, normal, 1e-7);
    EXPECT_EQ(cuts.size(), count) << offset;
    for (const double t : cuts) EXPECT_NEAR(Dot(circle.PointAt(t), normal), offset, 1e-9);
  }

  const Gap gap = LargestGap(Line({3, 0, 0}, {0, 0, 3}), SphereSurface(3));
  EXPECT_NEAR(gap.foot.distance, 3 - 3 / std::sqrt(2), 1e-7);
}

TEST(Distances, ASurfaceLiesOnAnotherOnlyWhenAllOfItDoes) {
  const auto flat = [](double x0, double x1, double y0, double y1, double z) {
    return Surface{Basis(), Basis(), {{x0, y0, z, 1}, {x0, y1, z, 1}, {x1, y0, z, 1}, {x1, y1, z, 1}}};
  };
  const Surface plane = flat(0, 10, 0, 10, 0);
  // A biquadratic over the square whose middle rises by 1.
  std::vector<Weighted> net;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) net.push_back({5.0 * i, 5.0 * j, i == 1 && j == 1 ? 4.0 : 0.0, 1});
  }
  const Basis quadratic(3, {0, 0, 0, 1, 1, 1});
  const Surface dome = {quadratic, quadratic, net};
  const struct {
    Surface tested;
    int liesOn;
  } cases[] = {{flat(2, 5, 2, 5, 0), 1},
               {flat(2, 5, 2, 5, 0.02), 0},
               {flat(8, 12, 2, 5, 0), 0},
               {flat(0, 10, 0, 10, 0.005), 1},
               {dome, 0}};
  for (const auto& [tested, expected] : cases) {
    int liesOn = -1;
    ASSERT_EQ(gm_CheckOnNbf(nullptr, 0.01, &tested, &plane, &liesOn), 0);
    EXPECT_EQ(liesOn, expected) << &tested - &cases[0].tested;
  }
  int liesOn = -1;
  ASSERT_EQ(gm_CheckOnNbf(nullptr, 0.01, &dome, &dome, &liesOn), 0);
  EXPECT_EQ(liesOn, 1);
}

TEST(CurvesOnSurfaces, ParameterCurvesTakeTheRightSideOfSeamsAndPoles) {
  const Surface sphere = SphereSurface(3);
  const Curve meridian = IsoCurve(sphere, kU, 0.3), seam = Boundary(sphere, kUMin);
  struct Case {
    Curve curve;
    std::optional<Vec2> hint;
    Vec3 start, end;
  };
  const Case cases[] = {
      {Circle(3), {}, {0, 0.5, 0}, {1, 0.5, 0}},
      {Reversed(Circle(3)), {}, {1, 0.5, 0}, {0, 0.5, 0}},
      {Circle(3, 0, {-kPi / 2, 0}), {}, {0.75, 0.5, 0}, {1, 0.5, 0}},
      {Circle(3, 0, {-kPi / 2, kPi}), {}, {-0.25, 0.5, 0}, {0.5, 0.5, 0}},
      {meridian, {}, {0.3, 0, 0}, {0.3, 1, 0}},
      {seam, {}, {0, 0, 0}, {0, 1, 0}},
      {seam, Vec2{1, 0.5}, {1, 0, 0}, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    const Curve path = ParameterCurve(c.curve, sphere, 1e-4, c.hint);
    EXPECT_LT(Distance(path.start(), c.start) + Distance(path.end(), c.end), 1e-6) << &c - cases;
    EXPECT_LT(Deviation(SpaceCurve(path, sphere, 1e-4), c.curve), 2e-4) << &c - cases;
  }

  const Curve chord = Line({4, -1, -2}, {1, 4, 3});
  const Curve projected = ProjectCurve(chord, sphere, 1e-3);
  EXPECT_LT(Largest([&](double t) { return Distance(projected.PointAt(t), 3 * Normalized(chord.PointAt(t))); }), 1e-3);
}

TEST(CurvesOnSurfaces, OnAPlaneTheParameterCurveIsExact) {
  const Vec3 x = Normalized({1, 1, 0}), y = Normalized({-1, 1, 2});
  const Surface plane = ToSurface({kPlane, {1, 2, 3}, x, y, Cross(x, y), 0, {-10, 10}, {-5, 5}});
  const Curve arc = Arc({2, 2, 3}, x, y, 3, {0.3, 2.9});
  const Curve above = Transformed(arc, {{{1, 0, 0, 0.5}, {0, 1, 0, -0.5}, {0, 0, 1, 0.5}, {0, 0, 0, 1}}});
  for (const Curve* curve : {&arc, &above}) {
    const Curve path = ParameterCurve(*curve, plane, 1e-3);
    EXPECT_EQ(path.basis(), arc.basis());
    EXPECT_LT(Largest([&](double t) {
                return Distance(plane.PointAt({path.PointAt(t).x, path.PointAt(t).y}),
                                Project(plane, curve->PointAt(t)).point);
              }),
              1e-12);
  }
  // Beyond the border the feet are clamped, and the path is fitted to them.
  const Curve beyond = Line({1, 2, 3}, Vec3{1, 2, 3} + 20 * x);
  EXPECT_LT(ParameterCurve(beyond, plane, 1e-3).end().x, 1 + 1e-9);
}

// A strip whose side runs forth, back past its start and forth again, as a side refitted with even segments may where
// it is short. The strip folds over itself along that side, and a search for each foot that starts from the foot
// before it stalls at the fold: the path of the side stopped there, far from the side's end, and the loop that the side
// bounds did not close.
TEST(CurvesOnSurfaces, AParameterCurveFollowsASideThatTurnsBackOnItself) {
  const Vec3 side[] = {{0, 0, 0}, {0.34, 0.29, -0.27}, {1.56, 1.2, -1.06}, {-1.33, -0.38, -0.04}, {1.06, 1.16, -1.21}};
  const Vec3 across = {-2.6, 0.4, -1.4};
  std::vector<Weighted> points;
  for (int row = 0; row < 4; ++row) {
    for (const Vec3& point : side) points.push_back(Weighted::From(point + row * across));
  }
  const Surface strip(Basis(4, {0, 0, 0, 0, 1, 1, 1, 1}), Basis(4, {0, 0, 0, 0, 0.5, 1, 1, 1, 1}), points);
  const Curve edge = Boundary(strip, kUMin);
  constexpr double kTolerance = 1e-3;
  const Curve path = ParameterCurve(edge, strip, kTolerance);
  EXPECT_LT(Distance(path.start(), {0, 0, 0}) + Distance(path.end(), {0, 1, 0}), 1e-9);
  // Where the path passes from one sheet of the fold to the other, it may cut across the fold by a little.
  EXPECT_LT(Deviation(SpaceCurve(path, strip, kTolerance), edge), 0.05);
}

// A cone sector of 222 degrees and about 2 mm from the body of a scan, and one of its face's edges, which runs some
// 0.14 mm off the sector beyond one of its straight sides into the apex. Its feet lie on that side and flip to the
// other one near the apex, where the sides meet: a step across the whole sector in the parameter plane that is hardly
// one on the surface, about which the feet of the points in between jump to and fro, so that no path of them fits
// the tolerance at which the face is traced. The numbers are as the face stage left them, since the fit fails or not
// by their last digits.
TEST(CurvesOnSurfaces, WhereTheFeetJumpAboutTheParameterCurveMayGoStraightAcross) {
  const Weighted apex = {-42.465235462093226, -139.07162857043585, 24.047548843096013, 1};
  constexpr double kMiddle = 0.79938035797255846;
  const Weighted apexInMiddle = Weighted::From(apex.point(), kMiddle);
  const Surface sector(Basis(3, {0, 0, 0, 1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3, 1, 1, 1}), Basis(2, {0, 0, 1, 1}),
                       {{-41.921995473905731, -138.60307658291893, 24.290623436911293, 1},
                        apex,
                        {-33.721502387127167, -110.75157981673229, 19.799770777097564, kMiddle},
                        apexInMiddle,
                        {-42.693095510844103, -138.73517906989537, 24.68678075695809, 1},
                        apex,
                        {-34.534541557703214, -111.0527743998276, 19.668484500276886, kMiddle},
                        apexInMiddle,
                        {-43.22185056034732, -139.08461465022717, 24.080728094987698, 1},
                        apex,
                        {-34.56685518863052, -111.31024369532031, 18.830837589345336, kMiddle},
                        apexInMiddle,
                        {-42.744757274560222, -139.14681086509114, 23.347583781927948, 1},
                        apex});
  const Curve edge(Basis(4, {0, 0, 0, 0, 1, 1, 1, 1}),
                   {{-42.455086674534314, -138.99728225941925, 23.795023897690406, 1},
                    {-42.455681380208532, -139.00063456314876, 23.808896797352219, 1},
                    {-42.454945429668484, -139.03807179756853, 23.962695487650677, 1},
                    {-42.461377111896041, -139.06834728389344, 24.049870326473517, 1}});
  // The tolerance of a face's trace on a surface of this size.
  const double tolerance = 1e-4 * BoxOf(sector.controlPoints()).diagonal();
  const Curve path = ParameterCurveAcrossJumps(edge, sector, tolerance);
  // Its image strays from the feet by less than 0.01 mm, a tenth of how far the edge lies off the sector.
  EXPECT_LT(Largest([&](double t) {
              const Vec3 uv = path.PointAt(t);
              const Vec2 inside = {sector.range(kU).Clamp(uv.x), sector.range(kV).Clamp(uv.y)};
              return Distance(sector.PointAt(inside), edge.PointAt(t)) - Project(sector, edge.PointAt(t)).distance;
            }),
            0.01);
  EXPECT_LT(Distance(sector.PointAt({path.start().x, path.start().y}), Project(sector, edge.start()).point), 1e-6);
  // Where the feet do not jump, the path is the one that the plain call gives.
  const Curve seam = Boundary(SphereSurface(3), kUMin);
  EXPECT_EQ(ParameterCurveAcrossJumps(seam, SphereSurface(3), 1e-4).controlPoints(),
            ParameterCurve(seam, SphereSurface(3), 1e-4).controlPoints());
}

// A patch 5 wide that narrows to a point, and an edge along its long side into that point that lies 9e-5 off it, a
// little beyond the lines of the patch that are shorter there than that. The nearest point of such a line lies at its
// far end, on the other side: the edge's first foot had it, and its path went from there straight across the patch to
// the feet along the side, up to 0.039 from the edge.
TEST(CurvesOnSurfaces, NearAPoleTheFeetOfACurveOffTheSurfaceStayOnItsSide) {
  const Basis cubic = Basis::FromBreaks(4, std::vector<double>{0, 1});
  std::vector<Weighted> net;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const double u = i / 3.0, v = j / 3.0;
      const Vec3 base = {5 + 5 * u, 0, 0.3 * u * (1 - u)}, point = {10, 10, 0};
      net.push_back(Weighted::From((1 - v) * base + v * point));
    }
  }
  const Surface wedge(cubic, cubic, net);
  constexpr double kOff = 9e-5, kTolerance = 1e-5;
  for (const Vec3 beyond : {Vec3{-2e-5, 0, kOff}, Vec3{-5e-5, -1e-6, 5e-5}}) {
    const Curve edge = Line(Vec3{10, 10, 0} + beyond, {10, 0, 0});
    const Curve path = ParameterCurve(edge, wedge, kTolerance);
    EXPECT_GT(path.start().x, 0.99) << beyond.x;
    EXPECT_LT(Largest([&](double t) {
                const Vec3 uv = path.PointAt(t);
                return Distance(wedge.PointAt({uv.x, uv.y}), edge.PointAt(t));
              }),
              Length(beyond) + kTolerance)
        << beyond.x;
  }
}

// The same on a sphere of radius 3, closed round its poles: a meridian 9e-5 or 5e-5 outside it that starts a little
// past one pole, or ends a little past the other, on the far side of the axis, 1.5e-5 or 3e-5 from it. The foot there
// lies half a turn round, on a circle about the pole that is narrower than the meridian's distance from the sphere,
// or, in the second, on one that is wider but nearer the pole than that distance. The path went from that foot
// straight across the sphere, 0.064 from the meridian; it now goes on along the meridian, which costs at most the way
// across the pole.
TEST(CurvesOnSurfaces, NearEitherPoleOfAClosedSurfaceTheFeetOfACurveOffItStayOnItsSide) {
  constexpr double kRadius = 3, kTolerance = 1e-5;
  const Surface sphere = SphereSurface(kRadius);
  const Vec3 meridian = {std::cos(0.6 * kPi), std::sin(0.6 * kPi), 0};
  for (const auto& [off, past] : {std::pair{9e-5, 5e-6}, {5e-5, 1e-5}}) {
    for (const bool intoSouth : {false, true}) {
      const Vec3 pole = {0, 0, intoSouth ? -1.0 : 1.0};
      Curve edge = Arc({}, pole, meridian, kRadius + off, {-past, 1});
      if (intoSouth) edge = Reversed(edge);
      const Curve path = ParameterCurve(edge, sphere, kTolerance);
      EXPECT_LT(Largest([&](double t) {
                  const Vec3 uv = path.PointAt(t);
                  return Distance(sphere.PointAt({uv.x, uv.y}), edge.PointAt(t));
                }),
                2 * off)
          << off << ' ' << intoSouth;
    }
  }
}

// A curve that goes three quarters of the way round the pole of that sphere, 0.05 outside it and 0.025 from its axis,
// so that its feet lie nearer the pole than it lies off the sphere. They go round with it, each a little round from
// the last; a path that took each of them on along the one before would stay where the first foot lies, up to 0.068
// from the curve.
TEST(CurvesOnSurfaces, RoundAPoleNearerThanItLiesOffTheSurfaceTheFeetOfACurveGoRoundWithIt) {
  constexpr double kRadius = 3, kOff = 0.05, kFromAxis = 0.025, kTolerance = 1e-3;
  const Surface sphere = SphereSurface(kRadius);
  const double height = std::sqrt((kRadius + kOff) * (kRadius + kOff) - kFromAxis * kFromAxis);
  const Curve edge = Arc({0, 0, height}, {1, 0, 0}, {0, 1, 0}, kFromAxis, {0.1, 0.1 + 1.5 * kPi});
  const Curve path = ParameterCurve(edge, sphere, kTolerance);
  EXPECT_LT(Largest([&](double t) {
              const Vec3 uv = path.PointAt(t);
              return Distance(sphere.PointAt({uv.x, uv.y}), edge.PointAt(t));
            }),
            kOff + kTolerance);
}

/// How much farther at most the image of a path in the parameter plane lies from its curve than the surface does,
/// over the curve's parameters from `from` on. Beyond the seam of a sphere, the path's parameters run on round.
double LargestExcess(const Curve& path, const Curve& curve, const Surface& surface, double from = 0.0) {
  return Largest([&](double t) {
    if (t < from) return 0.0;
    const Vec3 uv = path.PointAt(t);
    return Distance(surface.PointAt({surface.range(kU).Wrap(uv.x), uv.y}), curve.PointAt(t)) -
           Project(surface, curve.PointAt(t)).distance;
  });
}

// Edges 0.05 outside that sphere, or outside its half on one side of a plane through the axis, that run up one meridian
// to the pole and down another: 100 degrees or half a turn round on the sphere, so that the second goes straight on
// over the pole, and 60 degrees, a third of the way across, on the half. Their feet beyond the pole lie nearer to it
// than the edge lies off the surface, and they come from there: they go round with the edge. A path that held them to
// the first meridian went back down it and leapt across farther out, up to 0.057 farther from the edge than the
// surface lies, along a stretch of the parameter plane that it had passed already.
TEST(CurvesOnSurfaces, TheFeetOfAnEdgeThatTurnsAtAPoleGoRoundWithIt) {
  constexpr double kRadius = 3, kOff = 0.05, kTolerance = 1e-3;
  const Surface sphere = SphereSurface(kRadius);
  const Surface half = ToSurface({kSphere, {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, kRadius, {0, kPi}, {0, kPi}});
  // Each meridian from the pole to 0.6 of a radian from it, through points 0.03 of a radian apart.
  constexpr int kPointsEachWay = 20;
  constexpr double kFirstMeridian = 0.2, kFarthest = 0.6;
  for (const auto& [surface, turn] : {std::pair{&sphere, 100.0}, {&sphere, 180.0}, {&half, 60.0}}) {
    std::vector<double> breaks;
    std::vector<Weighted> points;
    for (int i = -kPointsEachWay; i <= kPointsEachWay; ++i) {
      const double azimuth = kFirstMeridian + (i > 0 ? turn * kPi / 180 : 0.0);
      const double polar = kFarthest * std::abs(i) / kPointsEachWay;
      breaks.push_back(0.5 + 0.5 * i / kPointsEachWay);
      points.push_back(Weighted::From((kRadius + kOff) * Vec3{std::sin(polar) * std::cos(azimuth),
                                                              std::sin(polar) * std::sin(azimuth), std::cos(polar)}));
    }
    const Curve edge(Basis::FromBreaks(2, breaks), points);
    const Curve path = ParameterCurve(edge, *surface, kTolerance);
    const auto place = [&](double t) {
      const Vec3 uv = path.PointAt(t);
      return Vec2{uv.x, uv.y};
    };
    EXPECT_LT(LargestExcess(path, edge, *surface), 0.005) << turn;
    // Places a fiftieth of the path apart lie apart in the parameter plane.
    constexpr int kPlaces = 400, kApart = kPlaces / 50;
    double closest = HUGE_VAL;
    for (int i = 0; i <= kPlaces; ++i) {
      for (int j = i + kApart; j <= kPlaces; ++j) {
        closest = std::min(closest,
                           Distance(place(static_cast<double>(i) / kPlaces), place(static_cast<double>(j) / kPlaces)));
      }
    }
    EXPECT_GT(closest, 1e-3) << turn;
  }
}

// A straight edge 0.05 above the pole of that sphere that passes 0.005 from its axis halfway between two of the places,
// 1/32 apart, at which its path seeks feet: the feet of the two lie nearer the pole than the edge lies off the sphere,
// and 144 degrees apart round it. Held to the way that the path came, the feet beyond strayed 0.056 farther from the
// edge than the sphere lies, where the step across the pole costs 0.014.
TEST(CurvesOnSurfaces, TheFeetOfAnEdgeThatPassesAPoleInOneStepGoOverWithIt) {
  constexpr double kRadius = 3, kOff = 0.05, kFromAxis = 0.005, kStation = 1.0 / 32;
  const Surface sphere = SphereSurface(kRadius);
  const Curve edge =
      Line({-0.5 + kStation / 2, kFromAxis, kRadius + kOff}, {0.5 + kStation / 2, kFromAxis, kRadius + kOff});
  const Curve path = ParameterCurve(edge, sphere, 1e-3);
  EXPECT_LT(LargestExcess(path, edge, sphere), 0.02);
}

// A ray from the centre of a sphere, whose points have all one foot on it, but for the centre, where any place is one;
// the path holds that end a third of a turn round from the ray and past the equator. The first foot beyond goes on
// along the way that it came, as it lies nearer the pole than the ray lies off the sphere and the held one does not,
// and the next goes over to the ray: two leaps in a row, each as long beside the other as beside the ray's steps. Where
// the first was followed foot by foot, from places that lie nearer the centre than a station's step, the fit sought
// more than 10,000 feet there, each with a search of the whole sphere, and took a minute, where it needs some 600.
TEST(CurvesOnSurfaces, FeetThatLeapTwiceInARowAreBridgedBoth) {
  constexpr double kRadius = 2, kTolerance = 7e-4;
  const Surface sphere = SphereSurface(kRadius);
  for (const double polar : {0.14, 0.86}) {
    const Curve ray = Line({}, 1.2 * kRadius * Normalized(sphere.PointAt({0.2, polar})));
    long polls = 0;
    const Curve path = ParameterCurveHeld(ray, sphere, kTolerance, false, {0.57, 0.62}, [&] { return ++polls < 0; });
    EXPECT_LT(polls, 1000) << polar;
    // Beyond the two leaps, which take two of the 32 steps of the path, it lies on the ray's foot.
    EXPECT_LT(LargestExcess(path, ray, sphere, 2.0 / 32), kTolerance) << polar;
  }
}

// A straight edge through a sphere of radius 2 that passes its centre 0.06 off, halfway between two of the places, 0.1
// apart, at which its path seeks feet. Round the equator, the feet of the six places nearest the centre step 8, 28,
// 80, 28 and 8 degrees: the two steps of 28 are each more than three times as long as the steps outside them, and
// the middle one, beside them, less than three times as long again. Measured by the edge's step alone, as a step
// between two leaps is, it is far longer, and the path goes straight across it as across them: each foot near the
// centre lies nearly as near the edge as any other. Followed foot by foot, that step took the path to 771 feet,
// where it seeks 556.
TEST(CurvesOnSurfaces, AStepOfTheFeetBetweenTwoLeapsGoesStraightAcrossToo) {
  constexpr double kTolerance = 1e-3;
  const Surface sphere = SphereSurface(2);
  const Curve edge = Line({-1.55, 0.06, 0}, {1.65, 0.06, 0});
  long polls = 0;
  const Curve path = ParameterCurve(edge, sphere, kTolerance, std::nullopt, [&] { return ++polls < 0; });
  EXPECT_LT(polls, 650);
  EXPECT_LT(LargestExcess(path, edge, sphere), kTolerance);
}

// The path of a curve asks whether to stop before each foot that it seeks, for its stations and for the fit between
// them: a stop at the first, a middle or the last poll ends the call there, and a path that is never stopped is the
// one made without polls.
TEST(CurvesOnSurfaces, AParameterCurveStopsAtThePollThatAsksForIt) {
  const Surface sphere = SphereSurface(3);
  const Curve tilted = Arc({}, {1, 0, 0}, {0, std::cos(0.5), std::sin(0.5)}, 3, {0.3, 2.8});
  const Curve path = ParameterCurve(tilted, sphere, 1e-6);
  long polls = 0;
  const Curve polled = ParameterCurve(tilted, sphere, 1e-6, {}, [&] { return ++polls < 0; });
  EXPECT_EQ(polled.basis(), path.basis());
  EXPECT_EQ(polled.controlPoints(), path.controlPoints());
  // The stations of a single arc are a few dozen; the fit of a path of nearly a hundred spans seeks hundreds of feet.
  EXPECT_GT(polls, 4 * path.count());
  for (const long stopAt : {0L, polls / 2, polls - 1}) {
    SCOPED_TRACE(stopAt);
    long asked = 0;
    EXPECT_THROW(ParameterCurve(tilted, sphere, 1e-6, {}, [&] { return asked++ == stopAt; }), Stopped);
    EXPECT_EQ(asked, stopAt + 1);
  }
}

// A path that cannot be fitted so closely fails the same way when it is asked for again, without seeking a foot: the uv
// curves of a body and the writer of its file ask for the same paths, and such a search can take a minute to give up.
// The side of a gently curved patch that zigzags 10,000 times a micrometre off it is such a path.
TEST(CurvesOnSurfaces, APathThatCannotBeFittedFailsAgainAtOnce) {
  constexpr int kKinks = 10000;
  constexpr double kAmplitude = 1e-4;  // in v, across a patch 4 wide
  const Basis cubic = Basis::FromBreaks(4, std::vector<double>{0, 1});
  std::vector<Weighted> net;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const double u = j / 3.0, v = i / 3.0;
      net.push_back(Weighted::From({10 * u, 4 * v, 0.3 * (u * (1 - u) + v * (1 - v))}));
    }
  }
  const Surface patch(cubic, cubic, net);
  std::vector<Weighted> corners;
  std::vector<double> breaks;
  for (int k = 0; k <= kKinks; ++k) {
    const double v = k % 2 == 1 && k < kKinks ? kAmplitude : 0.0;
    corners.push_back(Weighted::From(patch.PointAt({static_cast<double>(k) / kKinks, v})));
    breaks.push_back(static_cast<double>(k) / kKinks);
  }
  const Curve zigzag(Basis::FromBreaks(2, breaks), corners);
  constexpr double kTolerance = 1e-5;

  const auto failure = [&](long& polls) {
    try {
      ParameterCurve(zigzag, patch, kTolerance, {}, [&] { return ++polls < 0; });
    } catch (const Error& error) {
      return std::pair(error.status(), std::string(error.what()));
    }
    return std::pair(kOk, std::string());
  };
  long polls = 0, pollsAgain = 0;
  const auto first = failure(polls);
  EXPECT_NE(first.first, kOk);
  EXPECT_GT(polls, kKinks);
  EXPECT_EQ(failure(pollsAgain), first);
  EXPECT_EQ(pollsAgain, 0);
  // Another tolerance is another path, sought afresh.
  EXPECT_NO_THROW(ParameterCurve(zigzag, patch, 1e-3));
}

TEST(CurvesOnSurfaces, FeetThatJumpAreBridged) {
  const Surface gutter = ToSurface({kCylinder, {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 5, {0, kPi}, {0, 10}});
  const Curve below = Line({4, -1, 1}, {-4, -1, 9});
  const Curve projected = ProjectCurve(below, gutter, 0.005);
  EXPECT_LE(LargestGap(projected, gutter).foot.distance, 0.005);
  EXPECT_LT(projected.count(), 100);
}

// A patch moved out to 1e15, where a double resolves no finer than an eighth of a millimetre: its feet are no closer
// than that, and a fit to 0.005 that chased them split its spans down to the shortest and gave up. Fitted no finer
// than the rounding of the patch, the projection keeps to its copy near the origin, where the chord between its ends
// strays 2.9 from it.
TEST(CurvesOnSurfaces, AProjectionFarFromTheOriginIsFittedNoFinerThanTheRoundingOfTheSurface) {
  const Basis cubic = Basis::FromBreaks(4, std::vector<double>{0, 1});
  const auto projectionAt = [&](double x) {
    std::vector<Weighted> net;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        const bool inner = (i == 1 || i == 2) && (j == 1 || j == 2);
        net.push_back(Weighted::From({x + 10.0 * i, 10.0 * j, inner ? 8.0 : 0.0}));
      }
    }
    return ProjectCurve(Line({x + 3, 4, 9}, {x + 27, 25, 9}), Surface(cubic, cubic, net), 0.005);
  };
  constexpr double kFar = 1e15;
  const Curve nearby = projectionAt(0), far = projectionAt(kFar);
  EXPECT_LE(far.count(), nearby.count());
  double farthest = 0;
  for (double t = 0; t <= 1; t += 0.01) {
    farthest = std::max(farthest, Distance(far.PointAt(t) - Vec3{kFar, 0, 0}, nearby.PointAt(t)));
  }
  EXPECT_LT(farthest, 2.0);
}

}  // namespace
