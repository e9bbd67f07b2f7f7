// The restraint of a fillet end whose two sides reach out unequally far: the longer side's outermost rim edge is cut
// back by the difference, and what is cut off is kept as the corner's extra points.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverseData.h"
#include "reverse/ZarEdgeSequence.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwFillet");

/// The factor on the end's width above which the difference of the two sides' reach is cut back: where the blend
/// joins different traces, and where one trace runs through it.
constexpr double kWidthsToDifferentTraces = 1.0;
constexpr double kWidthsAlongOneTrace = 2.5;
/// The outermost rim edge must be this much longer than the difference to be cut.
constexpr double kEdgeMargin = 1.1;
/// Cut-off points closer than this share of the mean edge length to the last one kept are dropped.
constexpr double kExtraPointSpacing = 0.25;

double st_ControlPolygonLength(const std::vector<_fw_vec>& points) {
  double length = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i) length += Distance(points[i - 1], points[i]);
  return length;
}

/// Refits the edge's curve so that its end at the vertex lies on the vertex.
long st_FirEdgeToVertex(const double* tolerances, _YX_EDGE* edge, _YX_VERTEX* vertex) {
  Vec3 position;
  if (const long code = yx_GetVertexGeometry(vertex, position)) return kLog.FailedWith(code, "yx_GetVertexGeometry"), 1;
  _YX_VERTEX* ends[2] = {nullptr, nullptr};
  if (const long code = yx_GetEdgeVertices(edge, &ends[0], &ends[1]))
    return kLog.FailedWith(code, "yx_GetEdgeVertices"), 1;
  _nw_curv* geometry = nullptr;
  if (const long code = yx_GetEdgeGeometryPtr(edge, &geometry))
    return kLog.FailedWith(code, "yx_GetEdgeGeometryPtr"), 2;
  Vec3 start, end;
  if (const long code = gm_GetNbcTerminals(tolerances, geometry, 0, start, end)) {
    return kLog.FailedWith(code, "gm_GetNbcTerminals"), 3;
  }
  if (vertex == ends[0]) {
    start = position;
  } else if (vertex == ends[1]) {
    end = position;
  } else {
    return kLog.Error("Wrong vedrtex given", 10);
  }
  tbx::TbmAutoNwCurvPtr bent;
  if (const long code = yx_ftcvvx2(tolerances, geometry, start, end, 1, bent.Out()))
    return kLog.FailedWith(code, "yx_ftcvvx2"), 11;
  _YX_CURVE* curve = nullptr;
  if (const long code = yx_GetEdgeCurve(edge, &curve)) return kLog.FailedWith(code, "yx_GetEdgeCurve"), 12;
  if (const long code = yx_ReplaceCurveGeometry(curve, bent.Get()))
    return kLog.FailedWith(code, "yx_ReplaceCurveGeometry"), 13;
  return 0;
}

}  // namespace

