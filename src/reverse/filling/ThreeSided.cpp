// The three-sided filling surface: over the mesh where there is one, else the plain patch of the three curves.

#include <limits>
#include <utility>

#include "kernel/Bodies.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhReport.h"
#include "nurbs/Nurbs.h"
#include "reverse/MhFillingSurfaceCreator.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/filling/FillingSteps.h"

namespace {

using namespace mhns::filling;

constexpr mhns::LogSource kLog("reverse/MhFillingSurfaceCreator");

/// The first of the shortest curves.
long st_GetShortestCurve(const double* tolerances, _nw_curv* const curves[3], long& shortest) {
  double shortestLength = std::numeric_limits<double>::infinity();
  for (long i = 0; i < 3; ++i) {
    double length = 0.0;
    if (const long code = nwLenNbs(tolerances, 0.0, 1.0, curves[i], &length)) {
      kLog.FailedWith(code, "nwLenNbs");
      return 1;
    }
    if (length < shortestLength) {
      shortestLength = length;
      shortest = i;
    }
  }
  return 0;
}

/// The patch between the two sides that meet at the apex C and the base, optionally pulled onto the reference.
long st_CalcSurfaceFrom3CrvSimple(const double* tolerances, _nw_curv* const curves[3], const GR_DIR directions[3],
                                  long base, const MhImplicitSurface* reference, _nf_surf** surface) {
  constexpr const char* kFunction = "st_CalcSurfaceFrom3CrvSimple";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    const long before = (base + 2) % 3, after = (base + 1) % 3;
    // From A to C, from B to C, and the base from B to A.
    tbx::TbmAutoNwCurvPtr sides[3];
    const long copied = st_CopyAgainstLoop(curves[before], directions[before], sides[0].Out()) |
                        st_CopyWithLoop(curves[after], directions[after], sides[1].Out()) |
                        st_CopyAgainstLoop(curves[base], directions[base], sides[2].Out());
    if (copied != 0) {
      kLog.FailedWith(copied, "nwCpyNbs/nwRevNbs");
      return 10L;
    }
    for (tbx::TbmAutoNwCurvPtr& side : sides) {
      int order = 0;
      if (nwGetInt(side.Get(), &order, nullptr) != 0) order = 0;
      if (order < 4) {
        if (const long code = nwDupNbs(tolerances, 4, side.Get())) {
          kLog.FailedWith(code, "nwDupNbs");
          return 11L;
        }
      }
    }
    tbx::TbmAutoNwCurvPtr toApex[2];
    if (const long code =
            ZarGeomUtil::Adjust2Curve(tolerances, sides[0].Get(), sides[1].Get(), toApex[0].Out(), toApex[1].Out())) {
      kLog.FailedWith(code, "ZarGeomUtil::Adjust2Curve");
      return 12L;
    }
    double segmentTolerance = 0.01;
    if (const long code = yx_GetModelTolerance(yx_GetModel(), 0, &segmentTolerance)) {
      kLog.Push(kFunction, code, "yx_GetModelTolerance");
      return 20L;
    }
    tbx::TbmAutoNwCurvPtr approximation;
    if (const long code = st_ApxSideCurve(tolerances, segmentTolerance, sides[2].Get(), approximation.Out())) {
      kLog.Push(kFunction, code, "st_ApxSideCurve");
      return 21L;
    }
    const _nw_curv* baseCurve = approximation ? approximation.Get() : sides[2].Get();
    // The first side, from B, lies on u = 1; so the normal follows the loop.
    tbx::TbmAutoNfSurfPtr filled;
    if (const long code = sfFillSrf3_2(tolerances, toApex[1].Get(), toApex[0].Get(), baseCurve, filled.Out())) {
      kLog.FailedWith(code, "sfFillSrf3_2");
      return 30L;
    }
    if (reference != nullptr) {
      tbx::TbmAutoNfSurfPtr projected;
      if (const long code = st_ProjectInnerToRefSrf(tolerances, filled.Get(), reference, projected.Out())) {
        kLog.WarningWith(code, "st_ProjectInnerToRefSrf");
      } else {
        filled = std::move(projected);
      }
    }
    *surface = filled.Detach();
    return 0L;
  });
}

}  // namespace

long MhFillingSurfaceCreator::CalcSurface3Side(_nw_curv* const curves[3], _nw_curv* const normalCurves[3],
                                               const GR_DIR directions[3], const bool sideFlags[3],
                                               const MhImplicitSurface* reference, tbx::TbmTriangleSet* mesh,
                                               _nf_surf** surface) {
  constexpr const char* kFunction = "MhFillingSurfaceCreator::CalcSurface3Side";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    double tolerances[3];
    yx_GetTol(tolerances);
    long base = 0;
    if (const long code = st_GetShortestCurve(tolerances, curves, base)) {
      kLog.FailedWith(code, "st_GetShortestCurve");
      return 1L;
    }

    tbx::TbmAutoNfSurfPtr overMesh;
    if (mesh != nullptr) {
      const long code = st_CalcSurfaceFrom3Crv(tolerances, curves, directions, base, reference, mesh, overMesh.Out());
      if (code != 0 || !overMesh) {
        kLog.Clear(mhns::MH_LOG_WARNING, kFunction, code, "Error in st_CalcSurfaceFrom3Crv(), Recovering...");
        overMesh.Reset();
      }
    } else {
      kLog.Warning("Not use pWDMT (3side), Recovering...");
    }
    if (!overMesh) {
      kLog.Warning("CalcSurfaceFrom3CrvSimple()...");
      if (const long code = st_CalcSurfaceFrom3CrvSimple(tolerances, curves, directions, base, reference, surface)) {
        kLog.Clear(mhns::MH_LOG_ERROR, kFunction, code, "st_CalcSurfaceFrom3CrvSimple");
        return 10L;
      }
      return 0L;
    }

    for (int i = 0; i < 3; ++i) {
      if (normalCurves[i] == nullptr) {
        kLog.Warning("NCur is not set");
        *surface = overMesh.Detach();
        return 0L;
      }
    }
    tbx::TbmAutoNwCurvPtr slots[4];
    bool slotFlags[4] = {true, true, true, true};
    if (const long code =
            st_PrepareNCur3Side(tolerances, normalCurves, directions, base, sideFlags, slots, slotFlags)) {
      kLog.FailedWith(code, "st_PrepareNCur3Side");
      return 21L;
    }
    const _nw_curv* const slotCurves[4] = {slots[0].Get(), slots[1].Get(), slots[2].Get(), slots[3].Get()};
    tbx::TbmAutoNfSurfPtr refined;
    if (const long code = st_RefineSurfaceBoundaryG1(tolerances, kG1AngleDegrees, slotCurves, overMesh.Get(), slotFlags,
                                                     refined.Out())) {
      kLog.FailedWith(code, "st_RefineSurfaceBoundaryG1");
      *surface = overMesh.Detach();
      return 0L;
    }
    // Only the net is judged here, even with a reference.
    bool good = true;
    if (const long check = st_ValidateFillSurface(tolerances, 3, curves, refined.Get(), nullptr, good)) {
      kLog.FailedWith(check, "st_ValidateFillSurface");
      return 22L;
    }
    if (!good) {
      kLog.Warning("  bad 3-sided vertex-blend surface, recovering (g1)...");
      *surface = overMesh.Detach();
      return 0L;
    }
    *surface = refined.Detach();
    return 0L;
  });
}
