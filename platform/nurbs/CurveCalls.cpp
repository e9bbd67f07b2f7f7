#include "nurbs/CurveCalls.h"

#include <numbers>

#include "nurbs/CallSupport.h"
#include "nurbs/Rows.h"
#include "vector/Angle.h"

using namespace nurbs;

namespace {

const Weighted& st_ControlPoint(const Curve* curve, int index) {
  Require(index >= 0 && index < Given(curve).count(), "the control point does not exist");
  return curve->controlPoints()[index];
}

Vec3 st_EndDerivative(const Curve& curve, bool atEnd) {
  const Vec3 derivative = curve.Evaluate(atEnd ? curve.range().last : curve.range().first, 1).first;
  return derivative == Vec3{} ? EndTangent(curve, atEnd) : derivative;
}

/// Null reads as a vector that no check lets through.
Vec3 st_Optional(const double* vector) { return Vec3In(vector); }

}  // namespace

long nwStNURB(int order, int count, const double* controlPoints, const double* knots, _nw_curv** curve) {
  return Call([&] {
    const std::span<const double> given = GivenKnots(order, count, knots);
    HandOut(CurveOf(Clamped(order, given, GivenControlPoints(controlPoints, count))), curve);
  });
}

long gm_CreateLineNbc(Vec3In from, Vec3In to, _nw_curv** line) {
  return Call([&] { HandOut(Line(from, to), line); });
}

long nwCvLnNb(const double*, int, Vec3In from, Vec3In to, _nw_curv** line) { return gm_CreateLineNbc(from, to, line); }

long nwCpyNbs(const _nw_curv* curve, _nw_curv** copy) {
  return Call([&] { HandOut(Given(curve), copy); });
}

long nwFreNbs(_nw_curv** curve) { return Free(curve); }

long nwGetInt(const _nw_curv* curve, int* order, int* count, int* knotCount) {
  return Call([&] {
    SetIfWanted(order, Given(curve).order());
    SetIfWanted(count, curve->count());
    SetIfWanted(knotCount, curve->count() + curve->order());
  });
}

long nwGetDbl(const _nw_curv* curve, double* controlPoints, double* knots) {
  return Call([&] {
    CopyOut(Given(curve).controlPoints(), controlPoints);
    CopyOut(curve->basis().knots(), knots);
  });
}

long nwSetDbl(_nw_curv* curve, const double* controlPoints, const double* knots) {
  return Call([&] {
    Basis basis = WithGivenKnots(Given(curve).basis(), knots);
    *curve = Curve(std::move(basis),
                   controlPoints ? GivenControlPoints(controlPoints, curve->count()) : curve->controlPoints());
  });
}

long yc_GetNbcOrder(const _nw_curv* curve, int* order) { return nwGetInt(curve, order, nullptr); }

long yc_GetNbcNumCpt(const _nw_curv* curve, int* count) { return nwGetInt(curve, nullptr, count); }

long yc_GetNbcKnot(const _nw_curv* curve, int index, double* knot) {
  return Call([&] {
    const std::vector<double>& knots = Given(curve).basis().knots();
    Require(index >= 0 && index < std::ssize(knots), "the knot does not exist");
    SetIfWanted(knot, knots[index]);
  });
}

long yc_GetNbcStartParam(const _nw_curv* curve, double* t) { return gm_GetCurveParamRange(curve, t, nullptr); }

long yc_GetNbcEndParam(const _nw_curv* curve, double* t) { return gm_GetCurveParamRange(curve, nullptr, t); }

long gm_GetCurveParamRange(const _nw_curv* curve, double* start, double* end) {
  return Call([&] {
    SetIfWanted(start, Given(curve).range().first);
    SetIfWanted(end, curve->range().last);
  });
}

long yc_GetNbcCptOrd(double, const _nw_curv* curve, int index, Vec3Out point) {
  return Call([&] { point.Set(st_ControlPoint(curve, index).point()); });
}

