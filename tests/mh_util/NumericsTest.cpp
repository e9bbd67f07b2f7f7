#include <cfloat>
#include <cmath>
#include <cstring>

#include "mh_util/MhDistance.h"
#include "mh_util/MhEigenvalue.h"
#include "mh_util/MhLocalFit.h"
#include "mh_util/MhVector.h"
#include "support/Environment.h"
#include "support/Near.h"
#include "support/Shapes.h"

namespace {

using namespace mhns;
using mhtest::IsNear;

TEST(VectorAlgebra, KeepsThePrecisionOfItsOperandsAndKnowsMissingPoints) {
  const float narrow[3] = {1e8f, 1, 0};
  const double wide[3] = {1, 1, 0};
  EXPECT_EQ(g_MhVecSum(narrow, wide), 1e8 + 1);
  EXPECT_EQ(g_MhVecSum(narrow, Float3::From(wide)), 1e8f);
  EXPECT_EQ(g_MhVecDstSq(GridFloat3{}, GridFloat3{FLT_MAX, 0, 0}), FLT_MAX);

  Float3 zero;
  EXPECT_FALSE(g_MhVecUnt(zero, 0));
}

TEST(VectorAlgebra, RoundsTolerancesDown) {
  for (auto [value, expected] : {std::pair{3.14159, 3.14},
                                 {31.4159, 31.4},
                                 {0.123456, 0.123},
                                 {5.6789e-6, 5.67e-6},
                                 {1e-6, 1e-6},
                                 {-5.55555, -5.55555},
                                 {3e9 + 0.25, 3e9 + 0.25}}) {
    g_MhRoundDouble(value);
    EXPECT_DOUBLE_EQ(value, expected);
  }
}

void ExpectEigenpairs(const double matrix[3][3], const double vectors[3][3], const double* values, double tolerance) {
  for (int i = 0; i < 3; ++i) {
    const Vec3 image{g_MhVecSum(matrix[0], vectors[i]), g_MhVecSum(matrix[1], vectors[i]),
                     g_MhVecSum(matrix[2], vectors[i])};
    EXPECT_NEAR(g_MhVecAbs(vectors[i]), 1, 1e-12);
    EXPECT_TRUE(IsNear(image, Vec3::From(vectors[i]) * values[i], tolerance));
  }
}

TEST(Eigenvalue, BothRoutinesGiveRightEigenvectorsAtAnyScale) {
  for (const double scale : {1.0, 1e-8}) {
    const double matrix[3][3] = {{3 * scale, scale, 2 * scale}, {0, -scale, scale}, {0, 0, 2 * scale}};
    double vectors[3][3], values[3], scratch[3][3];
    ASSERT_TRUE(g_MhGetEigenvectorAndEigenvalue(matrix, vectors, values));
    ExpectEigenpairs(matrix, vectors, values, 1e-12 * scale);

    ASSERT_TRUE(g_MhGetMaxEigenvector(matrix, vectors[0]));
    EXPECT_NEAR(std::abs(vectors[0][0]), 1, 1e-12);

    std::memcpy(scratch, matrix, sizeof matrix);
    ASSERT_TRUE(g_MhGetEigenvectorAndEigenvalueOld(scratch, vectors, values));
    ExpectEigenpairs(matrix, vectors, values, 1e-6 * scale);
    EXPECT_TRUE(IsNear(values, Vec3{-1, 2, 3} * scale, 1e-6 * scale));
  }
}

TEST(Eigenvalue, SingularValuesRebuildTheMatrix) {
  const double matrix[3][3] = {{1, 2, 3}, {0, -4, 5}, {7, 1, 0}};
  double u[3][3], w[3][3], values[3];
  ASSERT_TRUE(g_MhSVD3(matrix, u, values, w));
  EXPECT_TRUE(values[0] > values[1] && values[1] > values[2]);
  for (int row = 0; row < 3; ++row) {
    const Vec3 scaled{u[row][0] * values[0], u[row][1] * values[1], u[row][2] * values[2]};
    for (int column = 0; column < 3; ++column) EXPECT_NEAR(g_MhVecSum(scaled, w[column]), matrix[row][column], 1e-12);
  }

  const double small[2][2] = {{0, 2}, {1, 0}};
  double u2[2][2], w2[2][2];
  ASSERT_TRUE(g_MhSVD2(small, u2, values, w2));
  EXPECT_TRUE(values[0] == 2 && values[1] == 1);
}

TEST(Numerics, BadInputFailsWithoutEndingTheProcess) {
  const mhtest::CapturedLog log;
  const double broken[3][3] = {{1, NAN, 0}, {2, 1, 3}, {1, 4, 1}};
  double zero[3][3] = {}, out[3][3], values[3];
  EXPECT_FALSE(g_MhGetMinEigenvector(broken, values));
  EXPECT_FALSE(g_MhSVD3(broken, out, values, out));
  EXPECT_FALSE(g_MhGetEigenvectorAndEigenvalueOld(zero, out, values));
  EXPECT_TRUE(log.lines().empty());

  EXPECT_FALSE(g_MhGetEigenvectorAndEigenvalue(zero, nullptr, nullptr));
  EXPECT_EQ(g_MhCalcDistanceBetweenPointAndSegment(nullptr, zero[0], zero[1], values), DBL_MAX);
  EXPECT_FALSE(g_MhContainsPointInTetrahedron(nullptr, nullptr));
  EXPECT_EQ(log.lines().size(), 5u);
}

TEST(Distance, BetweenSegments) {
  const Vec3 first[2] = {{-1, 0, 0}, {1, 0, 0}};
  const struct {
    Vec3 second[2], onFirst, onSecond;
    bool interior;
  } cases[] = {{{{0.5, -1, 1}, {0.5, 3, 1}}, {0.5, 0, 0}, {0.5, 0, 1}, true},
               {{{0, 3, 0}, {0, 2, 0}}, {0, 0, 0}, {0, 2, 0}, false},
               {{{2, 1, 0}, {4, 1, 0}}, {1, 0, 0}, {2, 1, 0}, false},
               {{{-3, 1, 0}, {-3, 1, 0}}, {-1, 0, 0}, {-3, 1, 0}, false}};
  for (const auto& expected : cases) {
    Vec3 nearest[2];
    bool interior = !expected.interior;
    EXPECT_DOUBLE_EQ(g_MhCalcDistanceBetweenTwoSegments(first, expected.second, nearest, &interior),
                     Distance(expected.onFirst, expected.onSecond));
    EXPECT_TRUE(IsNear(nearest[0], expected.onFirst) && IsNear(nearest[1], expected.onSecond));
    EXPECT_EQ(interior, expected.interior);
  }
}

TEST(Distance, ToATriangleIsSigned) {
  const float triangle[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const struct {
    float point[3], distance;
    int side;
  } cases[] = {{{0.2f, 0.2f, -1}, -1, -1}, {{0.5f, -3, 4}, 5, 0}, {{-3, 0.5f, -4}, -5, 2}};
  for (const auto& expected : cases) {
    int side = 7;
    EXPECT_EQ(g_MhCalcDistanceFromPointToTriangle(triangle, expected.point, &side), expected.distance);
    EXPECT_EQ(side, expected.side);
  }
}

TEST(Distance, ATetrahedronContainsItsSurfaceAlsoFarFromTheOrigin) {
  for (const float up : {1.0f, -1.0f}) {
    const Float3 base{5000, 6000, 7000};
    const float corners[4][3] = {{5000, 6000, 7000}, {5001, 6000, 7000}, {5000, 6001, 7000}, {5000, 6000, 7000 + up}};
    EXPECT_TRUE(g_MhContainsPointInTetrahedron(corners[1], corners));
    EXPECT_TRUE(g_MhContainsPointInTetrahedron((base + Float3{0.3f, 0.3f, 0.3f * up}).data(), corners));
    EXPECT_FALSE(g_MhContainsPointInTetrahedron((base + Float3{0.4f, 0.4f, 0.4f * up}).data(), corners));
  }
}

TEST(Distance, TwoTrianglesShareTheOverlapOfTheirCuts) {
  const Vec3 flat[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
  const Vec3 crossing[3] = {{1, 1, 0}, {9, 1, -1}, {9, 1, 1}};
  const Vec3 touching[3] = {{3, 1, 0}, {9, 1, -1}, {9, 1, 1}};
  double segment[2][3];
  ASSERT_TRUE(g_CalcIntersectionSegmentOfTwoTriangles(flat, crossing, segment));
  EXPECT_TRUE(IsNear(segment[0], {1, 1, 0}) && IsNear(segment[1], {3, 1, 0}));
  EXPECT_FALSE(g_CalcIntersectionSegmentOfTwoTriangles(flat, touching, segment));
  EXPECT_FALSE(g_CalcIntersectionSegmentOfTwoTriangles(flat, flat, segment));
}

TEST(LocalFit, RecoversTangentAndParabolaOfAScanLine) {
  std::vector<GridFloat3> line = {{FLT_MAX, 0, 0}};
  for (int i = -5; i <= 5; ++i) line.push_back({10, 20 + 0.1f * i, 30 + 0.002f * i * i});
  const GridFloat3 centre = line[6];

  double coefficients[3], axes[3][3], tangent[3];
  ASSERT_TRUE(g_MhEstimateParabola(centre, line, 1, 11, coefficients, axes));
  EXPECT_NEAR(coefficients[0] * axes[1][2], 0.2, 1e-4);
  EXPECT_FALSE(g_MhEstimateParabola(centre, line, 0, 11, coefficients, axes));
  EXPECT_FALSE(g_MhEstimateTangentOfPoint(centre, line, tangent));

  line.erase(line.begin());
  ASSERT_TRUE(g_MhEstimateTangentOfPoint(centre, line, tangent));
  EXPECT_NEAR(std::abs(tangent[1]), 1, 1e-6);
}

TEST(LocalFit, RecoversATinyParaboloid) {
  mhtest::Random random;
  std::vector<GridFloat3> points;
  for (int i = 0; i < 30; ++i) {
    const Vec3 p = random.InCube(1e-4);
    points.push_back(GridFloat3::From(Vec3{p.x, p.y, 300 * p.x * p.x - 100 * p.y * p.y + 50 * p.x * p.y}));
  }
  double coefficients[6], axes[3][3];
  ASSERT_TRUE(g_MhEstimateParaboloid({}, {0, 0, 1}, points, coefficients, axes));
  EXPECT_TRUE(IsNear(axes[0], {-1, 0, 0}) && IsNear(axes[1], {0, 1, 0}));
  EXPECT_TRUE(IsNear(coefficients, {300, -100, -50}, 1e-3));
}

TEST(LocalFit, QuadraticMinimumLiesOnAllItsPlanes) {
  // Sums of squared distances to planes through one corner: one, two, or enough to fix it.
  mhtest::Random random;
  for (int trial = 0; trial < 200; ++trial) {
    const Vec3 corner = random.InCube(3);
    std::vector<Vec3> normals(std::array{1, 2, 3, 6}[trial % 4]);
    double c[10] = {};
    for (Vec3& n : normals) {
      n = random.Direction();
      const double d = -Dot(n, corner);
      const double terms[10] = {n.x * n.x,     n.y * n.y,   n.z * n.z,   2 * n.x * n.y, 2 * n.y * n.z,
                                2 * n.x * n.z, 2 * n.x * d, 2 * n.y * d, 2 * n.z * d,   d * d};
      for (int i = 0; i < 10; ++i) c[i] += terms[i];
    }
    double value = -1;
    Vec3 minimum;
    g_MhGetMinValOfQuadFunc(c, &value, minimum.data());
    EXPECT_NEAR(value, 0, 1e-9);
    for (const Vec3& n : normals) EXPECT_NEAR(Dot(n, minimum - corner), 0, 1e-6);
  }

  const double linear[10] = {0, 0, 0, 0, 0, 0, 0, 2, 0, -6};
  Vec3 zeroOfLinear;
  g_MhGetMinValOfQuadFunc(linear, nullptr, zeroOfLinear.data());
  EXPECT_TRUE(IsNear(zeroOfLinear, {0, 3, 0}));
}

}  // namespace
