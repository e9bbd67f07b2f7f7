// The join of two fillets around a vertex blend where the end of one or both lies on a border: the rim runs from the
// first fillet's corner to the border, along the border and from the border to the second fillet's corner.

#include <list>
#include <map>
#include <utility>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPolygonPoint.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/blend_edges/BlendSteps.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwVertexBlend");

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using EdgeIDPair = MhwVertexBlend::EdgeIDPair;
using EdgeList = std::vector<EdgeIDPair>;

/// A walk along the border gives up after this many edges.
constexpr int kMaxBorderSteps = 20;
/// A detour along the border may be at most this many times the straight distance between its ends.
constexpr double kMaxDetourRatio = 10.0;
/// Border edges are split only farther than this many average mesh edges from their ends.
constexpr double kSplitInEdgeLengths = 0.1;
/// The tolerance of the spring curve's fit, in trace steps.
constexpr double kFitToleranceInSteps = 0.2;

bool st_IsBorder(const MhwReverseData& data, long edgeId) {
  return data.GetBoundaryEdge(static_cast<int>(edgeId)).GetBorderEdgeID() >= 0;
}

/// Whether a border boundary edge ends at the vertex.
bool st_TouchesBorder(const MhwReverseData& data, long vertexId) {
  for (const long id : data.GetBoundaryVertex(static_cast<int>(vertexId)).GetAroundBoundaryEdgeIDList()) {
    if (st_IsBorder(data, id)) return true;
  }
  return false;
}

Vec3 st_Position(const MhwReverseData& data, long vertexId) {
  Vec3 point{0, 0, 0};
  data.GetBoundaryVertex(static_cast<int>(vertexId)).GetCod(point.data());
  return point;
}

/// Splits a border boundary edge at a point, or takes its end vertex near the point; the halves get the border colour.
long st_BreakBorderBE(const double* tolerances, double splitTolerance, MhwReverseData& data, long borderEdge,
                      const MhwPolygonPoint& point, long* vertex, bool* broken, long* newEdges) {
  return kLog.Guarded("st_BreakBorderBE", 99L, [&] {
    MH_VERIFY(broken != nullptr);
    MH_VERIFY(newEdges != nullptr);
    long edgeId = borderEdge;
    if (const long code = MhwReverseUtil::BreakBoundaryEdgeByPolygonPoint(tolerances, splitTolerance, data, &edgeId,
                                                                          point, RvBoundaryVertex::Type_Reserved3,
                                                                          broken, vertex, newEdges)) {
      kLog.Clear(mhns::MH_LOG_ERROR, "st_BreakBorderBE", code, "MhwReverseUtil::BreakBoundaryEdgeByPolygonPoint");
      return 10L;
    }
    if (*broken) {
      for (int k = 0; k < 2; ++k) {
        if (newEdges[k] < 0) continue;
        if (const long code = MhwReverseUtil::SetBoundaryEdgeZarEdgeColor(data, newEdges[k], 1))
          kLog.Clear(mhns::MH_LOG_WARNING, "st_BreakBorderBE", code, "MhwReverseUtil::SetBoundaryEdgeZarEdgeColor");
      }
    }
    return 0L;
  });
}

/// Walks border boundary edges from a vertex, turning round each vertex from the edge it came by, towards a goal.
/// @return false for a broken order round a vertex or no border edge to go on by; true otherwise, `found` telling
///   whether the goal was reached within the steps allowed.
bool st_ConnectBoundaryVertexAlongBorder(const MhwReverseData& data, long startVertex, long startEdge, bool turnNext,
                                         long goalVertex, bool* found, EdgeList& path) {
  *found = false;
  long vertex = startVertex, from = startEdge;
  for (int step = 0; step < kMaxBorderSteps; ++step) {
    const RvBoundaryVertex& around = data.GetBoundaryVertex(static_cast<int>(vertex));
    long edge = from;
    do {
      edge = turnNext ? around.GetNextAroundEdge(edge) : around.GetPrevAroundEdge(edge);
      if (edge < 0) return (kLog.FailedWith(from, "Invalid BV connection around BE"), false);
    } while (!st_IsBorder(data, edge) && edge != from);
    if (edge == startEdge) return kLog.Failed("No boundary edge found");

    const BoundaryEdge& along = data.GetBoundaryEdge(static_cast<int>(edge));
    const bool forward = along.GetConnectedBoundaryVertexID(0) == vertex;
    const long next = along.GetConnectedBoundaryVertexID(forward ? 1 : 0);
    path.emplace_back(edge, forward);
    if (next == goalVertex) {
      *found = true;
      return true;
    }
    vertex = next, from = edge;
  }
  return true;
}

