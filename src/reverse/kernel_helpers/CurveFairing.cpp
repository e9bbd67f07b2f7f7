// Fairing of curves: points on a curve move towards what their neighbours and the tangents predict, within limits.

#include <vector>

#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"
#include "vector/hx.h"

namespace {

const mhns::LogSource& kLog = mhns::kGeomUtilLog;

/// A point that moves less than this in a pass counts as settled; an absolute length in model units.
constexpr double kSettledMove = 0.001;
constexpr int kMaxInterpolations = 1000;
constexpr std::size_t kStride = 4;  // x, y, z and a weight of 1

Vec3 st_PointOf(const std::vector<double>& points, std::size_t i) { return Vec3::From(&points[kStride * i]); }

/// Where point i goes: the blend of the predictions from both neighbours along the mean tangents, the nearer
/// neighbour counting more. @param derivatives at points i - 1, i and i + 1.
long st_CalcFairedPointOnCurve(const double* tolerances, const std::vector<double>& points,
                               const std::vector<double>& parameters, std::size_t i, const Vec3 derivatives[3],
                               Vec3& faired) {
  if (i == 0 || i + 1 >= parameters.size()) return kLog.Error("invalid input", 1);
  const double before = parameters[i] - parameters[i - 1];
  const double after = parameters[i + 1] - parameters[i];
  if (before < tolerances[1] && after < tolerances[1]) return kLog.Error("invalid input", 2);
  const Vec3 fromLeft = st_PointOf(points, i - 1) + before * (derivatives[0] + derivatives[1]) / 2;
  const Vec3 fromRight = st_PointOf(points, i + 1) - after * (derivatives[1] + derivatives[2]) / 2;
  const double cubeBefore = before * before * before, cubeAfter = after * after * after;
  faired = (cubeAfter * fromLeft + cubeBefore * fromRight) / (cubeBefore + cubeAfter);
  return 0;
}

/// The parameters, points and limits of the control points of a curve, each at its Greville abscissa.
/// @return 0; 2, 3 or 4 when the count, an abscissa or a point cannot be had.
long st_SampleAtControlPoints(const double* tolerances, const _nw_curv* curve, double limit,
                              std::vector<double>& parameters, std::vector<double>& points,
                              std::vector<double>& limits) {
  int order = 0, count = 0;
  if (nwGetInt(curve, &order, &count) != 0) return kLog.Error("nwGetInt", 2);
  for (int j = 0; j < count; ++j) {
    double t = 0.0;
    if (nwGetGreville(curve, j, &t) != 0) return kLog.Error("nwGetGreville", 3);
    Vec3 point{};
    if (nwGtPtVc(tolerances, 0, t, curve, point) != 0) return kLog.Error("nwGtPtVc", 4);
    parameters.push_back(t);
    points.insert(points.end(), {point.x, point.y, point.z, 1.0});
    limits.push_back(limit);
  }
  return 0;
}

}  // namespace

long ZarGeomUtil::FairingCurve(const double* tolerances, const _nw_curv* curve, const std::vector<double>& points,
                               const std::vector<double>& parameters, const std::vector<double>& limits,
                               std::vector<double>& fairedPoints, _nw_curv** faired) {
  return kLog.Guarded("FairingCurve", mhns::kUnexpectedException, [&] {
    if (!faired) return kLog.Error("null input", 1);
    tbx::TbmAutoNwCurvPtr working;
    if (nwCpyNbs(curve, working.Out()) != 0) return kLog.Error("nwCpyNbs", 2);
    const std::size_t count = parameters.size();
    std::vector<double> current = points;
    std::vector<Vec3> derivatives(count);

    for (int interpolations = 0;; ++interpolations) {
      if (yc_PrepareNbcPolynomial(working.Get()) != 0) return kLog.Error("yc_PrepareNbcPolynomial", 3);
      for (std::size_t i = 0; i < count; ++i) {
        if (yx_gtptvc(tolerances, 1, parameters[i], working.Get(), nullptr, derivatives[i]) != 0) {
          return kLog.Error("yx_gtptvc", 4);
        }
      }

      // Every point of a pass moves from where the last pass left its neighbours.
      std::vector<double> next = current;
      bool changed = false;
      for (std::size_t i = 1; i + 1 < count; ++i) {
        Vec3 target{};
        if (st_CalcFairedPointOnCurve(tolerances, current, parameters, i, &derivatives[i - 1], target) != 0) {
          return kLog.Error("st_CalcFairedPointOnCurve", 5);
        }
        const Vec3 start = st_PointOf(points, i);
        if (Distance(target, start) > limits[i]) {
          Vec3 direction{};
          hxVecNrm(tolerances[1], target - start, direction);
          target = start + limits[i] * direction;
        }
        if (Distance(st_PointOf(current, i), target) > kSettledMove) {
          changed = true;
          target.CopyTo(&next[kStride * i]);
        }
      }
      current = std::move(next);
      if (!changed) break;

      if (gm_InterpolatePointByCubicSpline(static_cast<long>(count), current.data(), parameters.data(),
                                           working.Out()) != 0) {
        return kLog.Error("gm_InterpolatePointByCubicSpline", 6);
      }
      if (interpolations > kMaxInterpolations) {
        kLog.Failed("Max Iteration at FairingCurve");
        break;
      }
    }
    fairedPoints = std::move(current);
    *faired = working.Detach();
    return 0L;
  });
}

