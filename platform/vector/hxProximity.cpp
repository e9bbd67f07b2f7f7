#include <algorithm>
#include <cmath>
#include <limits>

#include "vector/hx.h"

namespace {

/// Below this sine of their angle, the cross product of two directions is rounding noise.
constexpr double kMinSine = 4.0 * std::numeric_limits<double>::epsilon();

/// The parameter of the point of a segment that is nearest to `point`.
double st_SegmentParameter(double tolerance, const Vec3& point, const Vec3& start, const Vec3& end) {
  const Vec3 direction = end - start;
  const double squaredLength = Dot(direction, direction);
  const double along = Dot(point - start, direction);
  if (squaredLength <= tolerance * tolerance) return 2.0 * along > squaredLength ? 1.0 : 0.0;
  return std::clamp(along / squaredLength, 0.0, 1.0);
}

/// Gives the end points exactly, which `start + (end - start)` would not.
Vec3 st_PointOnSegment(const Vec3& start, const Vec3& end, double parameter) {
  return parameter == 1.0 ? end : start + (end - start) * parameter;
}

struct st_ParameterPair {
  double first = 0.0;
  double second = 0.0;
};

/// The parameters of the nearest points of two lines whose directions have the non-zero cross product `normal`.
st_ParameterPair st_NearestOnSkewLines(const Vec3& originOffset, const Vec3& direction1, const Vec3& direction2,
                                       const Vec3& normal) {
  const double squaredNormal = Dot(normal, normal);
  return {Dot(Cross(originOffset, direction2), normal) / squaredNormal,
          Dot(Cross(originOffset, direction1), normal) / squaredNormal};
}

}  // namespace

long hxVecPtL(double tolerance, Vec3In point, Vec3In origin, Vec3In direction, Vec3Out foot, double* distance) {
  Vec3 unit;
  if (hxVecUnt(tolerance, direction, unit) != 0) return 1;

  const Vec3 nearest = origin + unit * Dot(point - origin, unit);
  const double gap = Length(point - nearest);
  if (!std::isfinite(gap)) return 1;
  foot.Set(nearest);
  SetIfWanted(distance, gap);
  return 0;
}

long hxVecPointToLineSegment(double tolerance, Vec3In point, Vec3In start, Vec3In end, Vec3Out nearest,
                             double* distance, double* parameter) {
  if (!IsFinite(point) || !IsFinite(start) || !IsFinite(end)) return 1;

  const double along = st_SegmentParameter(tolerance, point, start, end);
  const Vec3 foot = st_PointOnSegment(start, end, along);
  nearest.Set(foot);
  SetIfWanted(distance, Length(point - foot));
  SetIfWanted(parameter, along);
  return 0;
}

long hxVecLineSegmentToLineSegment(double tolerance, Vec3In start1, Vec3In end1, Vec3In start2, Vec3In end2,
                                   double* parameter1, double* parameter2, Vec3Out nearest1, Vec3Out nearest2,
                                   double* distance) {
  if (!IsFinite(start1) || !IsFinite(end1) || !IsFinite(start2) || !IsFinite(end2)) return 1;

  st_ParameterPair best;
  double bestDistance = std::numeric_limits<double>::infinity();
  const auto consider = [&](const st_ParameterPair& pair) {
    const double gap =
        Length(st_PointOnSegment(start1, end1, pair.first) - st_PointOnSegment(start2, end2, pair.second));
    if (gap < bestDistance) {
      best = pair;
      bestDistance = gap;
    }
  };

  // The minimum lies inside both segments or at an end of one. Comparing all candidates needs no test for "nearly
  // parallel", where the inner one is unreliable.
  consider({0.0, st_SegmentParameter(tolerance, start1, start2, end2)});
  consider({1.0, st_SegmentParameter(tolerance, end1, start2, end2)});
  consider({st_SegmentParameter(tolerance, start2, start1, end1), 0.0});
  consider({st_SegmentParameter(tolerance, end2, start1, end1), 1.0});
  const Vec3 normal = Cross(end1 - start1, end2 - start2);
  if (Dot(normal, normal) > 0.0) {
    const st_ParameterPair inner = st_NearestOnSkewLines(start2 - start1, end1 - start1, end2 - start2, normal);
    if (inner.first > 0.0 && inner.first < 1.0 && inner.second > 0.0 && inner.second < 1.0) consider(inner);
  }

  SetIfWanted(parameter1, best.first);
  SetIfWanted(parameter2, best.second);
  nearest1.Set(st_PointOnSegment(start1, end1, best.first));
  nearest2.Set(st_PointOnSegment(start2, end2, best.second));
  SetIfWanted(distance, bestDistance);
  return 0;
}

long hxVecInfLineToInfLine(double tolerance, Vec3In origin1, Vec3In direction1, Vec3In origin2, Vec3In direction2,
                           double* parameter1, double* parameter2, Vec3Out nearest1, Vec3Out nearest2,
                           double* distance) {
  if (!IsFinite(origin1) || !IsFinite(origin2)) return 1;
  if (hxVecUnt(tolerance, direction1, nullptr) != 0 || hxVecUnt(tolerance, direction2, nullptr) != 0) return 1;

  const Vec3 normal = Cross(direction1, direction2);
  if (Length(normal) <= std::max(tolerance, kMinSine) * Length(direction1) * Length(direction2)) return 2;

  const st_ParameterPair pair = st_NearestOnSkewLines(origin2 - origin1, direction1, direction2, normal);
  const Vec3 point1 = origin1 + direction1 * pair.first;
  const Vec3 point2 = origin2 + direction2 * pair.second;
  SetIfWanted(parameter1, pair.first);
  SetIfWanted(parameter2, pair.second);
  nearest1.Set(point1);
  nearest2.Set(point2);
  SetIfWanted(distance, Length(point2 - point1));
  return 0;
}

long hxBoxChk(double tolerance, const double a[6], const double b[6]) {
  if (a == nullptr || b == nullptr) return 0;
  for (int axis = 0; axis < 3; ++axis) {
    const bool overlaps = a[axis] <= b[axis + 3] + tolerance && b[axis] <= a[axis + 3] + tolerance;
    if (!overlaps) return 0;
  }
  return 1;
}

long hxBoxLinChk(double tolerance, const double box[6], Vec3In start, Vec3In end) {
  if (box == nullptr || !IsFinite(start) || !IsFinite(end)) return 0;

  // Clips the parameter range of the segment against the slab of each axis.
  double enter = 0.0;
  double leave = 1.0;
  for (int axis = 0; axis < 3; ++axis) {
    const double low = box[axis] - tolerance - start[axis];
    const double high = box[axis + 3] + tolerance - start[axis];
    const double step = end[axis] - start[axis];
    if (!(low <= high)) return 0;
    if (step == 0.0) {
      if (low > 0.0 || high < 0.0) return 0;
    } else {
      enter = std::max(enter, (step > 0.0 ? low : high) / step);
      leave = std::min(leave, (step > 0.0 ? high : low) / step);
    }
  }
  return enter <= leave ? 1 : 0;
}
