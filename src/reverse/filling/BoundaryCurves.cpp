// Copies of boundary and normal curves, oriented and prepared for the fillers.

#include <vector>

#include "mh_util/MhReport.h"
#include "nurbs/Nurbs.h"
#include "reverse/filling/FillingSteps.h"

namespace mhns::filling {
namespace {

constexpr LogSource kLog("reverse/MhFillingSurfaceCreator");

/// Slot `slot` takes side `side` of the loop, copied with or against the loop.
long st_FillSlot(const _nw_curv* const normalCurves[], const GR_DIR directions[], const bool sideFlags[], int side,
                 bool withLoop, tbx::TbmAutoNwCurvPtr& slot, bool& slotFlag, long failure) {
  const long code = withLoop ? st_CopyWithLoop(normalCurves[side], directions[side], slot.Out())
                             : st_CopyAgainstLoop(normalCurves[side], directions[side], slot.Out());
  if (code != 0) {
    kLog.FailedWith(code, "nwRevNbs/nwCpyNbs");
    return failure;
  }
  slotFlag = sideFlags[side];
  return 0;
}

}  // namespace

long st_CopyWithLoop(const _nw_curv* curve, GR_DIR direction, _nw_curv** copy) {
  return direction == YX_DIR_FORWARD ? nwCpyNbs(curve, copy) : nwRevNbs(curve, copy);
}

long st_CopyAgainstLoop(const _nw_curv* curve, GR_DIR direction, _nw_curv** copy) {
  return direction == YX_DIR_FORWARD ? nwRevNbs(curve, copy) : nwCpyNbs(curve, copy);
}

long st_ApxNbcWithShortSegment(const double* tolerances, double segmentTolerance, const _nw_curv* curve,
                               _nw_curv** approximation) {
  constexpr const char* kFunction = "st_ApxNbcWithShortSegment";
  return kLog.Guarded(kFunction, kUnexpectedException, [&]() -> long {
    if (approximation == nullptr)
      kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !ppzApxNbc != NULL");
    *approximation = nullptr;
    // Only the third entry, the length of a short span, is the caller's own.
    const double shortSpan[3] = {tolerances[0], tolerances[1], segmentTolerance};
    long shortCount = 0;
    if (const long code = mcCheckShortSegment(shortSpan, curve, &shortCount, nullptr)) {
      kLog.Push(kFunction, code, "mcCheckShortSegment");
      return 1L;
    }
    if (shortCount == 0) return 0L;
    if (const long code = mcApNb36(tolerances, curve, approximation)) {
      kLog.Push(kFunction, code, "mcApNb36");
      return 10L;
    }
    return 0L;
  });
}

long st_ApxSideCurve(const double* tolerances, double segmentTolerance, const _nw_curv* curve,
                     _nw_curv** approximation) {
  constexpr const char* kFunction = "st_ApxSideCurve";
  return kLog.Guarded(kFunction, kUnexpectedException, [&]() -> long {
    if (approximation == nullptr)
      kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !ppzNbcApx != NULL");
    *approximation = nullptr;
    int rational = 0;
    if (const long code = gm_CheckNbcRational(tolerances[1], curve, &rational)) {
      kLog.FailedWith(code, "gm_CheckNbcRational");
      return 16L;
    }
    tbx::TbmAutoNwCurvPtr result;
    if (rational != 0) {
      if (const long code = mcApNb36(tolerances, curve, result.Out())) {
        kLog.FailedWith(code, "mcApNb36");
        return 17L;
      }
    } else if (const long code = st_ApxNbcWithShortSegment(tolerances, segmentTolerance, curve, result.Out())) {
      // A side whose short spans stay is still usable as it is.
      kLog.Clear(MH_LOG_WARNING, kFunction, code, "st_ApxNbcWithShortSegment");
      result.Reset();
    }
    *approximation = result.Detach();
    return 0L;
  });
}

long st_PrepareNCur4Side(const _nw_curv* const normalCurves[4], const GR_DIR directions[4], const bool sideFlags[4],
                         tbx::TbmAutoNwCurvPtr slots[4], bool slotFlags[4]) {
  // u = 0 runs from A to D, against side 3; u = 1 from B to C, with side 1; v = 0 with side 0; v = 1 from D to C.
  if (const long code = st_FillSlot(normalCurves, directions, sideFlags, 3, false, slots[0], slotFlags[0], 1))
    return code;
  if (const long code = st_FillSlot(normalCurves, directions, sideFlags, 1, true, slots[1], slotFlags[1], 2))
    return code;
  if (const long code = st_FillSlot(normalCurves, directions, sideFlags, 0, true, slots[2], slotFlags[2], 3))
    return code;
  return st_FillSlot(normalCurves, directions, sideFlags, 2, false, slots[3], slotFlags[3], 4);
}

long st_PrepareNCur3Side(const double* tolerances, const _nw_curv* const normalCurves[3], const GR_DIR directions[3],
                         long base, const bool sideFlags[3], tbx::TbmAutoNwCurvPtr slots[4], bool slotFlags[4]) {
  const int before = static_cast<int>((base + 2) % 3), after = static_cast<int>((base + 1) % 3);
  const int baseSide = static_cast<int>(base);
  if (const long code = st_FillSlot(normalCurves, directions, sideFlags, before, false, slots[0], slotFlags[0], 1)) {
    return code;
  }
  if (const long code = st_FillSlot(normalCurves, directions, sideFlags, after, true, slots[1], slotFlags[1], 2)) {
    return code;
  }
  if (const long code = st_FillSlot(normalCurves, directions, sideFlags, baseSide, true, slots[2], slotFlags[2], 3)) {
    return code;
  }

  // The collapsed side keeps the normal of the apex, on the knots of the base; it is built as a cubic.
  constexpr long kApexFailed = 11;
  int order = 0, count = 0, knotCount = 0;
  if (nwGetInt(slots[2].Get(), &order, &count, &knotCount) != 0 || order != 4) {
    kLog.Failed("nwStNURB");
    return kApexFailed;
  }
  std::vector<double> knots(knotCount);
  if (nwGetDbl(slots[2].Get(), nullptr, knots.data()) != 0) {
    kLog.Failed("nwStNURB");
    return kApexFailed;
  }
  Vec3 apexNormal;
  if (const long code = yx_gtptvc(tolerances, 0, 1.0, slots[0].Get(), apexNormal)) {
    kLog.FailedWith(code, "yx_gtptvc");
    return kApexFailed;
  }
  std::vector<double> points;
  points.reserve(4 * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) points.insert(points.end(), {apexNormal.x, apexNormal.y, apexNormal.z, 1.0});
  if (const long code = nwStNURB(4, count, points.data(), knots.data(), slots[3].Out())) {
    kLog.FailedWith(code, "nwStNURB");
    return kApexFailed;
  }
  slotFlags[3] = true;
  return 0;
}

}  // namespace mhns::filling
