// The circle through a section and the section resampled at equal steps of arc length.

#include <cmath>
#include <deque>
#include <vector>

#include "reverse/RvMakeTrace.h"
#include "vector/Vec3.h"
#include "vector/hx.h"

namespace {

constexpr double kUnitTolerance = 1e-12;
constexpr double kShortSegment = 1e-12;

/// Walks an arm as a polyline, from the section point through every passed point (also those beyond the terminal) to
/// the terminal, and hands `emit` the point at each wanted distance, in rising order, until `wanted` says there is none
/// left. The points are read as the walk reaches them, not copied first. @return false when the polyline ended first.
template <class Wanted, class Emit>
bool SampleAlong(const double* sectionPoint, const MhwReverseData::PassedPointsOnSection& arm, Wanted&& wanted,
                 Emit&& emit) {
  double distance = 0.0;
  if (!wanted(distance)) return true;
  const long passed = arm.GetPassedPointNum();
  const long corners = passed + (arm.IsSetTerminalPoint() ? 1 : 0);
  double reached = 0.0;
  Vec3 from = Vec3::From(sectionPoint);
  for (long i = 0; i < corners; ++i) {
    Vec3 to;
    if (i < passed) {
      arm.GetPassedPoint(i, to.data());
    } else {
      to = arm.terminalPoint();
    }
    const Vec3 step = to - from;
    const double length = Length(step);
    const double segmentEnd = reached + length;
    while (distance <= segmentEnd) {
      const double fraction = length > kShortSegment ? (distance - reached) / length : 0.0;
      emit(from + fraction * step);
      if (!wanted(distance)) return true;
    }
    reached = segmentEnd;
    from = to;
  }
  return false;
}

void Prepend(std::deque<double>& points, const Vec3& point) {
  points.push_front(point.z);
  points.push_front(point.y);
  points.push_front(point.x);
}

void Append(std::deque<double>& points, const Vec3& point) {
  points.push_back(point.x);
  points.push_back(point.y);
  points.push_back(point.z);
}

}  // namespace

bool RvMakeTrace::CalcCircularApproximation(const std::deque<double>& points, double* planeNormal, double* inPlaneDir,
                                            const double* origin, double& radius, double* centre) {
  if (points.size() % 3 != 0 || points.size() / 3 < 3) return false;
  hxVecNrm(kUnitTolerance, planeNormal, planeNormal);
  const Vec3 normal = Vec3::From(planeNormal);
  Vec3 across = Cross(normal, Vec3::From(inPlaneDir));
  hxVecNrm(kUnitTolerance, across.data(), across.data());
  Vec3 along = Cross(normal, across);
  hxVecNrm(kUnitTolerance, along.data(), along.data());
  along.CopyTo(inPlaneDir);

  // The circle x² + y² = 2xX + 2yY + Z - (X² + Y²) + ..., linear in X, Y and Z.
  const Vec3 planeOrigin = Vec3::From(origin);
  double matrix[9] = {};
  double rhs[3] = {};
  for (std::size_t i = 0; i < points.size(); i += 3) {
    const Vec3 offset = Vec3{points[i], points[i + 1], points[i + 2]} - planeOrigin;
    const double x = Dot(offset, along), y = Dot(offset, across);
    const double row[3] = {2 * x, 2 * y, 1.0};
    const double value = x * x + y * y;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) matrix[3 * r + c] += row[r] * row[c];
      rhs[r] += value * row[r];
    }
  }
  if (hxSolveLEqGauss(3, 1, matrix, rhs) != 0) return false;
  (planeOrigin + rhs[0] * along + rhs[1] * across).CopyTo(centre);
  radius = rhs[0] * rhs[0] + rhs[2] + rhs[1] * rhs[1];
  if (radius < 0.0) return false;
  radius = std::sqrt(radius);
  return true;
}

bool RvMakeTrace::GetPointsArrayInSection(const double* sectionPoint, tbx::TbmTriangleSet* /*mesh*/, int intervals,
                                          int extra, const PassedPoints& arm0, const PassedPoints& arm1,
                                          std::deque<double>& points, bool& complete) {
  if (intervals < 1 || extra < 0) return false;
  const double armLengths[2] = {arm0.CalcTotalLength(sectionPoint), arm1.CalcTotalLength(sectionPoint)};
  return GetPointsArrayInSection(sectionPoint, intervals, extra, arm0, arm1, armLengths, points, complete);
}

bool RvMakeTrace::GetPointsArrayInSection(const double* sectionPoint, int intervals, int extra,
                                          const PassedPoints& arm0, const PassedPoints& arm1, const double* armLengths,
                                          std::deque<double>& points, bool& complete) {
  if (intervals < 1 || extra < 0) return false;
  complete = true;
  const double length0 = armLengths[0], length1 = armLengths[1];
  const double total = length0 + length1;
  if (!(total >= 1e-12)) return false;
  const double step = total / intervals;
  const double lastOnArm0 = length0 / step;
  if (!(lastOnArm0 >= 0.0 && lastOnArm0 < intervals)) return false;
  const int i0 = static_cast<int>(lastOnArm0);

  // Arm 0, from the sample nearest to the section point outwards; the array runs from arm 0's far end.
  int next = i0;
  int prepended = 0;
  const bool arm0Done = SampleAlong(
      sectionPoint, arm0,
      [&](double& distance) {
        if (next < -extra) return false;
        distance = length0 - next * step;
        --next;
        return true;
      },
      [&](const Vec3& point) {
        Prepend(points, point);
        ++prepended;
      });
  if (!arm0Done) {
    if (extra == 0 && prepended == i0 && arm0.IsSetTerminalPoint()) {
      Vec3 terminal = arm0.terminalPoint();
      Prepend(points, terminal);
    } else {
      complete = false;
      return true;
    }
  }

  // Arm 1, outwards from the section point.
  next = i0 + 1;
  const bool arm1Done = SampleAlong(
      sectionPoint, arm1,
      [&](double& distance) {
        if (next > intervals + extra) return false;
        distance = next * step - length0;
        ++next;
        return true;
      },
      [&](const Vec3& point) { Append(points, point); });
  if (!arm1Done) {
    if (extra == 0 && points.size() == 3 * static_cast<std::size_t>(intervals) && arm1.IsSetTerminalPoint()) {
      Vec3 terminal = arm1.terminalPoint();
      Append(points, terminal);
    } else {
      complete = false;
    }
  }
  return true;
}
