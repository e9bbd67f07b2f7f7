// The planar patch around a picked point, among several registered clouds.

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "mh_points/MhMultiPoint.h"
#include "mh_points/cloud/CloudUtil.h"
#include "mh_points/cloud/HullMarking.h"

using namespace mhns;
using namespace mhns::points;

namespace {

using Scene = MhMultiPointC::Scene;

/// The spot that decides which cloud is densest spans this many points of the picked cloud.
constexpr unsigned long kSpotSize = 30;
constexpr unsigned long kPointsForNormal = 50;
constexpr unsigned long kPointsForSpacing = 8;
constexpr std::size_t kMinPointsOfPlane = 3;

/// An origin on a plane, two axes in it, and its normal.
struct Frame {
  Vec3 origin, u, v, normal;

  Frame Transformed(const tbx::WMatrix4& matrix) const {
    return {matrix.TransformPoint(origin), matrix.TransformVector(u), matrix.TransformVector(v),
            matrix.TransformVector(normal)};
  }

  /// (s, t, height)
  Vec3 CoordinatesOf(const Triple& point) const {
    const Vec3 offset = point.ToVec3() - origin;
    return {Dot(offset, u), Dot(offset, v), Dot(offset, normal)};
  }
};

std::optional<tbx::WMatrix4> st_WorldToCloud(const Scene::value_type& entry) {
  tbx::WMatrix4 inverse;
  return entry.second.Inverse(inverse) ? std::optional(inverse) : std::nullopt;
}

/// The picked place as one cloud sees it.
struct Spot {
  const Scene::value_type* entry;
  Triple centre;
  std::vector<std::size_t> points{};

