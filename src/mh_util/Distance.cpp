#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "mh_util/MhDistance.h"
#include "mh_util/MhVector.h"
#include "mh_util/Module.h"
#include "vector/hx.h"

namespace mhns {
namespace {

constexpr double kMinSquaredLength = 1e-9f;
/// A parameter this near to the range of a segment is not clamped.
constexpr double kLowestParameter = -1e-9f;
constexpr double kHighestParameter = 1.000000001;
constexpr double kZeroLength = 1e-12;
constexpr float kZeroNormal = 1e-12f;

Vec3 st_NearestOnSegment(const Vec3& point, const Vec3& start, const Vec3& direction) {
  if (!(SquaredLength(direction) > kMinSquaredLength)) {
    return SquaredDistance(point, start + direction) < SquaredDistance(point, start) ? start + direction : start;
  }
  double along = Dot(direction, point - start) / SquaredLength(direction);
  if (along < kLowestParameter) along = 0.0;
  if (along > kHighestParameter) along = 1.0;
  return start + along * direction;
}

bool st_IsOnSegment(double parameter) { return parameter > kLowestParameter && parameter < kHighestParameter; }

bool st_LiesOverFace(const std::array<Float3, 3>& corners, const Float3& normal, const Float3& foot) {
  for (int i = 0; i < 3; ++i) {
    if (!(Dot(Cross(corners[(i + 1) % 3] - corners[i], foot - corners[i]), normal) >= 0)) return false;
  }
  return true;
}

/// Six times the signed volume. Taking differences first keeps it accurate far from the origin.
float st_CalcOrientation(const std::array<Float3, 4>& corners) {
  return Dot(corners[0] - corners[3], Cross(corners[1] - corners[3], corners[2] - corners[3]));
}

}  // namespace

double g_MhCalcDistanceBetweenPointAndSegment(Vec3In point, Vec3In start, Vec3In direction, Vec3Out nearest) {
  if (!AssertAllGiven({!point.IsNull(), !start.IsNull(), !direction.IsNull(), !nearest.IsNull()})) {
    return std::numeric_limits<double>::max();
  }
  const Vec3 foot = st_NearestOnSegment(point, start, direction);
  nearest.Set(foot);
  return Distance(foot, point);
}

double g_MhCalcDistanceBetweenTwoSegments(PointsIn segment1, PointsIn segment2, Vec3 nearest[2], bool* interior) {
  SetIfWanted(interior, false);
  if (!AssertAllGiven({!segment1.IsNull(), !segment2.IsNull(), nearest != nullptr})) {
    return std::numeric_limits<double>::max();
  }
  const Vec3 start1 = segment1[0];
  const Vec3 start2 = segment2[0];
  const Vec3 direction1 = segment1[1] - start1;
  const Vec3 direction2 = segment2[1] - start2;

  const Vec3 normal = Cross(direction1, direction2);
  if (SquaredLength(normal) > kMinSquaredLength) {
    const double along1 = -Dot(Cross(start1 - start2, direction2), normal) / SquaredLength(normal);
    const double along2 = -Dot(Cross(start1 - start2, direction1), normal) / SquaredLength(normal);
    if (st_IsOnSegment(along1) && st_IsOnSegment(along2)) {
      nearest[0] = start1 + along1 * direction1;
      nearest[1] = start2 + along2 * direction2;
      SetIfWanted(interior, true);
      return Distance(nearest[0], nearest[1]);
    }
  }

  const std::array<Vec3, 2> candidates[] = {{start1, st_NearestOnSegment(start1, start2, direction2)},
                                            {segment1[1], st_NearestOnSegment(segment1[1], start2, direction2)},
                                            {st_NearestOnSegment(start2, start1, direction1), start2},
                                            {st_NearestOnSegment(segment2[1], start1, direction1), segment2[1]}};
  const auto best = std::ranges::min(candidates, {}, [](const auto& pair) { return Distance(pair[0], pair[1]); });
  std::ranges::copy(best, nearest);
  return Distance(best[0], best[1]);
}

float g_MhCalcDistanceFromPointToTriangle(const float triangle[3][3], const float point[3], int* side) {
  SetIfWanted(side, -1);
  float distance = std::numeric_limits<float>::max();
  if (!AssertAllGiven({triangle != nullptr, point != nullptr})) return distance;

  const std::array corners = {Float3::From(triangle[0]), Float3::From(triangle[1]), Float3::From(triangle[2])};
  Float3 normal = Cross(corners[1] - corners[0], corners[2] - corners[0]);
  const bool hasNormal = g_MhVecUnt(normal, kZeroNormal);
  const float height = Dot(Float3::From(point) - corners[0], normal);
  if (hasNormal && st_LiesOverFace(corners, normal, Float3::From(point) - height * normal)) return height;

  const Vec3 query = Vec3::From(point);
  for (int i = 0; i < 3; ++i) {
    const Vec3 start = corners[i].ToVec3();
    const Vec3 foot = st_NearestOnSegment(query, start, corners[(i + 1) % 3].ToVec3() - start);
    const auto gap = static_cast<float>(Distance(query, foot));
    if (gap < distance) {
      distance = gap;
      SetIfWanted(side, i);
    }
  }
  return hasNormal && height <= 0 ? -distance : distance;
}

bool g_MhContainsPointInTetrahedron(const float point[3], const float corners[4][3]) {
  if (!AssertAllGiven({point != nullptr, corners != nullptr})) return false;

  const std::array tetrahedron = {Float3::From(corners[0]), Float3::From(corners[1]), Float3::From(corners[2]),
                                  Float3::From(corners[3])};
  const float whole = st_CalcOrientation(tetrahedron);
  if (whole == 0) return false;

  for (int replaced = 0; replaced < 4; ++replaced) {
    std::array part = tetrahedron;
    part[replaced] = Float3::From(point);
    const float orientation = st_CalcOrientation(part);
    if (!(whole > 0 ? orientation >= 0 : orientation <= 0)) return false;
  }
  return true;
}

bool g_CalcIntersectionSegmentOfPlaneAndTriangle(PointsIn plane, PointsIn triangle, double segment[2][3]) {
  if (!AssertAllGiven({!plane.IsNull(), !triangle.IsNull(), segment != nullptr})) return false;
  Vec3 normal;
  if (hxVecUnt(kZeroLength, Cross(plane[1] - plane[0], plane[2] - plane[0]), normal) != 0) return false;

  double heights[3];
  for (int i = 0; i < 3; ++i) heights[i] = Dot(triangle[i] - plane[0], normal);

  int count = 0;
  for (int i = 0; i < 3; ++i) {
    const int next = (i + 1) % 3;
    if (heights[i] == 0.0) {
      if (count == 2) return false;
      triangle[i].CopyTo(segment[count++]);
    } else if (heights[i] * heights[next] < 0.0) {
      if (!kUtilLog.Assert(count < 2)) return false;
      const double share = std::abs(heights[i]) / (std::abs(heights[i]) + std::abs(heights[next]));
      ((1.0 - share) * triangle[i] + share * triangle[next]).CopyTo(segment[count++]);
    }
  }
  return count == 2;
}

bool g_CalcIntersectionSegmentOfTwoTriangles(PointsIn triangle1, PointsIn triangle2, double segment[2][3]) {
  if (!AssertAllGiven({!triangle1.IsNull(), !triangle2.IsNull(), segment != nullptr})) return false;

  // Both cuts lie on the line that the two planes share.
  double cutOf2[2][3];
  double cutOf1[2][3];
  if (!g_CalcIntersectionSegmentOfPlaneAndTriangle(triangle1, triangle2, cutOf2) ||
      !g_CalcIntersectionSegmentOfPlaneAndTriangle(triangle2, triangle1, cutOf1)) {
    return false;
  }
  const Vec3 origin = Vec3::From(cutOf2[0]);
  Vec3 direction;
  if (hxVecUnt(kZeroLength, Vec3::From(cutOf2[1]) - origin, direction) != 0) return false;

  const auto along = [&](const double* point) { return Dot(Vec3::From(point) - origin, direction); };
  const double low = std::max(0.0, std::min(along(cutOf1[0]), along(cutOf1[1])));
  const double high = std::min(along(cutOf2[1]), std::max(along(cutOf1[0]), along(cutOf1[1])));
  if (!(low < high)) return false;

  (origin + low * direction).CopyTo(segment[0]);
  (origin + high * direction).CopyTo(segment[1]);
  return true;
}

}  // namespace mhns