long yc_GetNbcCptHom(const _nw_curv* curve, int index, double point[4]) {
  return Call([&] { CopyOut(std::vector{st_ControlPoint(curve, index)}, point); });
}

long nwGetGreville(const _nw_curv* curve, int index, double* t) {
  return Call([&] { SetIfWanted(t, Given(curve).basis().Greville(index)); });
}

long gm_GetNbcKnots2(double tolerance, const _nw_curv* curve, long* count, double** knots, int** multiplicities) {
  return Call([&] { HandOutKnots(Given(curve).basis(), tolerance, count, knots, multiplicities); });
}

long gm_GetNbcKnots(double tolerance, const _nw_curv* curve, long* count, double** knots) {
  return gm_GetNbcKnots2(tolerance, curve, count, knots, nullptr);
}

long gr_GetNbcKnots(double tolerance, const _nw_curv* curve, long* count, double** knots) {
  return gm_GetNbcKnots(tolerance, curve, count, knots);
}

long nwSchMnt(const double*, double t, const _nw_curv* curve, int* multiplicity) {
  return Call([&] { SetIfWanted(multiplicity, Given(curve).basis().Multiplicity(Finite(t))); });
}

long yc_GetNbcType(const _nw_curv* curve, int* type) {
  return Call([&] { SetIfWanted(type, Given(curve).type()); });
}

long gm_CheckUnKnownCurve(const double* tolerances, const _nw_curv* curve, _nw_curv** recognised) {
  constexpr int kSamples = 64;
  return Call([&] {
    Given(recognised);
    *recognised = nullptr;
    const Curve& given = Given(curve);
    const double tolerance = Finite(Given(tolerances, 3)[YX_TOL_APPROXIMATION]);
    const double point = PointTolerance(tolerances);
    const Interval range = given.range();
    std::vector<Vec3> samples;
    for (int k = 0; k <= kSamples; ++k) samples.push_back(given.PointAt(range.At(static_cast<double>(k) / kSamples)));
    const Vec3 from = samples.front(), to = samples.back();

    // A line: every sample near the chord, which has a length.
    const double chord = Distance(from, to);
    if (chord > point) {
      const Vec3 along = (to - from) / chord;
      const bool straight = std::ranges::all_of(samples, [&](const Vec3& p) {
        const double t = std::clamp(Dot(p - from, along), 0.0, chord);
        return Distance(p, from + t * along) <= tolerance;
      });
      if (straight) {
        Curve line = Line(from, to);
        line.SetType(kLineCurve);
        HandOut(std::move(line), recognised);
        return;
      }
    }

    // A circle through three samples, then every sample near it in its plane.
    const bool closed = chord <= point;
    const Vec3 a = from, b = samples[kSamples / 3], c = closed ? samples[2 * kSamples / 3] : to;
    const Vec3 normal = Cross(b - a, c - a);
    if (SquaredLength(normal) <= point * point * point * point) return;
    const Vec3 ab = b - a, ac = c - a;
    const Vec3 centre = a + (Cross(normal, ab) * SquaredLength(ac) + Cross(ac, normal) * SquaredLength(ab)) /
                                (2.0 * SquaredLength(normal));
    const double radius = Distance(centre, a);
    const Vec3 axis = Normalized(normal);
    const bool round = std::ranges::all_of(samples, [&](const Vec3& p) {
      return std::abs(Distance(p, centre) - radius) <= tolerance && std::abs(Dot(p - centre, axis)) <= tolerance;
    });
    if (!round) return;
    const Vec3 x = (a - centre) / radius;
    const Vec3 y = Cross(axis, x);
    double angle = 2.0 * std::numbers::pi;
    if (!closed) {
      angle = std::atan2(Dot(to - centre, y), Dot(to - centre, x));
      if (angle <= 0.0) angle += 2.0 * std::numbers::pi;
    }
    Curve arc = Rescaled(Arc(centre, x, y, radius, {0.0, angle}));
    arc.SetType(kArcCurve);
    HandOut(std::move(arc), recognised);
  });
}

