// Cuts from the corners where the fillets round a base region meet: each corner point snapped to a sharp boundary
// vertex near it, and cut across to the nearest vertex that the cut leaves well inside both interior angles.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhwEdgeP.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhVector.h"
#include "reverse/MhwBaseSurface.h"
#include "reverse/base_surface/BaseSurfaceStages.h"
#include "reverse/base_surface/CuttingLineStages.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");
using namespace mhns::base_surface;

/// A boundary vertex whose corner is wider than this (108 degrees, in radians) is no corner of fillets.
constexpr double kSharpCorner = 1.8849555921538759;
/// How far along the boundary a sharper corner is looked for, in vertices.
constexpr int kCornerSearchSteps = 20;
/// A cut has to leave both its ends at least this far (degrees) inside their interior angles.
constexpr double kInsideMargin = 30.0;

struct st_FilletCornerVertex {
  int m_iVertexId = -1;
  double m_adInnerDir[3] = {};
  double m_dHalfAngle = 0.0;
};

/// The angle at a boundary vertex between its two free edges, seen in its tangent plane, in radians.
double st_CalcBoundaryCornerAngle(const double* tolerances, MhwVertexP vertex, MhwEdgeP edge0, MhwEdgeP edge1) {
  const Vec3 p = vertex.point();
  Vec3 n{};
  vertex.GetNormal(n.data(), false);
  Vec3 sides[2]{};
  const MhwEdgeP edges[2] = {edge0, edge1};
  for (int i = 0; i < 2; ++i) {
    const Vec3 q = edges[i].GetAnotherVertex(vertex).point();
    mhns::g_ProjectVectorOnNormalPlane((q - p).data(), n.data(), sides[i].data());
  }
  return hxVecAng(tolerances[1], sides[0], sides[1]);
}

/// Walks at most 20 vertices along the boundary from `start` over `edge`, within `radius` of `point`, for the vertex
/// of the sharpest corner, which is taken when it is sharper than 108 degrees and than the start.
long st_SearchSharperCornerAlongBoundary(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwVertexP start,
                                         MhwEdgeP edge, double startAngle, const double* point, double radius,
                                         bool& found, MhwVertexP& corner) {
  found = false;
  if (startAngle < kSharpCorner) return 0;
  double best = startAngle;
  Vec3 n{};
  start.GetNormal(n.data(), false);
  MhwVertexP current = start;
  for (int step = 0; step < kCornerSearchSteps; ++step) {
    const MhwVertexP next = edge.GetAnotherVertex(current);
    const double distance = point != nullptr ? Distance(next.point(), Vec3::From(point)) : 0.0;
    if (distance > radius) break;
    MhwEdgeP onward;
    MhwVertexP after;
    if (mhns::g_GetNextVtxOnBoundary(tolerances, mesh, next, current, onward, after) != 0) break;
    Vec3 back{}, ahead{};
    mhns::g_ProjectVectorOnNormalPlane((current.point() - next.point()).data(), n.data(), back.data());
    mhns::g_ProjectVectorOnNormalPlane((after.point() - next.point()).data(), n.data(), ahead.data());
    const double angle = hxVecAng(tolerances[1], back, ahead);
    if (angle < best) {
      best = angle;
      corner = next;
    }
    current = next;
    edge = onward;
  }
  found = best < kSharpCorner;
  return 0;
}

/// The boundary vertex nearest to the point, or a sharper corner close to it along the boundary.
void st_FindNearestBoundaryCornerVertex(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                        const std::vector<MhwVertexP>& boundaryVertices, const double* point,
                                        double radius, int& vertexId, double position[3]) {
  double nearest = HUGE_VAL;
  MhwVertexP chosen;
  for (const MhwVertexP& vertex : boundaryVertices) {
    const double distance = point != nullptr ? Distance(vertex.point(), Vec3::From(point)) : 0.0;
    if (distance < nearest) {
      nearest = distance;
      chosen = vertex;
    }
  }
  if (!chosen.IsValid()) return;
  vertexId = chosen.index();
  chosen.point().CopyTo(position);
  std::vector<MhwEdgeP> freeEdges;
  for (const MhwEdgeP edge : chosen.edges())
    if (edge.IsValid() && edge.IsFree()) freeEdges.push_back(edge);
  if (freeEdges.size() != 2) return;
  const double startAngle = st_CalcBoundaryCornerAngle(tolerances, chosen, freeEdges[0], freeEdges[1]);
  for (const MhwEdgeP& edge : freeEdges) {
    bool found = false;
    MhwVertexP corner;
    st_SearchSharperCornerAlongBoundary(tolerances, mesh, chosen, edge, startAngle, point, radius, found, corner);
    if (found && corner.IsValid()) {
      vertexId = corner.index();
      corner.point().CopyTo(position);
      return;
    }
  }
}

