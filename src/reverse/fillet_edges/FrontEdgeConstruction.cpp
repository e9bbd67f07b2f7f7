// A new front edge straight across a fillet end, from the corner where side 0 ends to the corner where side 1 ends.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/MhShortestPath.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/fillet_edges/FrontEdgeSteps.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwFillet");

using namespace mhns::fillet_edges;

/// The neighbouring trace's sections are used only when they span less than this many chord lengths.
constexpr double kMaxTraceSpanInChords = 4.0;
/// A section centre nearer one corner than this share of the chord does not guide the trace across.
constexpr double kMinCentreShare = 0.2;
/// Curves through points are approximated to this share of the trace step; refits of polylines to this share.
constexpr double kCurveDeviationPerStep = 0.1;
constexpr double kRefitDeviationPerStep = 0.2;
constexpr long kNotSet = -30001;

/// The middle of the shortest path along mesh edges between the two points, in their triangles.
bool st_RefineMiddlePointUsingShortestPath(const double* tolerances, tbx::TbmTriangleSet* mesh, const long* triangles,
                                           const Vec3* points, Vec3& middle) {
  MhwPolygonPoint ends[2];
  for (int k = 0; k < 2; ++k) {
    const MhwTriangleP triangle{mesh, triangles[k]};
    double s = 0.0, t = 0.0;
    if (const long code = triangle.CalcParam(tolerances[0], points[k].data(), s, t)) {
      return kLog.FailedWith(code, "CalcParam"), false;
    }
    ends[k] = MhwPolygonPoint(MhSimplex(triangle), s, t, points[k]);
  }
  MhwPolyline path;
  if (const long code = mhns::g_GetShortestPathThroughVertex(mesh, ends[0], ends[1], {}, path)) {
    return kLog.FailedWith(code, "g_GetShortestPathThroughVertex"), false;
  }
  MhwPolygonPoint half;
  if (const long code = mhns::g_GetPolylinePointByParam(tolerances[1], path, 0.5, &half)) {
    return kLog.FailedWith(code, "g_GetPolylinePointByParam"), false;
  }
  middle = half.point();
  return true;
}

/// The point in its triangle; nothing when it has no parameters there.
void st_PushBackInTriangle(const double* tolerances, tbx::TbmTriangleSet* mesh, long triangle, const Vec3& point,
                           MhwPolyline& polyline) {
  const MhSimplex simplex(mesh, static_cast<int>(triangle), 2);
  double parameters[2] = {0.0, 0.0};
  if (triangle < 0 || simplex.CalcPointParam(tolerances, point.data(), parameters) != 0) return;
  polyline.PushBack(simplex, parameters[0], parameters[1], point.data());
}

}  // namespace

