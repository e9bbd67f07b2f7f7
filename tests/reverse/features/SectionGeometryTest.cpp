#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/features/TraceSteps.h"
#include "support/Meshes.h"

namespace {

using PassedPoints = MhwReverseData::PassedPointsOnSection;
namespace mhtrace = mhns::trace;
constexpr double kPi = std::numbers::pi;

/// `count` points on a circle of `radius` about the z axis, `step` radians apart, from angle `start`.
std::deque<double> Arc(double radius, int count, double step, double start = 0.0) {
  std::deque<double> points;
  for (int i = 0; i < count; ++i) {
    const double angle = start + i * step;
    points.insert(points.end(), {radius * std::cos(angle), radius * std::sin(angle), 0.0});
  }
  return points;
}

/// A straight arm from the origin along x (sign +1 or -1) of the given length, one passed point a unit.
PassedPoints StraightArm(double length, double sign) {
  PassedPoints arm;
  for (int i = 1; i < length; ++i) {
    const double point[3] = {sign * i, 0.0, 0.0};
    arm.AddPoint(i, point, true);
  }
  const double terminal[3] = {sign * length, 0.0, 0.0};
  arm.SetTerminalPoint(terminal);
  return arm;
}

TEST(CircleFit, ThreePointsInAnyPlaneGiveTheirCircle) {
  // A circle of radius 2 about (1, 2, 3) in a tilted plane.
  const Vec3 centre{1, 2, 3};
  const Vec3 u = Normalized(Vec3{1, 1, 0}), w = Normalized(Cross(Vec3{0, 0.3, 1}, u));
  std::deque<double> points;
  for (const double angle : {0.2, 1.9, 4.0}) {
    const Vec3 p = centre + 2.0 * (std::cos(angle) * u + std::sin(angle) * w);
    points.insert(points.end(), {p.x, p.y, p.z});
  }
  Vec3 normal = 5.0 * Cross(u, w);
  double direction[3] = {0, 0, 1};
  const double origin[3] = {points[0], points[1], points[2]};
  double radius = 0, found[3];
  ASSERT_TRUE(RvMakeTrace::CalcCircularApproximation(points, normal.data(), direction, origin, radius, found));
  EXPECT_NEAR(radius, 2.0, 1e-9);
  EXPECT_NEAR(Distance(Vec3::From(found), centre), 0.0, 1e-9);
  EXPECT_NEAR(Length(normal), 1.0, 1e-12);
}

TEST(CircleFit, InPlaneDirectionComesBackReversedAndTooFewPointsFail) {
  const std::deque<double> points = Arc(3.0, 5, 0.3);
  double normal[3] = {0, 0, 1}, direction[3] = {1, 0, 0}, origin[3] = {0, 0, 0}, centre[3];
  double radius = 0;
  ASSERT_TRUE(RvMakeTrace::CalcCircularApproximation(points, normal, direction, origin, radius, centre));
  EXPECT_NEAR(direction[0], -1.0, 1e-12);
  EXPECT_NEAR(radius, 3.0, 1e-9);
  // A large circle far from the origin: the system scales with the length squared.
  const std::deque<double> far = Arc(5000.0, 7, 0.02);
  double farOrigin[3] = {4000, 0, 0};
  ASSERT_TRUE(RvMakeTrace::CalcCircularApproximation(far, normal, direction, farOrigin, radius, centre));
  EXPECT_NEAR(radius, 5000.0, 1e-3);
  const std::deque<double> two(points.begin(), points.begin() + 6);
  EXPECT_FALSE(RvMakeTrace::CalcCircularApproximation(two, normal, direction, origin, radius, centre));
}

TEST(SectionSampling, StraightArmsGiveEvenSamplesThroughTheSectionPoint) {
  const PassedPoints arm0 = StraightArm(3.0, -1.0), arm1 = StraightArm(1.0, 1.0);
  const double origin[3] = {0, 0, 0};
  std::deque<double> points;
  bool complete = false;
  ASSERT_TRUE(RvMakeTrace::GetPointsArrayInSection(origin, nullptr, 4, 0, arm0, arm1, points, complete));
  EXPECT_TRUE(complete);
  ASSERT_EQ(points.size(), 15U);
  const double expected[5] = {-3, -2, -1, 0, 1};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(points[3 * i], expected[i], 1e-12) << i;
    EXPECT_EQ(points[3 * i + 1], 0.0);
  }
}

