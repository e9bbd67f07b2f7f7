// Faces for the sub-loops that found no tangent filling: each on a surface spanned by its own edge curves.

#include <vector>

#include "kernel/Brep.h"
#include "kernel/Memory.h"
#include "mh_util/MhReport.h"
#include "nurbs/Nurbs.h"
#include "reverse/MhFillingSurfaceCreator.h"
#include "reverse/ZarAutoTempElement.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/filling/LoopFaces.h"

namespace mhns::filling {

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateFillingFaces");

}  // namespace

long st_HasLoopDegenCurve(_YX_LOOP* loop, int* flag) {
  constexpr const char* kFunction = "st_HasLoopDegenCurve";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    *flag = 0;
    _YX_UVC* first = nullptr;
    if (const long code = yx_GetLoopFirstUvc(loop, &first))
      return kLog.Push(kFunction, code, "yx_GetLoopFirstUvc"), 10L;
    _YX_UVC* use = first;
    while (use) {
      _YX_EDGE* edge = nullptr;
      if (const long code = yx_GetUvcEdge(use, &edge)) return kLog.Push(kFunction, code, "yx_GetUvcEdge"), 11L;
      _YX_CURVE* curve = nullptr;
      if (const long code = yx_GetEdgeCurve(edge, &curve)) return kLog.Push(kFunction, code, "yx_GetEdgeCurve"), 12L;
      long degenerate = -1;
      if (const long code = yx_GetCurveDegenFlag(curve, &degenerate)) {
        return kLog.Push(kFunction, code, "yx_GetCurveDegenFlag"), 13L;
      }
      if (degenerate != 0) {
        *flag = 1;
        break;
      }
      _YX_UVC* next = nullptr;
      if (const long code = yx_GetUvcNextInLoop(use, &next)) {
        return kLog.Push(kFunction, code, "yx_GetUvcNextInLoop"), 15L;
      }
      use = next == first ? nullptr : next;
    }
    return 0L;
  });
}

long st_FillG0FaceFromLoop(const double* tolerances, const ZarEdgeSequence& loop, _YX_SHELL* shell, _YX_FACE** face) {
  constexpr const char* kFunction = "st_FillG0FaceFromLoop";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    std::vector<tbx::TbmAutoNwCurvPtr> curves(loop.size());
    for (std::size_t i = 0; i < loop.size(); ++i) {
      _nw_curv* curve = nullptr;
      if (const long code = yx_GetEdgeGeometryPtr(loop[i].GetEdge(), &curve)) {
        return kLog.Push(kFunction, code, "yx_GetEdgeGeometryPtr"), 1L;
      }
      if (loop[i].m_dir == YX_DIR_AGAINST) {
        if (const long code = nwRevNbs(curve, curves[i].Out())) return kLog.Push(kFunction, code, "nwRevNbs"), 2L;
      } else if (const long code = nwCpyNbs(curve, curves[i].Out())) {
        return kLog.Push(kFunction, code, "nwCpyNbs"), 3L;
      }
    }
    std::vector<const _nw_curv*> pointers;
    for (const tbx::TbmAutoNwCurvPtr& curve : curves) pointers.push_back(curve.Get());
    tbx::TbmAutoNfSurfPtr surface;
    if (const long code = ZarGeomUtil::CalcRectSurfaceFromCurves(tolerances, static_cast<long>(pointers.size()),
                                                                 pointers.data(), surface.Out())) {
      return kLog.Push(kFunction, code, "ZarGeomUtil::CalcRectSurfaceFromCurves"), 10L;
    }
    ZarAutoTempElement<_YX_FACE*> held;
    if (const long code = st_CreateFaceFromLoopAndSurface(loop, surface.Get(), shell, held.Out())) {
      return kLog.Push(kFunction, code, "st_CreateFaceFromLoopAndSurface"), 20L;
    }
    if (const long code = yx_stfcpu(held.Get())) return kLog.Push(kFunction, code, "yx_stfcpu"), 21L;
    if (const long code = yx_cluvfc(held.Get())) return kLog.Push(kFunction, code, "yx_cluvfc"), 22L;
    _YX_LOOP* outer = nullptr;
    if (const long code = yx_GetFaceFirstOuterLoop(held.Get(), &outer)) {
      return kLog.Push(kFunction, code, "yx_GetFaceFirstOuterLoop"), 23L;
    }
    int degenerate = 0;
    if (const long code = st_HasLoopDegenCurve(outer, &degenerate)) {
      return kLog.Push(kFunction, code, "st_HasLoopDegenCurve"), 24L;
    }
    if (degenerate) return kLog.Push(kFunction, 0, "There is an unexpected degen curve."), 25L;
    // The face's normal is that of its surface: a loop that runs clockwise about it wants the surface turned over.
    double area = 0.0;
    if (const long code = yx_cllpar(2, outer, &area)) return kLog.Push(kFunction, code, "yx_cllpar"), 30L;
    if (area < -tolerances[0]) {
      tbx::TbmAutoNfSurfPtr transposed;
      if (const long code = nfTrpNbf(surface.Get(), transposed.Out())) {
        return kLog.Push(kFunction, code, "nfTrpNbf"), 31L;
      }
      _YX_TSUR* tsur = nullptr;
      if (const long code = yx_GetFaceTSur(held.Get(), &tsur)) return kLog.Push(kFunction, code, "yx_GetFaceTSur"), 32L;
      if (const long code = yx_UpdateTSurGeometry(tsur, transposed.Get())) {
        return kLog.Push(kFunction, code, "yx_UpdateTSurGeometry"), 33L;
      }
    }
    if (face) *face = held.Detach();
    return 0L;
  });
}