long MhwFillet::CreateFTerminalBoundaryEdge(const double* tolerances, MhwReverseData& data, long terminal,
                                            _YX_VERTEX* kernelVertices[2][2], long cornerVertices[2][2],
                                            long cornerTriangles[2][2]) {
  tbx::TbmTriangleSet* mesh = data.ModifyMultiTriangle()->container();
  const int t = static_cast<int>(terminal);
  const double step = data.GetTraceStep();

  // The corners: the connect points, moved onto the corner kernel vertices where those exist.
  Vec3 ends[2];
  long endTriangles[2];
  for (int side = 0; side < 2; ++side) {
    const RvConnectPoint& point = GetConnectPoint(t, side);
    point.GetPoint(ends[side].data());
    if (kernelVertices[t][side] != nullptr) yx_GetVertexGeometry(kernelVertices[t][side], ends[side]);
    endTriangles[side] = cornerTriangles[t][side] != kNotSet ? cornerTriangles[t][side] : point.GetTriID();
  }
  const MhwReverseData::Trace& trace = data.GetTrace(static_cast<int>(GetTraceID()));
  const MhwReverseData::Section& section =
      trace.GetSection(static_cast<int>(t == 0 ? GetSectionIDInTrace().front() : GetSectionIDInTrace().back()));

  tbx::TbmAutoNwCurvPtr curve;
  MhwPolyline throughTrace;
  const bool fromTrace = IsConnectPointFromTrace(t, 0) || IsConnectPointFromTrace(t, 1);
  if (!fromTrace) {
    if (!section.CreateSectionCurve(tolerances, data, ends[0].data(), ends[1].data(), nullptr, nullptr, true,
                                    curve.Out())) {
      return kLog.Error("CreateSectionCurve", 11);
    }
  } else {
    std::vector<Vec3> points{ends[0]};
    st_PushBackInTriangle(tolerances, mesh, endTriangles[0], ends[0], throughTrace);
    // Where both corners were taken over from one earlier trace, its sections between them guide the edge.
    const RvConnectPoint& first = GetConnectPoint(t, 0);
    const RvConnectPoint& second = GetConnectPoint(t, 1);
    const long other = first.GetConnectTraceID();
    if (IsConnectPointFromTrace(t, 0) && IsConnectPointFromTrace(t, 1) && first.IsUseForRTerminal() &&
        second.IsUseForRTerminal() && other == second.GetConnectTraceID() && other >= 0 && other < GetTraceID()) {
      const long a = first.GetConnectSectionID();
      const long b = second.GetConnectSectionID();
      if (static_cast<double>(std::abs(a - b)) * step < kMaxTraceSpanInChords * Distance(ends[0], ends[1])) {
        const MhwReverseData::Trace& neighbour = data.GetTrace(static_cast<int>(other));
        const int side = (a > b) == (t == 0) ? 1 : 0;
        const long direction = a < b ? 1 : -1;
        for (long i = a + direction; i != b; i += direction) {
          if (i < 0 || i >= neighbour.GetSectionNum()) break;
          const MhwReverseData::PassedPointsOnSection& passed =
              neighbour.GetSection(static_cast<int>(i)).GetPassedPoints(side);
          Vec3 point = passed.terminalPoint();
          points.push_back(point);
          if (mhns::g_PushBackPolygonPointToPolyline(tolerances, mesh, 2,
                                                     static_cast<long>(passed.GetTerminalTriangle()), point.data(),
                                                     throughTrace) != 0) {
            kLog.Failed("g_PushBackPolygonPointToPolyline");
          }
        }
      }
    }
    points.push_back(ends[1]);
    st_PushBackInTriangle(tolerances, mesh, endTriangles[1], ends[1], throughTrace);
    if (!ZarGeomUtil::CreateCurveOnSurface(tolerances, kCurveDeviationPerStep * step, static_cast<int>(points.size()),
                                           points.data(), curve.Out(), ZarGeomUtil::kKeepPoints, 1.0)) {
      return kLog.Error("CreateCurveOnSurface", 20);
    }
  }

  _YX_EDGE* kernelEdge = nullptr;
  if (!ZarGeomUtil::CreateZarEdge(tolerances, curve.Get(), YX_CURVE_NOT_DEGEN, 3, kernelVertices[t][0],
                                  kernelVertices[t][1], kernelEdge)) {
    return kLog.Error("CreateZarEdge", 21);
  }

  // The polyline follows the mesh from one corner through the middle of the end to the other.
  Vec3 centre = section.centre();
  Vec3 middle = centre;
  Vec3 normal;
  MhwTriangleP(mesh, section.GetCenterTri()).GetNormal(normal.data(), false);
  const bool refined = Distance(ends[0], centre) < kMinCentreShare * Distance(ends[0], ends[1]);
  if (refined && !st_RefineMiddlePointUsingShortestPath(tolerances, mesh, endTriangles, ends, middle)) {
    kLog.FailedWith(GetID(), "st_RefineMiddlePointUsingShortestPath");
    middle = centre;
  }
  std::set<long long> crossed;
  std::vector<MhSimplex> simplices;
  std::vector<std::pair<double, double>> parameters;
  bool hitBoundary = false;
  const bool traced = MhwReverseData::TraceTriangleBetweenTwoPoint(
      *data.GetMultiTriangle(), data, ends[0].data(), ends[1].data(), middle.data(), endTriangles[0], endTriangles[1],
      normal.data(), crossed, simplices, parameters, hitBoundary);
  if (!traced) {
    kLog.FailedWith(GetID(), "MhwReverseData::TraceTriangleBetweenTwoPoint");
    if (refined) {
      kLog.Failed(mhns::Format("Start : %f, %f, %f  End : %f, %f, %f  Mid : %f, %f, %f Center : %f, %f, %f", ends[0].x,
                               ends[0].y, ends[0].z, ends[1].x, ends[1].y, ends[1].z, middle.x, middle.y, middle.z,
                               centre.x, centre.y, centre.z)
                      .c_str());
    }
  }
  const bool useTracePoints = throughTrace.size() >= 3;
  MhwPolyline polyline;
  if (useTracePoints) {
    polyline = throughTrace;
  } else {
    st_PushBackInTriangle(tolerances, mesh, endTriangles[0], ends[0], polyline);
    if (traced && !hitBoundary && simplices.size() > 2) {
      for (std::size_t i = 1; i + 1 < simplices.size(); ++i) {
        Vec3 point;
        simplices[i].CalcParamPoint(parameters[i].first, parameters[i].second, point.data());
        polyline.PushBack(simplices[i], parameters[i].first, parameters[i].second, point.data());
      }
    }
    st_PushBackInTriangle(tolerances, mesh, endTriangles[1], ends[1], polyline);
  }

  const long id = data.CreateBoundaryEdge(BoundaryEdge::Fterminal);
  bool interferes = false;
  {
    BoundaryEdge& edge = data.ModifyBoundaryEdge(static_cast<int>(id));
    edge.SetUseTracePoint(useTracePoints);
    edge.SetZarOneEdge(ZarEdgeDir(kernelEdge, YX_DIR_FORWARD));
    edge.SetRegion(t == 0 ? 0 : 1, MhwReverseDataDef::RegionType_Fillet, GetID());
    edge.SetConnectedBoundaryVertexID(0, cornerVertices[t][0], data);
    edge.SetConnectedBoundaryVertexID(1, cornerVertices[t][1], data);
    if (edge.CreatePolyline(tolerances, data, polyline, interferes) != 0)
      kLog.Failed("MhwBoundaryEdge::CreatePolyline");
  }
  if (fromTrace) {
    const BoundaryEdge& edge = data.GetBoundaryEdge(static_cast<int>(id));
    if (edge.GetZarEdgeArray().size() != 1) return kLog.Error("vpZarEdge.size() != 1", 31);
    const double refitTolerances[3] = {tolerances[0], tolerances[1], kRefitDeviationPerStep * step};
    tbx::TbmAutoNwCurvPtr refit;
    _YX_CURVE* kernelCurve = nullptr;
    if (edge.GetPolyline().CreateNbc(refitTolerances, refit.Out(), true, true, false, step) == 0 &&
        yx_GetEdgeCurve(edge.GetZarEdgeArray().front().GetEdge(), &kernelCurve) == 0) {
      yx_ReplaceCurveGeometry(kernelCurve, refit.Get());
    }
  }

  // The new edge goes beside the rim edges in the lists of both corners.
  const std::vector<EdgeIDPair>& rim0 = GetRTerminalEdgeIDPairArray(0);
  const std::vector<EdgeIDPair>& rim1 = GetRTerminalEdgeIDPairArray(1);
  if (rim0.empty() || rim1.empty()) return kLog.Error("empty vzBoundaryEdgeIDPair", 31);
  struct Placement {
    long vertex;
    long reference;
    bool after;
    long failure;
  };
  const Placement corners[2] = {t == 0 ? Placement{cornerVertices[0][0], rim0.front().first, false, 32}
                                       : Placement{cornerVertices[1][0], rim0.back().first, true, 34},
                                t == 0 ? Placement{cornerVertices[0][1], rim1.front().first, true, 33}
                                       : Placement{cornerVertices[1][1], rim1.back().first, false, 35}};
  for (const Placement& corner : corners) {
    if (!IsVertexIndex(data, corner.vertex) || !data.ModifyBoundaryVertex(static_cast<int>(corner.vertex))
                                                    .InsertAroundBoundaryEdge(corner.reference, id, corner.after)) {
      return kLog.Error("", corner.failure);
    }
  }

  // Where the new edge crosses border edges, the route along them takes its place.
  std::vector<long> replacement;
  if (interferes && GetSectionIDInTrace().size() > 1) {
    const MhwPolyline edgePolyline = data.GetBoundaryEdge(static_cast<int>(id)).GetPolyline();
    std::vector<long> crossing;
    bool stillInterferes = false;
    if (data.GetBoundaryEdge(static_cast<int>(id))
            .CheckBoundaryEdgesInterfere(tolerances, data.GetAverageEdgeLength(), data, edgePolyline, stillInterferes,
                                         crossing) != 0) {
      kLog.Failed("BoundaryEdge::CheckBoundaryEdgesInterfere");
    }
    std::sort(crossing.begin(), crossing.end());
    std::set<long> own;
    for (int side = 0; side < 2; ++side) {
      for (const auto& [rimId, forward] : GetRTerminalEdgeIDPairArray(side)) own.insert(rimId);
    }
    std::vector<long> borders;
    for (const long other : crossing) {
      if (own.contains(other) || !IsEdgeIndex(data, other)) continue;
      if (data.GetBoundaryEdge(static_cast<int>(other)).GetType() == BoundaryEdge::Border) borders.push_back(other);
    }
    if (!borders.empty() &&
        MhwReverseUtil::RepairInterference(tolerances, mesh, data, MhwReverseDataDef::RegionType_Fillet, GetID(), id,
                                           edgePolyline, borders, replacement) != 0) {
      replacement.clear();
      kLog.Failed("MhwReverseUtil::RepairInterference");
    }
  }

  if (replacement.empty()) {
    SetOneFTerminalEdgeIDPair(terminal, {id, true});
    return 0;
  }
  std::vector<EdgeIDPair> route;
  long current = cornerVertices[t][0];
  for (const long piece : replacement) {
    const BoundaryEdge& edge = data.GetBoundaryEdge(static_cast<int>(piece));
    const bool forward = edge.GetConnectedBoundaryVertexID(0) == current;
    route.emplace_back(piece, forward);
    current = edge.GetConnectedBoundaryVertexID(forward ? 1 : 0);
  }
  SetFTerminalEdgeIDPairArray(terminal, route);
  return 0;
}
