// Whether a scan has points where a hole was filled. A hole that the scan shows too is a true opening of the object.

#include <algorithm>
#include <bit>
#include <unordered_set>

#include "foundation/TbmPointCloud.h"
#include "mh_polygon/edit/HoleFilling.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

/// Search radii, in units of a length of the triangle. A close one stops just short of the neighbouring vertex.
constexpr double kWideReach = 1.5;
constexpr double kCloseReach = 0.95;
constexpr double kCentralReach = 0.5;
/// Where a triangle has this many points, the scan is finer than the mesh.
constexpr std::size_t kDenseCount = 3;

std::size_t st_CountPointsNear(const tbx::TbmPointCloud& cloud, const Vec3& centre, double radius) {
  float point[3];
  centre.CopyTo(point);
  std::vector<std::size_t> found;
  return kLog.Assert(cloud.GetNeighboringPoint(point, static_cast<float>(radius), found)) ? found.size() : 0;
}

/// `reach` is a share of the distance from the centroid to the nearest corner.
bool st_HasCloudPointsNearTriangle(const MhwTriangleP& triangle, const tbx::TbmPointCloud& cloud, std::size_t count,
                                   double reach = kCloseReach) {
  const Vec3 centre = triangle.centre();
  const auto [a, b, c] = triangle.points();
  const double nearest = std::min({Distance(centre, a), Distance(centre, b), Distance(centre, c)});
  return st_CountPointsNear(cloud, centre, reach * nearest) >= count;
}

/// Empty unless the edge has two triangles, and one of them is no part of the patch.
MhwTriangleP st_TriangleOutside(const MhwEdgeP& edge, const std::set<MhwTriangleP>& patch) {
  if (!edge.IsInnerNormal()) return {};
  for (const MhwTriangleP triangle : edge.triangles()) {
    if (!patch.contains(triangle)) return triangle;
  }
  return {};
}

/// For a triangle with one new corner. Beside a finely scanned surface, a point near that corner proves nothing.
bool st_IsTipBacked(const MhwTriangleP& triangle, int tip, const std::set<MhwTriangleP>& patch,
                    const tbx::TbmPointCloud& cloud) {
  const std::array<MhwEdgeP, 3> sides = triangle.edges();
  const MhwEdgeP& base = sides[(tip + 1) % 3];
  const MhwTriangleP outside = st_TriangleOutside(base, patch);
  if (outside && st_CountPointsNear(cloud, outside.centre(), kCentralReach * base.length()) >= kDenseCount)
    return false;
  const double length = outside ? base.length() : std::min(sides[tip].length(), sides[(tip + 2) % 3].length());
  return st_CountPointsNear(cloud, triangle.points()[tip], kCloseReach * length) > 0;
}

/// For a triangle with no new corner: it may well have no point of its own, unless the scan is fine around it.
bool st_IsScanCoarseAround(const MhwTriangleP& triangle, const std::set<MhwTriangleP>& patch,
                           const tbx::TbmPointCloud& cloud) {
  const auto isDense = [&](const MhwTriangleP& other) {
    return st_HasCloudPointsNearTriangle(other, cloud, kDenseCount);
  };
  bool isSurroundedByPatch = true;
  for (const MhwEdgeP& side : triangle.edges()) {
    const MhwTriangleP outside = st_TriangleOutside(side, patch);
    if (outside && isDense(outside)) return false;
    isSurroundedByPatch &= side.IsInnerNormal() && !outside;
  }
  if (!isSurroundedByPatch) return true;
  for (const MhwVertexP& corner : triangle.vertices()) {
    for (const MhwTriangleP other : corner.triangles()) {
      if (patch.contains(other) && isDense(other)) return false;
    }
  }
  return true;
}

/// @param rimCorners bit i is set when corner i lies on the rim of the hole.
bool st_IsFillTriangleBackedByPointCloud(const MhwTriangleP& triangle, unsigned rimCorners,
                                         const std::set<MhwTriangleP>& patch, const tbx::TbmPointCloud& cloud) {
  const int rimCount = std::popcount(rimCorners);
  if (rimCount == 3) return st_IsScanCoarseAround(triangle, patch, cloud);
  if (rimCount == 2) return st_IsTipBacked(triangle, std::countr_one(rimCorners), patch, cloud);

  double shortest = DBL_MAX;
  for (int side = 0; side < 3; ++side) {
    const bool facesRimCorner = rimCorners >> (side + 2) % 3 & 1;
    if (!facesRimCorner) shortest = std::min(shortest, triangle.edges()[side].length());
  }
  const double radius = shortest * (rimCount == 0 ? kWideReach : kCloseReach);
  return std::ranges::all_of(triangle.points(),
                             [&](const Vec3& corner) { return st_CountPointsNear(cloud, corner, radius) > 0; });
}

}  // namespace

bool st_IsHolePatchCoveredByPointCloud(const tbx::TbmPointCloud* cloud, const std::vector<MhwVertexP>& newVertices,
                                       const std::set<MhwTriangleP>& patch) {
  if (!kLog.Assert(cloud != nullptr)) return false;
  const std::unordered_set<MhwVertexP> inner(newVertices.begin(), newVertices.end());
  double totalArea = 0.0, backedArea = 0.0;
  for (const MhwTriangleP& triangle : patch) {
    if (!kLog.Assert(triangle.IsValid())) return false;
    unsigned rimCorners = 0;
    for (int i = 0; i < 3; ++i) rimCorners |= inner.contains(triangle.vertices()[i]) ? 0u : 1u << i;

    totalArea += triangle.area();
    if (st_IsFillTriangleBackedByPointCloud(triangle, rimCorners, patch, *cloud) ||
        st_HasCloudPointsNearTriangle(triangle, *cloud, 1, kCentralReach)) {
      backedArea += triangle.area();
    }
  }
  return backedArea >= totalArea / 2;
}
