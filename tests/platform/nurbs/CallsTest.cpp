#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numbers>

#include "Samples.h"
#include "kernel/Memory.h"
#include "kernel/Tolerance.h"
#include "nurbs/Nurbs.h"
#include "support/Environment.h"

using namespace mhtest;
using namespace nurbs;
using tbx::TbmAutoNfSurfPtr;
using tbx::TbmAutoNwCurvPtr;

namespace {

const double* const kTol = kKernelTolerances.data();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr Vec3 kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};

bool st_Same(const Curve& a, const Curve& b) {
  return a.basis() == b.basis() && a.controlPoints() == b.controlPoints();
}

TEST(Calls, BadInputFailsAndChangesNothing) {
  Random random;
  const Curve original = RandomCurve(random, 4, 6);
  Curve curve = original;
  Surface surface = SphereSurface(1);
  Curve* madeCurve = nullptr;
  Surface* madeSurface = nullptr;
  Volume* madeVolume = nullptr;
  _nf_geom* shape = nullptr;
  double number = 7;
  Vec3 point = kX;
  const Vec3 nowhere = {0, kNan, 0};
  const double points[] = {0, 0, 0, 1, 1, 0, 0, 1, 2, 1, 0, 1, 3, 0, 0, 1}, weightless[] = {0, 0, 0, 1, 1, 0, 0, 0};
  const double linear[] = {0, 0, 1, 1}, falling[] = {0, 0, 0.7, 0.3, 1, 1}, flat[] = {1, 1, 1, 1},
               lost[] = {0, 0, kNan, 1};
  const double badEnds[] = {0, 0, 0, 0, 0, 0.5, 1, 1, 1, 1}, equal[] = {0, 0.5, 0.5, 1}, zeroTolerance[] = {0, 0, 0};
  const Curve* const withNull[] = {&curve, nullptr};

  const std::function<long()> calls[] = {
      [&] { return nwStNURB(2, 4, points, falling, &madeCurve); },
      [&] { return nwStNURB(2, 2, points, flat, &madeCurve); },
      [&] { return nwStNURB(2, 2, points, lost, &madeCurve); },
      [&] { return nwStNURB(2, 2, weightless, linear, &madeCurve); },
      [&] { return nwStNURB(4, 2, points, falling, &madeCurve); },
      [&] { return nwStNURB(2, 2, points, linear, nullptr); },
      [&] { return nfStNURB(2, 2, 2, -2, points, linear, linear, &madeSurface); },
      [&] { return nvStNURB(4, 2, 2, 2, 2, 2, points, falling, linear, linear, &madeVolume); },
      [&] { return nwSetDbl(&curve, nullptr, badEnds); },
      [&] { return nwInsNt(kTol, kNan, nullptr, &curve); },
      [&] { return nwInsNt(kTol, 1.5, nullptr, &curve); },
      [&] { return nwRmvNt(kTol, 0.0123, nullptr, &curve); },
      [&] { return nwDupNbs(kTol, 99, &curve); },
      [&] { return nwMovNbs(kTol, &curve, nowhere); },
      [&] { return yx_NormalizeCurve(nullptr); },
      [&] { return nwTrmNbs(kTol, 0.5, 0.5, &curve, &madeCurve); },
      [&] { return nwTrmNbs(kTol, kNan, 0.5, &curve, &madeCurve); },
      [&] { return nwConNbs(kTol, &curve, nullptr, &madeCurve); },
      [&] { return nwGtPtVc(kTol, 0, kNan, &curve, point); },
      [&] { return nwLenNbs(kTol, 0, kNan, &curve, &number); },
      [&] { return yc_GetNbcKnot(&curve, 10, &number); },
      [&] { return nwCvPrp0(&curve, nowhere, point, &number, nullptr); },
      [&] { return gm_CalcDistBetweenTwoNbc2(kTol, kNan, &curve, &curve, 1, &number); },
      [&] { return ftCvPtF5(&curve, 1, nowhere, 0, kTol, &madeCurve); },
      [&] { return mcApNb36(zeroTolerance, &curve, &madeCurve); },
      [&] { return mcApNb36(nullptr, &curve, &madeCurve); },
      [&] { return nfSfPrp1(&surface, kX, kNan, 0, point, &number, nullptr, nullptr); },
      [&] { return nfSfPrp0(nullptr, kX, point, &number, nullptr, nullptr); },
      [&] { return yc_SetNbfCntrolPoint(&surface, 0, 0, weightless + 4); },
      [&] { return yc_GetNbfCptOrd(0, &surface, 9, 0, point); },
      [&] { return yc_GetNbfBndCrv(&surface, 5, &madeCurve); },
      [&] { return nfInsNt(kTol, 0, 0.5, nullptr, &surface); },
      [&] { return nfSetCyl(kX, kX, kX, kZ, 1, 0, 1, 0, 1, &shape); },
      [&] { return nfSetCon(kX, kX, kY, kZ, 0.5, 0, 1, -1, 1, &shape); },
      [&] { return nwCir3pt(kTol, kX, 2 * kX, 3 * kX, point); },
      [&] { return gm_CalcBesselTangentsFromPassingPoints(4, points, equal, point, point); },
      [&] { return gm_InterpolateCurvesByCubicSpline(2, withNull, linear + 1, &madeSurface); },
      [&] { return yx_CalcRectSurfaceFromCurves(kTol, 0, 0, 0, 0, withNull, &madeSurface); },
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(&call - calls);
    EXPECT_GT(call(), 0);
    EXPECT_TRUE(!madeCurve && !madeSurface && !madeVolume && !shape && number == 7 && point == kX);
    EXPECT_TRUE(st_Same(curve, original) && surface.type() == kSphere);
  }
  const Vec3 onePoint[] = {kX, kX, kX};
  EXPECT_EQ(gm_ApproximatePointsByCubicSplineCurve(kTol, 3, onePoint, &madeCurve), -1);
}

