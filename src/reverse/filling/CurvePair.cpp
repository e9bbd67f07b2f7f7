// Two rails of one order and knot vector, kept free of short spans where that can be had.

#include <algorithm>

#include "foundation/TbuAutoPtr.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/Nurbs.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/filling/FillingSteps.h"

namespace mhns::filling {
namespace {

constexpr LogSource kLog("reverse/MhFillingSurfaceCreator");
constexpr const char* kFunction = "st_Adjust2CurveAndRemoveShortSeg";

/// The number of short spans and, when `longest` is given, the longest of them grows to cover theirs.
/// @return 0; `failure` when the spans cannot be found; `failure` + 1 or + 2 when a knot cannot be read.
long st_CountShortSegments(const double* shortTolerances, const _nw_curv* curve, long failure, long& count,
                           double* longest) {
  tbx::TbuAutoCallocPtr<int> spans;
  if (const long code = mcCheckShortSegment(shortTolerances, curve, &count, longest ? spans.Out() : nullptr)) {
    kLog.Push(kFunction, code, "mcCheckShortSegment");
    return failure;
  }
  for (long s = 0; longest != nullptr && s < count; ++s) {
    double first = 0.0, second = 0.0;
    if (const long code = yc_GetNbcKnot(curve, spans.Get()[s], &first)) {
      kLog.Push(kFunction, code, "yc_GetNbcKnot");
      return failure + 1;
    }
    if (const long code = yc_GetNbcKnot(curve, spans.Get()[s] + 1, &second)) {
      kLog.Push(kFunction, code, "yc_GetNbcKnot");
      return failure + 2;
    }
    *longest = std::max(*longest, second - first);
  }
  return 0;
}

/// @return 0 for a compatible pair free of short spans; -1 for one that keeps some; a positive code on failure,
///         with the pair empty.
long st_Adjust2CurveAndRemoveShortSegImpl(const double* tolerances, double shortLength, const _nw_curv* first,
                                          const _nw_curv* second, tbx::TbmAutoNwCurvPtr pair[2]) {
  return kLog.Guarded(kFunction, kUnexpectedException, [&]() -> long {
    const double shortTolerances[3] = {tolerances[0], tolerances[1], shortLength};
    pair[0].Reset();
    pair[1].Reset();
    const auto fail = [&](long code) {
      pair[0].Reset();
      pair[1].Reset();
      return code;
    };

    // As they are.
    tbx::TbmAutoNwCurvPtr adjusted[2];
    if (const long code = ZarGeomUtil::Adjust2Curve(tolerances, first, second, adjusted[0].Out(), adjusted[1].Out())) {
      kLog.Push(kFunction, code, "ZarGeomUtil::Adjust2Curve");
      return fail(10);
    }
    long shortCount[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      if (const long code = st_CountShortSegments(shortTolerances, adjusted[i].Get(), 11, shortCount[i], nullptr)) {
        return fail(code);
      }
    }
    if (shortCount[0] == 0 && shortCount[1] == 0) {
      pair[0] = std::move(adjusted[0]);
      pair[1] = std::move(adjusted[1]);
      return 0L;
    }

    // Their approximations.
    tbx::TbmAutoNwCurvPtr approximated[2], readjusted[2];
    for (int i = 0; i < 2; ++i) {
      if (const long code = mcApNb36(tolerances, adjusted[i].Get(), approximated[i].Out())) {
        kLog.Push(kFunction, code, "mcApNb36");
        return fail(20);
      }
    }
    if (const long code = ZarGeomUtil::Adjust2Curve(tolerances, approximated[0].Get(), approximated[1].Get(),
                                                    readjusted[0].Out(), readjusted[1].Out())) {
      kLog.Push(kFunction, code, "ZarGeomUtil::Adjust2Curve");
      return fail(30);
    }
    double longestShort = 0.0;
    for (int i = 0; i < 2; ++i) {
      if (const long code =
              st_CountShortSegments(shortTolerances, readjusted[i].Get(), 41, shortCount[i], &longestShort)) {
        return fail(code);
      }
    }
    pair[0] = std::move(readjusted[0]);
    pair[1] = std::move(readjusted[1]);
    if (shortCount[0] == 0 && shortCount[1] == 0) return 0L;
    if (longestShort <= tolerances[1]) return -1L;

    // The approximations with no span shorter than twice the longest short one.
    tbx::TbmAutoNwCurvPtr spaced[2];
    if (const long code = ZarGeomUtil::Adjust2Curve(tolerances, 2 * longestShort, -1.0, approximated[0].Get(),
                                                    approximated[1].Get(), spaced[0].Out(), spaced[1].Out())) {
      kLog.Push(kFunction, code, "ZarGeomUtil::Adjust2Curve");
      return fail(50);
    }
    for (int i = 0; i < 2; ++i) {
      if (const long code = st_CountShortSegments(shortTolerances, spaced[i].Get(), 51, shortCount[i], nullptr)) {
        return fail(code);
      }
    }
    if (shortCount[0] != 0 || shortCount[1] != 0) return -1L;
    kLog.Warning(
        Format("Short segment was resolved by skipping small knot interval 2 * (%8.3e)", longestShort).c_str());
    pair[0] = std::move(spaced[0]);
    pair[1] = std::move(spaced[1]);
    return 0L;
  });
}

}  // namespace

long st_Adjust2CurveAndRemoveShortSeg(const double* tolerances, double shortLength, const _nw_curv* first,
                                      const _nw_curv* second, _nw_curv** firstOut, _nw_curv** secondOut) {
  return kLog.Guarded(kFunction, kUnexpectedException, [&]() -> long {
    tbx::TbmAutoNwCurvPtr pair[2];
    const long result = st_Adjust2CurveAndRemoveShortSegImpl(tolerances, shortLength, first, second, pair);
    if (result > 0) {
      kLog.Push(kFunction, result, "st_Adjust2CurveAndRemoveShortSegImpl");
      return 10L;
    }
    if (result < 0) {
      // Once more from approximations of the inputs, and whatever that gives is taken.
      tbx::TbmAutoNwCurvPtr approximated[2];
      const _nw_curv* const inputs[2] = {first, second};
      for (int i = 0; i < 2; ++i) {
        if (const long code = mcApNb36(tolerances, inputs[i], approximated[i].Out())) {
          kLog.Push(kFunction, code, "mcApNb36");
          return 20L;
        }
      }
      const long again = st_Adjust2CurveAndRemoveShortSegImpl(tolerances, shortLength, approximated[0].Get(),
                                                              approximated[1].Get(), pair);
      if (again > 0) {
        kLog.Push(kFunction, again, "st_Adjust2CurveAndRemoveShortSegImpl");
        return 21L;
      }
      if (again < 0) kLog.Warning("Small segments are remaining in adjusted curves.");
    }
    // A null output lets its curve go.
    if (firstOut != nullptr) *firstOut = pair[0].Detach();
    if (secondOut != nullptr) *secondOut = pair[1].Detach();
    return 0L;
  });
}

}  // namespace mhns::filling
