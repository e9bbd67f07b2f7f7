#include <gtest/gtest.h>

#include <vector>

#include "FillingFixtures.h"
#include "reverse/filling/FillingSteps.h"
#include "support/Near.h"

namespace {

using namespace filltest;
using namespace mhns::filling;

std::vector<Vec3> Row(int count) {
  std::vector<Vec3> points;
  for (int i = 0; i < count; ++i) points.push_back({1.0 * i, 0, 0});
  return points;
}

TEST(TerminalFit, SpreadsAnEndsMoveOverTwiceItsLengthAndLeavesAnEndThatStays) {
  const std::vector<Vec3> points = Row(11);
  std::vector<Vec3> fitted;
  ASSERT_EQ(st_FitPolygonTerminalToPoints(1e-12, 11, points.data(), {0, 1, 0}, points.back(), fitted), 0);
  ASSERT_EQ(fitted.size(), 11u);
  EXPECT_TRUE(mhtest::IsNear(fitted[0], Vec3{0, 1, 0}));
  EXPECT_TRUE(mhtest::IsNear(fitted[1], Vec3{1, 0.5, 0}));
  for (int i = 2; i < 11; ++i) EXPECT_TRUE(mhtest::IsNear(fitted[i], points[i])) << i;
}

TEST(TerminalFit, BlendsBothMovesWhereTheyOverlap) {
  const std::vector<Vec3> points = Row(3);
  std::vector<Vec3> fitted;
  ASSERT_EQ(st_FitPolygonTerminalToPoints(1e-12, 3, points.data(), {0, 1, 0}, {2, -1, 0}, fitted), 0);
  EXPECT_TRUE(mhtest::IsNear(fitted[0], Vec3{0, 1, 0}));
  EXPECT_TRUE(mhtest::IsNear(fitted[1], Vec3{1, 0, 0}));  // half of each, weighted by distance
  EXPECT_TRUE(mhtest::IsNear(fitted[2], Vec3{2, -1, 0}));
  EXPECT_EQ(st_FitPolygonTerminalToPoints(1e-12, 1, points.data(), {}, {}, fitted), 99);
}

/// A cubic from 0 to 10 along x with the given inner knots.
CurvePtr Cubic(const std::vector<double>& inner) {
  std::vector<double> knots(4, 0.0);
  knots.insert(knots.end(), inner.begin(), inner.end());
  knots.insert(knots.end(), 4, 1.0);
  const int count = static_cast<int>(knots.size()) - 4;
  std::vector<nurbs::Weighted> points;
  for (int i = 0; i < count; ++i) {
    const double x = 10.0 * nurbs::Basis(4, knots).Greville(i);
    points.push_back(nurbs::Weighted::From({x, 0.5 * std::sin(x), 0.1 * x}));
  }
  return std::make_unique<_nw_curv>(nurbs::Basis(4, knots), points);
}

long ShortSpans(const _nw_curv& curve, double length) {
  const double tolerances[3] = {Tolerances()[0], Tolerances()[1], length};
  long count = -1;
  mcCheckShortSegment(tolerances, &curve, &count, nullptr);
  return count;
}

TEST(RailPair, ComesOutCompatibleWithoutTheShortSpanOfOneRail) {
  constexpr double kShort = 0.01;
  const CurvePtr first = Cubic({0.3, 0.5, 0.5004, 0.7}), second = Cubic({0.25, 0.5, 0.75});
  ASSERT_GT(ShortSpans(*first, kShort), 0);
  _nw_curv *firstOut = nullptr, *secondOut = nullptr;
  ASSERT_EQ(st_Adjust2CurveAndRemoveShortSeg(Tolerances(), kShort, first.get(), second.get(), &firstOut, &secondOut),
            0);
  const CurvePtr adjustedFirst(firstOut), adjustedSecond(secondOut);
  EXPECT_EQ(adjustedFirst->basis().knots(), adjustedSecond->basis().knots());
  EXPECT_EQ(ShortSpans(*adjustedFirst, kShort), 0);
  EXPECT_EQ(ShortSpans(*adjustedSecond, kShort), 0);
  for (const double t : {0.0, 0.2, 0.5, 0.9, 1.0}) {
    EXPECT_LT(DistanceToCurve(*first, adjustedFirst->PointAt(t)), 0.01) << t;
    EXPECT_LT(DistanceToCurve(*second, adjustedSecond->PointAt(t)), 0.01) << t;
  }
}

TEST(NormalCurveSlots, RunTheWayOfTheirBoundaries) {
  std::vector<CurvePtr> sides;
  for (int i = 0; i < 4; ++i) sides.push_back(Cubic({0.5}));
  const _nw_curv* const curves[4] = {sides[0].get(), sides[1].get(), sides[2].get(), sides[3].get()};
  const bool flags[4] = {true, false, true, false};
  const GR_DIR forward[4] = {YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD};
  tbx::TbmAutoNwCurvPtr slots[4];
  bool slotFlags[4] = {};
  ASSERT_EQ(st_PrepareNCur4Side(curves, forward, flags, slots, slotFlags), 0);
  // u = 0 and v = 1 run against the loop, u = 1 and v = 0 with it.
  EXPECT_TRUE(mhtest::IsNear(slots[0]->start(), sides[3]->end()));
  EXPECT_TRUE(mhtest::IsNear(slots[1]->start(), sides[1]->start()));
  EXPECT_TRUE(mhtest::IsNear(slots[2]->start(), sides[0]->start()));
  EXPECT_TRUE(mhtest::IsNear(slots[3]->start(), sides[2]->end()));
  EXPECT_FALSE(slotFlags[0]);
  EXPECT_TRUE(slotFlags[2]);

  // Three sides on base 2: the collapsed side holds the apex normal, which is always imposed.
  const GR_DIR mixed[3] = {YX_DIR_AGAINST, YX_DIR_FORWARD, YX_DIR_AGAINST};
  ASSERT_EQ(st_PrepareNCur3Side(Tolerances(), curves, mixed, 2, flags, slots, slotFlags), 0);
  EXPECT_TRUE(mhtest::IsNear(slots[0]->start(), sides[1]->end()));
  EXPECT_TRUE(mhtest::IsNear(slots[1]->start(), sides[0]->end()));
  EXPECT_TRUE(mhtest::IsNear(slots[2]->start(), sides[2]->end()));
  EXPECT_TRUE(slotFlags[3]);
  for (const double t : {0.0, 0.4, 1.0}) EXPECT_TRUE(mhtest::IsNear(slots[3]->PointAt(t), slots[0]->end()));
}

}  // namespace
