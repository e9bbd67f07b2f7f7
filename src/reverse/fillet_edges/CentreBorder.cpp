// A fillet end that runs out onto a border: the border edges where its centre line meets the border, walked towards
// both corners inside the safe box and joined to the corners they do not reach.

#include <cstddef>
#include <deque>
#include <limits>
#include <vector>

#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhSurfaceWalk.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/fillet_edges/FrontEdgeSteps.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwFillet");

using namespace mhns::fillet_edges;
using SideType = MhwReverseDataDef::SideType;

/// The centre line is followed this many trace steps past the end section.
constexpr double kCentreLineSteps = 3.0;

/// The mesh normal at a polyline point: of its vertex, its edge or its triangle.
Vec3 st_NormalAt(const MhwPolygonPoint& point) {
  const MhSimplex& simplex = point.simplex();
  Vec3 normal;
  tbx::TbmTriangleSet* mesh = simplex.container();
  if (simplex.dimension() == 0) {
    MhwVertexP(mesh, simplex.index()).CalcNormal(normal.data(), true);
  } else if (simplex.dimension() == 1) {
    MhwEdgeP(mesh, simplex.index()).GetMeanNormal(normal.data());
  } else {
    MhwTriangleP(mesh, simplex.index()).CalcNormal(normal.data());
  }
  return normal;
}

/// From which side the centre line crosses the border polyline at the hit: 0, 1, or -1 when it cannot be told.
SideType st_GetCrossingSideType(tbx::TbmTriangleSet* mesh, const MhwPolyline& border, std::size_t index, bool onSegment,
                                const MhwPolygonPoint& hit, const MhwPolygonPoint& previous) {
  const std::size_t count = border.size();
  if (count < 2) return kLog.Failed("Bad polyline input"), MhwReverseDataDef::SideType_Unknown;
  if (onSegment) {
    if (index + 1 >= count) return kLog.Failed("Bad intersection point"), MhwReverseDataDef::SideType_Unknown;
    const MhSimplex& a = border[index].simplex();
    const MhSimplex& b = border[index + 1].simplex();
    std::vector<int> common;
    if (mhns::g_CollectCommonTriangle({hit, previous}, common) != 0) {
      return kLog.Failed("g_CollectCommonTriangle"), MhwReverseDataDef::SideType_Unknown;
    }
    if (common.size() == 1 && a.dimension() == 0 && b.dimension() == 0) {
      tbx::TbmIndex corners[3];
      if (!mesh->GetVertexFromTriangle(common.front(), corners)) {
        return kLog.Failed("GetVertexFromTriangle"), MhwReverseDataDef::SideType_Unknown;
      }
      for (int k = 0; k < 3; ++k) {
        const long here = static_cast<long>(corners[k]);
        const long next = static_cast<long>(corners[(k + 1) % 3]);
        if (here == a.index() && next == b.index()) return MhwReverseDataDef::SideType_Ascend;
        if (here == b.index() && next == a.index()) return MhwReverseDataDef::SideType_Descend;
      }
    }
  }
  // Otherwise by the turn from the border's direction to the way back along the centre line.
  const Vec3 back = previous.point() - hit.point();
  const Vec3 normal = st_NormalAt(border[index]);
  int sides[2] = {-1, -1};
  if (index >= 1) {
    const Vec3 segment = border[index].point() - border[index - 1].point();
    sides[0] = Dot(normal, Cross(back, segment)) > 0.0 ? 1 : 0;
  }
  if (index + 1 < count) {
    const Vec3 segment = border[index + 1].point() - border[index].point();
    sides[1] = Dot(normal, Cross(back, segment)) > 0.0 ? 1 : 0;
  }
  int result = -1;
  if (sides[0] < 0) {
    result = sides[1];
  } else if (sides[1] < 0 || sides[0] == sides[1]) {
    result = sides[0];
  }
  return static_cast<SideType>(result);
}

/// The position of a vertex of the chain nearest to the point, over positions `from` to `to`; the first of equals.
std::size_t st_NearestPosition(const MhwReverseData& data, const std::vector<EdgeIDPair>& chain, std::size_t from,
                               std::size_t to, const Vec3& point) {
  std::size_t best = from;
  double nearest = std::numeric_limits<double>::infinity();
  for (std::size_t i = from; i <= to; ++i) {
    const long vertex = MhwReverseUtil::GetBVInBESeq(data, i, chain);
    if (!IsVertexIndex(data, vertex)) continue;
    const double distance = Distance(data.GetBoundaryVertex(static_cast<int>(vertex)).GetPolyPnt().point(), point);
    if (distance < nearest) {
      nearest = distance;
      best = i;
    }
  }
  return best;
}

}  // namespace

