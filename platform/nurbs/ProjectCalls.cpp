#include "nurbs/ProjectCalls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "nurbs/CallSupport.h"
#include "nurbs/Project.h"

using namespace nurbs;

namespace {

void st_Report(const CurveFoot& result, Vec3Out foot, double* t, double* distance, int* status) {
  foot.Set(result.point);
  SetIfWanted(t, result.t);
  SetIfWanted(distance, result.distance);
  SetIfWanted(status, result.clampedEnd);
}

void st_Report(const SurfaceFoot& result, Vec3Out foot, double* u, double* v, double* distance, int* status) {
  foot.Set(result.point);
  SetIfWanted(u, result.uv.x);
  SetIfWanted(v, result.uv.y);
  SetIfWanted(distance, result.distance);
  SetIfWanted(status, result.clampedSide);
}

CurvePair st_FarthestEitherWay(const Curve& a, const Curve& b, double limit) {
  const CurvePair fromA = FarthestPair(a, b, limit);
  if (fromA.distance > limit) return fromA;
  const CurvePair fromB = FarthestPair(b, a, limit);
  return fromB.distance > fromA.distance ? CurvePair{fromB.t, fromB.s, fromB.distance} : fromA;
}

/// True when a curve crosses the ray from `point` along x an odd number of times. A polyline that strays from the curve
/// by less than `clearance` passes the point on the same side.
bool st_CrossesRayOddly(const Curve& curve, const Vec3& point, double clearance) {
  constexpr double kAnyTurn = 1e9;
  bool odd = false;
  Vec3 from = curve.start() - point;
  for (const double t : Tessellate(curve, 0.5 * clearance, kAnyTurn)) {
    const Vec3 to = (t == curve.range().last ? curve.end() : curve.PointAt(t)) - point;
    if ((from.y > 0.0) != (to.y > 0.0) && (Cross(from, to).z > 0.0) == (to.y > 0.0)) odd = !odd;
    from = to;
  }
  return odd;
}

}  // namespace

long nwCvPrp0(const _nw_curv* curve, Vec3In point, Vec3Out foot, double* t, double* distance, int* status) {
  return Call([&] { st_Report(Project(Given(curve), point), foot, t, distance, status); });
}

long yx_cvprp0(const double*, double, const _nw_curv* curve, Vec3In point, double* t, Vec3Out foot, double* distance) {
  return nwCvPrp0(curve, point, foot, t, distance);
}

long nwCvPrp1(const _nw_curv* curve, Vec3In point, double seed, Vec3Out foot, double* t, double* distance,
              int* status) {
  return Call([&] { st_Report(Project(Given(curve), point, seed), foot, t, distance, status); });
}

long yx_cvprp1(const double*, double, const _nw_curv* curve, Vec3In point, double seed, double* t, Vec3Out foot,
               double* distance) {
  return nwCvPrp1(curve, point, seed, foot, t, distance);
}

long gm_xwLioChk(const double* tolerances, const double point[2], long count, const _nw_curv* const* curves,
                 int* place) {
  return Call([&] {
    const Vec2 xy = GivenParameters(point);
    const Vec3 inPlane = {xy.x, xy.y, 0.0};
    bool inside = false, touches = false;
    for (const Curve* curve : Given(curves, count)) {
      const double clearance = Project(Given(curve), inPlane).distance;
      touches |= clearance <= PointTolerance(tolerances);
      if (!touches) inside ^= st_CrossesRayOddly(*curve, inPlane, clearance);
    }
    SetIfWanted(place, touches ? 0 : (inside ? -1 : 1));
  });
}

long nfSfPrp0(const _nf_surf* surface, Vec3In point, Vec3Out foot, double* u, double* v, double* distance,
              int* status) {
  return Call([&] { st_Report(Project(Given(surface), point), foot, u, v, distance, status); });
}

long yx_stptos(const _nf_surf* surface, Vec3In point, Vec3Out foot, double* u, double* v, double* distance) {
  return nfSfPrp0(surface, point, foot, u, v, distance);
}

