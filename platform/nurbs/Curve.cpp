#include "nurbs/Curve.h"

#include <numbers>

#include "nurbs/BasisFunctions.h"
#include "nurbs/Checks.h"
#include "nurbs/Rows.h"

using namespace nurbs;

namespace {

template <int kDerivatives, int kFixedOrder>
CurvePoint st_Evaluate(const Curve& curve, double t) {
  const int order = kFixedOrder ? kFixedOrder : curve.order();
  BasisValues basis;
  EvaluateBasis<kDerivatives, kFixedOrder>(curve.basis(), t, basis);
  const auto sum = [&](int k) { return Combine(basis.derivative[k], &curve.controlPoints()[basis.first], order); };

  CurvePoint result = {};
  const Weighted value = sum(0);
  const double inverseWeight = 1.0 / value.w;
  result.point = value.xyz() * inverseWeight;
  if constexpr (kDerivatives >= 1) {
    const Weighted first = sum(1);
    result.first = (first.xyz() - result.point * first.w) * inverseWeight;
    if constexpr (kDerivatives >= 2) {
      const Weighted second = sum(2);
      result.second = (second.xyz() - result.first * (2.0 * first.w) - result.point * second.w) * inverseWeight;
    }
  }
  return result;
}

template <int kDerivatives>
CurvePoint st_Evaluate(const Curve& curve, double t) {
  return curve.order() == kCubic ? st_Evaluate<kDerivatives, kCubic>(curve, t) : st_Evaluate<kDerivatives, 0>(curve, t);
}

/// The length over a range inside one span.
double st_GaussLength(const Curve& curve, Interval range) {
  double sum = 0.0;
  for (const auto& [fraction, weight] : kGaussNodes)
    sum += weight * Length(curve.Evaluate(range.At(fraction), 1).first);
  return range.length() * sum;
}

double st_RefinedLength(const Curve& curve, Interval range, double estimate, double tolerance, int depthLeft) {
  const Interval lower = {range.first, range.middle()}, upper = {range.middle(), range.last};
  const double lowerLength = st_GaussLength(curve, lower), upperLength = st_GaussLength(curve, upper);
  if (depthLeft == 0 || std::abs(lowerLength + upperLength - estimate) <= tolerance) return lowerLength + upperLength;
  return st_RefinedLength(curve, lower, lowerLength, tolerance, depthLeft - 1) +
         st_RefinedLength(curve, upper, upperLength, tolerance, depthLeft - 1);
}

/// Decides by the control polygon, which bounds both the height and the turning of its curve.
bool st_IsFlat(const Curve& piece, double chordHeight, double angle) {
  const Vec3 start = piece.start(), chord = piece.end() - start;
  const double negligible = std::max(1e-6 * chordHeight, RoundingDistance(BoxOf(piece.controlPoints())));
  double turning = 0.0;
  Vec3 previous = start, previousLeg = {};
  for (const Weighted& control : piece.controlPoints()) {
    const Vec3 point = control.point(), leg = point - previous;
    const double along = SquaredLength(chord) > 0.0 ? Dot(point - start, chord) / SquaredLength(chord) : 0.0;
    if (Length(point - start - chord * std::clamp(along, 0.0, 1.0)) > chordHeight) return false;
    if (Length(leg) <= negligible) continue;
    turning += Angle(previousLeg, leg);
    previous = point;
    previousLeg = leg;
  }
  return turning <= angle;
}

/// Appends the ends of the flat pieces of `piece`. It is split at knots first, so that corners become vertices.
void st_Tessellate(const Curve& piece, double chordHeight, double angle, int halvingsLeft, std::vector<double>& ends) {
  const Interval range = piece.range();
  const double middleKnot = piece.basis().knots()[piece.basis().knots().size() / 2];
  const double margin = kKnotResolution * range.length();
  const bool cutsAtKnot = middleKnot > range.first + margin && middleKnot < range.last - margin;
  const double cut = cutsAtKnot ? middleKnot : range.middle();
  const bool divisible = halvingsLeft > 0 && IsDivisible(range);
  if (!divisible || st_IsFlat(piece, chordHeight, angle)) return ends.push_back(range.last);
  for (const Interval half : {Interval{range.first, cut}, Interval{cut, range.last}}) {
    st_Tessellate(Trimmed(piece, half), chordHeight, angle, halvingsLeft - !cutsAtKnot, ends);
  }
}

}  // namespace

_nw_curv::_nw_curv(nurbs::Basis basis, std::vector<Weighted> points, int type)
    : m_basis(std::move(basis)), m_points(std::move(points)), m_type(type) {
  Require(std::ssize(m_points) == m_basis.count(), "the control points do not fit the knots");
  RequireControlPoints(m_points);
  m_rational = std::ranges::any_of(m_points, [&](const Weighted& p) { return !SameWeight(p.w, m_points.front().w); });
  for (int first = 0; first + order() <= count(); first += kSpansPerBox) {
    m_spanBoxes.push_back(
        BoxOf(std::span(m_points).subspan(first, std::min(kSpansPerBox + order() - 1, count() - first))));
  }
}

