// The boundary-edge loops of a vertex blend: for each loop of connected fillets, each fillet's front edges and the
// joins between neighbouring fillets, with the blend marked on the inner side of every edge.

#include <algorithm>
#include <iterator>
#include <list>
#include <set>
#include <utility>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"
#include "mh_util/MhText.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/blend_edges/BlendSteps.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwVertexBlend");

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using EdgeIDPair = MhwVertexBlend::EdgeIDPair;
using FilletEnd = MhwVertexBlend::FilletEnd;

/// The starting value of the distance under which two fillet ends are one corner; the kernel's tolerance replaces it.
constexpr double kDefaultMergeTolerance = 0.01;
/// The border cases of the join: both ends on a border, the first only, the second only, neither.
constexpr int kBorderBoth = 0, kBorderFirst = 1, kBorderSecond = 2, kBorderNone = 8;

/// Where the blend's rim meets one fillet end: it enters on one long side and leaves on the other.
struct FilletTerminal {
  Vec3 entryPoint{0, 0, 0}, exitPoint{0, 0, 0};
  long entryTriangle = -1, exitTriangle = -1;
};

/// One end of a fillet side at the blend: its kernel vertex and boundary vertex.
struct SideEnd {
  _YX_VERTEX* kernelVertex = nullptr;
  long vertex = -1;
};

FilletTerminal st_GetTerminal(const MhwFillet& fillet, bool atStart) {
  const int t = atStart ? 0 : 1;
  // Entering at side 1 of the first terminal or side 0 of the last, leaving at the other side.
  const RvConnectPoint& entry = fillet.GetConnectPoint(t, 1 - t);
  const RvConnectPoint& exit = fillet.GetConnectPoint(t, t);
  FilletTerminal terminal;
  entry.GetPoint(terminal.entryPoint.data());
  exit.GetPoint(terminal.exitPoint.data());
  terminal.entryTriangle = entry.GetTriID();
  terminal.exitTriangle = exit.GetTriID();
  return terminal;
}

/// The end of a list of rim edges, at its first pair or its last, read in the list's direction.
SideEnd st_RimEnd(const MhwReverseData& data, const std::vector<EdgeIDPair>& rims, bool last) {
  if (rims.empty()) return {};
  const auto& [id, forward] = last ? rims.back() : rims.front();
  const BoundaryEdge& edge = data.GetBoundaryEdge(static_cast<int>(id));
  const bool atEdgeStart = last ? !forward : forward;
  return {atEdgeStart ? edge.GetZarStartVertex() : edge.GetZarEndVertex(),
          edge.GetConnectedBoundaryVertexID(atEdgeStart ? 0 : 1)};
}

SideEnd st_ExitEnd(const MhwReverseData& data, const MhwFillet& fillet, bool atStart) {
  return atStart ? st_RimEnd(data, fillet.GetRTerminalEdgeIDPairArray(0), false)
                 : st_RimEnd(data, fillet.GetRTerminalEdgeIDPairArray(1), true);
}

SideEnd st_EntryEnd(const MhwReverseData& data, const MhwFillet& fillet, bool atStart) {
  return atStart ? st_RimEnd(data, fillet.GetRTerminalEdgeIDPairArray(1), false)
                 : st_RimEnd(data, fillet.GetRTerminalEdgeIDPairArray(0), true);
}

/// Whether the fillet's end at the blend reaches a border on the given side of the trace's connect points.
bool st_IsOnBorder(const MhwReverseData& data, const MhwFillet& fillet, bool atStart, bool exit) {
  const int t = atStart ? 0 : 1;
  if (!(atStart ? fillet.IsBackwardTerminal() : fillet.IsForwardTerminal())) return false;
  const RvConnectPoint& point =
      data.GetTrace(static_cast<int>(fillet.GetTraceID())).GetConnectPoint(t, exit ? t : 1 - t);
  return point.IsOnBoundary() || point.IsOnSharpEdge();
}

/// The front edges of the fillet's end, in the direction in which the blend's rim crosses it.
std::vector<EdgeIDPair> st_FrontRun(const MhwFillet& fillet, bool atStart) {
  const std::vector<EdgeIDPair>& run = fillet.GetFTerminalEdgeIDPairArray(atStart ? 0 : 1);
  return atStart ? mhns::blend_edges::ReversedChain(run) : run;
}

