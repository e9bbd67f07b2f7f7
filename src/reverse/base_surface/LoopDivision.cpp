#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "kernel/Construction.h"
#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/base_surface/CuttingCurveStages.h"
#include "reverse/base_surface/LoopEdgeGraph.h"

namespace mhns::base_surface {

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");

/// The first occurrence of the edge in the sequences: which sequence, where, in which direction.
struct st_Occurrence {
  ZarEdgeSequence* sequence = nullptr;
  std::size_t loop = 0;
  long position = -1;
  long direction = 0;
};

template <class Sequences>
st_Occurrence st_Find(Sequences& sequences, const _YX_EDGE* edge) {
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    for (long k = 0; k < sequences[i].CountEdge(); ++k) {
      const ZarEdgeDir directed = sequences[i].GetDirectedEdge(k);
      if (directed.GetEdge() == edge) return {&sequences[i], i, k, directed.m_dir};
    }
  }
  return {};
}

/// The two pieces in the order of a use in `direction`.
ZarEdgeSequence st_Pieces(_YX_EDGE* first, _YX_EDGE* second, long direction) {
  ZarEdgeSequence pieces;
  if (direction == YX_DIR_FORWARD) {
    pieces.AddEdge({first, YX_DIR_FORWARD});
    pieces.AddEdge({second, YX_DIR_FORWARD});
  } else {
    pieces.AddEdge({second, direction});
    pieces.AddEdge({first, direction});
  }
  return pieces;
}

void st_Link(std::vector<st_LoopEdge>& records, std::int64_t from, std::int64_t to) {
  records[static_cast<std::size_t>(from)].m_iNextLoopEdgeId = to;
  records[static_cast<std::size_t>(to)].m_iPrevLoopEdgeId = from;
}

}  // namespace

long DivideEdgeWithMaintainance(const double* tolerances, std::vector<std::vector<ZarEdgeSequence>>& regionLoops,
                                std::vector<ZarEdgeSequence>& loops, _YX_EDGE* edge, double parameter,
                                std::int64_t* position, _YX_EDGE** pieces) {
  st_Occurrence inRegion;
  for (std::vector<ZarEdgeSequence>& group : regionLoops) {
    inRegion = st_Find(group, edge);
    if (inRegion.sequence) break;
  }
  if (!inRegion.sequence) return kLog.Error("no corresponding edge", 1);
  const st_Occurrence inLoops = st_Find(loops, edge);
  if (!inLoops.sequence) return kLog.Error("no corresponding edge", 1);
  if (position) {
    position[0] = static_cast<std::int64_t>(inLoops.loop);
    position[1] = inLoops.position;
  }
  _YX_EDGE *first = nullptr, *second = nullptr;
  if (yx_Break1EdgeTo2_2(edge, parameter, tolerances[0], &first, &second)) return kLog.Error("yx_Break1EdgeTo2_2", 2);
  // The kernel puts the pieces into every loop and group; the sequences here are ours to mend.
  inRegion.sequence->ReplaceAt(inRegion.position, st_Pieces(first, second, inRegion.direction));
  inLoops.sequence->ReplaceAt(inLoops.position, st_Pieces(first, second, inLoops.direction));
  if (pieces) {
    pieces[0] = first;
    pieces[1] = second;
  }
  return 0;
}

long GetCommonVertex(_YX_EDGE* a, _YX_EDGE* b, _YX_VERTEX** common) {
  if (common == nullptr) return kLog.Error("NULL pointer", 1);
  common[0] = common[1] = nullptr;
  _YX_VERTEX *s1 = nullptr, *e1 = nullptr, *s2 = nullptr, *e2 = nullptr;
  if (yx_GetEdgeVertices(a, &s1, &e1)) return kLog.Error("yx_GetEdgeVertices", 11);
  if (yx_GetEdgeVertices(b, &s2, &e2)) return kLog.Error("yx_GetEdgeVertices", 12);
  if (s1 == s2 || s1 == e2) {
    common[0] = s1;
    if (e1 == s2 || e1 == e2) common[1] = e1;
  } else if (e1 == s2 || e1 == e2) {
    common[0] = e1;
  }
  return 0;
}

