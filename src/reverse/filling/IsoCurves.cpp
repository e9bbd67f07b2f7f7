// Iso-curves of a three-sided surface traced on the mesh between its two long sides.

#include <algorithm>
#include <cmath>
#include <vector>

#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhReport.h"
#include "nurbs/Nurbs.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/filling/FillingSteps.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace mhns::filling {
namespace {

constexpr LogSource kLog("reverse/MhFillingSurfaceCreator");
/// Beyond this angle between the plane through the middle point and the natural one, the middle point is ignored.
constexpr double kMaxPlaneTiltDegrees = 35.0;

/// The unit normal of the plane through three points. @return 0; 1, 2 or 3 when an edge or the normal vanishes.
long st_CalcPlaneFrom3Points(double zero, const Vec3 points[3], Vec3& normal) {
  Vec3 first = points[1] - points[0], second = points[2] - points[0];
  if (hxVecUnt(zero, first, first) != 0) return 1;
  if (hxVecUnt(zero, second, second) != 0) return 2;
  normal = Cross(first, second);
  if (hxVecUnt(zero, normal, normal) != 0) return 3;
  return 0;
}

/// The unit normal of the plane that holds the chord of two mesh points and the mean of their surface normals.
Vec3 st_CalcPlaneFrom2PolygonPoints(const MhwPolygonPoint ends[2]) {
  Vec3 mean{};
  for (int k = 0; k < 2; ++k) {
    Vec3 normal{};
    ends[k].GetSimplex().GetNormal(normal.data());
    mean += 0.5 * normal;
  }
  Vec3 planeNormal = Cross(mean, ends[1].point() - ends[0].point());
  hxVecUnt(1e-12, planeNormal, planeNormal);
  return planeNormal;
}

/// False when one piece of a path through the middle point runs out along the other and back: its outer end and all
/// its inner points lie within `threshold` of the other piece. A path that cannot be judged counts as valid.
bool st_IsValidIsoCurvePolyline(double zero, double threshold, const MhwPolyline& first, const MhwPolyline& second) {
  return kLog.Guarded("st_IsValidIsoCurvePolyline", true, [&] {
    const auto check = [&](const char* what, long code) {
      if (code != 0) kLog.Throw(what);
    };
    const auto distanceTo = [&](const MhwPolyline& other, const double* point) {
      double distance = 0.0;
      check("FindNearestPoint", other.FindNearestPoint(zero, point, nullptr, nullptr, nullptr, &distance, nullptr));
      return distance;
    };
    const MhwPolyline* pieces[2] = {&first, &second};
    for (int k = 0; k < 2; ++k) {
      const MhwPolyline& piece = *pieces[k];
      const MhwPolyline& other = *pieces[1 - k];
      MhwPolygonPoint terminals[2];
      check("GetTerminals", piece.GetTerminals(terminals));
      double length = 0.0;
      check("CalcLength", piece.CalcLength(length));
      if (length < 2 * threshold) continue;
      const Vec3 outer = terminals[k == 0 ? 0 : 1].point();
      if (distanceTo(other, outer.data()) > threshold) continue;
      bool leaves = false;
      for (std::size_t i = 1; !leaves && i + 1 < piece.size(); ++i) {
        double point[3];
        check("GetPointAt", piece.GetPointAt(i, point));
        leaves = distanceTo(other, point) > threshold;
      }
      if (!leaves) return false;
    }
    return true;
  });
}

}  // namespace

long st_FitPolygonTerminalToPoints(double minRadius, long count, const Vec3* points, const Vec3& startTarget,
                                   const Vec3& endTarget, std::vector<Vec3>& fitted) {
  return kLog.Guarded("st_FitPolygonTerminalToPoints", kUnexpectedException, [&]() -> long {
    if (count < 2) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !1 < nPoint");
    const Vec3 startMove = startTarget - points[0], endMove = endTarget - points[count - 1];
    const double startRadius = std::max(2 * Length(startMove), minRadius);
    const double endRadius = std::max(2 * Length(endMove), minRadius);

    // Distances from the end, as far as the end's move reaches.
    std::vector<double> fromEnd(count, 0.0);
    long endReach = -1;  // the last point beyond the end's reach
    for (long i = count - 2; i >= 0; --i) {
      fromEnd[i] = fromEnd[i + 1] + Distance(points[i], points[i + 1]);
      if (fromEnd[i] > endRadius) {
        endReach = i;
        break;
      }
    }

    fitted.assign(points, points + count);
    fitted.front() = points[0] + startMove;
    fitted.back() = points[count - 1] + endMove;
    double fromStart = 0.0;
    long stopped = count - 1;
    for (long i = 1; i <= count - 2; ++i) {
      fromStart += Distance(points[i - 1], points[i]);
      if (fromStart > startRadius) {
        stopped = i;
        break;
      }
      Vec3 move = startMove * ((startRadius - fromStart) / startRadius);
      if (i > endReach) {
        // Where both ends reach, their moves are blended by distance.
        const Vec3 fromEndMove = endMove * ((endRadius - fromEnd[i]) / endRadius);
        const double both = fromStart + fromEnd[i];
        move = both < minRadius ? 0.5 * (move + fromEndMove) : (fromEnd[i] * move + fromStart * fromEndMove) / both;
      }
      fitted[i] = points[i] + move;
    }
    for (long i = std::max(stopped, endReach + 1); i <= count - 2; ++i) {
      fitted[i] = points[i] + endMove * ((endRadius - fromEnd[i]) / endRadius);
    }
    return 0L;
  });
}

