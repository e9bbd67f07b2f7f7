// Short border edges next to the end of a line, and edges joined at vertices that have lost their role.

#include "mh_util/MhReport.h"
#include "nurbs/Holders.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/RvPbrepUtil.h"
#include "reverse/quad_layout/LayoutModel.h"

namespace mhns::quadlayout {
namespace {

constexpr LogSource kLog("reverse/MhQuadFaceGenerator");

/// Where the far end already carries a line, the short edge may be no longer than the larger of twice the tolerance
/// and this share of the mean edge length.
constexpr double kCrowdedShare = 0.1;
constexpr double kFitShare = 0.1;

RvPbrepVertex* st_OtherEnd(const RvPbrepEdge* edge, const RvPbrepVertex* vertex) {
  RvPbrepVertex *start = nullptr, *end = nullptr;
  RvPbrepApi::GetEdgeVertices(edge, &start, &end);
  return start == vertex ? end : start;
}

/// Border edges that carry ids carry the same one.
bool st_HaveConsistentBorderIds(const std::vector<RvPbrepEdge*>& borders) {
  std::optional<std::int32_t> reference;
  for (const RvPbrepEdge* edge : borders) {
    const std::int32_t id = st_GetEdgeBorderEdgeID(edge);
    if (!reference) {
      if (id >= 0) reference = id;
    } else if (id != *reference) {
      return false;
    }
  }
  return true;
}

/// Moves the end of the trace at `vertex` to the far end of its short border edge, if that is allowed.
void st_MoveTraceOffShortBorder(const double* adTole, double dTol, tbx::TbmTriangleSet* mesh, RvPbrep* pbrep,
                                MhwNearestPointFinder& finder, const double* fitTolerances, double dMeanEdgeLength,
                                BVTypes& mapBV2Type, RvPbrepVertex* vertex) {
  const long id = RvPbrepApi::GetVertexID(vertex);
  const MhQuadFaceGenerator::BV_TYPE type = mapBV2Type[id];
  if (type == MhQuadFaceGenerator::BV_EV3_NEAR_BOUNDARY || type == MhQuadFaceGenerator::BV_EV5_NEAR_BOUNDARY) return;
  std::vector<RvPbrepTVertex*> around;
  RvPbrepApi::GetVertexAllTVertex(vertex, &around);
  if (around.size() != 3) return;
  std::vector<RvPbrepEdge*> borders, traces;
  for (RvPbrepTVertex* tvertex : around) {
    RvPbrepEdge* edge = RvPbrepApi::GetTVertexEdge(tvertex);
    (IsBorderEdge(edge) ? borders : traces).push_back(edge);
  }
  if (!st_HaveConsistentBorderIds(borders) || borders.size() != 2 || traces.size() != 1) return;
  const double lengths[2] = {EdgeLength(borders[0]), EdgeLength(borders[1])};
  int shortIndex = -1;
  for (const int k : {0, 1}) {
    if (lengths[k] < lengths[1 - k] && lengths[k] < dMeanEdgeLength) shortIndex = k;
  }
  if (shortIndex < 0) return;
  RvPbrepVertex* far = st_OtherEnd(borders[shortIndex], vertex);
  std::vector<RvPbrepTVertex*> atFar;
  RvPbrepApi::GetVertexAllTVertex(far, &atFar);
  const bool crowded = std::any_of(atFar.begin(), atFar.end(),
                                   [](RvPbrepTVertex* t) { return !IsBorderEdge(RvPbrepApi::GetTVertexEdge(t)); });
  if (crowded && lengths[shortIndex] > std::max(2 * dTol, kCrowdedShare * dMeanEdgeLength)) return;

  RvPbrepEdge* trace = traces.front();
  RvPbrepVertex *traceStart = nullptr, *traceEnd = nullptr;
  RvPbrepApi::GetEdgeVertices(trace, &traceStart, &traceEnd);
  const bool startsHere = traceStart == vertex;
  RvPbrepVertex* other = startsHere ? traceEnd : traceStart;
  if (other == far) return;

  const MhwPolyline& polyline = RvPbrepApi::GetEdgeGeometryRef(trace);
  tbx::TbmAutoNwCurvPtr curve;
  if (!kLog.Assert(polyline.CreateNbc(fitTolerances, curve.Out(), false, false, true, 1.0) == 0)) return;
  MhwPolygonPoint terminals[2];
  polyline.GetTerminals(terminals);
  terminals[startsHere ? 0 : 1] = RvPbrepApi::GetVertexGeometry(far);
  const std::optional<MhwPolyline> moved = st_RefitBEWithNewTerminals(adTole, mesh, finder, dMeanEdgeLength, polyline,
                                                                      curve.Get(), terminals[0], terminals[1]);
  if (!moved) return;
  RvPbrepEdge* replacement = RvPbrepUtil::CopyEdge(trace, pbrep, *moved, startsHere ? far : other,
                                                   startsHere ? other : far, ZarEdgeSequence());
  RvPbrepApi::ReplaceEdgeInLoops(trace, replacement, false);
  RvPbrepApi::DeleteEdgeAndIsoVertex(&trace);
  mapBV2Type[id] = MhQuadFaceGenerator::BV_BOUNDARY;
}

}  // namespace

long st_ConnectConnectableBE(const double* adTole, tbx::TbmTriangleSet* mesh, RvPbrep* pbrep, RvPbrepVertex* vertex,
                             BVTypes& mapBV2Type, bool* connected) {
  return kLog.Guarded("st_ConnectConnectableBE", 99L, [&] {
    if (connected != nullptr) *connected = false;
    std::vector<RvPbrepTVertex*> around;
    RvPbrepApi::GetVertexAllTVertex(vertex, &around);
    if (around.size() != 2) return 0L;
    RvPbrepEdge* first = RvPbrepApi::GetTVertexEdge(around.front());
    RvPbrepEdge* second = RvPbrepApi::GetTVertexEdge(around.back());
    if (first == second) return 0L;
    const long id = RvPbrepApi::GetVertexID(vertex);
    const auto type = static_cast<std::int32_t>(mapBV2Type[id]);
    const bool joinable = type < 0 || type == MhQuadFaceGenerator::BV_BOUNDARY ||
                          type == MhQuadFaceGenerator::BV_CROSSING || type >= MhQuadFaceGenerator::BV_UNSET;
    if (!joinable) return 0L;
    RvPbrepVertex *firstStart = nullptr, *secondStart = nullptr, *unused = nullptr;
    RvPbrepApi::GetEdgeVertices(first, &firstStart, &unused);
    RvPbrepApi::GetEdgeVertices(second, &secondStart, &unused);
    const GR_DIR firstDirection = firstStart == vertex ? YX_DIR_AGAINST : YX_DIR_FORWARD;
    const GR_DIR secondDirection = secondStart != vertex ? YX_DIR_AGAINST : YX_DIR_FORWARD;
    if (RvPbrepApi::GetEdgeType(first) != RvPbrepApi::GetEdgeType(second)) return 0L;
    if (IsBorderEdge(first) && st_GetEdgeBorderEdgeID(first) != st_GetEdgeBorderEdgeID(second)) return 0L;
    if (!RvPbrepUtil::IsEdgeTopologicallyConnectable(first, firstDirection, second, secondDirection, nullptr)) {
      return 0L;
    }
    RvPbrepEdge* joined = nullptr;
    RvPbrepUtil::Connect2Edges(pbrep, &first, firstDirection, &second, secondDirection, &joined);
    if (joined != nullptr) {
      RvPbrepVertex *start = nullptr, *end = nullptr;
      RvPbrepApi::GetEdgeVertices(joined, &start, &end);
      for (RvPbrepVertex* endVertex : {start, end}) {
        if (endVertex == nullptr) continue;
        if (const long code = RvPbrepUtil::SortEdgeInVertexByUsingPolyline(adTole, endVertex, mesh)) {
          kLog.Clear(MH_LOG_WARNING, "st_ConnectConnectableBE", code, "RvPbrepUtil::SortEdgeInVertexByUsingPolyline");
        }
      }
    }
    kLog.Assert(RvPbrepApi::FindVertexByID(pbrep, id) == nullptr);
    if (connected != nullptr) *connected = true;
    return 0L;
  });
}

void st_ConnectConnectableBEAll(const double* adTole, tbx::TbmTriangleSet* mesh, RvPbrep* pbrep, BVTypes& mapBV2Type) {
  std::vector<RvPbrepVertex*> vertices;
  RvPbrepApi::GetPbrepAllVertex(pbrep, &vertices);
  for (RvPbrepVertex* vertex : vertices) {
    if (const long code = st_ConnectConnectableBE(adTole, mesh, pbrep, vertex, mapBV2Type, nullptr)) {
      kLog.Assert(false);
      kLog.Clear(MH_LOG_WARNING, "st_ConnectConnectableBEAll", code, "st_ConnectConnectableBE");
    }
  }
}

}  // namespace mhns::quadlayout