long CutEdgesAtParam(const double* tolerances, std::vector<std::vector<ZarEdgeSequence>>& regionLoops,
                     std::vector<ZarEdgeSequence>& loops, std::vector<st_LoopEdge>& records,
                     std::vector<st_Intersection>& intersections) {
  std::vector<st_Intersection> cut;
  std::set<_YX_VERTEX*, HandleLess> vertices;
  for (const st_Intersection& crossing : intersections) {
    if (crossing.IsOnVertex()) {
      if (vertices.insert(crossing.GetVertex()).second) cut.push_back(crossing);
      continue;
    }
    const st_LoopEdge crossed = records[static_cast<std::size_t>(crossing.GetLoopEdgeId())];
    _YX_EDGE* edge = crossed.m_zEdgeDir.GetEdge();
    _YX_VERTEX *start = nullptr, *end = nullptr;
    yx_GetEdgeVertices(edge, &start, &end);
    const bool closed = start != nullptr && start == end;
    auto owner = std::find_if(records.begin(), records.end(), [&](const st_LoopEdge& record) {
      return record.m_bValid && record.m_zEdgeDir.GetEdge() == edge;
    });
    kLog.Assert(owner != records.end());

    _YX_EDGE* pieces[2] = {nullptr, nullptr};
    if (DivideEdgeWithMaintainance(tolerances, regionLoops, loops, edge, crossing.GetParamOnEdge(), nullptr, pieces))
      return kLog.Error("st_DivideEdgeWithMaintainance", 1);
    const bool forward = crossed.m_zEdgeDir.m_dir == YX_DIR_FORWARD;
    const ZarEdgeDir inOrder[2] = {
        forward ? ZarEdgeDir(pieces[0], YX_DIR_FORWARD) : ZarEdgeDir(pieces[1], YX_DIR_AGAINST),
        forward ? ZarEdgeDir(pieces[1], YX_DIR_FORWARD) : ZarEdgeDir(pieces[0], YX_DIR_AGAINST)};
    _YX_VERTEX* common[2] = {nullptr, nullptr};
    if (GetCommonVertex(pieces[0], pieces[1], common) || common[0] == nullptr)
      return kLog.Error("st_GetCommonVertex", 2);
    _YX_VERTEX* created = common[0];
    if (closed) {
      if (common[0] != start || common[1] == nullptr) return kLog.Error("st_GetCommonVertex", 2);
      created = common[1];
    }
    cut.emplace_back(created, crossing.m_dParamOnCurve);

    if (owner != records.end()) owner->m_bValid = false;
    const auto n = static_cast<std::int64_t>(records.size());
    records.emplace_back(inOrder[0], n);
    records.emplace_back(inOrder[1], n + 1);
    if (crossed.m_iNextLoopEdgeId == crossed.m_iId) {
      st_Link(records, n, n + 1);
      st_Link(records, n + 1, n);
    } else {
      st_Link(records, crossed.m_iPrevLoopEdgeId, n);
      st_Link(records, n, n + 1);
      st_Link(records, n + 1, crossed.m_iNextLoopEdgeId);
    }
  }
  intersections = std::move(cut);
  return 0;
}

