// Fairing of surfaces through a grid of pass points: the points move within their limits until the surface through
// them bends least, and the surface is interpolated again after each round.
#include <vector>

#include "kernel/Memory.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"
#include "reverse/kernel_helpers/NurbsHelpers.h"
#include "vector/hx.h"

namespace {

using mhns::kGeomUtilLog;
using Grid = std::vector<std::vector<double>>;

/// A point that moves less than this counts as staying.
constexpr double kMoveThreshold = 0.001;
/// Limits below this hold a point where it is.
constexpr double kFixedLimit = 0.001;
constexpr int kMaxIterations = 1000;
constexpr int kCubicOrder = 4;
constexpr int kValuesPerPoint = 4;

long st_Fail(long result, const char* what, int line = __builtin_LINE()) {
  return kGeomUtilLog.Error(what, result, line);
}

Vec3 st_PointOf(const Grid& grid, std::size_t i, std::size_t j) {
  const double* p = &grid[j][kValuesPerPoint * i];
  return {p[0], p[1], p[2]};
}

void st_SetPoint(Grid& grid, std::size_t i, std::size_t j, const Vec3& point) {
  double* p = &grid[j][kValuesPerPoint * i];
  p[0] = point.x, p[1] = point.y, p[2] = point.z;
}

/// Fairs one line of the grid as a curve through its points, which keeps its two ends.
/// @return 0; 1 when the curve cannot be made, 2 when it cannot be faired.
long st_FairLine(const double* tolerances, std::vector<double>& points, const std::vector<double>& parameters,
                 const std::vector<double>& limits) {
  tbx::TbmAutoNwCurvPtr curve;
  if (gm_InterpolatePointByCubicSpline(static_cast<long>(parameters.size()), points.data(), parameters.data(),
                                       curve.Out()) != 0) {
    return st_Fail(1, "gm_InterpolatePointByCubicSpline");
  }
  std::vector<double> faired;
  tbx::TbmAutoNwCurvPtr fairedCurve;
  if (ZarGeomUtil::FairingCurve(tolerances, curve.Get(), points, parameters, limits, faired, fairedCurve.Out()) != 0) {
    return st_Fail(2, "ZarGeomUtil::FairingCurve");
  }
  points = faired;
  return 0;
}

/// Fairs the first and last rows, then the first and last columns, of the grid; the inside stays.
long st_FairingSurfaceBoundary(const double* tolerances, const Grid& grid, const std::vector<double>& parametersU,
                               const std::vector<double>& parametersV, const Grid& offsets, Grid& faired) {
  faired = grid;
  const std::size_t nU = parametersU.size(), nV = parametersV.size();
  long base = 0;
  for (const std::size_t j : {std::size_t{0}, nV - 1}) {
    if (const long code = st_FairLine(tolerances, faired[j], parametersU, offsets[j])) return base + code;
    base += 2;
  }
  // The columns take the faired ends of the rows, and keep them.
  for (const std::size_t i : {std::size_t{0}, nU - 1}) {
    std::vector<double> column, limits;
    for (std::size_t j = 0; j < nV; ++j) {
      // Through data(): the last column ends at the end of the row, whose index operator would refuse.
      const double* point = faired[j].data() + kValuesPerPoint * i;
      column.insert(column.end(), point, point + kValuesPerPoint);
      limits.push_back(offsets[j][i]);
    }
    if (const long code = st_FairLine(tolerances, column, parametersV, limits)) return base + code;
    for (std::size_t j = 0; j < nV; ++j) {
      std::copy_n(column.data() + kValuesPerPoint * j, kValuesPerPoint, faired[j].data() + kValuesPerPoint * i);
    }
    base += 2;
  }
  return 0;
}

/// The cubic surface through the rows of points.
long st_Interpolate(const Grid& points, const std::vector<double>& parametersU, const std::vector<double>& parametersV,
                    tbx::TbmAutoNfSurfPtr& surface) {
  int count = 0;
  tbx::TbmAutoNwCurvArray rows(&count);
  rows.Alloc(static_cast<int>(points.size()));
  for (std::size_t j = 0; j < points.size(); ++j) {
    if (gm_InterpolatePointByCubicSpline(static_cast<long>(parametersU.size()), points[j].data(), parametersU.data(),
                                         &rows[j]) != 0) {
      return st_Fail(6, "gm_InterpolatePointByCubicSpline");
    }
  }
  if (gm_InterpolateCurvesByCubicSpline(static_cast<long>(parametersV.size()), rows.Get(), parametersV.data(),
                                        surface.Out()) != 0) {
    return st_Fail(7, "gm_InterpolateCurvesByCubicSpline");
  }
  return 0;
}

/// Moves the inner points until none moves any more, each round from the points and surface of the round before.
long st_FairingSurfaceInner(const double* tolerances, const _nf_surf* surface, const Grid& grid,
                            const std::vector<double>& parametersU, const std::vector<double>& parametersV,
                            const Grid& offsets, long nFixBoundary, bool bMaintainBoundary, _nf_surf** faired) {
  if (!faired) return st_Fail(1, "null input");
  tbx::TbmAutoNfSurfPtr working;
  if (nfCpyNbf(surface, working.Out()) != 0) return st_Fail(2, "nfCpyNbf");
  Grid points = grid;
  if (nFixBoundary < 0 || nFixBoundary > 2) return st_Fail(20, "nFixBoundary is out of range");

  const std::size_t nU = parametersU.size(), nV = parametersV.size();
  const std::size_t fixed = static_cast<std::size_t>(nFixBoundary);
  std::vector<std::vector<Vec3>> du(nV, std::vector<Vec3>(nU)), dv = du;
  int iteration = 0;
  if (yc_PrepareNbfPolynomial(working.Get()) != 0) return st_Fail(3, "yc_PrepareNbfPolynomial");
  for (;;) {
    for (std::size_t j = 0; j < nV; ++j) {
      for (std::size_t i = 0; i < nU; ++i) {
        Vec3 point;
        if (nfGtPtVc(tolerances, 3, parametersU[i], parametersV[j], working.Get(), point, du[j][i], dv[j][i]) != 0) {
          return st_Fail(4, "nfGtPtVc");
        }
      }
    }

    Grid next = points;
    bool moved = false;
    for (std::size_t i = fixed; i + fixed < nU; ++i) {
      for (std::size_t j = fixed; j + fixed < nV; ++j) {
        const double limit = offsets[j][i];
        if (limit < kFixedLimit) continue;
        // Neighbours beyond the grid only occur without fixed lines, and then the faired position is refused.
        const auto derivative = [&](const std::vector<std::vector<Vec3>>& field, std::size_t a, std::size_t b) {
          return a < nU && b < nV ? field[b][a] : Vec3{};
        };
        const Vec3 around[6] = {derivative(du, i - 1, j), du[j][i], derivative(du, i + 1, j),
                                derivative(dv, i, j - 1), dv[j][i], derivative(dv, i, j + 1)};
        double derivatives[18];
        for (int k = 0; k < 6; ++k) around[k].CopyTo(derivatives + 3 * k);
        Vec3 fairedPoint;
        if (mhns::st_CalcFairedPointOnSurface(tolerances, points, parametersU, parametersV, i, j, derivatives,
                                              fairedPoint.data()) != 0) {
          return st_Fail(5, "st_CalcFairedPointOnSurface");
        }
        const Vec3 given = st_PointOf(grid, i, j);
        if (Distance(fairedPoint, given) > limit) {
          Vec3 unit;
          hxVecNrm(tolerances[1], fairedPoint - given, unit);
          fairedPoint = given + limit * unit;
        }
        if (Distance(fairedPoint, st_PointOf(points, i, j)) > kMoveThreshold) {
          moved = true;
          st_SetPoint(next, i, j, fairedPoint);
        }
      }
    }
    points = std::move(next);
    if (!moved) {
      *faired = working.Detach();
      return 0;
    }

    tbx::TbmAutoNfSurfPtr rebuilt;
    if (const long code = st_Interpolate(points, parametersU, parametersV, rebuilt)) return code;
    if (nFixBoundary > 0 && bMaintainBoundary && mhns::st_MaintainBoundaryCpt(surface, rebuilt.Get()) != 0) {
      return st_Fail(8, "st_MaintainBoundaryCpt");
    }
    working = std::move(rebuilt);
    if (iteration > kMaxIterations) {
      kGeomUtilLog.Failed("Max Iteration at FairingSurface");
      *faired = working.Detach();
      return 0;
    }
    ++iteration;
    if (yc_PrepareNbfPolynomial(working.Get()) != 0) return st_Fail(3, "yc_PrepareNbfPolynomial");
  }
}

long st_FairingSurface(const double* tolerances, const _nf_surf* surface, const Grid& grid,
                       const std::vector<double>& parametersU, const std::vector<double>& parametersV,
                       const Grid& offsets, long nFixBoundary, bool bMaintainBoundary, _nf_surf** faired) {
  return kGeomUtilLog.Guarded("st_FairingSurface", 99L, [&]() -> long {
    if (!faired) return st_Fail(1, "null input");
    if (grid.empty() || grid.front().empty()) return st_Fail(2, "invalid input");
    if (parametersU.size() <= 2 || parametersV.size() <= 2) {
      return nfCpyNbf(surface, faired) != 0 ? st_Fail(3, "nfCpyNbf") : 0;
    }

    tbx::TbmAutoNfSurfPtr result;
    if (nFixBoundary > 0) {
      if (st_FairingSurfaceInner(tolerances, surface, grid, parametersU, parametersV, offsets, nFixBoundary,
                                 bMaintainBoundary, result.Out()) != 0) {
        return st_Fail(4, "st_FairingSurfaceInner");
      }
    } else {
      Grid boundaryFaired;
      if (st_FairingSurfaceBoundary(tolerances, grid, parametersU, parametersV, offsets, boundaryFaired) != 0) {
        return st_Fail(5, "st_FairingSurfaceBoundary");
      }
      if (st_FairingSurfaceInner(tolerances, surface, boundaryFaired, parametersU, parametersV, offsets, 1, false,
                                 result.Out()) != 0) {
        return st_Fail(6, "st_FairingSurfaceInner");
      }
    }
    if (!result && nfCpyNbf(surface, result.Out()) != 0) return st_Fail(3, "nfCpyNbf");
    *faired = result.Detach();
    return 0;
  });
}

}  // namespace

