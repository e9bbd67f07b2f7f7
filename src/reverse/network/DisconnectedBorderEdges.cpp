// Chains of sharp border edges with a loose end: the fillets that end on them, and the continuing or cutting back of
// their loose ends.

#include <algorithm>
#include <limits>
#include <map>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Editing.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/MhSections.h"
#include "mh_polygon/MhSurfaceWalk.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "reverse/MhwReverseData.h"
#include "reverse/ZarGeomUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseData");

using BorderEdge = MhwReverseData::BorderEdge;
using Info = BorderEdge::ConnectingFilletInfo;
using Sequence = BorderEdge::Sequence;
using Corner = BorderEdge::SequenceFilletInfo;
using Corners = std::vector<Corner>;

/// A loose end is prolonged by at most this many trace steps.
constexpr double kExtensionSteps = 5.0;
/// How far the prolonged rim's curve may stray from its points, in trace steps.
constexpr double kRimDeviationShare = 0.1;

/// The connect point of a fillet corner: the trace's when the fillet ends with its trace there, else its own.
const RvConnectPoint& st_CornerPoint(const MhwReverseData& data, const MhwFillet& fillet, int terminal, int corner) {
  const bool fromTrace = terminal == 0 ? fillet.IsBackwardTerminal() : fillet.IsForwardTerminal();
  const long trace = fillet.GetTraceID();
  if (fromTrace && trace >= 0 && static_cast<std::size_t>(trace) < data.GetTraceArray().size()) {
    return data.GetTrace(static_cast<int>(trace)).GetConnectPoint(terminal, corner);
  }
  return fillet.GetConnectPoint(terminal, corner);
}

bool st_ByPosition(const Corner& a, const Corner& b) { return a.position < b.position; }

/// The radius of a fillet's section at one of its ends; 0 when the fillet has no section there.
double st_EndRadius(const MhwReverseData& data, const MhwFillet& fillet, int terminal) {
  const std::deque<long>& sections = fillet.GetSectionIDInTrace();
  const long trace = fillet.GetTraceID();
  if (sections.empty() || trace < 0 || static_cast<std::size_t>(trace) >= data.GetTraceArray().size()) return 0.0;
  const MhwReverseData::Trace& owner = data.GetTrace(static_cast<int>(trace));
  const long section = terminal == 0 ? sections.front() : sections.back();
  if (section < 0 || section >= owner.GetSectionNum()) return 0.0;
  return owner.GetSection(static_cast<int>(section)).GetRadius();
}

}  // namespace

// ==== Fillets at disconnected border edges ====

std::vector<Sequence> MhwReverseData::BorderEdge::CollectDisconnectedSequences(MhwReverseData& data) {
  const std::vector<BorderEdge>& borders = data.GetBorderEdgeArray();
  std::vector<Sequence> sequences;
  if (borders.empty()) return sequences;
  std::multimap<long long, long> bordersAtVertex;
  for (const BorderEdge& border : borders) {
    if (!border.IsSharpEdge()) continue;
    bordersAtVertex.emplace(border.GetConnectedVertexID(0), border.GetID());
    bordersAtVertex.emplace(border.GetConnectedVertexID(1), border.GetID());
  }

  std::set<long> found;
  for (const BorderEdge& candidate : borders) {
    if (!candidate.IsSharpEdge() || found.count(candidate.GetID()) != 0) continue;
    if (candidate.GetConnectType(0) != ConnectType_Inside && candidate.GetConnectType(1) != ConnectType_Inside)
      continue;
    Sequence sequence{{candidate.GetID(), true}};
    std::set<long> inSequence{candidate.GetID()};
    // One step on at the front or at the back, through a vertex where exactly two sharp border edges meet.
    const auto extend = [&](bool atFront) {
      const auto [id, forward] = atFront ? sequence.front() : sequence.back();
      const int end = atFront == forward ? 0 : 1;
      const BorderEdge& border = borders[static_cast<std::size_t>(id)];
      if (border.GetConnectType(end) != ConnectType_BorderEdge) return false;
      const long long vertex = border.GetConnectedVertexID(end);
      if (bordersAtVertex.count(vertex) != 2) return false;
      const auto [from, to] = bordersAtVertex.equal_range(vertex);
      const auto other = std::find_if(from, to, [&](const auto& entry) { return entry.second != id; });
      if (other == to) return kLog.Failed("Failed to find next sharp edge from disconnected point");
      const long next = other->second;
      // A chain that leads back into itself ends there.
      if (!inSequence.insert(next).second) return false;
      const bool endsHere = borders[static_cast<std::size_t>(next)].GetConnectedVertexID(1) == vertex;
      if (atFront) {
        sequence.emplace_front(next, endsHere);
      } else {
        sequence.emplace_back(next, !endsHere);
      }
      return true;
    };
    while (extend(true)) {
    }
    while (extend(false)) {
    }
    found.insert(inSequence.begin(), inSequence.end());
    sequences.push_back(std::move(sequence));
  }
  return sequences;
}