long yx_scstpt(const double*, Vec3In point, const _nf_surf* surface, Vec3Out foot, double* u, double* v,
               double* distance) {
  return nfSfPrp0(surface, point, foot, u, v, distance);
}

long nfSfPrp1(const _nf_surf* surface, Vec3In point, double seedU, double seedV, Vec3Out foot, double* u, double* v,
              double* distance, int* status) {
  return Call([&] { st_Report(Project(Given(surface), point, Vec2{seedU, seedV}), foot, u, v, distance, status); });
}

long gm_ProjectPointsOnCrvOntoSrf(const double*, const _nw_curv* curve, const _nf_surf* surface, double startU,
                                  double startV, const void*, double step, long* count, Vec3** curvePoints, Vec3** feet,
                                  double** parameters, Vec2** uv, double, int) {
  return Call([&] {
    const Curve& given = Given(curve);
    const Surface& onto = Given(surface);
    Given(count);
    const Interval range = given.range();
    RequireFinite(step);
    const int spans = step > 0.0 && step < 1.0 ? static_cast<int>(std::ceil(1.0 / step - 1e-9)) : 1;
    std::vector<Vec3> points, footPoints;
    std::vector<double> ts;
    std::vector<Vec2> uvs;
    Vec2 seed = GivenParameters(std::array<double, 2>{startU, startV}.data());
    for (int k = 0; k <= spans; ++k) {
      const double t = k == spans ? range.last : range.At(std::min(1.0, k * step));
      const Vec3 point = given.PointAt(t);
      const SurfaceFoot foot = Project(onto, point, seed);
      seed = foot.uv;
      points.push_back(point);
      footPoints.push_back(foot.point);
      ts.push_back(t);
      uvs.push_back(foot.uv);
    }
    HandOutArray(points, curvePoints);
    HandOutArray(footPoints, feet);
    HandOutArray(ts, parameters);
    HandOutArray(uvs, uv);
    *count = std::ssize(points);
  });
}

long gm_SfPrp1(const _nf_surf* surface, Vec3In point, double seedU, double seedV, Vec3Out foot, double* u, double* v,
               double* distance, int* status) {
  return nfSfPrp1(surface, point, seedU, seedV, foot, u, v, distance, status);
}

long gm_ProjectPntOntoSrf(const double*, double, const _nf_surf* surface, Vec3In point, int, Vec3Out foot, double* uv,
                          double* distance, int* outside) {
  return Call([&] {
    const SurfaceFoot found = Project(Given(surface), point);
    foot.Set(found.point);
    if (uv) {
      uv[0] = found.uv.x;
      uv[1] = found.uv.y;
    }
    SetIfWanted(distance, found.distance);
    SetIfWanted(outside, found.clampedSide == kNoSide ? 0 : 1);
  });
}

long gm_CrvIsOutOfSurfBnd(const double* tolerances, const _nw_curv* curve, const _nf_surf* surface,
                          const double* hintUv, double* distance, int, double* lastUv) {
  constexpr int kMinimumSamples = 16, kMaximumSamples = 4096;
  return Call([&] {
    const Curve& given = Given(curve);
    const Surface& onto = Given(surface);
    // Samples about a tolerance of the curve's chord apart would be too many; a few per unit of its box suffice.
    const double tolerance = std::max(PointTolerance(tolerances), 1e-9);
    double length = 0.0;
    const Interval range = given.range();
    Vec3 previous = given.start();
    for (int k = 1; k <= kMinimumSamples; ++k) {
      const Vec3 point = given.PointAt(range.At(static_cast<double>(k) / kMinimumSamples));
      length += Distance(point, previous);
      previous = point;
    }
    // A curve longer than a count of samples can reach, or of no finite length, gets the most; the count is taken
    // only of a quotient that fits.
    const double wanted = length / std::max(tolerance, 0.1);
    const int samples =
        wanted < kMaximumSamples ? std::max(static_cast<int>(wanted), kMinimumSamples) : kMaximumSamples;
    std::optional<Vec2> seed;
    if (hintUv) seed = GivenParameters(hintUv);
    double farthest = 0.0;
    for (int k = 0; k <= samples; ++k) {
      const Vec3 point = k == samples ? given.end() : given.PointAt(range.At(static_cast<double>(k) / samples));
      const SurfaceFoot foot = seed ? Project(onto, point, *seed) : Project(onto, point);
      seed = foot.uv;
      if (foot.clampedSide == kNoSide) continue;
      const Vec3 offset = point - foot.point;
      const Vec3 normal = onto.NormalAt(foot.uv);
      const double along = Dot(offset, normal);
      farthest = std::max(farthest, std::sqrt(std::max(0.0, SquaredLength(offset) - along * along)));
    }
    SetIfWanted(distance, farthest);
    if (lastUv && seed) {
      lastUv[0] = seed->x;
      lastUv[1] = seed->y;
    }
  });
}