/// A new spring edge between a fillet's corner and its border vertex, running from the corner for the first fillet
/// and towards it for the second; on the border side of the fillet it follows the trace's sides past the fillet.
bool st_ConnectFilletTerminalToBorder(const double* tolerances, MhwReverseData& data, const MhwFillet& fillet,
                                      bool fromLast, int side, bool onBorder, long blendId, long borderVertex,
                                      bool isFirst, const std::vector<long>& loopEdgeIds, EdgeList& chain) {
  using namespace mhns::blend_edges;
  tbx::TbmTriangleSet* mesh = data.GetMultiTriangle()->container();
  long corner = -1, endEdge = -1;
  if (!GetFilletTerminalVB(data, fromLast, side, fillet, &corner, &endEdge))
    return kLog.Failed("st_GetFilletTerminalVB");

  std::vector<Vec3> points{st_Position(data, corner)};
  MhwPolyline polyline;
  polyline.PushBack(data.GetBoundaryVertex(static_cast<int>(corner)).GetPolyPnt());
  const auto push = [&](const Vec3& point, long triangle) {
    points.push_back(point);
    if (mhns::g_PushBackPolygonPointToPolyline(tolerances, mesh, 2, triangle, point.data(), polyline) != 0)
      kLog.Failed("g_PushBackPolygonPointToPolyline");
  };

  if (onBorder) {
    const MhwReverseData::Trace& trace = data.GetTrace(static_cast<int>(fillet.GetTraceID()));
    const std::deque<long>& sections = fillet.GetSectionIDInTrace();
    if (!sections.empty()) {
      const long stride = fromLast ? 1 : -1;
      for (long s = fromLast ? sections.back() + 1 : sections.front() - 1; s >= 0 && s < trace.GetSectionNum();
           s += stride) {
        const MhwReverseData::PassedPointsOnSection& passed =
            trace.GetSection(static_cast<int>(s)).GetPassedPoints(side);
        if (passed.IsLack()) break;
        Vec3 point{0, 0, 0};
        passed.GetTerminalPoint(point.data());
        push(point, static_cast<long>(passed.GetTerminalTriangle()));
      }
    }
    const std::vector<double>& extra = trace.GetExtraPoints(fromLast ? 1 : 0, side);
    const std::vector<long>& extraTriangles = trace.GetExtraTriangle(fromLast ? 1 : 0, side);
    for (std::size_t k = 0; 3 * k + 2 < extra.size(); ++k) {
      push(Vec3::From(&extra[3 * k]), k < extraTriangles.size() ? extraTriangles[k] : -1);
    }
  }
  points.push_back(st_Position(data, borderVertex));
  polyline.PushBack(data.GetBoundaryVertex(static_cast<int>(borderVertex)).GetPolyPnt());
  if (!isFirst) {
    std::ranges::reverse(points);
    polyline.Reverse();
  }

  const double fitTolerances[3] = {tolerances[0], tolerances[1], kFitToleranceInSteps * data.GetTraceStep()};
  tbx::TbmAutoNwCurvPtr curve;
  if (const long code = gm_ApproximatePointsByCubicSplineCurve(fitTolerances, static_cast<long>(points.size()),
                                                               points.data(), curve.Out())) {
    kLog.FailedWith(code, "gm_ApproximatePointsByCubicSplineCurve");
    curve.Reset();
    if (const long line = nwCvLnNb(tolerances, 0, points.front(), points.back(), curve.Out()))
      return (kLog.FailedWith(line, "nwCvLnNb"), false);
  }

  const long startVertex = isFirst ? corner : borderVertex, endVertex = isFirst ? borderVertex : corner;
  _YX_EDGE* kernelEdge = CreateSpringKernelEdge(tolerances, data, curve.Get(), startVertex, endVertex);
  if (kernelEdge == nullptr) return kLog.Failed("");

  const long id = data.CreateBoundaryEdge(BoundaryEdge::Spring);
  data.ModifyBoundaryEdge(static_cast<int>(id)).SetZarOneEdge(ZarEdgeDir(kernelEdge, 1));
  data.ModifyBoundaryEdge(static_cast<int>(id)).SetConnectedBoundaryVertexID(0, startVertex, data);
  data.ModifyBoundaryEdge(static_cast<int>(id)).SetConnectedBoundaryVertexID(1, endVertex, data);
  data.ModifyBoundaryVertex(static_cast<int>(borderVertex)).PushBackAroundBoundaryEdge(id);
  data.ModifyBoundaryVertex(static_cast<int>(corner)).PushBackAroundBoundaryEdge(id);

  bool modified = false;
  if (data.ModifyBoundaryEdge(static_cast<int>(id)).CreatePolyline(tolerances, data, polyline, modified) != 0)
    kLog.Failed("MhwBoundaryEdge::CreatePolyline");
  {
    tbx::TbmAutoNwCurvPtr onMesh;
    if (data.GetBoundaryEdge(static_cast<int>(id))
            .GetPolyline()
            .CreateNbc(tolerances, onMesh.Out(), false, false, true, 1.0) == 0) {
      if (const long code = yx_ReplaceEdgeGeometry(kernelEdge, onMesh.Get()))
        kLog.FailedWith(code, "yx_ReplaceEdgeGeometry");
    }
  }

  chain.assign(1, {id, true});
  if (modified) {
    bool recalculated = false;
    std::vector<long> newIds;
    if (RecalcSpringCurve(tolerances, mesh, data, blendId, id, loopEdgeIds, &recalculated, &newIds) != 0)
      kLog.Failed("st_RecalcSpringCurve");
    if (recalculated) {
      chain.clear();
      for (const long newId : newIds) chain.emplace_back(newId, true);
    }
  }

  data.ModifyBoundaryVertex(static_cast<int>(borderVertex))
      .SortAroundBoundaryEdgeByUsingPolyline(tolerances, mesh, data);
  data.ModifyBoundaryVertex(static_cast<int>(corner)).SortAroundBoundaryEdgeByUsingPolyline(tolerances, mesh, data);
  return true;
}

}  // namespace

