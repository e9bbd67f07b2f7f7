#include "reverse/quad_layout/LayoutModel.h"

#include "mh_util/MhReport.h"

namespace mhns::quadlayout {
namespace {

constexpr LogSource kLog("reverse/MhQuadFaceGenerator");

std::uint64_t st_Widened(std::int32_t id) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(id)); }
std::int32_t st_Narrowed(std::uint64_t id) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(id)); }

}  // namespace

void st_SetEdgeBorderEdgeID(RvPbrepEdge* edge, std::int32_t id) {
  kLog.Traced("st_SetEdgeBorderEdgeID", [&] { RvPbrepApi::SetEdgeUserID(edge, st_Widened(id)); });
}

std::int32_t st_GetEdgeBorderEdgeID(const RvPbrepEdge* edge) {
  return kLog.Traced("st_GetEdgeBorderEdgeID", [&] { return st_Narrowed(RvPbrepApi::GetEdgeUserID(edge)); });
}

void st_SetLoopTraceID(RvPbrepLoop* loop, std::int32_t id) {
  kLog.Traced("st_SetLoopTraceID", [&] { RvPbrepApi::SetLoopUserID(loop, st_Widened(id)); });
}

std::int32_t st_GetLoopTraceID(const RvPbrepLoop* loop) {
  return kLog.Traced("st_GetLoopTraceID", [&] { return st_Narrowed(RvPbrepApi::GetLoopUserID(loop)); });
}

std::vector<RvPbrepVertex*> st_CollectAnchorBVs(const RvPbrep* pbrep,
                                                const std::map<long, MhQuadFaceGenerator::BV_TYPE>& mapBV2Type,
                                                bool assertKnown) {
  std::vector<RvPbrepVertex*> vertices, anchors;
  RvPbrepApi::GetPbrepAllVertex(pbrep, &vertices);
  for (RvPbrepVertex* vertex : vertices) {
    const auto found = mapBV2Type.find(RvPbrepApi::GetVertexID(vertex));
    if (found == mapBV2Type.end()) {
      if (assertKnown) kLog.Assert(false);
      continue;
    }
    if (st_IsAnchorBVType(found->second)) anchors.push_back(vertex);
  }
  return anchors;
}

long st_IsPolylineOnAnotherPolyline(const double* adTole, double dTol, const MhwPolyline& a, const MhwPolyline& b,
                                    bool& bOn) {
  bOn = false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    double point[3];
    if (const long code = a.GetPointAt(k, point)) {
      kLog.Push("st_IsPolylineOnAnotherPolyline", code, "GetDataAt");
      return 10L;
    }
    double distance = 0;
    if (const long code = b.FindNearestPoint(adTole[1], point, nullptr, nullptr, nullptr, &distance, nullptr)) {
      kLog.Push("st_IsPolylineOnAnotherPolyline", code, "FindNearestPoint");
      return 10L;
    }
    if (distance > dTol) return 0L;
  }
  bOn = true;
  return 0L;
}

long st_IsPolylineAlignedAndDuplicatedIn3D(const double* adTole, double dTol, const MhwPolyline& a,
                                           const MhwPolyline& b, bool& bDup) {
  bDup = false;
  if (a.size() < 2 || b.size() < 2) return 0L;
  if (Distance(a.front().point(), b.front().point()) > dTol || Distance(a.back().point(), b.back().point()) > dTol) {
    return 0L;
  }
  bool aOnB = false, bOnA = false;
  if (const long code = st_IsPolylineOnAnotherPolyline(adTole, dTol, a, b, aOnB)) {
    kLog.Push("st_IsPolylineAlignedAndDuplicatedIn3D", code, "st_IsPollineOnAnotherPolyline");
    return 10L;
  }
  if (!aOnB) return 0L;
  if (const long code = st_IsPolylineOnAnotherPolyline(adTole, dTol, b, a, bOnA)) {
    kLog.Push("st_IsPolylineAlignedAndDuplicatedIn3D", code, "st_IsPolylineOnAnotherPolyline");
    return 10L;
  }
  bDup = bOnA;
  return 0L;
}

bool st_IsPolygonOnPolygon(const double* adTole, double dTol, const MhwPolyline& a, const MhwPolyline& b) {
  bool on = false;
  if (const long code = st_IsPolylineOnAnotherPolyline(adTole, dTol, a, b, on)) {
    kLog.Clear(MH_LOG_WARNING, "st_IsPolygonOnPolygon", code, "st_IsPolylineOnAnotherPolyline");
    return false;
  }
  return on;
}

bool st_ArePolygonsDuplicated(const double* adTole, double dTol, const MhwPolyline& a, const MhwPolyline& b) {
  return st_IsPolygonOnPolygon(adTole, dTol, a, b) && st_IsPolygonOnPolygon(adTole, dTol, b, a);
}

}  // namespace mhns::quadlayout