TEST(SectionSampling, ExtraPointsNeedPointsBeyondTheTerminals) {
  // Arm 0 walked two units past its terminal at -3.
  PassedPoints arm0 = StraightArm(3.0, -1.0);
  for (const double x : {-4.0, -5.0}) {
    const double point[3] = {x, 0, 0};
    arm0.AddPoint(9, point, false);
  }
  const double terminal[3] = {-5, 0, 0};
  arm0.SetTerminalPoint(terminal);
  PassedPoints arm1 = StraightArm(1.0, 1.0);
  const double origin[3] = {0, 0, 0};
  std::deque<double> points;
  bool complete = true;
  // Arm 1 has nothing beyond its terminal: the array is left incomplete.
  ASSERT_TRUE(RvMakeTrace::GetPointsArrayInSection(origin, nullptr, 4, 1, arm0, arm1, points, complete));
  EXPECT_FALSE(complete);
  // Bad counts, and an arm 1 without length.
  EXPECT_FALSE(RvMakeTrace::GetPointsArrayInSection(origin, nullptr, 0, 0, arm0, arm1, points, complete));
  EXPECT_FALSE(RvMakeTrace::GetPointsArrayInSection(origin, nullptr, 4, -1, arm0, arm1, points, complete));
  PassedPoints empty;
  empty.SetTerminalPoint(origin);
  points.clear();
  EXPECT_FALSE(RvMakeTrace::GetPointsArrayInSection(origin, nullptr, 4, 0, arm0, empty, points, complete));
}

TEST(SectionRadiusAndAngle, ArcGivesChordOverAngleAndItsSweep) {
  const double radius = 5.0, step = kPi / 2 / 20;
  for (const double direction : {1.0, -1.0}) {
    const std::deque<double> points = Arc(radius, 21, direction * step);
    double axis[3] = {0, 0, 3}, fitted = 0, angle = 0;
    ASSERT_TRUE(mhns::trace::CalcSectionRadiusAndAngle(points, axis, &fitted, &angle));
    const double chord = 2 * radius * std::sin(step / 2);
    EXPECT_NEAR(fitted, chord / step, 1e-9);
    EXPECT_NEAR(angle, 19 * step * 180 / kPi, 1e-9);
    EXPECT_NEAR(axis[2], 1.0, 1e-15);
  }
}

TEST(SectionRadiusAndAngle, StraightIsFlatAndShortOrBadInputFails) {
  std::deque<double> line;
  for (int i = 0; i < 6; ++i) line.insert(line.end(), {double(i), 0.0, 0.0});
  double axis[3] = {0, 0, 1}, radius = -1, angle = -1;
  ASSERT_TRUE(mhns::trace::CalcSectionRadiusAndAngle(line, axis, &radius, &angle));
  EXPECT_EQ(radius, 1e12);
  EXPECT_EQ(angle, 0.0);
  radius = angle = -1;
  const std::deque<double> three(line.begin(), line.begin() + 9);
  EXPECT_FALSE(mhns::trace::CalcSectionRadiusAndAngle(three, axis, &radius, &angle));
  double zero[3] = {0, 0, 0};
  EXPECT_FALSE(mhns::trace::CalcSectionRadiusAndAngle(line, zero, &radius, &angle));
  std::deque<double> same(12, 1.0);
  EXPECT_FALSE(mhns::trace::CalcSectionRadiusAndAngle(same, axis, &radius, &angle));
  EXPECT_EQ(radius, -1.0);
}

/// A section across a quarter round of radius r between two flat runs of the given length, sampled at N steps.
std::deque<double> RoundBetweenFlats(double radius, double flat, int intervals, double& sectionShare) {
  const double arc = radius * kPi / 2, total = 2 * flat + arc;
  std::deque<double> points;
  for (int i = 0; i <= intervals; ++i) {
    const double s = total * i / intervals;
    Vec3 p;
    if (s < flat) {
      p = {-radius, flat - s, 0};
    } else if (s < flat + arc) {
      const double a = (s - flat) / radius;
      p = {-radius * std::cos(a), -radius * std::sin(a), 0};
    } else {
      p = {s - flat - arc, -radius, 0};
    }
    points.insert(points.end(), {p.x, p.y, p.z});
  }
  sectionShare = (flat + arc / 2) / total;
  return points;
}

