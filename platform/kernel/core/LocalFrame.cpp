#include <cmath>

#include "kernel/PlainGeometry.h"
#include "kernel/Tolerance.h"
#include "vector/hx.h"

long gm_GetCylindricalCod(double tolerance, Vec3In origin, Vec3In xAxis, Vec3In yAxis, Vec3In axis, Vec3In point,
                          double* height, double* radius, double* angle) {
  const Vec3 offset = point - origin;
  const double local[3] = {Dot(offset, xAxis), Dot(offset, yAxis), Dot(offset, axis)};
  if (!IsFinite(Vec3In(local))) return 1;

  static constexpr double kAlongX[2] = {1.0, 0.0};
  double turn = 0.0;
  hxVecRad2_2D(tolerance, kAlongX, local, &turn);
  SetIfWanted(height, local[2]);
  SetIfWanted(radius, std::hypot(local[0], local[1]));
  SetIfWanted(angle, turn);
  return 0;
}

long gm_RotateLocalAxis(double angle, Vec3In xAxis, Vec3In yAxis, Vec3In axis, Vec3Out newXAxis, Vec3Out newYAxis) {
  const Vec3 turnedX = xAxis * std::cos(angle) + yAxis * std::sin(angle);
  const Vec3 turnedY = yAxis * std::cos(angle) - xAxis * std::sin(angle);
  if (!IsFinite(turnedX) || hxVecUnt(0.0, axis, nullptr) != 0) return 1;

  newXAxis.Set(turnedX);
  newYAxis.Set(turnedY);
  return 0;
}

long yx_PntProjPln(Vec3In point, Vec3In origin, Vec3In normal, Vec3Out foot, double* distance) {
  double height = 0.0;
  if (yx_PntProjLin(point, origin, normal, nullptr, nullptr, &height) != 0) return 1;

  foot.Set(point - height * Normalized(normal));
  SetIfWanted(distance, height);
  return 0;
}

long yx_PntProjLin(Vec3In point, Vec3In origin, Vec3In direction, Vec3Out foot, double* distance, double* along) {
  Vec3 axis{};
  const Vec3 offset = point - origin;
  if (!IsFinite(offset) || hxVecUnt(kKernelTolerances[YX_TOL_ZERO], direction, axis) != 0) return 1;

  foot.Set(origin + Dot(offset, axis) * axis);
  SetIfWanted(distance, Length(Rejected(offset, axis)));
  SetIfWanted(along, Dot(offset, axis));
  return 0;
}

long yx_PntOn3Pln(const double*, Vec3In point0, Vec3In point1, Vec3In point2, Vec3In normal0, Vec3In normal1,
                  Vec3In normal2, Vec3Out common) {
  const Vec3 normals[3] = {normal0, normal1, normal2};
  const double heights[3] = {Dot(normal0, point0), Dot(normal1, point1), Dot(normal2, point2)};
  double rows[9] = {};
  for (int row = 0; row < 3; ++row) {
    if (!IsFinite(normals[row]) || !std::isfinite(heights[row])) return 1;
    for (int column = 0; column < 3; ++column) rows[3 * row + column] = normals[row][column];
  }
  double solution[3] = {};
  if (hxLEqGauss(3, 1, rows, heights, solution) != 0) return 1;
  common.Set(Vec3::From(solution));
  return 0;
}

long gm_IntPlnPln(const double* tolerances, Vec3In origin1, Vec3In normal1, Vec3In origin2, Vec3In normal2,
                  Vec3Out point, Vec3Out direction) {
  const double zero = tolerances != nullptr ? tolerances[YX_TOL_ZERO] : kKernelTolerances[YX_TOL_ZERO];
  Vec3 first{}, second{};
  if (!IsFinite(origin1) || !IsFinite(origin2) || hxVecUnt(zero, normal1, first) != 0 ||
      hxVecUnt(zero, normal2, second) != 0) {
    return 1;
  }
  const Vec3 along = Cross(first, second);
  const double sine = Length(along);
  if (!(sine > zero)) return 1;

  // From the first point, the step within the first plane that reaches the second plane along the line's normal.
  const Vec3 inFirst = Cross(along, first);
  const double reach = Dot(origin2 - origin1, second) / Dot(inFirst, second);
  point.Set(origin1 + reach * inFirst);
  direction.Set(along / sine);
  return 0;
}

long yx_RotateVec(double tolerance, Vec3In vector, Vec3In axis, double angle, Vec3Out turned) {
  Vec3 unitAxis{};
  if (!IsFinite(vector) || !std::isfinite(angle) || hxVecUnt(tolerance, axis, unitAxis) != 0) return 1;

  const Vec3 radial = Rejected(vector, unitAxis);
  turned.Set(vector - radial + std::cos(angle) * radial + std::sin(angle) * Cross(unitAxis, radial));
  return 0;
}
