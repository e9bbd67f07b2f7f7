// Refitting the surface of a face to its edges.
#include <cmath>
#include <vector>

#include "foundation/TbzMemory.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhText.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"

namespace {

using mhns::FailedAs;
using mhns::kGeomUtilLog;

constexpr const char* kFitName = "ZarGeomUtil::FitSurfaceToEdges";
constexpr int kCubicOrder = 4;
/// How far an edge may lie from its face for the short form, in model gap tolerances.
constexpr double kGapsHealed = 100;
/// The fitter aims within the narrow tolerance and accepts up to the wide one, ten times the tolerance they come
/// from: the caller's, which is also the narrow one, or else the model gap tolerance, of which the narrow one is half.
constexpr double kNarrowOfGap = 0.5;
constexpr double kWideOfBase = 10;

/// A copy of the surface whose orders are at least cubic in both directions. Leaves `raised` null when the surface
/// already is.
long st_RaiseNbfOrderTo4(const double* tolerances, const _nf_surf* surface, bool* anyRaised, _nf_surf** raised) {
  int orders[2] = {0, 0};
  if (nfGetInt(surface, &orders[0], &orders[1], nullptr, nullptr) != 0) return 1;
  *anyRaised = orders[0] < kCubicOrder || orders[1] < kCubicOrder;
  if (!*anyRaised) return 0;

  tbx::TbmAutoNfSurfPtr copy;
  if (nfCpyNbf(surface, copy.Out()) != 0) return 2;
  for (int direction = 0; direction < 2; ++direction) {
    if (orders[direction] >= kCubicOrder) continue;
    tbx::TbmAutoNfSurfPtr higher;
    if (nfDupNbf(tolerances, direction, kCubicOrder, copy.Get(), higher.Out()) != 0) return 3;
    copy = std::move(higher);
  }
  *raised = copy.Detach();
  return 0;
}

/// The surface that the fitter starts from: a copy, or a cubic approximation without weights.
long st_PrepareInputSurface(const double* tolerances, const _nf_surf* surface, tbx::TbmAutoNfSurfPtr& input) {
  int rational[2] = {0, 0};
  if (const long code = gm_CheckNbfRational(tolerances, surface, &rational[0], &rational[1])) {
    return FailedAs(10, code, "gm_CheckNbfRational");
  }
  if (rational[0] == 0 && rational[1] == 0) {
    if (const long code = nfCpyNbf(surface, input.Out())) return FailedAs(12, code, "nfCpyNbf");
    return 0;
  }
  if (const long code = mkApNb38(tolerances, surface, input.Out())) return FailedAs(11, code, "mkApNb38");
  bool raised = false;
  tbx::TbmAutoNfSurfPtr cubic;
  if (const long code = st_RaiseNbfOrderTo4(tolerances, input.Get(), &raised, cubic.Out())) {
    return FailedAs(12, code, "st_RaiseNbfOrderTo4");
  }
  if (raised) input = std::move(cubic);
  return 0;
}

}  // namespace

