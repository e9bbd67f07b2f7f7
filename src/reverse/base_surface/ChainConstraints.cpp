// Cuts along chains of inner mesh edges that run from boundary to boundary: creases of sharp edges, and the border of
// the region's largest flat area. One walk serves both; they differ in which edge may continue a chain.

#include <algorithm>
#include <functional>
#include <map>

#include "mh_polygon/MhEdgeAngleContainer.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhwEdgeP.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_util/MhReport.h"
#include "reverse/RvExtractBorder.h"
#include "reverse/base_surface/CuttingLineStages.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");
using namespace mhns::base_surface;

/// The largest turn of a planar border chain at a vertex, in degrees.
constexpr double kPlanarTurnLimit = 20.0;

/// The chain's turn at `vertex`, in degrees: 0 where it runs straight on.
double st_CalcTurnAngleAtVertex(double tolerance, tbx::TbmTriangleSet* mesh, int prevEdge, int vertex, int nextVertex) {
  const MhwVertexP here(mesh, vertex);
  const MhwVertexP before = MhwEdgeP(mesh, prevEdge).GetAnotherVertex(here);
  return hxVecAng(tolerance, here.point() - before.point(), MhwVertexP(mesh, nextVertex).point() - here.point()) *
         kDegreesPerRadian;
}

/// Which edge continues a chain at a vertex: writes it and its far end, or leaves both -1. @return 0, or a failure.
using EdgeChoice = std::function<long(int prevEdge, int vertex, int* nextEdge, int* nextVertex)>;

long st_FindNextSharpEdge(double tolerance, double angleDeg, tbx::TbmTriangleSet* mesh, const std::set<int>& freeEdges,
                          int prevEdge, int vertex, int* nextEdge, int* nextVertex) {
  *nextEdge = *nextVertex = -1;
  const MhwVertexP here(mesh, vertex);
  std::vector<MhwEdgeP> edges;
  if (!here.IsValid() || !here.GetAllEdge(edges)) return kLog.Error("", 2);
  std::vector<std::pair<double, MhwEdgeP>> candidates;
  for (const MhwEdgeP& edge : edges) {
    if ((prevEdge >= 0 && edge.index() == prevEdge) || freeEdges.count(edge.index()) != 0) continue;
    double angle = 0.0;
    if (!edge.CalcAngle(&angle, false)) return kLog.Error("", 3);
    candidates.emplace_back(angle, edge);
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  if (candidates.empty() || candidates[0].first <= angleDeg) return 0;
  if (candidates.size() > 1 && candidates[1].first > 0.5 * angleDeg) return 0;
  const int far = candidates[0].second.GetAnotherVertex(here).index();
  if (prevEdge >= 0 && st_CalcTurnAngleAtVertex(tolerance, mesh, prevEdge, vertex, far) > angleDeg) return 0;
  *nextEdge = candidates[0].second.index();
  *nextVertex = far;
  return 0;
}

long st_FindNextPlanarBorderEdge(double tolerance, double turnLimitDeg, tbx::TbmTriangleSet* mesh,
                                 const std::set<int>& freeEdges, const std::set<int>& borderEdges, int prevEdge,
                                 int vertex, int* nextEdge, int* nextVertex) {
  *nextEdge = *nextVertex = -1;
  const MhwVertexP here(mesh, vertex);
  std::vector<MhwEdgeP> edges;
  if (!here.IsValid() || !here.GetAllEdge(edges)) return kLog.Error("", 2);
  std::vector<MhwEdgeP> candidates;
  for (const MhwEdgeP& edge : edges) {
    if ((prevEdge >= 0 && edge.index() == prevEdge) || freeEdges.count(edge.index()) != 0) continue;
    if (borderEdges.count(edge.index()) != 0) candidates.push_back(edge);
  }
  if (candidates.size() != 1) return 0;
  const int far = candidates[0].GetAnotherVertex(here).index();
  if (prevEdge >= 0 && st_CalcTurnAngleAtVertex(tolerance, mesh, prevEdge, vertex, far) > turnLimitDeg) return 0;
  *nextEdge = candidates[0].index();
  *nextVertex = far;
  return 0;
}

/// Walks from each unvisited boundary vertex along the chosen edges to another boundary vertex, and makes a
/// constraint of each complete chain. @return 0; 11 or 21 when the choice failed at the start or inside a chain.
long st_WalkChains(tbx::TbmTriangleSet* mesh, const std::set<int>& boundaryVertices, const EdgeChoice& choose,
                   bool sharp, std::vector<st_BoundaryConstraint>& constraints) {
  std::set<int> visited;
  std::vector<std::pair<NearPair, std::vector<MhwPolygonPoint>>> chains;
  for (const int start : boundaryVertices) {
    if (visited.count(start) != 0) continue;
    int edge = -1, next = -1;
    if (choose(-1, start, &edge, &next) != 0) return kLog.Error("", 11);
    visited.insert(start);
    visited.insert(next);
    if (edge < 0) continue;
    std::vector<int> chain = {start, next};
    bool complete = true;
    while (boundaryVertices.count(chain.back()) == 0) {
      int onward = -1, after = -1;
      if (choose(edge, chain.back(), &onward, &after) != 0) return kLog.Error("", 21);
      visited.insert(after);
      if (onward < 0) {
        complete = false;
        break;
      }
      chain.push_back(after);
      edge = onward;
    }
    if (!complete) continue;
    std::vector<MhwPolygonPoint> points;
    for (const int vertex : chain) points.emplace_back(MhwVertexP(mesh, vertex));
    chains.emplace_back(NearPair{chain.front(), chain.back()}, std::move(points));
  }
  for (const auto& [pair, points] : chains) {
    st_BoundaryConstraint constraint;
    if (CreateConstraintFromVertexPairAndPath(mesh, pair, true, points, constraint) != 0) continue;
    (sharp ? constraint.m_bSharpEdge : constraint.m_bPlanarBoundary) = true;
    constraints.push_back(std::move(constraint));
  }
  return 0;
}

/// The free edges and their ends. @return false when the ends of an edge cannot be read.
bool st_CollectBoundary(tbx::TbmTriangleSet* mesh, std::set<int>& freeEdges, std::set<int>& boundaryVertices) {
  for (const int index : CollectFreeEdges(mesh)) {
    freeEdges.insert(index);
    const auto [first, second] = MhwEdgeP(mesh, index).vertices();
    if (!first.IsValid() || !second.IsValid()) return false;
    boundaryVertices.insert(first.index());
    boundaryVertices.insert(second.index());
  }
  return true;
}

}  // namespace

