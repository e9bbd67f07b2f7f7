// Lines that pass close by another origin are made to end there, and of several lines between two origins one stays.

#include <algorithm>
#include <map>

#include "mh_util/MhReport.h"
#include "nurbs/Holders.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/RvPbrepUtil.h"
#include "reverse/RvRegions.h"
#include "reverse/quad_layout/LayoutModel.h"

namespace mhns::quadlayout {
namespace {

constexpr LogSource kLog("reverse/MhQuadFaceGenerator");

constexpr double kFitShare = 0.1;
/// An earlier approach counts when it comes within this factor of the nearest.
constexpr double kEarlierCut = 2.0;

using Pair = std::pair<long, long>;

Pair st_PairOf(const RvPbrepVertex* a, const RvPbrepVertex* b) {
  const long first = RvPbrepApi::GetVertexID(a), second = RvPbrepApi::GetVertexID(b);
  return {std::min(first, second), std::max(first, second)};
}

bool st_IsNode(MhQuadFaceGenerator::BV_TYPE type) {
  return type == MhQuadFaceGenerator::BV_EV3 || type == MhQuadFaceGenerator::BV_EV5 ||
         type == MhQuadFaceGenerator::BV_EV5_NEAR_BOUNDARY || type == MhQuadFaceGenerator::BV_CONCAVE_CORNER ||
         type == MhQuadFaceGenerator::BV_T_CONNECTION;
}

struct PairEntry {
  std::int32_t id;
  RvPbrepVertex* end;
  double distance;
};

/// The state of one run, with the origins kept by id: an origin may lose its last edge and go.
class Simplifier {
 public:
  Simplifier(const double* adTole, tbx::TbmTriangleSet* mesh, RvPbrep* pbrep, double meanEdgeLength, BVTypes& types,
             double captureRadius, const TraceLoops& loops, long debugLevel, const char* debugDirectory)
      : m_adTole(adTole),
        m_mesh(mesh),
        m_pbrep(pbrep),
        m_meanEdgeLength(meanEdgeLength),
        m_types(types),
        m_captureRadius(captureRadius),
        m_loops(loops),
        m_debugLevel(debugLevel),
        m_debugDirectory(debugDirectory != nullptr ? debugDirectory : "") {}

  long Run() {
    CollectOrigins();
    std::vector<TraceLine> traces, borderTraces;
    for (RvPbrepVertex* origin : Origins()) {
      std::vector<RvPbrepTVertex*> around;
      RvPbrepApi::GetVertexAllTVertex(origin, &around);
      for (RvPbrepTVertex* tvertex : around) {
        TraceLine trace;
        const long code = st_GetTraceFromEV(m_pbrep, tvertex, false, trace);
        if (code < 0) continue;
        if (code > 0) {
          kLog.Push("SimplifyTraceLineAroundEV", code, "st_GetTraceFromEV");
          return 1L;
        }
        const bool border = RvPbrepApi::GetEdgeType(trace.vpzBE.front()) == RV_PBREP_EDGE_BORDER;
        (border ? borderTraces : traces).push_back(std::move(trace));
      }
    }
    Capture(traces, borderTraces);
    CutNearOtherOrigins(traces);
    DeleteCollected();
    if (m_debugLevel > 0) {
      RvRegions::DebugBE((m_debugDirectory + "/BE_2.txt").c_str(), m_pbrep);
      RvRegions::DebugBV((m_debugDirectory + "/BV_2.txt").c_str(), m_pbrep);
      RvRegions::DebugLoop((m_debugDirectory + "/BELoop_2.txt").c_str(), m_pbrep);
    }
    if (const long code = ChooseAmongPairs(traces)) return code;
    if (const long code = ChooseSingles()) return code;
    for (const auto& [id, trace] : m_traceToDelete) {
      if (const long code = st_DeleteTraceLineLoopTEdges(id, m_loops, m_toDelete)) {
        kLog.Clear(MH_LOG_WARNING, "SimplifyTraceLineAroundEV", code, "st_DeleteTraceLineLoopTEdges");
      }
    }
    DeleteCollected();
    if (const long code = RefitKept()) return code;
    st_ConnectConnectableBEAll(m_adTole, m_mesh, m_pbrep, m_types);
    RemoveHangingEdges();
    RvPbrepUtil::SortEdgeInVertexByUsingPolylineAll(m_adTole, m_mesh, m_pbrep);
    return 0L;
  }

