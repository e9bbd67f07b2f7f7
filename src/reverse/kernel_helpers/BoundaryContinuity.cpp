// One boundary of a surface laid onto a reference surface where it runs over it, and the surface made tangent to the
// reference there.

#include <algorithm>
#include <deque>
#include <vector>

#include "foundation/TbzMemory.h"
#include "kernel/ErrorStack.h"
#include "kernel/Memory.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"
#include "reverse/kernel_helpers/NurbsHelpers.h"

namespace {

const mhns::LogSource& kLog = mhns::kGeomUtilLog;

constexpr int kCubicOrder = 4;
constexpr long kTangentContinuity = 1;
constexpr int kMaxSweeps = 500;
/// Where the stations next to the ends lie in the end spans, as a share of the span from the end knot.
constexpr double kEndStationShare = 0.7;

bool st_IsValidSide(long side) { return side >= nurbs::kUMin && side <= nurbs::kVMax; }
bool st_RunsAlongV(long side) { return side == nurbs::kUMin || side == nurbs::kUMax; }
bool st_IsEndSide(long side) { return side == nurbs::kUMax || side == nurbs::kVMax; }

/// A sample of the boundary and the foot of its point on the reference surface.
struct Sample {
  double parameter;
  Vec3 foot;
};

/// The four cubic basis functions that may not vanish at `t`, and the index of the first of them.
int st_CubicBasis(const double* knots, int count, double t, double values[4]) {
  int span = kCubicOrder - 1;
  while (span < count - 1 && knots[span + 1] <= t) ++span;
  double left[4] = {0, 0, 0, 0}, right[4] = {0, 0, 0, 0};
  values[0] = 1.0;
  for (int j = 1; j < kCubicOrder; ++j) {
    left[j] = t - knots[span + 1 - j];
    right[j] = knots[span + j] - t;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      const double share = values[r] / (right[r + 1] + left[j - r]);
      values[r] = saved + right[r + 1] * share;
      saved = left[j - r] * share;
    }
    values[j] = saved;
  }
  return span - (kCubicOrder - 1);
}

/// The station on the boundary of control point i, and the parameters of the surface there.
long st_GetCheckParam(long side, long i, long countU, long countV, const double* knotsU, const double* knotsV,
                      double* u, double* v, double* t) {
  if (!st_IsValidSide(side)) return 1;
  const bool alongV = st_RunsAlongV(side);
  const long count = alongV ? countV : countU;
  if (i < 0 || i > count - 1) return 2;
  const double* k = alongV ? knotsV : knotsU;
  if (i == 1) {
    *t = kEndStationShare * k[3] + (1 - kEndStationShare) * k[4];
  } else if (i == count - 2) {
    *t = kEndStationShare * k[count] + (1 - kEndStationShare) * k[count - 1];
  } else {
    *t = k[i + 2];
  }
  if (alongV) {
    *u = side == nurbs::kUMin ? knotsU[3] : knotsU[countU];
    *v = *t;
  } else {
    *v = side == nurbs::kVMin ? knotsV[3] : knotsV[countV];
    *u = *t;
  }
  return 0;
}

/// The control points of a cubic on the knots through the points: the first and last at the ends, the second and the
/// last but one at `t1` and `tn2` inside the end spans, the others at the inner knots. Solved by sweeps, each point in
/// turn taking up its own residual.
/// @return 0; 3 when 500 sweeps do not bring every residual within `tolerance`.
long st_CreateNurbsCurveByPassingPoints(double tolerance, int count, const double* knots,
                                        const std::vector<Vec3>& points, double t1, double tn2,
                                        std::vector<Vec3>& controls) {
  controls = points;
  struct Row {
    int first;
    double basis[4];
  };
  std::vector<Row> rows(count);
  for (int i = 1; i + 1 < count; ++i) {
    const double t = i == 1 ? t1 : i == count - 2 ? tn2 : knots[i + 2];
    rows[i].first = st_CubicBasis(knots, count, t, rows[i].basis);
  }
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    double largest = 0.0;
    for (int i = 1; i + 1 < count; ++i) {
      Vec3 onCurve{};
      for (int k = 0; k < kCubicOrder; ++k) onCurve += rows[i].basis[k] * controls[rows[i].first + k];
      const Vec3 residual = points[i] - onCurve;
      const double size = Length(residual);
      if (size > tolerance) controls[i] += residual;
      largest = std::max(largest, size);
    }
    if (largest <= tolerance) return 0;
  }
  return 3;
}