long MhwReverseData::BorderEdge::CollectConnectingFilletInfoInBorderEdges(
    MhwReverseData& data, const std::vector<long>& ids, std::map<long, std::vector<ConnectingFilletInfo>>& infos) {
  const std::vector<BorderEdge>& borders = data.GetBorderEdgeArray();
  const tbx::TbmTriangleSet& mesh = *data.GetMultiTriangle()->container();
  std::map<long, long> borderOfEdge;
  for (const long id : ids) {
    for (const long edge : borders[static_cast<std::size_t>(id)].GetPassedEdgeID()) borderOfEdge[edge] = id;
  }
  const std::set<long> given(ids.begin(), ids.end());

  for (const MhwFillet& fillet : data.GetFilletArray()) {
    for (int corner = 0; corner < 2; ++corner) {
      for (int terminal = 0; terminal < 2; ++terminal) {
        const RvConnectPoint& point = st_CornerPoint(data, fillet, terminal, corner);
        if (!point.IsOnSharpEdge() && !point.IsOnBoundary()) continue;
        const auto border = borderOfEdge.find(point.IsOnSharpEdge() ? point.GetSharpEdgeID() : point.GetFreeEdgeID());
        if (border == borderOfEdge.end() || given.count(border->second) == 0) continue;
        const BorderEdge& edge = borders[static_cast<std::size_t>(border->second)];

        // The arc length along the border edge's vertices to the corner on its sharp edge.
        const long sharpEdge = point.GetSharpEdgeID();
        double xyz[3];
        point.GetPoint(xyz);
        const std::deque<long>& passedEdges = edge.GetPassedEdgeID();
        const std::deque<long>& passedVertices = edge.GetPassedVertexID();
        double position = 0.0;
        std::size_t at = passedEdges.size();
        for (std::size_t k = 0; k < passedEdges.size() && k + 1 < passedVertices.size(); ++k) {
          Vec3 vertex{};
          mesh.GetVertexCoord(passedVertices[k], vertex.data());
          if (passedEdges[k] == sharpEdge) {
            position += Distance(vertex, Vec3::From(xyz));
            at = k;
            break;
          }
          Vec3 following{};
          mesh.GetVertexCoord(passedVertices[k + 1], following.data());
          position += Distance(vertex, following);
        }
        if (at == passedEdges.size()) {
          kLog.Failed("SideType_Unknown");
          continue;
        }

        tbx::TbmIndex corners[3];
        if (!mesh.GetVertexFromTriangle(point.GetTriID(), corners)) {
          kLog.Failed("GetVertexFromTriangle");
          return 1;
        }
        SideType side = MhwReverseDataDef::SideType_Unknown;
        for (int k = 1; k <= 3 && side == MhwReverseDataDef::SideType_Unknown; ++k) {
          const tbx::TbmIndex from = corners[k - 1];
          const tbx::TbmIndex to = corners[k % 3];
          if (from == passedVertices[at] && to == passedVertices[at + 1]) side = MhwReverseDataDef::SideType_Ascend;
          if (from == passedVertices[at + 1] && to == passedVertices[at]) side = MhwReverseDataDef::SideType_Descend;
        }
        if (side == MhwReverseDataDef::SideType_Unknown) {
          kLog.Failed("SideType_Unknown");
          continue;
        }
        ConnectingFilletInfo info;
        info.m_dPosition = position;
        info.m_iEdgeID = sharpEdge;
        info.m_iFilletID = fillet.GetID();
        info.m_iForwardBackwardIndex = terminal;
        info.m_iAscendDescendIndex = corner;
        info.m_eSide = side;
        infos[border->second].push_back(info);
      }
    }
  }
  return 0;
}

