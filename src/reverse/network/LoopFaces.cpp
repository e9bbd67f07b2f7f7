#include <cmath>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/ZarEdgeSequence.h"

// Kernel faces given loops of existing edges, and the ends of the curves at a vertex.

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

/// A new face on the surface, numbered after the largest face. @return 0 or 1.
long st_CreateFace(const _nf_surf* surface, _YX_FACE*& face, long& faceId, _YX_TSUR*& tsur) {
  _YX_SURFACE* element = nullptr;
  if (yx_cresrf(0, 0, 1, -1, 0, surface, &element) != 0) return kLog.Error("yx_cresrf");
  long largest = 0;
  if (yx_mxtsid2(&largest) != 0) return kLog.Error("yx_mxtsid2");
  if (yx_cretsr(largest + 1, element, &tsur) != 0) return kLog.Error("yx_cretsr");
  long tsurId = 0;
  if (yx_getidx(tsur, &tsurId) != 0) return kLog.Error("yx_getidx");
  if (yx_mxfcid2(&largest) != 0) return kLog.Error("yx_mxfcid2");
  faceId = largest + 1;
  if (yx_addfac(-1, tsurId, faceId, 0, 0, 1, 1, 0, 3, &face) != 0) return kLog.Error("yx_addfac");
  if (!face) return kLog.Error("null");
  return 0;
}

/// The loop of the largest absolute area; the earlier one on a tie. @return 0 or 1.
long st_FindOuterLoop(const std::vector<_YX_LOOP*>& loops, _YX_LOOP*& outer) {
  outer = loops.front();
  double largest = 0.0;
  for (_YX_LOOP* loop : loops) {
    double area = 0.0;
    if (yx_cllpar(2, loop, &area) != 0) return kLog.Error("yx_cllpar");
    if (std::fabs(area) > largest) {
      largest = std::fabs(area);
      outer = loop;
    }
  }
  return 0;
}

}  // namespace

long MhwReverseUtil::AttachLoops2Surface(_nf_surf* const& surface, const std::vector<ZarEdgeSequence>& loops,
                                         _YX_FACE*& face) {
  return kLog.Guarded("AttachLoops2Surface", mhns::kUnexpectedException, [&]() -> long {
    double tolerances[3] = {0.0, 0.0, 0.0};
    if (yx_GetTol(tolerances) != 0) return kLog.Error("yx_GetTol");

    long faceId = 0;
    _YX_TSUR* tsur = nullptr;
    if (!face) {
      if (st_CreateFace(surface, face, faceId, tsur) != 0) return 1L;
    } else {
      if (yx_getidx(face, &faceId) != 0) return kLog.Error("yx_getidx");
      if (yx_GetFaceTSur(face, &tsur) != 0) return kLog.Error("yx_GetFaceTSur");
    }

    if (loops.empty()) return kLog.Error("no loop!", 10);
    long largestLoopId = 0;
    if (yx_mxlpid2(&largestLoopId) != 0) return kLog.Error("yx_mxlpid2", 11);

    std::vector<_YX_LOOP*> created;
    for (const ZarEdgeSequence& sequence : loops) {
      if (sequence.IsEmpty()) return kLog.Error("loop has no edge!", 12);
      _YX_LOOP* loop = nullptr;
      const long loopId = largestLoopId + static_cast<long>(created.size()) + 1;
      if (yx_addlop(faceId, loopId, &loop) != 0 || !loop) return kLog.Error("yx_addlop");
      for (const ZarEdgeDir& directed : sequence) {
        _YX_EDGE* const edge = directed.GetEdge();
        if (!edge) return kLog.Error("null edge");
        _YX_UVC* use = nullptr;
        if (yx_adduv2(tsur, edge, 0, directed.m_dir, -1, -1, -1, -1, nullptr, nullptr, &use) != 0) {
          return kLog.Error("yx_adduv2");
        }
        if (yx_atlpuv2(loop, use) != 0) return kLog.Error("yx_atlpuv2");
      }
      created.push_back(loop);
    }

    if (yx_CreateRoughUVCurveOnFace2(tolerances, face, 0) != 0) return kLog.Error("yx_CreateRoughUVCurveOnFace2");
    long outerCount = 0;
    long innerCount = 0;
    if (yx_ClassifyLoopsInFace(face, &outerCount, &innerCount, nullptr) != 0) {
      return kLog.Error("yx_ClassifyLoopsInFace");
    }

    _YX_LOOP* outer = nullptr;
    if (st_FindOuterLoop(created, outer) != 0) return 1L;
    for (_YX_LOOP* loop : created) {
      if (yx_SetLoopType(loop, loop == outer ? 0 : 1) != 0) return kLog.Error("yx_SetLoopType");
    }
    // The outer loop turns counter-clockwise about the surface's normal, the holes the other way.
    for (_YX_LOOP* loop : created) {
      long kind = 0;
      double area = 0.0;
      if (yx_GetLoopType(loop, &kind) != 0) return kLog.Error("yx_GetLoopType");
      if (yx_cllpar(2, loop, &area) != 0) return kLog.Error("yx_cllpar");
      if ((kind == 1 && area > 0.0) || (kind == 0 && area < 0.0)) {
        if (yx_ReverseLoop(loop) != 0) return kLog.Error("yx_ReverseLoop");
      }
    }
    if (yx_SetFaceFirstLoop(face, outer) != 0) return kLog.Error("yx_SetFaceFirstLoop");
    return 0L;
  });
}

long MhwReverseUtil::FitConnectedEdgeToVertex(_YX_VERTEX* vertex) {
  return kLog.Guarded("FitConnectedEdgeToVertex", mhns::kUnexpectedException, [&]() -> long {
    double tolerances[3] = {0.0, 0.0, 0.0};
    if (yx_GetTol(tolerances) != 0) return kLog.Error("yx_GetTol");
    double point[3] = {0.0, 0.0, 0.0};
    if (yx_GetVertexGeometry(vertex, point) != 0) return kLog.Error("yx_GetVertexGeometry");
    KernelArray<_YX_EDGE*> edges;
    if (yx_GetVertexAllEdge(vertex, edges.countOut(), edges.out()) != 0) return kLog.Error("yx_GetVertexAllEdge");

    for (_YX_EDGE* edge : edges) {
      if (!edge) continue;
      _YX_VERTEX* start = nullptr;
      _YX_VERTEX* end = nullptr;
      if (yx_GetEdgeVertices(edge, &start, &end) != 0) return kLog.Error("yx_GetEdgeVertices");
      // A closed edge counts as its start.
      const int terminal = start == vertex ? 1 : end == vertex ? 2 : 0;
      _nw_curv* geometry = nullptr;
      if (yx_GetEdgeGeometryPtr(edge, &geometry) != 0) return kLog.Error("yx_GetEdgeGeometryPtr");
      tbx::TbmAutoNwCurvPtr fitted;
      if (ftCvPtF5(geometry, terminal, point, 0, tolerances, fitted.Out()) != 0 || !fitted) {
        return kLog.Error("ftCvPtF5");
      }
      _YX_CURVE* curve = nullptr;
      if (yx_GetEdgeCurve(edge, &curve) != 0) return kLog.Error("yx_GetEdgeCurve");
      if (yx_ReplaceCurveGeometry(curve, fitted.Get()) != 0) return kLog.Error("yx_ReplaceCurveGeometry");
    }
    return 0L;
  });
}
