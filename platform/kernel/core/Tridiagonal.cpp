#include <cmath>
#include <vector>

#include "kernel/PlainGeometry.h"

long gr_mcClTriD(double tolerance, long order, const double* lower, const double* diagonal, const double* upper,
                 PointsIn rightSides, double* solution) {
  if (order < 1 || lower == nullptr || diagonal == nullptr || upper == nullptr || rightSides.IsNull() ||
      solution == nullptr) {
    return 1;
  }

  // Elimination leaves row i as P[i] + coupling[i] P[i + 1] = points[i].
  std::vector<double> coupling(order);
  std::vector<Vec3> points(order);
  for (long row = 0; row < order; ++row) {
    double pivot = diagonal[row];
    points[row] = rightSides[row];
    if (row > 0) {
      pivot -= lower[row] * coupling[row - 1];
      points[row] -= points[row - 1] * lower[row];
    }
    if (!(std::abs(pivot) > tolerance)) return 2;
    points[row] = points[row] / pivot;
    if (row + 1 < order) coupling[row] = upper[row] / pivot;
  }

  for (long row = order - 1; row >= 0; --row) {
    if (row + 1 < order) points[row] -= points[row + 1] * coupling[row];
    Vec3Out(solution + 3 * row).Set(points[row]);
  }
  return 0;
}
