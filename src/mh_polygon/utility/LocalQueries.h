#pragma once

// Small steps that several of the mesh utilities share.

#include <cmath>
#include <set>

#include "mh_polygon/MhwPolygonPoint.h"
#include "mh_util/MhReport.h"
#include "vector/Vec3.h"

namespace mhns {

/// All the utilities appear in the log under one name.
inline constexpr LogSource kUtilityLog("mh_polygon/mh_polygon_utility");

inline double st_CalcSignedDistFromPlane(const Vec3& point, const Vec3& origin, const Vec3& unitNormal) {
  return Dot(point - origin, unitNormal);
}

/// Where an edge meets a plane that lies between its ends; its first end when the whole edge is in the plane.
inline MhwPolygonPoint st_CalcEdgePlaneCrossingPoint(const MhwEdgeP& edge, const Vec3& origin, const Vec3& unitNormal) {
  const auto [from, to] = edge.points();
  const double before = std::abs(st_CalcSignedDistFromPlane(from, origin, unitNormal));
  const double after = std::abs(st_CalcSignedDistFromPlane(to, origin, unitNormal));
  const double ratio = before > 0.0 ? before / (before + after) : 0.0;
  return {edge, ratio, 0.0, (1.0 - ratio) * from + ratio * to};
}

/// Turns round a vertex, from `startEdge` across triangles of the region, to the edge where they end.
/// @return 0; 1 when there is no such triangle, the turn never ends, or it ends on no candidate; 99 after an exception.
long st_GetConnectedEdgesAtNonManiVtx(tbx::TbmTriangleSet* mesh, int vertex, int startEdge,
                                      const std::set<int>& candidates, const std::set<int>& region, int* reachedEdge);

}  // namespace mhns
