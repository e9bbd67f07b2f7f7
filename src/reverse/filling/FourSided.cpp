// The four-sided filling surface, and the pull of a filling's inside onto a reference surface.

#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhImplicitSurface.h"
#include "mh_util/MhReport.h"
#include "nurbs/Nurbs.h"
#include "reverse/MhFillingSurfaceCreator.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/filling/FillingSteps.h"
#include "reverse/filling/ScanSurface.h"
#include "reverse/kernel_helpers/NurbsHelpers.h"
#include "reverse/kernel_helpers/RowInterpolation.h"

namespace mhns::filling {
namespace {

constexpr LogSource kLog("reverse/MhFillingSurfaceCreator");

/// Where the reference follows the scan, a direction of fewer spans has each of them split evenly until it has as
/// many. The inside of a filling is pulled onto its reference at the inner breakpoints only: a patch over 40 degrees of
/// a sphere whose sides are single spans got one, its middle, and came out with radii up to 9 % off inside; with a
/// dozen spans they keep within 0.3 %. An interpolant fitted to a few points bulges between them, and the finer pull
/// only follows its bulges (a side of a box made of quad cells strayed 0.74 from its scan where 0.3 at most), so there
/// a single span is only split at its middle.
constexpr int kLeastProjectedSpans = 12;
constexpr int kLeastSpansOtherwise = 2;

/// A bicubic copy of the surface with at least `leastSpans` spans in both directions, made only where a direction has
/// fewer.
long st_InsertKnotTo1PatchSurf(const double* tolerances, const _nf_surf* surface, int leastSpans, bool& inserted,
                               tbx::TbmAutoNfSurfPtr& refined) {
  inserted = false;
  int orderU = 0, orderV = 0, countU = 0, countV = 0;
  if (const long code = nfGetInt(surface, &orderU, &orderV, &countU, &countV)) {
    kLog.FailedWith(code, "nfGetInt");
    return 1;
  }
  if (orderU != 4 || orderV != 4) {
    kLog.Failed("degree != 3 : not supported");
    return -1;
  }
  // A bicubic surface of simple inner knots has three control points fewer than spans.
  constexpr int kCubicExtra = 3;
  if (countU - kCubicExtra >= leastSpans && countV - kCubicExtra >= leastSpans) return 0;
  tbx::TbmAutoNfSurfPtr copy;
  if (const long code = nfCpyNbf(surface, copy.Out())) {
    kLog.FailedWith(code, "nfCpyNbf");
    return 2;
  }
  for (const int direction : {1, 2}) {
    int knotCounts[2] = {0, 0};
    if (const long code = nfGetInt(copy.Get(), nullptr, nullptr, nullptr, nullptr, &knotCounts[0], &knotCounts[1])) {
      kLog.FailedWith(code, "nfGetInt");
      return 1;
    }
    std::vector<double> knots(knotCounts[direction - 1]);
    if (const long code = nfGetDbl(copy.Get(), nullptr, direction == 1 ? knots.data() : nullptr,
                                   direction == 2 ? knots.data() : nullptr)) {
      kLog.FailedWith(code, "nfGetDbl");
      return 1;
    }
    std::vector<double> breaks;
    for (std::size_t k = 3; k + 3 < knots.size(); ++k) {
      if (breaks.empty() || knots[k] > breaks.back()) breaks.push_back(knots[k]);
    }
    const int spans = static_cast<int>(breaks.size()) - 1;
    if (spans <= 0 || spans >= leastSpans) continue;
    const int pieces = (leastSpans + spans - 1) / spans;
    for (int span = 0; span < spans; ++span) {
      for (int piece = 1; piece < pieces; ++piece) {
        const double knot = breaks[span] + (breaks[span + 1] - breaks[span]) * piece / pieces;
        int multiplicity = 0;
        if (const long code = nfInsNt(tolerances, direction, knot, &multiplicity, copy.Get())) {
          kLog.FailedWith(code, "nfInsNt");
          return direction == 1 ? 3 : 4;
        }
        inserted = true;
      }
    }
  }
  if (inserted) refined = std::move(copy);
  return 0;
}

/// The control points of the cubic through `points` at `parameters`, with Bessel ends; `failure` is the code of the
/// tangents, the next two those of the curve and of reading it.
long st_InterpolateRow(const double* tolerances, const std::vector<Vec3>& points, const double* parameters,
                       long failure, std::vector<Vec3>& controlPoints) {
  const long code = InterpolateRow(kLog, tolerances, points, parameters, controlPoints);
  return code ? failure + code - kRowTangents : 0;
}

/// The four sides oriented as the surface runs, each cubic, and opposite sides made compatible.
long st_CalcSurfaceFrom4Crv(const double* tolerances, _nw_curv* const curves[4], const GR_DIR directions[4],
                            _nf_surf** filled) {
  constexpr const char* kFunction = "st_CalcSurfaceFrom4Crv";
  return kLog.Guarded(kFunction, kUnexpectedException, [&]() -> long {
    double segmentTolerance = 0.01;
    if (const long code = yx_GetModelTolerance(yx_GetModel(), 0, &segmentTolerance)) {
      kLog.Push(kFunction, code, "yx_GetModelTolerance");
      return 1L;
    }
    // Sides 0 and 1 run with the loop, 2 and 3 against it, so that opposite sides run the same way.
    tbx::TbmAutoNwCurvPtr sides[4];
    for (int i = 0; i < 4; ++i) {
      const bool reversed = (i < 2) != (directions[i] == YX_DIR_FORWARD);
      if (const long code = st_OrientedCubicCopy(tolerances, curves[i], reversed, sides[i].Out(), &kLog)) return code;
      tbx::TbmAutoNwCurvPtr approximation;
      if (const long code =
              st_ApxNbcWithShortSegment(tolerances, segmentTolerance, sides[i].Get(), approximation.Out())) {
        kLog.Clear(MH_LOG_WARNING, kFunction, code, "st_ApxNbcWithShortSegment");
      } else if (approximation) {
        sides[i] = std::move(approximation);
      }
    }
    tbx::TbmAutoNwCurvPtr adjusted[4];
    if (const long code = ZarGeomUtil::Adjust2Curve(tolerances, sides[0].Get(), sides[2].Get(), adjusted[0].Out(),
                                                    adjusted[2].Out())) {
      kLog.FailedWith(code, "ZarGeomUtil::Adjust2Curve");
      return 11L;
    }
    if (const long code = ZarGeomUtil::Adjust2Curve(tolerances, sides[1].Get(), sides[3].Get(), adjusted[1].Out(),
                                                    adjusted[3].Out())) {
      kLog.FailedWith(code, "ZarGeomUtil::Adjust2Curve");
      return 12L;
    }
    if (const long code = sfFillSrf4(tolerances, adjusted[0].Get(), adjusted[2].Get(), adjusted[3].Get(),
                                     adjusted[1].Get(), filled)) {
      kLog.FailedWith(code, "sfFillSrf4");
      return 20L;
    }
    return 0L;
  });
}

}  // namespace

long st_ProjectInnerToRefSrf(const double* tolerances, const _nf_surf* surface, const MhImplicitSurface* reference,
                             _nf_surf** projected) {
  int rationalU = 0, rationalV = 0;
  if (const long code = gm_CheckNbfRational(tolerances, surface, &rationalU, &rationalV)) {
    kLog.FailedWith(code, "gm_CheckNbfRational");
    return 1;
  }
  // The result has unit weights whatever the input has.
  kLog.Assert(rationalU == 0);
  kLog.Assert(rationalV == 0);

  bool inserted = false;
  tbx::TbmAutoNfSurfPtr work;
  const int leastSpans =
      dynamic_cast<const ScanFollowingSurface*>(reference) ? kLeastProjectedSpans : kLeastSpansOtherwise;
  if (const long code = st_InsertKnotTo1PatchSurf(tolerances, surface, leastSpans, inserted, work)) {
    kLog.FailedWith(code, "st_InsertKnotTo1PatchSurf");
    return 1;
  }
  if (!inserted) {
    if (const long code = nfCpyNbf(surface, work.Out())) {
      kLog.FailedWith(code, "nfCpyNbf");
      return 1;
    }
  }
  int countU = 0, countV = 0, knotCountU = 0, knotCountV = 0;
  if (const long code = nfGetInt(work.Get(), nullptr, nullptr, &countU, &countV, &knotCountU, &knotCountV)) {
    kLog.FailedWith(code, "nfGetInt");
    return 1;
  }
  std::vector<double> net(4 * static_cast<std::size_t>(countU) * countV), knotsU(knotCountU), knotsV(knotCountV);
  if (const long code = nfGetDbl(work.Get(), net.data(), knotsU.data(), knotsV.data())) {
    kLog.FailedWith(code, "nfGetDbl");
    return 2;
  }
  const auto controlPoint = [&](int i, int j) {
    const double* p = &net[4 * (static_cast<std::size_t>(i) * countV + j)];
    return Vec3{p[0], p[1], p[2]} / p[3];
  };

  // The breakpoints, the inner ones moved onto the reference.
  const int breaksU = countU - 2, breaksV = countV - 2;
  std::vector<std::vector<Vec3>> grid(breaksU, std::vector<Vec3>(breaksV));
  for (int i = 0; i < breaksU; ++i) {
    for (int j = 0; j < breaksV; ++j) {
      Vec3 point;
      if (const long code = yx_sfvect(tolerances, 0, knotsU[3 + i], knotsV[3 + j], work.Get(), point)) {
        kLog.FailedWith(code, "yx_sfvect");
        return 11;
      }
      const bool onBoundary = i == 0 || i == breaksU - 1 || j == 0 || j == breaksV - 1;
      if (!onBoundary) {
        if (const long code = reference->project(tolerances[1], tolerances[0], point, &point)) {
          kLog.FailedWith(code, "MhImplicitSurface::project");
          return 12;
        }
      }
      grid[i][j] = point;
    }
  }

  // Along u through each inner column of breakpoints; the outer columns keep the boundary's control points.
  std::vector<std::vector<Vec3>> columns(countU, std::vector<Vec3>(breaksV));
  for (int i = 0; i < countU; ++i) {
    columns[i][0] = controlPoint(i, 0);
    columns[i][breaksV - 1] = controlPoint(i, countV - 1);
  }
  for (int j = 1; j <= breaksV - 2; ++j) {
    std::vector<Vec3> points(breaksU), controls;
    for (int i = 0; i < breaksU; ++i) points[i] = grid[i][j];
    if (const long code = st_InterpolateRow(tolerances, points, &knotsU[3], 21, controls)) return code;
    for (int i = 0; i < countU; ++i) columns[i][j] = controls[i];
  }

  // Along v through each row of those; the outer rows again keep the boundary's control points.
  std::vector<double> result(net.size());
  const auto setPoint = [&](int i, int j, const Vec3& point) {
    double* p = &result[4 * (static_cast<std::size_t>(i) * countV + j)];
    p[0] = point.x, p[1] = point.y, p[2] = point.z, p[3] = 1.0;
  };
  for (int j = 0; j < countV; ++j) {
    setPoint(0, j, controlPoint(0, j));
    setPoint(countU - 1, j, controlPoint(countU - 1, j));
  }
  for (int i = 1; i <= countU - 2; ++i) {
    std::vector<Vec3> controls;
    if (const long code = st_InterpolateRow(tolerances, columns[i], &knotsV[3], 31, controls)) return code;
    for (int j = 0; j < countV; ++j) setPoint(i, j, controls[j]);
  }
  if (const long code = nfStNURB(4, 4, countU, countV, result.data(), knotsU.data(), knotsV.data(), projected)) {
    kLog.FailedWith(code, "nfStNURB");
    return 10;
  }
  return 0;
}

}  // namespace mhns::filling

