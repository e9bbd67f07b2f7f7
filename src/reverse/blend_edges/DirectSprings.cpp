// Spring edges laid straight across a vertex blend, from where one fillet's side leaves it to where the next
// fillet's side enters: routed through pass points on the mesh, cleaned of turns near their ends, cut at sharp
// corners when they follow both fillets' sides, and planned again where they cross other edges.

#include <algorithm>
#include <utility>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhSimplex.h"
#include "mh_polygon/MhSurfaceWalk.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPolygonPoint.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/blend_edges/BlendSteps.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwVertexBlend");

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using EdgeIDPair = MhwVertexBlend::EdgeIDPair;

/// A route that follows both fillets' sides is cut where it turns by at least this much, in degrees.
constexpr double kCornerAngleDegrees = 40.0;
/// ... but only where both parts are at least this many trace steps long.
constexpr double kMinPieceInSteps = 2.5;
/// The tolerance of the spring curve's fit, in trace steps.
constexpr double kFitToleranceInSteps = 0.2;
constexpr double kProjectionTolerance = 1e-12;

/// Drops the inner points of a route that lie within a step of an end, or from which the route turns back towards it.
/// Sections folded onto one terminal put that point on the route many times over, and the way on from such a point
/// is the way to the next point that lies elsewhere. The test runs again on what is left until it drops nothing: a
/// point judged by the way on to a neighbour that goes is judged again by the way on to the point now next to it, as
/// the peak of a route that runs out past the fillets' corner and back is only once the points beside it are gone.
long st_FixTurningPolyline(double step, MhwPolyline& polyline) {
  if (polyline.size() < 1) return 1;
  for (;;) {
    const std::size_t count = polyline.size();
    if (count < 3) return 0;
    // The first point after i, or before it, that lies elsewhere, or else the end.
    const auto apart = [&](std::size_t i, bool forward) {
      const std::size_t end = forward ? count - 1 : 0;
      std::size_t k = forward ? i + 1 : i - 1;
      while (k != end && polyline[k].point() == polyline[i].point()) k = forward ? k + 1 : k - 1;
      return polyline[k].point();
    };
    // Seen from the first end going forward, or from the last going back.
    const auto turnsBack = [&](std::size_t i, bool forward) {
      const Vec3 here = polyline[i].point(), end = polyline[forward ? 0 : count - 1].point();
      return Distance(here, end) < step || Dot(apart(i, forward) - here, here - end) < 0.0;
    };
    std::vector<bool> drop(count, false);
    for (std::size_t i = 1; i + 1 < count; ++i) drop[i] = turnsBack(i, true) || turnsBack(i, false);
    if (std::ranges::find(drop, true) == drop.end()) return 0;
    MhwPolyline kept;
    for (std::size_t i = 0; i < count; ++i) {
      if (!drop[i]) kept.PushBack(polyline[i]);
    }
    polyline = std::move(kept);
  }
}

/// The turn of the route at an inner point, in degrees, seen along the mesh normal there.
double st_GetAngle(const MhwPolyline& polyline, std::size_t index) {
  Vec3 normal{0, 0, 0};
  polyline[index].GetSimplex().GetNormal(normal.data());
  const Vec3 incoming = polyline[index].point() - polyline[index - 1].point();
  const Vec3 outgoing = polyline[index + 1].point() - polyline[index].point();
  Vec3 u{0, 0, 0}, v{0, 0, 0};
  if (const long code = mhns::g_ProjectVectorOnPlane(kProjectionTolerance, incoming.data(), normal.data(), u.data()))
    kLog.Clear(mhns::MH_LOG_WARNING, "st_GetAngle", code, "g_ProjectVectorOnPlane");
  if (const long code = mhns::g_ProjectVectorOnPlane(kProjectionTolerance, outgoing.data(), normal.data(), v.data()))
    kLog.Clear(mhns::MH_LOG_WARNING, "st_GetAngle", code, "g_ProjectVectorOnPlane");
  return hxVecAng(kProjectionTolerance, u, v) * kDegreesPerRadian;
}

double st_Length(const MhwPolyline& polyline) {
  double length = 0.0;
  polyline.CalcLength(length);
  return length;
}