long ZarGeomUtil::FairingCurve2(const double* tolerances, const _nw_curv* curve, double limit, _nw_curv** faired) {
  return kLog.Guarded("FairingCurve2", mhns::kUnexpectedException, [&] {
    if (!faired) return kLog.Error("null input", 1);
    std::vector<double> parameters, points, limits;
    if (const long code = st_SampleAtControlPoints(tolerances, curve, limit, parameters, points, limits)) return code;
    std::vector<double> fairedPoints;
    tbx::TbmAutoNwCurvPtr result;
    if (FairingCurve(tolerances, curve, points, parameters, limits, fairedPoints, result.Out()) != 0) {
      return kLog.Error("ZarGeomUtil::FairingCurve", 5);
    }
    if (!result) MH_CHECKED(nwCpyNbs, curve, result.Out());
    *faired = result.Detach();
    return 0L;
  });
}

long ZarGeomUtil::FairingCurve3(const double* tolerances, const _nw_curv* curve, double limit, _nw_curv** faired) {
  return kLog.Guarded("FairingCurve3", mhns::kUnexpectedException, [&] {
    double length = 0.0;
    nwLenNbs(tolerances, 0.0, 1.0, curve, &length);
    if (length < tolerances[0]) {
      kLog.Info("length 0");
      return 0L;
    }
    Vec3 ends[2], tangents[2];
    if (gm_GetNbcTerminals(tolerances, curve, 1, ends[0], ends[1], tangents[0], tangents[1]) != 0) {
      return kLog.Error("gm_GetNbcTerminals", 2);
    }
    std::vector<double> parameters, homogeneous, limits;
    if (const long code = st_SampleAtControlPoints(tolerances, curve, limit, parameters, homogeneous, limits)) {
      return code;
    }
    std::vector<Vec3> samples;
    for (std::size_t i = 0; i < parameters.size(); ++i) samples.push_back(st_PointOf(homogeneous, i));

    const double approximation[3] = {tolerances[0], tolerances[1], limit};
    tbx::TbmAutoNwCurvPtr approximated;
    if (gm_ApproximatePointsByCubicSplineCurve(approximation, static_cast<long>(samples.size()), samples.data(),
                                               approximated.Out()) != 0) {
      return kLog.Error("gm_ApproximatePointsByCubicSplineCurve", 5);
    }
    tbx::TbmAutoNwCurvPtr smoothed;
    if (FairingCurve2(tolerances, approximated.Get(), limit, smoothed.Out()) != 0) {
      return kLog.Error("ZarGeomUtil::FairingCurve2", 6);
    }

    // The ends of the input come back, unless that bends the faired curve farther than the limit.
    tbx::TbmAutoNwCurvPtr withEnds;
    MH_CHECKED(nwCpyNbs, smoothed.Get(), withEnds.Out());
    for (long terminal = 0; terminal < 2; ++terminal) {
      tbx::TbmAutoNwCurvPtr adjusted;
      if (const long code =
              MaintainNbcTerminalContinuity(tolerances, withEnds.Get(), terminal, 1, ends[terminal].data(),
                                            tangents[terminal].data(), nullptr, 0.0, adjusted.Out(), nullptr)) {
        kLog.FailedWith(code, "ZarGeomUtil::MaintainNbcTerminalContinuity");
        return 2L;
      }
      if (adjusted) withEnds = std::move(adjusted);
    }
    double nearest = 0.0, farthest = 0.0;
    if (const long code =
            gm_CalcMinMaxDistFromCurveToCurve(tolerances, withEnds.Get(), smoothed.Get(), 0, &nearest, &farthest)) {
      kLog.FailedWith(code, "gm_CalcMinMaxDistFromCurveToCurve");
      return 2L;
    }
    tbx::TbmAutoNwCurvPtr& result = farthest <= limit ? withEnds : smoothed;
    if (!result) MH_CHECKED(nwCpyNbs, curve, result.Out());
    *faired = result.Detach();
    return 0L;
  });
}