long PreCutEdgeAtMidParam(const double* tolerances, std::vector<std::vector<ZarEdgeSequence>>& regionLoops,
                          std::vector<ZarEdgeSequence>& loops, std::vector<st_LoopEdge>& records,
                          std::vector<st_Intersection>& intersections) {
  std::vector<st_Intersection> result;
  std::map<std::int64_t, std::vector<st_Intersection>> byEdge;
  for (const st_Intersection& crossing : intersections) {
    if (crossing.IsOnVertex()) {
      result.push_back(crossing);
    } else {
      byEdge[crossing.GetLoopEdgeId()].push_back(crossing);
    }
  }
  for (auto& [id, crossings] : byEdge) {
    if (crossings.size() == 1) {
      result.push_back(crossings.front());
      continue;
    }
    // Equal edge parameters count once, the later crossing winning.
    std::map<double, st_Intersection> distinct;
    for (const st_Intersection& crossing : crossings) distinct.insert_or_assign(crossing.GetParamOnEdge(), crossing);
    std::vector<st_Intersection> ordered;
    for (const auto& [parameter, crossing] : distinct) ordered.push_back(crossing);
    const std::size_t count = ordered.size();
    if (count == 1) {
      result.push_back(ordered.front());
      continue;
    }
    std::vector<double> breaks = {0.0};
    for (std::size_t j = 0; j + 1 < count; ++j)
      breaks.push_back(0.5 * (ordered[j].GetParamOnEdge() + ordered[j + 1].GetParamOnEdge()));
    breaks.push_back(1.0);

    const st_LoopEdge old = records[static_cast<std::size_t>(id)];
    std::vector<_YX_EDGE*> pieces;
    _YX_EDGE* rest = old.m_zEdgeDir.GetEdge();
    for (std::size_t j = 0; j + 1 < count; ++j) {
      const double relative = (breaks[j + 1] - breaks[j]) / (1.0 - breaks[j]);
      _YX_EDGE* parts[2] = {nullptr, nullptr};
      if (DivideEdgeWithMaintainance(tolerances, regionLoops, loops, rest, relative, nullptr, parts))
        return kLog.Error("st_DivideEdgeWithMaintainance", 1);
      pieces.push_back(parts[0]);
      rest = parts[1];
    }
    pieces.push_back(rest);

    records[static_cast<std::size_t>(id)].m_bValid = false;
    const bool forward = old.m_zEdgeDir.m_dir != YX_DIR_AGAINST;
    std::vector<_YX_EDGE*> inLoop = pieces;
    if (!forward) std::reverse(inLoop.begin(), inLoop.end());
    const auto n = static_cast<std::int64_t>(records.size());
    for (std::size_t k = 0; k < inLoop.size(); ++k)
      records.emplace_back(ZarEdgeDir(inLoop[k], old.m_zEdgeDir.m_dir), n + static_cast<std::int64_t>(k));
    const auto last = n + static_cast<std::int64_t>(inLoop.size()) - 1;
    const bool selfLinked = old.m_iNextLoopEdgeId == old.m_iId;
    for (std::int64_t k = n; k < last; ++k) st_Link(records, k, k + 1);
    st_Link(records, selfLinked ? last : old.m_iPrevLoopEdgeId, n);
    st_Link(records, last, selfLinked ? n : old.m_iNextLoopEdgeId);

    for (std::size_t j = 0; j < count; ++j) {
      const std::int64_t piece = forward ? n + static_cast<std::int64_t>(j) : last - static_cast<std::int64_t>(j);
      const double onPiece = (ordered[j].GetParamOnEdge() - breaks[j]) / (breaks[j + 1] - breaks[j]);
      result.emplace_back(piece, onPiece, ordered[j].m_dParamOnCurve);
    }
  }
  intersections = std::move(result);
  return 0;
}

