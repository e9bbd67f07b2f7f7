#include <iterator>
#include <map>
#include <numeric>
#include <optional>

#include "nurbs/Checks.h"
#include "nurbs/Fit.h"
#include "nurbs/NormalEquations.h"
#include "nurbs/Rows.h"

// Every approximation starts with one span and splits the spans that miss, so knots go only where they are needed.
namespace nurbs {
namespace {

constexpr int kMaxRounds = 80;
constexpr size_t kMaxCurveSpans = 100000;
constexpr size_t kMaxSurfacePoints = 1000000;
/// Errors are measured at samples, so they must stay under this part of the tolerance.
constexpr double kSampledShare = 0.85;
/// No span is split below this part of the range.
constexpr double kSmallestSpan = 1e-8;

/// Both rising lists as one, without the values that would make a span of mere rounding.
std::vector<double> st_Merged(std::span<const double> a, std::span<const double> b) {
  std::vector<double> merged;
  std::ranges::merge(a, b, std::back_inserter(merged));
  const double last = merged.back(), resolution = kKnotResolution * (last - merged.front());
  merged.erase(std::unique(merged.begin(), merged.end(), [&](double x, double y) { return y - x <= resolution; }),
               merged.end());
  merged.back() = last;
  return merged;
}

/// The knots of an approximation, with the spans that have to be split.
class st_Partition {
 public:
  explicit st_Partition(std::vector<double> knots) : m_knots(std::move(knots)), m_missed(m_knots.size() - 1, false) {}

  const std::vector<double>& knots() const { return m_knots; }

  void MarkMiss(double t) {
    const auto above = std::upper_bound(m_knots.begin() + 1, m_knots.end() - 1, t);
    m_missed[above - m_knots.begin() - 1] = true;
  }

  /// Splits each marked span: at the one of `preferred` nearest to its middle, if that is near enough, for a spline
  /// is reproduced on its own knots. @return false when nothing was split.
  bool Refine(std::span<const double> preferred = {}) {
    std::vector<double> refined = {m_knots.front()};
    for (size_t i = 0; i < m_missed.size(); ++i) {
      const Interval span = {m_knots[i], m_knots[i + 1]};
      if (m_missed[i] && IsDivisible(span) && span.length() > kSmallestSpan * (m_knots.back() - m_knots.front())) {
        double cut = span.middle(), offset = 0.25 * span.length();
        for (auto t = std::ranges::lower_bound(preferred, span.first); t != preferred.end() && *t < span.last; ++t) {
          if (std::abs(*t - span.middle()) > offset) continue;
          offset = std::abs(*t - span.middle());
          cut = *t;
        }
        refined.push_back(cut);
      }
      refined.push_back(span.last);
    }
    const bool changed = refined.size() > m_knots.size();
    *this = st_Partition(std::move(refined));
    return changed;
  }

  /// Rising parameters: at least `perSpan` steps in each span, and `perBreak` between any two of `breaks`.
  std::vector<double> Samples(std::span<const double> breaks, int perSpan, int perBreak) const {
    const std::vector<double> merged = st_Merged(m_knots, breaks);
    std::vector<double> samples;
    size_t span = 0;
    for (size_t i = 1; i < merged.size(); ++i) {
      const Interval part = {merged[i - 1], merged[i]};
      while (span + 2 < m_knots.size() && m_knots[span + 1] <= part.middle()) ++span;
      int steps = perBreak;
      while (steps < perSpan * part.length() / (m_knots[span + 1] - m_knots[span])) steps *= 2;
      for (int step = 0; step < steps; ++step) samples.push_back(part.At(static_cast<double>(step) / steps));
    }
    samples.push_back(merged.back());
    return samples;
  }