/// Whether the edge runs about straight from one end to the other, as a fillet's side between two corners of a blend
/// does when the blend lies over the whole fillet; the side of a ring of fillet round from one corner to the other
/// is many times longer than the gap between them.
bool st_RunsAcross(const BoundaryEdge& edge) {
  static constexpr double kMostLengthToChord = 2.0;
  const MhwPolyline& polyline = edge.GetPolyline();
  double length = 0.0;
  if (polyline.size() < 2 || polyline.CalcLength(length) != 0) return false;
  return length <= kMostLengthToChord * Distance(polyline[0].point(), polyline[polyline.size() - 1].point());
}

/// An R-terminal edge that already runs from the first fillet's exit corner to the second's entry corner.
/// A fillet end joined to itself has none to look for. When both ends of one fillet meet the blend, one after the
/// other, its own side joins them if it runs straight across: a spring beside it would only duplicate it and leave
/// a sliver between the two.
bool st_GetRCurveForSpring(const MhwReverseData& data, const MhwFillet& first, const MhwFillet& second,
                           bool firstAtStart, bool secondAtStart, bool* found, long* edgeId, bool* forward) {
  *found = false;
  const bool sameFillet = first.GetID() == second.GetID();
  if (sameFillet && firstAtStart == secondAtStart) return true;
  const long a = st_ExitEnd(data, first, firstAtStart).vertex;
  const long b = st_EntryEnd(data, second, secondAtStart).vertex;
  if (a < 0 || b < 0) return kLog.Failed("invalid input");
  const std::list<long>& aroundA = data.GetBoundaryVertex(static_cast<int>(a)).GetAroundBoundaryEdgeIDList();
  const std::list<long>& aroundB = data.GetBoundaryVertex(static_cast<int>(b)).GetAroundBoundaryEdgeIDList();
  const std::set<long> edgesA(aroundA.begin(), aroundA.end()), edgesB(aroundB.begin(), aroundB.end());
  std::vector<long> common;
  std::ranges::set_intersection(edgesA, edgesB, std::back_inserter(common));
  for (const long id : common) {
    const BoundaryEdge& edge = data.GetBoundaryEdge(static_cast<int>(id));
    if (edge.GetType() != BoundaryEdge::Rterminal || (sameFillet && !st_RunsAcross(edge))) continue;
    *found = true;
    *edgeId = id;
    *forward = edge.GetConnectedBoundaryVertexID(0) == a;
    break;
  }
  return true;
}

/// Drops an edge that the loop runs along and at once straight back, also across the list's end, until none is left.
void st_CancelBackAndForthEdges(std::vector<EdgeIDPair>& loopList) {
  for (;;) {
    const std::size_t count = loopList.size();
    std::size_t k = 0;
    for (; k < count; ++k) {
      const EdgeIDPair& here = loopList[k];
      const EdgeIDPair& next = loopList[(k + 1) % count];
      if (here.first == next.first && here.second != next.second) break;
    }
    if (k == count) return;
    const std::size_t other = (k + 1) % count;
    loopList.erase(loopList.begin() + static_cast<std::ptrdiff_t>(std::max(k, other)));
    loopList.erase(loopList.begin() + static_cast<std::ptrdiff_t>(std::min(k, other)));
  }
}

/// Merges the second corner into the first: its kernel vertex, and every edge that ends there.
void st_MergeEnds(MhwReverseData& data, const SideEnd& kept, const SideEnd& merged) {
  // Ends that are one boundary vertex already, though their edges read other kernel vertices, have nothing to merge:
  // merging the vertex into itself would leave it invalid and without edges.
  if (kept.vertex < 0 || merged.vertex < 0 || kept.vertex == merged.vertex) return;
  _YX_VERTEX* other = merged.kernelVertex;
  if (kept.kernelVertex != nullptr && other != nullptr && kept.kernelVertex != other) {
    MhwReverseData::ZarBrepChangeNotifier(&data).OnVertexMerged(other, kept.kernelVertex);
    if (const long code = yx_mrgvtx(kept.kernelVertex, &other)) kLog.FailedWith(code, "yx_mrgvtx");
  }
  RvBoundaryVertex& gone = data.ModifyBoundaryVertex(static_cast<int>(merged.vertex));
  gone.SetZarVertex(nullptr);
  gone.SetType(RvBoundaryVertex::Type_Invalid);
  const std::list<long> around = gone.GetAroundBoundaryEdgeIDList();
  for (const long id : around) {
    BoundaryEdge& edge = data.ModifyBoundaryEdge(static_cast<int>(id));
    for (long slot = 0; slot < 2; ++slot) {
      if (edge.GetConnectedBoundaryVertexID(slot) == merged.vertex)
        edge.SetConnectedBoundaryVertexID(slot, kept.vertex, data);
    }
  }
  RvBoundaryVertex& stays = data.ModifyBoundaryVertex(static_cast<int>(kept.vertex));
  for (const long id : around) stays.PushBackAroundBoundaryEdge(id);
  data.ModifyBoundaryVertex(static_cast<int>(merged.vertex)).ModifyAroundBoundaryEdgeIDList().clear();
}