/// The new boundary point and the next one or two inward at station t: the cross curve there, made to meet the
/// reference surface at the foot of the boundary point and to leave it tangentially.
long st_GetNewCtrlPoint(const double* tolerances, double epsilon, const _nf_surf* surface, long side, long level,
                        const _nf_surf* reference, double u0, double v0, double t, const _nw_curv* boundary,
                        Vec3 newPoints[3], double uv[2]) {
  static constexpr const char* kName = "st_GetNewCtrlPoint";
  const auto failed = [&](long code, const char* call) {
    yx_ErrorPush2(kName, code, call, kLog.module(), __LINE__);
    return code;
  };
  if (!st_IsValidSide(side)) return failed(1, "Invalid boundary flag");
  const bool atEnd = st_IsEndSide(side);
  tbx::TbmAutoNwCurvPtr cross;
  if (st_RunsAlongV(side)) {
    if (nfUisoCv(surface, t, cross.Out()) != 0) return failed(11, "nfUisoCv");
  } else if (nfVisoCv(surface, t, cross.Out()) != 0) {
    return failed(12, "nfVisoCv");
  }
  Vec3 ignored{}, ignoredDerivative{};
  if (nwGtPtVc(tolerances, 1, atEnd ? 1.0 : 0.0, cross.Get(), ignored, ignoredDerivative) != 0) {
    return failed(21, "nwGtPtVc");
  }
  Vec3 onBoundary{}, tangent{};
  if (nwGtPtVc(tolerances, 1, t, boundary, onBoundary, tangent) != 0) return failed(22, "nwGtPtVc");
  Vec3 foot{};
  double distance = 0.0;
  if (nfSfPrp1(reference, onBoundary, u0, v0, foot, &uv[0], &uv[1], &distance) > 0) return failed(31, "nfSfPrp1");
  Vec3 normal{};
  double curvature = 0.0;
  if (gm_CalcNbfCurvature(tolerances, reference, uv, 3, tangent.data(), normal, &curvature) != 0) {
    return failed(32, "gm_CalcNbfCurvature");
  }
  const Vec3 across = Cross(normal, tangent);

  tbx::TbmAutoNwCurvPtr adjusted;
  double deviations[3] = {0, 0, 0};
  if (ZarGeomUtil::MaintainNbcTerminalContinuity(tolerances, cross.Get(), atEnd ? 1 : 0, level, foot.data(),
                                                 across.data(), normal.data(), curvature, adjusted.Out(),
                                                 deviations) != 0) {
    return failed(33, "ZarGeomUtil::MaintainNbcTerminalContinuity");
  }
  int count = 0;
  if (yc_GetNbcNumCpt(adjusted.Get(), &count) != 0) return failed(34, "yc_GetNbcNumCpt");
  const auto indexOf = [&](int row) { return atEnd ? count - 1 - row : row; };
  for (int row = 0; row <= level; ++row) yc_GetNbcCptOrd(tolerances[1], adjusted.Get(), indexOf(row), newPoints[row]);

  // Where the boundary point would have to move too far, it stays, and the rows inward keep their offsets from it.
  if (deviations[0] > epsilon) {
    Vec3 old{};
    yc_GetNbcCptOrd(tolerances[1], cross.Get(), indexOf(0), old);
    const Vec3 shift = old - newPoints[0];
    for (int row = 0; row <= level; ++row) newPoints[row] += shift;
  }
  return 0;
}

}  // namespace