 private:
  std::vector<double> m_knots;
  std::vector<bool> m_missed;
};

/// A point that a curve should pass at a parameter.
struct st_Target {
  Vec3 point;
  double t;
  double weight;
};

/// The least-squares cubic through the first and the last target. Where `ends` gives a direction (a unit vector, zero
/// for none), the curve leaves its start or reaches its end along it: the fit that is free there chooses how far the
/// second or the last but one control point lies along that direction, and the rest is fitted again.
Curve st_FitCubic(std::span<const double> knots, std::span<const st_Target> targets,
                  std::span<const st_Target> more = {}, const EndDerivatives& ends = {}) {
  Basis basis = Basis::FromBreaks(kCubic, knots);
  NormalEquations equations(basis);
  // Solving for offsets from the start keeps the digits of a small curve far from the origin.
  const Vec3 origin = targets.front().point;
  for (const std::span<const st_Target> group : {targets, more}) {
    for (const st_Target& target : group) {
      BasisValues values;
      basis.Evaluate(target.t, 0, values);
      equations.Add(values.first, 0, values.derivative[0], target.point - origin, target.weight);
    }
  }
  const int last = basis.count() - 1;
  equations.Fix(0, {});
  equations.Fix(last, targets.back().point - origin);
  std::vector<Vec3> offsets = equations.Solve();

  // A direction that the free fit runs against gives no length to take, and that end stays free.
  const auto alongDirection = [&](int end, int next, const Vec3& direction, double sense) -> std::optional<Vec3> {
    const double length = sense * Dot(offsets[next] - offsets[end], direction);
    if (SquaredLength(direction) == 0.0 || !(length > 0.0)) return std::nullopt;
    return offsets[end] + sense * length * direction;
  };
  const std::optional<Vec3> second = alongDirection(0, 1, ends.start, 1.0);
  const std::optional<Vec3> lastButOne = alongDirection(last, last - 1, ends.end, -1.0);
  if (second) equations.Fix(1, *second);
  if (lastButOne) equations.Fix(last - 1, *lastButOne);
  const bool nothingFree = last <= 3 && second && lastButOne;
  if ((second || lastButOne) && !nothingFree) offsets = equations.Solve();
  if (second) offsets[1] = *second;
  if (lastButOne) offsets[last - 1] = *lastButOne;

  std::vector<Weighted> points;
  for (const Vec3& offset : offsets) points.push_back(Weighted::From(origin + offset));
  points.back() = Weighted::From(targets.back().point);
  return {std::move(basis), std::move(points)};
}

bool st_HasOnlySimpleKnots(const Basis& basis) {
  return std::ssize(basis.Breaks()) == basis.count() - basis.order() + 2;
}

/// Simple knots, none nearer to the next than an approximation would put them: callers take a span of next to no
/// length for a double knot.
bool st_IsPlainCubic(const Basis& basis) {
  if (basis.order() != kCubic || !st_HasOnlySimpleKnots(basis)) return false;
  const std::vector<double> breaks = basis.Breaks();
  const double shortest = kSmallestSpan * basis.range().length();
  return std::ranges::adjacent_find(breaks, [&](double a, double b) { return b - a < shortest; }) == breaks.end();
}

/// The breaks of a basis, with more between them where its spans hold more than a cubic can.
std::vector<double> st_SmoothPieces(const Basis& basis, bool rational) {
  return basis.Samples((basis.order() + kCubic - 1) / kCubic + rational);
}

// Point rows

/// A point of a row, or a guide point that keeps the curve in check between two that lie far apart.
struct st_Waypoint {
  Vec3 point;
  double tolerance;
};

std::vector<Vec3> st_WithoutRepeats(std::span<const Vec3> points, double coincidence) {
  std::vector<Vec3> distinct = {points.front()};
  for (const Vec3& point : points) {
    if (Distance(point, distinct.back()) > coincidence) distinct.push_back(point);
  }
  Require(distinct.size() >= 2, "the points coincide", kDegenerate);
  distinct.back() = points.back();
  return distinct;
}

/// The first leg of the Bezier arc that leaves `points[i]` along a chord of the given length. It follows the parabola
/// through the neighbours, and is short where those are near, so that their noise does not bend a long chord.
Vec3 st_Handle(std::span<const Vec3> points, size_t i, double chord) {
  if (points.size() == 2) return (points[1] - points[0]) / 3.0;
  const size_t middle = std::clamp<size_t>(i, 1, points.size() - 2);
  const Vec3 before = points[middle] - points[middle - 1], after = points[middle + 1] - points[middle];
  const double share = Length(before) / (Length(before) + Length(after));
  const double blend = i == middle ? share : (i < middle ? -share : 2.0 - share);
  const Vec3 tangent = Normalized(Lerp(Normalized(before), Normalized(after), blend));
  return tangent * (std::min(chord, 3.0 * std::min(Length(before), Length(after))) / 3.0);
}

/// Where a chord gets guide points: at its thirds, and ever closer towards a neighbour that is much shorter.
std::vector<double> st_GuideFractions(double relativeChordBefore, double relativeChordAfter) {
  constexpr double kGrowth = 1.5, kInnermost = 0.25;
  std::vector<double> fractions = {1.0 / 3.0, 2.0 / 3.0};
  for (double s = relativeChordBefore; s > 0.0 && s < kInnermost; s *= kGrowth) fractions.push_back(s);
  for (double s = relativeChordAfter; s > 0.0 && s < kInnermost; s *= kGrowth) fractions.push_back(1.0 - s);
  std::ranges::sort(fractions);
  return fractions;
}

std::vector<st_Waypoint> st_Waypoints(std::span<const Vec3> points, double tolerance) {
  constexpr double kShortChord = 4.0;   // in tolerances
  constexpr double kBulgeDoubt = 0.02;  // how much of its bulge a guide point may be missed by
  std::vector<st_Waypoint> waypoints;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec3 &from = points[i], &to = points[i + 1];
    const double chord = Distance(from, to);
    waypoints.push_back({from, tolerance});
    if (chord <= kShortChord * tolerance) continue;
    const Vec3 direction = (to - from) / chord;
    const Vec3 leaving = Rejected(st_Handle(points, i, chord), direction);
    const Vec3 arriving = Rejected(st_Handle(points, i + 1, chord), direction);
    const double before = i > 0 ? Distance(points[i - 1], from) : chord;
    const double after = i + 2 < points.size() ? Distance(to, points[i + 2]) : chord;
    for (const double s : st_GuideFractions(before / chord, after / chord)) {
      const Vec3 bulge = 3.0 * s * (1.0 - s) * ((1.0 - s) * leaving - s * arriving);
      waypoints.push_back({Lerp(from, to, s) + bulge, tolerance + kBulgeDoubt * Length(bulge)});
    }
  }
  waypoints.push_back({points.back(), tolerance});
  return waypoints;
}

/// Moves each inner parameter towards the foot of its point, without passing a neighbour.
void st_CorrectParameters(const Curve& curve, std::span<st_Target> targets) {
  for (size_t i = 1; i + 1 < targets.size(); ++i) {
    st_Target& target = targets[i];
    const CurvePoint p = curve.Evaluate(target.t, 1);
    if (SquaredLength(p.first) == 0.0) continue;
    const Interval room = {std::midpoint(targets[i - 1].t, target.t), std::midpoint(target.t, targets[i + 1].t)};
    target.t = room.Clamp(target.t + Dot(target.point - p.point, p.first) / SquaredLength(p.first));
  }
}

/// Weak targets on the polyline through `targets`, several in each span, which settle the spans that hold too few.
std::vector<st_Target> st_Tethers(std::span<const st_Target> targets, const st_Partition& partition) {
  constexpr double kWeight = 0.01;
  std::vector<st_Target> tethers;
  size_t next = 1;
  for (const double t : partition.Samples({}, 4, 1)) {
    while (next + 1 < targets.size() && targets[next].t <= t) ++next;
    const st_Target &from = targets[next - 1], &to = targets[next];
    const double fraction = to.t > from.t ? (t - from.t) / (to.t - from.t) : 0.0;
    tethers.push_back({Lerp(from.point, to.point, fraction), t, kWeight * std::min(from.weight, to.weight)});
  }
  return tethers;
}

// Surfaces

Surface st_InterpolateAtKnots(const Surface& surface, std::span<const double> knotsU, std::span<const double> knotsV) {
  std::vector<Weighted> points;
  for (const double u : knotsU) {
    for (const double v : knotsV) points.push_back(Weighted::From(surface.PointAt({u, v})));
  }
  const Rows alongU = InterpolateRows(points, knotsU);
  return SurfaceOf(InterpolateRows(Transposed(alongU.points, alongU.width), knotsV), kV, alongU.basis);
}

/// Marks the spans in which `fitted` misses `surface`. A miss is blamed on the direction that misses more along the
/// knot lines next to it, where the other direction interpolates exactly.
void st_MarkMisses(const Surface& surface, const Surface& fitted, double tolerance, st_Partition (&partitions)[2],
                   const std::vector<double> (&breaks)[2]) {
  const auto error = [&](double u, double v) { return Distance(surface.PointAt({u, v}), fitted.PointAt({u, v})); };
  const auto knotsAround = [&](Direction direction, double t) {
    const double* knots = &fitted.basis(direction).knots()[fitted.basis(direction).FindSpan(t)];
    return Interval{knots[0], knots[1]};
  };
  const std::vector<double> samplesV = partitions[kV].Samples(breaks[kV], 4, 2);
  for (const double u : partitions[kU].Samples(breaks[kU], 4, 2)) {
    for (const double v : samplesV) {
      if (error(u, v) <= tolerance) continue;
      const Interval spanU = knotsAround(kU, u), spanV = knotsAround(kV, v);
      const double errorU = std::max(error(u, spanV.first), error(u, spanV.last));
      const double errorV = std::max(error(spanU.first, v), error(spanU.last, v));
      const bool unexplained = errorU + errorV < 0.5 * tolerance;
      if (unexplained || errorU >= 0.5 * errorV) partitions[kU].MarkMiss(u);
      if (unexplained || errorV >= 0.5 * errorU) partitions[kV].MarkMiss(v);
    }
  }
}

}  // namespace

