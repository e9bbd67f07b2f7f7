#pragma once

// Points and polylines on a mesh, given by their coordinates.

#include <initializer_list>

#include "mh_polygon/MhwPolyline.h"
#include "mh_polygon/MhwUtil.h"

namespace mhtest {

/// The point on the simplex of lowest dimension that holds it; not valid when it is off the mesh.
inline MhwPolygonPoint PointOn(tbx::TbmTriangleSet& mesh, const Vec3& point) {
  constexpr double kTouching = 1e-9;
  double s = 0;
  double t = 0;
  for (const MhwVertexP vertex : mhns::VerticesOf(&mesh)) {
    if (Distance(vertex.point(), point) < kTouching) return vertex;
  }
  for (const MhwEdgeP edge : mhns::EdgesOf(&mesh)) {
    edge.CalcParam(point.data(), s);
    if (edge.CalcDistanceFromPoint(point.data()) < kTouching) return {edge, s, 0.0, point};
  }
  for (const MhwTriangleP triangle : mhns::TrianglesOf(&mesh)) {
    const bool isInside = triangle.CalcParam(0, point.data(), s, t) == 0;
    if (isInside && Distance(triangle.PointAt(s, t), point) < kTouching) return {triangle, s, t, point};
  }
  return {};
}

/// The same for a mesh in the plane z = 0.
inline MhwPolygonPoint PointOn(tbx::TbmTriangleSet& mesh, double x, double y) { return PointOn(mesh, {x, y, 0}); }

inline MhwPolyline PolylineOn(tbx::TbmTriangleSet& mesh, std::initializer_list<Vec2> points) {
  MhwPolyline polyline;
  for (const auto [x, y] : points) polyline.PushBack(PointOn(mesh, x, y));
  return polyline;
}

}  // namespace mhtest
