#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <set>

#include "nurbs/AnalyticCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/Project.h"
#include "reverse/MhExtractAnalyticSurface.h"
#include "reverse/analytic/AnalyticFixtures.h"
#include "reverse/analytic/AnalyticFrame.h"
#include "vector/Angle.h"

using namespace mhtest;

namespace {

constexpr double kTolerance = 0.05, kRatio = 0.05, kNoise = 0.005;
constexpr int kCount = 2000;

enum class Kind { kPlane, kCylinder, kCone, kSphere };

std::unique_ptr<MhExtractAnalyticSurface> ExtractorFor(Kind kind, const PointNormals& points,
                                                       double tolerance = kTolerance) {
  switch (kind) {
    case Kind::kPlane: return std::make_unique<MhExtractPlane>(tolerance, kRatio, -1.0, points);
    case Kind::kCylinder: return std::make_unique<MhExtractCylinder>(tolerance, kRatio, -1.0, points);
    case Kind::kCone: return std::make_unique<MhExtractCone>(tolerance, kRatio, -1.0, points);
    case Kind::kSphere: return std::make_unique<MhExtractSphere>(tolerance, kRatio, -1.0, points);
  }
  return nullptr;
}

struct Extraction {
  bool result = false, found = false;
  tbx::TbmAutoNfSurfPtr surface;
  double maxError = 0.0, outRatio = 0.0;

  const nurbs::Analytic& shape() const { return surface->form()->shape; }
};

Extraction Extract(Kind kind, const PointNormals& points, double tolerance = kTolerance) {
  Extraction extraction;
  extraction.result =
      ExtractorFor(kind, points, tolerance)
          ->Extract(&extraction.found, extraction.surface.Out(), &extraction.maxError, &extraction.outRatio);
  return extraction;
}

double FoldedDegrees(const Vec3& a, const Vec3& b) {
  const double angle = ToDegrees(Angle(a, b));
  return std::min(angle, 180.0 - angle);
}

double DistanceFromLine(const Vec3& point, const Vec3& origin, const Vec3& unitDirection) {
  return Length(Rejected(point - origin, unitDirection));
}

/// The share of the points whose normal lies on the side of the surface's normal at their foot, and the largest
/// distance of a point from the surface, both measured by projection.
std::pair<double, double> SideAndGap(const nurbs::Surface& surface, const PointNormals& points) {
  int agreeing = 0;
  double gap = 0.0;
  const int step = 20;
  for (std::size_t i = 0; i < points.size(); i += step) {
    const nurbs::SurfaceFoot foot = nurbs::Project(surface, points[i].first);
    gap = std::max(gap, foot.distance);
    if (Dot(surface.NormalAt(foot.uv), points[i].second) > 0.0) ++agreeing;
  }
  return {agreeing / std::ceil(static_cast<double>(points.size()) / step), gap};
}

struct Case {
  const char* name;
  Kind kind;
  Parametric shape;
};

const Frame kFrame;

std::vector<Case> Cases() {
  return {{"plane", Kind::kPlane, TiltedPlane(kFrame)},
          {"cylinder", Kind::kCylinder, HalfCylinder(kFrame)},
          {"cone", Kind::kCone, ConeBand(kFrame, ToRadians(30.0))},
          {"sphere", Kind::kSphere, SphereCap(kFrame)}};
}

/// The geometry against the shape the points were taken from.
void ExpectTrueGeometry(Kind kind, const nurbs::Analytic& shape) {
  switch (kind) {
    case Kind::kPlane:
      EXPECT_LT(FoldedDegrees(shape.axis, kFrame.axis), 0.1);
      EXPECT_LT(std::abs(Dot(kFrame.origin - shape.origin, shape.axis)), 0.01);
      break;
    case Kind::kCylinder:
      EXPECT_NEAR(shape.size, 20.0, 0.01);
      EXPECT_LT(FoldedDegrees(shape.axis, kFrame.axis), 0.1);
      EXPECT_LT(DistanceFromLine(kFrame.origin, shape.origin, shape.axis), 0.01);
      break;
    case Kind::kCone:
      EXPECT_NEAR(ToDegrees(shape.size), 30.0, 0.1);
      EXPECT_LT(FoldedDegrees(shape.axis, kFrame.axis), 0.1);
      EXPECT_GT(Dot(shape.axis, kFrame.axis), 0.0) << "the axis points from the points to the apex";
      EXPECT_LT(Distance(shape.origin, kFrame.origin), 0.05);
      break;
    case Kind::kSphere:
      EXPECT_NEAR(shape.size, 25.0, 0.01);
      EXPECT_LT(Distance(shape.origin, kFrame.origin), 0.01);
      break;
  }
}

TEST(AnalyticExtraction, FindsEachKindFromNoisyPointsWithTheNormalsSide) {
  for (const Case& test : Cases()) {
    SCOPED_TRACE(test.name);
    const PointNormals points = Sampled(test.shape, kCount, kNoise);
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(reversed ? "reversed normals" : "outward normals");
      const PointNormals given = reversed ? Reversed(points) : points;
      const Extraction extraction = Extract(test.kind, given);
      ASSERT_TRUE(extraction.result);
      ASSERT_TRUE(extraction.found);
      ASSERT_TRUE(extraction.surface);
      EXPECT_EQ(static_cast<int>(extraction.surface->type()), static_cast<int>(test.kind) + 1);
      ExpectTrueGeometry(test.kind, extraction.shape());
      EXPECT_LT(extraction.maxError, kTolerance);
      EXPECT_GE(extraction.maxError, 0.0);
      EXPECT_EQ(extraction.outRatio, 0.0);

      const auto [agreeing, gap] = SideAndGap(*extraction.surface, given);
      EXPECT_EQ(agreeing, 1.0);
      EXPECT_LT(gap, kTolerance);
      EXPECT_NEAR(gap, extraction.maxError, 0.01);
    }
  }
}

