#include <cmath>

#include "kernel/PlainGeometry.h"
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