 private:
  void CollectOrigins() {
    std::vector<RvPbrepVertex*> vertices;
    RvPbrepApi::GetPbrepAllVertex(m_pbrep, &vertices);
    for (const RvPbrepVertex* vertex : vertices) {
      const long id = RvPbrepApi::GetVertexID(vertex);
      const auto found = m_types.find(id);
      if (found == m_types.end()) {
        kLog.Assert(false);
        kLog.Clear(MH_LOG_WARNING, "SimplifyTraceLineAroundEV", 0, "no BV type.");
        continue;
      }
      if (st_IsNode(found->second)) m_originIds.push_back(id);
    }
  }

  /// The origins that still exist.
  std::vector<RvPbrepVertex*> Origins() const {
    std::vector<RvPbrepVertex*> origins;
    for (const long id : m_originIds) {
      if (RvPbrepVertex* vertex = RvPbrepApi::FindVertexByID(m_pbrep, id)) origins.push_back(vertex);
    }
    return origins;
  }

  bool Talkative() const { return RvPbrepApi::GetDebugLog(m_pbrep).GetLevel() > 3; }

  void Capture(const std::vector<TraceLine>& traces, const std::vector<TraceLine>& borderTraces) {
    for (const auto* list : {&traces, &borderTraces}) {
      for (const TraceLine& trace : *list) {
        for (std::size_t k = 0; k < trace.vpzBV.size() && trace.vdDist[k] < m_captureRadius; ++k) {
          m_nearOrigin[trace.vpzBV[k]] = {trace.pzStartBV, trace.vdDist[k]};
        }
      }
    }
  }

  void CutNearOtherOrigins(std::vector<TraceLine>& traces) {
    for (TraceLine& trace : traces) {
      const long firstId = RvPbrepApi::GetEdgeID(trace.vpzBE.front());
      if (Talkative()) kLog.InfoWith(firstId, "StartBE of the trace");
      RvPbrepVertex* end = nullptr;
      for (std::size_t j = 1; j < trace.vpzBV.size() && end == nullptr; ++j) {
        const auto found = m_nearOrigin.find(trace.vpzBV[j]);
        if (found != m_nearOrigin.end() && found->second.first != trace.pzStartBV) end = found->second.first;
      }
      if (end == nullptr) {
        if (Talkative()) kLog.InfoWith(firstId, "No near EV found.");
        continue;
      }
      if (Talkative()) kLog.InfoWith(RvPbrepApi::GetVertexID(end), "pzEVEnd is found.");
      trace.pzEVEnd = end;
      const auto distanceTo = [&](std::size_t j) -> std::optional<double> {
        const auto found = m_nearOrigin.find(trace.vpzBV[j]);
        if (found == m_nearOrigin.end() || found->second.first != end) return std::nullopt;
        return found->second.second;
      };
      std::size_t cut = 0;
      double nearest = HUGE_VAL;
      for (std::size_t j = 1; j < trace.vpzBV.size(); ++j) {
        if (const auto distance = distanceTo(j); distance && *distance < nearest) {
          nearest = *distance;
          cut = j;
        }
      }
      for (std::size_t k = 1; k < cut; ++k) {
        if (const auto distance = distanceTo(k); distance && *distance < kEarlierCut * nearest) {
          cut = k;
          nearest = *distance;
          break;
        }
      }
      trace.dDistToEVEnd = nearest;
      st_DeleteTraceLineBETEdges(trace.lID, m_loops, trace.vpzBE, cut, m_toDelete);
    }
  }

  void DeleteCollected() {
    st_DeleteBEsWithKeepingEVs(m_toDelete, Origins());
    m_toDelete.clear();
    st_ConnectConnectableBEAll(m_adTole, m_mesh, m_pbrep, m_types);
  }

  /// Looks a trace line up by its id. @return 0 with it, or nothing when it is gone; 10 when the look-up fails.
  long Lookup(std::int32_t id, std::optional<TraceLine>& trace) const {
    TraceLine found;
    bool isFound = false;
    if (st_GetTraceById(m_pbrep, Origins(), id, isFound, found) != 0) return 10L;
    trace = isFound ? std::optional(std::move(found)) : std::nullopt;
    return 0L;
  }

  long ChooseAmongPairs(const std::vector<TraceLine>& traces) {
    for (const TraceLine& trace : traces) {
      if (trace.pzEVEnd == nullptr) continue;
      m_byPair[st_PairOf(trace.pzStartBV, trace.pzEVEnd)].push_back({trace.lID, trace.pzEVEnd, trace.dDistToEVEnd});
    }
    for (const auto& [pair, entries] : m_byPair) {
      if (entries.size() < 2) continue;
      std::size_t best = 0;
      for (std::size_t k = 1; k < entries.size(); ++k) {
        if (entries[k].distance < entries[best].distance) best = k;
      }
      m_keptByPair[pair] = entries[best].id;
      for (std::size_t k = 0; k < entries.size(); ++k) {
        if (k == best) continue;
        std::optional<TraceLine> other;
        if (Lookup(entries[k].id, other) != 0 || !other) {
          kLog.Assert(false);
          return 10L;
        }
        m_traceToDelete.emplace(other->lID, std::move(*other));
      }
    }
    return 0L;
  }

