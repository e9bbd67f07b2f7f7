// Where fillets meet border edges, the nearest point on the border boundary edges round a vertex, and the cutting
// back of the loose ends of chains of border edges.

#include <map>

#include "foundation/TbmTriangleSet.h"
#include "kernel/PlainGeometry.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseData");

using BorderEdge = MhwReverseData::BorderEdge;
using BoundaryEdge = MhwReverseData::BoundaryEdge;

/// The search for the nearest point goes at most this many edges deep.
constexpr int kDeepestSearch = 20;
/// It looks no farther than this many times the distance of the point from the vertex.
constexpr double kSearchReach = 5.0;

/// The best point so far of the nearest-point search.
struct st_Nearest {
  double distance = 0.0;
  long boundaryEdge = -1;
  MhwPolygonPoint point;
};

/// A depth-first walk along the boundary edges on border edges from `vertex` over `edgeId`. An edge entered from the
/// same vertex at no smaller depth than before can find nothing new, so it is not walked again.
long st_SearchNearest(const double* tolerances, const MhwReverseData& data, long vertex, long edgeId, const Vec3& point,
                      double limit, long start, int depth, st_Nearest& best,
                      std::map<std::pair<long, long>, int>& reachedAt) {
  if (depth >= kDeepestSearch || (depth > 0 && vertex == start)) return 0;
  const auto [entry, first] = reachedAt.try_emplace({edgeId, vertex}, depth);
  if (!first) {
    if (depth >= entry->second) return 0;
    entry->second = depth;
  }
  const BoundaryEdge& edge = data.GetBoundaryEdge(static_cast<int>(edgeId));
  long farVertex = -1;
  MhwPolyline polyline = edge.GetPolyline();
  if (edge.GetConnectedBoundaryVertexID(0) == vertex) {
    farVertex = edge.GetConnectedBoundaryVertexID(1);
  } else if (edge.GetConnectedBoundaryVertexID(1) == vertex) {
    farVertex = edge.GetConnectedBoundaryVertexID(0);
    polyline.Reverse();
  } else {
    kLog.Info("not connected BV and BE (bad input)");
    return 1;
  }

  for (std::size_t k = 0; k + 1 < polyline.size(); ++k) {
    double parameter = 0.0;
    double distance = 0.0;
    if (const long code = gm_CalcDistFromPointToLine2(tolerances[1], polyline[k].point(), polyline[k + 1].point(),
                                                      point, &parameter, nullptr, nullptr, &distance)) {
      kLog.FailedWith(code, "gm_CalcDistFromPointToLine2");
      return 2;
    }
    if (distance > limit) return 0;
    if (distance < best.distance) {
      MhwPolygonPoint between;
      if (const long code = mhns::g_GetInternallyDividingPointOnPolygon(tolerances[0], polyline[k], polyline[k + 1],
                                                                        parameter, &between)) {
        kLog.FailedWith(code, "g_GetInternallyDividingPointOnPolygon");
        return 2;
      }
      best = {distance, edgeId, between};
    }
  }
  if (farVertex < 0) return 0;
  for (const long next : data.GetBoundaryVertex(static_cast<int>(farVertex)).GetAroundBoundaryEdgeIDList()) {
    if (next == edgeId || data.GetBoundaryEdge(static_cast<int>(next)).GetBorderEdgeID() < 0) continue;
    if (const long code =
            st_SearchNearest(tolerances, data, farVertex, next, point, limit, start, depth + 1, best, reachedAt)) {
      kLog.InfoWith(code, "st_SearchNearest");
    }
  }
  return 0;
}

/// The connect point of a fillet corner: the trace's when the fillet ends with its trace there, else its own.
const RvConnectPoint& st_CornerConnectPoint(const MhwReverseData& data, const BorderEdge::ConnectingFilletInfo& info) {
  const MhwFillet& fillet = data.GetFillet(static_cast<int>(info.m_iFilletID));
  const int terminal = static_cast<int>(info.m_iForwardBackwardIndex);
  const int corner = static_cast<int>(info.m_iAscendDescendIndex);
  const bool fromTrace = terminal == 0 ? fillet.IsBackwardTerminal() : fillet.IsForwardTerminal();
  if (fromTrace) return data.GetTrace(static_cast<int>(fillet.GetTraceID())).GetConnectPoint(terminal, corner);
  return fillet.GetConnectPoint(terminal, corner);
}

}  // namespace

// ==== Border edges and their boundary edges ====

void MhwReverseData::BorderEdge::CollectBorderBoundaryEdges(MhwReverseData& data, long borderEdgeId,
                                                            std::vector<long>& ids) {
  for (const BoundaryEdge& edge : data.GetBoundaryEdgeArray()) {
    if (!edge.IsInvalid() && edge.GetBorderEdgeID() == borderEdgeId) ids.push_back(edge.GetID());
  }
}

