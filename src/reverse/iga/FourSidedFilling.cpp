// The filling surface of four curves around a region.

#include "mh_util/MhReport.h"
#include "nurbs/Nurbs.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/NurbsHelpers.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaReplace4SidedFaceSurface");

/// Copies of the four curves oriented so that opposite ones run the same way, each at least cubic, and opposite ones
/// with one order and one knot vector.
long st_PrepareFourCurves(const double* tolerances, _nw_curv* const* curves, const GR_DIR* directions, _nw_curv** out0,
                          _nw_curv** out1, _nw_curv** out2, _nw_curv** out3) {
  tbx::TbmAutoNwCurvPtr copies[4];
  for (int k = 0; k < 4; ++k) {
    // Curves 0 and 1 run with the loop, 2 and 3 against it.
    const bool reversed = (k < 2) != (directions[k] == YX_DIR_FORWARD);
    if (const long code = mhns::st_OrientedCubicCopy(tolerances, curves[k], reversed, copies[k].Out())) return code;
  }
  if (ZarGeomUtil::Adjust2Curve(tolerances, copies[0].Get(), copies[2].Get(), out0, out2) != 0) return 11;
  if (ZarGeomUtil::Adjust2Curve(tolerances, copies[1].Get(), copies[3].Get(), out1, out3) != 0) return 12;
  return 0;
}

}  // namespace

long mhns::g_CreateFourSidedFillingSurface(const double* const tolerances, _nw_curv* const* curves,
                                           const GR_DIR* directions, _nf_surf** surface) {
  return kLog.Guarded("mhns::g_CreateFourSidedFillingSurface", mhns::kUnexpectedException, [&]() -> long {
    if (!curves || !directions || !surface) return 1;
    for (int k = 0; k < 4; ++k)
      if (!curves[k]) return 1;
    tbx::TbmAutoNwCurvPtr prepared[4];
    if (st_PrepareFourCurves(tolerances, curves, directions, prepared[0].Out(), prepared[1].Out(), prepared[2].Out(),
                             prepared[3].Out()) != 0)
      return 1;
    // The first pair runs along the first parameter, the second along the other one.
    tbx::TbmAutoNfSurfPtr filled;
    if (sfFillSrf4(tolerances, prepared[0].Get(), prepared[2].Get(), prepared[3].Get(), prepared[1].Get(),
                   filled.Out()) != 0 ||
        !filled)
      return 20;
    *surface = filled.Detach();
    return 0;
  });
}
