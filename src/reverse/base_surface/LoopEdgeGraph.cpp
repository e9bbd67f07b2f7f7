#include "reverse/base_surface/LoopEdgeGraph.h"

#include <algorithm>
#include <set>

#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_util/MhReport.h"

namespace mhns::base_surface {

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");

}  // namespace

st_LoopEdge::st_LoopEdge(const ZarEdgeDir& edge, std::int64_t id) : m_zEdgeDir(edge), m_iId(id) {
  yx_GetEdgeGeometryPtr(m_zEdgeDir.GetEdge(), &m_pzNbc);
}

long st_LoopEdge::HasVertex(const _YX_VERTEX* vertex, bool* has, int* terminal) const {
  if (has == nullptr || terminal == nullptr) return kLog.Error("null", 1);
  _YX_VERTEX *start = nullptr, *end = nullptr;
  if (yx_GetEdgeVertices(m_zEdgeDir.GetEdge(), &start, &end)) return kLog.Error("yx_GetEdgeVertices", 1);
  if (vertex == start) {
    *has = true;
    *terminal = 0;
  } else if (vertex == end) {
    *has = true;
    *terminal = 1;
  } else {
    *has = false;
  }
  return 0;
}

_YX_VERTEX* st_Intersection::GetVertex() const {
  MH_VERIFY(IsOnVertex());
  return m_pzVertex;
}

std::int64_t st_Intersection::GetLoopEdgeId() const {
  MH_VERIFY(!IsOnVertex());
  return m_iLoopEdgeId;
}

double st_Intersection::GetParamOnEdge() const {
  MH_VERIFY(!IsOnVertex());
  return m_dParamOnEdge;
}

void SortByParamOnCurve(std::vector<st_Intersection>& intersections) {
  std::stable_sort(intersections.begin(), intersections.end(), [](const st_Intersection& a, const st_Intersection& b) {
    return a.m_dParamOnCurve < b.m_dParamOnCurve;
  });
}

long AppendLoopEdges(const double*, const ZarEdgeSequence& loop, std::vector<st_LoopEdge>& loopEdges) {
  if (loop.IsEmpty()) return kLog.Error("empty", 1);
  const auto first = static_cast<std::int64_t>(loopEdges.size());
  for (long i = 0; i < loop.CountEdge(); ++i) loopEdges.emplace_back(loop.GetDirectedEdge(i), first + i);
  const auto count = static_cast<std::int64_t>(loopEdges.size());
  for (std::int64_t k = first; k < count; ++k) {
    st_LoopEdge& record = loopEdges[static_cast<std::size_t>(k)];
    record.m_iPrevLoopEdgeId = k == first ? count - 1 : k - 1;
    record.m_iNextLoopEdgeId = k == count - 1 ? first : k + 1;
  }
  return 0;
}

long InvalidateLoopEdgeCorrespondingToEdgesInLoop(_YX_LOOP* loop, std::vector<st_LoopEdge>& loopEdges) {
  return kLog.Guarded("st_InvalidateLoopEdgeCorrespondingToEdgesInLoop", 99L, [&] {
    KernelArray<_YX_EDGE*> edges;
    MH_CHECKED(yx_GetLoopAllEdge, loop, edges.countOut(), edges.out());
    for (_YX_EDGE* edge : edges) {
      for (st_LoopEdge& record : loopEdges) {
        if (record.m_zEdgeDir.GetEdge() != edge) continue;
        MH_VERIFY(record.m_iNextLoopEdgeId == record.m_iId);
        MH_VERIFY(record.m_iPrevLoopEdgeId == record.m_iId);
        record.m_bValid = false;
      }
    }
    return 0L;
  });
}

long GroupingLoopEdge(const std::vector<st_LoopEdge>& loopEdges, std::vector<std::vector<ZarEdgeDir>>& groups) {
  const auto count = static_cast<std::int64_t>(loopEdges.size());
  std::set<std::int64_t> visited;
  std::int64_t done = 0;
  for (std::int64_t k = 0; k < count; ++k) {
    const st_LoopEdge& start = loopEdges[static_cast<std::size_t>(k)];
    if (!start.m_bValid) {
      visited.insert(k);
      ++done;
      continue;
    }
    if (!visited.insert(k).second) continue;
    std::vector<ZarEdgeDir> group;
    std::int64_t at = k, steps = 0;
    do {
      if (at < 0 || at >= count || ++steps > count + 1)
        return kLog.Error("exceptional error at st_GroupingLoopEdge", 2);
      const st_LoopEdge& record = loopEdges[static_cast<std::size_t>(at)];
      group.push_back(record.m_zEdgeDir);
      at = record.m_iNextLoopEdgeId;
      visited.insert(at);
    } while (at != k);
    done += static_cast<std::int64_t>(group.size());
    groups.push_back(std::move(group));
  }
  if (done != count) return kLog.Error("exceptional error at st_GroupingLoopEdge", 2);
  return 0;
}

}  // namespace mhns::base_surface