long GetConnectingLoopEdge(const std::vector<st_LoopEdge>& records, const _YX_VERTEX* vertex,
                           std::vector<std::int64_t>* related) {
  MH_VERIFY(related != nullptr);
  related->clear();
  for (const st_LoopEdge& record : records) {
    if (!record.m_bValid) continue;
    bool has = false;
    int terminal = 0;
    if (record.HasVertex(vertex, &has, &terminal)) return kLog.Error("HasVertex", 1);
    if (has) related->push_back(record.m_iId);
  }
  if (related->size() != 2) return kLog.Error("exceptional case at st_ShouldReverseLoopOrderForConnecting", 1);
  const st_LoopEdge& first = records[static_cast<std::size_t>((*related)[0])];
  if (first.m_iNextLoopEdgeId == (*related)[1]) return 0;
  if (first.m_iPrevLoopEdgeId == (*related)[1]) {
    std::swap((*related)[0], (*related)[1]);
    return 0;
  }
  return kLog.Error("exceptional case at st_ShouldReverseLoopOrderForConnecting", 1);
}

long DivideLoopsByCurveOnce(const double* tolerances, std::vector<st_LoopEdge>& records, const st_Intersection& start,
                            const st_Intersection& end, const _nw_curv* curve, std::vector<_YX_EDGE*>& created) {
  return kLog.Guarded("st_DivideLoopsByCurveOnce", 99L, [&]() -> long {
    MH_VERIFY(start.IsOnVertex());
    MH_VERIFY(end.IsOnVertex());
    const double parameters[2] = {start.m_dParamOnCurve, end.m_dParamOnCurve};
    if (std::abs(parameters[0] - parameters[1]) < tolerances[0])
      return kLog.Error("fabs( adParam[0] - adParam[1] ) < adTole[0]", 1);
    tbx::TbmAutoNwCurvPtr piece;
    if (const long code = uvPrtCv1(tolerances, parameters[0], parameters[1], curve, piece.Out())) {
      kLog.Push("st_DivideLoopsByCurveOnce", code, "uvPrtCv1");
      return 2L;
    }
    if (const long code = yx_NormalizeCurve(piece.Get())) {
      kLog.Push("st_DivideLoopsByCurveOnce", code, "yx_NormalizeCurve");
      return 3L;
    }
    _YX_EDGE* edge = nullptr;
    if (const long code = ZarGeomUtil::AddEdgeFromNbc(0, 1, 1, 5, 0, 2, YX_CURVE_NOT_DEGEN, piece.Get(), &edge)) {
      kLog.FailedWith(code, "ZarGeomUtil::AddEdgeFromNbc");
      return 4L;
    }
    if (const long code = yx_AttachVertexToEdge(edge, start.GetVertex(), end.GetVertex())) {
      kLog.FailedWith(code, "yx_AttachVertexToEdge");
      return 5L;
    }
    created.push_back(edge);
    Vec3 ends[2];
    if (const long code = gm_GetNbcTerminals(tolerances, piece.Get(), 0, ends[0], ends[1])) {
      kLog.FailedWith(code, "gm_GetNbcTerminals");
      return 10L;
    }
    // The vertices move onto the exact ends of the new curve.
    if (const long code = yx_ReplaceVertexGeometry(start.GetVertex(), ends[0])) {
      kLog.FailedWith(code, "yx_ReplacePointGeometry");
      return 12L;
    }
    if (const long code = yx_ReplaceVertexGeometry(end.GetVertex(), ends[1])) {
      kLog.FailedWith(code, "yx_ReplacePointGeometry");
      return 12L;
    }

    const auto n = static_cast<std::int64_t>(records.size());
    std::vector<std::int64_t> connecting[2];
    const st_Intersection* crossings[2] = {&start, &end};
    for (int i = 0; i < 2; ++i) {
      if (crossings[i]->m_bOnPoleVertex) continue;
      if (GetConnectingLoopEdge(records, crossings[i]->GetVertex(), &connecting[i]))
        return kLog.Error("st_GetConnectingLoopEdge", 20);
    }
    records.emplace_back(ZarEdgeDir(edge, YX_DIR_FORWARD), n);
    records.emplace_back(ZarEdgeDir(edge, YX_DIR_AGAINST), n + 1);
    for (int i = 0; i < 2; ++i) {
      // Arriving at the vertex along the new edge, and leaving it.
      const std::int64_t arriving = i == 0 ? n + 1 : n, leaving = i == 0 ? n : n + 1;
      if (crossings[i]->m_bOnPoleVertex) {
        st_Link(records, arriving, leaving);
        continue;
      }
      if (connecting[i].size() != 2) return kLog.Error("invalid relation information", 30);
      for (const std::int64_t k : connecting[i]) {
        const ZarEdgeDir& directed = records[static_cast<std::size_t>(k)].m_zEdgeDir;
        if (directed.GetStartVertex() == crossings[i]->GetVertex()) {
          st_Link(records, arriving, k);
        } else if (directed.GetEndVertex() == crossings[i]->GetVertex()) {
          st_Link(records, k, leaving);
        } else {
          return kLog.Error("Logical Error!", 31);
        }
      }
    }
    return 0L;
  });
}

