#include "nurbs/CallSupport.h"

namespace nurbs {

std::vector<Vec3> GivenPoints(long count, PointsIn points) {
  Require(!points.IsNull(), "the points are null", kNullArgument);
  Require(count >= 0, "a count is negative");
  std::vector<Vec3> result(count);
  for (long i = 0; i < count; ++i) result[i] = points[i];
  RequireFinite(result);
  return result;
}

std::vector<Weighted> GivenControlPoints(const double* values, size_t count) {
  Given(values);
  std::vector<Weighted> points(count);
  for (Weighted& point : points) {
    point = {values[0], values[1], values[2], values[3]};
    values += 4;
  }
  RequireControlPoints(points);
  return points;
}

std::vector<Curve> GivenCurves(long count, const Curve* const* curves) {
  std::vector<Curve> result;
  for (const Curve* curve : Given(curves, count)) result.push_back(Given(curve));
  return result;
}

std::span<const double> GivenKnots(int order, int count, const double* knots) {
  Require(order >= 2 && order <= kMaxOrder && count >= order, "the order or the count is out of range");
  return Given(knots, static_cast<long>(count) + order);
}

Basis WithGivenKnots(const Basis& basis, const double* knots) {
  return knots ? Basis(basis.order(), {knots, knots + basis.knots().size()}) : basis;
}

Basis WithGivenKnot(const Basis& basis, double knot, int times) {
  Require(basis.range().Clamp(Finite(knot)) == knot && times >= 0, "the knot is out of range");
  return basis.WithKnots(std::vector(std::min(times, basis.order()), knot));
}

Matrix4 GivenMatrix(const double* values) {
  Matrix4 matrix;
  std::memcpy(matrix.data(), &Given(values), sizeof matrix);
  return matrix;
}

void HandOutKnots(const Basis& basis, double tolerance, long* count, double** knots, int** multiplicities) {
  std::vector<double> values;
  std::vector<int> repeats;
  for (const Knot& knot : basis.DistinctKnots(std::max(0.0, Finite(tolerance)))) {
    values.push_back(knot.value);
    repeats.push_back(knot.multiplicity);
  }
  HandOutArray(values, knots);
  HandOutArray(repeats, multiplicities);
  SetIfWanted(count, std::ssize(values));
}

}  // namespace nurbs
