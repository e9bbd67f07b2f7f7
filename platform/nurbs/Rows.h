#pragma once

#include <span>
#include <vector>

#include "nurbs/Surface.h"

namespace nurbs {

/// Control points seen along one direction: one row of `width` points for each basis function. A curve has rows of one
/// point, so every knot operation is written once for curves and for both directions of a surface.
struct Rows {
  Basis basis;
  int width;
  std::vector<Weighted> points;

  Weighted* operator[](int row) { return &points[static_cast<size_t>(row) * width]; }
  const Weighted* operator[](int row) const { return &points[static_cast<size_t>(row) * width]; }
};

/// The rows x columns matrix `points` as columns x rows.
std::vector<Weighted> Transposed(std::span<const Weighted> points, int columns);

inline Rows RowsOf(const Curve& curve) { return {curve.basis(), 1, curve.controlPoints()}; }
Rows RowsOf(const Surface& surface, Direction direction);
inline Curve CurveOf(Rows rows, int type = kFreeCurve) { return {std::move(rows.basis), std::move(rows.points), type}; }
/// The surface whose rows along `direction` are given; `across` is the basis of its other direction.
Surface SurfaceOf(Rows rows, Direction direction, const Basis& across, std::optional<AnalyticForm> form = std::nullopt);

/// The control points on `target` of the spline with the given order, knots (clamped or not) and rows. The target must
/// hold it: at least its order, and inside the target's range at least its knots.
Rows Rebased(int order, std::span<const double> knots, std::span<const Weighted> points, const Basis& target);
inline Rows Rebased(const Rows& rows, const Basis& target) {
  return Rebased(rows.basis.order(), rows.basis.knots(), rows.points, target);
}

/// A spline from outside data, whose knots need not be clamped. The count of control points stays.
/// @throws Error for a knot vector that falls, is not finite, has no range or repeats a knot more than `order` times.
Rows Clamped(int order, std::span<const double> knots, std::vector<Weighted> points);
Surface ClampedSurface(int orderU, std::span<const double> knotsU, int orderV, std::span<const double> knotsV,
                       std::vector<Weighted> points);

Rows Reversed(const Rows& rows);
/// Removes one occurrence of an inner knot, whatever that does to the shape.
void RemoveKnot(Rows& rows, double knot);
/// Removes knots while no point moves by more than `tolerance` in all.
void RemoveKnotsWithin(Rows& rows, double tolerance);
/// Removes the repeats of inner knots beyond the degree, which closes any jump at its middle.
void RemoveJumps(Rows& rows);

/// The cubic spline through rows of points at rising parameters. `ends` holds the first derivatives at the start and
/// then at the end, a row each; when it is empty they are estimated.
Rows InterpolateRows(std::span<const Weighted> points, std::span<const double> parameters,
                     std::span<const Weighted> ends = {});

/// The image of a homogeneous point.
inline Weighted Apply(const Matrix4& m, const Weighted& p) {
  const auto row = [&](int i) { return m[i][0] * p.x + m[i][1] * p.y + m[i][2] * p.z + m[i][3] * p.w; };
  return {row(0), row(1), row(2), p.w};
}

/// True for a rotation with a translation.
bool IsRigid(const Matrix4& matrix);

}  // namespace nurbs
