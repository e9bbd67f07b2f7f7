#include <algorithm>
#include <iterator>

#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/utility/LocalQueries.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;

std::vector<int> st_Intersection(const std::vector<int>& a, const std::vector<int>& b) {
  std::vector<int> common;
  std::ranges::set_intersection(a, b, std::back_inserter(common));
  return common;
}

long st_CollectCommon(const std::vector<MhwPolygonPoint>& points, std::vector<int> (MhwPolygonPoint::*related)() const,
                      std::vector<int>& output) {
  if (points.empty()) return kLog.Error("empty!");
  std::vector<int> common = (points.front().*related)();
  for (size_t i = 1; i < points.size() && !common.empty(); ++i)
    common = st_Intersection(common, (points[i].*related)());
  output.insert(output.end(), common.begin(), common.end());
  return 0;
}

/// Puts a position between two points on the edge or triangle that they share.
long st_PlaceBetween(double tolerance, const MhwPolygonPoint& from, const MhwPolygonPoint& to, const Vec3& position,
                     MhwPolygonPoint& placed) {
  tbx::TbmTriangleSet* mesh = from.GetDefMultiTriangle();
  double s = 0.0;
  double t = 0.0;
  if (!from.simplex().IsTriangle() && !to.simplex().IsTriangle()) {
    if (const std::vector<int> edges = CommonEdges(from, to); edges.size() == 1) {
      const MhwEdgeP edge(mesh, edges.front());
      edge.CalcParam(position.data(), s);
      placed = {edge, s, t, position};
      return 0;
    }
    if (from.simplex().IsVertex() && to.simplex().IsVertex()) return kLog.Error("no common edge", 3);
  }
  const std::vector<int> triangles = CommonTriangles(from, to);
  if (triangles.size() != 1) return kLog.Error("no common triangle", 5);
  const MhwTriangleP triangle(mesh, triangles.front());
  triangle.CalcParam(tolerance, position.data(), s, t);
  placed = {triangle, s, t, position};
  return 0;
}

}  // namespace

std::vector<int> CommonEdges(const MhwPolygonPoint& a, const MhwPolygonPoint& b) {
  return st_Intersection(a.RelatedEdges(), b.RelatedEdges());
}

std::vector<int> CommonTriangles(const MhwPolygonPoint& a, const MhwPolygonPoint& b) {
  return st_Intersection(a.RelatedTriangles(), b.RelatedTriangles());
}

long g_CollectCommonEdge(const std::vector<MhwPolygonPoint>& points, std::vector<int>& edges) {
  return st_CollectCommon(points, &MhwPolygonPoint::RelatedEdges, edges);
}

long g_CollectCommonTriangle(const std::vector<MhwPolygonPoint>& points, std::vector<int>& triangles) {
  return st_CollectCommon(points, &MhwPolygonPoint::RelatedTriangles, triangles);
}

long g_GetCommonEdge(const MhwVertexP* vertices, std::vector<int>& edges) {
  edges = kLog.Assert(vertices) ? CommonEdges(vertices[0], vertices[1]) : std::vector<int>();
  return 0;
}

long g_GetCommonVertexOfEdges(MhwEdgeP first, MhwEdgeP second, int* vertex) {
  if (!first.IsValid() || !second.IsValid()) return 2;
  const auto [firstStart, firstEnd] = first.vertices();
  const auto [secondStart, secondEnd] = second.vertices();
  for (const MhwVertexP& end : {firstStart, firstEnd}) {
    if (end.index() == secondStart.index() || end.index() == secondEnd.index()) {
      if (vertex) *vertex = end.index();
      return 0;
    }
  }
  return 2;
}

long g_IsPointOnSegmentOnEdge(const MhwPolygonPoint* ends, const MhwPolygonPoint& point, bool& isBetween) {
  isBetween = false;
  if (!kLog.Assert(ends)) return -1;
  const std::vector<int> edges = CommonEdges(ends[0], ends[1]);
  if (edges.size() != 1) return -1;
  if (!std::ranges::binary_search(point.RelatedEdges(), edges.front())) return -2;
  isBetween = Dot(point.point() - ends[1].point(), point.point() - ends[0].point()) < 0.0;
  return 0;
}

long g_GetInternallyDividingPointOnPolygon(double tolerance, const MhwPolygonPoint& from, const MhwPolygonPoint& to,
                                           double ratio, MhwPolygonPoint* between) {
  return kLog.Guarded("g_GetInternallyDividingPointOnPolygon", kUnexpectedException, [&]() -> long {
    MH_VERIFY(between != nullptr);
    if (!(ratio >= -tolerance && ratio <= 1.0 + tolerance)) return kLog.Error("dParam should be in [0,1]");
    if (ratio < tolerance || ratio > 1.0 - tolerance) {
      *between = ratio < tolerance ? from : to;
      return 0;
    }
    return st_PlaceBetween(tolerance, from, to, (1.0 - ratio) * from.point() + ratio * to.point(), *between);
  });
}

long g_GetPolylinePointByParam(double tolerance, const MhwPolyline& polyline, double fraction, MhwPolygonPoint* point) {
  if (polyline.size() < 2 || !kLog.Assert(point)) return 1;
  if (fraction < 0.0 || fraction > 1.0) return 2;

  const double wanted = fraction * polyline.length();
  double reached = 0.0;
  for (size_t k = 1; k < polyline.size(); ++k) {
    const double start = reached;
    reached += g_CalcDistanceBetweenPolygonPoints(polyline[k - 1], polyline[k]);
    if (!(reached >= wanted)) continue;

    if (reached - start < tolerance || reached == start) {
      *point = polyline[k - 1];
      return 0;
    }
    const double ratio = (wanted - start) / (reached - start);
    const long code = g_GetInternallyDividingPointOnPolygon(tolerance, polyline[k - 1], polyline[k], ratio, point);
    if (code != 0) kLog.FailedWith(code, "g_GetInternallyDividingPointOnPolygon");
    return code == 0 ? 0 : 3;
  }
  return 9;
}

}  // namespace mhns
