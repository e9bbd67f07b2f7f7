#include "nurbs/FitCalls.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "nurbs/CallSupport.h"
#include "nurbs/Fit.h"
#include "nurbs/Project.h"
#include "nurbs/Rows.h"

using namespace nurbs;

namespace {

std::atomic<int> s_fitWork = static_cast<int>(FitLimits().work);
std::atomic<int> s_fitIterations = FitLimits().iterations;
std::atomic<int> s_fitControlPoints = FitLimits().controlPoints;

FitLimits st_Limits() {
  return {.iterations = s_fitIterations, .work = static_cast<double>(s_fitWork), .controlPoints = s_fitControlPoints};
}

long st_GetLimit(const std::atomic<int>& limit, int* value) {
  return Call([&] { Given(value) = limit; });
}

long st_SetLimit(std::atomic<int>& limit, int value) {
  if (value <= 0) return kBadArgument;
  limit = value;
  return kOk;
}

/// The parabola through three points, with a knot at the middle one.
Curve st_Parabola(std::span<const Vec3> points, std::span<const double> parameters) {
  const Vec3 apex = points[0] + 0.5 * BesselDerivatives(points, parameters).start;
  const Curve arc(Basis().Raised(3), {Weighted::From(points[0]), Weighted::From(apex), Weighted::From(points[2])});
  return Rebased(arc, Basis::FromBreaks(3, parameters));
}

/// The derivatives with respect to the parameter, from those per end span.
EndDerivatives st_TrueDerivatives(const double* perSpan, std::span<const Vec3> points, std::span<const double> t) {
  constexpr double kLongestPerChord = 1.2;
  const auto convert = [&](const Vec3& derivative, size_t span) {
    const double longest = kLongestPerChord * Distance(points[span], points[span + 1]);
    const bool tooLong = points.size() > 2 && Length(derivative) > longest;
    return (tooLong ? longest * Normalized(derivative) : derivative) / (t[span + 1] - t[span]);
  };
  return {convert(Vec3::From(&Given(perSpan)), 0), convert(Vec3::From(perSpan + 3), points.size() - 2)};
}

}  // namespace

long gm_CalcBesselTangentsFromPassingPoints(long count, PointsIn points, const double* parameters, Vec3Out start,
                                            Vec3Out end) {
  return Call([&] {
    const EndDerivatives derivatives = BesselDerivatives(GivenPoints(count, points), Given(parameters, count));
    start.Set(derivatives.start * (parameters[1] - parameters[0]));
    end.Set(derivatives.end * (parameters[count - 1] - parameters[count - 2]));
  });
}

long gm_InterpolatePointByCubicSpline(long count, const double* points, const double* parameters, _nw_curv** curve) {
  return Call([&] {
    Require(count >= 2, "at least two points are needed");
    const std::span<const double> t = Given(parameters, count);
    const std::vector<Weighted> given = GivenControlPoints(points, count);
    const double resolution = 1e3 * kKnotResolution * (t.back() - t.front());
    std::vector<Weighted> kept = {given.front()};
    std::vector<double> knots = {t.front()};
    for (long i = 1; i < count; ++i) {
      Require(t[i] >= t[i - 1] - resolution, "the parameters fall");
      if (t[i] - knots.back() <= resolution) continue;
      kept.push_back(given[i]);
      knots.push_back(t[i]);
    }
    kept.back() = given.back();
    knots.back() = t.back();
    HandOut(CurveOf(InterpolateRows(kept, knots)), curve);
  });
}

long nwNbPspt(const double* tolerances, int ends, int order, long count, PointsIn points, const double* derivatives,
              _nw_curv** curve) {
  return Call([&] {
    const std::vector<Vec3> given = GivenPoints(count, points);
    const std::vector<double> parameters = ChordParameters(given);
    for (long i = 1; i < count; ++i) {
      Require(Distance(given[i - 1], given[i]) > PointTolerance(tolerances), "two points coincide", kDegenerate);
    }
    Require(ends == 0 || (ends == 3 && order == kCubic), "these end conditions are not known");
    Require(order == 2 || order == kCubic || (order == 3 && count == 3), "this order is not served");
    if (order == 2) {
      std::vector<Weighted> corners;
      for (const Vec3& point : given) corners.push_back(Weighted::From(point));
      HandOut(Curve(Basis::FromBreaks(2, parameters), std::move(corners)), curve);
    } else if (order == 3) {
      HandOut(st_Parabola(given, parameters), curve);
    } else if (ends == 0) {
      HandOut(Interpolate(given, parameters), curve);
    } else {
      HandOut(Interpolate(given, parameters, st_TrueDerivatives(derivatives, given, parameters)), curve);
    }
  });
}