namespace {

Curve st_Approximate(const std::function<Vec3(double)>& function, std::span<const double> breaks, double tolerance,
                     std::span<const double> keptKnots, const EndDerivatives& ends,
                     std::vector<double>* unmet = nullptr) {
  RequireTolerance(tolerance);
  Require(breaks.size() >= 2, "the range is missing");
  std::map<double, Vec3> known;
  st_Partition partition(keptKnots.empty() ? std::vector{breaks.front(), breaks.back()}
                                           : std::vector(keptKnots.begin(), keptKnots.end()));
  for (int round = 0;; ++round) {
    const std::vector<double> samples = partition.Samples(breaks, 8, 4);
    std::vector<st_Target> targets;
    for (size_t i = 0; i < samples.size(); ++i) {
      const auto [entry, isNew] = known.try_emplace(samples[i]);
      if (isNew) entry->second = function(samples[i]);
      const double width = samples[std::min(i + 1, samples.size() - 1)] - samples[i > 0 ? i - 1 : 0];
      targets.push_back({entry->second, samples[i], width});
    }
    Curve curve = st_FitCubic(partition.knots(), targets, {}, ends);

    bool missed = false;
    if (unmet) unmet->clear();
    for (const st_Target& target : targets) {
      if (Distance(curve.PointAt(target.t), target.point) <= kSampledShare * tolerance) continue;
      partition.MarkMiss(target.t);
      missed = true;
      if (unmet) unmet->push_back(target.t);
    }
    // What is still missed in spans too short to split is a jump.
    if (!missed || !partition.Refine(breaks)) return curve;
    Require(round < kMaxRounds && partition.knots().size() < kMaxCurveSpans, "the tolerance cannot be met",
            kDegenerate);
  }
}

/// The unit tangents at the ends of a curve, zero where a derivative vanishes.
EndDerivatives st_EndDirections(const Curve& curve) {
  const auto direction = [&](double t) {
    const Vec3 derivative = curve.Evaluate(t, 1).first;
    return SquaredLength(derivative) > 0.0 ? Normalized(derivative) : Vec3{};
  };
  return {direction(curve.range().first), direction(curve.range().last)};
}

}  // namespace