long yc_SetNbcType(_nw_curv* curve, int type) {
  return Call([&] { Given(curve).SetType(type); });
}

long gm_CheckNbcFlagAll(const double*, double tolerance, const _nw_curv* curve) {
  return Call([&] {
    const Curve& checked = Given(curve);
    for (const Weighted& point : checked.controlPoints())
      Require(std::isfinite(point.w) && IsFinite(point.point()), "a control point is not finite");
    Require(BoxOf(checked.controlPoints()).diagonal() > tolerance, "the curve is a point");
  });
}

long yc_GetNbcRational(const _nw_curv* curve, int* rational, std::nullptr_t) {
  return Call([&] { SetIfWanted(rational, Given(curve).IsRational()); });
}

long gm_CheckNbcRational(double, const _nw_curv* curve, int* rational) { return yc_GetNbcRational(curve, rational); }

long gr_CheckNbcRational(const double*, double, const _nw_curv* curve, int* rational) {
  return yc_GetNbcRational(curve, rational);
}

long gm_CheckNbcOpnCls(const double*, double gap, const _nw_curv* curve, int* closed) {
  return Call([&] { SetIfWanted(closed, IsClosed(Given(curve), Finite(gap))); });
}

long yc_GetNbcOpnCls(const _nw_curv* curve, int* closed) {
  return gm_CheckNbcOpnCls(nullptr, kKernelTolerances[YX_TOL_POINT], curve, closed);
}

long nwPlnChk(const double* tolerances, const _nw_curv* curve, int* kind, Vec3Out origin, Vec3Out normal) {
  return Call([&] {
    const double tolerance = PointTolerance(tolerances);
    std::vector<Vec3> points;
    for (const Weighted& point : Given(curve).controlPoints()) points.push_back(point.point());
    const Analytic plane = FitPlane(points);
    double offPlane = 0.0, offLine = 0.0;
    for (const Vec3& point : points) {
      offPlane = std::max(offPlane, std::abs(Dot(point - plane.origin, plane.axis)));
      offLine = std::max(offLine, Length(Rejected(point - plane.origin, plane.x)));
    }
    SetIfWanted(kind, offLine <= tolerance ? -1 : (offPlane <= tolerance ? 1 : 0));
    origin.Set(plane.origin);
    normal.Set(plane.axis);
  });
}

long yc_GetNbcPlnflg(const _nw_curv* curve, int* planar) {
  int kind = 0;
  const long status = nwPlnChk(kKernelTolerances.data(), curve, &kind, nullptr, nullptr);
  if (status == kOk) SetIfWanted(planar, kind != 0);
  return status;
}

long yx_ckktdp(const double*, const _nw_curv* curve, int* corners, std::nullptr_t, std::nullptr_t, std::nullptr_t) {
  return Call([&] {
    double smoothDegrees = 0.0;
    yx_GetTolByIndex(YX_MODEL_TOL_TANGENT_ANGLE, &smoothDegrees);
    const std::vector<double> breaks =
        Given(curve).basis().Breaks(2.0 * kKnotResolution * Given(curve).range().length());
    int count = 0;
    for (size_t i = 1; i + 1 < breaks.size(); ++i) {
      const Vec3 arriving = EndTangent(Trimmed(*curve, {breaks[i - 1], breaks[i]}), true);
      const Vec3 leaving = EndTangent(Trimmed(*curve, {breaks[i], breaks[i + 1]}), false);
      count += Angle(arriving, leaving) > ToRadians(smoothDegrees);
    }
    SetIfWanted(corners, count);
  });
}