bool MhwVertexBlend::CreateBoundaryEdgeConnectingFilletNearBorder(const double* tolerances, MhwReverseData& data,
                                                                  std::vector<EdgeIDPair>& loopList, int borderCase,
                                                                  const FilletEnd& first, const FilletEnd& second) {
  using namespace mhns::blend_edges;
  std::map<long, long> edgeToBorderEdge;
  MhwReverseData::BorderEdge::PrepareEdgeToBorderEdgeMap(data, edgeToBorderEdge);
  const bool onBorder[2] = {borderCase == 0 || borderCase == 1, borderCase == 0 || borderCase == 2};
  const FilletEnd ends[2] = {first, second};
  const double splitTolerance = kSplitInEdgeLengths * data.GetAverageEdgeLength();
  long borderVertex[2] = {-1, -1};
  long endEdge[2] = {-1, -1};
  EdgeList chains[2];
  const std::vector<long> loopEdgeIds = EdgeIds(loopList);

  const auto fromLastOf = [&](int i) { return !ends[i].second; };
  const auto sideOf = [&](int i) {
    const int fromLast = fromLastOf(i) ? 1 : 0;
    return i == 0 ? fromLast : 1 - fromLast;
  };
  const auto filletOf = [&](int i) -> const MhwFillet& { return data.GetFillet(static_cast<int>(ends[i].first)); };

  // Fillets whose end lies on the border reach it along their trace.
  for (int i = 0; i < 2; ++i) {
    if (!onBorder[i]) continue;
    long corner = -1;
    if (!GetFilletTerminalVB(data, fromLastOf(i), sideOf(i), filletOf(i), &corner, &endEdge[i]))
      return kLog.Failed("st_GetFilletTerminalVB");
    if (st_TouchesBorder(data, corner)) {
      borderVertex[i] = corner;
      continue;
    }
    const RvConnectPoint& connect =
        data.GetTrace(static_cast<int>(filletOf(i).GetTraceID())).GetConnectPoint(fromLastOf(i) ? 1 : 0, sideOf(i));
    long borderEdgeId = -1, boundaryEdgeId = -1;
    MhwPolygonPoint onBorderPoint;
    if (const long code = MhwReverseData::BorderEdge::FindConnectPointBorderBE(
            data, connect, edgeToBorderEdge, &borderEdgeId, &boundaryEdgeId, &onBorderPoint))
      return (kLog.FailedWith(code, "FindConnectPointBorderBE"), false);
    bool broken = false;
    long newEdges[2] = {-1, -1};
    if (const long code = st_BreakBorderBE(tolerances, splitTolerance, data, boundaryEdgeId, onBorderPoint,
                                           &borderVertex[i], &broken, newEdges))
      return (kLog.FailedWith(code, "st_BreakBorderBE"), false);
    if (!st_ConnectFilletTerminalToBorder(tolerances, data, filletOf(i), fromLastOf(i), sideOf(i), true, m_iId,
                                          borderVertex[i], i == 0, loopEdgeIds, chains[i]))
      return kLog.Failed("st_ConnectFilletTerminalToBorder");
  }

  // The others go to the border point nearest to their corner, found from the first fillet's border vertex.
  for (int i = 0; i < 2; ++i) {
    if (onBorder[i]) continue;
    const int other = 1 - i;
    if (borderVertex[other] < 0) return kLog.Failed("No trimming point on border!");
    long corner = -1;
    if (!GetFilletTerminalVB(data, fromLastOf(i), sideOf(i), filletOf(i), &corner, &endEdge[i]))
      return kLog.Failed("st_GetFilletTerminalVB");
    if (st_TouchesBorder(data, corner)) {
      borderVertex[i] = corner;
      continue;
    }
    const Vec3 position = st_Position(data, corner);
    long boundaryEdgeId = -1;
    MhwPolygonPoint nearest;
    if (const long code = MhwReverseData::BorderEdge::FindNearestPointBorderBE(
            data, position.data(), borderVertex[other], &boundaryEdgeId, &nearest))
      return (kLog.FailedWith(code, "FindNearestPointBorderBE"), false);
    bool broken = false;
    long newEdges[2] = {-1, -1};
    if (const long code = st_BreakBorderBE(tolerances, splitTolerance, data, boundaryEdgeId, nearest, &borderVertex[i],
                                           &broken, newEdges))
      return (kLog.FailedWith(code, "st_BreakBorderBE"), false);
    if (!broken) {
      // The point is a vertex already: an edge between it and the corner may serve as it is.
      const bool isFirst = i == 0;
      for (const long id : data.GetBoundaryVertex(static_cast<int>(corner)).GetAroundBoundaryEdgeIDList()) {
        const BoundaryEdge& edge = data.GetBoundaryEdge(static_cast<int>(id));
        if (edge.GetConnectedBoundaryVertexID(0) == borderVertex[i]) {
          chains[i].assign(1, {id, !isFirst});
          break;
        }
        if (edge.GetConnectedBoundaryVertexID(1) == borderVertex[i]) {
          chains[i].assign(1, {id, isFirst});
          break;
        }
      }
      if (!chains[i].empty()) continue;
    }
    if (!st_ConnectFilletTerminalToBorder(tolerances, data, filletOf(i), fromLastOf(i), sideOf(i), false, m_iId,
                                          borderVertex[i], i == 0, loopEdgeIds, chains[i]))
      return kLog.Failed("st_ConnectFilletTerminalToBorder");
  }

  EdgeList borderPart;
  if (borderVertex[0] != borderVertex[1]) {
    bool found = false;
    EdgeList forwardWalk, backwardWalk;
    const long firstStart = chains[0].empty() ? endEdge[0] : chains[0].back().first;
    if (!st_ConnectBoundaryVertexAlongBorder(data, borderVertex[0], firstStart, false, borderVertex[1], &found,
                                             forwardWalk))
      return kLog.Failed("st_ConnectBoundaryVertexAlongBorder");
    if (found) {
      borderPart = forwardWalk;
    } else {
      const long secondStart = chains[1].empty() ? endEdge[1] : chains[1].front().first;
      if (!st_ConnectBoundaryVertexAlongBorder(data, borderVertex[1], secondStart, true, borderVertex[0], &found,
                                               backwardWalk))
        return kLog.Failed("st_ConnectBoundaryVertexAlongBorder");
      if (found) {
        borderPart = ReversedChain(backwardWalk);
      } else {
        bool joined = false;
        long newEdge = -1;
        const RvBoundaryVertex from = data.GetBoundaryVertex(static_cast<int>(borderVertex[0]));
        const RvBoundaryVertex to = data.GetBoundaryVertex(static_cast<int>(borderVertex[1]));
        if (const long code =
                MhwReverseUtil::ConnectNearestBVBetweenBEArrays(tolerances, data, from, to, forwardWalk, backwardWalk,
                                                                BoundaryEdge::Spring, &joined, &newEdge, borderPart))
          return (kLog.FailedWith(code, "ConnectNearestBVBetweenBorderEdgeArrays"), false);
        if (!joined) return kLog.Failed("cannot link between borders");
      }
    }

    const double straight = Distance(st_Position(data, borderVertex[0]), st_Position(data, borderVertex[1]));
    double detour = 0.0;
    for (const auto& [id, forward] : borderPart) {
      double length = 0.0;
      data.GetBoundaryEdge(static_cast<int>(id)).GetPolyline().CalcLength(length);
      detour += length;
    }
    if (detour > kMaxDetourRatio * straight) return kLog.Failed("Bad border trimming (dTrimLength > dTrimMaxLength)");
  }

  for (const EdgeList* part : {&chains[0], &borderPart, &chains[1]}) {
    for (const EdgeIDPair& pair : *part) loopList.push_back(pair);
  }
  return true;
}
