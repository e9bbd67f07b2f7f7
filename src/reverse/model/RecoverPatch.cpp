// Recovery patches: parts of a region left without faces, with loops of kernel edges around them.

#include <algorithm>
#include <map>

#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwRecoverPatch.h"
#include "reverse/ZarEdgeSequence.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwRecoverPatch");

/// Directed edges by the creation number of their edge, then by direction, so that the rebuilding of loops does not
/// depend on addresses.
struct DirectedEdgeLess {
  bool operator()(const ZarEdgeDir& a, const ZarEdgeDir& b) const {
    const std::uint64_t idA = a.GetEdge() != nullptr ? a.GetEdge()->GetID() : 0;
    const std::uint64_t idB = b.GetEdge() != nullptr ? b.GetEdge()->GetID() : 0;
    return idA != idB ? idA < idB : a.m_dir < b.m_dir;
  }
};

/// The first remaining edge that leaves the end of `current`, in the kernel's order of the edges at that vertex.
/// @return 0 with `next` set; 1 or 2 when the kernel cannot list the edges or their ends; 3 when none remains.
long st_FindNextEdge(const ZarEdgeDir& current, const std::set<ZarEdgeDir, DirectedEdgeLess>& remaining,
                     ZarEdgeDir& next) {
  _YX_VERTEX* vertex = current.GetEndVertex();
  KernelArray<_YX_EDGE*> edges;
  if (const long code = yx_GetVertexAllEdge(vertex, edges.countOut(), edges.out())) {
    kLog.FailedWith(code, "yx_GetVertexAllEdge");
    kLog.FailedWith(1, "GetLoops");
    return 2;
  }
  for (_YX_EDGE* edge : edges) {
    _YX_VERTEX* start = nullptr;
    _YX_VERTEX* end = nullptr;
    if (const long code = yx_GetEdgeVertices(edge, &start, &end)) {
      kLog.FailedWith(code, "yx_GetEdgeVertices");
      kLog.FailedWith(2, "GetLoops");
      return 2;
    }
    const ZarEdgeDir leaving(edge, start == vertex ? YX_DIR_FORWARD : YX_DIR_AGAINST);
    if (remaining.count(leaving) != 0) {
      next = leaving;
      return 0;
    }
  }
  kLog.FailedWith(-1, "No Next EdgeDir");
  return 3;
}

}  // namespace

MhwRecoverPatch::Ptr MhwRecoverPatch::Create(long regionId, long patchId) {
  return kLog.Traced("MhwRecoverPatch::Create", [&] {
    Ptr patch = tbx::TbuMakeRefCounted<MhwRecoverPatch>();
    patch->m_nRegionID = static_cast<std::int32_t>(regionId);
    patch->m_nPatchID = static_cast<std::int32_t>(patchId);
    return patch;
  });
}

MhwRecoverPatch::~MhwRecoverPatch() { ClearLoops(); }

long MhwRecoverPatch::AddLoop(const ZarEdgeSequence& sequence) {
  const long count = sequence.CountEdge();
  if (count == 0) return kLog.Error("nEdgeInLoop == 0", 1);
  _YX_LOOP* loop = nullptr;
  if (const long code = yx_addlop2(nullptr, -1, &loop)) {
    kLog.FailedWith(code, "yx_addlop");
    return 2;
  }
  for (long i = 0; i < count; ++i) {
    const ZarEdgeDir directed = sequence.GetDirectedEdge(i);
    _YX_EDGE* edge = directed.GetEdge();
    if (edge == nullptr) {
      yx_dellop(0, loop);
      return kLog.Error("pzEdge == NULL", 3);
    }
    _YX_UVC* use = nullptr;
    if (const long code = yx_adduv2(nullptr, edge, 0, directed.m_dir, -1, 0, 0, 0, nullptr, nullptr, &use)) {
      yx_dellop(0, loop);
      kLog.FailedWith(code, "yx_adduv2");
      return 20;
    }
    if (const long code = yx_atlpuv2(loop, use)) {
      yx_dellop(0, loop);
      kLog.FailedWith(code, "yx_atlpuv2");
      return 21;
    }
  }
  m_vpzLoop.push_back(loop);
  return 0;
}

void MhwRecoverPatch::ClearLoops() {
  for (_YX_LOOP* loop : m_vpzLoop) yx_dellop(0, loop);
  m_vpzLoop.clear();
}

long MhwRecoverPatch::GetLoops(std::vector<ZarEdgeSequence>& sequences) const {
  for (_YX_LOOP* loop : m_vpzLoop) {
    KernelArray<_YX_UVC*> uses;
    if (const long code = yx_GetLoopAllUVc(loop, uses.countOut(), uses.out())) {
      kLog.FailedWith(code, "yx_GetLoopAllUVc");
      return 1;
    }
    ZarEdgeSequence sequence;
    for (_YX_UVC* use : uses) {
      _YX_EDGE* edge = nullptr;
      if (const long code = yx_GetUvcEdge(use, &edge)) {
        kLog.FailedWith(code, "yx_GetUvcEdge");
        return 11;
      }
      long direction = 0;
      if (const long code = yx_getdir(use, &direction)) {
        kLog.FailedWith(code, "yx_getdir");
        return 12;
      }
      sequence.AddEdge(ZarEdgeDir(edge, direction));
    }
    sequences.push_back(std::move(sequence));
  }
  return 0;
}

long MhwRecoverPatch::RemoveSeamEdge(const ZarEdgeSequence& loop, bool* removed, std::vector<ZarEdgeSequence>& loops,
                                     std::set<long>& seamEdges) {
  *removed = false;
  std::map<long, int> useCount;
  for (const ZarEdgeDir& directed : loop) {
    if (const _YX_EDGE* edge = directed.GetEdge()) ++useCount[ElementIndex(edge)];
  }
  if (std::none_of(useCount.begin(), useCount.end(), [](const auto& entry) { return entry.second > 1; })) return 0;

  std::set<ZarEdgeDir, DirectedEdgeLess> remaining;
  for (const ZarEdgeDir& directed : loop) {
    const _YX_EDGE* edge = directed.GetEdge();
    if (edge == nullptr) continue;
    const long index = ElementIndex(edge);
    if (useCount[index] == 1) {
      remaining.insert(directed);
    } else {
      seamEdges.insert(index);
    }
  }

  // Walk from edge to edge through the ends, closing a loop whenever the walk returns to its start.
  ZarEdgeSequence current;
  ZarEdgeDir last;
  long searchResult = 0;
  while (true) {
    if (remaining.empty()) {
      loops.push_back(current);
      *removed = true;
      return 0;
    }
    if (current.IsClosed()) {
      loops.push_back(current);
      current = ZarEdgeSequence();
    }
    if (current.IsEmpty()) {
      last = *remaining.begin();
      current.AddEdge(last);
      remaining.erase(remaining.begin());
    }
    if (last.GetEdge() == nullptr) {
      kLog.FailedWith(searchResult, "zCurrEdge.GetEdge() == NULL");
      return 20;
    }
    ZarEdgeDir next;
    searchResult = st_FindNextEdge(last, remaining, next);
    if (searchResult != 0) return searchResult;
    current.AddEdge(next);
    last = next;
    remaining.erase(next);
  }
}