  long ChooseSingles() {
    std::vector<std::pair<Pair, PairEntry>> singles;
    for (const auto& [pair, entries] : m_byPair) {
      if (entries.size() == 1) singles.emplace_back(pair, entries.front());
    }
    std::stable_sort(singles.begin(), singles.end(),
                     [](const auto& a, const auto& b) { return a.second.distance < b.second.distance; });
    for (const auto& [pair, entry] : singles) {
      if (m_traceToDelete.contains(entry.id)) continue;
      std::optional<TraceLine> single;
      if (Lookup(entry.id, single) != 0 || !single) {
        kLog.Assert(false);
        return 10L;
      }
      RvPbrepVertex* start = single->vpzBV.front();
      RvPbrepEdge* lastEdge = single->vpzBE.back();
      RvPbrepVertex* last = single->vpzBV.back();
      RvPbrepVertex* target = entry.end;

      std::vector<RvPbrepTVertex*> around;
      RvPbrepApi::GetVertexAllTVertex(target, &around);
      RvPbrepEdge* towards = nullptr;
      for (RvPbrepTVertex* tvertex : around) {
        RvPbrepEdge* edge = RvPbrepApi::GetTVertexEdge(tvertex);
        RvPbrepVertex *a = nullptr, *b = nullptr;
        RvPbrepApi::GetEdgeVertices(edge, &a, &b);
        if (a == last || b == last) {
          towards = edge;
          break;
        }
      }
      if (towards == nullptr) continue;
      RvPbrepTVertex* pzOrgTVtxInBEFit = RvPbrepUtil::FindEdgeTVertex(lastEdge, last);
      RvPbrepTVertex* pzTargetTVtxInBEShort = RvPbrepUtil::FindEdgeTVertex(towards, target);
      MH_VERIFY(pzOrgTVtxInBEFit != NULL);
      MH_VERIFY(pzTargetTVtxInBEShort != NULL);
      RvPbrepTVertex* beside = nullptr;
      if (RvPbrepApi::GetTVertexEdge(RvPbrepApi::GetTVertexNextInVertex(pzOrgTVtxInBEFit)) == towards) {
        beside = RvPbrepApi::GetTVertexNextInVertex(pzTargetTVtxInBEShort);
      } else if (RvPbrepApi::GetTVertexEdge(RvPbrepApi::GetTVertexPrevInVertex(pzOrgTVtxInBEFit)) == towards) {
        beside = RvPbrepApi::GetTVertexPrevInVertex(pzTargetTVtxInBEShort);
      } else {
        continue;
      }
      if (beside == nullptr || RvPbrepApi::GetEdgeType(RvPbrepApi::GetTVertexEdge(beside)) == RV_PBREP_EDGE_BORDER) {
        continue;
      }
      TraceLine neighbour;
      const long code = st_GetTraceFromEV(m_pbrep, beside, false, neighbour);
      if (code < 0) continue;
      if (code > 0) {
        kLog.Push("SimplifyTraceLineAroundEV", code, "st_GetTraceFromEV");
        return 2L;
      }
      if (m_keptIds.contains(neighbour.lID) ||
          m_types[RvPbrepApi::GetVertexID(neighbour.vpzBV.back())] != MhQuadFaceGenerator::BV_BOUNDARY) {
        continue;
      }
      m_keptByPair[st_PairOf(start, target)] = entry.id;
      m_keptIds.insert(entry.id);
      m_traceToDelete.emplace(neighbour.lID, std::move(neighbour));
    }
    return 0L;
  }

