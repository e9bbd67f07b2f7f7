#include "mh_polygon/paths/CurveProjection.h"

#include <algorithm>
#include <span>

#include "kernel/Memory.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhCurveProjection.h"
#include "mh_polygon/utility/LocalQueries.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;
/// The chord height, and the turn in degrees.
constexpr double kDefaultTessellation[2] = {0.1, 10.0};
constexpr double kDefaultStep = 0.01;

/// Samples more than `step` apart, except that both ends are always among them.
std::vector<Vec3> st_Thinned(std::span<const Vec3> samples, double step) {
  std::vector<Vec3> kept = {samples.front()};
  for (const Vec3& sample : samples) {
    if (Distance(sample, kept.back()) > step) kept.push_back(sample);
  }
  if (kept.size() > 1) kept.pop_back();
  kept.push_back(samples.back());
  return kept;
}

}  // namespace

long st_JoinProjectedPoints(const double* tolerances, tbx::TbmTriangleSet& mesh, MhwPolyline points,
                            const MhwPolyline& fallback, MhwPolyline& polyline) {
  points.RemoveDuplicateElement(tolerances[0]);
  const long code = (points.size() > 1 ? points : fallback).AdjustOnPolygon(tolerances, &mesh, polyline, nullptr);
  if (code != 0) kLog.FailedWith(code, "zPolyline.AdjustOnPolygon");
  return code == 0 ? 0 : 2;
}

long st_ProjectPolylineToCurve(const MhwPolyline& polyline, const _nw_curv* curve, double* largestDistance) {
  return kLog.Guarded("st_ProjectPolylineToCurve", kUnexpectedException, [&] {
    double largest = 0.0;
    double parameter = 0.0;
    for (const MhwPolygonPoint& point : polyline) {
      double distance = 0.0;
      MH_CHECKED(nwCvPrp1, curve, point.point(), parameter, nullptr, &parameter, &distance);
      largest = std::max(largest, distance);
    }
    SetIfWanted(largestDistance, largest);
    return 0L;
  });
}

long g_ProjectCurveOnMesh(const double* tolerances, const double* tessellation, double step, _nw_curv* curve,
                          tbx::TbmTriangleSet& mesh, MhwNearestPointFinder& finder, MhwPolyline& polyline) {
  if (!tolerances) tolerances = kKernelTolerances.data();
  if (!tessellation) tessellation = kDefaultTessellation;
  if (step < 0.0) step = kDefaultStep;

  KernelArray<Vec3> samples;
  KernelArray<double> parameters;
  const long code = yx_CreateMeshForCurve(tessellation, curve, samples.countOut(), samples.out(), parameters.out());
  if (code != 0 || samples.empty()) {
    kLog.FailedWith(code, "yx_CreateMeshForCurve");
    return 1;
  }

  MhwPolyline images;
  for (const Vec3& sample : st_Thinned({samples.data(), samples.size()}, step)) {
    MhwPolygonPoint image;
    if (!finder.FindNearestPoint(step, sample, image, nullptr)) return kLog.Error("FindNearestPoint", 2);
    images.PushBack(image);
  }
  return st_JoinProjectedPoints(tolerances, mesh, images, images, polyline);
}

long g_CreatePolylineFromPassingPointOnMesh(const std::vector<_fw_vec>& points, tbx::TbmTriangleSet& mesh,
                                            MhwNearestPointFinder& finder, MhwPolyline& polyline) {
  if (points.size() < 2) return kLog.Error("nPoint < 2");
  std::vector<double> homogeneous, parameters;
  for (const auto& [x, y, z] : points) {
    homogeneous.insert(homogeneous.end(), {x, y, z, 1.0});
    parameters.push_back(static_cast<double>(parameters.size()) / static_cast<double>(points.size() - 1));
  }

  tbx::TbmAutoNwCurvPtr curve;
  if (const long code =
          gm_InterpolatePointByCubicSpline(std::ssize(points), homogeneous.data(), parameters.data(), curve.Out())) {
    kLog.FailedWith(code, "gm_InterpolatePointByCubicSpline");
    return 2;
  }
  if (const long code = g_ProjectCurveOnMesh(nullptr, nullptr, kDefaultStep, curve.Get(), mesh, finder, polyline)) {
    kLog.FailedWith(code, "g_ProjectCurveOnMesh");
    return 3;
  }
  return 0;
}

}  // namespace mhns