double _nw_curv::Length() const {
  return m_length.Get([this] { return ArcLength(*this, range()); });
}

CurvePoint _nw_curv::Evaluate(double t, int derivatives) const {
  t = range().Clamp(t);
  if (derivatives <= 0) return st_Evaluate<0>(*this, t);
  return derivatives == 1 ? st_Evaluate<1>(*this, t) : st_Evaluate<2>(*this, t);
}

namespace nurbs {

Curve Line(const Vec3& from, const Vec3& to) {
  return {Basis(), {Weighted::From(from), Weighted::From(to)}, kLineCurve};
}

Curve Arc(const Vec3& centre, const Vec3& x, const Vec3& y, double radius, Interval angles) {
  constexpr double kQuarterTurn = std::numbers::pi / 2.0, kSlack = 1e-9;
  const double quarters = std::abs(angles.length()) / kQuarterTurn;
  Require(quarters > 0.0 && quarters <= 4.0 + kSlack, "an arc spans more than nothing and at most a full turn");
  const int pieces = std::max(1, static_cast<int>(std::ceil(quarters - kSlack)));
  const double cornerWeight = std::cos(0.5 * angles.length() / pieces);

  std::vector<Weighted> points;
  std::vector<double> knots = {0.0};
  for (int i = 0; i <= 2 * pieces; ++i) {
    const double fraction = 0.5 * i / pieces, angle = angles.At(fraction);
    const double weight = i % 2 ? cornerWeight : 1.0;
    points.push_back(Weighted::From(centre + (x * std::cos(angle) + y * std::sin(angle)) * (radius / weight), weight));
    if (i % 2 == 0) knots.insert(knots.end(), 2, fraction);
  }
  knots.push_back(1.0);
  if (quarters >= 4.0 - kSlack) points.back() = points.front();
  return {Basis(3, std::move(knots)), std::move(points), kArcCurve};
}

double ArcLength(const Curve& curve, Interval range) {
  constexpr double kRelativeError = 1e-10;
  constexpr int kMaxDepth = 16;
  RequireFinite(range.length());
  if (range.first > range.last) std::swap(range.first, range.last);
  const std::vector<double>& knots = curve.basis().knots();
  double length = 0.0;
  for (int span = curve.basis().FindSpan(range.first); span < curve.count() && knots[span] < range.last; ++span) {
    const Interval part = {std::max(knots[span], range.first), std::min(knots[span + 1], range.last)};
    if (part.length() <= 0.0) continue;
    const double estimate = st_GaussLength(curve, part);
    const double rounding = 1e-14 * Length(curve.controlPoints()[span].point());
    length += st_RefinedLength(curve, part, estimate, kRelativeError * estimate + rounding, kMaxDepth);
  }
  return length;
}

bool IsClosed(const Curve& curve, double tolerance) {
  return Length(curve.end() - curve.start()) <= tolerance && BoxOf(curve.controlPoints()).diagonal() > 2.0 * tolerance;
}

Vec3 EndTangent(const Curve& curve, bool atEnd) {
  const std::vector<Weighted>& points = curve.controlPoints();
  const double negligible = RoundingDistance(BoxOf(points));
  for (int i = 1; i < curve.count(); ++i) {
    const Vec3 leg = atEnd ? curve.end() - points[curve.count() - 1 - i].point() : points[i].point() - curve.start();
    if (Length(leg) > negligible) return Normalized(leg);
  }
  return {};
}

std::vector<double> Tessellate(const Curve& curve, double chordHeight, double angle) {
  constexpr int kMaxHalvings = 16;  // a cusp never becomes flat
  RequireTolerance(chordHeight);
  RequireTolerance(angle);
  std::vector<double> parameters = {curve.range().first};
  st_Tessellate(curve, chordHeight, angle, kMaxHalvings, parameters);
  return parameters;
}

Curve Reversed(const Curve& curve) { return CurveOf(Reversed(RowsOf(curve)), curve.type()); }

Curve Rescaled(const Curve& curve, Interval range) {
  return {curve.basis().Rescaled(range), curve.controlPoints(), curve.type()};
}

Curve Trimmed(const Curve& curve, Interval range) { return Rebased(curve, curve.basis().Trimmed(range)); }

std::pair<Curve, Curve> Split(const Curve& curve, double t) {
  return {Rescaled(Trimmed(curve, {curve.range().first, t})), Rescaled(Trimmed(curve, {t, curve.range().last}))};
}

Curve Rebased(const Curve& curve, const Basis& basis) {
  if (basis == curve.basis()) return curve;
  return CurveOf(Rebased(curve.order(), curve.basis().knots(), curve.controlPoints(), basis), curve.type());
}

std::vector<Curve> MadeCompatible(std::span<const Curve> curves) {
  std::vector<Curve> result;
  Basis common;
  for (const Curve& curve : curves) {
    result.push_back(Rescaled(curve));
    common = CommonBasis(common, result.back().basis());
  }
  for (Curve& curve : result) curve = Rebased(curve, common);
  return result;
}

Curve Joined(const Curve& a, const Curve& b, double share) {
  constexpr double kSmallestShare = 1e-4;  // even a point needs a span
  if (share < 0.0) {
    const double lengthA = ArcLength(a), total = lengthA + ArcLength(b);
    share = total > 0.0 ? std::clamp(lengthA / total, kSmallestShare, 1.0 - kSmallestShare) : 0.5;
  }
  const int order = std::max(a.order(), b.order());
  const Vec3 joint = (a.end() + b.start()) * 0.5;
  const Curve head = Rescaled(WithEnds(Rebased(a, a.basis().Raised(order)), a.start(), joint), {0.0, share});
  const Curve tail = Rescaled(WithEnds(Rebased(b, b.basis().Raised(order)), joint, b.end()), {share, 1.0});

  std::vector<double> knots = head.basis().knots();
  knots.pop_back();
  knots.insert(knots.end(), tail.basis().knots().begin() + order, tail.basis().knots().end());
  std::vector<Weighted> points = head.controlPoints();
  const double weightScale = points.back().w / tail.controlPoints().front().w;
  for (int i = 1; i < tail.count(); ++i) points.push_back(weightScale * tail.controlPoints()[i]);
  return {Basis(order, std::move(knots)), std::move(points)};
}

Curve Transformed(const Curve& curve, const Matrix4& matrix) {
  std::vector<Weighted> points = curve.controlPoints();
  for (Weighted& point : points) point = Apply(matrix, point);
  const bool keepsType = curve.type() == kLineCurve || IsRigid(matrix);
  return {curve.basis(), std::move(points), keepsType ? curve.type() : kFreeCurve};
}

Curve WithoutKnot(const Curve& curve, double knot) {
  Rows rows = RowsOf(curve);
  RemoveKnot(rows, knot);
  return CurveOf(std::move(rows));
}

Curve WithFewerKnots(const Curve& curve, double tolerance) {
  RequireTolerance(tolerance);
  Rows rows = RowsOf(curve);
  RemoveKnotsWithin(rows, tolerance);
  return rows.basis == curve.basis() ? curve : CurveOf(std::move(rows));
}

Curve WithEnds(const Curve& curve, const Vec3& start, const Vec3& end) {
  const Vec3 startMove = start - curve.start(), endMove = end - curve.end();
  if (SquaredLength(startMove) + SquaredLength(endMove) == 0.0) return curve;

  // Blending by the length along the control polygon keeps a straight curve straight, whatever its parameters.
  std::vector<Weighted> points = curve.controlPoints();
  std::vector<double> along = {0.0};
  for (size_t i = 1; i < points.size(); ++i)
    along.push_back(along.back() + Length(points[i].point() - points[i - 1].point()));
  const bool isPoint = along.back() <= RoundingDistance(BoxOf(points));
  for (int i = 0; i < curve.count(); ++i) {
    const double fraction =
        isPoint ? (curve.basis().Greville(i) - curve.range().first) / curve.range().length() : along[i] / along.back();
    points[i] = Weighted::From(points[i].point() + startMove * (1.0 - fraction) + endMove * fraction, points[i].w);
  }
  points.front() = Weighted::From(start, points.front().w);
  points.back() = Weighted::From(end, points.back().w);
  return {curve.basis(), std::move(points), curve.type() == kLineCurve ? kLineCurve : kFreeCurve};
}

Curve WithTerminal(const Curve& curve, bool atEnd, const Terminal& terminal) {
  Require(terminal.level >= 0 && terminal.level <= 2 && terminal.level < curve.order(), "the level is out of range");
  Require(terminal.level + 2 <= curve.count(), "there are too few control points");
  const Curve leaving = atEnd ? Reversed(curve) : curve;
  std::vector<Weighted> points = leaving.controlPoints();
  const Vec3 oldStart = leaving.start();
  const double leg = Distance(points[1].point(), oldStart);

  points[0] = Weighted::From(terminal.point, points[0].w);
  if (terminal.level >= 1) {
    Vec3 tangent = terminal.tangent;
    Require(Normalize(tangent), "the tangent has no direction", kDegenerate);
    if (Dot(tangent, EndTangent(leaving, false)) < 0.0) tangent = -tangent;
    points[1] = Weighted::From(terminal.point + leg * tangent, points[1].w);
  }
  if (terminal.level == 2) {
    Vec3 normal = Rejected(terminal.normal, Normalized(terminal.tangent));
    Require(Normalize(normal), "the normal has no direction", kDegenerate);
    // The curvature at a clamped end is this factor times the height of the third point over the square of the leg.
    const int degree = curve.order() - 1;
    const std::vector<double>& knots = leaving.basis().knots();
    const double factor = (degree - 1.0) / degree * (knots[degree + 1] - knots[0]) / (knots[degree + 2] - knots[0]) *
                          points[0].w * points[2].w / (points[1].w * points[1].w);
    const Vec3 offset =
        Rejected(points[2].point() - oldStart, normal) + terminal.curvature * leg * leg / factor * normal;
    points[2] = Weighted::From(terminal.point + offset, points[2].w);
  }
  if (atEnd) std::ranges::reverse(points);
  return {curve.basis(), std::move(points)};
}

}  // namespace nurbs
