// Curves through points, curves along edge sequences, and the adjustment of their ends.

#include <vector>

#include "kernel/PlainGeometry.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhPointArrays.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"
#include "reverse/kernel_helpers/NurbsHelpers.h"

namespace {

const mhns::LogSource& kLog = mhns::kGeomUtilLog;

constexpr int kCubicOrder = 4;

/// A copy of the edge's curve that runs the way the edge is used.
long st_GetDirEdgeCurve(const ZarEdgeDir& edge, _nw_curv** curve) {
  return kLog.Guarded("st_GetDirEdgeCurve", mhns::kUnexpectedException, [&] {
    _nw_curv* geometry = nullptr;
    MH_CHECKED(yx_GetEdgeGeometryPtr, edge.GetEdge(), &geometry);
    if (edge.m_dir == YX_DIR_FORWARD) {
      MH_CHECKED(nwCpyNbs, geometry, curve);
    } else {
      MH_CHECKED(nwRevNbs, geometry, curve);
    }
    return 0L;
  });
}

/// The clamped cubic knots over [0, 1] with the inner parameters as inner knots.
std::vector<double> st_InterpolationKnots(long count, const double* parameters) {
  std::vector<double> knots(count + 6, 0.0);
  for (long k = 4; k <= count + 1; ++k) knots[k] = parameters[k - 3];
  for (long k = count + 2; k < count + 6; ++k) knots[k] = 1.0;
  return knots;
}

}  // namespace

long ZarGeomUtil::mcCrNbCv(const double* tolerances, long count, PointsIn points, const double* parameters,
                           Vec3In startTangent, Vec3In endTangent, _nw_curv** curve) {
  if (count < 2 || points.IsNull() || !parameters || !curve) return 1;
  try {
    const std::vector<double> knots = st_InterpolationKnots(count, parameters);
    std::vector<Vec3> control(count + 2);
    control[0] = points[0];
    control[1] = points[0] + startTangent / 3.0;
    control[count] = points[count - 1] - endTangent / 3.0;
    control[count + 1] = points[count - 1];

    // The inner control points make the curve pass through the inner points, at the inner knots, where just three
    // basis functions do not vanish.
    if (const long inner = count - 2; inner > 0) {
      std::vector<double> lower(inner), diagonal(inner), upper(inner);
      std::vector<Vec3> rightSides(inner);
      for (long i = 0; i < inner; ++i) {
        const double* u = knots.data() + i;
        lower[i] = (u[5] - u[4]) * (u[5] - u[4]) / ((u[5] - u[3]) * (u[5] - u[2]));
        diagonal[i] = (u[4] - u[3]) * (u[6] - u[4]) / ((u[6] - u[3]) * (u[5] - u[3])) +
                      (u[4] - u[2]) * (u[5] - u[4]) / ((u[5] - u[3]) * (u[5] - u[2]));
        upper[i] = (u[4] - u[3]) * (u[4] - u[3]) / ((u[6] - u[3]) * (u[5] - u[3]));
        rightSides[i] = points[i + 1];
      }
      // Both known ends move to the right-hand side; for three points they fall on the same row.
      rightSides.front() -= lower.front() * control[1];
      rightSides.back() -= upper.back() * control[count];
      if (const long code = gr_mcClTriD(tolerances[1], inner, lower.data(), diagonal.data(), upper.data(),
                                        rightSides.data(), control[2].data())) {
        return 10 * code + 3;
      }
    }

    std::vector<double> homogeneous;
    homogeneous.reserve(4 * control.size());
    for (const Vec3& point : control) homogeneous.insert(homogeneous.end(), {point.x, point.y, point.z, 1.0});
    if (const long code = nwStNURB(kCubicOrder, static_cast<int>(count + 2), homogeneous.data(), knots.data(), curve)) {
      return 10 * code + 4;
    }
    return 0L;
  } catch (const std::bad_alloc&) {
    return 2L;
  }
}

long ZarGeomUtil::MaintainNbcTerminalContinuity(const double* tolerances, const _nw_curv* curve, long terminal,
                                                long level, const double* point, const double* tangent,
                                                const double* normal, double curvature, _nw_curv** adjusted,
                                                double* deviations) {
  return kLog.Guarded("MaintainNbcTerminalContinuity", mhns::kUnexpectedException, [&] {
    if (deviations) std::fill(deviations, deviations + 3, 0.0);
    int controlCount = 0;
    if (const long code = yc_GetNbcNumCpt(curve, &controlCount)) {
      kLog.FailedWith(code, "yc_GetNbcNumCpt");
      return 11L;
    }
    // Each level of continuity takes one more control point at the end, which the other end must not share.
    if (controlCount < 2 * level + 2) {
      kLog.Info("iNumCpt is small");
      MH_CHECKED(nwCpyNbs, curve, adjusted);
      return 0L;
    }
    if (const long code =
            gm_MaintainNbcTerminalContinuity(tolerances, curve, static_cast<int>(terminal), static_cast<int>(level),
                                             point, tangent, normal, curvature, adjusted, deviations)) {
      kLog.InfoWith(code, "gm_MaintainNbcTerminalContinuity");
      return 21L;
    }
    return 0L;
  });
}

