#include <cmath>
#include <numbers>

#include "vector/hx.h"

namespace {

constexpr double kFullTurn = 2.0 * std::numbers::pi;

bool st_IsUsableLength(double length, double tolerance) {
  return length > tolerance && length > 0.0 && std::isfinite(length);
}

/// The polar angle of (x, y) in [0, 2 pi).
double st_PolarAngle(double x, double y) {
  const double angle = std::atan2(y, x);
  if (angle >= 0.0) return angle;
  // A tiny negative angle would round up to the full turn itself.
  return angle + kFullTurn < kFullTurn ? angle + kFullTurn : 0.0;
}

}  // namespace

double hxVecNrm(double tolerance, Vec3In vector, Vec3Out unit) {
  const double length = Length(vector);
  if (st_IsUsableLength(length, tolerance)) {
    unit.Set(vector / length);
  } else if (!unit.IsSourceOf(vector)) {
    unit.Set({});
  }
  return length;
}

long hxVecUnt(double tolerance, Vec3In vector, Vec3Out unit) {
  return st_IsUsableLength(hxVecNrm(tolerance, vector, unit), tolerance) ? 0 : 1;
}

double hxVecNrm2D(double tolerance, const double vector[2], double unit[2]) {
  if (vector == nullptr) return 0.0;
  const double length = std::sqrt(vector[0] * vector[0] + vector[1] * vector[1]);
  if (unit == nullptr) return length;

  if (st_IsUsableLength(length, tolerance)) {
    unit[0] = vector[0] / length;
    unit[1] = vector[1] / length;
  } else if (unit != vector) {
    unit[0] = unit[1] = 0.0;
  }
  return length;
}

long hxVecUnt2D(double tolerance, const double vector[2], double unit[2]) {
  return st_IsUsableLength(hxVecNrm2D(tolerance, vector, unit), tolerance) ? 0 : 1;
}

void hxVecIni(Vec3Out vector, char axis) {
  vector.Set({axis == 'x' ? 1.0 : 0.0, axis == 'y' ? 1.0 : 0.0, axis == 'z' ? 1.0 : 0.0});
}

void hxVdfCpy(Vec3In source, float target[3]) {
  if (target != nullptr) source.CopyTo(target);
}

void hxVfdCpy(const float source[3], Vec3Out target) {
  if (source != nullptr) target.Set(Vec3::From(source));
}

long hxCalcLocalAxisSystemFromNormalVector(double tolerance, Vec3In normal, Vec3Out xAxis, Vec3Out yAxis) {
  Vec3 z;
  if (hxVecUnt(tolerance, normal, z) != 0) return 1;

  // The coordinate axis farthest from the normal loses least when it is projected into the plane.
  int weakest = 0;
  for (int axis = 1; axis < 3; ++axis) {
    if (std::abs(z[axis]) < std::abs(z[weakest])) weakest = axis;
  }
  Vec3 coordinateAxis{};
  coordinateAxis[weakest] = 1.0;
  const Vec3 x = Normalized(Rejected(coordinateAxis, z));

  xAxis.Set(x);
  yAxis.Set(Cross(z, x));
  return 0;
}

long hxVecRad(double tolerance, Vec3In a, Vec3In b, double* angle) {
  if (!st_IsUsableLength(Length(a), tolerance) || !st_IsUsableLength(Length(b), tolerance)) return 1;
  SetIfWanted(angle, Angle(a, b));
  return 0;
}

double hxVecAng(double tolerance, Vec3In a, Vec3In b) {
  double angle = 0.0;
  hxVecRad(tolerance, a, b, &angle);
  return angle;
}

long hxVecRad2(double tolerance, Vec3In vector, Vec3In from, Vec3In towards, double* angle) {
  Vec3 xAxis;
  Vec3 yAxis;
  if (hxVecUnt(tolerance, from, xAxis) != 0) return 1;
  if (hxVecUnt(tolerance, Rejected(towards, xAxis), yAxis) != 0) return 1;

  const double inPlane[2] = {Dot(vector, xAxis), Dot(vector, yAxis)};
  if (hxVecUnt2D(tolerance, inPlane, nullptr) != 0) return 1;
  SetIfWanted(angle, st_PolarAngle(inPlane[0], inPlane[1]));
  return 0;
}

long hxVecRad2_2D(double tolerance, const double a[2], const double b[2], double* angle) {
  if (hxVecUnt2D(tolerance, a, nullptr) != 0 || hxVecUnt2D(tolerance, b, nullptr) != 0) return 1;
  SetIfWanted(angle, st_PolarAngle(a[0] * b[0] + a[1] * b[1], a[0] * b[1] - a[1] * b[0]));
  return 0;
}

double hxFNormalizePeriodic(double value, double low, double high) {
  const double period = high - low;
  if (!(period > 0.0) || (low <= value && value <= high)) return value;
  const double offset = std::fmod(value - low, period);
  return low + (offset < 0.0 ? offset + period : offset);
}