TEST(Calls, UnclampedKnotsAreClampedKeepingTheShape) {
  const double points[] = {0, 0, 0, 1, 6, 0, 0, 1, 6, 6, 0, 1, 0, 6, 0, 1}, knots[] = {0, 1, 2, 3, 4, 5, 6, 7};
  TbmAutoNwCurvPtr curve;
  ASSERT_EQ(nwStNURB(4, 4, points, knots, curve.Out()), 0);
  EXPECT_EQ(curve->range(), (Interval{3, 4}));
  EXPECT_LT(Distance(curve->start(), {5, 1, 0}) + Distance(curve->PointAt(3.5), {5.75, 3, 0}), 1e-12);
}

TEST(Calls, KnotsSnappedTogetherCanBeThinnedToOne) {
  const std::vector<double> breaks = Basis().Samples(8);
  std::vector<Vec3> points;
  for (const double t : breaks) points.push_back({t, t * t, 0});
  Curve curve = Interpolate(points, breaks);
  std::vector<double> knots = curve.basis().knots();
  std::fill(knots.begin() + 5, knots.begin() + 10, 0.5);
  ASSERT_EQ(nwSetDbl(&curve, nullptr, knots.data()), 0);
  for (int expected = 4; expected >= 0; --expected) {
    int left = -1;
    ASSERT_EQ(nwRmvNt(kTol, 0.5, &left, &curve), 0);
    EXPECT_EQ(left, expected);
  }
  EXPECT_TRUE(curve.start() == points.front() && curve.end() == points.back());
  EXPECT_LT(Largest([&](double t) { return std::abs(curve.PointAt(t).y - std::pow(curve.PointAt(t).x, 2)); }), 0.1);
}

TEST(Calls, InterpolationConventions) {
  const Vec3 points[] = {{0, 0, 0}, {1, 1, 0}, {3, 9, 0}, {4, 16, 0}};
  const double parameters[] = {0, 0.25, 0.75, 1};
  Vec3 start, end;
  ASSERT_EQ(gm_CalcBesselTangentsFromPassingPoints(4, points, parameters, start, end), 0);
  EXPECT_LT(Distance(start, {1, 0, 0}) + Distance(end, {1, 8, 0}), 1e-12);

  const double directions[] = {0, 0, 100, 0, 1, 0};
  for (const auto& [order, count, ends] : {std::tuple(2, 2, 0), {3, 3, 0}, {4, 4, 0}, {4, 4, 3}}) {
    TbmAutoNwCurvPtr curve;
    ASSERT_EQ(nwNbPspt(kTol, ends, order, count, points, directions, curve.Out()), 0);
    for (int i = 0; i < count; ++i)
      EXPECT_LT(Distance(curve->PointAt(curve->basis().knots()[order - 1 + i]), points[i]), 1e-12);
    EXPECT_TRUE(ends == 0 || Angle(EndTangent(*curve, false), kZ) < 1e-12);
  }

  const double repeated[] = {0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1}, repeatedAt[] = {2, 3, 3, 4};
  TbmAutoNwCurvPtr curve;
  ASSERT_EQ(gm_InterpolatePointByCubicSpline(4, repeated, repeatedAt, curve.Out()), 0);
  EXPECT_LT(Distance(curve->PointAt(2.5), {0.5, 0.75, 0}), 1e-12);
}

