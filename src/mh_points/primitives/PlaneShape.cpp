#include <numeric>
#include <optional>

#include "mh_points/MhConvexHull.h"
#include "mh_points/MhPrimitiveShape.h"
#include "mh_points/primitives/PlanarGeometry.h"

namespace mhns {

using namespace primitives;

namespace {

/// The normals of one surface are at most about 18 degrees apart.
constexpr double kMinNormalCosine = 0.95;
/// A plane with no more than this share of the largest area widens a merged outline, but does not move it.
constexpr float kMinorAreaShare = 0.5f;

using st_Outline = std::vector<Float3>;

float st_CalcPolygonArea(const st_Outline& outline) {
  float doubleArea = 0.0f;
  for (std::size_t i = 1; i + 1 < outline.size(); ++i) {
    doubleArea += g_MhVecAbs(Cross(outline[i] - outline[0], outline[i + 1] - outline[0]));
  }
  return 0.5f * doubleArea;
}

/// The mean of the corners.
Float3 st_CalcCentroid(const st_Outline& outline) {
  if (outline.empty()) return {};
  return std::accumulate(outline.begin(), outline.end(), Float3{}) / static_cast<float>(outline.size());
}

bool st_LiesNear(const st_Outline& outline, const PlaneRecord& plane, float distance) {
  return std::ranges::all_of(outline, [&](const Float3& corner) {
    return std::abs(Dot(corner - plane.outline.front(), plane.normal)) <= distance;
  });
}

Range st_RangeAlong(const Float3& axis, const st_Outline& outline) {
  Range range;
  for (const Float3& corner : outline) range.Add(Dot(axis, corner));
  return range;
}

/// Whether `test` holds for one of the directions across the edges of a plane. A rectangle has just two.
template <class Test>
bool st_AnyAxisAcrossEdges(const PlaneRecord& plane, bool rectangles, Test test) {
  const st_Outline& outline = plane.outline;
  const std::size_t edgeCount = rectangles ? std::min<std::size_t>(2, outline.size()) : outline.size();
  for (std::size_t edge = 0; edge < edgeCount; ++edge) {
    Float3 axis = Cross(outline[(edge + 1) % outline.size()] - outline[edge], plane.normal);
    if (g_MhVecUnt(axis, kZeroLength) && test(axis)) return true;
  }
  return false;
}

/// Whether the first corner of `outline` is off one end of `range`, and no other corner gets past that end.
bool st_StaysOutside(const st_Outline& outline, const Float3& axis, const Range& range) {
  const float first = Dot(axis, outline.front());
  if (first > range.max) return st_RangeAlong(axis, outline).min >= range.max;
  return first < range.min && st_RangeAlong(axis, outline).max <= range.min;
}

bool st_OutlinesOverlap(const PlaneRecord& a, const PlaneRecord& b, bool rectangles) {
  const bool aHasMoreCorners = a.outline.size() > b.outline.size();
  const st_Outline& detailed = aHasMoreCorners ? a.outline : b.outline;
  const st_Outline& simple = aHasMoreCorners ? b.outline : a.outline;
  const auto separates = [&](const Float3& axis) {
    return st_StaysOutside(detailed, axis, st_RangeAlong(axis, simple));
  };
  return !st_AnyAxisAcrossEdges(a, rectangles, separates) && !st_AnyAxisAcrossEdges(b, rectangles, separates);
}

bool st_Contains(const PlaneRecord& outer, const PlaneRecord& inner, float tolerance, bool rectangles) {
  if (outer.outline.empty() || !st_LiesNear(inner.outline, outer, tolerance)) return false;
  return !st_AnyAxisAcrossEdges(outer, rectangles, [&](const Float3& axis) {
    const Range room = st_RangeAlong(axis, outer.outline);
    const Range needed = st_RangeAlong(axis, inner.outline);
    return needed.min < room.min || needed.max > room.max;
  });
}

struct st_Placement {
  Float3 centre;
  Float3 normal;
};

/// The mean, by area, of the planes that are larger than `minArea`. It faces the way of the first plane.
std::optional<st_Placement> st_CalcMeanPlacement(const std::vector<const PlaneRecord*>& planes, float minArea) {
  st_Placement sum;
  float totalArea = 0.0f;
  for (const PlaneRecord* plane : planes) {
    const float area = st_CalcPolygonArea(plane->outline);
    if (!(area > minArea)) continue;
    totalArea += area;
    sum.normal += plane->normal * (Dot(sum.normal, plane->normal) < 0 ? -area : area);
    sum.centre += st_CalcCentroid(plane->outline) * area;
  }
  if (totalArea < kZeroLength || !g_MhVecUnt(sum.normal, kZeroLength)) return std::nullopt;
  return st_Placement{sum.centre / totalArea, Dot(planes.front()->normal, sum.normal) < 0 ? -sum.normal : sum.normal};
}

}  // namespace

std::optional<std::vector<Float3>> primitives::CalcOutline(const Float3& origin, const Float3& normal,
                                                           const std::vector<Float3>& points, bool rectangle) {
  std::deque<Float3> hull;
  if (!g_ConstructConvexHull(origin.data(), normal.data(), points, hull)) return std::nullopt;

  st_Outline outline(hull.begin(), hull.end());
  if (rectangle && !g_CreateRectangleFromPoints(hull, normal.data(), outline)) return std::nullopt;
  return outline;
}

bool g_IsSamePlane(const PlaneRecord& a, const PlaneRecord& b, float tolerance, bool rectangles) {
  if (a.outline.size() < 3 || b.outline.size() < 3 || Dot(a.normal, b.normal) < kMinNormalCosine) return false;
  if (!st_LiesNear(a.outline, b, 2 * tolerance) && !st_LiesNear(b.outline, a, 2 * tolerance)) return false;
  return st_OutlinesOverlap(a, b, rectangles);
}

void g_MergePlane(PlaneRecord& plane, const std::vector<PlaneRecord>& others, bool rectangles) {
  std::vector<const PlaneRecord*> planes = {&plane};
  for (const PlaneRecord& other : others) planes.push_back(&other);

  float largestArea = 0.0f;
  std::vector<Float3> corners;
  for (const PlaneRecord* each : planes) {
    largestArea = std::max(largestArea, st_CalcPolygonArea(each->outline));
    corners.insert(corners.end(), each->outline.begin(), each->outline.end());
  }
  if (largestArea <= 0.0f) {
    kUtilityLog.Failed(nullptr);
    return;
  }

  const std::optional<st_Placement> mean = st_CalcMeanPlacement(planes, kMinorAreaShare * largestArea);
  if (!mean) return;
  if (std::optional<st_Outline> outline = CalcOutline(mean->centre, mean->normal, corners, rectangles)) {
    plane = {mean->normal, std::move(*outline)};
  } else {
    kUtilityLog.Failed(nullptr);
  }
}

void g_MergePlaneAll(std::vector<PlaneRecord>& planes, float tolerance, bool rectangles) {
  // A plane is erased at once, so that it cannot in turn swallow the one that made it redundant.
  for (auto inner = planes.begin(); inner != planes.end();) {
    const bool isCovered = std::ranges::any_of(planes, [&](const PlaneRecord& outer) {
      return &outer != &*inner && st_Contains(outer, *inner, tolerance, rectangles);
    });
    inner = isCovered ? planes.erase(inner) : inner + 1;
  }
}

}  // namespace mhns
