#include <cmath>
#include <numbers>

#include "mh_points/MhConvexHull.h"
#include "mh_points/MhPlanarLoop.h"
#include "support/Environment.h"
#include "support/Near.h"
#include "support/Shapes.h"

namespace {

using namespace mhns;
using mhtest::IsNear;
using Loop = PlanarLoop<double>;

constexpr float kUp[3] = {0, 0, 1};

Loop Square(double x, double y, double size) { return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}}; }

Loop Hole(Loop loop) {
  g_ReversePointArray(loop);
  return loop;
}

/// Counter-clockwise round (x, y), with radii drawn from the given range.
Loop Star(mhtest::Random& random, double x, double y, int corners, double minRadius, double maxRadius) {
  Loop loop;
  for (int i = 0; i < corners; ++i) {
    const double angle = 2 * std::numbers::pi * i / corners;
    const double radius = random.Uniform(minRadius, maxRadius);
    loop.push_back({x + radius * std::cos(angle), y + radius * std::sin(angle)});
  }
  return loop;
}

double SignedArea(const Loop& loop) {
  double sum = 0;
  for (std::size_t i = 0; i < loop.size(); ++i) sum += Cross(loop[i], loop[(i + 1) % loop.size()])[2];
  return sum / 2;
}

TEST(PlanarLoop, TellsRegionsFromBrokenOnes) {
  const Loop outer = Square(0, 0, 10);
  const struct {
    const char* name;
    std::vector<Loop> loops;
    bool isValid;
  } cases[] = {{"two holes in line", {outer, Hole(Square(1, 1, 2)), Hole(Square(5, 1, 2))}, true},
               {"no loop", {}, false},
               {"clockwise outside", {Hole(outer)}, false},
               {"counter-clockwise hole", {outer, Square(1, 1, 2)}, false},
               {"crossing hole", {outer, Hole(Square(9, 1, 2))}, false},
               {"touching holes", {outer, Hole(Square(1, 1, 2)), Hole(Square(3, 3, 2))}, false},
               {"hole outside", {outer, Hole(Square(20, 1, 2))}, false},
               {"hole in a hole", {outer, Hole(Square(2, 2, 1)), Hole(Square(1, 1, 5))}, false},
               {"bow tie", {{{0, 0}, {9, 0}, {3, 5}, {5, 5}}}, false},
               {"nearly pinched", {{{0, 0}, {8, 0}, {8, 4}, {4, 5e-7}, {0, 4}}}, false}};
  for (const auto& [name, loops, isValid] : cases) {
    std::vector<PlanarLoop<float>> narrow(loops.size());
    for (std::size_t i = 0; i < loops.size(); ++i) {
      for (const Double3& point : loops[i]) narrow[i].push_back(Float3::From(point));
    }
    EXPECT_EQ(g_IsValidLoops(kUp, loops), isValid) << name;
    EXPECT_EQ(g_IsValidLoops(kUp, narrow), isValid) << name;
  }
}

TEST(PlanarLoop, APointOnTheBoundaryGetsTheAnswerAskedFor) {
  const Loop ell = {{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}};
  for (const bool onBoundary : {false, true}) {
    const auto isIn = [&](double x, double y) { return g_IsInLoop(kUp, {x, y}, ell, onBoundary, 1e-9f, 1e-6); };
    EXPECT_TRUE(isIn(1, 2));
    EXPECT_FALSE(isIn(3, 3));
    EXPECT_EQ(isIn(2, 2), onBoundary);
    EXPECT_EQ(isIn(3, 2), onBoundary);
  }
}