long ZarGeomUtil::FitSurfaceToEdges(_YX_FACE* face, double fitTol, double maxGap, long nEdge, _YX_EDGE* const* edges,
                                    bool fitToCurves3, const std::function<bool()>& stopWanted) {
  return kGeomUtilLog.Guarded(kFitName, 99L, [&]() -> long {
    const mhns::st_ScopeLog scope(kFitName);
    double tolerances[3] = {};
    yx_GetTol(tolerances);
    double gapTol = 0;
    yx_GetTolByIndex(YX_MODEL_TOL_GAP, &gapTol);
    const mhns::st_FittingLimits limits;
    limits.SetQuick();

    _nf_surf* surface = nullptr;
    if (const long code = yx_GetFaceSurfGeometryPtr(face, &surface)) {
      return FailedAs(2, code, "yx_GetFaceSurfGeometryPtr");
    }
    // The curves stay the edges' own: the array only points at them.
    const std::size_t curveCount = nEdge > 0 ? static_cast<std::size_t>(nEdge) : 0;
    std::vector<_nw_curv*> curves(curveCount, nullptr);
    for (std::size_t i = 0; i < curveCount; ++i) {
      if (const long code = yx_GetEdgeGeometryPtr(edges[i], &curves[i])) {
        return FailedAs(5, code, "yx_GetEdgeGeometryPtr");
      }
      if (maxGap <= 0) continue;
      int exceeds = 0;
      double gap = 0, at = 0;
      if (const long code = gm_CheckCurveSurfMaxGap2(tolerances, gapTol, curves[i], surface, &exceeds, &gap, &at)) {
        return FailedAs(6, code, "gm_CheckCurveSurfMaxGap2");
      }
      if (gap > maxGap) {
        kGeomUtilLog.Info(mhns::Format("Big Gap, so don't replace surface : gap(%lf) > (%lf)", gap, maxGap).c_str());
        return 0;
      }
    }

    tbx::TbmAutoNfSurfPtr input;
    if (const long code = st_PrepareInputSurface(tolerances, surface, input)) return code;

    double narrow = gapTol * kNarrowOfGap, wide = gapTol * kWideOfBase;
    if (fitTol > tolerances[0]) {
      narrow = fitTol;
      wide = fitTol * kWideOfBase;
    }

    tbx::TbmAutoNfSurfPtr first, second;
    double inputGap = 0, firstGap = HUGE_VAL, secondGap = HUGE_VAL;
    const _nw_curv* const* curveArray = curves.data();
    const long fitted =
        fitToCurves3
            ? gm_FitSurfaceToCurves3(tolerances, narrow, wide, input.Get(), nEdge, curveArray, 0, -1.0, 0, first.Out(),
                                     second.Out(), &inputGap, &firstGap, &secondGap, stopWanted)
            : gm_FitSurfaceToSeparatedCurves(tolerances, narrow, wide, input.Get(), nEdge, curveArray, 0, -1.0, 0,
                                             gapTol, first.Out(), second.Out(), &inputGap, &firstGap, &secondGap);
    // A negative answer is a fit that missed the tolerances; it may still be better than the surface was.
    if (fitted > 0) {
      return FailedAs(6, fitted, fitToCurves3 ? "gm_FitSurfaceToCurves3" : "gm_FitSurfaceToSeparatedCurves");
    }

    if (first && firstGap < inputGap) {
      if (const long code = yx_ReplaceFaceBaseSurface(face, first.Get())) {
        return FailedAs(10, code, "yx_ReplaceFaceBaseSurface");
      }
    } else if (second && secondGap < inputGap) {
      if (const long code = yx_ReplaceFaceBaseSurface(face, second.Get())) {
        return FailedAs(11, code, "yx_ReplaceFaceBaseSurface");
      }
    }
    return 0;
  });
}

long ZarGeomUtil::FitSurfaceToEdges(_YX_FACE* face, double fitTol, double maxGap, bool checkSurface,
                                    const std::function<bool()>& stopWanted) {
  return kGeomUtilLog.Guarded(kFitName, 99L, [&]() -> long {
    double tolerances[3] = {};
    yx_GetTol(tolerances);
    if (checkSurface) {
      _nf_surf* surface = nullptr;
      if (const long code = yx_GetFaceSurfGeometryPtr(face, &surface)) {
        return FailedAs(1, code, "yx_GetFaceSurfGeometryPtr");
      }
      // Analytic surfaces keep their exact shape, and the fitter cannot keep a closed one closed.
      int type = -1;
      if (const long code = yc_GetNbfType(surface, &type)) return FailedAs(2, code, "yc_GetNbfType");
      if (type != -1 && type != 0) return 0;
      int closed[2] = {-1, -1};
      if (gm_CheckNbfOpnCls(tolerances, tolerances[2], surface, &closed[0], &closed[1]) != 0) {
        return kGeomUtilLog.Error("gm_CheckNbfOpnCls", 1);
      }
      if (closed[0] == 1 || closed[0] == 2) return 0;
    }
    KernelArray<_YX_EDGE*> edges;
    if (const long code = yx_CollectAllEdgeInFace(face, edges.countOut(), edges.out())) {
      return FailedAs(4, code, "yx_CollectAllEdgeInFace");
    }
    if (const long code =
            FitSurfaceToEdges(face, fitTol, maxGap, static_cast<long>(edges.size()), edges.data(), true, stopWanted)) {
      return FailedAs(10, code, "FitSurfaceToEdges");
    }
    return 0;
  });
}

long ZarGeomUtil::FitSurfaceToEdges(_YX_FACE* face, bool checkSurface, const std::function<bool()>& stopWanted) {
  double gapTol = 0.01;
  yx_GetTolByIndex(YX_MODEL_TOL_GAP, &gapTol);
  return FitSurfaceToEdges(face, -1.0, kGapsHealed * gapTol, checkSurface, stopWanted);
}