long ZarGeomUtil::FairingSurface(const double* tolerances, const _nf_surf* surface,
                                 const std::vector<std::vector<double>>& points, const std::vector<double>& parametersU,
                                 const std::vector<double>& parametersV,
                                 const std::vector<std::vector<double>>& offsets, _nf_surf** faired) {
  return st_FairingSurface(tolerances, surface, points, parametersU, parametersV, offsets, 0, false, faired);
}

long ZarGeomUtil::FairingCubicSplineSurface(const double* tolerances, double dOffset, const _nf_surf* surface,
                                            long nFixBoundary, _nf_surf** faired) {
  return kGeomUtilLog.Guarded("FairingCubicSplineSurface", 99L, [&]() -> long {
    if (!faired) return st_Fail(1, "null input");
    int orderU = 0, orderV = 0, countU = 0, countV = 0;
    if (nfGetInt(surface, &orderU, &orderV, &countU, &countV, nullptr, nullptr) != 0) return st_Fail(2, "nfGetInt");
    if (orderU != kCubicOrder || orderV != kCubicOrder) return st_Fail(3, "order != 4");

    KernelArray<double> knotsU, knotsV;
    if (gm_GetNbfKnots(tolerances[1], surface, 0, knotsU.countOut(), knotsU.out()) != 0) {
      return st_Fail(4, "gm_GetNbfKnots");
    }
    if (static_cast<long>(knotsU.size()) + 2 != countU) return st_Fail(5, "nPntU + 2 != nCntrlU");
    if (gm_GetNbfKnots(tolerances[1], surface, 1, knotsV.countOut(), knotsV.out()) != 0) {
      return st_Fail(6, "gm_GetNbfKnots");
    }
    if (static_cast<long>(knotsV.size()) + 2 != countV) return st_Fail(7, "nPntV + 2 != nCntrlV");

    const std::vector<double> parametersU(knotsU.begin(), knotsU.end());
    const std::vector<double> parametersV(knotsV.begin(), knotsV.end());
    Grid grid(parametersV.size()), offsets(parametersV.size(), std::vector<double>(parametersU.size(), dOffset));
    for (std::size_t j = 0; j < parametersV.size(); ++j) {
      for (const double u : parametersU) {
        Vec3 point;
        if (const long code = nfGtPtVc(tolerances, 0, u, parametersV[j], surface, point)) {
          return mhns::FailedAs(20, code, "nfGtPtVc");
        }
        grid[j].insert(grid[j].end(), {point.x, point.y, point.z, 1.0});
      }
    }

    tbx::TbmAutoNfSurfPtr result;
    if (st_FairingSurface(tolerances, surface, grid, parametersU, parametersV, offsets, nFixBoundary, true,
                          result.Out()) != 0) {
      return st_Fail(50, "st_FairingSurface");
    }
    if (!result && nfCpyNbf(surface, result.Out()) != 0) return st_Fail(50, "nfCpyNbf");
    *faired = result.Detach();
    return 0;
  });
}
