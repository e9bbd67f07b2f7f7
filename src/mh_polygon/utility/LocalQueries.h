#pragma once

// Small steps that several of the mesh utilities share.

#include <cmath>
#include <set>
#include <vector>

#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhReport.h"
#include "vector/Vec3.h"

namespace mhns {

/// All the utilities appear in the log under one name.
inline constexpr LogSource kUtilityLog("mh_polygon/mh_polygon_utility");

inline double st_CalcSignedDistFromPlane(const Vec3& point, const Vec3& origin, const Vec3& unitNormal) {
  return Dot(point - origin, unitNormal);
}

/// -1 below the plane, 0 closer to it than the tolerance, 1 above it.
inline int st_SideOfPlane(const Vec3& point, const Vec3& origin, const Vec3& unitNormal, double tolerance) {
  const double height = st_CalcSignedDistFromPlane(point, origin, unitNormal);
  return height >= tolerance ? 1 : height <= -tolerance ? -1 : 0;
}

/// Where an edge meets a plane that lies between its ends; its first end when the whole edge is in the plane.
inline MhwPolygonPoint st_CalcEdgePlaneCrossingPoint(const MhwEdgeP& edge, const Vec3& origin, const Vec3& unitNormal) {
  const auto [from, to] = edge.points();
  const double before = std::abs(st_CalcSignedDistFromPlane(from, origin, unitNormal));
  const double after = std::abs(st_CalcSignedDistFromPlane(to, origin, unitNormal));
  const double ratio = before > 0.0 ? before / (before + after) : 0.0;
  return {edge, ratio, 0.0, (1.0 - ratio) * from + ratio * to};
}

/// The polyline through the vertices; a negative index is left out.
inline MhwPolyline st_PolylineThrough(tbx::TbmTriangleSet* mesh, const std::vector<int>& vertices) {
  MhwPolyline polyline;
  for (const int vertex : vertices) {
    if (vertex >= 0) polyline.PushBack(MhwVertexP(mesh, vertex));
  }
  return polyline;
}

/// Turns round a vertex, from `startEdge` across triangles of the region, to the edge where they end.
/// @return 0; 1 when there is no such triangle, the turn never ends, or it ends on no candidate; 99 after an exception.
long st_GetConnectedEdgesAtNonManiVtx(tbx::TbmTriangleSet* mesh, int vertex, int startEdge,
                                      const std::set<int>& candidates, const std::set<int>& region, int* reachedEdge);

}  // namespace mhns