TEST(SectionProfile, OneHumpGivesTheRoundsEnds) {
  const int intervals = 100;
  const double radius = 5.0, flat = 4.0;
  double share = 0;
  const std::deque<double> samples = RoundBetweenFlats(radius, flat, intervals, share);
  double normal[3] = {0, 0, 1};
  std::vector<double> profile;
  ASSERT_TRUE(mhns::trace::CalcSectionProfile(samples, normal, intervals, false, profile));
  ASSERT_EQ(profile.size(), 101U);
  const double total = 2 * flat + radius * kPi / 2;
  // Well inside the round the profile is the curvature 1/r; on the flats far from it, zero.
  EXPECT_NEAR(profile[50], 1.0 / radius, 0.02);
  EXPECT_LT(profile[2], 0.02);

  PassedPoints arm0, arm1;
  const double length0 = share * total, length1 = total - length0;
  const bool touched[2] = {false, false};
  const double touchLengths[2] = {length0, length1};
  bool closed = false;
  double sectionRadius = radius;
  int status = 0;
  mhns::trace::ArmLengthResult result;
  const double sectionPoint[3] = {0, 0, 0};
  ASSERT_TRUE(mhns::trace::RecalcSectionArmLength(nullptr, {}, sectionPoint, normal, arm0, arm1, length0, length1,
                                                  touched, touchLengths, false, false, false, false, intervals, samples,
                                                  profile, 0.0, closed, sectionRadius, status, result));
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(status, 0);
  const double arcHalf = radius * kPi / 4;
  // The window of the slope smooths the step of curvature over some twenty samples; the ends lie at half height.
  EXPECT_NEAR(result.length0, arcHalf, 3 * total / intervals);
  EXPECT_NEAR(result.length1, arcHalf, 3 * total / intervals);
}

// A quarter round of radius 3 from a flat into a wall of radius 12 that bends the other way. Half the profile's height
// is met inside the round beside such a wall, for there the window of the slope mixes the round's curvature with one
// of the other sign; half way between the round's curvature and the wall's lies at the tangent line, as half the
// height does beside the flat.
TEST(SectionProfile, AnEndBesideAWallThatBendsTheOtherWayStopsHalfWayToItsCurvature) {
  constexpr int kIntervals = 100;
  constexpr double kRadius = 3.0, kWallRadius = 12.0, kFlat = 2.0;
  const double arc = kRadius * kPi / 2, total = 2 * kFlat + arc;
  // Along the profile from the flat's start, heading along +x and turning left through the round, then right.
  std::deque<double> samples;
  Vec3 point{0, 0, 0};
  double heading = 0.0;
  const double step = total / kIntervals;
  samples.insert(samples.end(), {0.0, 0.0, 0.0});
  for (int i = 0; i < kIntervals; ++i) {
    // Each step is split at the tangent lines, so that the points lie on the true profile.
    constexpr int kParts = 64;
    for (int k = 0; k < kParts; ++k) {
      const double s = step * (i + (k + 0.5) / kParts);
      const double bend = s < kFlat ? 0.0 : s < kFlat + arc ? 1.0 / kRadius : -1.0 / kWallRadius;
      const double ds = step / kParts;
      point += ds * Vec3{std::cos(heading + bend * ds / 2), std::sin(heading + bend * ds / 2), 0.0};
      heading += bend * ds;
    }
    samples.insert(samples.end(), {point.x, point.y, point.z});
  }
  double normal[3] = {0, 0, 1};
  std::vector<double> profile;
  ASSERT_TRUE(mhns::trace::CalcSectionProfile(samples, normal, kIntervals, false, profile));
  const double length0 = kFlat + arc / 2, length1 = total - length0;
  for (const bool wallKnown : {false, true}) {
    SCOPED_TRACE(wallKnown);
    PassedPoints arm0, arm1;
    const bool touched[2] = {false, false};
    const double touchLengths[2] = {length0, length1};
    const double beyondBends[2] = {0.0, -1.0 / kWallRadius};
    bool closed = false;
    double sectionRadius = kRadius;
    int status = 0;
    mhns::trace::ArmLengthResult result;
    const double sectionPoint[3] = {0, 0, 0};
    ASSERT_TRUE(mhns::trace::RecalcSectionArmLength(nullptr, {}, sectionPoint, normal, arm0, arm1, length0, length1,
                                                    touched, touchLengths, false, false, false, false, kIntervals,
                                                    samples, profile, 0.0, closed, sectionRadius, status, result,
                                                    wallKnown ? beyondBends : nullptr));
    EXPECT_TRUE(result.ok);
    EXPECT_NEAR(result.length0, arc / 2, step);
    // Short of the wall's tangent line by two samples or more where the wall's curvature is not known.
    if (wallKnown) {
      EXPECT_NEAR(result.length1, arc / 2, step);
    } else {
      EXPECT_LT(result.length1, arc / 2 - 1.5 * step);
    }
  }
}