long mcCheckShortSegment(const double* tolerances, const _nw_curv* curve, long* count, int** spans) {
  return Call([&] {
    const double limit = ApproximationTolerance(tolerances);
    const std::vector<double>& knots = Given(curve).basis().knots();
    std::vector<int> found;
    for (int k = curve->order() - 1; k < curve->count(); ++k) {
      if (knots[k] < knots[k + 1] && ArcLength(*curve, {knots[k], knots[k + 1]}) < limit) found.push_back(k);
    }
    HandOutArray(found, spans);
    SetIfWanted(count, std::ssize(found));
  });
}

long nwGtPtVc(const double*, int derivatives, double t, const _nw_curv* curve, Vec3Out point, Vec3Out first,
              Vec3Out second) {
  return Call([&] {
    const CurvePoint p = Given(curve).Evaluate(Finite(t), derivatives);
    point.Set(p.point);
    if (derivatives >= 1) first.Set(p.first);
    if (derivatives >= 2) second.Set(p.second);
  });
}

long yx_gtptvc(const double* tolerances, int derivatives, double t, const _nw_curv* curve, Vec3Out point, Vec3Out first,
               Vec3Out second) {
  return nwGtPtVc(tolerances, derivatives, t, curve, point, first, second);
}

long gm_GetNbcTerminals(const double*, const _nw_curv* curve, int derivatives, Vec3Out start, Vec3Out end,
                        Vec3Out startDerivative, Vec3Out endDerivative) {
  return Call([&] {
    start.Set(Given(curve).start());
    end.Set(curve->end());
    if (derivatives < 1) return;
    startDerivative.Set(st_EndDerivative(*curve, false));
    endDerivative.Set(st_EndDerivative(*curve, true));
  });
}

long yc_PrepareNbcPolynomial(const _nw_curv* curve) { return yc_CheckNbcPolynomial(curve, nullptr); }

long nwStPlcv(const _nw_curv* curve) { return yc_PrepareNbcPolynomial(curve); }

long yc_CheckNbcPolynomial(const _nw_curv* curve, int* prepared) {
  if (!curve) return kNullArgument;
  SetIfWanted(prepared, 1);
  return kOk;
}

long nwLenNbs(const double*, double from, double to, const _nw_curv* curve, double* length) {
  return Call([&] { SetIfWanted(length, ArcLength(Given(curve), {from, to})); });
}

long nwLenNbs2(const double* tolerances, double from, double to, const _nw_curv* curve, double* length) {
  return nwLenNbs(tolerances, from, to, curve, length);
}

long nwIsShortCurve(const double*, double limit, const _nw_curv* curve, int, double from, double to, int* isShort,
                    double* length, const int*) {
  return Call([&] {
    const double arc = ArcLength(Given(curve), {from, to});
    SetIfWanted(isShort, arc < Finite(limit));
    SetIfWanted(length, arc);
  });
}

long gm_IsShortCurve(const double* tolerances, double limit, const _nw_curv* curve, int, double from, double to,
                     int* isShort, double* length, const int*) {
  return nwIsShortCurve(tolerances, limit, curve, 1, from, to, isShort, length);
}

long nwBoxNbs(const double*, const _nw_curv* curve, Vec3Out min, Vec3Out max) {
  return Call([&] {
    // The control polygon of a refined curve hugs it.
    const Basis& basis = Given(curve).basis();
    const Box3 box = BoxOf(Rebased(*curve, basis.WithKnots(basis.Samples(2 * curve->order()))).controlPoints());
    min.Set(box.min);
    max.Set(box.max);
  });
}

long nwBoxNbs2(const double* tolerances, const _nw_curv* curve, int, Vec3Out min, Vec3Out max) {
  return nwBoxNbs(tolerances, curve, min, max);
}

long gm_Get3DBoxOfCurveCpt(double, double, const _nw_curv* curve, double box[6]) {
  return Call([&] {
    const Box3 bounds = BoxOf(Given(curve).controlPoints());
    bounds.min.CopyTo(&Given(box));
    bounds.max.CopyTo(box + 3);
  });
}

