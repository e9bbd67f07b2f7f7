// The base surface of a region from its completed lattice: cubic rows through the lattice, a surface through the rows,
// a fit of that surface to the region's vertices, the checks of its shape, and the gaps it leaves.

#include <cmath>
#include <sstream>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/FitCalls.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/cross_field/CrossFieldStages.h"
#include "vector/Angle.h"

namespace mhns::cross_field {
namespace {

constexpr LogSource kLog("reverse/RvCreateSurfaceByCrossField");
constexpr const char* kOuterName = "st_CreateOuterLattice";
/// The dump counter of the debug files, which nothing advances.
constexpr long kDumpCounter = 0;
constexpr double kNoisyTurnDegrees = 60.0;
constexpr double kLargestBendDegrees = 170.0;
constexpr double kSelfIntersectionTolerance = 0.01;

/// Parameters of the surface from lattice units, divided by one column and row fewer than the surface has: these are
/// guesses, which the fit and the projections mend.
Vec2 st_Guess(const std::vector<double>& scaled, const int rectangle[4]) {
  const int nu = rectangle[1] - rectangle[0], nv = rectangle[3] - rectangle[2];
  return {(scaled[0] - rectangle[0]) / std::max(nu - 1, 1), (scaled[1] - rectangle[2]) / std::max(nv - 1, 1)};
}

long st_FitSurfaceToCurvesAndPoints(const double* tolerances, double halfTolerance, tbx::TbmTriangleSet* mesh,
                                    const int rectangle[4], const VertexParams& scaled,
                                    const std::set<int>& noiseVertices, const _nf_surf* surface, _nf_surf** fitted) {
  std::vector<Vec3> points;
  std::vector<double> guesses;
  for (const auto& [vertex, values] : scaled) {
    const MhwVertexP handle(mesh, vertex);
    if (!handle.IsValid() || noiseVertices.contains(vertex)) continue;
    points.push_back(handle.point());
    const Vec2 guess = st_Guess(values, rectangle);
    guesses.insert(guesses.end(), {guess.x, guess.y});
  }
  if (points.empty()) {
    nfCpyNbf(surface, fitted);
    return 0;
  }

  kLog.Info("gm_FitSurfaceToCurvesAndPointsWithRespectiveTol in RvCreateSurfaceByCrossField Start");
  tbx::TbmAutoNfSurfPtr result, second;
  double gapBefore = 0.0, gapAfter = 0.0, secondGap = 0.0;
  const long status = gm_FitSurfaceToCurvesAndPointsWithRespectiveTol(
      tolerances, halfTolerance, 2.0 * halfTolerance, halfTolerance, surface, 0, nullptr, nullptr, std::ssize(points),
      points.data(), points.data(), guesses.data(), 1.0, 1, 0, 1, 2, result.Out(), second.Out(), &gapBefore, &gapAfter,
      &secondGap, 2, 0, 0, 0, 0);
  kLog.Info("gm_FitSurfaceToCurvesAndPointsWithRespectiveTol in RvCreateSurfaceByCrossField End");
  if (status == 0) {
    *fitted = result.Detach();
    return 0;
  }
  if (status != -1) kLog.FailedWith(status, "gm_FitSurfaceToCurvesAndPointsWithRespectiveTol");
  if ((status == -2 || status == -100) && result) {
    *fitted = result.Detach();
    return 0;
  }
  nfCpyNbf(surface, fitted);
  return 0;
}

/// The angles of the control net at (i, j) between the legs to its neighbours, along u and along v, in degrees.
long st_GetBendAngle(const double* tolerances, const _nf_surf* surface, int i, int j, double* angleU, double* angleV) {
  constexpr const char* kName = "st_GetBendAngle";
  int countU = 0, countV = 0;
  if (const long code = nfGetInt(surface, nullptr, nullptr, &countU, &countV)) {
    kLog.Clear(MH_LOG_ERROR, kName, code, "nfGetInt");
    return 1;
  }
  const auto read = [&](int a, int b, Vec3& point, long failure) -> long {
    if (const long code = yc_GetNbfCptOrd(tolerances[YX_TOL_ZERO], surface, a, b, point)) {
      kLog.Clear(MH_LOG_ERROR, kName, code, "yc_GetNbfCptOrd");
      return failure;
    }
    return 0;
  };
  if (!(1 <= i && i < countU - 1)) return kLog.Clear(MH_LOG_ERROR, kName, 10, "Out of range (u)");
  Vec3 before{}, at{}, after{};
  if (const long code = read(i - 1, j, before, 2); code != 0) return code;
  if (const long code = read(i, j, at, 3); code != 0) return code;
  if (const long code = read(i + 1, j, after, 4); code != 0) return code;
  *angleU = hxVecAng(tolerances[YX_TOL_ZERO], before - at, after - at) * 180.0 / std::numbers::pi;
  if (!(1 <= j && j < countV - 1)) return kLog.Clear(MH_LOG_ERROR, kName, 20, "Out of range (v)");
  if (const long code = read(i, j - 1, before, 5); code != 0) return code;
  if (const long code = read(i, j, at, 6); code != 0) return code;
  if (const long code = read(i, j + 1, after, 7); code != 0) return code;
  *angleV = hxVecAng(tolerances[YX_TOL_ZERO], before - at, after - at) * 180.0 / std::numbers::pi;
  return 0;
}

/// The sharpest bend of the control net at an inner control point, in degrees: 0 for a straight net.
long st_CheckSurfaceDistortion(const double* tolerances, const _nf_surf* surface, double* maxBend) {
  constexpr const char* kName = "st_CheckSurfaceDistortion";
  return kLog.Guarded(kName, kUnexpectedException, [&]() -> long {
    int countU = 0, countV = 0;
    if (const long code = nfGetInt(surface, nullptr, nullptr, &countU, &countV)) {
      kLog.Clear(MH_LOG_ERROR, kName, code, "nfGetInt");
      return 1;
    }
    for (int i = 1; i <= countU - 2; ++i) {
      for (int j = 1; j <= countV - 2; ++j) {
        double angleU = 180.0, angleV = 180.0;
        if (const long code = st_GetBendAngle(tolerances, surface, i, j, &angleU, &angleV)) {
          kLog.Clear(MH_LOG_ERROR, kName, code, "st_GetBendAngle");
          return 2;
        }
        *maxBend = std::max(*maxBend, 180.0 - std::min(angleU, angleV));
      }
    }
    return 0;
  });
}

/// How far each vertex lies from the surface; a gap beyond half the mean edge length asks once for a finer lattice.
long st_EvaluateGaps(const double* tolerances, const _nf_surf* surface, double fitTolerance, double meanEdgeLength,
                     tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles, const Curvatures& curvature,
                     const std::set<int>& noiseVertices, const LatticeData& data, bool* refineLattice,
                     double& largestGap) {
  const bool writing = !DebugFileOpen::GetDebugLogDir().empty();
  std::optional<DebugFileOpen> gapFile, curvatureFile, logFile;
  if (writing) {
    gapFile.emplace("BS_Gap.txt");
    curvatureFile.emplace("CurvaturePolySurf.csv");
    logFile.emplace("BaseSurfaceGapLog.csv");
  }
  std::ostringstream gapLog;
  largestGap = -HUGE_VAL;
  long gaps = 0, bigGaps = 0;
  for (const auto& [vertex, values] : data.scaledParams) {
    const MhwVertexP handle(mesh, vertex);
    if (!handle.IsValid()) continue;
    const Vec3 point = handle.point();
    const Vec2 guess = st_Guess(values, data.rectangle);
    Vec3 foot{};
    double u = 0.0, v = 0.0, distance = 0.0;
    if (const long code = gm_SfPrp1(surface, point, guess.x, guess.y, foot, &u, &v, &distance)) {
      kLog.FailedWith(code, "gm_SfPrp1");
      return 1;
    }
    const bool isNoise = noiseVertices.contains(vertex);
    if (!isNoise) {
      if (writing) {
        double surfaceCurvature = 0.0;
        const double uv[2] = {u, v};
        gm_CalcNbfCurvature(tolerances, surface, uv, 0, nullptr, nullptr, &surfaceCurvature);
        const double meshCurvature = curvature.Get(handle).GetMaxCurvature();
        curvatureFile->Print("%lf, %lf, %lf, %lf, %lf\n", std::abs(meshCurvature), std::abs(surfaceCurvature), point.x,
                             point.y, point.z);
        if (distance > fitTolerance) gapFile->Print("%lf, %lf, %lf\n", point.x, point.y, point.z);
      }
      if (distance > 2.0 * fitTolerance) ++bigGaps;
      if (distance > fitTolerance) ++gaps;
    }
    gapLog << kDumpCounter << ", " << distance << ", " << (isNoise ? 0 : 1) << "\n";
    largestGap = std::max(largestGap, distance);
  }

  const double counted = static_cast<double>(data.scaledParams.size()) - static_cast<double>(noiseVertices.size());
  if (writing && counted > tolerances[YX_TOL_POINT]) {
    if (gaps != 0) DebugFileOpen("BS_TotalGap.csv").Print("%ld, %lf\n", kDumpCounter, gaps / counted);
    if (bigGaps != 0) DebugFileOpen("BS_BigGap.csv").Print("%ld, %lf\n", kDumpCounter, bigGaps / counted);
  }
  const auto writeLog = [&] {
    if (logFile && logFile->GetFileP() != nullptr) logFile->Print("%s", gapLog.str().c_str());
  };
  if (largestGap <= 0.5 * meanEdgeLength) {
    writeLog();
    return 0;
  }
  std::ostringstream message;
  message << "Gap Exists :" << largestGap;
  kLog.Failed(message.str().c_str());
  if (!*refineLattice) {
    constexpr std::size_t kLargeRegion = 1000;
    if (triangles.size() > kLargeRegion) writeLog();
    *refineLattice = true;
  } else {
    *refineLattice = false;
    writeLog();
  }
  return 0;
}

}  // namespace

long st_CreateOuterLattice(int regionId, double fitTolerance, double meanEdgeLength, tbx::TbmTriangleSet* mesh,
                           const std::vector<int>& triangles, const Curvatures& curvature,
                           const std::set<int>& noiseVertices, LatticeData& data, bool smooth, bool checkDistortion,
                           bool* refineLattice, _nf_surf** surface, double* maxGap) {
  return kLog.Guarded(kOuterName, kUnexpectedException, [&]() -> long {
    if (const long code = st_GrowLattice(mesh, fitTolerance, data)) return code;
    double tolerances[3] = {};
    yx_GetTol(tolerances);
    if (data.lattice.empty()) return kLog.Error("empty", 10);

    // Cubic rows through the lattice, and the surface through them.
    const int* rectangle = data.rectangle;
    const int nu = rectangle[1] - rectangle[0], nv = rectangle[3] - rectangle[2];
    int rowCount = nv + 1;
    tbx::TbmAutoNwCurvArray rows(&rowCount);
    rows.Alloc(rowCount);
    std::vector<double> rowParameters, columnParameters;
    for (int k = 0; k <= nu; ++k) columnParameters.push_back(static_cast<double>(k) / nu);
    bool reportedNoise = false;
    for (int j = rectangle[2]; j <= rectangle[3]; ++j) {
      const int row = j - rectangle[2];
      std::vector<double> points;
      std::vector<Vec3> plain;
      for (int i = rectangle[0]; i <= rectangle[1]; ++i) {
        const Vec3& point = data.lattice.at(i).at(j).m_point;
        points.insert(points.end(), {point.x, point.y, point.z, 1.0});
        plain.push_back(point);
      }
      gm_InterpolatePointByCubicSpline(nu + 1, points.data(), columnParameters.data(), &rows[row]);
      rowParameters.push_back(static_cast<double>(row) / nv);
      for (std::size_t k = 0; k + 2 < plain.size() && !reportedNoise; ++k) {
        if (hxVecAng(tolerances[YX_TOL_ZERO], plain[k + 1] - plain[k], plain[k + 2] - plain[k + 1]) *
                kDegreesPerRadian >
            kNoisyTurnDegrees) {
          kLog.Failed(Format("NOISY SURFACE   Region [%ld], patch (%d)", kDumpCounter, regionId).c_str());
          reportedNoise = true;
        }
      }
    }
    tbx::TbmAutoNfSurfPtr current;
    if (const long code =
            gm_InterpolateCurvesByCubicSpline(rowCount, rows.Get(), rowParameters.data(), current.Out())) {
      kLog.FailedWith(code, "gm_InterpolateCurvesByCubicSpline");
      return 3L;
    }

    tbx::TbmAutoNfSurfPtr fitted;
    if (st_FitSurfaceToCurvesAndPoints(tolerances, 0.5 * fitTolerance, mesh, rectangle, data.scaledParams,
                                       noiseVertices, current.Get(), fitted.Out()) != 0 ||
        !fitted) {
      kLog.Failed("gm_FitSurfaceToCurvesAndPointsWithRespectiveTol");
      return 4L;
    }
    current = std::move(fitted);

    if (checkDistortion) {
      double maxBend = 0.0;
      if (const long code = st_CheckSurfaceDistortion(tolerances, current.Get(), &maxBend)) {
        kLog.Clear(MH_LOG_WARNING, kOuterName, code, "st_CheckSurfaceDistortion");
      }
      if (maxBend > kLargestBendDegrees) {
        kLog.Clear(
            MH_LOG_ERROR, kOuterName, 0,
            Format("Bad surface : dMaxBendAngle(%f) > dLimitBendAngle(%f)", maxBend, kLargestBendDegrees).c_str());
        return 10L;
      }
    }
    if (smooth) {
      // The finder serves only the fairing.
      MhwNearestPointFinder finder;
      finder.SetTarget(mesh, std::vector<long long>(triangles.begin(), triangles.end()));
      tbx::TbmAutoNfSurfPtr smoothed;
      if (const long code = st_SmoothBaseSurface(tolerances, fitTolerance, &finder, current.Get(), smoothed.Out())) {
        kLog.FailedWith(code, "st_SmoothBaseSurface");
        return 4L;
      }
      if (smoothed) current = std::move(smoothed);
    }
    if (checkDistortion) {
      int crossings = 0;
      double where[4] = {};
      const long status =
          gm_CheckSelfIntSurf2(tolerances, kSelfIntersectionTolerance, current.Get(), &crossings, where);
      if (status != 0 || crossings != 0) {
        if (crossings != 0) {
          Vec3 point{};
          yx_sfvect(tolerances, 0, where[0], where[1], current.Get(), point);
          kLog.Failed(Format(" bad surface -----> ( %lf, %lf, %lf )", point.x, point.y, point.z).c_str());
          if (!DebugFileOpen::GetDebugLogDir().empty()) {
            DebugFileOpen("InterferedSurfacePoints.txt").Print("%lf, %lf, %lf\n", point.x, point.y, point.z);
          }
        }
        kLog.FailedWith(status, "Interfered Base Surface");
        return 11L;
      }
    }

    double largestGap = -HUGE_VAL;
    if (st_EvaluateGaps(tolerances, current.Get(), fitTolerance, meanEdgeLength, mesh, triangles, curvature,
                        noiseVertices, data, refineLattice, largestGap) != 0) {
      return 1L;
    }
    if (surface != nullptr) *surface = current.Detach();
    SetIfWanted(maxGap, largestGap);
    return 0L;
  });
}

}  // namespace mhns::cross_field