long mhns::st_MaintainNbfBoundaryContinuity2(const double* tolerances, const _nf_surf* reference,
                                             const _nf_surf* surface, long side, long level, const long range[2],
                                             _nf_surf** adjusted) {
  static constexpr const char* kName = "gm_MaintainNbfBoundaryContinuity";
  return kLog.Guarded("st_MaintainNbfBoundaryContinuity2", mhns::kUnexpectedException, [&] {
    const auto failed = [&](long code, const char* call) {
      yx_ErrorPush2(kName, code, call, kLog.module(), __LINE__);
      return code;
    };
    double range4[4];
    if (gm_GetSurfParamRange(surface, &range4[0], &range4[1], &range4[2], &range4[3]) != 0) {
      return failed(11, "gm_GetSurfParamRange");
    }
    int orderU = 0, orderV = 0, countU = 0, countV = 0;
    KernelArray<double> net, knotsU, knotsV;
    if (gm_GetNbfGeometry(surface, &orderU, &orderV, &countU, &countV, net.out(), knotsU.out(), knotsV.out()) != 0) {
      return failed(12, "gm_GetNbfGeometry");
    }
    if (!st_IsValidSide(side)) return failed(13, "invalid input (fBnd)");
    const bool alongV = st_RunsAlongV(side);
    if ((alongV ? countU : countV) < 2 * level + 2) {
      kLog.Info(alongV ? "NumCptU is small" : "NumCptV is small");
      MH_CHECKED(nfCpyNbf, surface, adjusted);
      return 0L;
    }
    // The stations and rows below read the knots as those of clamped cubics.
    if (orderU != kCubicOrder || orderV != kCubicOrder) return failed(23, "order != 4");

    const int count = alongV ? countV : countU;
    const double* knots = alongV ? knotsV.data() : knotsU.data();
    const auto gridIndex = [&](int row, int i) {
      const int iu = alongV ? (side == nurbs::kUMin ? row : countU - 1 - row) : i;
      const int iv = alongV ? i : (side == nurbs::kVMin ? row : countV - 1 - row);
      return 4 * (iu * countV + iv);
    };
    std::vector<double> boundaryRow;
    for (int i = 0; i < count; ++i)
      boundaryRow.insert(boundaryRow.end(), &net[gridIndex(0, i)], &net[gridIndex(0, i)] + 4);
    tbx::TbmAutoNwCurvPtr boundary;
    if (nwStNURB(kCubicOrder, count, boundaryRow.data(), knots, boundary.Out()) != 0) return failed(22, "nwStNURB");

    std::vector<std::vector<Vec3>> rowPoints(level + 1, std::vector<Vec3>(count));
    double previousUv[2] = {0.0, 0.0}, t1 = 0.0, tn2 = 0.0;
    for (int i = 0; i < count; ++i) {
      double u = 0.0, v = 0.0, t = 0.0;
      if (st_GetCheckParam(side, i, countU, countV, knotsU.data(), knotsV.data(), &u, &v, &t) != 0) {
        return failed(31, "st_GetCheckParam");
      }
      if (i == 1) t1 = t;
      if (i == count - 2) tn2 = t;
      Vec3 points[3];
      double uv[2] = {0.0, 0.0};
      if (st_GetNewCtrlPoint(tolerances, tolerances[2], surface, side, level, reference, previousUv[0], previousUv[1],
                             t, boundary.Get(), points, uv) != 0) {
        return failed(32, "st_GetNewCtrlPoint");
      }
      std::copy(uv, uv + 2, previousUv);
      for (int row = 0; row <= level; ++row) rowPoints[row][i] = points[row];
    }
    for (int row = 0; row <= level; ++row) {
      std::vector<Vec3> controls;
      if (st_CreateNurbsCurveByPassingPoints(tolerances[2], count, knots, rowPoints[row], t1, tn2, controls) != 0) {
        return failed(row == 0 ? 41 : 42, "st_CreateNurbsCurveByPassingPoints");
      }
      for (long i = std::max(range[0], 0L); i <= std::min(range[1], static_cast<long>(count) - 1); ++i) {
        controls[i].CopyTo(&net[gridIndex(row, static_cast<int>(i))]);
      }
    }
    if (nfStNURB(orderU, orderV, countU, countV, net.data(), knotsU.data(), knotsV.data(), adjusted) != 0) {
      return failed(51, "nfStNURB");
    }
    return 0L;
  });
}