long MhwFillet::ConnectBorderBoundaryEdgeAtCenter(const double* tolerances, MhwReverseData& data, long terminal,
                                                  const long* corners, bool* done) {
  *done = false;
  bool found = false;
  long borderEdgeId = -1;
  MhwPolygonPoint hit;
  SideType side = MhwReverseDataDef::SideType_Unknown;
  if (const long code =
          CheckCenterLineConnectingToBorder(tolerances, data, terminal, &found, &borderEdgeId, &hit, &side)) {
    kLog.FailedWith(code, "CheckCenterLineConnectingToBorder");
    return 1;
  }
  if (!found) return 0;
  if (side == MhwReverseDataDef::SideType_Unknown) return kLog.Error("SideType is unknown", 2);
  _fw_obb box;
  if (const long code = GetTerminalSafeBoundingBox(tolerances, data, terminal, &box)) {
    kLog.FailedWith(code, "CheckTerminalConnectingToBorderAtCenter");
    return 2;
  }

  long targets[2] = {-1, -1};
  for (int s = 0; s < 2; ++s) {
    const RvConnectPoint& point = GetConnectPoint(static_cast<int>(terminal), s);
    if (point.IsOnBoundary() || point.IsOnSharpEdge()) targets[s] = point.GetBoundaryVertexID();
  }
  bool reached[2] = {false, false};
  std::vector<EdgeIDPair> collected;
  if (const long code = CollectBoundaryEdgeFromCenter(tolerances, data, terminal, borderEdgeId, side, box, targets,
                                                      reached, collected)) {
    kLog.FailedWith(code, "CollectBoundaryEdgeFromCenter");
    return 3;
  }
  if (collected.empty()) return 0;

  std::size_t centre = 0;
  while (centre < collected.size() && collected[centre].first != borderEdgeId) ++centre;
  Vec3 targetPoints[2];
  for (int s = 0; s < 2; ++s) {
    if (targets[s] == -1) targets[s] = corners[s];
    if (IsVertexIndex(data, targets[s])) {
      targetPoints[s] = data.GetBoundaryVertex(static_cast<int>(targets[s])).GetPolyPnt().point();
    }
  }
  const std::size_t count = collected.size();
  const std::size_t start =
      !reached[0] && centre > 0 ? st_NearestPosition(data, collected, 0, centre, targetPoints[0]) : 0;
  const std::size_t end = !reached[1] && centre + 1 < count
                              ? st_NearestPosition(data, collected, centre + 1, count, targetPoints[1])
                              : count;
  std::vector<EdgeIDPair> chain;
  MhwReverseUtil::ExtractBEDirSeq(collected, start, end, chain);

  // The corners that the border does not reach are joined to the chain's ends along the mesh.
  for (int s = 0; s < 2; ++s) {
    if (reached[s]) continue;
    const long from = MhwReverseUtil::GetBVInBESeq(data, s == 0 ? 0 : chain.size(), chain);
    if (!IsVertexIndex(data, from) || !IsVertexIndex(data, targets[s])) return kLog.Error("", 10);
    const MhwPolygonPoint ends[2] = {data.GetBoundaryVertex(static_cast<int>(from)).GetPolyPnt(),
                                     data.GetBoundaryVertex(static_cast<int>(targets[s])).GetPolyPnt()};
    bool joined = false;
    MhwPolyline path;
    const long code = mhns::g_ConnectTwoPointsOnPolygonByPlannerPath2(
        tolerances, data.ModifyMultiTriangle()->container(), ends, joined, path);
    if (code != 0 || !joined) return kLog.FailedWith(code, "g_ConnectTwoPointsOnPolygonByPlannerPath2"), 10;
    const long vertices[2] = {from, targets[s]};
    const RvBoundaryVertex::Type types[2] = {RvBoundaryVertex::Type_Divided, RvBoundaryVertex::Type_Divided};
    const MhwReverseDataDef::RegionType regions[2] = {MhwReverseDataDef::RegionType_NotDefined,
                                                      MhwReverseDataDef::RegionType_NotDefined};
    const long regionIds[2] = {-1, -1};
    long newEdge = -1;
    long newVertices[2] = {-1, -1};
    if (const long made =
            data.CreateBoundaryEdgeFromPolyline(tolerances, path, 1, BoundaryEdge::Fterminal, -1, vertices, types,
                                                regions, regionIds, newEdge, newVertices, true, false, true, false)) {
      kLog.FailedWith(made, "CreateBoundaryEdgeFromPolyline");
      return 11;
    }
    if (s == 0) {
      chain.insert(chain.begin(), {newEdge, false});
    } else {
      chain.emplace_back(newEdge, true);
    }
  }

  MarkFrontEdges(data, GetID(), terminal, chain);
  SetFTerminalEdgeIDPairArray(terminal, chain);
  *done = true;
  return 0;
}

