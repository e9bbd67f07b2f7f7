#include <algorithm>

#include "mh_polygon/MhDivision.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhShortestPath.h"
#include "mh_polygon/utility/LocalQueries.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;
constexpr const char* kGrouping = "g_GroupingTrianglesByPolylines";

/// @return whether there were any.
bool st_AddCommonEdges(const MhwPolygonPoint& from, const MhwPolygonPoint& to, std::set<int>& edges) {
  const std::vector<int> common = CommonEdges(from, to);
  edges.insert(common.begin(), common.end());
  return !common.empty();
}

void st_CutAlongSegment(tbx::TbmTriangleSet* mesh, const MhwPolygonPoint& from, const MhwPolygonPoint& to,
                        std::set<int>& cutEdges) {
  if (st_AddCommonEdges(from, to, cutEdges)) return;
  MhwPolyline path;
  if (const long code = g_GetShortestPathThroughVertex(mesh, from, to, {}, path)) {
    kLog.Clear(MH_LOG_WARNING, kGrouping, code, "g_GetShortestPathThroughVertex");
    for (const MhwPolygonPoint* end : {&from, &to}) {
      if (end->simplex().IsVertex()) end->CollectRelatedEdge(cutEdges);
    }
  }
  for (size_t i = 1; i < path.size(); ++i) st_AddCommonEdges(path[i - 1], path[i], cutEdges);
}

/// For the segment that arrives at a point and the one that leaves it, as far as they exist, a vector to its left. A
/// closed polyline has both at its ends too: one alone would claim vertices outside a corner there.
std::vector<Vec3> st_LeftwardsAt(const MhwPolyline& polyline, size_t index) {
  const size_t last = polyline.size() - 1;
  const bool isClosed =
      polyline.front().simplex() == polyline.back().simplex() && polyline.front().simplex().IsVertex();
  Vec3 normal{};
  polyline[index].simplex().GetNormal(normal.data());
  const auto leftOf = [&](size_t segment) {
    return Cross(normal, polyline[segment + 1].point() - polyline[segment].point());
  };

  std::vector<Vec3> leftwards;
  if (index > 0 || isClosed) leftwards.push_back(leftOf((index > 0 ? index : last) - 1));
  if (index < last || isClosed) leftwards.push_back(leftOf(index < last ? index : 0));
  return leftwards;
}

void st_CollectLeftVertices(const MhwPolyline& polyline, std::set<int>& left) {
  for (size_t i = 0; i < polyline.size(); ++i) {
    const MhSimplex& simplex = polyline[i].simplex();
    const std::vector<Vec3> leftwards = st_LeftwardsAt(polyline, i);
    if (simplex.IsEdge()) {
      const MhwEdgeP edge = simplex.GetEdge();
      left.insert(edge.vertices()[Dot(leftwards.front(), edge.vector()) > 0.0 ? 1 : 0].index());
    } else if (simplex.IsVertex()) {
      for (const MhwVertexP neighbour : simplex.GetVertex().neighbours()) {
        const Vec3 offset = neighbour.point() - polyline[i].point();
        if (std::ranges::none_of(leftwards, [&](const Vec3& side) { return Dot(side, offset) < 0.0; })) {
          left.insert(neighbour.index());
        }
      }
    }
  }
}

}  // namespace

long g_GroupingTrianglesByPolylines(tbx::TbmTriangleSet* mesh, const std::vector<MhwPolyline>& polylines,
                                    std::vector<std::vector<int>>* groups) {
  return kLog.Guarded(kGrouping, kUnexpectedException, [&]() -> long {
    std::set<int> cutEdges;
    for (const MhwPolyline& polyline : polylines) {
      for (size_t i = 1; i < polyline.size(); ++i) st_CutAlongSegment(mesh, polyline[i - 1], polyline[i], cutEdges);
    }
    std::vector<std::vector<int>> found;
    if (const long code = g_GroupingTriangles2(mesh, cutEdges, found)) {
      kLog.Push(kGrouping, code, "g_GroupingTriangles2");
      return 9;
    }
    if (groups) groups->swap(found);
    return 0;
  });
}

long g_SeparatePolygonByPolylines(const double*, tbx::TbmTriangleSet* mesh, const std::vector<MhwPolyline>& polylines,
                                  std::vector<int>& triangles) {
  std::set<int> cutVertices, cutEdges, left;
  for (const MhwPolyline& polyline : polylines) {
    if (polyline.size() == 1) return kLog.Error("MhwPolyline::GetPositiveTangentDirectionsAt");
    polyline.CollectIntVtx(cutVertices);
    for (const MhwPolygonPoint& point : polyline) {
      if (point.simplex().IsEdge()) cutEdges.insert(point.simplex().index());
    }
    st_CollectLeftVertices(polyline, left);
  }

  // The vertices of the polylines are in no group, and so select none.
  std::vector<std::vector<int>> groups;
  g_GroupingVertices(mesh, cutEdges, cutVertices, groups);
  std::vector<bool> isSelected(mesh ? mesh->TriangleIndexLimit() : 0);
  for (const std::vector<int>& group : groups) {
    if (std::ranges::none_of(group, [&](int vertex) { return left.contains(vertex); })) continue;
    for (const int vertex : group) {
      for (const int triangle : mesh->TrianglesOfVertex(vertex)) isSelected[triangle] = true;
    }
  }
  for (int triangle = 0; triangle < std::ssize(isSelected); ++triangle) {
    if (isSelected[triangle]) triangles.push_back(triangle);
  }
  return 0;
}

}  // namespace mhns