TEST(PlanarLoop, NormalFollowsTheDirectionOfTravel) {
  float normal[3];
  ASSERT_TRUE(g_CalcNormal({{0, 0, 0}, {0, 0, 2}, {0, 2, 2}, {0, 2, 0}}, normal));
  EXPECT_TRUE(IsNear(normal, {-1, 0, 0}));
  EXPECT_FALSE(g_CalcNormal({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, normal));
}

TEST(PlanarLoop, ThinningAClosedPolylineKeepsItsCorners) {
  Loop polyline = {{0, 0}, {2, 0.05}, {4, 0}, {4, 2}, {4, 4}, {2, 4.5}, {0, 4}, {-0.05, 2}, {0, 0}};
  g_ApproxPoly(polyline, 0.1f);
  EXPECT_EQ(polyline, (Loop{{0, 0}, {4, 0}, {4, 4}, {2, 4.5}, {0, 4}, {0, 0}}));
}

void ExpectSemiConvexCover(const std::vector<Loop>& loops) {
  std::vector<std::vector<LoopPointRef>> pieces;
  g_DivideToSemiConvexPolygon(kUp, loops, pieces);

  double uncovered = 0;
  for (const Loop& loop : loops) uncovered += SignedArea(loop);
  for (const auto& references : pieces) {
    Loop piece;
    for (const auto& [loop, point] : references) piece.push_back(loops[loop][point]);
    EXPECT_GT(SignedArea(piece), 0);
    uncovered -= SignedArea(piece);
    for (std::size_t i = 1; i < piece.size(); ++i) {
      EXPECT_GT(Cross(piece[i] - piece[i - 1], piece[(i + 1) % piece.size()] - piece[i])[2], 0);
    }
  }
  EXPECT_NEAR(uncovered, 0, 1e-9);
}

TEST(SemiConvexDivision, PiecesCoverTheRegionAndAreConvexButForTheirFirstCorner) {
  const mhtest::CapturedLog log;
  ExpectSemiConvexCover({{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}});
  ExpectSemiConvexCover({Square(0, 0, 3), Hole(Square(1, 1, 1))});
  ExpectSemiConvexCover({Square(0, 0, 5), Hole(Square(3, 3, 1)), Hole(Square(1, 1, 1)), Hole(Square(3, 1, 1))});
  mhtest::Random random;
  for (int trial = 0; trial < 30; ++trial) {
    ExpectSemiConvexCover({Star(random, 0, 0, 24, 10, 20), Hole(Star(random, -4, 0, 7, 1, 3)),
                           Hole(Star(random, 4, 1, 5, 1, 3)), Hole(Star(random, 0, 6, 3, 1, 2))});
  }
  EXPECT_TRUE(log.lines().empty());

  std::vector<std::vector<LoopPointRef>> pieces(1);
  g_DivideToSemiConvexPolygon(kUp, {Hole(Square(0, 0, 1))}, pieces);
  EXPECT_TRUE(pieces.empty() && log.Contains("MH_ASSERT"));
}

TEST(ConvexHull, OfPointsOffATiltedPlaneIsMeasuredInThatPlane) {
  const Vec3 origin{10, 20, 30};
  const Vec3 u = Normalized({1, 2, 2}), v = Normalized({2, 1, -2}), up = Cross(u, v);
  const Float3 normal = Float3::From(up);
  mhtest::Random random;
  std::vector<Float3> points = {{NAN, 0, 0}};
  const auto add = [&](double s, double t, double h) {
    points.push_back(Float3::From(origin + s * u + t * v + h * up));
  };
  for (int i = 0; i < 200; ++i) add(random.Uniform(0.1, 3.9), random.Uniform(0.1, 2.9), random.Uniform(-1, 1));
  for (int i = 0; i < 8; ++i) add(4 * (i & 1), 1.5 * (i & 2), 0.5);

  std::deque<Double3> hull;
  ASSERT_TRUE(g_ConstructConvexHull(origin.data(), normal.data(), points, hull));
  ASSERT_EQ(hull.size(), 4u);
  EXPECT_TRUE(g_IsCounterClockwise(normal.data(), Loop(hull.begin(), hull.end())));
  for (const Double3& corner : hull) EXPECT_NEAR(Dot(corner.ToVec3() - origin, up), 0, 1e-5);

  float height = 0, across[3];
  ASSERT_TRUE(g_CalcMinHeightOfConvexHull2(hull, normal.data(), height, across));
  EXPECT_NEAR(height, 3, 1e-4);
  EXPECT_NEAR(std::abs(Dot(Vec3::From(across), v)), 1, 1e-5);
  EXPECT_NEAR(g_CalcMaxDiagonalOfConvexHull(hull), 5, 1e-4);
}

TEST(ConvexHull, NeedsAnArea) {
  const float origin[3] = {};
  for (const std::vector<Float3>& points :
       {std::vector<Float3>{}, {{1, 1}, {1, 1}, {1, 1}}, {{0, 0}, {1, 1}, {3, 3}, {2, 2}}}) {
    std::deque<Float3> hull;
    EXPECT_FALSE(g_ConstructConvexHull(origin, kUp, points, hull));
  }
}

TEST(ConvexHull, OnlyAnAmbiguousOneHasARivalRectangle) {
  const std::deque<Float3> clipped = {{0, 0}, {3, 0}, {4, 1}, {4, 2}, {0, 2}};
  float areas[2], directions[2][2][3];
  ASSERT_TRUE(g_CalcMinAreaRectangleOfConvexHull(clipped, kUp, areas[0], directions[0]));
  EXPECT_EQ(areas[0], 8);
  EXPECT_EQ(g_CalcMinAreaRectangleOfConvexHull2(clipped, kUp, 1.1f, areas, directions), 1);

  const std::deque<Float3> octagon = {{3, 0}, {7, 0}, {10, 3}, {10, 7}, {7, 10}, {3, 10}, {0, 7}, {0, 3}};
  const std::deque<Float3> triangle = {{0, 0}, {4, 0}, {0, 3}};
  ASSERT_EQ(g_CalcMinAreaRectangleOfConvexHull2(triangle, kUp, 1.1f, areas, directions), 2);
  EXPECT_NEAR(areas[0], 12, 1e-5);
  EXPECT_NEAR(areas[1], 12, 1e-5);

  std::vector<Float3> corners;
  ASSERT_TRUE(g_CreateRectangleFromPoints(octagon, kUp, corners));
  EXPECT_NEAR(Cross(corners[1] - corners[0], corners[3] - corners[0])[2], 98, 1e-3);
}

}  // namespace
