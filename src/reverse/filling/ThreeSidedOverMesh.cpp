// The three-sided surface that follows the mesh: a network of iso-curves traced between the two long sides.

#include <algorithm>
#include <vector>

#include "kernel/Bodies.h"
#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhReport.h"
#include "nurbs/Nurbs.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/filling/FillingSteps.h"

namespace mhns::filling {
namespace {

constexpr LogSource kLog("reverse/MhFillingSurfaceCreator");
constexpr const char* kFunction = "st_CalcSurfaceFrom3Crv";
/// More failed iso-curves than this share of the network end the surface.
constexpr double kMaxFailedShare = 0.3;

/// The cubic between two curves of the network at the blend `weight`, pinned to the two rails.
long st_CreateInterpolatedCurveBetween2Curves(const double* tolerances, const _nw_curv* previous, const _nw_curv* next,
                                              double weight, long knotCount, const double* knots, const Vec3& start,
                                              const Vec3& end, _nw_curv** curve) {
  constexpr const char* kSelf = "st_CreateInterpolatedCurveBetween2Curves";
  return kLog.Guarded(kSelf, kUnexpectedException, [&]() -> long {
    const long count = knotCount - 4;
    for (const _nw_curv* neighbour : {previous, next}) {
      int order = 0, controlCount = 0, knots2 = 0;
      if (const long code = nwGetInt(neighbour, &order, &controlCount, &knots2)) {
        kLog.Push(kSelf, code, "nwGetInt");
        return 1L;
      }
      if (order != 4) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !iOrdChk == 4");
      if (controlCount != count)
        kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !nCptChk == nCpt");
      if (knots2 != knotCount)
        kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !nKnotChk == nKnot");
    }
    std::vector<Vec3> points(count - 2);
    points.front() = start;
    points.back() = end;
    for (long i = 4; i <= knotCount - 5; ++i) {
      Vec3 before, after;
      if (const long code = nwGtPtVc(tolerances, 0, knots[i], previous, before)) {
        kLog.Push(kSelf, code, "nwGtPtVc");
        return 10L;
      }
      if (const long code = nwGtPtVc(tolerances, 0, knots[i], next, after)) {
        kLog.Push(kSelf, code, "nwGtPtVc");
        return 10L;
      }
      points[i - 3] = (1.0 - weight) * before + weight * after;
    }
    Vec3 startTangent{}, endTangent{};
    if (const long code =
            gm_CalcBesselTangentsFromPassingPoints(count - 2, points.data(), knots + 3, startTangent, endTangent)) {
      kLog.Push(kSelf, code, "gm_CalcBesselTangentsFromPassingPoints");
      return 11L;
    }
    if (const long code =
            ZarGeomUtil::mcCrNbCv(tolerances, count - 2, points.data(), knots + 3, startTangent, endTangent, curve)) {
      kLog.Push(kSelf, code, "ZarGeomUtil::mcCrNbCv");
      return 12L;
    }
    return 0L;
  });
}

/// The length of a curve from 0 to `to`, or `failure` after logging.
long st_Length(const double* tolerances, const _nw_curv* curve, double to, double& length) {
  if (const long code = nwLenNbs(tolerances, 0.0, to, curve, &length)) {
    kLog.FailedWith(code, "nwLenNbs");
    return 1;
  }
  return 0;
}

/// The lengths of a curve from 0 to rising parameters, each taken on from the one before, so that a curve of many
/// knots is not measured again from its start at each. Where the parameters are the curve's knots, each step covers
/// one span and the sums are those of measuring from 0.
class st_RunningLength {
 public:
  st_RunningLength(const double* tolerances, const _nw_curv* curve) : m_tolerances(tolerances), m_curve(curve) {}

  long To(double to, double& length) {
    double step = 0.0;
    if (const long code = nwLenNbs(m_tolerances, m_reached, to, m_curve, &step)) {
      kLog.FailedWith(code, "nwLenNbs");
      return 1;
    }
    m_length += step;
    m_reached = to;
    length = m_length;
    return 0;
  }