Curve Approximate(const std::function<Vec3(double)>& function, std::span<const double> breaks, double tolerance,
                  std::span<const double> keptKnots, std::vector<double>* unmet) {
  return st_Approximate(function, breaks, tolerance, keptKnots, {}, unmet);
}

Curve Approximate(const Curve& curve, double tolerance, bool keepEndTangents) {
  Curve fitted =
      st_Approximate([&](double t) { return curve.PointAt(t); }, st_SmoothPieces(curve.basis(), curve.IsRational()),
                     tolerance, {}, keepEndTangents ? st_EndDirections(curve) : EndDerivatives{});
  const bool inputIsSmaller = !curve.IsRational() && st_IsPlainCubic(curve.basis()) && curve.count() < fitted.count();
  if (curve.type() == kLineCurve) fitted.SetType(kLineCurve);
  return inputIsSmaller ? curve : fitted;
}

Surface Approximate(const Surface& surface, double tolerance) {
  RequireTolerance(tolerance);
  const bool inputServes =
      !surface.IsRational() && st_IsPlainCubic(surface.basis(kU)) && st_IsPlainCubic(surface.basis(kV));
  const std::vector<double> breaks[] = {st_SmoothPieces(surface.basis(kU), surface.IsRational(kU)),
                                        st_SmoothPieces(surface.basis(kV), surface.IsRational(kV))};
  st_Partition partitions[] = {st_Partition({breaks[kU].front(), breaks[kU].back()}),
                               st_Partition({breaks[kV].front(), breaks[kV].back()})};
  for (int round = 0;; ++round) {
    const size_t points = (partitions[kU].knots().size() + 2) * (partitions[kV].knots().size() + 2);
    if (inputServes && points >= surface.controlPoints().size()) return surface;
    Require(round < kMaxRounds && points <= kMaxSurfacePoints, "the tolerance cannot be met", kDegenerate);

    Surface fitted = st_InterpolateAtKnots(surface, partitions[kU].knots(), partitions[kV].knots());
    // The samples lie farther apart than those of a curve.
    st_MarkMisses(surface, fitted, kSampledShare * kSampledShare * tolerance, partitions, breaks);
    const bool refinedU = partitions[kU].Refine(breaks[kU]), refinedV = partitions[kV].Refine(breaks[kV]);
    if (!refinedU && !refinedV) return fitted;
  }
}