TEST(Calls, ATerminalTakesPointTangentAndCurvatureButKeepsItsSense) {
  Random random;
  const Curve curve = RandomCurve(random, 4, 8);
  for (const int terminal : {0, 1}) {
    const Vec3 point = curve.PointAt(terminal) + 0.1 * kZ, tangent = EndTangent(curve, terminal) + 0.2 * kX;
    const Vec3 backwards = -30 * tangent, normal = Normalized(Cross(tangent, kY));
    TbmAutoNwCurvPtr adjusted;
    double moves[3];
    ASSERT_EQ(gm_MaintainNbcTerminalContinuity(kTol, &curve, terminal, 2, point.data(), backwards.data(), normal.data(),
                                               0.05, adjusted.Out(), moves),
              0);
    const CurvePoint p = adjusted->Evaluate(terminal, 2);
    EXPECT_LT(Distance(p.point, point) + Angle(p.first, tangent), 1e-9);
    EXPECT_NEAR(Dot(p.second, normal) / SquaredLength(p.first), 0.05, 1e-9);
    EXPECT_NEAR(moves[0], 0.1, 1e-12);
    EXPECT_EQ(adjusted->PointAt(1 - terminal), curve.PointAt(1 - terminal));
  }
}

TEST(Calls, AnAnalyticRecordTravelsWithItsSurfaceUntilTheShapeChanges) {
  tbx::TbmAutoNfGeomPtr record;
  ASSERT_EQ(yc_CreateSphere(kX, kX, kY, kZ, 2, 0, 2 * kPi, 0, 2, record.Out()), 0);
  TbmAutoNfSurfPtr made, surface;
  ASSERT_EQ(gm_CnvSphereToNURB(2, 0, record.Get(), made.Out()), 0);
  ASSERT_EQ(nfDupNbf(kTol, 0, 4, made.Get(), surface.Out()), 0);
  const double quarterTurnAndShift[] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 5, 0, 0, 0, 1};
  ASSERT_EQ(nfMtxNbf(kTol, quarterTurnAndShift, surface.Get()), 0);

  const _nf_geom* sphere = nullptr;
  ASSERT_EQ(yc_GetNbfSphere(surface.Get(), &sphere), 0);
  Vec3 centre;
  double upper, lower;
  int rotation, outward, closed, poles;
  yc_GetSphereAll(sphere, centre, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &upper, &lower);
  yc_GetNbfRotationParam(surface.Get(), &rotation);
  yc_GetNbfNormalDirection(surface.Get(), &outward);
  yc_GetNbfOpnCls(surface.Get(), 1, &closed);
  yc_GetNbfPoleFlag(surface.Get(), 0, &poles);
  EXPECT_EQ(std::tuple(centre, upper, lower, rotation, outward, closed, poles),
            std::tuple(Vec3{0, 1, 5}, 2, 0, 2, 0, 1, 2));
  EXPECT_LT(Distance(surface->PointAt({0.3, 0.6}) + 2 * surface->NormalAt({0.3, 0.6}), centre), 1e-9);

  // Neither a lent curve nor the search tree may go stale with an edit.
  Curve *lent = nullptr, *again = nullptr;
  ASSERT_EQ(yc_GetNbfBndCrv(surface.Get(), kUMin, &lent), 0);
  const double spike[] = {50, 0, 0, 1};
  EXPECT_GT(Project(*surface, {50, 0, 0}).distance, 40);
  ASSERT_EQ(yc_SetNbfCntrolPoint(surface.Get(), 0, 4, spike), 0);
  ASSERT_EQ(yc_GetNbfBndCrv(surface.Get(), kUMin, &again), 0);
  EXPECT_TRUE(lent == again && lent->controlPoints()[4].x == 50 && surface->type() == kFreeForm);
  EXPECT_LT(Project(*surface, {50, 0, 0}).distance, 1e-6);
}