long DivideLoopsByCurve(const double* tolerances, double gap, tbx::TbmTriangleSet* mesh,
                        std::vector<std::vector<ZarEdgeSequence>>& regionLoops, std::vector<ZarEdgeSequence>& loops,
                        const _nf_surf* seamSurface, const _nw_curv* curve, const MhwVertexP* cutVertices,
                        MapZarEdgeToPolygonFreeEdge& freeEdgeMap, bool seam, const std::vector<_fw_vec>& poles,
                        std::vector<_YX_EDGE*>& created, bool* divided) {
  if (divided == nullptr) return kLog.Error("Invalid Input", 1);

  // A loop of one edge gets two, so that a cut has somewhere to turn.
  for (ZarEdgeSequence& loop : loops) {
    if (loop.CountEdge() != 1) continue;
    _YX_EDGE* edge = loop.GetDirectedEdge(0).GetEdge();
    _YX_CURVE* kernelCurve = nullptr;
    if (const long code = yx_GetEdgeCurve(edge, &kernelCurve)) {
      kLog.FailedWith(code, "yx_GetEdgeCurve");
      return 1;
    }
    double length = 0.0;
    yx_clcvln(kernelCurve, &length);
    if (length < tolerances[0]) return kLog.Error("short curve", 2);
    if (const long code = DivideEdgeWithMaintainance(tolerances, regionLoops, loops, edge, 0.5, nullptr, nullptr)) {
      kLog.FailedWith(code, "st_DivideEdgeWithMaintainance");
      return 1;
    }
  }

  std::vector<st_LoopEdge> records;
  for (const ZarEdgeSequence& loop : loops) AppendLoopEdges(tolerances, loop, records);

  // The temporary pole loops and their degenerate edges go on every way out; the pole vertices stay.
  std::vector<_YX_LOOP*> temporaryLoops;
  std::vector<_YX_EDGE*> degenerateEdges;
  std::vector<_YX_VERTEX*> poleVertices;
  const mhns::ScopeExit release([&] {
    for (_YX_LOOP* loop : temporaryLoops) {
      if (const long code = yx_dellop(1, loop)) kLog.Clear(MH_LOG_WARNING, "Free", code, "DeleteElement");
    }
    for (_YX_EDGE* edge : degenerateEdges) yx_dlegal(edge);
  });
  if (seam && !poles.empty()) {
    if (const long code = CreateVertexLoopsAtPoints(poles, temporaryLoops, records, degenerateEdges, poleVertices))
      kLog.Clear(MH_LOG_WARNING, "st_DivideLoopsByCurve", code, "st_CreateVertexLoopsAtPoints");
  }

  std::vector<st_Intersection> crossings;
  if (const long code = CalcIntersectionLoopCurve(mesh, gap, cutVertices, freeEdgeMap, seamSurface, curve, records,
                                                  seam, false, crossings)) {
    kLog.FailedWith(code, "st_CalcIntersectionLoopCurve");
    return 6;
  }
  if (crossings.empty()) {
    kLog.Warning("vzIntersection.empty()");
    *divided = false;
    return 0;
  }
  *divided = true;
  if (crossings.size() % 2 == 1) {
    kLog.Failed("vzIntersection.size() % 2 == 1. recovering using 2D distance check...");
    crossings.clear();
    if (const long code = CalcIntersectionLoopCurve(mesh, gap, cutVertices, freeEdgeMap, seamSurface, curve, records,
                                                    seam, true, crossings)) {
      kLog.FailedWith(code, "st_CalcIntersectionLoopCurve");
      return 7;
    }
    if (crossings.empty()) {
      kLog.Warning("vzIntersection.empty()");
      *divided = false;
      return 0;
    }
    if (crossings.size() % 2 == 1) return kLog.Error("vzIntersection.size() % 2 == 1 (again)", 1);
  }

  if (const long code = PreCutEdgeAtMidParam(tolerances, regionLoops, loops, records, crossings)) {
    kLog.FailedWith(code, "st_PreCutEdgeAtMidParam");
    return 3;
  }
  if (const long code = CutEdgesAtParam(tolerances, regionLoops, loops, records, crossings)) {
    kLog.FailedWith(code, "st_CutEdgesAtParam");
    return 2;
  }
  if (crossings.size() % 2 == 1) return kLog.Error("vzIntersection.size() % 2 == 1 (after cut)", 1);
  if (!poleVertices.empty()) MarkIntersectionAsOnPoleVertex(poleVertices, crossings);

  SortByParamOnCurve(crossings);
  for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
    if (const long code = DivideLoopsByCurveOnce(tolerances, records, crossings[i], crossings[i + 1], curve, created)) {
      kLog.Clear(MH_LOG_ERROR, "st_DivideLoopsByCurve", code, "st_DivideLoopsByCurveOnce");
      return 4;
    }
    if (!seam) continue;
    // The ends of the new edges sit exactly on their curves.
    for (_YX_EDGE* edge : created) {
      _nw_curv* geometry = nullptr;
      if (const long code = yx_GetEdgeGeometryPtr(edge, &geometry)) {
        kLog.FailedWith(code, "yx_GetEdgeGeometryPtr");
        return 1;
      }
      Vec3 ends[2];
      if (const long code = gm_GetNbcTerminals(tolerances, geometry, 0, ends[0], ends[1])) {
        kLog.FailedWith(code, "gm_GetNbcTerminals");
        return 1;
      }
      _YX_VERTEX *start = nullptr, *end = nullptr;
      if (const long code = yx_GetEdgeVertices(edge, &start, &end)) {
        kLog.FailedWith(code, "yx_GetEdgeVertices");
        return 1;
      }
      if (const long code = yx_ReplaceVertexGeometry(start, ends[0])) {
        kLog.FailedWith(code, "yx_ReplaceVertexGeometry");
        return 1;
      }
      if (const long code = yx_ReplaceVertexGeometry(end, ends[1])) {
        kLog.FailedWith(code, "yx_ReplaceVertexGeometry");
        return 1;
      }
    }
  }

  for (_YX_LOOP* loop : temporaryLoops) {
    if (const long code = InvalidateLoopEdgeCorrespondingToEdgesInLoop(loop, records))
      kLog.Clear(MH_LOG_ERROR, "st_DivideLoopsByCurve", code, "st_InvalidateLoopEdgeCorrespondingToEdgesInLoop");
  }
  std::vector<std::vector<ZarEdgeDir>> groups;
  if (const long code = GroupingLoopEdge(records, groups)) {
    kLog.FailedWith(code, "st_GroupingLoopEdge");
    return 5;
  }
  loops.clear();
  for (const std::vector<ZarEdgeDir>& group : groups) {
    ZarEdgeSequence& loop = loops.emplace_back();
    for (const ZarEdgeDir& directed : group) loop.AddEdge(directed);
  }
  return 0;
}

}  // namespace mhns::base_surface