  const tbx::TbmPointCloud& cloud() const { return entry->first->GetPointCloud(); }
  float DistanceSqTo(std::size_t point) const { return g_MhVecDstSq(PointAt(cloud(), point), centre); }
};

std::optional<Spot> st_DensestSpot(const Scene& scene, Scene::const_iterator picked, std::size_t pointIndex) {
  Spot best{&*picked, {}};
  if (!kCloudLog.Assert(best.cloud().GetPoint(pointIndex, best.centre.data()))) return std::nullopt;
  // A point that is not finite has no neighbours to measure the spot by.
  if (!kCloudLog.Assert(best.cloud().GetNeighboringPoint(best.centre.data(), {kSpotSize, 3 * kSpotSize}, best.points) &&
                        !best.points.empty())) {
    return std::nullopt;
  }
  const float radius = std::sqrt(best.DistanceSqTo(best.points.back()));
  const Vec3 inWorld = picked->second.TransformPoint(best.centre.ToVec3());

  for (const Scene::value_type& entry : scene) {
    const auto toCloud = st_WorldToCloud(entry);
    if (&entry == &*picked || !toCloud) continue;
    Spot spot{&entry, Triple::From(toCloud->TransformPoint(inWorld))};
    if (!kCloudLog.Assert(spot.cloud().GetNeighboringPoint(spot.centre.data(), radius, spot.points)))
      return std::nullopt;
    if (spot.points.size() > best.points.size()) best = std::move(spot);
  }
  return best;
}

/// The plane of a spot, in the coordinates of its cloud.
std::optional<Frame> st_FitFrame(const Spot& spot, double tolerance) {
  if (spot.points.size() < kMinPointsOfPlane) return std::nullopt;
  Frame frame{spot.centre.ToVec3(), {}, {}, {}};
  const std::size_t nearest = std::ranges::min(spot.points, {}, [&](std::size_t i) { return spot.DistanceSqTo(i); });
  if (!spot.entry->first->EstimateNormalOfPoint(nearest, frame.normal.data(), kPointsForNormal)) return std::nullopt;

  Vec3 farthestAxis{};
  farthestAxis[std::ranges::min({0U, 1U, 2U}, {}, [&](unsigned axis) { return std::abs(frame.normal[axis]); })] = 1;
  frame.u = Normalized(Cross(frame.normal, farthestAxis));
  frame.v = Cross(frame.normal, frame.u);

  double heightSum = 0, count = 0;
  for (const std::size_t index : spot.points) {
    const double height = frame.CoordinatesOf(PointAt(spot.cloud(), index)).z;
    if (std::abs(height) > tolerance / 2) continue;
    heightSum += height;
    ++count;
  }
  if (count == 0) return std::nullopt;
  frame.origin += heightSum / count * frame.normal;
  return frame;
}

/// The (s, t) of the points of all clouds that lie on the plane near its origin; none if a query fails.
std::vector<Vec2> st_PointsOnPlane(const Scene& scene, const Frame& inWorld, double tolerance, float searchRadius) {
  std::vector<Vec2> onPlane;
  std::vector<std::size_t> near;
  for (const Scene::value_type& entry : scene) {
    const auto toCloud = st_WorldToCloud(entry);
    if (!toCloud) continue;
    const tbx::TbmPointCloud& cloud = entry.first->GetPointCloud();
    const Frame frame = inWorld.Transformed(*toCloud);
    if (!kCloudLog.Assert(cloud.GetNeighboringPoint(Triple::From(frame.origin).data(), searchRadius, near))) return {};
    for (const std::size_t index : near) {
      const auto [s, t, height] = RoundedToFloat(frame.CoordinatesOf(PointAt(cloud, index)));
      if (std::abs(height) <= tolerance) onPlane.push_back({s, t});
    }
  }
  return onPlane;
}

/// The side of a square about the origin that holds the few points nearest to it.
double st_CellSize(const tbx::TbmPointCloud& cloud, const Frame& frame) {
  std::vector<std::size_t> nearest;
  cloud.GetNeighboringPoint(Triple::From(frame.origin).data(), {kPointsForSpacing, kPointsForSpacing + 2}, nearest);
  double halfSide = 0;
  for (const std::size_t index : nearest) {
    const Vec3 position = frame.CoordinatesOf(PointAt(cloud, index));
    halfSide = std::max({halfSide, std::abs(position.x), std::abs(position.y)});
  }
  return 2 * halfSide;
}

/// The points of the grid cells that connect to the cell of the origin. Cells of a single point connect nothing, so
/// stray points do not bridge the gap to another patch of the same plane.
std::vector<HullRecord> st_PatchAtOrigin(const std::vector<Vec2>& points, double cellSize) {
  Box3 box;
  for (const Vec2& point : points) box.Add({point.x, point.y, 0});
  if (box.extent().x == 0 || box.extent().y == 0) return {};

  // Cell indices are whole numbers kept as doubles, which no extent can overflow.
  using Cell = std::array<double, 2>;
  const auto indexOn = [&](std::size_t axis, const Vec2& point) {
    const double last = std::ceil(box.extent()[axis] / cellSize) - 1;
    return std::clamp(std::floor((point[axis] - box.min[axis]) / cellSize), 0.0, last);
  };
  const auto cellOf = [&](const Vec2& point) { return Cell{indexOn(0, point), indexOn(1, point)}; };
  std::map<Cell, std::vector<Vec2>> unreached;
  for (const Vec2& point : points) unreached[cellOf(point)].push_back(point);

  std::vector<HullRecord> patch;
  for (std::vector<Cell> front = {cellOf({0, 0})}; !front.empty();) {
    const auto [i, j] = front.back();
    front.pop_back();
    const auto cell = unreached.extract({i, j});
    if (!cell || cell.mapped().size() < 2) continue;
    for (const Vec2& point : cell.mapped()) patch.push_back({point.x, point.y, patch.size()});
    front.insert(front.end(), {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}});
  }
  return patch;
}

}  // namespace

bool MhMultiPointC::CalculatePlane(const Scene& clouds, Scene::const_iterator picked, std::size_t pointIndex,
                                   PLANE& plane, double tolerance, float searchRadius) {
  if (picked == clouds.end() || tolerance < 0) return false;

  const std::optional<Spot> spot = st_DensestSpot(clouds, picked, pointIndex);
  const std::optional<Frame> local = spot ? st_FitFrame(*spot, tolerance) : std::nullopt;
  if (!local) return false;
  const Frame world = local->Transformed(spot->entry->second);

  const double cellSize = st_CellSize(spot->cloud(), *local);
  if (cellSize < kTiny) return false;
  std::vector<HullRecord> patch = st_PatchAtOrigin(st_PointsOnPlane(clouds, world, tolerance, searchRadius), cellSize);
  std::deque<std::size_t> outline;
  if (patch.size() < kMinPointsOfPlane || !st_MarkConvexHull(patch, &outline)) return false;

  world.u.CopyTo(plane.frame[0]);
  world.v.CopyTo(plane.frame[1]);
  world.normal.CopyTo(plane.frame[2]);
  world.origin.CopyTo(plane.origin);
  plane.boundary.clear();
  for (const std::size_t position : outline) plane.boundary.push_back({patch[position].x, patch[position].y});
  return true;
}