bool MhwReverseData::BorderEdge::AdhereFilletToDisconnectedBorderEdge(MhwReverseData& data) {
  std::vector<long> ids;
  for (const Sequence& sequence : CollectDisconnectedSequences(data)) {
    for (const auto& [id, forward] : sequence) ids.push_back(id);
  }
  std::map<long, std::vector<ConnectingFilletInfo>> infos;
  if (const long code = CollectConnectingFilletInfoInBorderEdges(data, ids, infos)) {
    kLog.FailedWith(code, "CollectConnectingFilletInfoInBorderEdgeSeq");
    return true;
  }
  std::vector<MhwFillet>& fillets = data.ModifyFilletArray();
  for (const auto& [border, list] : infos) {
    for (const ConnectingFilletInfo& info : list) {
      fillets[static_cast<std::size_t>(info.m_iFilletID)].SetAdhereToBoundary(
          static_cast<int>(info.m_iForwardBackwardIndex), static_cast<int>(info.m_iAscendDescendIndex), true);
    }
  }
  return true;
}

// ==== Trimming of disconnected border edges ====

namespace {

/// Prolongs the fillet rim of one side of a loose end to where it crosses the prolonged border edge.
/// @param borderExtension the prolonged border edge, `trimmed` receives it up to the crossing.
/// @param missed set when the two prolongations do not cross at all.
/// @return 0, also when the side is left as it is; the codes of st_ExtendTerminalBorderEdge.
long st_ExtendFilletRim(MhwReverseData& data, const double* tolerances, const Corner& outermost, int side,
                        long borderId, double maxLength, const MhwPolyline& borderExtension, bool& extended,
                        bool& missed, MhwPolyline& trimmed) {
  extended = false;
  missed = false;
  tbx::TbmTriangleSet* mesh = data.ModifyMultiTriangle()->container();
  MhwFillet& fillet = data.ModifyFilletArray()[static_cast<std::size_t>(outermost.info.m_iFilletID)];
  const int terminal = static_cast<int>(outermost.info.m_iForwardBackwardIndex);
  const int other = 1 - static_cast<int>(outermost.info.m_iAscendDescendIndex);
  const RvConnectPoint point = fillet.GetConnectPoint(terminal, other);
  // The other corner is bound already.
  if (point.IsOnBoundary() || point.IsOnSharpEdge()) return 0;

  // Its rim ends at the other corner; a fillet whose rims were not made has none to prolong.
  const std::vector<MhwFillet::EdgeIDPair>& rims = fillet.GetRTerminalEdgeIDPairArray(other);
  if (rims.empty()) return 0;
  const auto [rimId, rimFlag] = terminal == 0 ? rims.front() : rims.back();
  const MhwPolyline& rim = data.GetBoundaryEdge(static_cast<int>(rimId)).GetPolyline();
  if (rim.size() < 2) return kLog.Error("zPolyR.GetSize() < 2", 30);
  const bool atEnd = !rimFlag == (terminal == 0);
  const MhwPolygonPoint& tip = atEnd ? rim.back() : rim.front();
  const MhwPolygonPoint& neighbour = atEnd ? rim[rim.size() - 2] : rim[1];

  MhwPolyline rimExtension;
  if (const long code = mhns::g_TraceOnPolygon(tolerances[0], tolerances[1], mesh, tip, tip.point() - neighbour.point(),
                                               maxLength, rimExtension)) {
    kLog.FailedWith(code, "st_TraceOnPolygon");
    return 11;
  }
  std::vector<MhwPolygonPoint> crossings;
  std::vector<unsigned long long> indices[2];
  std::vector<bool> onSegment[2];
  if (const long code = mhns::g_CheckPolylinesInterference(tolerances, mesh, borderExtension, rimExtension, crossings,
                                                           indices, onSegment)) {
    kLog.FailedWith(code, "g_CheckPolylinesInterference");
    return 12;
  }
  missed = crossings.empty();
  if (crossings.size() != 1) return 0;
  const MhwPolygonPoint& crossing = crossings.front();
  MhwPolyline rimPart;
  if (rimExtension.Trim(tolerances, crossing, false, rimPart) != 0) return kLog.Error("st_TrimPolyline", 13);
  if (borderExtension.Trim(tolerances, crossing, false, trimmed) != 0) return kLog.Error("st_TrimPolyline", 14);

  std::vector<MhwPolyline> pieces;
  if (atEnd) {
    pieces = {rim, rimPart};
  } else {
    rimPart.Reverse();
    pieces = {rimPart, rim};
  }
  std::vector<MhwPolyline> merged;
  if (const long code = mhns::g_MergePolylines(tolerances[0], pieces, merged)) {
    kLog.FailedWith(code, "g_MergePolylines");
    return 15;
  }
  if (merged.size() != 1) return 0;
  const MhwPolyline& newRim = merged.front();

  std::vector<_fw_vec> points;
  newRim.CollectPoints(points);
  const double step = data.GetTraceStep();
  tbx::TbmAutoNwCurvPtr curve;
  if (!ZarGeomUtil::CreateCurveOnSurface(tolerances, kRimDeviationShare * step, static_cast<int>(points.size()),
                                         points.data(), curve.Out(), ZarGeomUtil::kSmoothPointsFirst, step) ||
      !curve) {
    kLog.Failed("CreateCurveOnSurface");
    return 0;
  }
  MhwReverseData::BoundaryEdge& rimEdge = data.ModifyBoundaryEdge(static_cast<int>(rimId));
  if (rimEdge.GetZarEdgeArray().size() != 1) return 0;

  const long vertexId = rimEdge.GetConnectedBoundaryVertexID(atEnd ? 1 : 0);
  RvBoundaryVertex& vertex = data.ModifyBoundaryVertex(static_cast<int>(vertexId));
  vertex.SetPolyPnt(crossing);
  rimEdge.SetPolyline(data, newRim);
  if (const long code = yx_ReplaceEdgeGeometry(rimEdge.GetZarEdgeArray().front().GetEdge(), curve.Get())) {
    kLog.FailedWith(code, "yx_ReplaceEdgeGeometry");
    return 1;
  }
  if (_YX_VERTEX* kernelVertex = vertex.GetZarVertex()) {
    if (const long code = yx_ReplaceVertexGeometry(kernelVertex, crossing.point())) {
      kLog.FailedWith(code, "yx_ReplaceVertexGeometry");
      return 1;
    }
    vertex.SetZarVertex(kernelVertex);
  }

  RvConnectPoint moved = point;
  double xyz[3];
  crossing.GetPoint(xyz);
  moved.SetPoint(xyz);
  moved.SetOnSharpEdge(true);
  moved.SetBorderID(borderId);
  moved.SetSideType((side == 0) != rimFlag ? MhwReverseDataDef::SideType_Descend : MhwReverseDataDef::SideType_Ascend);
  moved.SetBoundaryVertexID(vertexId);
  fillet.SetConnectPointPair(terminal, other, moved, true);
  extended = true;
  return 0;
}

/// Prolongs the loose end of a chain until it meets the prolonged rim of the outermost fillet on a side.
/// @param extendedId the border edge prolonged, -1 for none.
long st_ExtendTerminalBorderEdge(MhwReverseData& data, const Sequence& sequence, int end, double maxLength,
                                 const Corners& side0, const Corners& side1, long& extendedId) {
  extendedId = -1;
  const std::array<double, 3>& tolerances = kKernelTolerances;
  long borderId = -1;
  int borderEnd = 0;
  int type = BorderEdge::ConnectType_BorderEdge;
  MhwPolyline polyline;
  MhwPolygonPoint tip;
  double direction[3] = {0.0, 0.0, 0.0};
  if (const int code = BorderEdge::GetTerminalBorderEdgeInfo(end, data, sequence, &borderId, &borderEnd, &type,
                                                             &polyline, &tip, direction);
      code > 0) {
    kLog.FailedWith(code, "st_GetTerminalBorderEdgeInfo");
    return 1;
  }
  if (type != BorderEdge::ConnectType_Inside) return 0;
  tbx::TbmTriangleSet* mesh = data.ModifyMultiTriangle()->container();
  MhwPolyline borderExtension;
  if (const long code = mhns::g_TraceOnPolygon(tolerances[0], tolerances[1], mesh, tip, _fw_vec::From(direction),
                                               maxLength, borderExtension)) {
    kLog.FailedWith(code, "st_TraceOnPolygon");
    return 2;
  }

  bool extended[2] = {false, false};
  MhwPolyline trimmed[2];
  const Corners* sides[2] = {&side0, &side1};
  for (int side = 0; side < 2; ++side) {
    if (sides[side]->empty()) continue;
    const Corner& outermost = end == 0 ? sides[side]->front() : sides[side]->back();
    bool missed = false;
    if (const long code = st_ExtendFilletRim(data, tolerances.data(), outermost, side, borderId, maxLength,
                                             borderExtension, extended[side], missed, trimmed[side])) {
      return code;
    }
    // Where two fillets meet along the sharp line, it fades out as both turn tangent to the face beyond them, and
    // their traces stop where it is still sharp: the rims then meet it up to a fillet's radius away, farther than
    // the trace steps reach on a fine mesh. Prolonged no farther, the line would be cut back and leave the corner
    // between the fillets' ends open to that face.
    if (!missed) continue;
    const MhwFillet& fillet = data.GetFilletArray()[static_cast<std::size_t>(outermost.info.m_iFilletID)];
    const double reach = st_EndRadius(data, fillet, static_cast<int>(outermost.info.m_iForwardBackwardIndex));
    if (!(reach > maxLength)) continue;
    MhwPolyline longerExtension;
    if (const long code = mhns::g_TraceOnPolygon(tolerances[0], tolerances[1], mesh, tip, _fw_vec::From(direction),
                                                 reach, longerExtension)) {
      kLog.FailedWith(code, "st_TraceOnPolygon");
      continue;
    }
    if (const long code = st_ExtendFilletRim(data, tolerances.data(), outermost, side, borderId, reach, longerExtension,
                                             extended[side], missed, trimmed[side])) {
      return code;
    }
  }
  if (!extended[0] && !extended[1]) return 0;

  // Of two prolongations the longer one holds, that of side 1 when they are equally long.
  int kept = extended[1] ? 1 : 0;
  if (extended[0] && extended[1]) kept = trimmed[0].length() > trimmed[1].length() ? 0 : 1;
  MhwPolyline extension = trimmed[kept];
  std::vector<MhwPolyline> pieces;
  if (borderEnd == 1) {
    pieces = {polyline, extension};
  } else {
    extension.Reverse();
    pieces = {extension, polyline};
  }
  std::vector<MhwPolyline> merged;
  if (const long code = mhns::g_MergePolylines(tolerances[0], pieces, merged)) {
    kLog.FailedWith(code, "g_MergePolylines");
    return 20;
  }
  if (merged.size() != 1) return kLog.Error("vzPolyBNew.size() != 1", 21);
  BorderEdge& border = data.ModifyBorderEdgeArray()[static_cast<std::size_t>(borderId)];
  border.SetRetrimmed(true);
  border.SetPolyline(merged.front());
  extendedId = borderId;
  return 0;
}

}  // namespace

