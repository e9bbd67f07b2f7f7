// Trace lines read back from the network, and their deletion with their origins kept.

#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/RvPbrepUtil.h"
#include "reverse/quad_layout/LayoutModel.h"

namespace mhns::quadlayout {
namespace {

constexpr LogSource kLog("reverse/MhQuadFaceGenerator");

RvPbrepTEdge* st_FindFirstTEdgeForTraceLine(RvPbrepTVertex* tvertex, RvPbrepEdge* edge, bool backward) {
  return kLog.Traced("st_FindFirstTEdgeForTraceLine", [&]() -> RvPbrepTEdge* {
    GR_DIR leaving = RvPbrepApi::IsEndTVertex(tvertex) ? YX_DIR_AGAINST : YX_DIR_FORWARD;
    if (backward) leaving = leaving == YX_DIR_FORWARD ? YX_DIR_AGAINST : YX_DIR_FORWARD;
    std::vector<RvPbrepTEdge*> uses;
    RvPbrepUtil::CollectEdgeTEdgeOfDirection(edge, leaving, &uses);
    for (RvPbrepTEdge* use : uses) {
      const RvPbrepLoop* loop = RvPbrepApi::GetTEdgeLoop(use);
      if (loop == nullptr || RvPbrepApi::GetLoopFace(loop) != nullptr) continue;
      RvPbrepTEdge* first = RvPbrepApi::GetLoopFirstTEdge(loop);
      if (backward && first != nullptr) first = RvPbrepApi::GetTEdgePrevInLoop(first);
      if (use == first) return use;
    }
    return nullptr;
  });
}

long st_MakeTraceLineByTracingLoop(const RvPbrep* pbrep, RvPbrepTEdge* start, bool backward, TraceLine& trace) {
  return kLog.Guarded("st_MakeTraceLineByTracingLoop", 99L, [&]() -> long {
    const auto ends = [&](const RvPbrepTEdge* use) {
      RvPbrepVertex *a = nullptr, *b = nullptr;
      RvPbrepApi::GetTEdgeVertices(use, &a, &b);
      return backward ? std::pair(b, a) : std::pair(a, b);
    };
    TraceLine zTraceLine;
    TraceLine& built = zTraceLine;
    built.lID = st_GetLoopTraceID(RvPbrepApi::GetTEdgeLoop(start));
    built.pzStartBV = ends(start).first;
    built.vpzBV = {built.pzStartBV};
    built.vpzBE = {RvPbrepApi::GetTEdgeEdge(start)};
    built.vdDist = {0.0};
    const RvPbrepEdgeType chainType = RvPbrepApi::GetEdgeType(RvPbrepApi::GetTEdgeEdge(start));

    const auto limit = static_cast<long>(RvPbrepApi::GetPbrepAllEdge(pbrep, nullptr));
    double running = 0;
    RvPbrepTEdge* current = start;
    for (long steps = 0;;) {
      if (steps > limit) {
        kLog.Push("st_MakeTraceLineByTracingLoop", steps, "too many BE");
        return 1L;
      }
      const auto [first, b] = ends(current);
      const RvPbrepVertex* const apzVtx[2] = {first, b};
      MH_VERIFY(apzVtx[0] == zTraceLine.vpzBV.back());
      if (b == nullptr || b == built.pzStartBV) break;
      running += EdgeLength(RvPbrepApi::GetTEdgeEdge(current));
      built.vpzBV.push_back(b);
      built.vdDist.push_back(running);
      RvPbrepTEdge* next = backward ? RvPbrepApi::GetTEdgePrevInLoop(current) : RvPbrepApi::GetTEdgeNextInLoop(current);
      if (next == nullptr || ends(next).first != b) break;
      if (RvPbrepApi::GetEdgeType(RvPbrepApi::GetTEdgeEdge(next)) != chainType) {
        kLog.Clear(MH_LOG_WARNING, "st_MakeTraceLineByTracingLoop", 0, "different type of BE included.");
        break;
      }
      built.vpzBE.push_back(RvPbrepApi::GetTEdgeEdge(next));
      ++steps;
      const RvPbrepTEdge* const pzTEdgeCurr = next;
      const RvPbrepTEdge* const pzStartTEdge = start;
      MH_VERIFY(pzTEdgeCurr != pzStartTEdge);
      current = next;
    }
    trace = std::move(built);
    return 0L;
  });
}

long st_GetBorderTraceFromEV(const RvPbrep* pbrep, RvPbrepTVertex* tvertex, TraceLine& trace) {
  RvPbrepVertex* start = RvPbrepApi::GetTVertexVertex(tvertex);
  RvPbrepEdge* edge = RvPbrepApi::GetTVertexEdge(tvertex);
  const std::int32_t id = st_GetEdgeBorderEdgeID(edge);
  const RvPbrepEdgeType type = RvPbrepApi::GetEdgeType(edge);
  TraceLine built;
  built.lID = id;
  built.pzStartBV = start;
  built.vpzBV = {start};
  built.vpzBE = {edge};
  built.vdDist = {0.0};
  RvPbrepTVertex* incoming = tvertex;
  double running = 0;
  const auto limit = static_cast<long>(RvPbrepApi::GetPbrepAllEdge(pbrep, nullptr));
  for (long step = 0; step <= limit; ++step) {
    RvPbrepTVertex *first = nullptr, *second = nullptr;
    RvPbrepApi::GetEdgeTVertices(edge, &first, &second);
    RvPbrepTVertex* leaving = nullptr;
    for (RvPbrepTVertex* candidate : {first, second}) {
      if (candidate != nullptr && candidate != incoming && RvPbrepApi::GetTVertexVertex(candidate) != start) {
        leaving = candidate;
        break;
      }
    }
    if (leaving == nullptr || RvPbrepApi::GetTVertexVertex(leaving) == nullptr) {
      trace = std::move(built);
      return 0L;
    }
    RvPbrepVertex* reached = RvPbrepApi::GetTVertexVertex(leaving);
    running += EdgeLength(edge);
    built.vpzBV.push_back(reached);
    built.vdDist.push_back(running);
    std::vector<RvPbrepTVertex*> around;
    RvPbrepApi::GetVertexAllTVertex(reached, &around);
    RvPbrepTVertex* onward = nullptr;
    for (RvPbrepTVertex* candidate : around) {
      RvPbrepEdge* other = RvPbrepApi::GetTVertexEdge(candidate);
      if (other != edge && st_GetEdgeBorderEdgeID(other) == id && RvPbrepApi::GetEdgeType(other) == type) {
        onward = candidate;
        break;
      }
    }
    if (onward == nullptr) {
      trace = std::move(built);
      return 0L;
    }
    edge = RvPbrepApi::GetTVertexEdge(onward);
    built.vpzBE.push_back(edge);
    incoming = onward;
  }
  kLog.Failed("st_GetTraceFromEV() : too many BE");
  return 1L;
}

}  // namespace

long st_GetTraceFromEV(const RvPbrep* pbrep, RvPbrepTVertex* tvertex, bool retry, TraceLine& trace) {
  return kLog.Guarded("st_GetTraceFromEV", 99L, [&]() -> long {
    RvPbrepEdge* edge = RvPbrepApi::GetTVertexEdge(tvertex);
    if (IsBorderEdge(edge)) return st_GetBorderTraceFromEV(pbrep, tvertex, trace);
    bool backward = false;
    RvPbrepTEdge* first = st_FindFirstTEdgeForTraceLine(tvertex, edge, false);
    if (first == nullptr && retry) {
      first = st_FindFirstTEdgeForTraceLine(tvertex, edge, true);
      backward = first != nullptr;
    }
    if (first == nullptr) {
      const RvDebugLog& debug = RvPbrepApi::GetDebugLog(pbrep);
      if (debug.IsEnableDebugLevelAndDir(3)) {
        kLog.Warning(
            Format("BE[%ld] doesn't have enough information for trace line start.", RvPbrepApi::GetEdgeID(edge))
                .c_str());
      }
      return -1L;
    }
    return st_MakeTraceLineByTracingLoop(pbrep, first, backward, trace);
  });
}

long st_GetTraceById(const RvPbrep* pbrep, const std::vector<RvPbrepVertex*>& evs, std::int32_t id, bool& found,
                     TraceLine& trace) {
  return kLog.Guarded("st_GetTraceById", 99L, [&] {
    found = false;
    for (RvPbrepVertex* ev : evs) {
      std::vector<RvPbrepTVertex*> around;
      RvPbrepApi::GetVertexAllTVertex(ev, &around);
      for (RvPbrepTVertex* tvertex : around) {
        RvPbrepEdge* edge = RvPbrepApi::GetTVertexEdge(tvertex);
        if (IsBorderEdge(edge)) continue;
        RvPbrepTEdge* first = st_FindFirstTEdgeForTraceLine(tvertex, edge, false);
        if (first == nullptr || st_GetLoopTraceID(RvPbrepApi::GetTEdgeLoop(first)) != id) continue;
        // Found only once it could be read, so that no caller reads a record that was never written.
        if (const long code = st_MakeTraceLineByTracingLoop(pbrep, first, false, trace)) {
          kLog.Clear(MH_LOG_WARNING, "st_GetTraceById", code, "st_MakeTraceLineByTracingLoop");
          continue;
        }
        found = true;
        return 0L;
      }
    }
    return 0L;
  });
}

void st_DeleteEdgeTEdge(RvPbrepEdge* edge, const RvPbrepLoop* loop) {
  kLog.Traced("st_DeleteEdgeTEdge", [&] {
    if (RvPbrepApi::GetDebugLog(edge).IsEnableDebugLevelAndDir(3)) {
      kLog.Info(Format("BE[%ld] is being removed.", RvPbrepApi::GetEdgeID(edge)).c_str());
    }
    std::vector<RvPbrepTEdge*> uses;
    RvPbrepApi::GetEdgeAllTEdge(edge, &uses);
    for (RvPbrepTEdge* use : uses) {
      if (RvPbrepApi::GetTEdgeLoop(use) == loop) RvPbrepApi::DeleteTEdge(&use);
    }
  });
}

void st_DeleteTraceLineBETEdges(std::int32_t id, const TraceLoops& loops, const std::vector<RvPbrepEdge*>& edges,
                                std::size_t first, EdgeSet& toDelete) {
  kLog.Traced("st_DeleteTraceLineBETEdges", [&] {
    const auto found = loops.find(id);
    const RvPbrepLoop* loop = nullptr;
    if (found == loops.end()) {
      kLog.Assert(false);
    } else {
      loop = found->second;
    }
    for (std::size_t k = first; k < edges.size(); ++k) {
      if (loop != nullptr) st_DeleteEdgeTEdge(edges[k], loop);
      if (RvPbrepApi::GetEdgeAllTEdge(edges[k], nullptr) == 0 && !IsBorderEdge(edges[k])) toDelete.insert(edges[k]);
    }
  });
}

long st_DeleteTraceLineLoopTEdges(std::int32_t id, const TraceLoops& loops, EdgeSet& toDelete) {
  return kLog.Guarded("st_DeleteTraceLineLoopTEdges", 99L, [&]() -> long {
    const auto found = loops.find(id);
    if (found == loops.end() || found->second == nullptr) {
      kLog.Assert(found != loops.end());
      kLog.Push("st_DeleteTraceLineLoopTEdges", id, "no loop found.");
      return 1L;
    }
    std::vector<RvPbrepTEdge*> uses;
    RvPbrepApi::GetLoopAllTEdge(found->second, &uses);
    for (RvPbrepTEdge* use : uses) {
      RvPbrepEdge* edge = RvPbrepApi::GetTEdgeEdge(use);
      RvPbrepApi::DeleteTEdge(&use);
      if (RvPbrepApi::GetEdgeAllTEdge(edge, nullptr) == 0 && !IsBorderEdge(edge)) toDelete.insert(edge);
    }
    return 0L;
  });
}

void st_DeleteBEsWithKeepingEVs(const EdgeSet& toDelete, const std::vector<RvPbrepVertex*>& evs) {
  kLog.Traced("st_DeleteBEsWithKeepingEVs", [&] {
    std::set<RvPbrepVertex*, RvPbrepVertexIDLess> ends;
    for (RvPbrepEdge* pzBE : toDelete) {
      RvPbrepVertex *start = nullptr, *end = nullptr;
      RvPbrepApi::GetEdgeVertices(pzBE, &start, &end);
      ends.insert(start);
      ends.insert(end);
      MH_VERIFY(RvPbrepApi::GetEdgeType(pzBE) != RV_PBREP_EDGE_BORDER);
      RvPbrepApi::DeleteEdgeTopology(&pzBE);
    }
    for (RvPbrepVertex* ev : evs) ends.erase(ev);  // By id.
    for (RvPbrepVertex* vertex : ends) {
      if (vertex == nullptr) continue;
      RvPbrepVertex* doomed = vertex;
      if (RvPbrepApi::GetVertexAllTVertex(vertex, nullptr) == 0) RvPbrepApi::DeleteVertex(&doomed);
    }
  });
}

}  // namespace mhns::quadlayout