void MhwReverseData::BorderEdge::PrepareEdgeToBorderEdgeMap(MhwReverseData& data,
                                                            std::map<long, long>& edgeToBorderEdge) {
  for (const BorderEdge& border : data.GetBorderEdgeArray()) {
    if (border.IsRemoved()) continue;
    for (const long edge : border.GetPassedEdgeID()) edgeToBorderEdge[edge] = border.GetID();
  }
}

long MhwReverseData::BorderEdge::FindConnectPointBorderBE(MhwReverseData& data, const RvConnectPoint& point,
                                                          std::map<long, long>& edgeToBorderEdge, long* borderEdgeId,
                                                          long* boundaryEdgeId, MhwPolygonPoint* onEdge) {
  if (borderEdgeId != nullptr) *borderEdgeId = -1;
  if (boundaryEdgeId != nullptr) *boundaryEdgeId = -1;
  const std::array<double, 3>& tolerances = kKernelTolerances;

  long meshEdge = -1;
  if (point.IsOnBoundary()) {
    meshEdge = point.GetFreeEdgeID();
  } else if (point.IsOnSharpEdge()) {
    meshEdge = point.GetSharpEdgeID();
  } else {
    return kLog.Error("!IsOnBoundary(), !IsOnSharpEdge()", 1);
  }
  double xyz[3];
  point.GetPoint(xyz);
  const MhSimplex simplex(data.ModifyMultiTriangle()->container(), static_cast<int>(meshEdge), MhwEdgeP::kDimension);
  double parameters[2] = {0.0, 0.0};
  simplex.CalcPointParam(tolerances.data(), xyz, parameters);
  const MhwPolygonPoint polygonPoint(simplex, parameters[0], parameters[1], xyz);

  const auto border = edgeToBorderEdge.find(meshEdge);
  if (border == edgeToBorderEdge.end()) return kLog.Error("Fillet ConnectPoint-->Border Edge not found!", 2);
  std::vector<long> candidates;
  CollectBorderBoundaryEdges(data, border->second, candidates);
  long found = -1;
  for (const long candidate : candidates) {
    bool isOn = false;
    std::size_t index = 0;
    bool isOnSegment = false;
    if (const long code = data.GetBoundaryEdge(static_cast<int>(candidate))
                              .GetPolyline()
                              .IsPolyPntOn(tolerances.data(), polygonPoint, isOn, index, isOnSegment)) {
      kLog.InfoWith(code, "IsPolyPntOn");
      return 3;
    }
    if (isOn) {
      found = candidate;
      break;
    }
  }
  if (found < 0) return kLog.Error("Fillet ConnectPoint-->Border BE not found!", 4);
  if (borderEdgeId != nullptr) *borderEdgeId = border->second;
  if (boundaryEdgeId != nullptr) *boundaryEdgeId = found;
  if (onEdge != nullptr) *onEdge = polygonPoint;
  return 0;
}

long MhwReverseData::BorderEdge::FindNearestPointBorderBE(MhwReverseData& data, const double* point,
                                                          long boundaryVertexId, long* boundaryEdgeId,
                                                          MhwPolygonPoint* nearest) {
  if (boundaryEdgeId != nullptr) *boundaryEdgeId = -1;
  const std::array<double, 3>& tolerances = kKernelTolerances;
  const RvBoundaryVertex& vertex = data.GetBoundaryVertex(static_cast<int>(boundaryVertexId));
  // Without a point the vertex's own position is sought, which its first segment holds.
  const Vec3 query = point != nullptr ? Vec3::From(point) : vertex.GetPolyPnt().point();
  const double reach = Distance(vertex.GetPolyPnt().point(), query);
  st_Nearest best{reach + 1.0, -1, MhwPolygonPoint()};
  std::map<std::pair<long, long>, int> reachedAt;
  for (const long edgeId : vertex.GetAroundBoundaryEdgeIDList()) {
    if (data.GetBoundaryEdge(static_cast<int>(edgeId)).GetBorderEdgeID() < 0) continue;
    if (const long code = st_SearchNearest(tolerances.data(), data, boundaryVertexId, edgeId, query,
                                           kSearchReach * reach, boundaryVertexId, 0, best, reachedAt)) {
      kLog.InfoWith(code, "st_SearchNearest");
    }
  }
  if (best.boundaryEdge < 0) {
    kLog.Info("Not found nearest point on border");
    return 10;
  }
  if (boundaryEdgeId != nullptr) *boundaryEdgeId = best.boundaryEdge;
  if (nearest != nullptr) *nearest = best.point;
  return 0;
}

// ==== Cutting back the loose ends of chains ====

