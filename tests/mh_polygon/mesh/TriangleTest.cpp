#include "SmallShapes.h"
#include "support/Measures.h"

namespace {

using namespace mhtest;

constexpr double kCorners[3][3] = {{1, 1, 1}, {5, 1, 1}, {1, 3, 1}};

Shape ShapeFrom(const double (*corners)[3]) {
  return OneTriangle(Vec3::From(corners[0]), Vec3::From(corners[1]), Vec3::From(corners[2]));
}

class RightTriangle : public testing::Test {
 protected:
  Mesh shape{ShapeFrom(kCorners)};
  MhwTriangleP triangle = shape.triangle(0);
};

TEST_F(RightTriangle, MeasuresItsShape) {
  MhwEdgeP base;
  MhwVertexP apex;
  Vec3 foot{};
  EXPECT_NEAR(triangle.GetHeight(&base, &apex, foot.data()), 4 / std::sqrt(5), 1e-12);
  EXPECT_EQ(base, triangle.GetEdgeP(1));
  EXPECT_EQ(apex, triangle.GetOppositeVertex(base));
  EXPECT_VEC_NEAR(foot, 1.8, 2.6, 1);
  EXPECT_NEAR(triangle.GetAspectRatio(), 2.5, 1e-12);
  EXPECT_NEAR(triangle.GetMaxCos(), 2 / std::sqrt(5), 1e-12);

  double plane[4];
  const Vec3 origin{0, 0, 3};
  ASSERT_TRUE(triangle.GetRefPlane(plane, origin.data(), false));
  EXPECT_EQ(plane[2], 1);
  EXPECT_EQ(plane[3], -2);

  const Mesh speck(OneTriangle({0, 0, 0}, {1e-5, 0, 0}, {0, 1e-5, 0}));
  EXPECT_EQ(speck.triangle(0).GetAspectRatio(), -1);
}

TEST_F(RightTriangle, TurnsOverWhenFlippedOrNewlyThin) {
  const std::pair<Vec3, bool> cases[] = {{{0, 0, 1}, false}, {{1, 1, 3}, false},   {{5, 3, 1}, true},
                                         {{3, 2, 1}, true},  {{-999, 1, 1}, true}, {{1, 1, 999}, false}};
  for (const auto& [target, expected] : cases) {
    EXPECT_EQ(triangle.TurnOver(shape.vertex(0), target.data(), 0.0, 0.9999), expected) << target.x;
  }
}

TEST_F(RightTriangle, SnapsParametersWithinTheTolerance) {
  struct Case {
    Vec2 given;
    long code;
    Vec2 found;
  };
  for (const auto& [given, code, expected] : {Case{{0.2, 0.3}, 0, {0.2, 0.3}},
                                              {{-0.005, 0.3}, 0, {0, 0.3}},
                                              {{0.504, 0.504}, 0, {0.5, 0.5}},
                                              {{-0.02, 0.3}, 2, {-0.02, 0.3}}}) {
    const Vec3 above = triangle.PointAt(given.x, given.y) + Vec3{0, 0, 2};
    Vec2 found{};
    EXPECT_EQ(triangle.CalcParam(0.01, above.data(), found.x, found.y), code);
    EXPECT_LT(Distance(found, expected), 1e-9);

    float narrowed[3];
    above.CopyTo(narrowed);
    Vec3 weights{};
    ASSERT_TRUE(triangle.CalcBarycentrictCoords(narrowed, weights.data()));
    EXPECT_VEC_NEAR(weights, 1 - given.x - given.y, given.x, given.y);
  }
}

TEST_F(RightTriangle, ClassifiesLines) {
  struct Case {
    Vec3 through, direction;
    MhwTriangleP::PENETRATE_TYPE type;
  };
  const Case cases[] = {{{2, 2, 1}, {1, 2, 3}, MhwTriangleP::PENETRATE_THROUGH},
                        {{2, 2, 1}, {0, 0, -1}, MhwTriangleP::PENETRATE_THROUGH},
                        {{3, 1, 1}, {0, 0, 1}, MhwTriangleP::PENETRATE_ON_EDGE},
                        {{4, 3, 1}, {0, 0, 1}, MhwTriangleP::PENETRATE_NONE},
                        {{2, 2, 1}, {1, 0, 0}, MhwTriangleP::PENETRATE_COPLANAR}};
  for (const auto& [through, direction, type] : cases) {
    const Vec3 start = through - 4 * direction;
    const Vec3 line[2] = {direction, Cross(start, direction)};
    Vec3 crossing{};
    EXPECT_EQ(triangle.IsPenetrated(line[0].data(), crossing.data()), type);
    if (type == MhwTriangleP::PENETRATE_THROUGH) {
      EXPECT_VEC_NEAR(crossing, through);
    }

    bool isInside = false;
    const bool crosses = MhwTriangleP::CalcIntersectionWithLine(1e-9, kCorners, start.data(), direction.data(),
                                                                crossing.data(), nullptr, &isInside);
    ASSERT_EQ(crosses, type != MhwTriangleP::PENETRATE_COPLANAR);
    if (!crosses) continue;
    EXPECT_VEC_NEAR(crossing, through);
    EXPECT_EQ(isInside, type != MhwTriangleP::PENETRATE_NONE);
  }
  EXPECT_EQ(triangle.IsPenetrated(nullptr, nullptr), MhwTriangleP::PENETRATE_INVALID);
}

TEST(Triangles, NearestPointAndBoundingCircleHoldForAnyShape) {
  Random random;
  for (int trial = 0; trial < 3000; ++trial) {
    double corners[3][3];
    for (double* corner : corners) random.InCube().CopyTo(corner);
    if (trial % 10 < 2) Vec3::From(corners[0]).CopyTo(corners[1]);
    if (trial % 10 == 1) Vec3::From(corners[0]).CopyTo(corners[2]);
    const Shape shape = ShapeFrom(corners);
    const std::vector<Vec3>& p = shape.points;

    const Vec3 query = random.InCube();
    Vec3 nearest{}, weights{};
    double distance = 0;
    long kind = -1, index = -1;
    ASSERT_TRUE(MhwTriangleP::CalcNearestPoint(1e-9, corners, query.data(), &distance, nearest.data(), weights.data(),
                                               &kind, &index));
    ASSERT_NEAR(distance, DistanceTo(shape, query), 1e-8);
    ASSERT_NEAR(distance, Distance(query, nearest), 1e-8);
    EXPECT_VEC_NEAR(nearest, weights.x * p[0] + weights.y * p[1] + weights.z * p[2]);
    ASSERT_EQ((weights.x == 0) + (weights.y == 0) + (weights.z == 0), kind);
    ASSERT_TRUE(kind == MhwTriangleP::kNearestInside ? index == -1
                                                     : weights[index] > 0 && weights[(index + 2) % 3] == 0);

    // The centre lies on the triangle and at least two corners on the circle, so no smaller one exists.
    Vec3 centre{};
    double squaredRadius = -1;
    MhwTriangleP::GetMinimumBoundingCircle(corners, centre.data(), squaredRadius);
    int onCircle = 0;
    for (const Vec3& corner : p) {
      ASSERT_LT(SquaredDistance(corner, centre), squaredRadius + 1e-9);
      onCircle += SquaredDistance(corner, centre) > squaredRadius - 1e-9;
    }
    ASSERT_GE(onCircle, 2);
    ASSERT_LT(DistanceTo(shape, centre), 1e-9);
  }
}

TEST(Triangles, OverlapByTheirShadows) {
  struct Case {
    const char* name;
    Shape other;
    bool overlaps;
  };
  const Case cases[] = {
      {"inside", OneTriangle({1, 1, 0}, {2, 1, 0}, {1, 2, 0}), true},
      {"around, clockwise", OneTriangle({-9, -9, 0}, {0, 30, 0}, {30, 0, 0}), true},
      {"crossing without a corner inside", OneTriangle({-1, 1, 0}, {5, 1, 0}, {5, 1.5, 0}), true},
      {"sharing a corner", OneTriangle({4, 0, 0}, {6, 0, 0}, {6, -2, 0}), true},
      {"above", OneTriangle({1, 1, 5}, {2, 1, 6}, {1, 2, 7}), true},
      {"beyond a side", OneTriangle({3, 3, 0}, {5, 3, 0}, {3, 5, 0}), false},
      {"beyond a corner", OneTriangle({-2, 1, 0}, {1, -2, 0}, {-5, -5, 0}), false},
      {"upright beyond a corner", OneTriangle({-2, 1, 0}, {1, -2, 0}, {1, -2, 5}), false},
  };
  for (const auto& [name, other, overlaps] : cases) {
    const Mesh both(Joined(OneTriangle({0, 0, 0}, {4, 0, 0}, {0, 4, 0}), other));
    float first[3][3], second[3][3];
    both.triangle(0).GetCoord(first);
    both.triangle(1).GetCoord(second);
    EXPECT_EQ(both.triangle(0).Overlaps(both.triangle(1)), overlaps) << name;
    EXPECT_EQ(MhwTriangleP::Overlaps(first, second), overlaps) << name;
  }
}

}  // namespace