TEST(Calls, AThreeSidedFillFacesTheWayOfItsLoop) {
  const Curve base = Line(kX, {}), right = Line(kX, kY), left = Line({}, kY);
  TbmAutoNfSurfPtr patch;
  ASSERT_EQ(sfFillSrf3_2(kTol, &right, &left, &base, patch.Out()), 0);
  EXPECT_TRUE(IsPole(*patch, kVMax, 1e-12));
  EXPECT_LT(LargestOverSquare([&](Vec2 uv) { return Distance(patch->NormalAt(uv), kZ); }, 7), 1e-6);
}

TEST(Calls, CurveChecksSeeCornersShortSpansAndDeviations) {
  const Curve straight = Line({}, 2 * kX), bent = Joined(Joined(Line({}, kX + kY), Line(kX + kY, 1.001 * (kX + kY))),
                                                         Line(1.001 * (kX + kY), 2 * kX));
  int corners = 0;
  ASSERT_EQ(yx_ckktdp(kTol, &bent, &corners), 0);
  EXPECT_EQ(corners, 1);
  KernelArray<int> spans;
  ASSERT_EQ(mcCheckShortSegment(kTol, &bent, spans.countOut(), spans.out()), 0);
  EXPECT_EQ(std::vector(spans.begin(), spans.end()), std::vector{2});
  for (const auto& [mode, expected] : {std::pair(0, 0.0), {1, 1.001}}) {
    double distance = -1;
    ASSERT_EQ(gm_CalcDistBetweenTwoNbc2(kTol, 5, &straight, &bent, mode, &distance), 0);
    EXPECT_NEAR(distance, expected, 1e-9);
  }
}

TEST(Calls, APointIsPlacedAgainstARingWithAHole) {
  const Curve outer = Circle(2), hole = Circle(1);
  const Curve* const loops[] = {&outer, &hole};
  for (const auto& [radius, expected] :
       {std::pair(0.0, 1), {0.9999, 1}, {1.0, 0}, {1.0001, -1}, {1.9999, -1}, {2.0001, 1}}) {
    for (const double angle : {0.0, 0.4, kPi / 2, kPi}) {
      const double point[] = {radius * std::cos(angle), radius * std::sin(angle)};
      int place = 7;
      ASSERT_EQ(gm_xwLioChk(kTol, point, 2, loops, &place), 0);
      EXPECT_EQ(place, expected) << radius << ' ' << angle;
    }
  }
}

TEST(Calls, IsoSurfacesAndCurvesOfAVolumeLieInIt) {
  Random random;
  const std::array bases = {RandomBasis(random, 4, 5), RandomBasis(random, 3, 6), RandomBasis(random, 2, 4)};
  std::vector<Weighted> points;
  while (points.size() < 5 * 6 * 4) points.push_back(Weighted::From(random.InCube(), random.Uniform(0.5, 2)));
  const Volume volume(bases, points);
  const Vec3 uvw = {0.2, 0.55, 0.9};
  const std::array<Vec3, 4> expected = volume.Evaluate(uvw);
  for (int direction = 0; direction < 3; ++direction) {
    TbmAutoNfSurfPtr surface;
    TbmAutoNwCurvPtr curve;
    ASSERT_EQ(nvIsoSrf(kTol, &volume, direction, uvw[direction], surface.Out()), 0);
    ASSERT_EQ(nvIsoCrv(kTol, &volume, direction, uvw.x, uvw.y, uvw.z, curve.Out()), 0);
    EXPECT_LT(Distance(surface->PointAt({uvw[(direction + 1) % 3], uvw[(direction + 2) % 3]}), expected[0]), 1e-12);
    EXPECT_LT(Distance(curve->Evaluate(uvw[direction], 1).first, expected[1 + direction]), 1e-11);
  }
  EXPECT_LT(Distance(volume.Evaluate(kX)[0], points[4].point()), 1e-12);
}