long gm_SamplePointsOnCurve(double, const _nw_curv* curve, int density, long* count, double** parameters) {
  return Call([&] {
    constexpr int kFewestSteps = 8, kHighestDensity = 1000000;
    Require(density > 0 && density <= kHighestDensity, "the density is out of range");
    const int spans = static_cast<int>(Given(curve).basis().Samples(1).size()) - 1;
    const std::vector<double> samples =
        curve->basis().Samples(std::max(density * (curve->order() - 1), (kFewestSteps + spans - 1) / spans));
    HandOutArray(samples, parameters);
    SetIfWanted(count, std::ssize(samples));
  });
}

long yx_CreateMeshForCurve(const double limits[2], const _nw_curv* curve, long* count, Vec3** points,
                           double** parameters) {
  return Call([&] {
    const double chordHeight = Given(limits);
    const std::vector<double> samples = Tessellate(Given(curve), chordHeight, ToRadians(limits[1]));
    std::vector<Vec3> polyline;
    for (const double t : samples) polyline.push_back(curve->PointAt(t));
    HandOutArray(polyline, points);
    HandOutArray(samples, parameters);
    SetIfWanted(count, std::ssize(samples));
  });
}

long nwRevNbs(const _nw_curv* curve, _nw_curv** reversed) {
  return Call([&] { HandOut(Reversed(Given(curve)), reversed); });
}

long yx_NormalizeCurve(_nw_curv* curve) {
  return Call([&] { *curve = Rescaled(Given(curve)); });
}

long nwTrmNbs(const double*, double from, double to, const _nw_curv* curve, _nw_curv** part) {
  return Call([&] { HandOut(Rescaled(Trimmed(Given(curve), {from, to})), part); });
}

long uvPrtCv1(const double*, double from, double to, const _nw_curv* curve, _nw_curv** part) {
  return Call([&] { HandOut(Trimmed(Given(curve), {from, to}), part); });
}

long gm_CheckResultOfBreakingNbc(const double*, double gap, const _nw_curv* curve, double t, int* acceptable) {
  return Call([&] {
    const Curve& given = Given(curve);
    const double cut = given.basis().Snap(Finite(t));
    const Interval range = given.range();
    const bool inside = cut > range.first && cut < range.last;
    const double limit = Finite(gap);
    SetIfWanted(acceptable,
                inside && ArcLength(given, {range.first, cut}) > limit && ArcLength(given, {cut, range.last}) > limit);
  });
}

long nwBrkNb4(const double*, double t, const _nw_curv* curve, int* refused, _nw_curv** first, _nw_curv** second) {
  return Call([&] {
    const double cut = Given(curve).basis().Snap(Finite(t));
    const bool atEnd = cut == curve->range().first || cut == curve->range().last;
    if (!atEnd) {
      auto [head, tail] = Split(*curve, cut);
      HandOutBoth(std::move(head), first, std::move(tail), second);
    }
    SetIfWanted(refused, atEnd);
  });
}

long nwConNbs(const double*, const _nw_curv* a, const _nw_curv* b, _nw_curv** joined) {
  return Call([&] { HandOut(Joined(Given(a), Given(b)), joined); });
}

long gm_ExtendCurveByLength(const double*, const _nw_curv* curve, int mode, double length, _nw_curv** extended) {
  return Call([&] {
    Require(mode >= 1 && mode <= 3, "there is no such end");
    Require(Finite(length) > 0.0, "the length is not positive");
    Curve result = Given(curve);
    if (mode & 1) {
      const Vec3 start = result.start();
      result = Joined(Line(start - length * EndTangent(*curve, false), start), result);
    }
    if (mode & 2) {
      const Vec3 end = result.end();
      result = Joined(result, Line(end, end + length * EndTangent(*curve, true)));
    }
    HandOut(Rescaled(result), extended);
  });
}