TEST(AnalyticExtraction, TwoRunsGiveTheSameSurface) {
  for (const Case& test : Cases()) {
    SCOPED_TRACE(test.name);
    const PointNormals points = Sampled(test.shape, kCount, kNoise, 3);
    const Extraction first = Extract(test.kind, points), second = Extract(test.kind, points);
    ASSERT_TRUE(first.found && second.found);
    EXPECT_EQ(first.maxError, second.maxError);
    EXPECT_EQ(first.outRatio, second.outRatio);
    const nurbs::Analytic &a = first.shape(), &b = second.shape();
    EXPECT_TRUE(a.origin == b.origin && a.x == b.x && a.y == b.y && a.axis == b.axis && a.size == b.size);
    EXPECT_TRUE(a.along.first == b.along.first && a.along.last == b.along.last);
    EXPECT_EQ(first.surface->controlPoints().size(), second.surface->controlPoints().size());
  }
}

TEST(AnalyticExtraction, RangesCoverThePointsWithAMargin) {
  // The rectangle is the extent of the feet along the plane's own axes, widened by a fifth about its centre.
  const PointNormals planePoints = Sampled(TiltedPlane(kFrame), kCount, kNoise);
  const Extraction plane = Extract(Kind::kPlane, planePoints);
  ASSERT_TRUE(plane.found);
  const nurbs::Analytic& rectangle = plane.shape();
  nurbs::Interval extent[2] = {{HUGE_VAL, -HUGE_VAL}, {HUGE_VAL, -HUGE_VAL}};
  for (const auto& [point, normal] : planePoints) {
    const double along[2] = {Dot(point - rectangle.origin, rectangle.x), Dot(point - rectangle.origin, rectangle.y)};
    for (int axis = 0; axis < 2; ++axis) {
      extent[axis] = {std::min(extent[axis].first, along[axis]), std::max(extent[axis].last, along[axis])};
    }
  }
  for (const auto& [range, points] : {std::pair{rectangle.around, extent[0]}, std::pair{rectangle.along, extent[1]}}) {
    EXPECT_NEAR(range.length(), 1.2 * points.length(), 1e-9);
    EXPECT_NEAR(range.first + range.last, points.first + points.last, 1e-9);
  }

  const Extraction cylinder = Extract(Kind::kCylinder, Sampled(HalfCylinder(kFrame), kCount, kNoise));
  ASSERT_TRUE(cylinder.found);
  EXPECT_NEAR(std::abs(cylinder.shape().along.last - cylinder.shape().along.first), 72.0, 0.5);
  EXPECT_NEAR(cylinder.shape().around.length(), 2.0 * std::numbers::pi, 1e-12);

  // The cone is cut to [10, 40] from its apex, widened by a fifth: from 7 to 43, on the far side of the apex.
  const Extraction cone = Extract(Kind::kCone, Sampled(ConeBand(kFrame, ToRadians(30.0)), kCount, kNoise));
  ASSERT_TRUE(cone.found);
  const double alongApex = std::cos(ToRadians(30.0));
  EXPECT_NEAR(std::max(cone.shape().along.first, cone.shape().along.last), -7.0 * alongApex, 0.3);
  EXPECT_NEAR(std::min(cone.shape().along.first, cone.shape().along.last), -43.0 * alongApex, 0.3);

  // The sphere is whole, in world axes, whatever the points cover.
  const Extraction sphere = Extract(Kind::kSphere, Sampled(SphereCap(kFrame), kCount, kNoise));
  ASSERT_TRUE(sphere.found);
  EXPECT_EQ(sphere.shape().axis, (Vec3{0.0, 0.0, 1.0}));
  EXPECT_NEAR(std::abs(sphere.shape().along.last - sphere.shape().along.first), std::numbers::pi, 1e-12);
}