Curve ApproximatePoints(std::span<const Vec3> points, double tolerance, double coincidence) {
  constexpr int kParameterCorrections = 2;
  RequireTolerance(tolerance);
  Require(!points.empty(), "there are no points", kDegenerate);
  RequireFinite(points);
  const std::vector<Vec3> distinct = st_WithoutRepeats(points, std::min(coincidence, 0.1 * tolerance));
  const std::vector<st_Waypoint> waypoints = st_Waypoints(distinct, tolerance);

  std::vector<Vec3> path;
  for (const st_Waypoint& waypoint : waypoints) path.push_back(waypoint.point);
  Require(std::ranges::any_of(path, [&](const Vec3& p) { return Distance(p, path.front()) > coincidence; }),
          "the points coincide", kDegenerate);
  const std::vector<double> parameters = ChordParameters(path);
  std::vector<st_Target> targets;
  for (size_t i = 0; i < path.size(); ++i)
    targets.push_back({path[i], parameters[i], std::pow(tolerance / waypoints[i].tolerance, 2)});

  st_Partition partition({0.0, 1.0});
  for (int round = 0;; ++round) {
    Curve curve = st_FitCubic(partition.knots(), targets, st_Tethers(targets, partition));
    for (int i = 0; i < kParameterCorrections; ++i) {
      st_CorrectParameters(curve, targets);
      curve = st_FitCubic(partition.knots(), targets, st_Tethers(targets, partition));
    }

    bool missed = false;
    for (size_t i = 0; i < targets.size(); ++i) {
      if (Distance(curve.PointAt(targets[i].t), targets[i].point) <= kSampledShare * waypoints[i].tolerance) continue;
      partition.MarkMiss(targets[i].t);
      missed = true;
    }
    if (!missed) return curve;
    Require(round < kMaxRounds && partition.Refine(), "the tolerance cannot be met", kDegenerate);
  }
}

}  // namespace nurbs