long gm_IsPointOnSeam(const double* tolerances, const _nf_surf* surface, int direction, const double* uv, Vec3In point,
                      int* onSeam) {
  return Call([&] {
    const Surface& given = Given(surface);
    const Direction along = GivenDirection(direction);
    Vec2 parameters = GivenParameters(uv);
    parameters[along] = given.range(along).first;
    const Vec3 atStart = given.PointAt(parameters);
    SetIfWanted(onSeam, Distance(atStart, point) <= PointTolerance(tolerances) ? 1 : 0);
  });
}

long gm_CalcDistBetweenTwoNbc2(const double*, double limit, const _nw_curv* a, const _nw_curv* b, int mode,
                               double* distance, double* s, double* t, std::nullptr_t) {
  return Call([&] {
    Require(mode == 0 || mode == 1, "there is no such mode");
    Require(!std::isnan(limit), "the limit is not a number");
    const CurvePair pair = mode == 0 ? ClosestPair(Given(a), Given(b))
                                     : st_FarthestEitherWay(Given(a), Given(b), limit > 0.0 ? limit : HUGE_VAL);
    SetIfWanted(distance, pair.distance);
    SetIfWanted(s, pair.s);
    SetIfWanted(t, pair.t);
  });
}

long gm_CalcDistBetweenTwoNbc(const double*, const _nw_curv* a, const _nw_curv* b, const void*, double* distance,
                              double* s, double* t, const void*) {
  return Call([&] {
    const CurvePair pair = ClosestPair(Given(a), Given(b));
    SetIfWanted(distance, pair.distance);
    SetIfWanted(s, pair.s);
    SetIfWanted(t, pair.t);
  });
}

long gm_CalcMinMaxDistFromCurveToCurve(const double*, const _nw_curv* a, const _nw_curv* b, int, double* smallest,
                                       double* largest) {
  return Call([&] {
    const Curve &from = Given(a), &to = Given(b);
    if (smallest) *smallest = ClosestPair(from, to).distance;
    if (largest) *largest = FarthestPair(from, to).distance;
  });
}

long gm_CheckOnNbs(const double*, double gap, const _nw_curv* a, const _nw_curv* b, int* liesOn) {
  return Call([&] { SetIfWanted(liesOn, FarthestPair(Given(a), Given(b), Finite(gap)).distance <= gap); });
}

long gm_CheckOnNbf(const double*, double gap, const _nf_surf* a, const _nf_surf* b, int* liesOn) {
  // Points of every span of `a`, its edges included: a patch that overhangs `b` is caught at its border.
  constexpr int kSamplesPerSpan = 4;
  return Call([&] {
    const Surface &tested = Given(a), &against = Given(b);
    const double limit = Finite(gap);
    int onSurface = 1;
    const std::vector<double> us = tested.basis(kU).Samples(kSamplesPerSpan);
    const std::vector<double> vs = tested.basis(kV).Samples(kSamplesPerSpan);
    for (const double u : us) {
      for (const double v : vs) {
        if (Project(against, tested.PointAt({u, v})).distance > limit) {
          onSurface = 0;
          break;
        }
      }
      if (onSurface == 0) break;
    }
    SetIfWanted(liesOn, onSurface);
  });
}