TEST(Calls, ADumpedCurveIsReadBackExactlyAndDamageIsNoticed) {
  const ScratchFolder folder;
  Random random;
  const Curve curve = RandomCurve(random, 5, 9);
  TbmAutoNwCurvPtr read;
  ASSERT_EQ(nwDbgNbs((folder / "a.nbc").c_str(), &curve), 0);
  ASSERT_EQ(nwRedNbs((folder / "a.nbc").c_str(), read.Out()), 0);
  EXPECT_TRUE(st_Same(*read, curve));

  const std::string head = "nurbs-curve 1\r\ntype 0\r\nbasis ";
  EXPECT_EQ(nwRedNbs(folder.Write("b.nbc", head + "2 2 0 0 1 1\r\n0 0 0 1\r\n1 0 0 1\r\n").c_str(), read.Out()), 0);
  for (const char* rest : {"2 2 0 0 1 1 0 0 0 1 1 0", "2 2000000000 0 0", "2 2 0 0 1 1 0 0 0 1 nan 0 0 1", "-2 0"}) {
    EXPECT_NE(nwRedNbs(folder.Write("c.nbc", head + rest).c_str(), read.Out()), 0) << rest;
  }
  EXPECT_NE(nwDbgNbs((folder / "missing/a.nbc").c_str(), &curve), 0);
}

}  // namespace

namespace {

TEST(Calls, FitToPointsMendsGuessesOffByACellAndReportsTheTrueGap) {
  const Surface ground = ToSurface({kPlane, {}, kX, kY, kZ, 0, {0, 40}, {0, 40}});
  Random random(3);
  std::vector<Vec3> points;
  std::vector<double> guesses;
  for (int k = 0; k < 4000; ++k) {
    const double x = random.Uniform(5, 35), y = random.Uniform(5, 35);
    points.push_back({x, y, 1.5 * std::sin(0.25 * x) * std::cos(0.2 * y)});
    // As a lattice of 41 columns would give them: off by up to one column of 40.
    guesses.insert(guesses.end(), {x / 39.0, y / 39.0});
  }
  TbmAutoNfSurfPtr fitted, second;
  double before = 0, after = 0, secondGap = 0;
  const long status = gm_FitSurfaceToCurvesAndPointsWithRespectiveTol(
      kTol, 0.05, 0.1, 0.05, &ground, 0, nullptr, nullptr, std::ssize(points), points.data(), points.data(),
      guesses.data(), 1.0, 1, 0, 1, 2, fitted.Out(), second.Out(), &before, &after, &secondGap, 2, 0, 0, 0, 0);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(fitted);
  EXPECT_FALSE(second);
  EXPECT_NEAR(before, 1.5, 0.05);
  double measured = 0;
  for (const Vec3& point : points) measured = std::max(measured, Project(*fitted, point).distance);
  EXPECT_NEAR(after, measured, 1e-6);
  EXPECT_LE(after, 0.05);
}

TEST(Calls, SelfIntersectionIsFoundInALoopedSheetAndNotInASmoothOne) {
  // A cubic whose control polygon crosses itself makes a loop; swept along y it becomes a sheet through itself.
  const double net[] = {0, 0, 0, 1, 3, 0, 3, 1, -2, 0, 3, 1, 1, 0, 0, 1,   // y = 0
                        0, 5, 0, 1, 3, 5, 3, 1, -2, 5, 3, 1, 1, 5, 0, 1};  // y = 5
  const double knotsU[] = {0, 0, 1, 1}, knotsV[] = {0, 0, 0, 0, 1, 1, 1, 1};
  TbmAutoNfSurfPtr looped;
  ASSERT_EQ(nfStNURB(2, 4, 2, 4, net, knotsU, knotsV, looped.Out()), 0);
  int count = 0;
  double where[4] = {};
  ASSERT_EQ(gm_CheckSelfIntSurf2(kTol, 0.01, looped.Get(), &count, where), 0);
  EXPECT_GT(count, 0);
  const Vec3 a = looped->PointAt({where[0], where[1]}), b = looped->PointAt({where[2], where[3]});
  EXPECT_LT(std::abs(a.x - b.x) + std::abs(a.z - b.z), 1.0) << "both sheets come near at the crossing";

  const Surface sphere = SphereSurface(2);
  for (const Surface* smooth : {&sphere}) {
    ASSERT_EQ(gm_CheckSelfIntSurf2(kTol, 0.01, smooth, &count, nullptr), 0);
    EXPECT_EQ(count, 0);
  }
}

TEST(Calls, APlaneThroughPointsFollowsTheirNormalsAndNeverFails) {
  std::vector<Vec3> points, normals;
  const Vec3 up = Normalized(Vec3{-0.2, 0, 1});
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 4; ++j) {
      points.push_back({2.0 * i, 3.0 * j, 0.4 * i + 1});
      normals.push_back(up);
    }
  }
  TbmAutoNfSurfPtr plane;
  std::vector<double> distances(points.size(), 1.0), parameters(2 * points.size(), -1.0);
  ASSERT_EQ(yx_CalcSurfaceFromPoints(std::ssize(points), points.data(), normals.data(), plane.Out(), distances.data(),
                                     parameters.data()),
            0);
  for (std::size_t k = 0; k < points.size(); ++k) {
    EXPECT_NEAR(distances[k], 0.0, 1e-9);
    const Vec2 uv{parameters[2 * k], parameters[2 * k + 1]};
    EXPECT_GE(std::min(uv.x, uv.y), -1e-12);
    EXPECT_LE(std::max(uv.x, uv.y), 1 + 1e-12);
    EXPECT_LT(Distance(plane->PointAt(uv), points[k]), 1e-9);
  }
  EXPECT_LT(Distance(plane->NormalAt({0.5, 0.5}), up), 1e-9);
  EXPECT_EQ(plane->order(kU), 4);

  TbmAutoNfSurfPtr fallback;
  ASSERT_EQ(yx_CalcSurfaceFromPoints(0, static_cast<const Vec3*>(nullptr), static_cast<const Vec3*>(nullptr),
                                     fallback.Out(), nullptr, nullptr),
            0);
  EXPECT_LT(Distance(fallback->NormalAt({0.5, 0.5}), kZ), 1e-12);
}

