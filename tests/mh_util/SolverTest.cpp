#include <algorithm>
#include <cmath>
#include <vector>

#include "mh_util/MhLevenbergMarquardt.h"
#include "mh_util/MhSparseSolver.h"
#include "support/Near.h"
#include "support/Shapes.h"

namespace {

using namespace mhns;

/// The distances of samples from the sphere (x, y, z, radius).
struct SphereFit : testing::Test {
  SphereFit() {
    mhtest::Random random;
    for (Vec3& sample : samples) sample = Vec3{1, -2, 3} + 5 * random.Direction();
  }

  static void Predict(double* sphere, double* distances, int, int n, void* samples) {
    for (int i = 0; i < n; ++i) distances[i] = Distance(static_cast<Vec3*>(samples)[i], Vec3::From(sphere)) - sphere[3];
  }
  static void Derive(double* sphere, double* jacobian, int m, int n, void* samples) {
    for (int i = 0; i < n; ++i) {
      Normalized(Vec3::From(sphere) - static_cast<Vec3*>(samples)[i]).CopyTo(jacobian + i * m);
      jacobian[i * m + 3] = -1;
    }
  }
  int Run(int count = 40, const double* target = nullptr) {
    return lm_optimize(Predict, Derive, sphere, target, 4, count, &options, &info, samples);
  }

  Vec3 samples[40];
  double sphere[4] = {4, 1, -2, 1};
  lm_options options{1e-3, 1e-15, 1e-15, 1e-20, 200};
  lm_info info{.iterations = -1};
};

TEST_F(SphereFit, RecoversTheSphere) {
  EXPECT_EQ(Run(), info.iterations);
  EXPECT_TRUE(mhtest::IsNear(sphere, {1, -2, 3}, 1e-8));
  EXPECT_NEAR(sphere[3], 5, 1e-8);
  EXPECT_EQ(info.stop_reason, LM_SMALL_ERROR);
  EXPECT_EQ(Run(), 0) << "already there";

  Run(40, std::vector(40, 2.0).data());
  EXPECT_NEAR(sphere[3], 3, 1e-8);
}

TEST_F(SphereFit, SaysWhyItStopsShort) {
  EXPECT_EQ(Run(3), -1);
  EXPECT_EQ(info.iterations, -1);

  options.max_iterations = 1;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(info.stop_reason, LM_ITERATION_LIMIT);
  EXPECT_LT(info.final_error, info.initial_error);

  options.max_iterations = 200;
  samples[7].x = NAN;
  const Vec3 before = Vec3::From(sphere);
  Run();
  EXPECT_EQ(info.stop_reason, LM_DAMPING_OVERFLOW);
  EXPECT_EQ(Vec3::From(sphere), before);
}

/// A tridiagonal matrix with constant bands.
struct Banded {
  Banded(int order, double below, double diagonal, double above) {
    for (int row = 1; row <= order; ++row) {
      for (const auto& [column, value] : {std::pair{row - 1, below}, {row, diagonal}, {row + 1, above}}) {
        if (column < 1 || column > order) continue;
        columns.push_back(column);
        values.push_back(value);
      }
      rowStarts.push_back(static_cast<int>(columns.size()) + 1);
    }
    g_MakeCsrMatrix(&view, values.data(), columns.data(), rowStarts.data());
  }

  std::vector<double> values;
  std::vector<int> columns;
  std::vector<int> rowStarts = {1};
  CsrMatrixView view;
};

TEST(SparseSolver, SolvesLargeAndTinySystems) {
  // Both get the same unsymmetric matrix; conjugate gradients must mirror its upper half.
  for (const auto& [solve, below] : {std::pair{&g_SolveSparseSymmetricByCG, -1.0}, {&g_SolveSparseByFGMRES, 2.0}}) {
    for (const int order : {1, 3, 100000}) {
      const Banded matrix(order, 2, 6, -1);
      const auto exact = [&](int i) { return i >= 0 && i < order ? std::cos(i * 0.7) : 0.0; };
      std::vector<double> b(order), x(order, 0.5);
      for (int i = 0; i < order; ++i) b[i] = below * exact(i - 1) + 6 * exact(i) - exact(i + 1);

      ASSERT_EQ(solve(1e-12, 1000, order, &matrix.view, b.data(), x.data(), nullptr), kSparseConverged) << order;
      for (int i = 0; i < order; ++i) ASSERT_NEAR(x[i], exact(i), 1e-8);
    }
  }
}

TEST(SparseSolver, ReportsEachKindOfFailure) {
  for (const auto solve : {g_SolveSparseSymmetricByCG, g_SolveSparseByFGMRES}) {
    Banded chain(50, -1, 2, -1);
    const Banded singular(2, 1, 1, 1);
    std::vector<double> b(50), x(50);
    b[0] = 1;
    int iterations = -1;
    EXPECT_EQ(solve(1e-10, 100, 0, &chain.view, b.data(), x.data(), &iterations), kSparseBadArgument);
    EXPECT_EQ(solve(-1, 100, 50, &chain.view, b.data(), x.data(), nullptr), kSparseBadParameter);
    EXPECT_EQ(solve(1e-10, 3, 50, &chain.view, b.data(), x.data(), &iterations), kSparseNotConverged);
    EXPECT_EQ(iterations, 0);
    EXPECT_EQ(solve(1e-10, 100, 2, &singular.view, b.data(), x.data(), nullptr), kSparseNotConverged);
    chain.columns.back() = 51;
    EXPECT_EQ(solve(1e-10, 100, 50, &chain.view, b.data(), x.data(), nullptr), kSparseBadMatrix);
  }
}

}  // namespace
