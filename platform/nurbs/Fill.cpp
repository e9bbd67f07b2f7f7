#include "nurbs/Checks.h"
#include "nurbs/Fit.h"
#include "nurbs/Rows.h"

namespace nurbs {
namespace {

/// Two opposite sides without weights, on one basis that is at least cubic.
std::vector<Curve> st_OppositeSides(const Curve& a, const Curve& b, double tolerance) {
  std::vector<Curve> sides;
  for (const Curve* side : {&a, &b}) {
    sides.push_back(side->IsRational() ? Approximate(*side, tolerance) : Rebased(*side, side->basis().Raised(kCubic)));
  }
  return MadeCompatible(sides);
}

/// Converts between the parameters of a curve and fractions of its length.
class st_LengthTable {
 public:
  explicit st_LengthTable(const Curve& curve) {
    constexpr int kFewestSteps = 256, kStepsPerSpan = 8;
    m_parameters = curve.basis().Samples(std::max(kStepsPerSpan, kFewestSteps / (curve.count() - curve.order() + 1)));
    std::vector<Vec3> points;
    for (const double t : m_parameters) points.push_back(curve.PointAt(t));
    const bool isPoint = BoxOf(curve.controlPoints()).diagonal() == 0.0;
    m_fractions = isPoint ? Basis::FromBreaks(2, m_parameters).Rescaled({}).Breaks() : ChordParameters(points);
  }

  double FractionAt(double t) const { return Convert(t, m_parameters, m_fractions); }
  double ParameterAt(double fraction) const { return Convert(fraction, m_fractions, m_parameters); }

 private:
  static double Convert(double value, const std::vector<double>& from, const std::vector<double>& to) {
    const size_t next = std::upper_bound(from.begin() + 1, from.end() - 1, value) - from.begin();
    const double step = from[next] - from[next - 1];
    return Interval{to[next - 1], to[next]}.At(step > 0.0 ? (value - from[next - 1]) / step : 1.0);
  }

  std::vector<double> m_parameters, m_fractions;
};

/// A surface without weights that is a cubic with simple knots along `direction`.
Surface st_PlainCubicAlong(const Surface& surface, Direction direction, double tolerance) {
  const Basis raised = surface.basis(direction).Raised(kCubic);
  const bool serves = !surface.IsRational() && raised == Basis::FromBreaks(kCubic, raised.Breaks());
  return serves ? Rebased(surface, direction, raised) : Approximate(surface, tolerance);
}

}  // namespace

Surface CoonsPatch(const Curve& v0, const Curve& v1, const Curve& u0, const Curve& u1, double tolerance) {
  const std::vector<Curve> alongU = st_OppositeSides(v0, v1, tolerance), alongV = st_OppositeSides(u0, u1, tolerance);
  const Basis &basisU = alongU[0].basis(), &basisV = alongV[0].basis();

  // Sides that do not quite meet share the gap.
  const Vec3 corner00 = Midpoint(v0.start(), u0.start()), corner10 = Midpoint(v0.end(), u1.start());
  const Vec3 corner01 = Midpoint(v1.start(), u0.end()), corner11 = Midpoint(v1.end(), u1.end());
  const Curve bottom = WithEnds(alongU[0], corner00, corner10), top = WithEnds(alongU[1], corner01, corner11);
  const Curve left = WithEnds(alongV[0], corner00, corner01), right = WithEnds(alongV[1], corner10, corner11);

  // A linear function has the Greville parameters as its control points, so blending the nets is exact.
  std::vector<Weighted> points;
  for (int i = 0; i < basisU.count(); ++i) {
    const double u = basisU.Greville(i);
    const Vec3 low = bottom.controlPoints()[i].point(), high = top.controlPoints()[i].point();
    const Vec3 lowBulge = low - Lerp(corner00, corner10, u), highBulge = high - Lerp(corner01, corner11, u);
    for (int j = 0; j < basisV.count(); ++j) {
      const Vec3 first = left.controlPoints()[j].point(), last = right.controlPoints()[j].point();
      Vec3 point = Lerp(first, last, u) + Lerp(lowBulge, highBulge, basisV.Greville(j));
      if (i == 0 || i + 1 == basisU.count()) point = i == 0 ? first : last;
      if (j == 0 || j + 1 == basisV.count()) point = j == 0 ? low : high;
      points.push_back(Weighted::From(point));
    }
  }
  return {basisU, basisV, std::move(points)};
}

Surface WithBoundary(const Surface& surface, Side side, const Curve& curve, double tolerance) {
  RequireTolerance(tolerance);
  Require(side >= kUMin && side <= kVMax, "there is no such side");
  const Direction across = Across(side), along = Other(across);
  const Surface plain = st_PlainCubicAlong(surface, along, tolerance);
  const Curve old = Boundary(plain, side);

  // Points at equal fractions of the length are paired, which shears the surface least.
  const st_LengthTable oldLengths(old), newLengths(curve);
  const auto partner = [&](double t, bool opposed) {
    const double fraction = oldLengths.FractionAt(t);
    return curve.PointAt(newLengths.ParameterAt(opposed ? 1.0 - fraction : fraction));
  };
  double preference = 0.0;
  for (const double fraction : {0.0, 0.25, 0.75, 1.0}) {
    const double t = old.range().At(fraction);
    preference += Distance(old.PointAt(t), partner(t, false)) - Distance(old.PointAt(t), partner(t, true));
  }
  const std::vector<double> oldKnots = old.basis().Breaks();
  const int perSpan = std::max(1, curve.count() / static_cast<int>(oldKnots.size() - 1));
  const Curve target = Approximate([&](double t) { return partner(t, preference > 0.0); }, old.basis().Samples(perSpan),
                                   tolerance, oldKnots);

  Rows rows = RowsOf(Rebased(plain, along, target.basis()), across);
  const Interval range = rows.basis.range();
  const int boundaryRow = IsAtEnd(side) ? rows.basis.count() - 1 : 0;
  for (int column = 0; column < rows.width; ++column) {
    const Vec3 move = target.controlPoints()[column].point() - rows[boundaryRow][column].point();
    for (int row = 0; row < rows.basis.count(); ++row) {
      const double fraction = (rows.basis.Greville(row) - range.first) / range.length();
      const double nearness = IsAtEnd(side) ? fraction : 1.0 - fraction;
      rows[row][column] = Weighted::From(rows[row][column].point() + nearness * nearness * move);
    }
  }
  return SurfaceOf(std::move(rows), across, target.basis());
}

}  // namespace nurbs