long gm_InterpolateCurvesByCubicSpline(long count, const _nw_curv* const* curves, const double* parameters,
                                       _nf_surf** surface) {
  return Call([&] { HandOut(Skin(GivenCurves(count, curves), Given(parameters, count)), surface); });
}

long gm_ApproximatePointsByCubicSplineCurve(const double* tolerances, long count, PointsIn points, _nw_curv** curve) {
  return Call([&]() -> long {
    constexpr long kOnlyOnePoint = -1;
    const std::vector<Vec3> given = GivenPoints(count, points);
    const double coincidence = PointTolerance(tolerances);
    if (std::ranges::all_of(given, [&](const Vec3& p) { return Distance(p, given.front()) <= coincidence; }))
      return kOnlyOnePoint;
    HandOut(ApproximatePoints(given, ApproximationTolerance(tolerances), coincidence), curve);
    return kOk;
  });
}

long mcApNb36(const double* tolerances, const _nw_curv* curve, _nw_curv** approximation) {
  constexpr bool kKeepEndTangents = true;
  return Call(
      [&] { HandOut(Approximate(Given(curve), ApproximationTolerance(tolerances), kKeepEndTangents), approximation); });
}

long yx_ApproximateNbc(const double*, double tolerance, int, const _nw_curv* curve, _nw_curv** approximation) {
  return Call([&] { HandOut(Approximate(Given(curve), tolerance), approximation); });
}

long mkApNb38(const double* tolerances, const _nf_surf* surface, _nf_surf** approximation) {
  return Call([&] { HandOut(Approximate(Given(surface), ApproximationTolerance(tolerances)), approximation); });
}

long mkApNb40(const double* tolerances, double, int, const _nf_surf* surface, _nf_surf** approximation) {
  return mkApNb38(tolerances, surface, approximation);
}

long gm_ProjectCrvOntoSrf(const double* tolerances, const _nw_curv* curve, const _nf_surf* surface, const double*,
                          _nw_curv** projected) {
  return Call(
      [&] { HandOut(ProjectCurve(Given(curve), Given(surface), ApproximationTolerance(tolerances)), projected); });
}

long yx_CalculateUvcForNbc(const double* tolerances, const _nw_curv* curve, const _nf_surf* surface,
                           _nw_curv** parameterCurve) {
  return Call([&] {
    HandOut(ParameterCurve(Given(curve), Given(surface), ApproximationTolerance(tolerances)), parameterCurve);
  });
}

long yx_CalculateUV3DGeometryFromUV(const double* tolerances, const _nw_curv* parameterCurve, const _nf_surf* surface,
                                    _nw_curv** curve) {
  return Call(
      [&] { HandOut(SpaceCurve(Given(parameterCurve), Given(surface), ApproximationTolerance(tolerances)), curve); });
}

long uvUVLinearize(const double* tolerances, const _nf_surf* surface, _nw_curv* parameterCurve) {
  return Call([&] {
    const Curve& path = Given(parameterCurve);
    const Curve line = Rescaled(Line(path.start(), path.end()), path.range());
    const auto onSurface = [&](const Vec3& uv) { return Given(surface).PointAt({uv.x, uv.y}); };
    for (const double t : path.basis().Samples(2 * path.order())) {
      const Vec3 uv = path.PointAt(t);
      if (Distance(onSurface(uv), onSurface(Project(line, uv).point)) > ApproximationTolerance(tolerances)) return;
    }
    *parameterCurve = line;
  });
}

long sfFillSrf4(const double* tolerances, const _nw_curv* v0, const _nw_curv* v1, const _nw_curv* u0,
                const _nw_curv* u1, _nf_surf** surface) {
  return Call([&] {
    HandOut(CoonsPatch(Given(v0), Given(v1), Given(u0), Given(u1), ApproximationTolerance(tolerances)), surface);
  });
}

long sfFillSrf3_2(const double* tolerances, const _nw_curv* u1, const _nw_curv* u0, const _nw_curv* base,
                  _nf_surf** surface) {
  return Call([&] {
    const Vec3 apex = Midpoint(Given(u0).end(), Given(u1).end());
    const Vec3 start = Given(base).start();
    const Curve bottom = Distance(start, u0->start()) <= Distance(start, u1->start()) ? *base : Reversed(*base);
    HandOut(CoonsPatch(bottom, Line(apex, apex), WithEnds(*u0, u0->start(), apex), WithEnds(*u1, u1->start(), apex),
                       ApproximationTolerance(tolerances)),
            surface);
  });
}

