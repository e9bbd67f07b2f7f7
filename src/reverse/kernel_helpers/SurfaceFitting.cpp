// Refitting the surface of a face to its edges, and measuring how far a refit moves the face.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/TbzMemory.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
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

/// Each edge of a face is followed on its surface in this many steps of its parameter range.
constexpr double kOutlineSteps = 32;
/// The face's box in its surface's parameters is probed on a grid of this many steps a side.
constexpr int kProbeSteps = 16;
/// How much farther than the widest gap it closes a refit may move a face: the model's gap tolerance is 0.01 mm.
constexpr double kMoveBeyondGapsOfGapTol = 10;

/// The edges of a face as they lie on its surface: segments in its parameters and the widest gap between them.
struct st_FaceOutline {
  std::vector<std::pair<Vec2, Vec2>> segments;
  double uMin = HUGE_VAL, uMax = -HUGE_VAL, vMin = HUGE_VAL, vMax = -HUGE_VAL;
  double widestGap = 0;
};

/// Follows every edge of the face on the surface. @return false where an edge cannot be followed.
bool st_OutlineOnSurface(const double* tolerances, _YX_FACE* face, const _nf_surf* surface, st_FaceOutline& outline) {
  KernelArray<_YX_EDGE*> edges;
  if (yx_CollectAllEdgeInFace(face, edges.countOut(), edges.out()) != 0) return false;
  for (_YX_EDGE* edge : edges) {
    _nw_curv* curve = nullptr;
    double first = 0, last = 0;
    Vec3 start, end, foot;
    double startU = 0, startV = 0, distance = 0;
    if (yx_GetEdgeGeometryPtr(edge, &curve) != 0 || gm_GetCurveParamRange(curve, &first, &last) != 0 ||
        gm_GetNbcTerminals(tolerances, curve, 0, start, end) != 0 ||
        yx_scstpt(tolerances, start, surface, foot, &startU, &startV, &distance) != 0) {
      return false;
    }
    long count = 0;
    KernelArray<Vec3> curvePoints, feet;
    KernelArray<double> parameters;
    KernelArray<Vec2> uvs;
    if (gm_ProjectPointsOnCrvOntoSrf(tolerances, curve, surface, startU, startV, nullptr,
                                     (last - first) / kOutlineSteps, &count, curvePoints.out(), feet.out(),
                                     parameters.out(), uvs.out(), 0.0, -1) != 0 ||
        count < 2) {
      return false;
    }
    for (long i = 0; i < count; ++i) {
      const Vec2& uv = uvs.data()[i];
      outline.uMin = std::min(outline.uMin, uv.x), outline.uMax = std::max(outline.uMax, uv.x);
      outline.vMin = std::min(outline.vMin, uv.y), outline.vMax = std::max(outline.vMax, uv.y);
      outline.widestGap = std::max(outline.widestGap, Distance(curvePoints.data()[i], feet.data()[i]));
      if (i > 0) outline.segments.emplace_back(uvs.data()[i - 1], uv);
    }
  }
  return !outline.segments.empty();
}

/// Whether the parameters lie inside the outline, by the even-odd rule, which needs no order of the edges.
bool st_InsideOutline(const st_FaceOutline& outline, const Vec2& at) {
  bool inside = false;
  for (const auto& [a, b] : outline.segments) {
    if ((a.y > at.y) == (b.y > at.y)) continue;
    const double crossing = a.x + (at.y - a.y) / (b.y - a.y) * (b.x - a.x);
    if (crossing > at.x) inside = !inside;
  }
  return inside;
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

long ZarGeomUtil::RefitWithinGaps(_YX_FACE* face, const std::function<long()>& refit) {
  _nf_surf* surface = nullptr;
  tbx::TbmAutoNfSurfPtr before;
  if (yx_GetFaceSurfGeometryPtr(face, &surface) != 0 || surface == nullptr || nfCpyNbf(surface, before.Out()) != 0) {
    before.Reset();
  }
  if (const long code = refit()) return code;
  _nf_surf* after = nullptr;
  if (!before || yx_GetFaceSurfGeometryPtr(face, &after) != 0 || after == nullptr) return 0;
  double moved = 0, widestGap = 0;
  if (!MeasureSurfaceMove(face, before.Get(), after, &moved, &widestGap)) return 0;
  double gapTol = 0.01;
  yx_GetTolByIndex(YX_MODEL_TOL_GAP, &gapTol);
  if (moved <= widestGap + kMoveBeyondGapsOfGapTol * gapTol) return 0;
  kGeomUtilLog.Info(
      mhns::Format("A refit to the edges moved the face by %lf for gaps of %lf: taken back", moved, widestGap).c_str());
  if (const long code = yx_ReplaceFaceBaseSurface(face, before.Get())) {
    kGeomUtilLog.Clear(mhns::MH_LOG_WARNING, "ZarGeomUtil::RefitWithinGaps", code, "yx_ReplaceFaceBaseSurface");
  }
  return 0;
}

bool ZarGeomUtil::MeasureSurfaceMove(_YX_FACE* face, const _nf_surf* before, const _nf_surf* after, double* moved,
                                     double* widestGap) {
  return kGeomUtilLog.Guarded("ZarGeomUtil::MeasureSurfaceMove", false, [&] {
    double tolerances[3] = {};
    yx_GetTol(tolerances);
    st_FaceOutline outline;
    if (!st_OutlineOnSurface(tolerances, face, before, outline)) return false;
    double largest = 0;
    for (int i = 0; i <= kProbeSteps; ++i) {
      for (int j = 0; j <= kProbeSteps; ++j) {
        const Vec2 at{outline.uMin + (outline.uMax - outline.uMin) * i / kProbeSteps,
                      outline.vMin + (outline.vMax - outline.vMin) * j / kProbeSteps};
        if (!st_InsideOutline(outline, at)) continue;
        Vec3 point, foot;
        double u = 0, v = 0, distance = 0;
        if (yx_sfvect(tolerances, 0, at.x, at.y, before, point) != 0 ||
            gm_SfPrp1(after, point, at.x, at.y, foot, &u, &v, &distance) != 0) {
          return false;
        }
        largest = std::max(largest, distance);
      }
    }
    *moved = largest;
    *widestGap = outline.widestGap;
    return true;
  });
}
