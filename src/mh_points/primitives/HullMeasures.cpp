#include <functional>
#include <optional>

#include "mh_points/MhConvexHull.h"
#include "mh_points/primitives/PlanarGeometry.h"

namespace mhns {

using namespace primitives;

namespace {

/// An edge shorter than this is not trusted to orient an outline.
constexpr float kShortestOutlineEdge = 1e-6f;
constexpr float kShortestSide = 1e-6f;

/// A rival rectangle is turned by a share of the angle of the best one's diagonal, within these limits (5 and 25
/// degrees): the more slender a hull, the more a small turn means.
constexpr float kRivalAngleShare = 0.6f;
constexpr float kLeastRivalAngle = 0.08726646f;
constexpr float kMostRivalAngle = 0.43633232f;

/// The rectangle round a hull that has a side on one of its edges; the smallest of all is among these.
struct st_Rectangle {
  Float3 along;
  Float3 across;
  Range rangeAlong;  ///< Measured from the hull's first corner.
  Range rangeAcross;

  float height() const { return rangeAcross.length(); }
  float area() const { return height() * rangeAlong.length(); }

  float sideRatio() const {
    const float longer = std::max(height(), rangeAlong.length());
    return longer > kShortestSide ? std::min(height(), rangeAlong.length()) / longer : 0.0f;
  }

  void CopyDirections(float directions[2][3]) const {
    std::ranges::copy(along.values, directions[0]);
    std::ranges::copy(across.values, directions[1]);
  }
};

/// One entry for each edge of a hull; empty for an edge that is too short.
using st_Rectangles = std::vector<std::optional<st_Rectangle>>;

template <class Real>
st_Rectangles st_CalcEdgeRectangles(const std::deque<Triple<Real>>& hull, const float normal[3], float shortestEdge) {
  std::vector<Float3> offsets;
  for (const Triple<Real>& corner : hull) offsets.push_back(Float3::From(corner - hull.front()));

  st_Rectangles rectangles(hull.size());
  for (std::size_t edge = 0; edge < hull.size(); ++edge) {
    Float3 along = Float3::From(hull[(edge + 1) % hull.size()] - hull[edge]);
    if (!g_MhVecUnt(along, shortestEdge)) continue;

    st_Rectangle& rectangle = rectangles[edge].emplace(st_Rectangle{along, Cross(Float3::From(normal), along)});
    for (const Float3& offset : offsets) {
      rectangle.rangeAlong.Add(Dot(rectangle.along, offset));
      rectangle.rangeAcross.Add(Dot(rectangle.across, offset));
    }
  }
  return rectangles;
}

/// The first rectangle with the least `measure`, or null.
const st_Rectangle* st_FindLeast(const st_Rectangles& rectangles, float (st_Rectangle::*measure)() const) {
  const st_Rectangle* best = nullptr;
  float least = kLargestFloat;
  for (const std::optional<st_Rectangle>& rectangle : rectangles) {
    if (rectangle && std::invoke(measure, *rectangle) < least) {
      best = &*rectangle;
      least = std::invoke(measure, *rectangle);
    }
  }
  return best;
}

const st_Rectangle* st_FindRival(const st_Rectangles& rectangles, const st_Rectangle& best, float areaFactor) {
  const float maxCosine =
      std::cos(std::clamp(kRivalAngleShare * std::atan(best.sideRatio()), kLeastRivalAngle, kMostRivalAngle));
  const std::size_t count = rectangles.size();
  const auto areaAt = [&](std::size_t edge) {
    return rectangles[edge % count] ? rectangles[edge % count]->area() : kLargestFloat;
  };

  const st_Rectangle* rival = nullptr;
  for (std::size_t edge = 0; edge < count; ++edge) {
    if (!rectangles[edge]) continue;
    const st_Rectangle& candidate = *rectangles[edge];
    const float area = candidate.area();
    const bool isSmall = area <= areaFactor * best.area() && (rival == nullptr || area < rival->area());
    const bool isLocalMinimum = area <= areaAt(edge + count - 1) && area <= areaAt(edge + 1);
    const bool isTurned = std::abs(Dot(candidate.along, best.along)) < maxCosine &&
                          std::abs(Dot(candidate.along, best.across)) < maxCosine;
    if (isSmall && isLocalMinimum && isTurned) rival = &candidate;
  }
  return rival;
}

}  // namespace

bool g_CreateRectangleFromPoints(const std::deque<Float3>& hull, const float normal[3], std::vector<Float3>& corners) {
  corners.clear();
  const st_Rectangles rectangles = st_CalcEdgeRectangles(hull, normal, kShortestOutlineEdge);
  const st_Rectangle* best = st_FindLeast(rectangles, &st_Rectangle::area);
  if (best == nullptr) return false;

  const auto cornerAt = [&](float s, float t) { return hull.front() + best->along * s + best->across * t; };
  const Range& s = best->rangeAlong;
  const Range& t = best->rangeAcross;
  corners = {cornerAt(s.min, t.min), cornerAt(s.max, t.min), cornerAt(s.max, t.max), cornerAt(s.min, t.max)};
  return true;
}

bool g_CalcMinAreaRectangleOfConvexHull(const std::deque<Float3>& hull, const float normal[3], float& area,
                                        float directions[2][3]) {
  area = kLargestFloat;
  const st_Rectangles rectangles = st_CalcEdgeRectangles(hull, normal, kZeroLength);
  const st_Rectangle* best = st_FindLeast(rectangles, &st_Rectangle::area);
  if (best == nullptr) return false;

  area = best->area();
  best->CopyDirections(directions);
  return true;
}

int g_CalcMinAreaRectangleOfConvexHull2(const std::deque<Float3>& hull, const float normal[3], float areaFactor,
                                        float areas[2], float directions[2][2][3]) {
  if (hull.size() < 3) return 0;
  areas[0] = areas[1] = kLargestFloat;

  const st_Rectangles rectangles = st_CalcEdgeRectangles(hull, normal, kZeroLength);
  const st_Rectangle* best = st_FindLeast(rectangles, &st_Rectangle::area);
  if (best == nullptr) return 0;
  areas[0] = best->area();
  best->CopyDirections(directions[0]);

  const st_Rectangle* rival = st_FindRival(rectangles, *best, areaFactor);
  if (rival == nullptr) return 1;
  areas[1] = rival->area();
  rival->CopyDirections(directions[1]);
  return 2;
}

bool g_CalcMinHeightOfConvexHull2(const std::deque<Double3>& hull, const float normal[3], float& height,
                                  float direction[3]) {
  height = kLargestFloat;
  const st_Rectangles rectangles = st_CalcEdgeRectangles(hull, normal, kZeroLength);
  const st_Rectangle* narrowest = st_FindLeast(rectangles, &st_Rectangle::height);
  if (narrowest == nullptr) return false;

  height = narrowest->height();
  std::ranges::copy(narrowest->across.values, direction);
  return true;
}

bool g_CalcMinHeightOfConvexHull(const std::deque<Double3>& hull, const float normal[3], float& height) {
  float direction[3];
  return g_CalcMinHeightOfConvexHull2(hull, normal, height, direction);
}

float g_CalcMaxDiagonalOfConvexHull(const std::deque<Double3>& hull) {
  float largestSquare = 0.0f;
  for (std::size_t i = 0; i < hull.size(); ++i) {
    for (std::size_t j = i + 1; j < hull.size(); ++j) {
      const Float3 diagonal = Float3::From(hull[j] - hull[i]);
      largestSquare = std::max(largestSquare, Dot(diagonal, diagonal));
    }
  }
  return std::sqrt(largestSquare);
}

}  // namespace mhns
