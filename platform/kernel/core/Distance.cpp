#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "kernel/PlainGeometry.h"
#include "vector/hx.h"

namespace {

using st_Triangle = std::array<Vec3, 3>;

/// A point of a triangle, at corner 0 + s * (corner 1 - corner 0) + t * (corner 2 - corner 0).
struct st_TrianglePoint {
  Vec3 point{};
  double s = 0.0;
  double t = 0.0;
  double distance = std::numeric_limits<double>::infinity();
};

std::optional<st_Triangle> st_ReadTriangle(PointsIn corners) {
  if (corners.IsNull() || !IsFinite(corners[0]) || !IsFinite(corners[1]) || !IsFinite(corners[2])) return std::nullopt;
  return st_Triangle{corners[0], corners[1], corners[2]};
}

st_TrianglePoint st_NearestOnTriangle(const st_Triangle& triangle, const Vec3& point) {
  const Vec3 side1 = triangle[1] - triangle[0];
  const Vec3 side2 = triangle[2] - triangle[0];
  const Vec3 normal = Cross(side1, side2);
  const double squaredNormal = Dot(normal, normal);

  // The sides are tried even when the point lies over the face: in a sliver the face's parameters are unreliable.
  st_TrianglePoint best;
  if (squaredNormal > 0.0) {
    const double s = Dot(Cross(point - triangle[0], side2), normal) / squaredNormal;
    const double t = Dot(Cross(side1, point - triangle[0]), normal) / squaredNormal;
    if (s >= 0.0 && t >= 0.0 && s + t <= 1.0) {
      const Vec3 foot = triangle[0] + side1 * s + side2 * t;
      best = {foot, s, t, Length(point - foot)};
    }
  }
  for (int side = 0; side < 3; ++side) {
    st_TrianglePoint onSide;
    double along = 0.0;
    hxVecPointToLineSegment(0.0, point, triangle[side], triangle[(side + 1) % 3], onSide.point, &onSide.distance,
                            &along);
    const std::array<double, 3> sOnSide = {along, 1.0 - along, 0.0};
    const std::array<double, 3> tOnSide = {0.0, along, 1.0 - along};
    onSide.s = sOnSide[side];
    onSide.t = tOnSide[side];
    if (onSide.distance < best.distance) best = onSide;
  }
  return best;
}

}  // namespace

long gm_CalcDistFromPointToLine2(double tolerance, Vec3In start, Vec3In end, Vec3In point, double* parameter,
                                 Vec3Out nearest, long* position, double* distance) {
  double along = 0.0;
  if (hxVecPointToLineSegment(tolerance, point, start, end, nearest, distance, &along) != 0) return 1;
  SetIfWanted(parameter, along);
  SetIfWanted(position, along == 0.0 ? kAtSegmentStart : along == 1.0 ? kAtSegmentEnd : kInsideSegment);
  return 0;
}

long gm_CalcDistBetweenTwoSegments(double tolerance, Vec3In start1, Vec3In end1, Vec3In start2, Vec3In end2,
                                   double* parameter1, double* parameter2, Vec3Out nearest1, Vec3Out nearest2,
                                   double* distance) {
  return hxVecLineSegmentToLineSegment(tolerance, start1, end1, start2, end2, parameter1, parameter2, nearest1,
                                       nearest2, distance);
}

long gm_CalcDistAndIntBetweenTwoSegm(const double* tolerances, double tolerance, Vec3In start1, Vec3In end1,
                                     Vec3In start2, Vec3In end2, int* intersects, double* parameter1,
                                     double* parameter2, Vec3Out nearest1, Vec3Out nearest2, double* distance) {
  double gap = 0.0;
  if (tolerances == nullptr || gm_CalcDistBetweenTwoSegments(tolerance, start1, end1, start2, end2, parameter1,
                                                             parameter2, nearest1, nearest2, &gap) != 0) {
    return 1;
  }
  SetIfWanted(intersects, gap <= tolerances[0] ? 1 : 0);
  SetIfWanted(distance, gap);
  return 0;
}