long MhQuadFaceGenerator::RemoveShortBoundaryBE(const double* adTole, double dTol, tbx::TbmTriangleSet* pTriSet,
                                                mhns::RvPbrep* pzPbrep, double dMeanEdgeLength,
                                                std::map<long, BV_TYPE>& mapBV2Type, long /*lDebugLevel*/,
                                                const char* /*pszDebugDir*/) {
  using namespace mhns::quadlayout;
  return mhns::quadlayout::kLog.Guarded("RemoveShortBoundaryBE", 99L, [&] {
    const double fitTolerances[3] = {adTole[0], adTole[1], kFitShare * dMeanEdgeLength};
    MhwNearestPointFinder finder;
    finder.SetTarget(pTriSet);
    std::vector<mhns::RvPbrepVertex*> vertices;
    mhns::RvPbrepApi::GetPbrepAllVertex(pzPbrep, &vertices);
    std::vector<long> ids;
    for (const mhns::RvPbrepVertex* vertex : vertices) ids.push_back(mhns::RvPbrepApi::GetVertexID(vertex));
    // By id, so that a vertex that an earlier move took away is passed over.
    for (const long id : ids) {
      if (mhns::RvPbrepVertex* vertex = mhns::RvPbrepApi::FindVertexByID(pzPbrep, id)) {
        st_MoveTraceOffShortBorder(adTole, dTol, pTriSet, pzPbrep, finder, fitTolerances, dMeanEdgeLength, mapBV2Type,
                                   vertex);
      }
    }
    st_ConnectConnectableBEAll(adTole, pTriSet, pzPbrep, mapBV2Type);
    mhns::RvPbrepUtil::SortEdgeInVertexByUsingPolylineAll(adTole, pTriSet, pzPbrep);
    return 0L;
  });
}