namespace mhns::base_surface {

bool CutsOffSliver(tbx::TbmTriangleSet* mesh, const MhwPolyline& path) {
  std::set<int> edges;
  for (std::size_t k = 1; k < path.size(); ++k) {
    const std::vector<int> shared = CommonEdges(path[k - 1], path[k]);
    if (shared.size() != 1) return false;
    edges.insert(shared.front());
  }
  std::vector<std::vector<int>> pieces;
  if (edges.empty() || g_GroupingTriangles2(mesh, edges, pieces) != 0) return false;
  std::map<int, std::size_t> pieceOf;
  for (std::size_t piece = 0; piece < pieces.size(); ++piece)
    for (const int triangle : pieces[piece]) pieceOf[triangle] = piece;
  for (const int edge : edges) {
    for (const MhwTriangleP triangle : MhwEdgeP(mesh, edge).triangles()) {
      const auto found = pieceOf.find(triangle.index());
      if (found != pieceOf.end() && pieces[found->second].size() < kSmallestChainPiece) return true;
    }
  }
  return false;
}

long AddBoundaryConstraintSharpEdge(const double* tolerances, double angleDeg, tbx::TbmTriangleSet* mesh,
                                    std::vector<st_BoundaryConstraint>& constraints) {
  kLog.Info("st_AddBoundaryConstraintSharpEdge start!");
  std::set<int> freeEdges, boundaryVertices;
  if (!st_CollectBoundary(mesh, freeEdges, boundaryVertices)) return kLog.Error("", 1);
  const EdgeChoice choose = [&](int prevEdge, int vertex, int* nextEdge, int* nextVertex) {
    return st_FindNextSharpEdge(tolerances[1], angleDeg, mesh, freeEdges, prevEdge, vertex, nextEdge, nextVertex);
  };
  if (const long code = st_WalkChains(mesh, boundaryVertices, choose, true, constraints)) return code;
  kLog.Info("st_AddBoundaryConstraintSharpEdge end!");
  return 0;
}

long AddBoundaryConstraintPlanarBoundary(const double* tolerances, double angleDeg, tbx::TbmTriangleSet* mesh,
                                         std::vector<st_BoundaryConstraint>& constraints) {
  kLog.Info("st_AddBoundaryConstraintPlanarBoundary start!");
  std::set<int> freeEdges, boundaryVertices;
  if (!st_CollectBoundary(mesh, freeEdges, boundaryVertices)) return kLog.Error("", 1);
  MhEdgeAngleContainer angles(mesh);
  angles.Calc();
  std::vector<PlanarArea> areas;
  if (const long code = RvExtractBorder::ExtractPlanarArea(mesh, angles, angleDeg, -1.0, areas))
    kLog.FailedWith(code, "ExtractPlanarArea");
  const PlanarArea* largest = nullptr;
  for (const PlanarArea& area : areas)
    if (largest == nullptr || area.TriangleIDArray.size() > largest->TriangleIDArray.size()) largest = &area;
  const long triangleCount = static_cast<long>(mesh->GetValidTriangleCount());
  if (largest == nullptr || static_cast<long>(largest->TriangleIDArray.size()) < triangleCount / 3) return 0;
  std::set<int> borderEdges;
  for (const int edge : largest->OutlineEdgeIDArray)
    if (freeEdges.count(edge) == 0) borderEdges.insert(edge);
  const EdgeChoice choose = [&](int prevEdge, int vertex, int* nextEdge, int* nextVertex) {
    return st_FindNextPlanarBorderEdge(tolerances[1], kPlanarTurnLimit, mesh, freeEdges, borderEdges, prevEdge, vertex,
                                       nextEdge, nextVertex);
  };
  if (const long code = st_WalkChains(mesh, boundaryVertices, choose, false, constraints)) return code;
  kLog.Info("st_AddBoundaryConstraintPlanarBoundary end!");
  return 0;
}

}  // namespace mhns::base_surface