long gm_ItNbNb(const double*, double gap, const _nw_curv* a, const _nw_curv* b, int* count, double (*pairs)[2]) {
  return Call([&] {
    Given(pairs);
    Require(Given(count) >= 0, "the room is negative");
    const std::vector<CurvePair> crossings = NearCrossings(Given(a), Given(b), gap);
    *count = std::min(*count, static_cast<int>(crossings.size()));
    for (int i = 0; i < *count; ++i) {
      pairs[i][0] = crossings[i].s;
      pairs[i][1] = crossings[i].t;
    }
  });
}

long gr_itCCbisrach(const double* tolerances, const _nw_curv* a, const _nw_curv* b, double s, double t,
                    double record[10]) {
  return Call([&] {
    const Curve &first = Given(a), &second = Given(b);
    Given(record);
    const double close = std::max(PointTolerance(tolerances) * 1e-3, 1e-12);
    s = first.range().Clamp(Finite(s));
    t = second.range().Clamp(Finite(t));
    int rounds = 0;
    for (; rounds < 100; ++rounds) {
      const CurveFoot onSecond = Project(second, first.PointAt(s), t);
      const CurveFoot onFirst = Project(first, onSecond.point, s);
      const double moved = Distance(first.PointAt(s), onFirst.point) + Distance(second.PointAt(t), onSecond.point);
      s = onFirst.t;
      t = onSecond.t;
      if (moved <= close) break;
    }
    const Vec3 p = first.PointAt(s), q = second.PointAt(t);
    const double values[10] = {p.x, p.y, p.z, q.x, q.y, q.z, s, t, static_cast<double>(rounds), Distance(p, q)};
    std::copy(values, values + 10, record);
  });
}

long itPlnCrv(const double* tolerances, const _nf_geom* plane, const _nw_curv* curve, long* count,
              _it_point** crossings, const int*) {
  return Call([&] {
    Require(Given(plane).type == kPlane, "the record is no plane");
    std::vector<_it_point> found;
    for (const double t : PlaneCrossings(Given(curve), plane->origin, plane->axis, PointTolerance(tolerances))) {
      const Vec3 point = curve->PointAt(t);
      found.push_back({point, Dot(point - plane->origin, plane->x), Dot(point - plane->origin, plane->y), t});
    }
    HandOutArray(found, crossings);
    SetIfWanted(count, std::ssize(found));
  });
}

long gm_CheckCurveSurfMaxGap2(const double*, double allowed, const _nw_curv* curve, const _nf_surf* surface,
                              int* exceeds, double* gap, double* t, Vec3Out curvePoint, Vec3Out surfacePoint) {
  return Call([&] {
    const Gap largest = LargestGap(Given(curve), Given(surface));
    SetIfWanted(exceeds, largest.foot.distance > Finite(allowed));
    SetIfWanted(gap, largest.foot.distance);
    SetIfWanted(t, largest.t);
    curvePoint.Set(curve->PointAt(largest.t));
    surfacePoint.Set(largest.foot.point);
  });
}

long gm_CreateSamplingPointsForG1Continuity(const double*, const _nw_curv* curve, const _nf_surf* surface,
                                            const _nf_surf* other, long* count, double** parameters) {
  return Call([&] {
    constexpr int kPerSpan = 4, kFewestSteps = 8, kMostSteps = 64;
    Given(surface);
    Given(other);
    const int spans = std::max(1, static_cast<int>(Given(curve).basis().Samples(1).size()) - 1);
    const int perSpan =
        std::clamp(std::max(kPerSpan, (kFewestSteps + spans - 1) / spans), 1, std::max(1, kMostSteps / spans));
    const std::vector<double> samples = curve->basis().Samples(perSpan);
    HandOutArray(samples, parameters);
    SetIfWanted(count, std::ssize(samples));
  });
}

long gm_CheckCurveOnSurf(const double* tolerances, const _nw_curv* curve, const _nf_surf* surface, const double*,
                         int* liesOn, double* gap) {
  return Call([&] {
    const double largest = LargestGap(Given(curve), Given(surface)).foot.distance;
    SetIfWanted(liesOn, largest <= ApproximationTolerance(tolerances));
    SetIfWanted(gap, largest);
  });
}