  long RefitKept() {
    const double fitTolerances[3] = {m_adTole[0], m_adTole[1], kFitShare * m_meanEdgeLength};
    MhwNearestPointFinder finder;
    finder.SetTarget(m_mesh);
    for (const auto& [pair, id] : m_keptByPair) {
      std::optional<TraceLine> kept;
      if (Lookup(id, kept) != 0) {
        kLog.Assert(false);
        return 10L;
      }
      if (!kept) continue;
      if (kept->vpzBE.empty()) {
        kLog.Clear(MH_LOG_WARNING, "SimplifyTraceLineAroundEV", 0, "zTraceLine.vpzBE.empty()");
        continue;
      }
      const long startId = RvPbrepApi::GetVertexID(kept->pzStartBV);
      // The end that the line should reach may have gone with an earlier line's edges.
      RvPbrepVertex* target = RvPbrepApi::FindVertexByID(m_pbrep, pair.first == startId ? pair.second : pair.first);
      if (target == nullptr) continue;

      MhwPolyline chained;
      bool firstReversed = false;
      for (std::size_t k = 0; k < kept->vpzBE.size(); ++k) {
        RvPbrepVertex *start = nullptr, *end = nullptr;
        RvPbrepApi::GetEdgeVertices(kept->vpzBE[k], &start, &end);
        MhwPolyline piece = RvPbrepApi::GetEdgeGeometry(kept->vpzBE[k]);
        if (kept->vpzBV[k] == end) {
          piece.Reverse();
          if (k == 0) firstReversed = true;
        } else if (kept->vpzBV[k] != start) {
          kLog.Failed("inconsistent vertex");
          return 20L;
        }
        if (k == 0) {
          chained.PushBackRange(piece);
        } else {
          chained.Concatenate(piece);
        }
      }
      tbx::TbmAutoNwCurvPtr curve(st_FitCheckedCurve(fitTolerances, m_meanEdgeLength, chained));
      if (!curve) continue;
      const std::optional<MhwPolyline> refitted =
          st_RefitBEWithNewTerminals(m_adTole, m_mesh, finder, m_meanEdgeLength, chained, curve.Get(), chained.front(),
                                     RvPbrepApi::GetVertexGeometry(target));
      if (!refitted) continue;
      RvPbrepEdge* replacement =
          RvPbrepUtil::CopyEdge(kept->vpzBE.front(), m_pbrep, *refitted, kept->pzStartBV, target, ZarEdgeSequence());
      RvPbrepApi::ReplaceEdgeInLoops(kept->vpzBE.front(), replacement, firstReversed);
      for (RvPbrepEdge* edge : kept->vpzBE) {
        if (RvPbrepApi::GetEdgeType(edge) != RV_PBREP_EDGE_BORDER) RvPbrepApi::DeleteEdgeAndIsoVertex(&edge);
      }
    }
    return 0L;
  }

  void RemoveHangingEdges() {
    while (true) {
      std::vector<RvPbrepVertex*> vertices;
      RvPbrepApi::GetPbrepAllVertex(m_pbrep, &vertices);
      RvPbrepEdge* hanging = nullptr;
      for (RvPbrepVertex* vertex : vertices) {
        std::vector<RvPbrepTVertex*> around;
        if (RvPbrepApi::GetVertexAllTVertex(vertex, &around) == 1) {
          hanging = RvPbrepApi::GetTVertexEdge(around.front());
          break;
        }
      }
      if (hanging == nullptr) return;
      if (RvPbrepApi::GetEdgeType(hanging) == RV_PBREP_EDGE_BORDER) {
        kLog.WarningWith(RvPbrepApi::GetEdgeID(hanging), "Border Edge is being removed!!!");
      }
      RvPbrepApi::DeleteEdgeAndIsoVertex(&hanging);
    }
  }

  const double* m_adTole;
  tbx::TbmTriangleSet* m_mesh;
  RvPbrep* m_pbrep;
  double m_meanEdgeLength;
  BVTypes& m_types;
  double m_captureRadius;
  const TraceLoops& m_loops;
  long m_debugLevel;
  std::string m_debugDirectory;

  std::vector<long> m_originIds;
  std::map<RvPbrepVertex*, std::pair<RvPbrepVertex*, double>, RvPbrepVertexIDLess> m_nearOrigin;
  std::map<Pair, std::vector<PairEntry>> m_byPair;
  std::map<Pair, std::int32_t> m_keptByPair;
  std::map<std::int32_t, TraceLine> m_traceToDelete;
  std::set<std::int32_t> m_keptIds;
  EdgeSet m_toDelete;
};

}  // namespace
}  // namespace mhns::quadlayout

long MhQuadFaceGenerator::SimplifyTraceLineAroundEV(const double* adTole, tbx::TbmTriangleSet* pTriSet,
                                                    mhns::RvPbrep* pzPbrep, double dMeanEdgeLength,
                                                    std::map<long, BV_TYPE>& mapBV2Type, double dCaptureRadius,
                                                    const std::map<long, mhns::RvPbrepLoop*>& mapTraceLoop,
                                                    long lDebugLevel, const char* pszDebugDir) {
  using namespace mhns::quadlayout;
  return mhns::quadlayout::kLog.Guarded("SimplifyTraceLineAroundEV", 99L, [&] {
    MH_VERIFY(adTole != nullptr && pTriSet != nullptr && pzPbrep != nullptr);
    return mhns::quadlayout::Simplifier(adTole, pTriSet, pzPbrep, dMeanEdgeLength, mapBV2Type, dCaptureRadius,
                                        mapTraceLoop, lDebugLevel, pszDebugDir)
        .Run();
  });
}