TEST(Calls, ACurveTooLongToCountItsSamplesStillTellsHowFarItRunsOffASurface) {
  const Surface plane = ToSurface({kPlane, {}, kX, kY, kZ, 0, {-5, 5}, {-5, 5}});
  // Within the plane, then past its sides by more samples than an int counts, as a point far out in a mesh gives.
  for (const double reach : {4.0, 1e12, 1e30}) {
    SCOPED_TRACE(reach);
    const Curve across = Line({-reach, 1, 0}, {reach, 1, 0});
    double distance = kNan;
    ASSERT_EQ(gm_CrvIsOutOfSurfBnd(kTol, &across, &plane, nullptr, &distance, 0, nullptr), 0);
    EXPECT_NEAR(distance, std::max(reach - 5, 0.0), 1e-9 * reach);
  }
}

TEST(Calls, PointsOfACurveProjectOntoASurfaceAtRisingParametersWithTheirEnds) {
  const Basis linear(2, {0, 0, 1, 1});
  const Surface floor(
      linear, linear,
      {Weighted::From({0, 0, 0}), Weighted::From({0, 10, 0}), Weighted::From({10, 0, 0}), Weighted::From({10, 10, 0})});
  const Curve above = Line({1, 2, 3}, {9, 6, 3});
  long count = 0;
  KernelArray<Vec3> onCurve, feet;
  KernelArray<double> parameters;
  KernelArray<Vec2> uv;
  ASSERT_EQ(gm_ProjectPointsOnCrvOntoSrf(kTol, &above, &floor, 0.0, 0.0, nullptr, 0.1, &count, onCurve.out(),
                                         feet.out(), parameters.out(), uv.out(), 0.0, -1),
            0);
  ASSERT_EQ(count, 11);
  EXPECT_EQ(parameters[0], 0.0);
  EXPECT_EQ(parameters[10], 1.0);
  for (long k = 0; k < count; ++k) {
    if (k > 0) {
      EXPECT_GT(parameters[k], parameters[k - 1]);
    }
    const Vec3 expected = above.PointAt(parameters[k]);
    EXPECT_LT(Distance(onCurve[k], expected), 1e-12);
    EXPECT_LT(Distance(feet[k], Vec3{expected.x, expected.y, 0}), 1e-9);
    EXPECT_LT(Distance(floor.PointAt(uv[k]), feet[k]), 1e-9);
  }
  // A step beyond the range still gives both ends.
  ASSERT_EQ(gm_ProjectPointsOnCrvOntoSrf(kTol, &above, &floor, 0.5, 0.5, nullptr, 2.0, &count, nullptr, feet.out(),
                                         nullptr, nullptr, 0.0, -1),
            0);
  EXPECT_EQ(count, 2);
}

}  // namespace

