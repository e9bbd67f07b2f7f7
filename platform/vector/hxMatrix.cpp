#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>

#include "vector/hx.h"

namespace {

bool st_Overlap(const double* a, long sizeA, const double* b, long sizeB) {
  return std::less<>{}(a, b + sizeB) && std::less<>{}(b, a + sizeA);
}

/// Makes the arrays of a sparse matrix long enough to hold `size` positions.
void st_Reach(hxSMtx& matrix, std::size_t size) {
  if (matrix.index.size() < size) matrix.index.resize(size);
  if (matrix.value.size() < size) matrix.value.resize(size);
}

}  // namespace

void hxMtxCpy(long rows, long columns, const double* a, double* copy) {
  if (rows < 1 || columns < 1 || a == nullptr || copy == nullptr) return;
  std::memmove(copy, a, rows * columns * sizeof(double));
}

void hxMtxSub(long rows, long columns, const double* a, const double* b, double* difference) {
  if (rows < 1 || columns < 1 || a == nullptr || b == nullptr || difference == nullptr) return;
  std::transform(a, a + rows * columns, b, difference, std::minus<>{});
}

void hxMtxTrn(long rows, long columns, const double* a, double* transposed) {
  if (rows < 1 || columns < 1 || a == nullptr || transposed == nullptr) return;
  const long size = rows * columns;
  if (st_Overlap(a, size, transposed, size)) {
    const std::vector<double> copy(a, a + size);
    return hxMtxTrn(rows, columns, copy.data(), transposed);
  }

  for (long row = 0; row < rows; ++row) {
    for (long column = 0; column < columns; ++column) transposed[column * rows + row] = a[row * columns + column];
  }
}

void hxMtxPrd(long rows, long inner, long columns, const double* a, const double* b, double* product) {
  if (rows < 1 || inner < 0 || columns < 1 || a == nullptr || b == nullptr || product == nullptr) return;
  const long size = rows * columns;
  if (st_Overlap(a, rows * inner, product, size) || st_Overlap(b, inner * columns, product, size)) {
    std::vector<double> result(size);
    hxMtxPrd(rows, inner, columns, a, b, result.data());
    return hxMtxCpy(rows, columns, result.data(), product);
  }

  for (long row = 0; row < rows; ++row) {
    for (long column = 0; column < columns; ++column) {
      double sum = 0.0;
      for (long k = 0; k < inner; ++k) sum += a[row * inner + k] * b[k * columns + column];
      product[row * columns + column] = sum;
    }
  }
}

long hxAfnTrs(double tolerance, Vec3In origin, Vec3In xAxis, Vec3In yAxis, Vec3In zAxis, double matrix[16]) {
  Vec3 axes[3];
  if (matrix == nullptr || !IsFinite(origin) || hxVecUnt(tolerance, xAxis, axes[0]) != 0 ||
      hxVecUnt(tolerance, yAxis, axes[1]) != 0 || hxVecUnt(tolerance, zAxis, axes[2]) != 0) {
    return 1;
  }

  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) matrix[4 * row + column] = axes[row][column];
    matrix[4 * row + 3] = -Dot(axes[row], origin);
  }
  std::fill_n(matrix + 12, 3, 0.0);
  matrix[15] = 1.0;
  return 0;
}

long hxSMtxAlloc(long capacity, hxSMtx* matrix) {
  if (capacity < 0 || matrix == nullptr) return 1;
  matrix->index.assign(capacity, 0);
  matrix->value.assign(capacity, 0.0);
  return 0;
}

void hxSMtxFree(hxSMtx* matrix) { SetIfWanted(matrix, hxSMtx{}); }

long hxSMtxSet1Row(double tolerance, long order, long row, const double* values, hxSMtx* matrix) {
  if (row < 0 || row >= order || values == nullptr || matrix == nullptr) return 1;
  st_Reach(*matrix, order + 1);
  if (row == 0) matrix->index[0] = static_cast<int>(order + 1);

  int position = matrix->index[row];
  const bool previousRowIsStored = position > order;
  if (!previousRowIsStored) return 1;

  matrix->value[row] = values[row];
  for (int column = 0; column < order; ++column) {
    if (column == row || values[column] == 0.0 || std::abs(values[column]) < tolerance) continue;
    st_Reach(*matrix, position + 1);
    matrix->index[position] = column;
    matrix->value[position] = values[column];
    ++position;
  }
  matrix->index[row + 1] = position;
  return 0;
}

long hxSMtxPrdVec(const hxSMtx& matrix, const double* x, double* product) {
  if (matrix.GetOrder() < 1 || x == nullptr || product == nullptr) return 1;

  for (int row = 0; row < matrix.GetOrder(); ++row) {
    double sum = matrix.value[row] * x[row];
    for (int position = matrix.index[row]; position < matrix.index[row + 1]; ++position) {
      sum += matrix.value[position] * x[matrix.index[position]];
    }
    product[row] = sum;
  }
  return 0;
}

long hxSMtxTrn(const hxSMtx& matrix, hxSMtx* transposed) {
  const int order = matrix.GetOrder();
  if (order < 1 || transposed == nullptr) return 1;

  // A counting sort by column: the counts become the row starts of the result.
  hxSMtx result;
  st_Reach(result, matrix.index[order]);
  std::copy_n(matrix.value.begin(), order, result.value.begin());
  result.index[0] = order + 1;
  for (int position = order + 1; position < matrix.index[order]; ++position) ++result.index[matrix.index[position] + 1];
  std::partial_sum(result.index.begin(), result.index.begin() + order + 1, result.index.begin());

  std::vector<int> nextFree(result.index.begin(), result.index.begin() + order);
  for (int row = 0; row < order; ++row) {
    for (int position = matrix.index[row]; position < matrix.index[row + 1]; ++position) {
      const int target = nextFree[matrix.index[position]]++;
      result.index[target] = row;
      result.value[target] = matrix.value[position];
    }
  }
  *transposed = std::move(result);
  return 0;
}