bool MhwFillet::RestrainInclinedExtension(const double* tolerances, MhwReverseData& data,
                                          const double (*extensions)[2]) {
  const long count = static_cast<long>(GetSectionIDInTrace().size());
  if (count == 1) return true;
  long commonStart = 0, commonEnd = count - 1;
  for (int side = 0; side < 2; ++side) {
    bool startOnBoundary = false, endOnBoundary = false;
    int startIndex = 0, endIndex = 0;
    ExtractFilletInfo(data, side, startOnBoundary, endOnBoundary, startIndex, endIndex);
    commonStart = std::max<long>(commonStart, startIndex);
    commonEnd = std::min<long>(commonEnd, endIndex);
  }
  const MhwReverseData::Trace& trace = data.GetTrace(static_cast<int>(GetTraceID()));

  for (int terminal = 0; terminal < 2; ++terminal) {
    const long position = terminal == 0 ? commonStart : commonEnd;
    if (position < 0 || position >= count) continue;
    const double width = st_ControlPolygonLength(
        trace.GetSection(static_cast<int>(GetSectionIDInTrace()[static_cast<std::size_t>(position)]))
            .GetControlPoint());
    const double difference = std::abs(extensions[terminal][0] - extensions[terminal][1]);
    const double factor =
        IsConnectToMultiTraces(data, static_cast<TERMINAL>(terminal)) ? kWidthsToDifferentTraces : kWidthsAlongOneTrace;
    if (factor * width > difference) continue;
    const int longer = extensions[terminal][0] > extensions[terminal][1] ? 0 : 1;
    const std::vector<EdgeIDPair>& rim = GetRTerminalEdgeIDPairArray(longer);
    if (rim.empty()) return kLog.Failed("No R-Edge created?");
    const auto [edgeId, forward] = terminal == 0 ? rim.front() : rim.back();
    const MhwReverseData::BoundaryEdge& edge = data.GetBoundaryEdge(static_cast<int>(edgeId));
    const MhwPolyline polyline = edge.GetPolyline();
    // A rim without a polyline on the mesh has nowhere to be cut.
    if (polyline.size() < 2 || kEdgeMargin * difference > polyline.length()) continue;

    // The cut lies the difference in from the terminal end of the polyline.
    const bool terminalAtLast = (terminal == 0) != forward;
    const std::size_t size = polyline.size();
    std::size_t cut = size;
    double walked = 0.0;
    if (terminalAtLast) {
      for (std::size_t j = size - 1; j >= 1; --j) {
        walked += Distance(polyline[j - 1].point(), polyline[j].point());
        if (walked > difference) {
          cut = j;
          break;
        }
      }
    } else {
      for (std::size_t j = 1; j < size; ++j) {
        walked += Distance(polyline[j - 1].point(), polyline[j].point());
        if (walked > difference) {
          cut = j;
          break;
        }
      }
    }
    if (cut == size) continue;
    const MhwPolygonPoint cutPoint = polyline[cut];

    ZarEdgeSequence sequence(edge.GetZarEdgeArray());
    long index = -1, snapped = -1;
    double parameter = 0.0, distance = 0.0;
    Vec3 nearest;
    if (const long code = sequence.CalcNearestPoint(cutPoint.point().data(), tolerances[2], false, &index, &parameter,
                                                    nearest.data(), &distance, &snapped)) {
      return kLog.FailedWith(code, "ZarEdgeSequence::CalcNearestPoint"), false;
    }
    _YX_VERTEX* vertex = nullptr;
    bool made = false;
    if (const long code = sequence.BreakEdge(index, parameter, tolerances[2], &vertex, &made)) {
      return kLog.FailedWith(code, "ZarEdgeSequence::BreakEdge"), false;
    }
    if (!made) continue;
    if (const long code = yx_ReplaceVertexGeometry(vertex, cutPoint.point())) {
      return kLog.FailedWith(code, "yx_ReplaceVertexGeometry"), false;
    }
    const long at = sequence.GetVertexId(vertex);
    if (at <= 0 || at >= sequence.CountEdge()) return kLog.Failed("internal error");

    const std::vector<ZarEdgeDir>& pieces = sequence.edges();
    const auto split = pieces.begin() + at;
    const std::vector<ZarEdgeDir> kept =
        terminalAtLast ? std::vector<ZarEdgeDir>(pieces.begin(), split) : std::vector<ZarEdgeDir>(split, pieces.end());
    const std::vector<ZarEdgeDir> cutOff =
        terminalAtLast ? std::vector<ZarEdgeDir>(split, pieces.end()) : std::vector<ZarEdgeDir>(pieces.begin(), split);
    const long cornerVertex = edge.GetConnectedBoundaryVertexID(terminalAtLast ? 1 : 0);
    std::vector<long> cutOffIds;
    for (const ZarEdgeDir& piece : cutOff) {
      long id = -1;
      if (piece.GetEdge() != nullptr && yx_getidx(piece.GetEdge(), &id) == 0) cutOffIds.push_back(id);
    }
    _YX_EDGE* refitted = terminalAtLast ? kept.back().GetEdge() : kept.front().GetEdge();
    if (const long code = st_FirEdgeToVertex(tolerances, refitted, vertex)) {
      return kLog.FailedWith(code, "st_FirEdgeToVertex"), false;
    }

    RvConnectPoint corner;
    corner.SetPoint(cutPoint.point().data());
    int triangle = -1;
    if (cutPoint.GetRelatedTriangle(&triangle) != 0) return kLog.Failed("GetRelatedTriangle");
    corner.SetTriID(triangle);

    const std::size_t keptFirst = terminalAtLast ? 0 : cut;
    const std::size_t keptLast = terminalAtLast ? cut : size - 1;
    std::vector<std::pair<_fw_vec, long>> extraPoints;
    Vec3 lastKept = cutPoint.point();
    const double spacing = kExtraPointSpacing * data.GetAverageEdgeLength();
    for (std::size_t i = 0; i < size; ++i) {
      if (keptFirst <= i && i <= keptLast) continue;
      int pointTriangle = -1;
      if (polyline[i].GetRelatedTriangle(&pointTriangle) != 0) return kLog.Failed("GetRelatedTriangle");
      if (Distance(polyline[i].point(), lastKept) >= spacing) {
        extraPoints.emplace_back(polyline[i].point(), pointTriangle);
        lastKept = polyline[i].point();
      }
    }

    MhwPolyline keptPolyline;
    polyline.Extract(keptFirst, keptLast, keptPolyline);
    if (cornerVertex >= 0) {
      RvBoundaryVertex& cornerRecord = data.ModifyBoundaryVertex(static_cast<int>(cornerVertex));
      cornerRecord.SetZarVertex(vertex);
      cornerRecord.SetPolyPnt(cutPoint);
    }
    MhwReverseData::BoundaryEdge& shortened = data.ModifyBoundaryEdge(static_cast<int>(edgeId));
    shortened.SetPolylineWithMaintenance(tolerances, data, keptPolyline);
    shortened.SetZarEdgeArray(kept);
    if (size - (keptLast - keptFirst + 1) > 0) {
      SetExtraPoints(static_cast<TERMINAL>(terminal), static_cast<SIDE>(longer), extraPoints);
    }
    SetConnectPointPair(terminal, longer, corner, false);
    for (const long id : cutOffIds) {
      _YX_EDGE* gone = nullptr;
      if (yx_ckegid(id, &gone) == 0 && gone != nullptr) yx_dlegal(gone);
    }
  }
  return true;
}
