#include <set>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "reverse/base_surface/LoopEdgeGraph.h"

namespace mhns::base_surface {

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");
constexpr const char* kCreateVertexLoop = "st_CreateVertexLoop";

}  // namespace

long CreateDegenEdge(const double* point, _YX_VERTEX* vertex, _YX_EDGE** edge) {
  const double knots[4] = {0, 0, 1, 1};
  const double controlPoints[8] = {point[0], point[1], point[2], 1, point[0], point[1], point[2], 1};
  tbx::TbmAutoNwCurvPtr curve;
  if (const long code = nwStNURB(2, 2, controlPoints, knots, curve.Out()))
    return kLog.Push("st_CreateDegenEdge", code, "nwStNURB");
  long maxId = 0;
  if (const long code = yx_mxegid2(&maxId)) return kLog.Push("st_CreateDegenEdge", code, "yx_mxegid2");
  if (const long code = yx_CreateEdge2(maxId + 1, 0, 0, 0, 0, 0, 0, 7, YX_CURVE_DEGEN, 0, 0, 0, 0, 0, 0, nullptr,
                                       nullptr, curve.Get(), edge))
    return kLog.Push("st_CreateDegenEdge", code, "yx_AddEdge2");
  if (const long code = yx_AttachVertexToEdge(*edge, vertex, vertex))
    return kLog.Push("st_CreateDegenEdge", code, "yx_AttachVertexToEdge");
  return 0;
}

long CreateVertexLoop(const double* point, std::vector<_YX_EDGE*>& degenerateEdges, _YX_VERTEX** vertexOut,
                      _YX_LOOP** loopOut) {
  return kLog.Guarded(kCreateVertexLoop, 99L, [&]() -> long {
    long maxId = 0;
    if (const long code = yx_mxvxid2(&maxId)) return kLog.Push(kCreateVertexLoop, code, "yx_mxvxid2"), 2L;
    // The next id: the largest is in use.
    _YX_VERTEX* vertex = nullptr;
    if (const long code = yx_AddVertex(maxId + 1, 0, 1, 1, 0, 0, point, &vertex)) {
      kLog.Push(kCreateVertexLoop, code, "yx_AddVertex");
      return 3L;
    }
    _YX_EDGE* edge = nullptr;
    if (const long code = CreateDegenEdge(point, vertex, &edge)) {
      kLog.Push(kCreateVertexLoop, code, "st_CreateDegenEdge");
      if (edge) yx_deledg(&edge);
      yx_delvtx(&vertex);
      return 4L;
    }
    degenerateEdges.push_back(edge);
    _YX_LOOP* loop = nullptr;
    if (const long code = yx_CreateTemporaryLoop(1, &edge, &loop)) {
      kLog.Push(kCreateVertexLoop, code, "yx_CreateTemporaryLoop");
      if (loop) yx_dellop(1, loop);
      return 5L;
    }
    if (vertexOut) *vertexOut = vertex;
    if (loopOut) {
      *loopOut = loop;
    } else {
      yx_dellop(1, loop);
    }
    return 0L;
  });
}

long CreateVertexLoopsAtPoints(const std::vector<_fw_vec>& points, std::vector<_YX_LOOP*>& temporaryLoops,
                               std::vector<st_LoopEdge>& loopEdges, std::vector<_YX_EDGE*>& degenerateEdges,
                               std::vector<_YX_VERTEX*>& poleVertices) {
  constexpr std::size_t kMaxLoops = 2;
  return kLog.Guarded("st_CreateVertexLoopsAtPoints", 99L, [&]() -> long {
    std::vector<_YX_VERTEX*> made;
    for (const _fw_vec& point : points) {
      if (temporaryLoops.size() >= kMaxLoops) break;
      _YX_VERTEX* vertex = nullptr;
      _YX_LOOP* loop = nullptr;
      if (const long code = CreateVertexLoop(point.data(), degenerateEdges, &vertex, &loop)) {
        kLog.Clear(MH_LOG_WARNING, "st_CreateVertexLoopsAtPoints", code, "st_CreateVertexLoop");
        continue;
      }
      if (loop == nullptr) continue;
      MH_VERIFY(vertex != nullptr);
      temporaryLoops.push_back(loop);
      KernelArray<_YX_EDGE*> edges;
      if (const long code = yx_GetLoopAllEdge(loop, edges.countOut(), edges.out())) {
        kLog.Clear(MH_LOG_WARNING, "st_CreateVertexLoopsAtPoints", code, "yx_GetLoopAllEdge");
        continue;
      }
      MH_VERIFY(edges.size() == 1);
      const auto id = static_cast<std::int64_t>(loopEdges.size());
      st_LoopEdge& record = loopEdges.emplace_back(ZarEdgeDir(edges[0], YX_DIR_FORWARD), id);
      record.m_iNextLoopEdgeId = record.m_iPrevLoopEdgeId = id;
      made.push_back(vertex);
    }
    poleVertices = std::move(made);
    return 0L;
  });
}

void MarkIntersectionAsOnPoleVertex(const std::vector<_YX_VERTEX*>& poleVertices,
                                    std::vector<st_Intersection>& intersections) {
  kLog.Guarded("st_MarkIntersectionAsOnPoleVertex", [&] {
    const std::set<_YX_VERTEX*, HandleLess> poles(poleVertices.begin(), poleVertices.end());
    for (st_Intersection& intersection : intersections) {
      if (poles.contains(intersection.GetVertex())) intersection.m_bOnPoleVertex = true;
    }
  });
}

}  // namespace mhns::base_surface
