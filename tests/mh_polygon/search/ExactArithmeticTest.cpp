#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_int.hpp>
#include <set>

#include "mh_polygon/MhExactPredicates.h"
#include "support/Environment.h"
#include "support/Shapes.h"

namespace mhtest {
namespace {

using namespace mhns;
using Wide = boost::multiprecision::number<boost::multiprecision::cpp_int_backend<>, boost::multiprecision::et_off>;

template <std::size_t N>
Wide WideOf(const MhFixedInteger<N>& value) {
  Wide magnitude;
  for (const std::uint32_t limb : value.limbs()) magnitude = (magnitude << 32) + limb;
  return value.signBit() ? -magnitude : magnitude;
}

/// Of any length, zero included, and rich in the limbs that make carries run far.
template <class Integer>
Integer RandomInteger(Random& random) {
  typename Integer::Limbs limbs{};
  for (std::size_t i = random.Index(limbs.size() + 1); i < limbs.size(); ++i) {
    const std::size_t choices[] = {0, 1, 0xFFFFFFFF, random.Index(0xFFFFFFFF)};
    limbs[i] = static_cast<std::uint32_t>(choices[random.Index(4)]);
  }
  return {random.Index(2) == 0, limbs};
}

template <class Integer>
void ExpectArithmeticOfWideIntegers() {
  const Wide modulus = Wide(1) << (32 * Integer::NUM_ULONG);
  Random random;
  for (int trial = 0; trial < 3000; ++trial) {
    const Integer a = RandomInteger<Integer>(random);
    const Integer b = trial % 10 == 0 ? -a : RandomInteger<Integer>(random);
    ASSERT_EQ(WideOf(a + b), (WideOf(a) + WideOf(b)) % modulus);
    ASSERT_EQ(WideOf(a - b), (WideOf(a) - WideOf(b)) % modulus);
    ASSERT_EQ(WideOf(a * b), WideOf(a) * WideOf(b) % modulus);
    ASSERT_EQ(a < b, WideOf(a) < WideOf(b));
    ASSERT_EQ(a == b, WideOf(a) == WideOf(b));
    ASSERT_EQ(a.IsPositive() - a.IsNegative(), WideOf(a).sign());

    Integer shifted = a;
    const auto limbs = static_cast<unsigned>(random.Index(Integer::NUM_ULONG + 2));
    shifted.ShiftLeftInULong(limbs);
    ASSERT_EQ(WideOf(shifted), WideOf(a) * (Wide(1) << (32 * limbs)) % modulus);
  }
}

TEST(BigInteger, AgreesWithWideIntegersAndWrapsAtItsWidth) {
  ExpectArithmeticOfWideIntegers<MhBigInteger>();
  ExpectArithmeticOfWideIntegers<MhHugeInteger>();
}

TEST(BigInteger, Converts) {
  for (const long value : {0L, -5L, 2147483647L, -2147483648L}) {
    EXPECT_EQ(MhBigInteger(value).GetLongValue(), value);
    EXPECT_EQ(MhHugeInteger(MhBigInteger(value)).GetDoubleValue(), static_cast<double>(value));
  }
  EXPECT_EQ((MhBigInteger(65536) * MhBigInteger(-65536)).GetDoubleValue(), -4294967296.0);
}

using FourVertices = std::array<Indexed<GridPoint>, 4>;

/// Really moves the points, on a grid so fine that the moves act as infinitesimals.
bool IsPositiveAfterMoving(const FourVertices& vertices, int coordinateBits) {
  const int stepBits = 2 * coordinateBits + 8;
  std::array<IntegerVector<Wide>, 4> moved;
  for (int i = 0; i < 4; ++i) {
    const auto rank =
        std::ranges::count_if(vertices, [&](const auto& other) { return other.index < vertices[i].index; });
    for (int axis = 0; axis < 3; ++axis) {
      // No term after the z of the lowest rank ever decides, so the smallest moves are left out.
      const int order = 1 << (4 * axis + rank);
      moved[i][axis] = vertices[i].point[axis] * (Wide(1) << 256 * stepBits);
      if (order <= 256) moved[i][axis] += Wide(1) << (256 - order) * stepBits;
    }
  }
  const auto fromFirst = [&](int i) { return exact::Difference(moved[i], moved[0]); };
  const Wide determinant = exact::Dot(exact::Cross(fromFirst(1), fromFirst(2)), fromFirst(3));
  EXPECT_NE(determinant, 0);
  return determinant > 0;
}

Indexed<BigPoint> Lifted(const Indexed<GridPoint>& vertex, long weight = 1) {
  const auto [x, y, z] = vertex.point;
  const BigVector point{MhBigInteger(x), MhBigInteger(y), MhBigInteger(z)};
  return {exact::WithWeight(exact::Scaled(point, MhBigInteger(weight)), MhBigInteger(weight)), vertex.index};
}

TEST(ExactPredicates, AllSideTestsAgreeWithPointsThatAreReallyMoved) {
  struct Family {
    int values, spacing, bits, trials;
  };
  // Few values give coplanar, collinear and equal points in plenty; the wide spacings fill the grid's range.
  Random random;
  for (const Family family :
       {Family{1, 1, 1, 48}, {2, 1, 1, 1200}, {3, 1, 2, 400}, {3, 214748364, 29, 100}, {1 << 28, 1, 29, 30}}) {
    for (int trial = 0; trial < family.trials; ++trial) {
      FourVertices vertices;
      for (int i = 0; i < 4; ++i) {
        for (auto& value : vertices[i].point) {
          value = (static_cast<int>(random.Index(family.values)) - family.values / 2) * family.spacing;
        }
        vertices[i].index = static_cast<int>(random.Index(1000)) * 4 + i;
      }
      const bool expected = IsPositiveAfterMoving(vertices, family.bits);
      const auto& [a, b, c, d] = vertices;
      const auto weight = [&] { return std::array{1L, -1L, 7L, -2000000011L}[random.Index(4)]; };
      const auto huge = [](const Indexed<BigPoint>& end) { return Indexed{exact::Widened(end.point), end.index}; };
      const Indexed<BigPoint> weightedC = Lifted(c, weight());
      const Indexed<BigPoint> weightedD = Lifted(d, weight());

      ASSERT_EQ(g_IsPositiveOrientationOfGridPoints(a, b, c, d), expected);
      ASSERT_EQ(g_IsPointOnPositiveSideOfTrianglePlane({Lifted(a), Lifted(b), Lifted(c)}, weightedD), expected);
      ASSERT_EQ(g_IsPositivePluckerSideOfBigIntegerLines({Lifted(a), Lifted(b)}, {weightedC, weightedD}), expected);
      ASSERT_EQ(g_IsPositivePluckerSideOfHugeIntegerLines({huge(Lifted(a)), huge(Lifted(b))},
                                                          {huge(weightedC), huge(weightedD)}),
                expected);
    }
  }
}

BigPoint Point(long x, long y, long z, long w = 1) {
  return {MhBigInteger(x), MhBigInteger(y), MhBigInteger(z), MhBigInteger(w)};
}

TEST(ExactPredicates, WeightsStayStrictlyInside) {
  const std::pair<BigPoint, TriangleWeights> inTriangle[] = {
      {Point(4, 4, 0), {0x55555556, 0x55555555, 0x55555555}},
      {Point(-6, -12, 0, -2), {0x40000002, 0x3FFFFFFF, 0x7FFFFFFF}},
      {Point(0, 0, 0), {0xFFFFFFFE, 1, 1}},
      {Point(12, 0, 0), {1, 0xFFFFFFFE, 1}},
      {Point(6, 6, 0), {2, 0x7FFFFFFF, 0x7FFFFFFF}},
      {Point(6, 0, 0), {0x80000001, 0x7FFFFFFE, 1}},
      {Point(0, 6, 0), {0x80000001, 1, 0x7FFFFFFE}},
  };
  for (auto [point, weights] : inTriangle) {
    std::array corners{Point(0, 0, 0), Point(12, 0, 0), Point(0, 12, 0)};
    for (int projection = 0; projection < 3; ++projection) {
      EXPECT_EQ(g_CalcBarycentricWeightsOfPointInTriangle(point, corners), weights);
      for (BigPoint* turned : {&point, &corners[1], &corners[2]}) {
        std::rotate(turned->begin(), turned->begin() + 1, turned->begin() + 3);
      }
    }
  }
  EXPECT_EQ(g_CalcBarycentricWeightsOfPointInTriangle(Point(1, 0, 0), {Point(0, 0, 0), Point(2, 0, 0), Point(4, 0, 0)}),
            inTriangle[0].second);

  const std::pair<BigPoint, SegmentWeights> onSegment[] = {{Point(0, 0, 0), {0xFFFFFFFF, 1}},
                                                           {Point(0, 0, 8), {1, 0xFFFFFFFF}},
                                                           {Point(0, 0, -6, -3), {0xC0000001, 0x3FFFFFFF}}};
  for (const auto& [point, weights] : onSegment) {
    EXPECT_EQ(g_CalcBarycentricWeightsOfPointOnSegment(point, {Point(0, 0, 0), Point(0, 0, 8)}), weights);
  }
}

/// In a triangle whose weights add up to 12.
BarycentricPoint Free(int second, int third, int index) { return {{12 - second - third, second, third}, index, true}; }
BarycentricPoint Bound(int second, int third, int index) { return {Free(second, third, index).weights, index, false}; }

TEST(BarycentricOrientation, BreaksTiesByIndex) {
  const std::pair<std::array<BarycentricPoint, 3>, int> cases[] = {
      {{Free(3, 1, 0), Free(1, 1, 1), Free(1, 4, 2)}, 6},       {{Free(2, 1, 0), Free(1, 1, 1), Free(3, 1, 2)}, -2},
      {{Free(1, 1, 0), Free(2, 1, 2), Free(3, 1, 1)}, -1},      {{Free(1, 1, 0), Free(2, 2, 1), Free(3, 3, 2)}, 1},
      {{Bound(6, 6, 0), Bound(12, 0, 1), Bound(0, 12, 2)}, -1}, {{Bound(0, 0, 0), Bound(3, 0, 1), Bound(7, 0, 2)}, -1},
      {{Bound(0, 0, 0), Bound(5, 0, 1), Bound(5, 0, 2)}, 1},    {{Free(5, 3, 0), Bound(5, 0, 1), Bound(5, 0, 2)}, 3},
      {{Free(5, 0, 0), Bound(5, 0, 1), Bound(5, 0, 2)}, 1},
  };
  for (const auto& [points, expected] : cases) {
    EXPECT_EQ(static_cast<int>(g_CalcOrientationOfBarycentricPoints(points[0], points[1], points[2])), expected);
  }
  const CapturedLog log;
  EXPECT_TRUE(g_CalcOrientationOfBarycentricPoints(Bound(1, 0, 0), Bound(2, 0, 1), Bound(3, 0, 2)) == 0);
  EXPECT_TRUE(log.Contains("MH_ASSERT"));
}

TEST(BarycentricOrientation, DecidesPointsOnALineAlongASideByWhereTheyLie) {
  // Free points on a line of constant third weight, as where two sheets meet along a line parallel to a side. The
  // answer must be that of the points with the one of lowest index moved off the line.
  Random random;
  const auto sign = [](Int128 value) { return (value > 0) - (value < 0); };
  for (int trial = 0; trial < 500; ++trial) {
    std::array<BarycentricPoint, 3> points;
    std::array<int, 3> places{};
    for (int i = 0; i < 3; ++i) {
      places[i] = 100 * static_cast<int>(random.Index(5));
      points[i] = {{1000 - places[i] - 300, places[i], 300}, static_cast<int>(random.Index(3)) * 3 + i, true};
    }
    if (places[0] == places[1] || places[1] == places[2] || places[2] == places[0]) continue;
    const auto lowest = std::ranges::min_element(points, {}, &BarycentricPoint::index) - points.begin();
    std::array<BarycentricPoint, 3> moved = points;
    moved[lowest].weights[2] += 1;
    moved[lowest].weights[0] -= 1;
    const Int128 expected = g_CalcOrientationOfBarycentricPoints(moved[0], moved[1], moved[2]);
    EXPECT_EQ(sign(g_CalcOrientationOfBarycentricPoints(points[0], points[1], points[2])), sign(expected));
  }
}

TEST(BarycentricOrientation, ChangesSignWhenTwoPointsAreExchanged) {
  Random random;
  const auto sign = [](Int128 value) { return (value > 0) - (value < 0); };
  for (int trial = 0; trial < 20000; ++trial) {
    std::array<BarycentricPoint, 3> points;
    std::set<TriangleWeights> corners;
    bool repeatsCorner = false;
    for (int i = 0; i < 3; ++i) {
      const int second = static_cast<int>(random.Index(4));
      BarycentricPoint& point = points[i];
      point =
          Free(4 * second, 4 * static_cast<int>(random.Index(4 - second)), 3 * static_cast<int>(random.Index(9)) + i);
      const auto zeros = std::ranges::count(point.weights, 0);
      point.isFree = zeros == 0 || random.Index(3) == 0;
      if (zeros == 2 && !point.isFree) repeatsCorner |= !corners.insert(point.weights).second;
    }
    if (repeatsCorner) continue;
    const auto& [a, b, c] = points;
    const int orientation = sign(g_CalcOrientationOfBarycentricPoints(a, b, c));
    ASSERT_EQ(sign(g_CalcOrientationOfBarycentricPoints(b, c, a)), orientation);
    ASSERT_EQ(sign(g_CalcOrientationOfBarycentricPoints(b, a, c)), -orientation);
  }
}

TEST(BarycentricOrientation, TellsParallelSegmentsApart) {
  const BarycentricSegment lower{Free(1, 1, 0), Free(3, 1, 1)};
  EXPECT_TRUE(g_CalcOrientationOfBarycentricSegments(lower, {Free(2, 4, 2), Free(5, 4, 3)}) == 3);
  EXPECT_TRUE(g_CalcOrientationOfBarycentricSegments(lower, {Free(5, 4, 3), Free(2, 4, 2)}) == -3);
  // Bound ends against free ones are reversed once, not for ever.
  EXPECT_TRUE(g_CalcOrientationOfBarycentricSegments({Bound(0, 2, 0), Bound(10, 2, 1)}, lower) != 0);

  EXPECT_TRUE(g_IsCrossingBarycentricSegments(lower, {Bound(2, 0, 2), Free(2, 4, 3)}));
  EXPECT_FALSE(g_IsCrossingBarycentricSegments(lower, {Bound(4, 0, 2), Free(4, 4, 3)}));
}

}  // namespace
}  // namespace mhtest