using namespace mhns::filling;

long MhFillingSurfaceCreator::CalcSurface4Side(_nw_curv* const curves[4], _nw_curv* const normalCurves[4],
                                               const GR_DIR directions[4], const bool sideFlags[4],
                                               const MhImplicitSurface* reference, _nf_surf** surface) {
  constexpr const char* kFunction = "MhFillingSurfaceCreator::CalcSurface4Side";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    double tolerances[3];
    yx_GetTol(tolerances);

    tbx::TbmAutoNfSurfPtr filled;
    if (const long code = st_CalcSurfaceFrom4Crv(tolerances, curves, directions, filled.Out())) {
      kLog.Clear(mhns::MH_LOG_ERROR, kFunction, code, "st_CalcSurfaceFrom4Crv");
      return 20L;
    }

    // Each stage goes on from the best surface so far, which is what a stage that fails leaves.
    tbx::TbmAutoNfSurfPtr current = std::move(filled);
    if (reference != nullptr) {
      tbx::TbmAutoNfSurfPtr projected;
      if (const long code = st_ProjectInnerToRefSrf(tolerances, current.Get(), reference, projected.Out())) {
        kLog.FailedWith(code, "st_ProjectInnerToRefSrf");
      } else {
        bool good = true;
        if (const long check = st_ValidateFillSurface(tolerances, 4, curves, projected.Get(), reference, good)) {
          kLog.FailedWith(check, "st_ValidateFillSurface");
          return 22L;
        }
        if (good) {
          current = std::move(projected);
        } else {
          kLog.Warning("  bad 4-sided vertex-blend surface, recovering (projection)...");
        }
      }
    } else {
      kLog.Warning("  Not use pS (4side)");
    }

    for (int i = 0; i < 4; ++i) {
      if (normalCurves[i] == nullptr) {
        kLog.Warning("NCur is not set");
        *surface = current.Detach();
        return 0L;
      }
    }
    tbx::TbmAutoNwCurvPtr slots[4];
    bool slotFlags[4] = {true, true, true, true};
    if (const long code = st_PrepareNCur4Side(normalCurves, directions, sideFlags, slots, slotFlags)) {
      kLog.FailedWith(code, "st_PrepareNCur4Side");
      return 21L;
    }
    const _nw_curv* const slotCurves[4] = {slots[0].Get(), slots[1].Get(), slots[2].Get(), slots[3].Get()};
    tbx::TbmAutoNfSurfPtr refined;
    if (const long code = st_RefineSurfaceBoundaryG1(tolerances, kG1AngleDegrees, slotCurves, current.Get(), slotFlags,
                                                     refined.Out())) {
      kLog.FailedWith(code, "st_RefineSurfaceBoundaryG1");
      *surface = current.Detach();
      return 0L;
    }
    bool good = true;
    if (const long check = st_ValidateFillSurface(tolerances, 4, curves, refined.Get(), reference, good)) {
      kLog.FailedWith(check, "st_ValidateFillSurface");
      return 22L;
    }
    if (!good) {
      kLog.Warning("  bad 4-sided vertex-blend surface, recovering (g1)...");
      *surface = current.Detach();
      return 0L;
    }
    *surface = refined.Detach();
    return 0L;
  });
}