/// A scan's section across a quarter round of `radius` between two flats: a polyline whose vertices lie `edge` apart
/// along the true profile and are moved along its normal by up to `noise` either way, resampled at equal steps from
/// `overrun` before the round to `overrun` past it, with the profile's extra samples beyond both ends.
std::deque<double> ScannedRound(double radius, double edge, double noise, double overrun, int intervals,
                                mhtest::Random& random) {
  const double arc = radius * kPi / 2,
               reach = overrun + (mhtrace::kProfileExtraSamples + 2) * (arc + 2 * overrun) / intervals;
  // The true profile by arc length from the round's start, with its normal: a flat along -y at x = -r, the round about
  // the origin, a flat along +x at y = -r.
  const auto at = [&](double s, Vec3& normal) {
    if (s < 0) {
      normal = {-1, 0, 0};
      return Vec3{-radius, -s, 0};
    }
    if (s > arc) {
      normal = {0, -1, 0};
      return Vec3{s - arc, -radius, 0};
    }
    const double a = s / radius;
    normal = {-std::cos(a), -std::sin(a), 0};
    return radius * normal;
  };
  // The vertices: every edge along the flats, the round cut into facets of about an edge.
  const int before = static_cast<int>(std::ceil(reach / edge)), across = static_cast<int>(std::ceil(arc / edge));
  std::vector<double> places;
  for (int k = -before; k <= 0; ++k) places.push_back(k * edge);
  for (int k = 1; k <= across; ++k) places.push_back(k * arc / across);
  for (int k = 1; k <= before; ++k) places.push_back(arc + k * edge);
  std::vector<Vec3> vertices;
  for (const double place : places) {
    Vec3 normal;
    const Vec3 point = at(place, normal);
    vertices.push_back(point + random.Uniform(-noise, noise) * normal);
  }
  // Arc length along the polyline, and the point at a given length of it.
  std::vector<double> lengths{0};
  for (std::size_t k = 1; k < vertices.size(); ++k)
    lengths.push_back(lengths.back() + Distance(vertices[k - 1], vertices[k]));
  const auto pointAt = [&](double s) {
    std::size_t k = std::upper_bound(lengths.begin(), lengths.end(), s) - lengths.begin();
    k = std::clamp<std::size_t>(k, 1, vertices.size() - 1);
    const double t = (s - lengths[k - 1]) / (lengths[k] - lengths[k - 1]);
    return vertices[k - 1] + t * (vertices[k] - vertices[k - 1]);
  };
  // The polyline's lengths where the round starts and ends.
  const double start = lengths[before], end = lengths[before + across];
  const double first = start - overrun, total = end - start + 2 * overrun;
  std::deque<double> samples;
  const int extra = mhtrace::kProfileExtraSamples;
  for (int i = -extra; i <= intervals + extra; ++i) {
    const Vec3 p = pointAt(first + total * i / intervals);
    samples.insert(samples.end(), {p.x, p.y, p.z});
  }
  return samples;
}

// A quarter round of three edges in radius, scanned with noise of a tenth of the edge along the normals: the running
// maximum of the noisy profile stopped the stretch some 6 degrees inside the round at both ends; on a noisy scan it
// reaches the round's ends, and on a clean one it stays as it was.
TEST(SectionProfile, OnANoisyScanTheStretchReachesTheRoundsEnds) {
  const int intervals = 100;
  const double radius = 2.0, edge = radius / 3, overrun = 0.3, arc = radius * kPi / 2;
  const bool touched[2] = {false, false};
  const double sectionPoint[3] = {0, 0, 0};
  PassedPoints arm0, arm1;
  // The shortfall of each end from the round's end, in degrees of the round.
  const auto shortfalls = [&](double noise, double scanNoise) {
    std::vector<double> degrees;
    mhtest::Random random(7);
    for (int scan = 0; scan < 40; ++scan) {
      const std::deque<double> extended = ScannedRound(radius, edge, noise, overrun, intervals, random);
      const int extra = mhtrace::kProfileExtraSamples;
      const std::deque<double> samples(extended.begin() + 3 * extra, extended.end() - 3 * extra);
      double normal[3] = {0, 0, 1};
      std::vector<double> profile;
      EXPECT_TRUE(mhtrace::CalcSectionProfile(extended, normal, intervals, true, profile));
      const double total = arc + 2 * overrun, length0 = total / 2, touchLengths[2] = {length0, length0};
      bool closed = false;
      double sectionRadius = radius;
      int status = 0;
      mhtrace::ArmLengthResult result;
      EXPECT_TRUE(mhtrace::RecalcSectionArmLength(nullptr, {}, sectionPoint, normal, arm0, arm1, length0, length0,
                                                  touched, touchLengths, false, false, false, false, intervals, samples,
                                                  profile, scanNoise, closed, sectionRadius, status, result));
      for (const double kept : {result.length0, result.length1})
        degrees.push_back((arc / 2 - kept) / radius * 180 / kPi);
    }
    std::sort(degrees.begin(), degrees.end());
    return degrees;
  };
  const auto quarter = [](const std::vector<double>& v, int k) { return v[k * v.size() / 4]; };
  const std::vector<double> noisy = shortfalls(0.1 * edge, 0.1), unmended = shortfalls(0.1 * edge, 0.0);
  // Without the rule the same scans fall short by 4 degrees (median) and by 14 at the third quartile.
  EXPECT_GT(quarter(unmended, 2), 3.0);
  EXPECT_LT(std::abs(quarter(noisy, 2)), 2.0);
  EXPECT_GT(quarter(noisy, 1), -5.0);
  EXPECT_LT(quarter(noisy, 3), 5.0);
  EXPECT_EQ(shortfalls(0.0, 0.1), shortfalls(0.0, 0.0));
}

