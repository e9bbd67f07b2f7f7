#include <cmath>
#include <numbers>
#include <vector>

#include "support/Near.h"
#include "support/Shapes.h"
#include "vector/hx.h"
#include "vector/vm.h"

namespace {

using mhtest::IsNear;
using std::numbers::pi;

constexpr Vec3 kX{1, 0, 0};
constexpr Vec3 kY{0, 1, 0};

TEST(Vector, NormalisesInPlaceAndRefusesWhatHasNoDirection) {
  double array[3] = {3, 4, 0};
  EXPECT_EQ(hxVecNrm(1e-12, array, array), 5);
  EXPECT_TRUE(IsNear(array, {0.6, 0.8, 0}));

  Vec3 tiny{1e-6, 0, 0};
  Vec3 unit = kY;
  EXPECT_NE(hxVecUnt(1e-4, tiny, tiny), 0);
  EXPECT_NE(hxVecUnt(1e-4, tiny, &unit), 0);
  EXPECT_EQ(tiny.x, 1e-6);
  EXPECT_EQ(unit, Vec3{});
  EXPECT_NE(hxVecUnt(0, Vec3{NAN, 1, 0}, unit), 0);
  EXPECT_NE(hxVecUnt(0, nullptr, unit), 0);
}

TEST(Vector, AnglesAreAccurateNearZeroAndCoverAFullTurn) {
  EXPECT_EQ(Angle({0, 0, 0}, {-1, -1, -1}), 0);
  EXPECT_NEAR(hxVecAng(1e-12, kX, Vec3{2, 2e-10, 0}), 1e-10, 1e-20);
  for (const double turn : {0.0, 1.0, pi, 4.0, 6.2}) {
    const Vec3 vector{3 * std::cos(turn), 3 * std::sin(turn), 7};
    double angle = -1;
    ASSERT_EQ(hxVecRad2(1e-12, vector, 2 * kX, kX + kY, &angle), 0);
    EXPECT_NEAR(angle, turn, 1e-12);
    ASSERT_EQ(hxVecRad2_2D(1e-12, kX.data(), vector.data(), &angle), 0);
    EXPECT_NEAR(angle, turn, 1e-12);
  }
  double angle = -1;
  ASSERT_EQ(hxVecRad2(1e-12, Vec3{1, -1e-20, 0}, kX, kY, &angle), 0);
  EXPECT_LT(angle, 2 * pi);
  EXPECT_NEAR(hxFNormalizePeriodic(-2.5 * pi + 0.1, -pi / 2, pi / 2), -pi / 2 + 0.1, 1e-12);
}

TEST(Vector, LocalFrameIsRightHandedAndMapsWorldPointsIntoIt) {
  const Vec3 normal{1, -2, 2};
  const Vec3 origin{5, 6, 7};
  Vec3 x, y;
  ASSERT_EQ(hxCalcLocalAxisSystemFromNormalVector(1e-12, normal, x, y), 0);
  EXPECT_TRUE(IsNear(Cross(x, y), normal / 3));

  double matrix[16];
  ASSERT_EQ(hxAfnTrs(1e-12, origin, x, y, normal, matrix), 0);
  double point[4] = {0, 0, 0, 1};
  (origin + x + 2 * y + normal).CopyTo(point);
  hxMtxPrd(4, 4, 1, matrix, point, point);
  EXPECT_TRUE(IsNear(point, {1, 2, 3}));
}

TEST(Proximity, NoSampledPairOfTwoSegmentsIsNearerThanTheAnswer) {
  mhtest::Random random;
  for (int trial = 0; trial < 300; ++trial) {
    const Vec3 a = random.InCube(), b = random.InCube(), c = random.InCube();
    const Vec3 ends[] = {random.InCube(), c + 0.7 * (b - a), c};  // Skew, parallel, without length.
    const Vec3 d = ends[trial % 3];
    double s = -1, t = -1, distance = -1;
    Vec3 first, second;
    ASSERT_EQ(hxVecLineSegmentToLineSegment(1e-12, a, b, c, d, &s, &t, first, second, &distance), 0);
    ASSERT_TRUE(s >= 0 && s <= 1 && t >= 0 && t <= 1);
    EXPECT_TRUE(IsNear(first, Lerp(a, b, s)));
    EXPECT_NEAR(Distance(first, Lerp(c, d, t)), distance, 1e-12);
    for (int i = 0; i <= 20; ++i) {
      for (int j = 0; j <= 20; ++j) ASSERT_GE(Distance(Lerp(a, b, i / 20.0), Lerp(c, d, j / 20.0)), distance - 1e-12);
    }
  }
}

TEST(Proximity, BoxTestsCountTouchingAsMeeting) {
  const double box[6] = {0, 0, 0, 1, 1, 1};
  const double beside[6] = {1.1, 0, 0, 2, 1, 1};
  EXPECT_EQ(hxBoxChk(0.05, box, beside), 0);
  EXPECT_NE(hxBoxChk(0.15, box, beside), 0);

  const struct {
    Vec3 start, end;
    bool hits;
  } cases[] = {{{-1, 0.5, 0.5}, {2, 0.5, 0.5}, true},
               {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, true},
               {{2, 0, 0}, {0, 2, 0}, true},
               {{2.1, 0, 0}, {0, 2.1, 0}, false},
               {{3, 0.5, 0.5}, {1.1, 0.5, 0.5}, false},
               {{-1, 2, 0.5}, {2, 2, 0.5}, false}};
  for (const auto& [start, end, hits] : cases) EXPECT_EQ(hxBoxLinChk(0, box, start, end) != 0, hits) << start.x;
}

TEST(Polynomial, GivesRealRootsByMultiplicity) {
  const struct {
    double coefficients[4];
    std::vector<double> roots;
  } cases[] = {{{2, -12, 22, -12}, {1, 2, 3}},
               {{1, -0.5, 0.07, -0.003}, {0.1, 0.1, 0.3}},
               {{1, -0.3, 0.03, -0.001}, {0.1, 0.1, 0.1}},
               {{1, -2e6, 1e12, 0}, {0, 1e6, 1e6}},
               {{1, -(1e6 + 1 + 1e-6), 1e6 + 1 + 1e-6, -1}, {1e-6, 1, 1e6}},
               {{1, 0, 0, 0}, {0, 0, 0}},
               {{1, -2, 1, -2}, {2}},
               {{0, 1, 1, -6}, {-3, 2}},
               {{0, 1, 0, 1}, {}},
               {{0, 0, 2, -1}, {0.5}}};
  for (const auto& [coefficients, expected] : cases) {
    int count = -1;
    double roots[3] = {};
    ASSERT_EQ(vmSolEqu3(1e-12, coefficients, &count, roots), 0);
    ASSERT_EQ(count, std::ssize(expected)) << coefficients[1];
    for (int i = 0; i < count; ++i) EXPECT_NEAR(roots[i], expected[i], 1e-6 * std::abs(expected[i]));
  }
}

TEST(PointFit, FindsThePlaneAndTheBoxOfATiltedGrid) {
  const Vec3 origin{1000, 2000, 3000};
  const Vec3 u = Normalized({1, 2, 2});
  const Vec3 v = Normalized({2, 1, -2});
  std::vector<Vec3> points;
  for (int row = -1; row <= 1; ++row) {
    for (int column = -4; column <= 4; ++column) points.push_back(origin + u * column + v * row);
  }

  Vec3 centre, normal;
  ASSERT_EQ(vmInfinitePlaneFromPoints(1e-12, 27, points.data(), centre, nullptr, nullptr, normal), 0);
  EXPECT_TRUE(IsNear(centre, origin, 1e-9));
  EXPECT_TRUE(IsNear(Cross(normal, Cross(u, v)), {}, 1e-9));
  EXPECT_NE(vmInfinitePlaneFromPoints(1e-12, 9, points.data(), centre, nullptr, nullptr, normal), 0) << "one row";

  _fw_obb box;
  ASSERT_EQ(vmOBBPnt(nullptr, 0, 27, points.data(), &box), 0);
  EXPECT_TRUE(IsNear(box.halfExtent, {4, 1, 0}, 1e-9));
  EXPECT_TRUE(IsNear(Cross(box.axis[0], box.axis[1]), box.axis[2]));
  for (const double along : {0.99, 1.01}) {
    int inside = -1;
    ASSERT_EQ(vmOBBPntInt(1e-6, box, origin + u * 3 + v * along, &inside), 0);
    EXPECT_EQ(inside, along < 1);
  }
}

}  // namespace
