#include "nurbs/Basis.h"

#include <iterator>
#include <numeric>

#include "nurbs/BasisFunctions.h"
#include "nurbs/Checks.h"

namespace nurbs {

Basis::Basis(int order, std::vector<double> knots) : m_order(order), m_knots(std::move(knots)) {
  Require(order >= 2 && order <= kMaxOrder, "the order is out of range");
  Require(count() >= order, "there are fewer control points than the order");
  for (const double knot : m_knots) RequireFinite(knot);
  RequireFinite(range().length());
  Require(std::ranges::is_sorted(m_knots), "the knots fall");
  Require(m_knots[0] == m_knots[order - 1] && m_knots[order - 1] < m_knots[order] &&
              m_knots[count()] == m_knots.back() && m_knots[count() - 1] < m_knots[count()],
          "each end knot must occur as often as the order");
}

Basis Basis::FromBreaks(int order, std::span<const double> breaks) {
  Require(breaks.size() >= 2 && order >= 2, "a basis needs two ends");
  std::vector<double> knots(order - 1, breaks.front());
  knots.insert(knots.end(), breaks.begin(), breaks.end());
  knots.insert(knots.end(), order - 1, breaks.back());
  return {order, std::move(knots)};
}

std::vector<Knot> Basis::DistinctKnots(double tolerance) const {
  std::vector<Knot> distinct = {{m_knots.front(), m_order}};
  Knot last = {m_knots.back(), m_order};
  for (int i = m_order; i < count(); ++i) {
    if (m_knots[i] - distinct.back().value <= tolerance) {
      ++distinct.back().multiplicity;
    } else if (last.value - m_knots[i] <= tolerance) {
      ++last.multiplicity;
    } else {
      distinct.push_back({m_knots[i], 1});
    }
  }
  distinct.push_back(last);
  return distinct;
}

std::vector<double> Basis::Breaks(double tolerance) const {
  std::vector<double> breaks;
  for (const Knot& knot : DistinctKnots(tolerance)) breaks.push_back(knot.value);
  return breaks;
}

std::vector<double> Basis::Samples(int perSpan) const {
  const std::vector<double> breaks = Breaks(kKnotResolution * range().length());
  std::vector<double> samples;
  for (size_t i = 0; i + 1 < breaks.size(); ++i) {
    const Interval span = {breaks[i], breaks[i + 1]};
    for (int step = 0; step < perSpan; ++step) samples.push_back(span.At(static_cast<double>(step) / perSpan));
  }
  samples.push_back(breaks.back());
  return samples;
}

double Basis::Snap(double t) const {
  const int span = FindSpan(t);
  const double nearest = t - m_knots[span] <= m_knots[span + 1] - t ? m_knots[span] : m_knots[span + 1];
  return std::abs(t - nearest) <= kKnotResolution * range().length() ? nearest : t;
}

int Basis::Multiplicity(double t) const { return static_cast<int>(std::ranges::equal_range(m_knots, Snap(t)).size()); }

double Basis::Greville(int index) const {
  Require(index >= 0 && index < count(), "the control point does not exist");
  const auto first = m_knots.begin() + index + 1;
  return std::clamp(std::accumulate(first, first + m_order - 1, 0.0) / (m_order - 1), *first, first[m_order - 2]);
}

int Basis::FindSpan(double t) const { return nurbs::FindSpan(m_knots.data(), m_order, count(), t); }

void Basis::Evaluate(double t, int derivatives, BasisValues& values) const {
  if (derivatives == 0) return EvaluateBasis<0>(*this, t, values);
  EvaluateBasis<2>(*this, t, values);
}

Basis Basis::Rescaled(Interval target) const {
  const Interval old = range();
  if (old == target) return *this;
  Require(target.first < target.last, "the range is empty");
  // Rounding must not merge an inner knot into an end.
  const Interval inside = {std::nextafter(target.first, target.last), std::nextafter(target.last, target.first)};
  std::vector<double> knots = m_knots;
  for (double& knot : knots) {
    const double moved = target.At((knot - old.first) / old.length());
    knot = knot == old.first || knot == old.last ? moved : inside.Clamp(moved);
  }
  return {m_order, std::move(knots)};
}

Basis Basis::Reversed() const {
  std::vector<double> knots;
  for (auto knot = m_knots.rbegin(); knot != m_knots.rend(); ++knot) knots.push_back(-*knot);
  return Basis(m_order, std::move(knots)).Rescaled(range());
}

Basis Basis::WithKnots(std::span<const double> knots) const {
  std::vector<double> wanted(knots.begin(), knots.end());
  for (const double knot : wanted) RequireFinite(knot);
  std::ranges::sort(wanted);

  std::vector<double> added;
  for (double knot : wanted) {
    knot = Snap(knot);
    if (!added.empty() && knot - added.back() <= kKnotResolution * range().length()) knot = added.back();
    if (knot <= range().first || knot >= range().last) continue;
    if (Multiplicity(knot) + std::ssize(std::ranges::equal_range(added, knot)) < m_order - 1) added.push_back(knot);
  }
  std::vector<double> merged;
  std::ranges::merge(m_knots, added, std::back_inserter(merged));
  return {m_order, std::move(merged)};
}

Basis Basis::Raised(int order) const {
  if (order <= m_order) return *this;
  Require(order <= kMaxOrder, "the order is out of range");
  std::vector<double> knots;
  for (const Knot& knot : DistinctKnots()) knots.insert(knots.end(), knot.multiplicity + order - m_order, knot.value);
  return {order, std::move(knots)};
}

Basis Basis::Trimmed(Interval part) const {
  const double first = Snap(part.first), last = Snap(part.last);
  Require(range().first <= first && first < last && last <= range().last, "the range is empty or reaches outside");
  std::vector<double> knots(m_order, first);
  knots.insert(knots.end(), std::ranges::upper_bound(m_knots, first), std::ranges::lower_bound(m_knots, last));
  knots.insert(knots.end(), m_order, last);
  return {m_order, std::move(knots)};
}

Basis CommonBasis(const Basis& a, const Basis& b) {
  if (a == b) return a;
  Require(a.range() == b.range(), "the ranges differ");
  const Basis raised = a.Raised(b.order());
  std::vector<double> missing;
  for (const Knot& knot : b.Raised(a.order()).DistinctKnots()) {
    missing.insert(missing.end(), std::max(0, knot.multiplicity - raised.Multiplicity(knot.value)), knot.value);
  }
  return raised.WithKnots(missing);
}

Box3 BoxOf(std::span<const Weighted> points) {
  Box3 box;
  for (const Weighted& point : points) box.Add(point.point());
  return box;
}

}  // namespace nurbs