// A round whose profile stands above the shallow curve of the faces beside it, with or without a taller neighbour
// on its right into which the growth runs. On a noisy scan the ends of the round alone go on over the shallow curve,
// which stays above half the stretch's median; the ends that the search puts before a neighbour stay where the
// clean scan has them, for carried on they reach over the faces beside both features.
TEST(SectionProfile, OnANoisyScanOnlyTheEndsOfARoundAloneReachOn) {
  const int intervals = 100;
  std::deque<double> samples;
  for (int i = 0; i <= intervals; ++i) samples.insert(samples.end(), {double(i), 0.0, 0.0});
  PassedPoints arm0, arm1;
  const bool touched[2] = {false, false};
  const double touchLengths[2] = {50, 50}, sectionPoint[3] = {50, 0, 0}, normal[3] = {0, 0, 1};
  struct Case {
    bool neighbour;
    double scanNoise;
    int status;
    double length0, length1;
  };
  for (const Case& c : {Case{false, 0.0, 0, 50.0 - 39.0, 61.0 - 50.0}, Case{false, 0.1, 0, 50.0, 50.0},
                        Case{true, 0.0, 1, 50.0 - 39.0, 76.0 - 50.0}, Case{true, 0.1, 1, 50.0 - 39.0, 76.0 - 50.0}}) {
    SCOPED_TRACE(testing::Message() << "neighbour " << c.neighbour << ", scan noise " << c.scanNoise);
    std::vector<double> profile(intervals + 1, 0.45);
    for (int i = 40; i <= 60; ++i) profile[i] = 0.8;
    profile[50] = profile[51] = 1.0;
    if (c.neighbour) {
      for (int i = 61; i <= 63; ++i) profile[i] = 0.6;
      for (int i = 64; i <= 75; ++i) profile[i] = 1.5;
    }
    bool closed = false;
    double radius = 1.0;
    int status = 0;
    mhns::trace::ArmLengthResult result;
    ASSERT_TRUE(mhns::trace::RecalcSectionArmLength(nullptr, {}, sectionPoint, normal, arm0, arm1, 50.0, 50.0, touched,
                                                    touchLengths, false, false, false, false, intervals, samples,
                                                    profile, c.scanNoise, closed, radius, status, result));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(status, c.status);
    EXPECT_DOUBLE_EQ(result.length0, c.length0);
    EXPECT_DOUBLE_EQ(result.length1, c.length1);
  }
}

