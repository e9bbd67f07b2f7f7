#include <cmath>
#include <numbers>

#include "kernel/PlainGeometry.h"
#include "support/Near.h"
#include "support/Shapes.h"

namespace {

using mhtest::IsNear;

constexpr double kZero = 1e-12;
constexpr Vec3 kOrigin{0, 0, 0};
constexpr Vec3 kX{1, 0, 0};
constexpr Vec3 kY{0, 1, 0};
constexpr Vec3 kZ{0, 0, 1};
constexpr Vec3 kTriangle[3] = {kOrigin, 2 * kX, 2 * kY};

TEST(PlainGeometry, PlanesMeetInALineAndThreePlanesInAPoint) {
  Vec3 point{}, direction{};
  ASSERT_EQ(gm_IntPlnPln(nullptr, Vec3{1, 2, 3}, 2 * kZ, 5 * kX, kX + kZ, point, direction), 0);
  EXPECT_NEAR(point.z, 3.0, 1e-12);
  EXPECT_NEAR(Dot(point - Vec3{5, 0, 0}, Normalized(kX + kZ)), 0.0, 1e-12);
  EXPECT_NEAR(std::abs(direction.y), 1.0, 1e-12);
  EXPECT_NEAR(Length(Rejected(point - Vec3{1, 2, 3}, direction)), Distance({2, 0, 3}, {1, 0, 3}), 1e-12)
      << "the nearest point of the line to the first plane's point";
  EXPECT_NE(gm_IntPlnPln(nullptr, kOrigin, kZ, kX, -3 * kZ, point, direction), 0);

  Vec3 common{};
  ASSERT_EQ(yx_PntOn3Pln(nullptr, kX, 2 * kY, 3 * kZ, kX, kY, kZ, common), 0);
  EXPECT_TRUE(IsNear(common, Vec3{1, 2, 3}));
  EXPECT_NE(yx_PntOn3Pln(nullptr, kOrigin, kX, kY, kZ, kZ, kX, common), 0);
}

TEST(PlainGeometry, ProjectionsAndTurnsTakeAnAxisOfAnyLengthButZero) {
  const Vec3 point = {3, 4, -1};
  Vec3 result{};
  double distance = 0, along = 0;
  ASSERT_EQ(yx_PntProjPln(point, kZ, 5 * kZ, result, &distance), 0);
  EXPECT_EQ(std::pair(result, distance), std::pair(Vec3{3, 4, 1}, -2.0));
  ASSERT_EQ(yx_PntProjLin(point, kZ, 5 * kZ, result, &distance, &along), 0);
  EXPECT_EQ(std::tuple(result, distance, along), std::tuple(-kZ, 5.0, -2.0));
  ASSERT_EQ(yx_RotateVec(kZero, point, 5 * kZ, std::numbers::pi / 2, result), 0);
  EXPECT_LT(Distance(result, {-4, 3, -1}), kZero);

  EXPECT_NE(yx_PntProjPln(point, kZ, kOrigin, result, nullptr), 0);
  EXPECT_NE(yx_RotateVec(kZero, point, kOrigin, 1, result), 0);
}

TEST(PlainGeometry, PointToSegmentTellsWhereTheFootLies) {
  const struct {
    Vec3 end, point;
    long position;
    double distance;
  } cases[] = {{2 * kX, {1, 3, 0}, kInsideSegment, 3},
               {2 * kX, {-3, 4, 0}, kAtSegmentStart, 5},
               {2 * kX, {5, 0, 4}, kAtSegmentEnd, 5},
               {kOrigin, {0, 2, 0}, kAtSegmentStart, 2}};
  for (const auto& expected : cases) {
    long position = -1;
    double distance = -1;
    ASSERT_EQ(gm_CalcDistFromPointToLine2(kZero, kOrigin, expected.end, expected.point, nullptr, nullptr, &position,
                                          &distance),
              0);
    EXPECT_EQ(position, expected.position);
    EXPECT_EQ(distance, expected.distance);
  }
  EXPECT_NE(gm_CalcDistFromPointToLine2(kZero, kOrigin, kX, Vec3{NAN, 0, 0}, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(PlainGeometry, LinesSucceedAlsoWhenParallel) {
  int parallel = -1;
  double s = 0, t = 0, distance = 0;
  ASSERT_EQ(gm_CalcDistBetweenTwoInfLines(kZero, kOrigin, 2 * kX, Vec3{-4, 3, 1}, kY, &parallel, &s, &t, nullptr,
                                          nullptr, &distance),
            0);
  EXPECT_TRUE(!parallel && IsNear(Vec3{s, t, distance}, {-2, -3, 1}));
  for (const Vec3& direction : {-3 * kX, Vec3{}}) {
    ASSERT_EQ(gm_CalcDistBetweenTwoInfLines(kZero, kOrigin, kX, 2 * kY, direction, &parallel, nullptr, nullptr, nullptr,
                                            nullptr, &distance),
              0);
    EXPECT_TRUE(parallel && distance == 2);
  }

  ASSERT_EQ(gr_CalcDistInfLineToSegment(kZero, kOrigin, 2 * kX, Vec3{-4, -1, 1}, Vec3{-4, 3, 1}, &s, &t, nullptr,
                                        nullptr, &distance),
            0);
  EXPECT_TRUE(IsNear(Vec3{s, t, distance}, {-2, 0.25, 1}));
  ASSERT_EQ(gr_CalcDistInfLineToSegment(kZero, kOrigin, kX, Vec3{3, 2, 0}, Vec3{5, 2, 0}, &s, &t, nullptr, nullptr,
                                        &distance),
            0);
  EXPECT_TRUE(IsNear(Vec3{s, t, distance}, {3, 0, 2}));
}

TEST(PlainGeometry, NoSampleOfATriangleIsNearerThanItsNearestPoint) {
  mhtest::Random random;
  for (int trial = 0; trial < 300; ++trial) {
    Vec3 corners[3] = {random.InCube(), random.InCube(), random.InCube()};
    if (trial % 3 == 0) corners[2] = Lerp(corners[0], corners[1], 1.5);
    const auto pointAt = [&](double s, double t) {
      return corners[0] + (corners[1] - corners[0]) * s + (corners[2] - corners[0]) * t;
    };
    const Vec3 point = random.InCube();
    double st[2], distance = -1;
    ASSERT_EQ(gm_CalcDistBetweenTriangleAndPoint(nullptr, corners, nullptr, point, nullptr, st, &distance), 0);
    ASSERT_TRUE(st[0] >= 0 && st[1] >= 0 && st[0] + st[1] <= 1);
    EXPECT_NEAR(Distance(pointAt(st[0], st[1]), point), distance, 1e-12);
    for (int i = 0; i <= 20; ++i) {
      for (int j = 0; i + j <= 20; ++j) ASSERT_GE(Distance(pointAt(i / 20.0, j / 20.0), point), distance - 1e-12);
    }
  }
}

TEST(PlainGeometry, TriangleAgainstLinesAndSegments) {
  const struct {
    Vec3 start, end;
    double lineDistance;
    bool segmentHits;
  } cases[] = {{{0.5, 0.5, 1}, {0.5, 0.5, -3}, 0, true},
               {{0.5, 0.5, 3}, {0.5, 0.5, 1}, 0, false},
               {{1, -1e-4, 1}, {1, -1e-4, -1}, 1e-4, true},
               {{1, -2, 1}, {1, -2, -1}, 2, false},
               {{7, 1, 3}, {9, 1, 3}, 3, false}};
  for (const auto& [start, end, lineDistance, segmentHits] : cases) {
    double distance = -1;
    ASSERT_EQ(gm_CalcDistBetweenTriangleAndLine(kZero, kTriangle, start, end, &distance), 0);
    EXPECT_NEAR(distance, lineDistance, 1e-12);
    Vec3 hit{};
    EXPECT_EQ(gm_CheckIntersectionOfSegmentAndTriangle(kZero, 1e-3, start, end, kTriangle[0], kTriangle[1],
                                                       kTriangle[2], hit, nullptr) == 0,
              segmentHits);
    EXPECT_TRUE(!segmentHits || IsNear(hit, {start.x, start.y, 0}));
  }
}

TEST(PlainGeometry, TriangleAgainstBox) {
  const double box[6] = {0, 0, 0, 1, 1, 1};
  const struct {
    const char* name;
    Vec3 corners[3];
    int meets;
  } cases[] = {{"cuts through", {{-9, -9, 0.5}, {9, -9, 0.5}, {0, 9, 0.5}}, 1},
               {"touches a corner", {3 * kX, 3 * kY, 3 * kZ}, 1},
               {"plane passes by", {3.1 * kX, 3.1 * kY, 3.1 * kZ}, 0},
               {"side passes by", {{2.1, 0, 0.5}, {0, 2.1, 0.5}, {3, 3, 0.5}}, 0},
               {"segment passes by", {{2.1, 0, 0.5}, {0, 2.1, 0.5}, {0, 2.1, 0.5}}, 0},
               {"segment cuts", {{1.9, 0, 0.5}, {0, 1.9, 0.5}, {0, 1.9, 0.5}}, 1},
               {"point on a face", {{1, 0.5, 0.5}, {1, 0.5, 0.5}, {1, 0.5, 0.5}}, 1}};
  for (const auto& [name, corners, meets] : cases) {
    int result = -1;
    ASSERT_EQ(gm_CheckBoxTriangleIntersect(0, box, corners, &result), 0);
    EXPECT_EQ(result, meets) << name;
  }
  double distance = -1;
  ASSERT_EQ(gm_CalcDistPointBox(Vec3{4, -4, 0.5}, box, &distance, nullptr), 0);
  EXPECT_EQ(distance, 5);
}

TEST(PlainGeometry, TurningAFrameLowersTheCylindricalAngle) {
  Vec3 x = kX, y = kY, coordinates;
  ASSERT_EQ(gm_RotateLocalAxis(1.0, x, y, kZ, x, y), 0);
  ASSERT_EQ(gm_GetCylindricalCod(kZero, kZ, x, y, kZ, Vec3{0, -2, 4}, &coordinates.x, &coordinates.y, &coordinates.z),
            0);
  EXPECT_TRUE(IsNear(coordinates, {3, 2, 1.5 * std::numbers::pi - 1}));
}

TEST(PlainGeometry, SolvesATridiagonalSystemOfPoints) {
  const double lower[] = {NAN, 1, 2}, diagonal[] = {4, 5, 6}, upper[] = {3, 1, NAN};
  const Vec3 sides[] = {{4, 3, 0}, {1, 5, 1}, {0, 2, 6}};
  double points[9];
  ASSERT_EQ(gr_mcClTriD(kZero, 3, lower, diagonal, upper, sides, points), 0);
  EXPECT_TRUE(IsNear(points, kX) && IsNear(points + 3, kY) && IsNear(points + 6, kZ));
}

}  // namespace