long gm_CalcDistBetweenTwoInfLines(double tolerance, Vec3In origin1, Vec3In direction1, Vec3In origin2,
                                   Vec3In direction2, int* parallel, double* parameter1, double* parameter2,
                                   Vec3Out nearest1, Vec3Out nearest2, double* distance) {
  if (!IsFinite(origin1) || !IsFinite(direction1) || !IsFinite(origin2) || !IsFinite(direction2)) return 1;

  const bool isParallel = hxVecInfLineToInfLine(tolerance, origin1, direction1, origin2, direction2, parameter1,
                                                parameter2, nearest1, nearest2, distance) != 0;
  SetIfWanted(parallel, isParallel ? 1 : 0);
  if (!isParallel) return 0;

  const bool hasDirection2 = hxVecUnt(tolerance, direction2, nullptr) == 0;
  const double along = hasDirection2 ? Dot(origin1 - origin2, direction2) / Dot(direction2, direction2) : 0.0;
  const Vec3 foot = origin2 + direction2 * along;
  SetIfWanted(parameter1, 0.0);
  SetIfWanted(parameter2, along);
  nearest1.Set(origin1);
  nearest2.Set(foot);
  SetIfWanted(distance, Length(foot - origin1));
  return 0;
}

long gr_CalcDistInfLineToSegment(double tolerance, Vec3In origin, Vec3In direction, Vec3In start, Vec3In end,
                                 double* lineParameter, double* segmentParameter, Vec3Out nearestOnLine,
                                 Vec3Out nearestOnSegment, double* distance) {
  Vec3 unit;
  if (hxVecUnt(tolerance, direction, unit) != 0) return 1;

  // Seen along itself the line is a point, whose distance to the segment is the one wanted.
  const Vec3 startOffset = Rejected(start - origin, unit);
  const Vec3 endOffset = Rejected(end - origin, unit);
  double along = 0.0;
  if (hxVecPointToLineSegment(0.0, Vec3{}, startOffset, endOffset, nullptr, nullptr, &along) != 0) return 1;
  if (Length(endOffset - startOffset) <= tolerance) along = 0.0;

  const Vec3 onSegment = start + (end - start) * along;
  const double reach = Dot(onSegment - origin, direction) / Dot(direction, direction);
  const Vec3 onLine = origin + direction * reach;
  SetIfWanted(lineParameter, reach);
  SetIfWanted(segmentParameter, along);
  nearestOnLine.Set(onLine);
  nearestOnSegment.Set(onSegment);
  SetIfWanted(distance, Length(onSegment - onLine));
  return 0;
}

long gm_CalcDistBetweenTriangleAndPoint(const double* /*tolerances*/, PointsIn corners, const double* cornerParameters,
                                        Vec3In point, Vec3Out nearest, double parameters[2], double* distance) {
  const std::optional<st_Triangle> triangle = st_ReadTriangle(corners);
  if (!triangle || !IsFinite(point)) return 1;

  const st_TrianglePoint found = st_NearestOnTriangle(*triangle, point);
  nearest.Set(found.point);
  SetIfWanted(distance, found.distance);
  if (parameters == nullptr) return 0;

  static constexpr double kDefaultPairs[6] = {0.0, 0.0, 1.0, 0.0, 0.0, 1.0};
  const double* pairs = cornerParameters != nullptr ? cornerParameters : kDefaultPairs;
  for (int k = 0; k < 2; ++k) {
    parameters[k] = pairs[k] + found.s * (pairs[2 + k] - pairs[k]) + found.t * (pairs[4 + k] - pairs[k]);
  }
  return 0;
}

long gm_CalcDistBetweenTriangleAndLine(double tolerance, PointsIn corners, Vec3In linePoint1, Vec3In linePoint2,
                                       double* distance) {
  std::optional<st_Triangle> triangle = st_ReadTriangle(corners);
  if (!triangle || !IsFinite(linePoint1) || !IsFinite(linePoint2)) return 1;

  // Coincident points leave the direction zero, so that nothing is projected away.
  const Vec3 direction = Normalized(linePoint2 - linePoint1, tolerance);
  for (Vec3& corner : *triangle) corner = Rejected(corner - linePoint1, direction);
  SetIfWanted(distance, st_NearestOnTriangle(*triangle, Vec3{}).distance);
  return 0;
}

long gm_CalcDistPointBox(Vec3In point, const double box[6], double* distance, Vec3Out nearest) {
  if (box == nullptr || !IsFinite(point)) return 1;

  Vec3 clamped;
  for (int axis = 0; axis < 3; ++axis) {
    if (!(box[axis] <= box[axis + 3])) return 1;
    clamped[axis] = std::clamp(point[axis], box[axis], box[axis + 3]);
  }
  nearest.Set(clamped);
  SetIfWanted(distance, Length(point - clamped));
  return 0;
}