// Each smoothed value is, as the rule says, of the slope itself three times and up to four neighbours on each side
// sorted, the middle one twice and its two neighbours once, over four: on short and long profiles, with runs of
// equal slopes, with slopes that are not numbers, and up to both ends, where fewer neighbours count.
TEST(SectionProfile, SmoothingTakesTheCentreWeightedMedianOfEachWindow) {
  const auto byRule = [](const std::vector<double>& slopes, int i) {
    std::vector<double> values(3, slopes[i]);
    for (int d = 1; d <= 4; ++d) {
      if (i - d >= 0) values.push_back(slopes[i - d]);
      if (i + d < static_cast<int>(slopes.size())) values.push_back(slopes[i + d]);
    }
    std::sort(values.begin(), values.end());
    const std::size_t mid = (values.size() - 1) / 2;
    return (2.0 * values[mid] + values[mid - 1] + values[mid + 1]) / 4.0;
  };
  std::vector<std::vector<double>> cases = {{0.5, 0.25, 1.0}, {3, 1, 2, 2, 2, 0, 5, 4, 4, 1, 0, 0}};
  std::vector<double> hump(101), steps(401), gap(60, 0.2);
  for (std::size_t i = 0; i < hump.size(); ++i) hump[i] = std::abs(std::sin(0.37 * i * i)) + (i > 40 && i < 60);
  for (std::size_t i = 0; i < steps.size(); ++i) steps[i] = static_cast<double>((i * 7919) % 13 / 4);
  gap[30] = std::nan("");
  cases.insert(cases.end(), {hump, steps, gap});
  for (const std::vector<double>& slopes : cases) {
    std::vector<double> profile;
    mhns::trace::SmoothProfile(slopes, profile);
    ASSERT_EQ(profile.size(), slopes.size());
    const bool gapped = std::any_of(slopes.begin(), slopes.end(), [](double s) { return std::isnan(s); });
    for (int i = 0; i < static_cast<int>(slopes.size()); ++i) {
      const double expected = byRule(slopes, i);
      if (gapped && std::isnan(expected)) continue;
      EXPECT_EQ(profile[i], expected) << "sample " << i << " of " << slopes.size();
    }
  }
}

TEST(SectionProfile, RejectedEndsInMidPointModeFailWithStatus) {
  // Two rounds side by side: the growth runs into the second one on the right.
  const int intervals = 100;
  std::vector<double> profile(intervals + 1, 0.0);
  for (int i = 40; i <= 60; ++i) profile[i] = 1.0;
  for (int i = 61; i <= 63; ++i) profile[i] = 0.6;
  for (int i = 64; i <= 80; ++i) profile[i] = 1.5;
  std::deque<double> samples;
  for (int i = 0; i <= intervals; ++i) samples.insert(samples.end(), {double(i), 0.0, 0.0});
  PassedPoints arm0, arm1;
  const bool touched[2] = {false, false};
  const double touchLengths[2] = {50, 50}, sectionPoint[3] = {50, 0, 0}, normal[3] = {0, 0, 1};
  bool closed = false;
  double radius = 1.0;
  int status = 0;
  mhns::trace::ArmLengthResult result;
  ASSERT_TRUE(mhns::trace::RecalcSectionArmLength(nullptr, {}, sectionPoint, normal, arm0, arm1, 50.0, 50.0, touched,
                                                  touchLengths, false, false, false, false, intervals, samples, profile,
                                                  0.0, closed, radius, status, result));
  // Found again with half the profile at the section point as threshold.
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(result.ok);
  EXPECT_DOUBLE_EQ(result.length0, 50.0 - 39.0);
  EXPECT_DOUBLE_EQ(result.length1, 81.0 - 50.0);

  status = 0;
  ASSERT_TRUE(mhns::trace::RecalcSectionArmLength(nullptr, {}, sectionPoint, normal, arm0, arm1, 50.0, 50.0, touched,
                                                  touchLengths, true, false, false, false, intervals, samples, profile,
                                                  0.0, closed, radius, status, result));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(result.length0, 50.0);

  // The section point beyond the samples.
  EXPECT_FALSE(mhns::trace::RecalcSectionArmLength(nullptr, {}, sectionPoint, normal, arm0, arm1, 100.0, 0.0, touched,
                                                   touchLengths, false, true, false, false, intervals, samples, profile,
                                                   0.0, closed, radius, status, result));
}

TEST(SectionProfile, AngleProfileNeedsFourPoints) {
  std::deque<double> points = Arc(1.0, 4, 0.1);
  double normal[3] = {0, 0, 2};
  std::vector<double> lengths, angles;
  ASSERT_TRUE(mhns::trace::CalcSectionAngleProfile(points, normal, lengths, angles));
  EXPECT_EQ(lengths.size(), 2U);
  EXPECT_NEAR(angles[1], 0.2, 1e-12);
  points.resize(9);
  EXPECT_FALSE(mhns::trace::CalcSectionAngleProfile(points, normal, lengths, angles));
}

/// A groove of `radius` below the flat z = 0, cut into `facets` flat pieces from rim to rim and running on `flat`
/// beyond each rim, whose rims are sharp edges: its profile in (y, z), left to right, meshed over x from 0 to 1 as one
/// band.
struct FacetedGroove {
  std::vector<Vec3> profile;
  mhtest::Shape shape;
  int rims[2] = {1, 0};
};