TEST(Calls, CrossingCurvesGiveTheirClosestParametersAndARefinedPair) {
  // A line along x and a line across it at x = 0.6, lifted by 0.01.
  const Curve line = Line({-1, 0, 0}, {1, 0, 0}), circle = Circle(1);
  const Curve raised = Line({0.6, -1, 0.01}, {0.6, 1, 0.01});
  double distance = -1, s = -1, t = -1;
  ASSERT_EQ(gm_CalcDistBetweenTwoNbc(kTol, &line, &raised, nullptr, &distance, &s, &t), 0);
  EXPECT_NEAR(distance, 0.01, 1e-9);
  EXPECT_NEAR(s, 0.8, 1e-7);
  EXPECT_NEAR(t, 0.5, 1e-7);
  // From a rough guess the refinement settles on the point of the line under the circle, x = 1 at y = 0.
  double record[10] = {};
  ASSERT_EQ(gr_itCCbisrach(kTol, &line, &circle, 0.9, 0.05, record), 0);
  EXPECT_NEAR(record[0], 1.0, 1e-7);
  EXPECT_NEAR(record[1], 0.0, 1e-7);
  EXPECT_NEAR(record[6], 1.0, 1e-7);
  EXPECT_NEAR(record[9], 0.0, 1e-7);
  EXPECT_NEAR(Distance(Vec3{record[3], record[4], record[5]}, circle.PointAt(record[7])), 0.0, 1e-12);
}

TEST(Calls, ACurveLengthenedAtItsEndsRunsOnAlongItsTangents) {
  const Curve arc = Arc({}, kX, kY, 2, {0, std::numbers::pi / 2});
  for (const int mode : {1, 2, 3}) {
    TbmAutoNwCurvPtr longer;
    ASSERT_EQ(gm_ExtendCurveByLength(kTol, &arc, mode, 0.5, longer.Out()), 0);
    EXPECT_EQ(longer->range().first, 0.0);
    EXPECT_EQ(longer->range().last, 1.0);
    const Vec3 start = mode & 1 ? Vec3{2, -0.5, 0} : Vec3{2, 0, 0}, end = mode & 2 ? Vec3{-0.5, 2, 0} : Vec3{0, 2, 0};
    EXPECT_LT(Distance(longer->start(), start), 1e-12) << mode;
    EXPECT_LT(Distance(longer->end(), end), 1e-12) << mode;
    EXPECT_NEAR(ArcLength(*longer), std::numbers::pi + (mode == 3 ? 1.0 : 0.5), 1e-6) << mode;
  }
  TbmAutoNwCurvPtr refused;
  EXPECT_NE(gm_ExtendCurveByLength(kTol, &arc, 4, 0.5, refused.Out()), 0);
  EXPECT_NE(gm_ExtendCurveByLength(kTol, &arc, 3, 0.0, refused.Out()), 0);
  EXPECT_EQ(refused.Get(), nullptr);

  // Samples for a tangency test lie at rising parameters of the curve, ends included, a few to each span.
  const Surface plane = ToSurface({kPlane, {}, kX, kY, kZ, 0, {-5, 5}, {-5, 5}});
  KernelArray<double> samples;
  ASSERT_EQ(gm_CreateSamplingPointsForG1Continuity(kTol, &arc, &plane, &plane, samples.countOut(), samples.out()), 0);
  ASSERT_GE(samples.size(), 9U);
  EXPECT_EQ(samples[0], 0.0);
  EXPECT_EQ(samples[samples.size() - 1], 1.0);
  EXPECT_TRUE(std::ranges::is_sorted(samples));
}
