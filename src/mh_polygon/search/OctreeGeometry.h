#pragma once

// What the stages of the octree share.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_polygon/search/OctreeWalks.h"
#include "mh_util/MhReport.h"

namespace mhns::octree {

inline constexpr LogSource kLog("mh_polygon/MhOctree");

/// The radius of the sphere round a cube, in half-widths.
inline constexpr double kSphereRadius = 1.73205081;

/// The axis of the component of largest magnitude; the lowest of equals.
inline int LargestAxis(const Vec3& v) {
  const int larger = std::abs(v.y) > std::abs(v.x) ? 1 : 0;
  return std::abs(v.z) > std::abs(v[larger]) ? 2 : larger;
}

inline double MaxNorm(const Vec3& v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); }

/// Of a direction and its opposite, the one whose largest component is positive.
inline Vec3 WithoutSign(const Vec3& v) { return v[LargestAxis(v)] < 0 ? -v : v; }

/// How far beyond its box a node reaches. Far from the origin it grows, or rounding would open slits between nodes.
inline double SlackOf(const NodeBase& node) {
  constexpr double kRounding = 32 * std::numeric_limits<double>::epsilon();
  return std::max(kZeroLengthAsFloat, kRounding * (MaxNorm(node.centre()) + node.halfWidth()));
}

/// The corners, in turn, of a cube's section through its centre, relative to that centre.
inline std::array<Vec3, 4> SectionCorners(int axis, double halfWidth) {
  Vec3 first{}, second{};
  first[NextAxis(axis)] = second[PreviousAxis(axis)] = halfWidth;
  return {first + second, second - first, -first - second, first - second};
}

inline std::optional<Vec3> NormalOf(const MhwTriangleP& triangle) {
  const Vec3 normal = triangle.normal();
  return normal == Vec3{} ? std::nullopt : std::optional(normal);
}

/// Whether a line passes through the triangle or touches its border.
inline bool IsHitByLine(const MhwTriangleP& triangle, const Vec3& point, const Vec3& direction) {
  const Vec3 moment = Cross(point, direction);
  const double line[6] = {direction.x, direction.y, direction.z, moment.x, moment.y, moment.z};
  Vec3 crossing;
  const MhwTriangleP::PENETRATE_TYPE hit = triangle.IsPenetrated(line, crossing.data());
  return hit == MhwTriangleP::PENETRATE_ON_EDGE || hit == MhwTriangleP::PENETRATE_THROUGH;
}

/// The points with normal . (x - c) = offset, where c is the centre of a node.
struct Plane {
  Vec3 normal;
  double offset;

  double HeightOf(const Vec3& fromCentre) const { return Dot(normal, fromCentre) - offset; }
  Plane Reversed() const { return {-normal, -offset}; }
  bool Matches(const Plane& other, double cosTol, double distTol) const {
    return Dot(normal, other.normal) >= cosTol && std::abs(offset - other.offset) <= distTol;
  }
};

/// The triangles of a leaf that lie in the plane of the first of them.
struct PlaneGroup : Plane {
  std::vector<MhwTriangleP> triangles;
};

enum class Opposites { kMerged, kBySign };

/// Triangles without a normal join no group.
/// @param opposites whether a triangle is also tried turned over, or is turned to WithoutSign once and for all.
std::vector<PlaneGroup> GroupByPlane(const Node& leaf, double cosTol, double distTol, Opposites opposites);

/// A point of the line that two planes share, relative to the node's centre; none for parallel planes.
std::optional<Vec3> st_GetPlanePlaneIntersectionPoint(const Plane& first, const Plane& second);

/// Its pin edges pass to the heir, which may be kNoLoop.
void RemoveLoop(MhOctree::CutLoopInfo& record, int loop, int heir);

/// Drops the loops of only two pin edges, and finds a point for each of the others.
void st_PlaceCutLoopVertices(MhOctree::CutLoopInfo& record, const Node& leaf,
                             const std::vector<MhOctree::PinEdge>& pinEdges, double cosTol, double distTol);

}  // namespace mhns::octree