bool MhwReverseData::BorderEdge::TrimDisconnectedBorderEdge(MhwReverseData& data) {
  for (Sequence& sequence : CollectDisconnectedSequences(data)) {
    if (const long code = TrimDisconnectedBorderEdgeSequence(data, sequence)) {
      kLog.FailedWith(code, "TrimDisconnectedBorderEdgeSequence");
    }
  }
  return true;
}

long MhwReverseData::BorderEdge::TrimDisconnectedBorderEdgeSequence(MhwReverseData& data, Sequence& sequence) {
  std::vector<long> ids;
  for (const auto& [id, forward] : sequence) ids.push_back(id);
  std::map<long, std::vector<ConnectingFilletInfo>> infos;
  if (const long code = CollectConnectingFilletInfoInBorderEdges(data, ids, infos)) {
    kLog.FailedWith(code, "CollectConnectingFilletInfoInBorderEdgeSeq");
    return 1;
  }

  // The corners of each side of the chain, by their arc length along it; a border edge that runs against the chain
  // holds its corners mirrored, on the other side.
  Corners sides[2];
  double walked = 0.0;
  for (const auto& [id, forward] : sequence) {
    const double length = data.GetBorderEdgeArray()[static_cast<std::size_t>(id)].GetLength();
    for (const ConnectingFilletInfo& info : infos[id]) {
      const int side = forward ? info.m_eSide : 1 - info.m_eSide;
      sides[side].push_back({info, id, walked + (forward ? info.m_dPosition : length - info.m_dPosition)});
    }
    walked += length;
  }
  std::stable_sort(sides[0].begin(), sides[0].end(), st_ByPosition);
  std::stable_sort(sides[1].begin(), sides[1].end(), st_ByPosition);

  // A prolonged end is marked by a corner without a fillet beyond the chain's end, which keeps it from being cut.
  Corners combined;
  for (int end = 0; end < 2; ++end) {
    long extendedId = -1;
    if (const long code = st_ExtendTerminalBorderEdge(data, sequence, end, kExtensionSteps * data.GetTraceStep(),
                                                      sides[0], sides[1], extendedId)) {
      kLog.FailedWith(code, "st_ExtendTerminalBorderEdge");
    } else if (extendedId >= 0) {
      const double infinity = std::numeric_limits<double>::infinity();
      combined.push_back({ConnectingFilletInfo(), extendedId, end == 0 ? -infinity : infinity});
    }
  }
  combined.insert(combined.end(), sides[0].begin(), sides[0].end());
  combined.insert(combined.end(), sides[1].begin(), sides[1].end());
  std::stable_sort(combined.begin(), combined.end(), st_ByPosition);

  std::vector<long> removed;
  std::vector<long> trimmed;
  if (const long code = TrimTerminalBorderEdge(data, sequence, combined, removed, trimmed)) {
    kLog.FailedWith(code, "st_TrimTerminalBorderEdge");
  }
  return 0;
}