TEST(AnalyticExtraction, FindsAPlaneWhoseNoiseTiltsEveryDrawnHypothesis) {
  // Noise of 0.65 of the tolerance leaves 77 % of the points within half the tolerance of the true plane, against the
  // 70 % that a hypothesis needs: the plane through three samples tilts so far over 100 by 60 that on each of these
  // sets all five drawn trials keep fewer, though every point lies within the tolerance of the true plane. The plane
  // through all the points passes, with its normal on the side of theirs.
  for (const std::uint64_t seed : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
    SCOPED_TRACE(seed);
    const PointNormals points = Sampled(TiltedPlane(kFrame), kCount, 0.65 * kTolerance, seed);
    for (const double side : {1.0, -1.0}) {
      SCOPED_TRACE(side);
      const Extraction extraction = Extract(Kind::kPlane, side > 0.0 ? points : Reversed(points));
      ASSERT_TRUE(extraction.result);
      ASSERT_TRUE(extraction.found);
      ExpectTrueGeometry(Kind::kPlane, extraction.shape());
      EXPECT_GT(side * Dot(extraction.shape().axis, kFrame.axis), 0.0);
      EXPECT_LT(extraction.maxError, 0.75 * kTolerance);
      EXPECT_EQ(extraction.outRatio, 0.0);
    }
  }
}

/// A refusal: the row of an exit table, with whether the result should be true.
struct Refusal {
  const char* name;
  Kind kind;
  PointNormals points;
  bool result;
  bool errorsWritten = false;
};

PointNormals WithOutlier(PointNormals points, double distance) {
  points[points.size() / 2].first += distance * points[points.size() / 2].second;
  return points;
}

