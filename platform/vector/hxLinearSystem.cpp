#include <Eigen/LU>
#include <algorithm>
#include <cmath>

#include "vector/hx.h"

namespace {

using RowMajorMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

/// In a matrix whose rows are scaled to about 1, a pivot up to this size is rounding noise.
constexpr double kNoisePivot = 1e-14;
/// The most that a caller's tolerance may raise that limit to.
constexpr double kLargestNoisePivot = 1e-12;
/// Entries that mirror each other within this share count as equal.
constexpr double kSymmetryTolerance = 1e-12;
constexpr int kMaxBalancingSweeps = 8;

constexpr long kBadArgument = 1;
constexpr long kSingular = 2;

/// Powers of two by which the rows and the columns were multiplied; being that, they add no rounding.
struct st_Scaling {
  Eigen::VectorXd rows;
  Eigen::VectorXd columns;
};

/// For each row, the power of two that brings its largest entry to about 1, or the `root`-th root of that power.
Eigen::VectorXd st_RowFactors(const Eigen::MatrixXd& matrix, int root) {
  const Eigen::VectorXd largest = matrix.cwiseAbs().rowwise().maxCoeff();
  return largest.unaryExpr(
      [root](double entry) { return std::isnormal(entry) ? std::ldexp(1.0, -std::ilogb(entry) / root) : 1.0; });
}

bool st_IsSymmetric(const Eigen::MatrixXd& matrix) {
  return ((matrix - matrix.transpose()).array().abs() <= kSymmetryTolerance * matrix.array().abs()).all();
}

/// The factors that, applied on both sides of a symmetric matrix, bring the geometric mean of each row's non-zero
/// entries to about 1 (after Curtis and Reid).
Eigen::VectorXd st_MeanFactors(const Eigen::MatrixXd& matrix) {
  Eigen::VectorXd exponents = Eigen::VectorXd::Zero(matrix.rows());
  for (int sweep = 0; sweep < kMaxBalancingSweeps; ++sweep) {
    const Eigen::VectorXd previous = exponents;
    for (Eigen::Index i = 0; i < matrix.rows(); ++i) {
      double excess = 0.0;
      int count = 0;
      for (Eigen::Index j = 0; j < matrix.rows(); ++j) {
        if (matrix(j, i) == 0.0) continue;
        excess += std::ilogb(matrix(j, i)) + previous[i] + previous[j];
        ++count;
      }
      if (count > 0) exponents[i] -= 0.5 * excess / count;
    }
  }
  return exponents.unaryExpr([](double exponent) { return std::ldexp(1.0, static_cast<int>(exponent)); });
}

/// Scales a matrix so that the size of a pivot says how near it is to being singular. Normal equations mix powers of a
/// length in rows and columns alike, so a symmetric matrix is scaled on both sides. In any other a tiny column is
/// taken for what it usually is, noise, and is not magnified.
st_Scaling st_Balance(Eigen::MatrixXd& matrix) {
  st_Scaling scaling{Eigen::VectorXd::Ones(matrix.rows()), Eigen::VectorXd::Ones(matrix.rows())};
  if (!st_IsSymmetric(matrix)) {
    scaling.rows = st_RowFactors(matrix, 1);
    matrix = scaling.rows.asDiagonal() * matrix;
    return scaling;
  }

  // The diagonal shows the unit of each unknown. Interpolation matrices have none, and there the typical entry does.
  const bool hasFullDiagonal = (matrix.diagonal().array() != 0.0).all();
  Eigen::VectorXd factors = hasFullDiagonal ? st_RowFactors(matrix.diagonal(), 2) : st_MeanFactors(matrix);
  for (int sweep = 0; sweep < kMaxBalancingSweeps; ++sweep) {
    matrix = factors.asDiagonal() * matrix * factors.asDiagonal();
    scaling.rows.array() *= factors.array();
    factors = st_RowFactors(matrix, 2);
    if (factors.isOnes(0.0)) break;
  }
  scaling.columns = scaling.rows;
  return scaling;
}

/// Solves a x = b. A pivot up to `tolerance`, in the units of `a`, counts as zero.
long st_Solve(double tolerance, long order, const double* a, const Eigen::MatrixXd& b, double* x) {
  Eigen::MatrixXd matrix = Eigen::Map<const RowMajorMatrix>(a, order, order);
  if (!matrix.allFinite() || !b.allFinite()) return kBadArgument;

  const st_Scaling scaling = st_Balance(matrix);
  const Eigen::PartialPivLU<Eigen::Ref<Eigen::MatrixXd>> factors(matrix);
  const Eigen::VectorXd pivotRowScales = factors.permutationP() * scaling.rows;
  const double noise = std::clamp(tolerance, kNoisePivot, kLargestNoisePivot);
  for (long k = 0; k < order; ++k) {
    const double limit = std::max(noise, tolerance * pivotRowScales[k] * scaling.columns[k]);
    if (!(std::abs(factors.matrixLU()(k, k)) > limit)) return kSingular;
  }

  const Eigen::MatrixXd scaledSides = scaling.rows.asDiagonal() * b;
  Eigen::MatrixXd solution = factors.solve(scaledSides);
  solution = scaling.columns.asDiagonal() * solution;
  if (!solution.allFinite()) return kSingular;
  Eigen::Map<RowMajorMatrix>(x, order, b.cols()) = solution;
  return 0;
}

}  // namespace

long hxLEqGauss(long order, long rightSides, const double* a, const double* b, double* x) {
  if (order < 1 || rightSides < 1 || a == nullptr || b == nullptr || x == nullptr) return kBadArgument;
  return st_Solve(0.0, order, a, Eigen::Map<const RowMajorMatrix>(b, order, rightSides), x);
}

long hxSolveLEqGauss(long order, long rightSides, const double* a, double* b) {
  return hxLEqGauss(order, rightSides, a, b, b);
}

long hxMtxInv(double tolerance, long order, const double* a, double* inverse) {
  if (order < 1 || a == nullptr || inverse == nullptr) return kBadArgument;
  return st_Solve(tolerance, order, a, Eigen::MatrixXd::Identity(order, order), inverse);
}