/// Cuts the piece with the sharpest inner corner there, when it turns enough and both parts stay long enough.
void st_DividePolylineAtSharpestCorner(double minAngle, double minLength, std::vector<MhwPolyline>& pieces,
                                       bool* divided) {
  *divided = false;
  double sharpest = 0.0;
  std::size_t piece = 0, corner = 0;
  bool any = false;
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    for (std::size_t j = 1; j + 1 < pieces[p].size(); ++j) {
      const double angle = st_GetAngle(pieces[p], j);
      if (angle > sharpest) sharpest = angle, piece = p, corner = j, any = true;
    }
  }
  if (!any || sharpest < minAngle) return;
  MhwPolyline head, tail;
  head.PushBackRange(pieces[piece], 0, corner + 1);
  tail.PushBackRange(pieces[piece], corner, pieces[piece].size());
  if (st_Length(head) < minLength || st_Length(tail) < minLength) return;
  pieces[piece] = head;
  pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(piece) + 1, tail);
  *divided = true;
}

/// The route in at most three pieces, cut at its sharpest corners.
void st_DividePassPolyline(double minAngle, double minLength, const MhwPolyline& pass,
                           std::vector<MhwPolyline>& pieces) {
  pieces.assign(1, pass);
  bool divided = false;
  st_DividePolylineAtSharpestCorner(minAngle, minLength, pieces, &divided);
  if (divided) st_DividePolylineAtSharpestCorner(minAngle, minLength, pieces, &divided);
}

/// The point on the mesh of an end of the route: the boundary vertex's own when it is in the kernel already, else the
/// point on its triangle.
bool st_EndPoint(const double* tolerances, tbx::TbmTriangleSet* mesh, const RvBoundaryVertex& vertex, long triangle,
                 double* point, MhwPolygonPoint& onMesh) {
  if (vertex.GetZarVertex() != nullptr && vertex.GetPolyPnt().IsValid()) {
    onMesh = vertex.GetPolyPnt();
    const Vec3& at = onMesh.point();
    point[0] = at.x, point[1] = at.y, point[2] = at.z;
    return true;
  }
  // An unset triangle id must not become a handle.
  if (triangle < 0 || triangle > static_cast<long>(INT32_MAX)) return kLog.Failed("invalid terminal triangle");
  const MhSimplex simplex(mesh, static_cast<int>(triangle), 2);
  double parameters[2] = {0.0, 0.0};
  if (simplex.CalcPointParam(tolerances, point, parameters) != 0) return kLog.Failed("MhSimplex::CalcPointParam");
  onMesh = MhwPolygonPoint(simplex, parameters[0], parameters[1], point);
  return true;
}

}  // namespace

