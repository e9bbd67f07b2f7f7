#include <array>
#include <cmath>
#include <vector>

#include "support/Near.h"
#include "support/Shapes.h"
#include "vector/hx.h"

namespace {

TEST(LinearSystem, PivotsPastAZeroDiagonalAndSolvesInPlace) {
  constexpr int kOrder = 60;
  mhtest::Random random;
  std::vector<double> matrix(kOrder * kOrder), expected(kOrder * 2), sides(kOrder * 2);
  for (int i = 0; i < kOrder * kOrder; ++i) matrix[i] = i % (kOrder + 1) == 0 ? 0 : random.Uniform(-1, 1);
  for (double& value : expected) value = random.Uniform();
  hxMtxPrd(kOrder, kOrder, 2, matrix.data(), expected.data(), sides.data());

  ASSERT_EQ(hxSolveLEqGauss(kOrder, 2, matrix.data(), sides.data()), 0);
  for (std::size_t i = 0; i < sides.size(); ++i) EXPECT_NEAR(sides[i], expected[i], 1e-10);
}

/// Fits a quadric to the heights u^2 / size over points within `size`; on one line when `slope` is given.
long FitQuadric(double size, const double* slope, double coefficients[6]) {
  constexpr int kRows = 20;
  mhtest::Random random;
  std::array<double, kRows * 6> terms, transposed;
  std::array<double, kRows> heights;
  for (int row = 0; row < kRows; ++row) {
    const double u = random.Uniform(-size, size);
    const double v = slope ? *slope * u : random.Uniform(-size, size);
    std::ranges::copy(std::array{u * u, v * v, u * v, u, v, 1.0}, &terms[6 * row]);
    heights[row] = u * u / size;
  }
  double normalMatrix[36];
  hxMtxTrn(kRows, 6, terms.data(), transposed.data());
  hxMtxPrd(6, kRows, 6, transposed.data(), terms.data(), normalMatrix);
  hxMtxPrd(6, kRows, 1, transposed.data(), heights.data(), coefficients);
  return hxLEqGauss(6, 1, normalMatrix, coefficients, coefficients);
}

TEST(LinearSystem, TellsSingularFromBadlyScaledAtAnyUnitOfLength) {
  for (const double size : {1e-7, 1e-3, 1.0, 1e5}) {
    double coefficients[6];
    ASSERT_EQ(FitQuadric(size, nullptr, coefficients), 0) << size;
    EXPECT_NEAR(coefficients[0] * size, 1, 1e-9);
    for (const double slope : {0.0, 0.3}) EXPECT_NE(FitQuadric(size, &slope, coefficients), 0) << size;
  }
}

TEST(LinearSystem, InterpolationByRadialFunctionsNeedsOnlyPointsOffOnePlane) {
  constexpr int kPoints = 100;
  constexpr int kOrder = kPoints + 4;
  for (const double size : {1e-5, 1.0, 1e5}) {
    for (const bool isFlat : {false, true}) {
      mhtest::Random random;
      std::vector<Vec3> points;
      for (int i = 0; i < kPoints; ++i) {
        points.push_back(i % 2 == 0 ? random.InCube(size) : points.back() + random.InCube(1e-3 * size));
        if (isFlat) points.back().z = 0.3 * size;
      }
      std::vector<double> matrix(kOrder * kOrder), sides(kOrder);
      for (int i = 0; i < kPoints; ++i) {
        sides[i] = i % 2;
        for (int j = 0; j < kPoints; ++j) matrix[i * kOrder + j] = std::pow(Distance(points[i], points[j]), 3);
        for (int k = 0; k < 4; ++k) {
          matrix[i * kOrder + kPoints + k] = matrix[(kPoints + k) * kOrder + i] = k < 3 ? points[i][k] : 1;
        }
      }
      EXPECT_EQ(hxSolveLEqGauss(kOrder, 1, matrix.data(), sides.data()) != 0, isFlat) << size;
    }
  }
}

TEST(LinearSystem, ThreePlanesAlongOneDirectionHaveNoCorner) {
  const double normals[9] = {1, 0, 1e-17, 0, 1, -3e-17, 0.6, 0.8, 2e-17};
  const double offsets[3] = {1, 2, 3};
  double corner[3] = {7, 7, 7};
  EXPECT_NE(hxLEqGauss(3, 1, normals, offsets, corner), 0);
  EXPECT_EQ(corner[0], 7);
}

TEST(LinearSystem, InvertsUnlessAPivotIsWithinTolerance) {
  const double matrix[9] = {0, 2e-5, 0, 1e-5, 1e-5, 0, 0, 0, 1};
  double product[9];
  ASSERT_EQ(hxMtxInv(1e-15, 3, matrix, product), 0);
  hxMtxPrd(3, 3, 3, matrix, product, product);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(product[i], i % 4 == 0, 1e-12);

  const double nearlyFlat[9] = {1e-18, 0, 0, 0, 1e-18, 0, 0, 0, 50};
  EXPECT_NE(hxMtxInv(1e-12, 3, nearlyFlat, product), 0);
}

TEST(SparseMatrix, MultipliesAndTransposesLikeTheDenseOne) {
  const double dense[16] = {4, 0, 1, 0, 0, 0, 0, 0, 2, 3, 5, 6, 0, 7, 0, 8};
  const double x[4] = {1, -2, 3, 5};
  hxSMtx matrix, transposed;
  ASSERT_EQ(hxSMtxAlloc(2, &matrix), 0);
  EXPECT_NE(hxSMtxSet1Row(1e-12, 4, 2, dense + 8, &matrix), 0) << "out of order";
  for (int row = 0; row < 4; ++row) ASSERT_EQ(hxSMtxSet1Row(1e-12, 4, row, dense + 4 * row, &matrix), 0);
  ASSERT_EQ(hxSMtxTrn(matrix, &transposed), 0);

  std::array<double, 4> expected, product;
  hxMtxPrd(4, 4, 1, dense, x, expected.data());
  ASSERT_EQ(hxSMtxPrdVec(matrix, x, product.data()), 0);
  EXPECT_EQ(product, expected);
  hxMtxPrd(1, 4, 4, x, dense, expected.data());
  ASSERT_EQ(hxSMtxPrdVec(transposed, x, product.data()), 0);
  EXPECT_EQ(product, expected);
}

}  // namespace