 private:
  const double* m_tolerances;
  const _nw_curv* m_curve;
  double m_reached = 0.0, m_length = 0.0;
};

/// A point of a curve, or `failure` after logging.
long st_PointOf(const double* tolerances, const _nw_curv* curve, double t, long failure, Vec3& point) {
  if (const long code = yx_gtptvc(tolerances, 0, t, curve, point)) {
    kLog.FailedWith(code, "yx_gtptvc");
    return failure;
  }
  return 0;
}

}  // namespace

long st_CalcSurfaceFrom3Crv(const double* tolerances, _nw_curv* const curves[3], const GR_DIR directions[3],
                            long shortest, const MhImplicitSurface* reference, tbx::TbmTriangleSet* mesh,
                            _nf_surf** surface) {
  return kLog.Guarded(kFunction, kUnexpectedException, [&]() -> long {
    MhwNearestPointFinder finder;
    finder.SetTarget(mesh);
    double lengths[3];
    for (int i = 0; i < 3; ++i) {
      if (st_Length(tolerances, curves[i], 1.0, lengths[i]) != 0) return 1L;
    }
    double modelTolerance = 0.01;
    if (const long code = yx_GetModelTolerance(yx_GetModel(), 0, &modelTolerance)) {
      kLog.Push(kFunction, code, "yx_GetModelTolerance");
      return 2L;
    }

    // The rails run from the ends of the short side to the apex: the side before it reversed, the one after it as is.
    const long after = (shortest + 1) % 3, before = (shortest + 2) % 3;
    const double shortLength = lengths[shortest], railLength0 = lengths[before], railLength1 = lengths[after];
    tbx::TbmAutoNwCurvPtr rails[2], shortSide;
    const long copied = st_CopyAgainstLoop(curves[before], directions[before], rails[0].Out()) |
                        st_CopyWithLoop(curves[after], directions[after], rails[1].Out()) |
                        st_CopyWithLoop(curves[shortest], directions[shortest], shortSide.Out());
    if (copied != 0) {
      kLog.FailedWith(copied, "nwCpyNbs/nwRevNbs");
      return 10L;
    }
    for (tbx::TbmAutoNwCurvPtr* curve : {&rails[0], &rails[1], &shortSide}) {
      int order = 0;
      nwGetInt(curve->Get(), &order, nullptr);
      if (order < 4) {
        if (const long code = nwDupNbs(tolerances, 4, curve->Get())) {
          kLog.FailedWith(code, "nwDupNbs");
          return 11L;
        }
      }
    }
    tbx::TbmAutoNwCurvPtr adjusted[2];
    if (const long code = st_Adjust2CurveAndRemoveShortSeg(tolerances, modelTolerance, rails[0].Get(), rails[1].Get(),
                                                           adjusted[0].Out(), adjusted[1].Out())) {
      kLog.Clear(MH_LOG_ERROR, kFunction, code, "st_Adjust2CurveAndRemoveShortSeg");
      return 11L;
    }
    int railCount = 0, railKnotCount = 0;
    if (const long code = nwGetInt(adjusted[0].Get(), nullptr, &railCount, &railKnotCount)) {
      kLog.FailedWith(code, "nwGetInt");
      return 12L;
    }

    // The short side, with an inner knot at least.
    int shortCount = 0;
    if (const long code = nwGetInt(shortSide.Get(), nullptr, &shortCount)) {
      kLog.FailedWith(code, "nwGetInt");
      return 13L;
    }
    tbx::TbmAutoNwCurvPtr prepared;
    if (shortCount <= 4) {
      if (const long code = nwInsNts(tolerances, 0.5, 1, shortSide.Get(), prepared.Out())) {
        kLog.FailedWith(code, "nwInsNts");
        return 14L;
      }
    } else if (const long code = nwCpyNbs(shortSide.Get(), prepared.Out())) {
      kLog.FailedWith(code, "nwCpyNbs");
      return 15L;
    }
    tbx::TbmAutoNwCurvPtr approximation;
    if (const long code = st_ApxSideCurve(tolerances, modelTolerance, prepared.Get(), approximation.Out())) {
      kLog.FailedWith(code, "st_ApxSideCurve");
      return 16L;
    }
    if (approximation) prepared = std::move(approximation);
    int preparedCount = 0, preparedKnotCount = 0;
    if (const long code = nwGetInt(prepared.Get(), nullptr, &preparedCount, &preparedKnotCount)) {
      kLog.FailedWith(code, "nwGetInt");
      return 16L;
    }
    const long countU = preparedCount;  // K
    std::vector<double> knotsU(preparedKnotCount);
    if (const long code = nwGetDbl(prepared.Get(), nullptr, knotsU.data())) {
      kLog.FailedWith(code, "nwGetDbl");
      return 13L;
    }
    // Where the iso-curves are sampled: the short side's inner knots, as fractions of its length.
    std::vector<double> stations(countU > 4 ? countU - 4 : 0);
    st_RunningLength shortRun(tolerances, prepared.Get());
    for (long k = 4; k <= countU - 1; ++k) {
      double length = 0.0;
      if (shortRun.To(knotsU[k], length) != 0) return 1L;
      stations[k - 4] = length / shortLength;
    }

    const long countV = railCount;  // N
    // Rails of a higher order keep it through their adjustment; they are refused below, once the network is made.
    std::vector<double> knotsV(std::max<long>(railKnotCount, countV + 4));
    if (const long code = nwGetDbl(adjusted[0].Get(), nullptr, knotsV.data())) {
      kLog.FailedWith(code, "nwGetDbl");
      return 13L;
    }
    // Where the middle polyline is crossed: the mean fraction of both rails' lengths at each inner knot.
    std::vector<double> middleStations(countV + 1, 0.0);
    middleStations[countV] = 1.0;
    st_RunningLength railRuns[] = {{tolerances, adjusted[0].Get()}, {tolerances, adjusted[1].Get()}};
    for (long i = 4; i <= countV - 1; ++i) {
      double length0 = 0.0, length1 = 0.0;
      if (railRuns[0].To(knotsV[i], length0) != 0) return 1L;
      if (railRuns[1].To(knotsV[i], length1) != 0) return 1L;
      middleStations[i] = 0.5 * (length0 / railLength0 + length1 / railLength1);
    }

    Vec3 apex, shortMiddle;
    if (const long code = st_PointOf(tolerances, adjusted[0].Get(), 1.0, 11, apex)) return code;
    if (const long code = st_PointOf(tolerances, prepared.Get(), 0.5, 12, shortMiddle)) return code;
    MhwPolygonPoint middleEnds[2];
    if (!finder.FindNearestPoint(tolerances[0], shortMiddle, middleEnds[0], nullptr)) {
      return kLog.Error("FindNearestPoint", 13);
    }
    if (!finder.FindNearestPoint(tolerances[0], apex, middleEnds[1], nullptr)) {
      return kLog.Error("FindNearestPoint", 14);
    }
    MhwPolyline middleLine;
    bool reached = false;
    const long traced = g_ConnectTwoPointsOnPolygonByPlannerPath2(tolerances, mesh, middleEnds, reached, middleLine);
    if (traced != 0 || !reached) {
      kLog.FailedWith(traced, "g_ConnectTwoPointsOnPolygonByPlannerPath2");
      return 15L;
    }

    // The network: the short side at v = 0, an iso-curve at each inner rail knot, the apex as a point at v = 1.
    const long networkSize = countV - 2;
    int allocated = 0;
    tbx::TbmAutoNwCurvArray network(&allocated);
    network.Alloc(static_cast<int>(networkSize));
    std::vector<double> parametersV(networkSize, 0.0);
    tbx::TbmAutoNwCurvPtr apexCurve;
    {
      std::vector<double> apexPoints;
      for (long k = 0; k < countU; ++k) apexPoints.insert(apexPoints.end(), {apex.x, apex.y, apex.z, 1.0});
      if (const long code = nwStNURB(4, static_cast<int>(countU), apexPoints.data(), knotsU.data(), apexCurve.Out())) {
        kLog.FailedWith(code, "nwStNURB");
        return 11L;
      }
    }
    if (const long code = nwCpyNbs(prepared.Get(), &network[0])) {
      kLog.FailedWith(code, "nwCpyNbs");
      return 11L;
    }
    long failures = 0;
    for (long i = 4; i <= countV - 1; ++i) {
      const long j = i - 3;
      parametersV[j] = knotsV[i];
      Vec3 start, end;
      if (const long code = st_PointOf(tolerances, adjusted[0].Get(), knotsV[i], 20, start)) return code;
      if (const long code = st_PointOf(tolerances, adjusted[1].Get(), knotsV[i], 21, end)) return code;
      MhwPolygonPoint middle;
      if (const long code = g_GetPolylinePointByParam(tolerances[1], middleLine, middleStations[i], &middle)) {
        kLog.FailedWith(code, "g_GetPolylinePointByParam");
        return 22L;
      }
      if (const long code =
              st_CreateIsoCurveOnPolygon(tolerances, modelTolerance, i - 4, mesh, finder, start, end, middle,
                                         countU + 4, knotsU.data(), stations.data(), &network[j])) {
        kLog.Clear(MH_LOG_WARNING, kFunction, code, "st_CreateUDirIsoCurveOnPolygon");
        network[j] = nullptr;
        if (++failures > kMaxFailedShare * static_cast<double>(networkSize)) {
          kLog.FailedWith(failures, "Many iso-curves are failed.");
          return 24L;
        }
      }
    }
    if (railKnotCount != countV + 4) {
      kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !nIsoCrv == iIsoCrv + 1");
    }
    network[networkSize - 1] = apexCurve.Detach();
    parametersV[networkSize - 1] = 1.0;

    // A run of failed iso-curves is blended from its two neighbours by the middle stations.
    for (long j = 1; j <= networkSize - 2; ++j) {
      if (network[j] != nullptr) continue;
      const long previous = j - 1;
      long next = j + 1;
      while (next < networkSize - 1 && network[next] == nullptr) ++next;
      if (network[previous] == nullptr) {
        kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !apzIsoCrv[iPrev-3] != NULL");
      }
      if (network[next] == nullptr) {
        kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !apzIsoCrv[iNext-3] != NULL");
      }
      const double from = middleStations[previous + 3], to = middleStations[next + 3];
      const double span = to - from;
      for (long e = j; e < next; ++e) {
        Vec3 start, end;
        if (const long code = st_PointOf(tolerances, adjusted[0].Get(), knotsV[e + 3], 25, start)) return code;
        if (const long code = st_PointOf(tolerances, adjusted[1].Get(), knotsV[e + 3], 26, end)) return code;
        const double weight = span > tolerances[1] ? (middleStations[e + 3] - from) / span : 0.5;
        if (const long code =
                st_CreateInterpolatedCurveBetween2Curves(tolerances, network[previous], network[next], weight,
                                                         countU + 4, knotsU.data(), start, end, &network[e])) {
          kLog.Clear(MH_LOG_ERROR, kFunction, code, "st_CreateInterpolatedCurveBetween2Curves");
          return 27L;
        }
      }
      j = next;
    }

    // The chord fractions of the short side's control polygon share out the correction of the long sides.
    std::vector<double> chords(countU, 0.0);
    Vec3 previousPoint;
    yc_GetNbcCptOrd(tolerances[1], prepared.Get(), 0, previousPoint);
    for (long k = 1; k < countU; ++k) {
      Vec3 point;
      yc_GetNbcCptOrd(tolerances[1], prepared.Get(), static_cast<int>(k), point);
      chords[k] = chords[k - 1] + Distance(point, previousPoint);
      previousPoint = point;
    }
    for (double& chord : chords) chord /= chords.back();

    tbx::TbmAutoNfSurfPtr skinned;
    if (const long code =
            gm_InterpolateCurvesByCubicSpline(networkSize, network.Get(), parametersV.data(), skinned.Out())) {
      kLog.FailedWith(code, "gm_InterpolateCurvesByCubicSpline");
      return 30L;
    }
    int skinnedU = 0, skinnedV = 0;
    if (const long code = nfGetInt(skinned.Get(), nullptr, nullptr, &skinnedU, &skinnedV)) {
      kLog.FailedWith(code, "nfGetInt");
      return 31L;
    }
    if (skinnedU != countU || skinnedV != countV) kLog.Throw("Inconsistent number of integers");
    std::vector<double> net(4 * static_cast<std::size_t>(countU) * countV);
    if (const long code = nfGetDbl(skinned.Get(), net.data(), nullptr, nullptr)) {
      kLog.FailedWith(code, "nfGetDbl");
      return 40L;
    }

    // The rows u = 0 and u = 1 take the rails' control points; the short side's column stays as interpolated.
    for (long j = 1; j <= countV - 1; ++j) {
      Vec3 onRail0, onRail1;
      if (const long code = yc_GetNbcCptOrd(tolerances[1], adjusted[0].Get(), static_cast<int>(j), onRail0)) {
        kLog.Push(kFunction, code, "yc_GetNbcCptOrd");
        return 41L;
      }
      if (const long code = yc_GetNbcCptOrd(tolerances[1], adjusted[1].Get(), static_cast<int>(j), onRail1)) {
        kLog.Push(kFunction, code, "yc_GetNbcCptOrd");
        return 42L;
      }
      const auto at = [&](long k) { return &net[4 * (static_cast<std::size_t>(k) * countV + j)]; };
      const Vec3 move0 = onRail0 - Vec3::From(at(0)), move1 = onRail1 - Vec3::From(at(countU - 1));
      for (long k = 0; k < countU; ++k) {
        const Vec3 move = (1.0 - chords[k]) * move0 + chords[k] * move1;
        double* point = at(k);
        point[0] += move.x, point[1] += move.y, point[2] += move.z;
      }
    }
    tbx::TbmAutoNfSurfPtr result;
    if (const long code = nfStNURB(4, 4, static_cast<int>(countU), static_cast<int>(countV), net.data(), knotsU.data(),
                                   knotsV.data(), result.Out())) {
      kLog.FailedWith(code, "nfStNURB");
      return 43L;
    }
    if (reference != nullptr) {
      tbx::TbmAutoNfSurfPtr projected;
      if (const long code = st_ProjectInnerToRefSrf(tolerances, result.Get(), reference, projected.Out())) {
        kLog.WarningWith(code, "st_ProjectInnerToRefSrf");
      } else {
        result = std::move(projected);
      }
    }
    *surface = result.Detach();
    return 0L;
  });
}

}  // namespace mhns::filling
