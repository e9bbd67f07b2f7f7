#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>

#include "mh_util/Lapack.h"
#include "mh_util/MhEigenvalue.h"
#include "mh_util/Module.h"
#include "vector/hx.h"
#include "vector/vm.h"

namespace mhns {
namespace {

constexpr double kShortRowLength = 1e-5f;
constexpr double kMagnification = 1e5;
constexpr double kZero = 1e-12f;

/// A matrix in LAPACK's storage; nothing when an entry is not finite.
template <int N>
std::optional<std::array<double, N * N>> st_ToColumnMajor(const double matrix[N][N]) {
  std::array<double, N * N> columns;
  for (int row = 0; row < N; ++row) {
    for (int column = 0; column < N; ++column) {
      if (!std::isfinite(matrix[row][column])) return std::nullopt;
      columns[column * N + row] = matrix[row][column];
    }
  }
  return columns;
}

template <int N>
bool st_CalcEigenpairs(const double matrix[N][N], double vectors[N][N], double* values) {
  if (!AssertAllGiven({matrix != nullptr, vectors != nullptr, values != nullptr})) return false;
  auto columns = st_ToColumnMajor<N>(matrix);
  if (!columns) return false;

  constexpr int kOrder = N;
  constexpr int kWorkSize = 4 * N;
  double imaginaryParts[N];
  double unusedLeftVectors = 0.0;
  double rightVectors[N * N] = {};
  double work[kWorkSize];
  int info = 0;
#pragma omp critical(mh_eigenvalue)
  dgeev_("N", "V", &kOrder, columns->data(), &kOrder, values, imaginaryParts, &unusedLeftVectors, &kOrder, rightVectors,
         &kOrder, work, &kWorkSize, &info, 1, 1);

  for (int i = 0; i < N; ++i) std::copy_n(rightVectors + i * N, N, vectors[i]);
  return info == 0;
}

/// The eigenvector whose value comes first in the given order.
template <class Order>
bool st_CalcExtremeEigenvector(const double matrix[3][3], double vector[3], Order order) {
  double vectors[3][3];
  double values[3];
  if (!kUtilLog.Assert(vector != nullptr) || !st_CalcEigenpairs<3>(matrix, vectors, values)) return false;
  std::copy_n(vectors[std::min_element(values, values + 3, order) - values], 3, vector);
  return true;
}

template <int N>
bool st_CalcSvd(const double matrix[N][N], double u[N][N], double* values, double w[N][N]) {
  if (!AssertAllGiven({matrix != nullptr, u != nullptr, values != nullptr, w != nullptr})) return false;
  auto columns = st_ToColumnMajor<N>(matrix);
  if (!columns) return false;

  constexpr int kOrder = N;
  constexpr int kWorkSize = 4 * N * N + 7 * N;
  double left[N * N] = {};
  double rightTransposed[N * N] = {};
  double work[kWorkSize];
  int integerWork[8 * N];
  int info = 0;
  dgesdd_("A", &kOrder, &kOrder, columns->data(), &kOrder, values, left, &kOrder, rightTransposed, &kOrder, work,
          &kWorkSize, integerWork, &info, 1);

  for (int row = 0; row < N; ++row) {
    for (int column = 0; column < N; ++column) {
      u[row][column] = left[column * N + row];
      w[row][column] = rightTransposed[row * N + column];
    }
  }
  return info == 0;
}

/// Magnifies the matrix until its first short row is short no longer. @return how many times.
int st_MagnifyShortRow(double matrix[3][3]) {
  double length = 0.0;
  for (int row = 0; row < 3; ++row) {
    length = Length(Vec3::From(matrix[row]));
    if (length > 0.0 && length <= kShortRowLength) break;
  }

  int times = 0;
  for (; length > 0.0 && length < kShortRowLength; length *= kMagnification, ++times) {
    for (int row = 0; row < 3; ++row) (Vec3::From(matrix[row]) * kMagnification).CopyTo(matrix[row]);
  }
  return times;
}

/// The real roots of the characteristic polynomial by rising magnitude; 0 stands for a complex one.
std::optional<std::array<double, 3>> st_SolveCharacteristicPolynomial(const double a[3][3]) {
  const auto minor = [&](int i, int j) { return a[i][i] * a[j][j] - a[i][j] * a[j][i]; };
  const double determinant = Dot(Vec3::From(a[0]), Cross(Vec3::From(a[1]), Vec3::From(a[2])));
  const double polynomial[4] = {1.0, -(a[0][0] + a[1][1] + a[2][2]), minor(0, 1) + minor(1, 2) + minor(0, 2),
                                -determinant};

  std::array<double, 3> roots = {};
  int count = 0;
  if (!kUtilLog.Assert(vmSolEqu3(kZero, polynomial, &count, roots.data()) == 0 && count > 0)) return std::nullopt;
  for (const int i : {1, 0, 1}) {
    if (std::abs(roots[i + 1]) < std::abs(roots[i])) std::swap(roots[i], roots[i + 1]);
  }
  return roots;
}

/// An eigenvector is perpendicular to all rows of the matrix less its eigenvalue, so two independent rows give it.
bool st_CalcEigenvectorFromRows(const double matrix[3][3], double value, double vector[3]) {
  Vec3 rows[3];
  for (int row = 0; row < 3; ++row) {
    rows[row] = Vec3::From(matrix[row]);
    rows[row][row] -= value;
  }
  for (int omitted = 0; omitted < 3; ++omitted) {
    const Vec3 product = Cross(rows[(omitted + 1) % 3], rows[(omitted + 2) % 3]);
    if (std::max({std::abs(product.x), std::abs(product.y), std::abs(product.z)}) >= kZero) {
      return hxVecUnt(0.0, product, vector) == 0;
    }
  }
  return false;
}

}  // namespace

bool g_MhGetEigenvectorAndEigenvalue(const double matrix[3][3], double vectors[3][3], double* values) {
  return st_CalcEigenpairs<3>(matrix, vectors, values);
}

bool g_MhGetEigenvectorAndEigenvalue(const double matrix[6][6], double vectors[6][6], double* values) {
  return st_CalcEigenpairs<6>(matrix, vectors, values);
}

bool g_MhGetMaxEigenvector(const double matrix[3][3], double vector[3]) {
  return st_CalcExtremeEigenvector(matrix, vector, std::greater<>{});
}

bool g_MhGetMinEigenvector(const double matrix[3][3], double vector[3]) {
  return st_CalcExtremeEigenvector(matrix, vector, std::less<>{});
}

bool g_MhGetEigenvectorAndEigenvalueOld(double matrix[3][3], double vectors[3][3], double* values) {
  if (!AssertAllGiven({matrix != nullptr, vectors != nullptr, values != nullptr})) return false;

  const int magnifications = st_MagnifyShortRow(matrix);
  const std::optional<std::array<double, 3>> roots = st_SolveCharacteristicPolynomial(matrix);
  if (!roots) return false;

  for (int i = 0; i < 3; ++i) {
    values[i] = (*roots)[i];
    for (int time = 0; time < magnifications; ++time) values[i] *= kShortRowLength;
  }
  for (int i = 0; i < 3; ++i) {
    if (!st_CalcEigenvectorFromRows(matrix, (*roots)[i], vectors[i])) return false;
  }
  return true;
}

bool g_MhSVD2(const double matrix[2][2], double u[2][2], double* values, double w[2][2]) {
  return st_CalcSvd<2>(matrix, u, values, w);
}

bool g_MhSVD3(const double matrix[3][3], double u[3][3], double* values, double w[3][3]) {
  return st_CalcSvd<3>(matrix, u, values, w);
}

}  // namespace mhns