FacetedGroove MakeFacetedGroove(double radius, int facets, double flat) {
  FacetedGroove groove;
  groove.profile.push_back({0, -radius - flat, 0});
  for (int k = 0; k <= facets; ++k) {
    const double angle = kPi + k * kPi / facets;
    groove.profile.push_back({0, radius * std::cos(angle), radius * std::sin(angle)});
  }
  groove.profile.push_back({0, radius + flat, 0});
  groove.rims[1] = facets + 1;
  const int rows = static_cast<int>(groove.profile.size());
  for (const double x : {0.0, 1.0}) {
    for (const Vec3& point : groove.profile) groove.shape.points.push_back({x, point.y, point.z});
  }
  for (int j = 0; j + 1 < rows; ++j) {
    groove.shape.triangles.push_back({j, rows + j, rows + j + 1});
    groove.shape.triangles.push_back({j, rows + j + 1, j + 1});
  }
  return groove;
}

/// `intervals` + 1 points at equal steps along the polyline.
std::deque<double> Resampled(const std::vector<Vec3>& polyline, int intervals) {
  std::vector<double> at{0.0};
  for (std::size_t i = 1; i < polyline.size(); ++i) at.push_back(at.back() + Distance(polyline[i - 1], polyline[i]));
  std::deque<double> samples;
  std::size_t segment = 1;
  for (int i = 0; i <= intervals; ++i) {
    const double wanted = at.back() * i / intervals;
    while (segment + 1 < polyline.size() && at[segment] < wanted) ++segment;
    const double t = (wanted - at[segment - 1]) / (at[segment] - at[segment - 1]);
    const Vec3 p = polyline[segment - 1] + t * (polyline[segment] - polyline[segment - 1]);
    samples.insert(samples.end(), {p.x, p.y, p.z});
  }
  return samples;
}

// A round that runs up to a sharp edge on a coarse mesh ends in a flat facet, which the narrowing against the faces
// at the terminal triangles took for the face beyond the edge and cut off whole: the section's ends lay a facet, 22.5
// degrees, inside the groove's rims. They now stop just short of the rims, and a section that runs on over the edge
// onto the face beyond is still cut back to the edge.
TEST(SectionProfile, NarrowingAgainstASharpEdgeKeepsTheRoundUpToIt) {
  const double radius = 1.5;
  const int facets = 8, intervals = 100;
  const FacetedGroove groove = MakeFacetedGroove(radius, facets, 1.0);
  tbx::TbmTriangleSet container = mhtest::MeshOf(groove.shape);
  MhwMultiTriangle mesh(container);
  const int rows = static_cast<int>(groove.profile.size());
  std::set<long long> sharpEdges;
  for (const MhwEdgeP edge : mesh.edges()) {
    const auto [a, b] = edge.vertices();
    for (const int rim : groove.rims) {
      if (std::min(a.index(), b.index()) == rim && std::max(a.index(), b.index()) == rows + rim) {
        sharpEdges.insert(edge.index());
      }
    }
  }
  ASSERT_EQ(sharpEdges.size(), 2U);
  const double chord = 2 * radius * std::sin(kPi / (2 * facets));
  double normal[3] = {1, 0, 0};

  // How far each end may lie inside the rim along the groove, in steps of the samples and in facets.
  struct Case {
    const char* name;
    double beyond;  // how far the section runs on past each rim
    double leastSteps, mostFacets, mostSteps;
  };
  // Up to the rims: clear of the edge, by far less than a facet. On past them: back to the edge, within a sample or
  // two.
  for (const Case& c :
       {Case{"up to the rims", 0.0, 0.5, 1.0 / 3, 1e9}, Case{"on past the rims", 0.5, -2.0, 1e9, 2.0}}) {
    SCOPED_TRACE(c.name);
    const Vec3 across{0.5, 0, 0};
    std::vector<Vec3> polyline{across + Vec3{0, -radius - c.beyond, 0}};
    for (int j = groove.rims[0]; j <= groove.rims[1]; ++j) polyline.push_back(across + groove.profile[j]);
    polyline.push_back(across + Vec3{0, radius + c.beyond, 0});
    if (c.beyond == 0.0) {
      polyline.erase(polyline.begin());
      polyline.pop_back();
    }
    const double total = c.beyond * 2 + facets * chord;
    const std::deque<double> samples = Resampled(polyline, intervals);
    std::vector<double> profile;
    ASSERT_TRUE(mhns::trace::CalcSectionProfile(samples, normal, intervals, false, profile));

    // The section point at the bottom; the terminal triangles in the last facets, or on the flats beyond the rims.
    PassedPoints arm0, arm1;
    arm0.SetTerminalPoint(polyline.front().data());
    arm1.SetTerminalPoint(polyline.back().data());
    const int band0 = c.beyond == 0.0 ? groove.rims[0] : groove.rims[0] - 1;
    const int band1 = c.beyond == 0.0 ? groove.rims[1] - 1 : groove.rims[1];
    arm0.SetTerminalTriangle(2 * band0);
    arm1.SetTerminalTriangle(2 * band1);
    const double length0 = total / 2, length1 = total / 2;
    const bool touched[2] = {false, false};
    const double touchLengths[2] = {length0, length1};
    const Vec3 sectionPoint = across + Vec3{0, 0, -radius};
    bool closed = false;
    double sectionRadius = radius;
    int status = 0;
    mhns::trace::ArmLengthResult result;
    ASSERT_TRUE(mhns::trace::RecalcSectionArmLength(
        &container, sharpEdges, sectionPoint.data(), normal, arm0, arm1, length0, length1, touched, touchLengths, false,
        false, false, false, intervals, samples, profile, 0.0, closed, sectionRadius, status, result));
    ASSERT_TRUE(result.ok);
    const double step = total / intervals;
    for (const double kept : {result.length0, result.length1}) {
      const double inset = facets * chord / 2 - kept;
      EXPECT_GT(inset, c.leastSteps * step);
      EXPECT_LT(inset, std::min(c.mostFacets * chord, c.mostSteps * step));
    }
  }
}