/// Angle in degrees between the inner direction at one end and the cut towards the other, in the end's tangent plane.
double st_LeavingAngle(const double* tolerances, const Vec3& from, const Vec3& normal, const Vec3& to,
                       const double* innerDir) {
  Vec3 projected{};
  mhns::g_ProjectVectorOnNormalPlane((to - from).data(), normal.data(), projected.data());
  return hxVecAng(tolerances[1], projected, innerDir) * kDegreesPerRadian;
}

/// The nearest vertex, over all loops, that a cut from `vertexId` can reach inside both interior angles; on the
/// vertex's own loop only across a long stretch of boundary. `found` is false when there is none.
long st_SelectBestPairBoundaryVertex(const double* tolerances, double meanEdgeLength, tbx::TbmTriangleSet* mesh,
                                     int vertexId, const FreeEdgeLoops& loops, int& partner, MhwPolyline& path,
                                     bool& found) {
  found = true;
  const std::size_t ownLoop = loops.LoopOf(vertexId);
  const MhwVertexP vertex(mesh, vertexId);
  const Vec3 p = vertex.point();
  Vec3 nv{};
  vertex.GetNormal(nv.data(), false);
  double ownInner[3] = {}, ownHalf = 0.0;
  if (ownLoop >= loops.vertexToEdges.size() ||
      CalcInnerDirAtBoundaryVertex(tolerances, mesh, loops.vertexToEdges[ownLoop], vertexId, ownInner, &ownHalf)) {
    found = false;
    return 0;
  }
  double bestAll = HUGE_VAL;
  int bestVertex = -1;
  for (std::size_t loop = 0; loop < loops.parameters.size(); ++loop) {
    const LoopParameters& parameters = loops.parameters[loop];
    const double length = loops.lengths[loop];
    double bestInLoop = HUGE_VAL;
    int inLoop = -1;
    for (const auto& [candidate, parameter] : parameters) {
      const MhwVertexP other(mesh, candidate);
      const Vec3 q = other.point();
      const double d = Distance(p, q);
      if (loop == ownLoop) {
        double s = std::abs(parameter - parameters.at(vertexId));
        if (s > 0.5 * length) s = length - s;
        if (s < 0.01 || d / s > 0.5 || s < 10.0 * meanEdgeLength) continue;
      }
      double inner[3] = {}, half = 0.0;
      if (CalcInnerDirAtBoundaryVertex(tolerances, mesh, loops.vertexToEdges[loop], candidate, inner, &half)) continue;
      Vec3 nu{};
      other.GetNormal(nu.data(), false);
      const double leaving = st_LeavingAngle(tolerances, p, nv, q, ownInner);
      const double arriving = st_LeavingAngle(tolerances, q, nu, p, inner);
      if (leaving + kInsideMargin <= ownHalf && arriving + kInsideMargin <= half && d < bestInLoop) {
        bestInLoop = d;
        inLoop = candidate;
      }
    }
    if (inLoop == -1) continue;
    const MhwPolygonPoint ends[2] = {MhwPolygonPoint(vertex), MhwPolygonPoint(MhwVertexP(mesh, inLoop))};
    bool reached = false;
    MhwPolyline connection;
    if (const long code =
            mhns::g_ConnectTwoPointsOnPolygonByPlannerPath2(tolerances, mesh, ends, reached, connection)) {
      kLog.FailedWith(code, "g_ConnectTwoPointsOnPolygonByPlannerPath2");
      continue;
    }
    if (reached && bestInLoop < bestAll) {
      bestAll = bestInLoop;
      bestVertex = inLoop;
      path = std::move(connection);
    }
  }
  if (bestVertex != -1) {
    partner = bestVertex;
  } else {
    found = false;
  }
  return 0;
}