void st_CreateFacesFromFailedLoops(const double* tolerances, double tol10, tbx::TbmTriangleSet* mesh,
                                   MhwNearestPointFinder& finder, const std::vector<long>& failed,
                                   const std::vector<ZarEdgeSequence>& subLoops, _YX_SHELL* shell,
                                   std::vector<_YX_FACE*>* faces, std::vector<long>* stillFailed) {
  std::vector<_YX_FACE*> made;
  std::vector<long> left;
  for (const long k : failed) {
    if (k < 0 || static_cast<std::size_t>(k) >= subLoops.size()) {
      kLog.Failed("no such sub-loop");
      left.push_back(k);
      continue;
    }
    std::vector<_YX_FACE*> filled;
    if (const long code = MhFillingSurfaceCreator::CalcSurfaceGeneric2(
            tolerances, tol10, mesh, finder, {subLoops[static_cast<std::size_t>(k)]}, shell, filled)) {
      kLog.FailedWith(code, "CalcSurfaceGeneric2");
      left.push_back(k);
    } else {
      made.insert(made.end(), filled.begin(), filled.end());
    }
  }
  if (faces) faces->swap(made);
  if (stillFailed) stillFailed->swap(left);
}

void st_CreateG0FacesFromFailedLoops(const double* tolerances, const std::vector<long>& failed,
                                     const std::vector<ZarEdgeSequence>& subLoops, _YX_SHELL* shell,
                                     std::vector<_YX_FACE*>* faces, std::vector<long>* stillFailed) {
  std::vector<_YX_FACE*> made;
  std::vector<long> left;
  for (const long k : failed) {
    _YX_FACE* face = nullptr;
    if (k < 0 || static_cast<std::size_t>(k) >= subLoops.size()) {
      kLog.Failed("no such sub-loop");
      left.push_back(k);
    } else if (const long code =
                   st_FillG0FaceFromLoop(tolerances, subLoops[static_cast<std::size_t>(k)], shell, &face)) {
      kLog.Clear(MH_LOG_WARNING, "st_CreateG0FacesFromFailedLoops", code, "st_FillG0FaceFromLoop");
      left.push_back(k);
    } else {
      made.push_back(face);
    }
  }
  if (faces) faces->swap(made);
  if (stillFailed) stillFailed->swap(left);
}

}  // namespace mhns::filling