long mhns::st_MaintainBoundaryCpt(const _nf_surf* source, _nf_surf* target) {
  return kLog.Guarded("st_MaintainBoundaryCpt", mhns::kUnexpectedException, [&] {
    int countU[2] = {0, 0}, countV[2] = {0, 0};
    if (nfGetInt(source, nullptr, nullptr, &countU[0], &countV[0]) != 0) return kLog.Error("nfGetInt", 1);
    if (nfGetInt(target, nullptr, nullptr, &countU[1], &countV[1]) != 0) return kLog.Error("nfGetInt", 2);
    if (countU[0] != countU[1]) return kLog.Error("nCptU0 != nCptU1", 3);
    if (countV[0] != countV[1]) return kLog.Error("nCptV0 != nCptV1", 4);

    // Two rows across u, then two along it; the corners are copied twice.
    const int nu = countU[0], nv = countV[0];
    const struct {
      bool alongV;
      int fixed;
    } boundaries[] = {{true, 0}, {true, nu - 1}, {false, 0}, {false, nv - 1}};
    for (long group = 0; group < 4; ++group) {
      const auto& boundary = boundaries[group];
      for (int k = 0; k < (boundary.alongV ? nv : nu); ++k) {
        const int iu = boundary.alongV ? boundary.fixed : k;
        const int iv = boundary.alongV ? k : boundary.fixed;
        double point[4];
        if (yc_GetNbfCntrolPoint(source, iu, iv, point) != 0)
          return kLog.Error("yc_GetNbfCntrolPoint", 10 * group + 11);
        if (yc_SetNbfCntrolPoint(target, iu, iv, point) != 0)
          return kLog.Error("yc_SetNbfCntrolPoint", 10 * group + 12);
      }
    }
    return 0L;
  });
}

bool ZarGeomUtil::CreateCurveOnSurface(const double* tolerances, double deviation, int count, PointsIn points,
                                       _nw_curv** curve, int mode, double spacing) {
  const double approximation[3] = {tolerances[0], tolerances[1], deviation};
  long result = 0;
  if (mode == kSmoothPointsFirst) {
    std::vector<double> rows(3 * static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) points[i].CopyTo(&rows[3 * i]);
    std::vector<double> smoothed;
    mhns::g_SmoothPointArray(count, reinterpret_cast<const double(*)[3]>(rows.data()), true, spacing, smoothed);
    result = gm_ApproximatePointsByCubicSplineCurve(approximation, static_cast<long>(smoothed.size() / 3),
                                                    smoothed.data(), curve);
  } else if (mode == kKeepPoints) {
    result = gm_ApproximatePointsByCubicSplineCurve(approximation, count, points, curve);
  } else {
    return kLog.Assert(false);
  }
  return result == 0 || kLog.Failed("gm_ApproximatePointsByCubicSplineCurve");
}

long ZarGeomUtil::ExtractCurveForEdgeSequence(const double* tolerances, const ZarEdgeSequence& edges,
                                              _nw_curv** curve) {
  return kLog.Guarded("st_ExtractBoundaryCurve", mhns::kUnexpectedException, [&] {
    tbx::TbmAutoNwCurvPtr running;
    MH_CHECKED(st_GetDirEdgeCurve, edges.GetDirectedEdge(0), running.Out());
    for (long i = 1; i < edges.CountEdge(); ++i) {
      tbx::TbmAutoNwCurvPtr next;
      MH_CHECKED(st_GetDirEdgeCurve, edges.GetDirectedEdge(i), next.Out());
      tbx::TbmAutoNwCurvPtr joined;
      MH_CHECKED(gm_ForceToConnect2Nbs, tolerances, running.Get(), next.Get(), joined.Out());
      running = std::move(joined);
    }
    if (edges.CountEdge() > 1) {
      tbx::TbmAutoNwCurvPtr approximated;
      MH_CHECKED(mcApNb36, tolerances, running.Get(), approximated.Out());
      running = std::move(approximated);
    }
    *curve = running.Detach();
    return 0L;
  });
}