/// Closes a blend of one fillet whose end is a single front edge by a spring edge along the same polyline.
/// @return the closing list, empty when the edge cannot be made.
std::vector<EdgeIDPair> st_CloseSingleFillet(const double* tolerances, MhwReverseData& data, long blendId,
                                             long frontId) {
  const BoundaryEdge& front = data.GetBoundaryEdge(static_cast<int>(frontId));
  const long vertices[2] = {front.GetConnectedBoundaryVertexID(0), front.GetConnectedBoundaryVertexID(1)};
  RvBoundaryVertex::Type types[2] = {RvBoundaryVertex::Type_Invalid, RvBoundaryVertex::Type_Invalid};
  for (int k = 0; k < 2; ++k) {
    if (vertices[k] >= 0) types[k] = data.GetBoundaryVertex(static_cast<int>(vertices[k])).GetType();
  }
  MhwReverseDataDef::RegionType regions[2] = {MhwReverseDataDef::RegionType_NotDefined,
                                              MhwReverseDataDef::RegionType_VertexBlend};
  long regionIds[2] = {-1, blendId};
  if (front.GetRegionType(0) == MhwReverseDataDef::RegionType_Fillet) {
    std::swap(regions[0], regions[1]);
    std::swap(regionIds[0], regionIds[1]);
  }
  long newId = -1;
  long newVertices[2] = {-1, -1};
  const MhwPolyline polyline = front.GetPolyline();
  if (data.CreateBoundaryEdgeFromPolyline(tolerances, polyline, 1, BoundaryEdge::Spring, -1, vertices, types, regions,
                                          regionIds, newId, newVertices, false, false, false, false) != 0) {
    kLog.Failed("MhwReverseData::CreateBoundaryEdgeFromPolyline");
    return {};
  }
  return {{frontId, true}, {newId, false}};
}

}  // namespace

bool MhwVertexBlend::CreateBoundaryEdgeInfo(const double* tolerances, MhwReverseData& data) {
  const long count = GetConnectedFilletLoopNum();
  if (count > 1) {
    kLog.Info(mhns::Format("nLoop = %ld > 1 in BVID = %ld", count, m_iId).c_str());
    SetComposite(true);
  }
  m_vvBoundaryEdgeID.Set({});
  for (long loop = 0; loop < count; ++loop) {
    AddBoundaryEdgeLoop();
    if (!CreateBoundaryEdgeInfoInLoop(tolerances, data, loop)) kLog.Failed("CreateBoundaryEdgeInfoInLoop");
  }
  return true;
}