long nwConNb1(const double* tolerances, const _nw_curv* a, const _nw_curv* b, _nw_curv** joined) {
  return nwConNbs(tolerances, a, b, joined);
}

long gm_ForceToConnect2Nbs(const double* tolerances, const _nw_curv* a, const _nw_curv* b, _nw_curv** joined) {
  return nwConNbs(tolerances, a, b, joined);
}

long nwDupNbs(const double*, int order, _nw_curv* curve) {
  return Call([&] {
    const Basis raised = Given(curve).basis().Raised(order);
    *curve = Rebased(*curve, raised);
  });
}

long nwInsNt(const double*, double t, int* multiplicity, _nw_curv* curve) {
  return Call([&] {
    const Basis refined = WithGivenKnot(Given(curve).basis(), t, 1);
    *curve = Rebased(*curve, refined);
    SetIfWanted(multiplicity, refined.Multiplicity(t));
  });
}

long nwInsNts(const double*, double t, int times, const _nw_curv* curve, _nw_curv** refined) {
  return Call([&] {
    const Basis basis = WithGivenKnot(Given(curve).basis(), t, times);
    HandOut(Rebased(*curve, basis), refined);
  });
}

long nwRmvNt(const double*, double t, int* multiplicity, _nw_curv* curve) {
  return Call([&] {
    *curve = WithoutKnot(Given(curve), Finite(t));
    SetIfWanted(multiplicity, curve->basis().Multiplicity(t));
  });
}

long yx_RemoveKnotsFromCurve(const double* tolerances, const _nw_curv* curve, int* removed, _nw_curv** reduced) {
  return Call([&] {
    HandOut(WithFewerKnots(Given(curve), ApproximationTolerance(tolerances)), reduced);
    SetIfWanted(removed, curve->count() - (*reduced)->count());
  });
}

long nwMovNbs(const double*, _nw_curv* curve, Vec3In offset) {
  return Call([&] {
    *curve = Transformed(Given(curve), {{{1, 0, 0, offset.x}, {0, 1, 0, offset.y}, {0, 0, 1, offset.z}, {0, 0, 0, 1}}});
  });
}

long nwMtxNbs(const double*, const double* matrix, _nw_curv* curve) {
  return Call([&] { *curve = Transformed(Given(curve), GivenMatrix(matrix)); });
}

long yx_ftcvvx2(const double*, const _nw_curv* curve, Vec3In start, Vec3In end, int, _nw_curv** bent) {
  return Call([&] { HandOut(WithEnds(Given(curve), start, end), bent); });
}

long ftCvPtF4(const _nw_curv* curve, int end, Vec3In point, int, const double*, _nw_curv** bent) {
  return Call([&] {
    Require(end == 1 || end == 2, "there is no such end");
    const Curve& given = Given(curve);
    HandOut(end == 1 ? WithEnds(given, point, given.end()) : WithEnds(given, given.start(), point), bent);
  });
}

long ftCvPtF5(const _nw_curv* curve, int end, Vec3In point, int, const double* tolerances, _nw_curv** bent) {
  return ftCvPtF4(curve, end, point, 0, tolerances, bent);
}

long gm_MaintainNbcTerminalContinuity(const double*, const _nw_curv* curve, int terminal, int level,
                                      const double* point, const double* tangent, const double* normal,
                                      double curvature, _nw_curv** adjusted, double moves[3]) {
  return Call([&] {
    Require(terminal == 0 || terminal == 1, "there is no such end");
    const Terminal wanted = {level, st_Optional(point), st_Optional(tangent), st_Optional(normal), curvature};
    HandOut(WithTerminal(Given(curve), terminal == 1, wanted), adjusted);
    for (int k = 0; moves && k < 3; ++k) {
      const int i = terminal == 1 ? curve->count() - 1 - k : k;
      moves[k] =
          k <= level ? Distance(curve->controlPoints()[i].point(), (*adjusted)->controlPoints()[i].point()) : 0.0;
    }
  });
}