// The average of arm lengths that stops at steps keeps the long arms of a fillet before a corner whose arms fall by a
// third at once, and below such a step gives the very figures of the average over all neighbours.
TEST(ArmLengthAverage, StopsAtAStepAndElseAveragesOverEveryNeighbour) {
  std::vector<double> lengths;
  for (int i = 0; i < 80; ++i) lengths.push_back(3.85 + 0.05 * std::sin(0.7 * i));
  for (int i = 0; i < 20; ++i) lengths.push_back(2.5 - 0.07 * i);
  std::vector<double> stopped = lengths, averaged = lengths;
  mhtrace::AverageArmLengths(stopped, 16, 5, true);
  mhtrace::AverageArmLengths(averaged, 16, 5, false);
  for (int i = 0; i < 80; ++i) EXPECT_NEAR(stopped[i], 3.85, 0.03) << i;
  EXPECT_LT(averaged[79], 3.5);

  // A wave of a few percent has no step: both give the same numbers.
  lengths.resize(80);
  stopped = averaged = lengths;
  mhtrace::AverageArmLengths(stopped, 16, 5, true);
  mhtrace::AverageArmLengths(averaged, 16, 5, false);
  EXPECT_EQ(stopped, averaged);
  EXPECT_NEAR(averaged[40], 3.85, 0.01);
}

// Each length becomes the mean of itself three times and of every other length within the reach once, fewer at the
// ends; stopping at steps, a section leaves out the first length on either side that departs from its own by more
// than a tenth and all beyond it, also where that length is the last one in reach.
TEST(ArmLengthAverage, IsTheMeanOverItsReachWithItsOwnLengthThreeTimes) {
  struct Case {
    std::vector<double> lengths;
    long reach;
    bool stopAtSteps;
    std::vector<double> expected;
  };
  const std::vector<Case> cases = {
      {{1, 2, 4}, 2, false, {5.0 / 4, 11.0 / 5, 14.0 / 4}},
      {{1, 2, 4}, 2, true, {1, 2, 4}},
      {{1, 1.05, 2, 2}, 3, false, {6.05 / 5, 8.15 / 6, 10.05 / 6, 9.05 / 5}},
      {{1, 1.05, 2, 2}, 3, true, {4.05 / 4, 4.15 / 4, 2, 2}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    std::vector<double> lengths = cases[c].lengths;
    mhtrace::AverageArmLengths(lengths, cases[c].reach, 1, cases[c].stopAtSteps);
    ASSERT_EQ(lengths.size(), cases[c].expected.size());
    for (std::size_t i = 0; i < lengths.size(); ++i)
      EXPECT_NEAR(lengths[i], cases[c].expected[i], 1e-12) << c << ", " << i;
  }
}

}  // namespace