int MhwReverseData::BorderEdge::GetTerminalBorderEdgeInfo(int end, MhwReverseData& data, const Sequence& sequence,
                                                          long* borderEdgeId, int* side, int* connectType,
                                                          MhwPolyline* polyline, MhwPolygonPoint* tip,
                                                          double* direction) {
  if (sequence.empty()) return kLog.Error("empty sequence", 1);
  const auto& [id, forward] = end == 0 ? sequence.front() : sequence.back();
  // The end of the border edge that is the chain's end.
  const int edgeSide = (end == 0) != forward ? 1 : 0;
  const BorderEdge& border = data.GetBorderEdgeArray()[static_cast<std::size_t>(id)];
  const ConnectType type = border.GetConnectType(edgeSide);
  if (borderEdgeId != nullptr) *borderEdgeId = id;
  if (side != nullptr) *side = edgeSide;
  if (connectType != nullptr) *connectType = type;
  if (type != ConnectType_Inside) return -1;
  if (polyline == nullptr && tip == nullptr && direction == nullptr) return 0;

  MhwPolyline points;
  border.CalcPolyline(data.ModifyMultiTriangle()->container(), points);
  if (polyline != nullptr) *polyline = points;
  if (points.size() < 2) return 20;
  const std::size_t last = points.size() - 1;
  const MhwPolygonPoint& outer = edgeSide == 0 ? points[0] : points[last];
  const MhwPolygonPoint& inner = edgeSide == 0 ? points[1] : points[last - 1];
  if (direction != nullptr) (outer.point() - inner.point()).CopyTo(direction);
  if (tip != nullptr) *tip = outer;
  return 0;
}

long MhwReverseData::BorderEdge::TrimBorderEdge(tbx::TbmTriangleSet* mesh, BorderEdge& edge,
                                                const RvConnectPoint& point, bool keepTail) {
  MhwPolyline polyline;
  edge.CalcPolyline(mesh, polyline);
  const std::array<double, 3>& tolerances = kKernelTolerances;
  double xyz[3];
  point.GetPoint(xyz);
  MhwPolygonPoint cut;
  if (const long code = polyline.FindNearestPoint(tolerances[1], xyz, nullptr, nullptr, nullptr, nullptr, &cut)) {
    kLog.FailedWith(code, "zPolyline.FindNearestPoint");
    return 1;
  }
  MhwPolyline part;
  if (const long code = polyline.Trim(tolerances.data(), cut, keepTail, part)) {
    kLog.FailedWith(code, "st_TrimPolyline");
    return 2;
  }
  edge.SetPolyline(part);
  edge.SetRetrimmed(true);
  return 0;
}

long MhwReverseData::BorderEdge::TrimTerminalBorderEdge(MhwReverseData& data, const Sequence& sequence,
                                                        const std::vector<SequenceFilletInfo>& corners,
                                                        std::vector<long>& removed, std::vector<long>& trimmed) {
  int types[2] = {ConnectType_BorderEdge, ConnectType_BorderEdge};
  for (int end = 0; end < 2; ++end) {
    if (const int code =
            GetTerminalBorderEdgeInfo(end, data, sequence, nullptr, nullptr, &types[end], nullptr, nullptr, nullptr);
        code > 0) {
      kLog.FailedWith(code, "st_GetTerminalBorderEdgeInfo");
      return 1;
    }
  }
  const bool loose[2] = {types[0] == ConnectType_Inside, types[1] == ConnectType_Inside};
  if (!loose[0] && !loose[1]) return 0;
  std::vector<BorderEdge>& borders = data.ModifyBorderEdgeArray();
  if (corners.empty() || (corners.size() < 2 && loose[0] && loose[1])) {
    for (const auto& [id, forward] : sequence) {
      borders[static_cast<std::size_t>(id)].Remove();
      removed.push_back(id);
    }
    return 0;
  }

  std::set<long> removedIds;
  std::set<long> trimmedIds;
  for (int end = 0; end < 2; ++end) {
    const SequenceFilletInfo& corner = end == 0 ? corners.front() : corners.back();
    // A corner without a mesh edge stands for an end that was prolonged: it stays.
    if (!loose[end] || corner.info.m_iEdgeID < 0) continue;
    const RvConnectPoint& point = st_CornerConnectPoint(data, corner.info);
    const auto walk = [&](long id, bool forward) {
      BorderEdge& border = borders[static_cast<std::size_t>(id)];
      if (border.IsRemoved()) return 1L;
      if (id != corner.borderEdge) {
        border.Remove();
        removedIds.insert(id);
        return 0L;
      }
      const bool keepTail = end == 0 ? forward : !forward;
      if (const long code = TrimBorderEdge(data.ModifyMultiTriangle()->container(), border, point, keepTail)) {
        kLog.FailedWith(code, "st_TrimBorderEdge");
        return end == 0 ? 11L : 12L;
      }
      trimmedIds.insert(id);
      return 1L;
    };
    long outcome = 0;
    if (end == 0) {
      for (auto pair = sequence.begin(); pair != sequence.end() && outcome == 0; ++pair) {
        outcome = walk(pair->first, pair->second);
      }
    } else {
      for (auto pair = sequence.rbegin(); pair != sequence.rend() && outcome == 0; ++pair) {
        outcome = walk(pair->first, pair->second);
      }
    }
    if (outcome > 1) return outcome;
  }
  removed.insert(removed.end(), removedIds.begin(), removedIds.end());
  trimmed.insert(trimmed.end(), trimmedIds.begin(), trimmedIds.end());
  return 0;
}
