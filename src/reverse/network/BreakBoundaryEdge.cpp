#include <vector>

#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"

// Splitting one boundary edge at a point of its polyline.

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using BoundaryEdge = MhwReverseData::BoundaryEdge;

/// The curve attribute that holds an edge's display colour.
constexpr long kColourAttribute = 5;

/// The display colour of a kernel edge. @return 0 with the colour; -1 when it has none; 99 when it cannot be read.
long st_GetEdgeColor(const _YX_EDGE* edge, long& colour) {
  return kLog.Guarded("st_GetEdgeColor", mhns::kUnexpectedException, [&]() -> long {
    _YX_CURVE* curve = nullptr;
    MH_CHECKED(yx_GetEdgeCurve, edge, &curve);
    long value = -1;
    MH_CHECKED(yx_GetCurveDispAttr, curve, kColourAttribute, &value);
    if (value < 0) return -1L;
    colour = value;
    return 0L;
  });
}

}  // namespace

long MhwReverseUtil::BreakBoundaryEdgeByPolygonPoint(const double* tolerances, double distance, MhwReverseData& model,
                                                     long* edgeId, const MhwPolygonPoint& point,
                                                     RvBoundaryVertex::Type vertexType, bool* broken, long* vertexId,
                                                     long* const newIds) {
  static constexpr const char* kName = "MhwReverseUtil::BreakBoundaryEdgeByPolygonPoint";
  return kLog.Guarded(kName, mhns::kUnexpectedException, [&]() -> long {
    MH_VERIFY(edgeId != nullptr && 0 <= *edgeId);
    MH_VERIFY(broken != nullptr);
    *broken = false;
    if (vertexId) *vertexId = -1;

    // Copied: the array grows when the halves are made.
    const BoundaryEdge edge = model.GetBoundaryEdge(static_cast<int>(*edgeId));
    const long ends[2] = {edge.GetConnectedBoundaryVertexID(0), edge.GetConnectedBoundaryVertexID(1)};
    const MhwReverseDataDef::RegionType regionTypes[2] = {edge.GetRegionType(0), edge.GetRegionType(1)};
    const long regionIds[2] = {edge.GetRegionID(0), edge.GetRegionID(1)};

    long colour = -1;
    for (const ZarEdgeDir& directed : edge.GetZarEdgeArray()) {
      const long code = st_GetEdgeColor(directed.GetEdge(), colour);
      if (code == 0) break;
      if (code > 0) kLog.Clear(mhns::MH_LOG_WARNING, kName, code, "st_GetEdgeColor");
    }

    const MhwPolyline& polyline = edge.GetPolyline();
    MhwPolygonPoint terminals[2];
    polyline.GetTerminals(terminals);
    for (int end = 0; end < 2; ++end) {
      if (!terminals[end].IsEqualTo(distance, point)) continue;
      if (vertexId) *vertexId = ends[end];
      return 0L;
    }

    tbx::TbmTriangleSet* mesh = model.ModifyMultiTriangle()->container();
    bool isBroken = false;
    MhwPolyline parts[2];
    const long code = polyline.Break(tolerances, mesh, point, &isBroken, parts[0], parts[1]);
    if (code > 0) {
      kLog.FailedWith(code, "Break");
      return 1L;
    }
    if (!isBroken) {
      kLog.FailedWith(code, "zPolyline.Break() failed");
      return 2L;
    }

    const long middle = model.CreateBoundaryVertex(vertexType);
    model.ModifyBoundaryVertex(static_cast<int>(middle)).SetPolyPnt(point);
    long halves[2] = {-1, -1};
    for (int half = 0; half < 2; ++half) {
      const long vertices[2] = {half == 0 ? ends[0] : middle, half == 0 ? middle : ends[1]};
      const RvBoundaryVertex::Type types[2] = {vertexType, vertexType};
      long created[2] = {-1, -1};
      if (const long result = model.CreateBoundaryEdgeFromPolyline(
              tolerances, parts[half], colour, edge.GetType(), edge.GetBorderEdgeID(), vertices, types, regionTypes,
              regionIds, halves[half], created, true, true, true, false)) {
        kLog.FailedWith(result, "CreateBoundaryEdgeFromPolyline");
        return 3L;
      }
    }

    *broken = true;
    MaintenanceBoundaryEdgeID(model, *edgeId, {halves[0], halves[1]}, {});
    model.RemoveBoundaryEdge(static_cast<int>(*edgeId), false);
    *edgeId = -1;
    if (vertexId) *vertexId = middle;
    if (newIds) {
      newIds[0] = halves[0];
      newIds[1] = halves[1];
    }
    return 0L;
  });
}