namespace mhns::blend_edges {

_YX_EDGE* CreateSpringKernelEdge(const double* tolerances, MhwReverseData& data, _nw_curv* curve, long startVertex,
                                 long endVertex) {
  _YX_VERTEX* startKernel = data.GetBoundaryVertex(static_cast<int>(startVertex)).GetZarVertex();
  _YX_VERTEX* endKernel = data.GetBoundaryVertex(static_cast<int>(endVertex)).GetZarVertex();
  _YX_EDGE* kernelEdge = nullptr;
  if (!ZarGeomUtil::CreateZarEdge(tolerances, curve, YX_CURVE_NOT_DEGEN, 2, startKernel, endKernel, kernelEdge))
    return nullptr;
  _YX_VERTEX *edgeStart = nullptr, *edgeEnd = nullptr;
  yx_GetEdgeVertices(kernelEdge, &edgeStart, &edgeEnd);
  if (startKernel == nullptr) data.ModifyBoundaryVertex(static_cast<int>(startVertex)).SetZarVertex(edgeStart);
  if (endKernel == nullptr) data.ModifyBoundaryVertex(static_cast<int>(endVertex)).SetZarVertex(edgeEnd);
  return kernelEdge;
}

std::vector<long> EdgeIds(const std::vector<std::pair<long, bool>>& loopList) {
  std::vector<long> ids;
  ids.reserve(loopList.size());
  for (const auto& pair : loopList) ids.push_back(pair.first);
  return ids;
}

std::vector<std::pair<long, bool>> ReversedChain(std::vector<std::pair<long, bool>> chain) {
  std::ranges::reverse(chain);
  for (auto& pair : chain) pair.second = !pair.second;
  return chain;
}

bool GetFilletTerminalVB(const MhwReverseData& data, bool fromLast, int side, const MhwFillet& fillet, long* vertex,
                         long* edgeId) {
  const std::vector<MhwFillet::EdgeIDPair>& rims = fillet.GetRTerminalEdgeIDPairArray(side);
  if (rims.empty()) return kLog.Failed("");
  const auto& [id, forward] = fromLast ? rims.back() : rims.front();
  const bool atEdgeEnd = fromLast ? forward : !forward;
  const long found = data.GetBoundaryEdge(static_cast<int>(id)).GetConnectedBoundaryVertexID(atEdgeEnd ? 1 : 0);
  if (found < 0) return kLog.Failed("");
  *vertex = found;
  *edgeId = id;
  return true;
}

long RecalcSpringCurve(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwReverseData& data, long blendId,
                       long edgeId, const std::vector<long>& loopEdgeIds, bool* recalculated,
                       std::vector<long>* newEdgeIds) {
  *recalculated = false;
  MhwPolygonPoint ends[2];
  data.GetBoundaryEdge(static_cast<int>(edgeId)).GetPolyline().GetTerminals(ends);

  bool reached = false;
  MhwPolyline path;
  const long code = g_ConnectTwoPointsOnPolygonByPlannerPath2(tolerances, mesh, ends, reached, path);
  if (code != 0 || !reached) {
    kLog.FailedWith(code, "g_ConnectTwoPointsOnPolygonByPlannerPath2");
    return -1;
  }

  bool crosses = false;
  std::vector<long> crossed;
  if (data.GetBoundaryEdge(static_cast<int>(edgeId))
          .CheckBoundaryEdgesInterfere(tolerances, data.GetAverageEdgeLength(), data, path, crosses, crossed) != 0)
    kLog.Failed("BoundaryEdge::CheckBoundaryEdgesInterfere");

  if (!crosses) {
    BoundaryEdge& edge = data.ModifyBoundaryEdge(static_cast<int>(edgeId));
    edge.SetPolylineWithMaintenance(tolerances, data, path);
    std::set<int> triangles;
    path.CollectRelatedTriangle(triangles);
    data.SetBEIDTri(edgeId, triangles);
    tbx::TbmAutoNwCurvPtr curve;
    if (path.CreateNbc(tolerances, curve.Out(), false, false, true, 1.0) != 0)
      return kLog.Error("MhwPolyline::CreateNbc");
    const BoundaryEdge& updated = data.GetBoundaryEdge(static_cast<int>(edgeId));
    if (updated.GetZarEdgeArray().size() != 1) return 1;
    if (const long replaced = yx_ReplaceEdgeGeometry(updated.GetZarEdgeArray().front().GetEdge(), curve.Get()))
      kLog.FailedWith(replaced, "yx_ReplaceEdgeGeometry");
    return 0;
  }

  std::vector<long> kept;
  for (const long id : crossed) {
    if (std::ranges::find(loopEdgeIds, id) != loopEdgeIds.end()) continue;
    if (data.GetBoundaryEdge(static_cast<int>(id)).GetType() == BoundaryEdge::Fterminal) continue;
    kept.push_back(id);
  }
  if (kept.empty()) return kLog.Error(Format("Interfere remained at %ld", edgeId).c_str());
  if (MhwReverseUtil::RepairInterference(tolerances, mesh, data, MhwReverseDataDef::RegionType_VertexBlend, blendId,
                                         edgeId, path, kept, *newEdgeIds) != 0)
    return kLog.Error(Format("MhwReverseUtil::RepairInterference at %ld", edgeId).c_str());
  *recalculated = true;
  return 0;
}

}  // namespace mhns::blend_edges