long ftSfCvF5(const _nf_surf* surface, const _nw_curv* curve, double tolerance, const double*, int side,
              _nf_surf** fitted) {
  return Call([&] { HandOut(WithBoundary(Given(surface), GivenSide(side), Given(curve), tolerance), fitted); });
}

long gm_GetLimitTime4FittingSurface(int* work) { return st_GetLimit(s_fitWork, work); }
long gm_SetLimitTime4FittingSurface(int work) { return st_SetLimit(s_fitWork, work); }
long gm_GetMaxIteration4FittingSurface(int* iterations) { return st_GetLimit(s_fitIterations, iterations); }
long gm_SetMaxIteration4FittingSurface(int iterations) { return st_SetLimit(s_fitIterations, iterations); }
long gm_GetMaxNumCntrl4FittingSurface(int* controlPoints) { return st_GetLimit(s_fitControlPoints, controlPoints); }
long gm_SetMaxNumCntrl4FittingSurface(int controlPoints) { return st_SetLimit(s_fitControlPoints, controlPoints); }

long gm_FitSurfaceToCurves3(const double*, double narrow, double wide, const _nf_surf* surface, long count,
                            const _nw_curv* const* curves, int, double, int, _nf_surf** fitted, _nf_surf** second,
                            double* gapBefore, double* gapAfter, double* secondGap,
                            const std::function<bool()>& stopWanted) {
  return Call([&]() -> long {
    constexpr long kWithinWide = -1, kBeyondWide = -2;
    RequireFinite(wide);
    const std::vector<Curve> given = GivenCurves(count, curves);
    FitLimits limits = st_Limits();
    limits.stopWanted = stopWanted;
    SurfaceFit fit = Deform(Given(surface), {.curves = given, .curveTolerance = narrow}, limits);
    HandOut(std::move(fit.surface), fitted);
    SetIfWanted(second, nullptr);
    SetIfWanted(gapBefore, fit.gapBefore);
    SetIfWanted(gapAfter, fit.gapAfter);
    SetIfWanted(secondGap, HUGE_VAL);
    if (fit.withinTolerance) return kOk;
    return fit.gapAfter <= wide ? kWithinWide : kBeyondWide;
  });
}

long gm_FitSurfaceToCurvesAndPointsWithRespectiveTol(const double*, double curveTolerance, double wideCurveTolerance,
                                                     double pointTolerance, const _nf_surf* surface, long curveCount,
                                                     const _nw_curv* const* curves, const double*, long pointCount,
                                                     PointsIn points, PointsIn measured, const double* parameters,
                                                     double, int, int, int, int, _nf_surf** fitted, _nf_surf** second,
                                                     double* gapBefore, double* gapAfter, double* secondGap, int, int,
                                                     int, int, int) {
  return Call([&]() -> long {
    constexpr long kNoGain = -1, kMissed = -2;
    const Surface& input = Given(surface);
    const std::vector<Curve> givenCurves = curveCount > 0 ? GivenCurves(curveCount, curves) : std::vector<Curve>{};
    const std::vector<Vec3> targets = pointCount > 0 ? GivenPoints(pointCount, points) : std::vector<Vec3>{};
    const std::vector<Vec3> checked =
        pointCount > 0 && !measured.IsNull() ? GivenPoints(pointCount, measured) : targets;
    std::vector<Vec2> guesses;
    if (parameters != nullptr) {
      for (long i = 0; i < pointCount; ++i) guesses.push_back(GivenParameters(parameters + 2 * i));
    }
    RequireFinite(wideCurveTolerance);
    SetIfWanted(second, nullptr);
    SetIfWanted(secondGap, HUGE_VAL);

    const FitTargets fitTargets{.curves = givenCurves,
                                .curveTolerance = curveTolerance,
                                .points = targets,
                                .pointGuesses = guesses,
                                .pointTolerance = pointTolerance};
    SurfaceFit fit = Deform(input, fitTargets, st_Limits());
    // The reported gap is that of the points asked for, found from their guesses on the result.
    const auto largestGap = [&](const Surface& result) {
      double largest = 0.0;
      for (size_t i = 0; i < checked.size(); ++i) {
        const SurfaceFoot foot =
            guesses.empty() ? Project(result, checked[i]) : Project(result, checked[i], guesses[i]);
        largest = std::max(largest, foot.distance);
      }
      for (const Curve& curve : givenCurves) largest = std::max(largest, LargestGap(curve, result).foot.distance);
      return largest;
    };
    const double before = largestGap(input), after = largestGap(fit.surface);
    SetIfWanted(gapBefore, before);
    if (!(after < before) && before > 0.0) {
      SetIfWanted(gapAfter, before);
      HandOut(Surface(input), fitted);
      return kNoGain;
    }
    SetIfWanted(gapAfter, after);
    HandOut(std::move(fit.surface), fitted);
    if (fit.withinTolerance || (givenCurves.empty() && after <= pointTolerance)) return kOk;
    return kMissed;
  });
}