void st_WriteCornerDump(const std::vector<st_FilletCornerVertex>& corners, tbx::TbmTriangleSet* mesh) {
  if (!MhwBaseSurface::s_bWriteDebugInput || MhwBaseSurface::s_strDebugLogDir.empty()) return;
  const std::string path =
      MhwBaseSurface::s_strDebugLogDir + "/FilletCornerFix_" + std::to_string(CurrentRegionId()) + ".txt";
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return;
  for (const st_FilletCornerVertex& corner : corners) {
    const Vec3 point = MhwVertexP(mesh, corner.m_iVertexId).point();
    for (const double coordinate : {point.x, point.y, point.z}) std::fprintf(file, "%.20lf\n", coordinate);
  }
  std::fclose(file);
}

}  // namespace

namespace mhns::base_surface {

long AddBoundaryConstraintGeneral(const double* tolerances, tbx::TbmTriangleSet* mesh, double meanEdgeLength,
                                  const std::vector<_fw_vec>& filletCorners,
                                  std::vector<st_BoundaryConstraint>& constraints) {
  kLog.Info("st_AddBoundaryConstraintGeneral start!");
  FreeEdgeLoops loops;
  ConstructFreeEdgeForCreatingBoundaryConstraint(mesh, loops);
  std::vector<MhwVertexP> boundaryVertices;
  if (!filletCorners.empty())
    for (const MhwVertexP vertex : VerticesOf(mesh))
      if (vertex.IsValid() && vertex.OnBoundary()) boundaryVertices.push_back(vertex);

  std::vector<st_FilletCornerVertex> corners;
  std::set<int> cornerVertices;
  for (const _fw_vec& point : filletCorners) {
    int vertexId = -1;
    double position[3] = {};
    st_FindNearestBoundaryCornerVertex(tolerances, mesh, boundaryVertices, point.data(), 0.5 * meanEdgeLength, vertexId,
                                       position);
    if (vertexId < 0 || cornerVertices.count(vertexId) != 0) continue;
    const std::size_t loop = loops.LoopOf(vertexId);
    if (loop >= loops.vertexToEdges.size()) continue;
    st_FilletCornerVertex corner;
    corner.m_iVertexId = vertexId;
    if (CalcInnerDirAtBoundaryVertex(tolerances, mesh, loops.vertexToEdges[loop], vertexId, corner.m_adInnerDir,
                                     &corner.m_dHalfAngle) != 0)
      continue;
    corners.push_back(corner);
    cornerVertices.insert(vertexId);
  }
  std::stable_sort(corners.begin(), corners.end(),
                   [](const auto& a, const auto& b) { return a.m_dHalfAngle > b.m_dHalfAngle; });
  st_WriteCornerDump(corners, mesh);

  std::set<int> used;
  std::vector<NearPair> pairs;
  for (const st_FilletCornerVertex& corner : corners) {
    if (used.count(corner.m_iVertexId) != 0) continue;
    used.insert(corner.m_iVertexId);
    int partner = -1;
    MhwPolyline path;
    bool found = false;
    if (st_SelectBestPairBoundaryVertex(tolerances, meanEdgeLength, mesh, corner.m_iVertexId, loops, partner, path,
                                        found) != 0) {
      kLog.Info("st_SelectBestPairBoundaryVertex");
      return 1;
    }
    if (found && used.insert(partner).second) pairs.emplace_back(corner.m_iVertexId, partner);
  }
  for (const NearPair& pair : pairs) {
    st_BoundaryConstraint constraint;
    if (CreateConstraintFromVertexPair(mesh, pair, constraint) == 0) constraints.push_back(std::move(constraint));
  }
  kLog.Info("st_AddBoundaryConstraintGeneral end!");
  return 0;
}

}  // namespace mhns::base_surface