long ZarGeomUtil::MaintainNbfBoundaryContinuity(const double* tolerances, const _nf_surf* reference,
                                                const _nf_surf* surface, long side, double seed, _nf_surf** adjusted) {
  return kLog.Guarded("MaintainNbfBoundaryContinuity", mhns::kUnexpectedException, [&] {
    _nw_curv* boundary = nullptr;  // Lent by the surface.
    if (const long code = yc_GetNbfBndCrv(surface, static_cast<int>(side), &boundary)) {
      return mhns::FailedAs(1, code, "yc_GetNbfBndCrv");
    }
    KernelArray<double> samples;
    if (const long code = gm_SamplePointsOnCurve(tolerances[1], boundary, 1, samples.countOut(), samples.out())) {
      return mhns::FailedAs(2, code, "gm_SamplePointsOnCurve");
    }

    // The seed has to lie over the reference; the walks go from it both ways as long as the boundary does.
    Vec3 seedPoint{}, seedFoot{};
    double seedUv[2] = {0.0, 0.0}, distance = 0.0;
    int status = 0;
    if (const long code = yx_gtptvc(tolerances, 0, seed, boundary, seedPoint))
      return mhns::FailedAs(3, code, "yx_gtptvc");
    if (const long code = nfSfPrp0(reference, seedPoint, seedFoot, &seedUv[0], &seedUv[1], &distance, &status)) {
      if (code > 0) return mhns::FailedAs(3, code, "nfSfPrp0");
    }
    if (status != 0) return mhns::FailedAs(4, 0, "fFlag != 0");

    const long count = static_cast<long>(samples.size());
    const long firstAbove = std::lower_bound(samples.begin(), samples.end(), seed) - samples.begin();
    std::deque<Sample> records;
    double lowStop = -1.0, highStop = -1.0;
    const auto walk = [&](long from, long to, long step, long failureBase, double& stop) -> long {
      double uv[2] = {seedUv[0], seedUv[1]};
      for (long i = from; step < 0 ? i >= to : i <= to; i += step) {
        Vec3 point{}, foot{};
        if (const long code = yx_gtptvc(tolerances, 0, samples[i], boundary, point)) {
          return mhns::FailedAs(failureBase, code, "yx_gtptvc");
        }
        int walkStatus = 0;
        if (const long code = nfSfPrp1(reference, point, uv[0], uv[1], foot, &uv[0], &uv[1], &distance, &walkStatus);
            code > 0) {
          return mhns::FailedAs(failureBase + 1, code, "nfSfPrp1");
        }
        if (walkStatus != 0) {
          stop = samples[i];
          break;
        }
        if (step < 0) {
          records.push_front({samples[i], foot});
        } else {
          records.push_back({samples[i], foot});
        }
      }
      return 0L;
    };
    if (const long code = walk(firstAbove - 1, 1, -1, 10, lowStop)) return code;
    if (const long code = walk(firstAbove, count - 2, 1, 20, highStop)) return code;

    // The feet become the new boundary, and the rest of the old one is moved to meet it at each end where it stops.
    std::vector<double> parameters, points;
    for (const Sample& record : records) {
      parameters.push_back(record.parameter);
      points.insert(points.end(), {record.foot.x, record.foot.y, record.foot.z, 1.0});
    }
    tbx::TbmAutoNwCurvPtr interpolated, feet;
    if (const long code = gm_InterpolatePointByCubicSpline(static_cast<long>(parameters.size()), points.data(),
                                                           parameters.data(), interpolated.Out())) {
      return mhns::FailedAs(30, code, "gm_InterpolatePointByCubicSpline");
    }
    yx_NormalizeCurve(interpolated.Get());
    if (const long code = yx_ApproximateNbc(tolerances, tolerances[2], -1, interpolated.Get(), feet.Out())) {
      return mhns::FailedAs(30, code, "yx_ApproximateNbc");
    }
    const auto splice = [&](double from, double to, bool atStart, long failureBase) -> long {
      tbx::TbmAutoNwCurvPtr piece, joined;
      if (const long code = nwTrmNbs(tolerances, from, to, boundary, piece.Out())) {
        return mhns::FailedAs(failureBase, code, "nwTrmNbs");
      }
      Vec3 pieceEnds[2], feetEnds[2];
      if (const long code = gm_GetNbcTerminals(tolerances, piece.Get(), 0, pieceEnds[0], pieceEnds[1])) {
        return mhns::FailedAs(failureBase + 1, code, "gm_GetNbcTerminals");
      }
      if (const long code = gm_GetNbcTerminals(tolerances, feet.Get(), 0, feetEnds[0], feetEnds[1])) {
        return mhns::FailedAs(failureBase + 2, code, "gm_GetNbcTerminals");
      }
      const Vec3 offset = atStart ? feetEnds[0] - pieceEnds[1] : feetEnds[1] - pieceEnds[0];
      if (const long code = nwMovNbs(tolerances, piece.Get(), offset)) {
        return mhns::FailedAs(failureBase + 3, code, "nwMovNbs");
      }
      const long code = atStart ? nwConNbs(tolerances, piece.Get(), feet.Get(), joined.Out())
                                : nwConNbs(tolerances, feet.Get(), piece.Get(), joined.Out());
      if (code != 0) return mhns::FailedAs(failureBase + 4, code, "nwConNbs");
      feet = std::move(joined);
      return 0L;
    };
    if (lowStop > 0) {
      if (const long code = splice(0.0, lowStop, true, 31)) return code;
    }
    if (highStop > 0) {
      if (const long code = splice(highStop, 1.0, false, 41)) return code;
    }

    tbx::TbmAutoNfSurfPtr refitted;
    if (const long code =
            ftSfCvF5(surface, feet.Get(), tolerances[2], tolerances, static_cast<int>(side), refitted.Out())) {
      return mhns::FailedAs(50, code, "ftSfCvF5");
    }

    // Only the control points whose spans lie over the reference are made tangent to it.
    int order = 0, controlCount = 0, knotCount = 0;
    if (const long code = nwGetInt(boundary, &order, &controlCount, &knotCount))
      return mhns::FailedAs(61, code, "nwGetInt");
    std::vector<double> knots(knotCount), homogeneous(4 * controlCount);
    if (const long code = nwGetDbl(boundary, homogeneous.data(), knots.data()))
      return mhns::FailedAs(62, code, "nwGetDbl");
    long range[2] = {0, controlCount - 1};
    const auto firstKnotFrom = [&](double t) {
      return std::lower_bound(knots.begin(), knots.end(), t) - knots.begin();
    };
    if (lowStop > 0) range[0] = std::max(0L, static_cast<long>(firstKnotFrom(lowStop)) - order);
    if (highStop > 0) range[1] = std::min(range[1], static_cast<long>(firstKnotFrom(highStop)) - 1);

    tbx::TbmAutoNfSurfPtr tangent;
    if (const long code = mhns::st_MaintainNbfBoundaryContinuity2(tolerances, reference, refitted.Get(), side,
                                                                  kTangentContinuity, range, tangent.Out())) {
      kLog.FailedWith(code, "st_MaintainNbfBoundaryContinuity2");
      *adjusted = refitted.Detach();
      return 0L;
    }
    *adjusted = tangent.Detach();
    return 0L;
  });
}