bool MhwVertexBlend::CreateBoundaryEdgeConnectingFilletDirect(
    const double* tolerances, MhwReverseData& data, std::vector<EdgeIDPair>& loopList, mhns::DebugFileOpen& orderFile,
    mhns::DebugFileOpen& refPointFile, const std::vector<RvTraceSectionRangeInfo>& ranges, double* startPoint,
    double* endPoint, long startTriangle, long endTriangle, const FilletEnd& first, const FilletEnd& second,
    const std::pair<_fw_vec, _fw_vec>& firstTerminalPoints, const std::pair<_fw_vec, _fw_vec>& secondTerminalPoints) {
  using namespace mhns::blend_edges;
  (void)refPointFile, (void)firstTerminalPoints, (void)secondTerminalPoints;
  const double startToEnd = Distance(Vec3::From(startPoint), Vec3::From(endPoint));
  const MhwFillet& firstFillet = data.GetFillet(static_cast<int>(first.first));
  const MhwFillet& secondFillet = data.GetFillet(static_cast<int>(second.first));
  tbx::TbmTriangleSet* mesh = data.GetMultiTriangle()->container();
  const double step = data.GetTraceStep();

  long startVertex = -1, endVertex = -1, unused = -1;
  if (!GetFilletTerminalVB(data, !first.second, first.second ? 0 : 1, firstFillet, &startVertex, &unused) ||
      !GetFilletTerminalVB(data, !second.second, second.second ? 1 : 0, secondFillet, &endVertex, &unused))
    return kLog.Failed("st_GetFilletTerminalVB");

  MhwPolygonPoint startOnMesh, endOnMesh;
  if (!st_EndPoint(tolerances, mesh, data.GetBoundaryVertex(static_cast<int>(startVertex)), startTriangle, startPoint,
                   startOnMesh) ||
      !st_EndPoint(tolerances, mesh, data.GetBoundaryVertex(static_cast<int>(endVertex)), endTriangle, endPoint,
                   endOnMesh))
    return false;

  MhwPolyline pass;
  long specialMode = 0;
  bool useTracePoint = false;
  CollectPassPnt(tolerances, mesh, data, firstFillet, secondFillet, first.second, second.second, startOnMesh, endOnMesh,
                 ranges, startPoint, endPoint, startTriangle, endTriangle, pass, &specialMode, &useTracePoint);
  if (st_FixTurningPolyline(step, pass) != 0) kLog.Failed("st_FixTurningPolyline");

  std::vector<MhwPolyline> pieces;
  if (specialMode == 2)
    st_DividePassPolyline(kCornerAngleDegrees, kMinPieceInSteps * step, pass, pieces);
  else
    pieces.assign(1, pass);

  long pieceStart = startVertex;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    std::vector<_fw_vec> referencePoints;
    pieces[k].CollectPoints(referencePoints);
    orderFile.Print("      SpecialMode: %ld\n", specialMode);
    orderFile.Print("      RefPointNum: %ld\n", static_cast<long>(referencePoints.size()));
    for (const Vec3& point : referencePoints) orderFile.Print("          %lf, %lf, %lf\n", point.x, point.y, point.z);
    orderFile.Print("      dStartToEndVectorLength: %lf\n", startToEnd);

    const long id = data.CreateBoundaryEdge(BoundaryEdge::Spring);
    orderFile.Print("    BoundaryEdgeID:%ld\n", id);
    orderFile.Print("      FilletID:%ld, %ld\n", first.first, second.first);
    const long pieceEnd =
        k + 1 == pieces.size() ? endVertex : data.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided);
    data.ModifyBoundaryEdge(static_cast<int>(id)).SetConnectedBoundaryVertexID(0, pieceStart, data);
    data.ModifyBoundaryEdge(static_cast<int>(id)).SetConnectedBoundaryVertexID(1, pieceEnd, data);
    data.ModifyBoundaryVertex(static_cast<int>(pieceStart)).PushBackAroundBoundaryEdge(id);
    data.ModifyBoundaryVertex(static_cast<int>(pieceEnd)).PushBackAroundBoundaryEdge(id);

    bool interferes = false;
    std::vector<_fw_vec> fitPoints;
    if (const long code =
            data.ModifyBoundaryEdge(static_cast<int>(id)).CreatePolyline(tolerances, data, pieces[k], interferes)) {
      kLog.FailedWith(code, "MhwBoundaryEdge::CreatePolyline");
      fitPoints = referencePoints;
    } else {
      data.GetBoundaryEdge(static_cast<int>(id)).GetPolyline().CollectPoints(fitPoints);
    }

    const double fitTolerances[3] = {tolerances[0], tolerances[1], kFitToleranceInSteps * step};
    tbx::TbmAutoNwCurvPtr curve;
    if (gm_ApproximatePointsByCubicSplineCurve(fitTolerances, static_cast<long>(fitPoints.size()), fitPoints.data(),
                                               curve.Out()) != 0)
      return kLog.Failed(mhns::Format("VertexBlendID(%ld), SpringBoundaryEdgeID(%ld)", m_iId, id).c_str());
    _YX_EDGE* kernelEdge = CreateSpringKernelEdge(tolerances, data, curve.Get(), pieceStart, pieceEnd);
    if (kernelEdge == nullptr) return kLog.Failed("");
    BoundaryEdge& edge = data.ModifyBoundaryEdge(static_cast<int>(id));
    edge.SetUseTracePoint(useTracePoint);
    edge.SetZarOneEdge(ZarEdgeDir(kernelEdge, 1));

    bool recalculated = false;
    std::vector<long> newIds;
    if (interferes &&
        RecalcSpringCurve(tolerances, mesh, data, m_iId, id, EdgeIds(loopList), &recalculated, &newIds) != 0)
      kLog.Failed("st_RecalcSpringCurve");
    if (recalculated) {
      for (const long newId : newIds) loopList.emplace_back(newId, true);
    } else {
      loopList.emplace_back(id, true);
    }
    pieceStart = pieceEnd;
  }
  return true;
}