std::vector<Refusal> Refusals() {
  const PointNormals plane = Sampled(TiltedPlane(kFrame), kCount, kNoise);
  const PointNormals cylinder = Sampled(HalfCylinder(kFrame), kCount, kNoise);
  const PointNormals cone = Sampled(ConeBand(kFrame, ToRadians(30.0)), kCount, kNoise);
  const PointNormals sphere = Sampled(SphereCap(kFrame), kCount, kNoise);
  const double outlier = 11.0 * kTolerance;
  // Points along a line, and points all in one place, with their normals across the line: no three of them span a
  // plane, nor does the fit through all of them.
  PointNormals line, onePlace;
  for (int i = 0; i < 50; ++i) {
    line.emplace_back(kFrame.At(i, 0.0, 0.0), kFrame.axis);
    onePlace.emplace_back(kFrame.At(1.0, 2.0, 0.0), kFrame.axis);
  }
  PointNormals doubleCone = Sampled(ConeBand(kFrame, ToRadians(30.0), 10.0, 40.0), kCount / 2, kNoise);
  for (auto [point, normal] : Sampled(ConeBand(kFrame, ToRadians(30.0), 10.0, 40.0), kCount / 2, kNoise, 9)) {
    // The mirror image through the apex, with the normal still pointing away from the axis.
    const Vec3 offset = point - kFrame.origin;
    doubleCone.emplace_back(kFrame.origin - offset,
                            Rejected(-normal, kFrame.axis) - Dot(normal, kFrame.axis) * kFrame.axis);
  }
  return {
      // Wrong kinds. A plane's normals are parallel; a cylinder's normals lie in one plane; caps and cones no tube.
      {"plane as cylinder", Kind::kCylinder, plane, false},
      {"plane as cone", Kind::kCone, plane, false},
      {"plane as sphere", Kind::kSphere, plane, false},
      {"cylinder as plane", Kind::kPlane, cylinder, true},
      {"cylinder as sphere", Kind::kSphere, cylinder, false},
      {"cone as plane", Kind::kPlane, cone, true},
      {"sphere as plane", Kind::kPlane, sphere, true},
      {"sphere as cylinder", Kind::kCylinder, sphere, false},
      {"sphere as cone", Kind::kCone, sphere, false},
      // A cone too slender.
      {"5 degree cone", Kind::kCone, Sampled(ConeBand(kFrame, ToRadians(5.0)), kCount, kNoise), false},
      // Too few points.
      {"99 sphere points", Kind::kSphere, PointNormals(sphere.begin(), sphere.begin() + 99), true},
      {"no plane points", Kind::kPlane, {}, true},
      {"two cylinder points", Kind::kCylinder, PointNormals(cylinder.begin(), cylinder.begin() + 2), true},
      {"one cone point", Kind::kCone, PointNormals(cone.begin(), cone.begin() + 1), true},
      {"plane points on a line", Kind::kPlane, line, true},
      {"plane points in one place", Kind::kPlane, onePlace, true},
      // One point beyond the largest deviation.
      {"plane outlier", Kind::kPlane, WithOutlier(plane, outlier), true},
      {"cylinder outlier", Kind::kCylinder, WithOutlier(cylinder, outlier), false},
      {"cone outlier", Kind::kCone, WithOutlier(cone, outlier), false},
      {"sphere outlier", Kind::kSphere, WithOutlier(sphere, outlier), false},
      // Points on both sides of the apex.
      {"double cone", Kind::kCone, doubleCone, false, true},
  };
}

TEST(AnalyticExtraction, RefusesWhatTheExitTablesRefuse) {
  for (const Refusal& refusal : Refusals()) {
    SCOPED_TRACE(refusal.name);
    const Extraction extraction = Extract(refusal.kind, refusal.points);
    EXPECT_EQ(extraction.result, refusal.result);
    EXPECT_FALSE(extraction.found);
    EXPECT_FALSE(extraction.surface);
    if (!refusal.errorsWritten) {
      EXPECT_EQ(extraction.maxError, -1.0);
      EXPECT_EQ(extraction.outRatio, -1.0);
    }
  }
}

TEST(AnalyticExtraction, RefusesASphereBandAndAFlatCapByTheSpreadOfTheNormals) {
  // Every point lies on the sphere, but the normals are all nearly perpendicular to the axis, or all nearly along it.
  const Parametric band = [](double s, double t) {
    const double angle = 2.0 * std::numbers::pi * s, polar = std::numbers::pi / 2.0 + 0.04 * (t - 0.5);
    const Vec3 normal =
        kFrame.Along(std::sin(polar) * std::cos(angle), std::sin(polar) * std::sin(angle), std::cos(polar));
    return std::pair{kFrame.origin + 25.0 * normal, normal};
  };
  for (const Parametric& shape : {band, SphereCap(kFrame, 25.0, ToRadians(2.5))}) {
    const Extraction extraction = Extract(Kind::kSphere, Sampled(shape, kCount, 0.0), 0.05);
    EXPECT_FALSE(extraction.found);
  }
}

TEST(AnalyticExtraction, NullErrorPointersAreAccepted) {
  const PointNormals points = Sampled(SphereCap(kFrame), kCount, kNoise);
  bool found = false;
  tbx::TbmAutoNfSurfPtr surface;
  EXPECT_TRUE(MhExtractSphere(kTolerance, kRatio, 0.0, points).Extract(&found, surface.Out(), nullptr, nullptr));
  EXPECT_TRUE(found && surface);
}

TEST(AnalyticExtraction, SamplesFollowTheSeededGenerator) {
  mhns::analytic::SeedRandomizer();
  EXPECT_EQ(mhns::analytic::DrawThreeSamples(100), (std::array{99, 23, 28}));
  mhns::analytic::SeedRandomizer();
  EXPECT_EQ(mhns::analytic::DrawThreeSamples(1000), (std::array{299, 823, 528}));
}

}  // namespace