bool MhwVertexBlend::CreateBoundaryEdgeInfoInLoop(const double* tolerances, MhwReverseData& data, long loop) {
  if (loop < 0 || loop >= GetBoundaryEdgeLoopNum()) return kLog.Failed("");

  std::vector<RvTraceSectionRangeInfo> ranges;
  for (const RangeEntry& entry : GetRangeInfo()) ranges.push_back(entry.first);
  const std::vector<FilletEnd> order = GetConnectedFilletInOrder(loop);
  if (order.empty()) {
    kLog.Warning("No fillet is connected");
    return true;
  }

  const std::vector<MhwFillet>& fillets = data.GetFilletArray();
  std::vector<FilletTerminal> terminals;
  for (const auto& [id, atStart] : order) {
    if (id < 0 || id >= static_cast<long>(fillets.size())) return kLog.Failed("");
    terminals.push_back(st_GetTerminal(fillets[static_cast<std::size_t>(id)], atStart));
  }

  mhns::DebugFileOpen orderFile("CollectConnectedFilletInOrder.txt");
  mhns::DebugFileOpen refPointFile("SpringCurveRefPoint.txt");
  orderFile.Print("VertexBlendID:%ld\n", m_iId);
  orderFile.Print("    TerminalPoint\n");
  for (const FilletTerminal& terminal : terminals) {
    for (const Vec3& point : {terminal.entryPoint, terminal.exitPoint})
      orderFile.Print("      (%lf, %lf, %lf)\n", point.x, point.y, point.z);
  }

  // The list is kept as far as it got, whatever ends the walk round the loop.
  std::vector<EdgeIDPair> loopList;
  const mhns::ScopeExit store([&] { SetBoundaryEdgeIDArray(loop, loopList); });

  double mergeTolerance = kDefaultMergeTolerance;
  yx_GetTolByIndex(0, &mergeTolerance);

  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::size_t j = (i + 1) % order.size();
    const FilletEnd& firstEnd = order[i];
    const FilletEnd& secondEnd = order[j];
    const MhwFillet& first = data.GetFillet(static_cast<int>(firstEnd.first));
    const MhwFillet& second = data.GetFillet(static_cast<int>(secondEnd.first));

    for (const EdgeIDPair& pair : st_FrontRun(first, firstEnd.second)) loopList.push_back(pair);

    if (GetBoundaryEdgeLoopNum() == 1 && m_setConnectedFilletID.size() == 1 && loopList.size() == 1 &&
        data.GetBoundaryEdge(static_cast<int>(loopList.front().first)).GetType() == BoundaryEdge::Fterminal) {
      const std::vector<EdgeIDPair> closing = st_CloseSingleFillet(tolerances, data, m_iId, loopList.front().first);
      if (closing.empty()) return false;
      // The closing pair of edges goes into a list of its own, beside the loop's list of the front edge alone.
      SetBoundaryEdgeIDArray(loop, loopList);
      const long closingLoop = AddBoundaryEdgeLoop();
      SetBoundaryEdgeIDArray(closingLoop, closing);
      return true;
    }

    for (const MhwFillet* fillet : {&first, &second}) {
      const long traceId = fillet->GetTraceID();
      if (traceId < 0 || traceId >= static_cast<long>(data.GetTraceArray().size()) ||
          data.GetTrace(static_cast<int>(traceId)).GetSectionNum() < 2)
        return kLog.Failed("");
    }
    if (first.GetSectionIDInTrace().empty() || second.GetSectionIDInTrace().empty()) return kLog.Failed("");

    const double gap = Distance(terminals[j].entryPoint, terminals[i].exitPoint);
    const SideEnd exitEnd = st_ExitEnd(data, first, firstEnd.second);
    const SideEnd entryEnd = st_EntryEnd(data, second, secondEnd.second);
    if (exitEnd.kernelVertex == entryEnd.kernelVertex) continue;
    if (mergeTolerance > gap) {
      st_MergeEnds(data, exitEnd, entryEnd);
      continue;
    }

    const bool exitOnBorder = st_IsOnBorder(data, first, firstEnd.second, true);
    const bool entryOnBorder = st_IsOnBorder(data, second, secondEnd.second, false);
    const int borderCase = exitOnBorder && entryOnBorder ? kBorderBoth
                           : exitOnBorder                ? kBorderFirst
                           : entryOnBorder               ? kBorderSecond
                                                         : kBorderNone;
    bool found = false, forward = false;
    long rimId = -1;
    if (!st_GetRCurveForSpring(data, first, second, firstEnd.second, secondEnd.second, &found, &rimId, &forward)) {
      kLog.Failed("st_GetRCurveForSpring");
      found = false;
    }
    if (found) {
      loopList.emplace_back(rimId, forward);
    } else if (borderCase != kBorderNone) {
      if (!CreateBoundaryEdgeConnectingFilletNearBorder(tolerances, data, loopList, borderCase, firstEnd, secondEnd))
        kLog.Failed("CreateBoundaryEdgeConnectingFilletNearBorder");
    } else {
      Vec3 start = terminals[i].exitPoint, end = terminals[j].entryPoint;
      if (!CreateBoundaryEdgeConnectingFilletDirect(
              tolerances, data, loopList, orderFile, refPointFile, ranges, start.data(), end.data(),
              terminals[i].exitTriangle, terminals[j].entryTriangle, firstEnd, secondEnd,
              {terminals[i].entryPoint, terminals[i].exitPoint}, {terminals[j].entryPoint, terminals[j].exitPoint}))
        kLog.Failed("CreateBoundaryEdgeConnectingFilletDirect");
    }
  }

  st_CancelBackAndForthEdges(loopList);

  for (const auto& [id, forward] : loopList) {
    BoundaryEdge& edge = data.ModifyBoundaryEdge(static_cast<int>(id));
    const long side = forward ? 0 : 1;
    if (edge.GetRegionType(side) == MhwReverseDataDef::RegionType_Fillet) {
      kLog.WarningWith(m_iId, "RegionType_Fillet is already set");
      continue;
    }
    edge.SetRegion(side, MhwReverseDataDef::RegionType_VertexBlend, m_iId);
  }
  return true;
}
