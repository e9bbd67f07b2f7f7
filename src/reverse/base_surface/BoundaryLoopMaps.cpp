// The free-edge loops of a region's mesh as the finders of cutting lines see them, the region's interior angle at a
// boundary vertex, and the constraint that a finder makes of the two vertices it chose.

#include <cmath>
#include <numbers>

#include "kernel/PlainGeometry.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhwEdgeP.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhUnionFind.h"
#include "mh_util/MhVector.h"
#include "reverse/base_surface/CuttingLineStages.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");
/// Neighbours of a boundary vertex closer than this (mm) give it no direction.
constexpr double kShortestSide = 0.001;

}  // namespace

namespace mhns::base_surface {

std::size_t FreeEdgeLoops::LoopOf(int vertex) const {
  for (std::size_t loop = 0; loop < parameters.size(); ++loop)
    if (parameters[loop].count(vertex) != 0) return loop;
  return 0;
}

std::vector<int> CollectFreeEdges(tbx::TbmTriangleSet* mesh) {
  std::vector<int> edges;
  for (const MhwEdgeP edge : EdgesOf(mesh))
    if (edge.IsValid() && edge.IsFree()) edges.push_back(edge.index());
  return edges;
}

long CollectConnectedEdgeGroups(tbx::TbmTriangleSet* mesh, const std::vector<int>& edges,
                                std::vector<std::vector<int>>& groups) {
  const std::set<int> listed(edges.begin(), edges.end());
  MhIntUnionFind sets;
  for (const int index : edges)
    if (MhwEdgeP(mesh, index).IsValid()) sets.MakeSet(index);
  std::set<int> processed;
  for (const int index : edges) {
    const MhwEdgeP edge(mesh, index);
    if (!edge.IsValid()) continue;
    processed.insert(index);
    for (const MhwVertexP& end : edge.vertices()) {
      for (const MhwEdgeP around : end.edges()) {
        const int other = around.index();
        if (other != index && processed.count(other) == 0 && listed.count(other) != 0) sets.Unite(index, other);
      }
    }
  }
  sets.GetGroups(groups);
  return 0;
}

long MakeVertexToEdgeMapFromEdges(tbx::TbmTriangleSet* mesh, const std::vector<int>& edges, VertexToEdges* map,
                                  std::set<int>* vertices) {
  return kLog.Guarded("st_MakeVertexToEdgeMapFromEdges", kUnexpectedException, [&] {
    if (vertices != nullptr) vertices->clear();
    VertexToEdges built;
    for (const int index : edges) {
      const MhwEdgeP edge(mesh, index);
      if (!edge.IsValid()) continue;
      for (const MhwVertexP& end : edge.vertices()) {
        if (!end.IsValid()) continue;
        if (vertices != nullptr) vertices->insert(end.index());
        built.emplace(end.index(), index);
      }
    }
    if (map != nullptr) *map = std::move(built);
    return 0L;
  });
}

long CalculateLoopVertexParameterByDistance(tbx::TbmTriangleSet* mesh, std::size_t edgeCount, const VertexToEdges& map,
                                            LoopParameters* parameters, double* length) {
  return kLog.Guarded("st_CalculateLoopVertexParameterByDistance", kUnexpectedException, [&] {
    MH_VERIFY(!map.empty());
    const int start = map.begin()->first;
    LoopParameters walked{{start, 0.0}};
    double cumulative = 0.0;
    int current = start;
    int edgeIndex = map.begin()->second;
    std::size_t steps = 0;
    bool closed = false;
    while (steps < edgeCount + 1) {
      ++steps;
      const MhwEdgeP currentEdge(mesh, edgeIndex);
      MH_VERIFY(currentEdge.IsValid());
      const auto [first, second] = currentEdge.vertices();
      const MhwVertexP nextVertex = first.index() == current ? second : first;
      MH_VERIFY(nextVertex.IsValid());
      const auto [it, itEnd] = map.equal_range(nextVertex.index());
      MH_VERIFY(it != itEnd && std::next(it) != itEnd);
      const int nextEdge = it->second == edgeIndex ? std::next(it)->second : it->second;
      if (nextVertex.index() == start) {
        closed = true;
        break;
      }
      cumulative += currentEdge.CalcLength();
      walked.emplace(nextVertex.index(), cumulative);
      current = nextVertex.index();
      edgeIndex = nextEdge;
    }
    if (!closed || steps > edgeCount)
      return kLog.Push("st_CalculateLoopVertexParameterByDistance", 0, "iCnt >= nEdge + 1"), 10L;
    if (parameters != nullptr) *parameters = std::move(walked);
    if (length != nullptr) *length = cumulative;
    return 0L;
  });
}

long ConstructFreeEdgeForCreatingBoundaryConstraint(tbx::TbmTriangleSet* mesh, FreeEdgeLoops& loops) {
  constexpr const char* kSelf = "st_ConstructFreeEdgeForCreatingBoundaryConstraint";
  std::vector<std::vector<int>> groups;
  CollectConnectedEdgeGroups(mesh, CollectFreeEdges(mesh), groups);
  const std::size_t first = loops.vertexToEdges.size();
  for (const std::vector<int>& group : groups) {
    VertexToEdges map;
    if (const long code = MakeVertexToEdgeMapFromEdges(mesh, group, &map, nullptr))
      return kLog.Clear(MH_LOG_ERROR, kSelf, code, "st_MakeVertexToEdgeMapFromEdges"), 1;
    loops.vertexToEdges.push_back(std::move(map));
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    LoopParameters parameters;
    double length = 0.0;
    if (const long code = CalculateLoopVertexParameterByDistance(mesh, groups[g].size(), loops.vertexToEdges[first + g],
                                                                 &parameters, &length))
      return kLog.Clear(MH_LOG_ERROR, kSelf, code, "st_CalculateLoopVertexParameterByDistance"), 1;
    loops.parameters.push_back(std::move(parameters));
    loops.lengths.push_back(length);
  }
  return 0;
}

long CalcInnerDirAtBoundaryVertex(const double* tolerances, tbx::TbmTriangleSet* mesh, const VertexToEdges& map,
                                  int vertexId, double innerDir[3], double* halfAngleDeg) {
  constexpr const char* kExceptional = "exceptional case at st_CalcInnerDirAtBoundaryVertex";
  const double tolerance = tolerances[1];
  const MhwVertexP vertex(mesh, vertexId);
  if (mesh == nullptr || !vertex.IsValid()) return kLog.Error("null", 1);
  const Vec3 p = vertex.point();
  Vec3 n{};
  vertex.GetNormal(n.data(), false);
  const auto [from, to] = map.equal_range(vertexId);
  const long count = std::distance(from, to);
  if (count != 2) return kLog.FailedWith(count, "related edge num != 2"), 11;

  Vec3 sides[2]{};
  Vec3 inward{};
  bool haveInward = false;
  int k = 0;
  for (auto it = from; it != to; ++it, ++k) {
    const MhwEdgeP edge(mesh, it->second);
    const auto [first, second] = edge.vertices();
    const MhwVertexP far = first.index() == vertexId ? second : first;
    const Vec3 q = far.point();
    if (Distance(q, p) < kShortestSide) return kLog.Error(kExceptional, 1);
    Vec3 projected{};
    g_ProjectVectorOnNormalPlane((q - p).data(), n.data(), projected.data());
    hxVecUnt(tolerance, projected, sides[k]);
    if (haveInward) continue;
    if (!edge.IsFree()) return kLog.Error(kExceptional, 5);
    for (const MhwTriangleP triangle : edge.triangles()) {
      for (const MhwVertexP& corner : triangle.vertices()) {
        if (!corner.IsValid() || corner.index() == vertexId || corner.index() == far.index()) continue;
        if (Distance(corner.point(), p) <= kShortestSide) continue;
        g_ProjectVectorOnNormalPlane((corner.point() - p).data(), n.data(), projected.data());
        hxVecUnt(tolerance, projected, inward);
        haveInward = true;
        break;
      }
    }
  }
  if (!haveInward) return kLog.Error(kExceptional, 10);

  const double angles[2] = {hxVecAng(tolerance, inward, sides[0]), hxVecAng(tolerance, inward, sides[1])};
  const int near = angles[0] <= angles[1] ? 0 : 1;
  const int other = 1 - near;
  const Vec3 axis = Cross(inward, sides[near]);
  // Whether the other side lies beyond the inner point from the near one, or on the near one's side of it.
  const double beyond = Dot(Cross(axis, inward), sides[other]);
  const double sweep = beyond <= 0.0 ? angles[other] : 2.0 * std::numbers::pi - angles[other];
  const double half = 0.5 * (angles[near] + sweep);
  Vec3 turned{};
  if (const long code = yx_RotateVec(tolerance, sides[near], axis, -half, turned))
    return kLog.FailedWith(code, "yx_RotateVec"), 21;
  Vec3 unit{};
  hxVecUnt(tolerance, turned, unit);
  unit.CopyTo(innerDir);
  *halfAngleDeg = half * kDegreesPerRadian;
  return 0;
}

long CreateConstraintFromVertexPairAndPath(tbx::TbmTriangleSet* mesh, const NearPair& pair, bool useGivenPath,
                                           const std::vector<MhwPolygonPoint>& path,
                                           st_BoundaryConstraint& constraint) {
  constraint.m_aiVertexId[0] = pair.first;
  constraint.m_aiVertexId[1] = pair.second;
  const MhwVertexP a(mesh, pair.first), b(mesh, pair.second);
  if (useGivenPath) {
    constraint.m_zPolyline = MhwPolyline(path);
  } else {
    double tolerances[3] = {};
    yx_GetTol(tolerances);
    const MhwPolygonPoint ends[2] = {MhwPolygonPoint(a), MhwPolygonPoint(b)};
    bool found = false;
    MhwPolyline pathFound;
    const long code = g_ConnectTwoPointsOnPolygonByPlannerPath2(tolerances, mesh, ends, found, pathFound);
    if (code != 0 || !found) return kLog.FailedWith(code, "g_ConnectTwoPointsOnPolygonByPlannerPath2"), 2;
    constraint.m_zPolyline.Swap(pathFound);
  }
  MhDirectedVertex directed(a);
  const Vec3 normal = directed.normal();
  Vec3 across{};
  g_ProjectVectorOnNormalPlane((b.point() - a.point()).data(), normal.data(), across.data());
  directed.SetExtendDir(Cross(across, normal).data());
  constraint.m_zDirectedVertex = directed;
  return 0;
}

long CreateConstraintFromVertexPair(tbx::TbmTriangleSet* mesh, const NearPair& pair,
                                    st_BoundaryConstraint& constraint) {
  return CreateConstraintFromVertexPairAndPath(mesh, pair, false, {}, constraint);
}

}  // namespace mhns::base_surface