long MhwFillet::CheckCenterLineConnectingToBorder(const double* tolerances, const MhwReverseData& data, long terminal,
                                                  bool* found, long* boundaryEdgeId, MhwPolygonPoint* hit,
                                                  SideType* side) const {
  *found = false;
  const long count = static_cast<long>(GetSectionIDInTrace().size());
  if (count <= 2) return 0;
  long at = 0, beside = 0;
  if (terminal == 0 && IsBackwardTerminal()) {
    at = 0;
    beside = 1;
  } else if (terminal == 1 && IsForwardTerminal()) {
    at = count - 1;
    beside = count - 2;
  } else {
    return 0;
  }
  const MhwReverseData::Trace& trace = data.GetTrace(static_cast<int>(GetTraceID()));
  const MhwReverseData::Section& end = trace.GetSection(static_cast<int>(GetSectionIDInTrace()[at]));
  const MhwReverseData::Section& next = trace.GetSection(static_cast<int>(GetSectionIDInTrace()[beside]));
  const Vec3 direction = end.centre() - next.centre();
  tbx::TbmTriangleSet* mesh = const_cast<MhwMultiTriangle*>(data.GetMultiTriangle())->container();
  const MhSimplex centreTriangle(mesh, static_cast<int>(end.GetCenterTri()), 2);
  const Vec3 centre = end.centre();
  double parameters[2] = {0.0, 0.0};
  if (centreTriangle.CalcPointParam(tolerances, centre.data(), parameters) != 0)
    return kLog.Error("CalcPointParam", 11);
  const MhwPolygonPoint start(centreTriangle, parameters[0], parameters[1], centre);

  MhwPolyline line;
  if (const long code = mhns::g_TraceOnPolygon(tolerances[0], tolerances[1], mesh, start, direction,
                                               kCentreLineSteps * data.GetTraceStep(), line)) {
    kLog.FailedWith(code, "g_TraceOnPolygon");
    return 11;
  }
  std::size_t hitAt = 0;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i].OnSharpEdge(data.GetJudgeEdgeBorder())) {
      hitAt = i;
      break;
    }
  }
  if (hitAt == 0) return 0;
  const MhwPolygonPoint& crossing = line[hitAt];
  const MhwPolygonPoint& previous = line[hitAt - 1];

  for (const BoundaryEdge& edge : data.GetBoundaryEdgeArray()) {
    if (edge.GetType() != BoundaryEdge::Border) continue;
    bool on = false, onSegment = true;
    std::size_t index = 0;
    if (const long code = edge.GetPolyline().IsPolyPntOn(tolerances, crossing, on, index, onSegment)) {
      kLog.FailedWith(code, "IsPolyPntOn");
      return 21;
    }
    if (!on) continue;
    const SideType crossingSide =
        st_GetCrossingSideType(mesh, edge.GetPolyline(), index, onSegment, crossing, previous);
    if (edge.GetID() >= 0) {
      *found = true;
      *boundaryEdgeId = edge.GetID();
      *hit = crossing;
      *side = crossingSide;
      return 0;
    }
  }
  return kLog.Error("No BE found!", 10);
}

long MhwFillet::CollectBoundaryEdgeFromCenter(const double* tolerances, const MhwReverseData& data, long terminal,
                                              long boundaryEdgeId, SideType side, const _fw_obb& box,
                                              const long* targets, bool* reached,
                                              std::vector<EdgeIDPair>& chain) const {
  const BoundaryEdge& start = data.GetBoundaryEdge(static_cast<int>(boundaryEdgeId));
  if (!IsBoundaryEdgeInBox(tolerances[0], start, box)) return 0;
  const bool forward =
      terminal == 0 ? side == MhwReverseDataDef::SideType_Ascend : side != MhwReverseDataDef::SideType_Ascend;
  std::deque<EdgeIDPair> working{{boundaryEdgeId, forward}};
  const long ends[2] = {start.GetConnectedBoundaryVertexID(forward ? 0 : 1),
                        start.GetConnectedBoundaryVertexID(forward ? 1 : 0)};
  for (int k = 0; k < 2; ++k) {
    long current = ends[k];
    long currentEdge = boundaryEdgeId;
    for (int step = 0;; ++step) {
      if (step > kMaxBorderSteps) return kLog.Error("Could not reach the next VB", 1);
      if (current == targets[k]) {
        reached[k] = true;
        break;
      }
      long next = -1, nextVertex = -1;
      if (GetNextBorderEdgeAroundVertex(data, (k == 1) != (terminal == 0), current, currentEdge, &next, &nextVertex) !=
          0) {
        break;
      }
      if (next < 0 || nextVertex < 0) {
        kLog.Failed("");
        break;
      }
      const BoundaryEdge& edge = data.GetBoundaryEdge(static_cast<int>(next));
      if (!IsBoundaryEdgeInBox(tolerances[0], edge, box)) break;
      if (k == 0) {
        working.emplace_front(next, edge.GetConnectedBoundaryVertexID(0) == nextVertex);
      } else {
        working.emplace_back(next, edge.GetConnectedBoundaryVertexID(0) == current);
      }
      current = nextVertex;
      currentEdge = next;
    }
  }
  chain.insert(chain.end(), working.begin(), working.end());
  return 0;
}