long st_CreateIsoCurveOnPolygon(const double* tolerances, double modelTolerance, long index, tbx::TbmTriangleSet* mesh,
                                MhwNearestPointFinder& finder, const Vec3& start, const Vec3& end,
                                const MhwPolygonPoint& middle, long knotCount, const double* knots,
                                const double* stations, _nw_curv** curve) {
  return kLog.Guarded("st_CreateIsoCurveOnPolygon", kUnexpectedException, [&]() -> long {
    const long count = knotCount - 4;
    if (count < 4) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !4 <= nCptU");
    MhwPolygonPoint ends[2];
    if (!finder.FindNearestPoint(tolerances[0], start, ends[0], nullptr)) return kLog.Error("FindNearestPoint", 22);
    if (!finder.FindNearestPoint(tolerances[0], end, ends[1], nullptr)) return kLog.Error("FindNearestPoint", 23);

    const Vec3 throughMiddle[3] = {ends[0].point(), middle.point(), ends[1].point()};
    Vec3 middleNormal;
    if (const long code = st_CalcPlaneFrom3Points(tolerances[1], throughMiddle, middleNormal)) {
      kLog.FailedWith(code, "st_CalcPlaneFrom3Points");
      return 25L;
    }
    const Vec3 naturalNormal = st_CalcPlaneFrom2PolygonPoints(ends);
    if (Dot(naturalNormal, middleNormal) < 0) middleNormal = -middleNormal;
    const double tilt = hxVecAng(tolerances[1], middleNormal, naturalNormal) * kDegreesPerRadian;

    MhwPolyline path;
    if (tilt < kMaxPlaneTiltDegrees) {
      MhwPolyline pieces[2];
      const MhwPolygonPoint pieceEnds[2][2] = {{ends[0], middle}, {middle, ends[1]}};
      for (int k = 0; k < 2; ++k) {
        bool reached = false;
        const long code = g_ConnectTwoPointsOnPolygonByPlannerPath(
            tolerances, mesh, pieceEnds[k], middle.point().data(), middleNormal.data(), reached, pieces[k]);
        if (code != 0 || !reached) {
          kLog.FailedWith(code, "g_ConnectTwoPointsOnPolygonByPlannerPath");
          return 26L + k;
        }
      }
      if (st_IsValidIsoCurvePolyline(tolerances[1], modelTolerance, pieces[0], pieces[1])) {
        path = pieces[0];
        path.Concatenate(pieces[1]);
      } else {
        kLog.WarningWith(index, "Invalid Iso-polyline detected. Cancel it.");
      }
    }
    if (path.empty()) {
      bool reached = false;
      const long code = g_ConnectTwoPointsOnPolygonByPlannerPath2(tolerances, mesh, ends, reached, path);
      if (code != 0 || !reached) {
        kLog.FailedWith(code, "g_ConnectTwoPointsOnPolygonByPlannerPath2");
        return 28L;
      }
    }

    // The inner points at the short side's stations, the ends pinned to the rails.
    std::vector<Vec3> passPoints(count - 2);
    passPoints.front() = ends[0].point();
    passPoints.back() = ends[1].point();
    for (long k = 4; k <= count - 1; ++k) {
      MhwPolygonPoint onPath;
      if (const long code = g_GetPolylinePointByParam(tolerances[1], path, stations[k - 4], &onPath)) {
        kLog.FailedWith(code, "g_GetPolylinePointByParam");
        return 30L;
      }
      passPoints[k - 3] = onPath.point();
    }
    std::vector<Vec3> fitted;
    if (const long code =
            st_FitPolygonTerminalToPoints(tolerances[1], count - 2, passPoints.data(), start, end, fitted)) {
      kLog.Clear(MH_LOG_WARNING, "st_CreateIsoCurveOnPolygon", code, "st_FitPolylineTerminalToPoints");
      passPoints.front() = start;
      passPoints.back() = end;
    } else {
      passPoints = std::move(fitted);
    }

    Vec3 startTangent{}, endTangent{};
    if (const long code =
            gm_CalcBesselTangentsFromPassingPoints(count - 2, passPoints.data(), knots + 3, startTangent, endTangent)) {
      kLog.FailedWith(code, "gm_CalcBesselTangentsFromPassingPoints");
      return 40L;
    }
    tbx::TbmAutoNwCurvPtr isoCurve;
    if (const long code = ZarGeomUtil::mcCrNbCv(tolerances, count - 2, passPoints.data(), knots + 3, startTangent,
                                                endTangent, isoCurve.Out())) {
      kLog.FailedWith(code, "ZarGeomUtil::mcCrNbCv");
      return 41L;
    }
    int controlCount = 0;
    if (const long code = nwGetInt(isoCurve.Get(), nullptr, &controlCount)) {
      kLog.FailedWith(code, "nwGetInt");
      return 12L;
    }
    if (controlCount != count) return kLog.Error("Inconsistent Knot!", 42);
    *curve = isoCurve.Detach();
    return 0L;
  });
}

}  // namespace mhns::filling