long gm_FitSurfaceToSeparatedCurves(const double* tolerances, double narrow, double wide, const _nf_surf* surface,
                                    long count, const _nw_curv* const* curves, int, double, int, double,
                                    _nf_surf** fitted, _nf_surf** second, double* gapBefore, double* gapAfter,
                                    double* secondGap) {
  return gm_FitSurfaceToCurves3(tolerances, narrow, wide, surface, count, curves, 0, -1.0, 0, fitted, second, gapBefore,
                                gapAfter, secondGap);
}

long yx_CalcSurfaceFromPoints(long count, PointsIn points, PointsIn normals, _nf_surf** surface, double* distances,
                              double* parameters) {
  return Call([&] {
    Given(surface);
    Require(count >= 0, "a count is negative");
    const std::vector<Vec3> given = count > 0 ? GivenPoints(count, points) : std::vector<Vec3>{};
    const std::vector<Vec3> directions = count > 0 ? GivenPoints(count, normals) : std::vector<Vec3>{};
    Vec3 centre{}, normal{};
    for (long i = 0; i < count; ++i) {
      centre += given[i] / static_cast<double>(count);
      normal += directions[i];
    }
    if (!Normalize(normal)) normal = {0, 0, 1};
    // Axes in the plane, from the coordinate axis that lies farthest out of it.
    const Vec3 helper = std::fabs(normal.x) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    const Vec3 axisU = Normalized(Rejected(helper, normal)), axisV = Cross(normal, axisU);
    Vec2 low{0, 0}, high{0, 0};
    for (long i = 0; i < count; ++i) {
      const Vec3 offset = given[i] - centre;
      const Vec2 inPlane{Dot(offset, axisU), Dot(offset, axisV)};
      low = i == 0 ? inPlane : Vec2{std::min(low.x, inPlane.x), std::min(low.y, inPlane.y)};
      high = i == 0 ? inPlane : Vec2{std::max(high.x, inPlane.x), std::max(high.y, inPlane.y)};
    }
    constexpr double kUnitHalfWidth = 0.5, kNoExtent = 1e-9;
    const auto widen = [&](double& from, double& to) {
      if (to - from > kNoExtent) return;
      const double middle = 0.5 * (from + to);
      from = middle - kUnitHalfWidth, to = middle + kUnitHalfWidth;
    };
    widen(low.x, high.x);
    widen(low.y, high.y);
    const auto planePoint = [&](double u, double v) {
      return centre + (low.x + u * (high.x - low.x)) * axisU + (low.y + v * (high.y - low.y)) * axisV;
    };
    std::vector<Weighted> net;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) net.push_back(Weighted::From(planePoint(i / 3.0, j / 3.0)));
    }
    const Basis cubic(4, {0, 0, 0, 0, 1, 1, 1, 1});
    Surface plane(cubic, cubic, std::move(net));
    for (long i = 0; i < count; ++i) {
      const Vec3 offset = given[i] - centre;
      if (distances) distances[i] = Dot(offset, normal);
      if (parameters) {
        parameters[2 * i] = (Dot(offset, axisU) - low.x) / (high.x - low.x);
        parameters[2 * i + 1] = (Dot(offset, axisV) - low.y) / (high.y - low.y);
      }
    }
    HandOut(std::move(plane), surface);
  });
}

long yx_CalcRectSurfaceFromCurves(const double* tolerances, int, int, int, long count, const _nw_curv* const* curves,
                                  _nf_surf** surface) {
  return Call([&] {
    HandOut(SurfaceThroughCurves(GivenCurves(count, curves), ApproximationTolerance(tolerances), st_Limits()).surface,
            surface);
  });
}
