// The cubic through a row of points.

#include "reverse/kernel_helpers/RowInterpolation.h"

#include "mh_polygon/MhSurfaceWalk.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "reverse/ZarGeomUtil.h"

long mhns::InterpolateRow(const LogSource& log, const double* tolerances, const std::vector<Vec3>& points,
                          const double* parameters, std::vector<Vec3>& controls, const Vec3* projectStart,
                          const Vec3* projectEnd) {
  const long count = static_cast<long>(points.size());
  Vec3 startTangent{}, endTangent{};
  if (const long code =
          gm_CalcBesselTangentsFromPassingPoints(count, points.data(), parameters, startTangent, endTangent)) {
    log.FailedWith(code, "gm_CalcBesselTangentsFromPassingPoints");
    return kRowTangents;
  }
  // A normal too short to give a plane leaves its tangent as it is.
  if (projectStart)
    g_ProjectVectorOnPlane(tolerances[1], startTangent.data(), projectStart->data(), startTangent.data());
  if (projectEnd) g_ProjectVectorOnPlane(tolerances[1], endTangent.data(), projectEnd->data(), endTangent.data());
  return InterpolateRowWithTangents(log, tolerances, points, parameters, startTangent, endTangent, controls);
}

long mhns::InterpolateRowWithTangents(const LogSource& log, const double* tolerances, const std::vector<Vec3>& points,
                                      const double* parameters, const Vec3& startTangent, const Vec3& endTangent,
                                      std::vector<Vec3>& controls) {
  const long count = static_cast<long>(points.size());
  tbx::TbmAutoNwCurvPtr curve;
  if (const long code =
          ZarGeomUtil::mcCrNbCv(tolerances, count, points.data(), parameters, startTangent, endTangent, curve.Out())) {
    log.FailedWith(code, "ZarGeomUtil::mcCrNbCv");
    return kRowCurve;
  }
  std::vector<double> homogeneous(4 * static_cast<std::size_t>(count + 2));
  if (const long code = nwGetDbl(curve.Get(), homogeneous.data(), nullptr)) {
    log.FailedWith(code, "nwGetDbl");
    return kRowRead;
  }
  controls.resize(count + 2);
  for (long k = 0; k < count + 2; ++k) controls[k] = Vec3::From(&homogeneous[4 * k]);
  return 0;
}

std::vector<double> mhns::UniformParameters(long n) {
  std::vector<double> parameters(n + 1);
  for (long k = 0; k <= n; ++k) parameters[k] = static_cast<double>(k) / static_cast<double>(n);
  parameters[n] = 1.0;
  return parameters;
}
