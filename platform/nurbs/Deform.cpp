#include "nurbs/Deform.h"

#include <numeric>
#include <set>

#include "nurbs/Checks.h"
#include "nurbs/NormalEquations.h"
#include "nurbs/Project.h"

// The unknown is the displacement of the input's control points. Each round pairs the targets with places on the
// surface, solves for the smoothest displacement that brings the pairs together, and splits the spans that
// still miss.
namespace nurbs {
namespace {

/// A curve is only checked at samples, so these must stay under this part of its tolerance.
constexpr double kSampledShare = 0.8;
constexpr int kSamplesPerSpan = 4;
/// A miss is noise, which more knots would only turn into a ripple, in a span shorter than this many misses.
constexpr double kShortestSpanPerMiss = 8.0;

/// Points may scatter by this many tolerances and still be only noisy.
constexpr double kNoisePerTolerance = 2.0;

/// A surface that is to stay near its input moves its control points at most this many times as far as a target
/// lay from it. Beyond that the pull has found a lever: a target near a border that reaches the control points behind
/// it only slightly, and would swing them far to gain a little.
constexpr double kMostMovePerMiss = 4.0;
/// How the plate is stiffened against such a lever, and how often at most.
constexpr double kStiffeningStep = 10.0;
constexpr int kMostStiffenings = 6;

struct st_Sample {
  Vec3 point;
  double tolerance;
  double t;  ///< on its curve
  Vec2 uv;
  double distance;

  bool missed() const { return distance > tolerance; }
};

Interval st_SpanAround(const Basis& basis, double t) {
  const int span = basis.FindSpan(t);
  return {basis.knots()[span], basis.knots()[span + 1]};
}

double st_Median(std::vector<double> values) {
  std::ranges::nth_element(values, values.begin() + values.size() / 2);
  return values[values.size() / 2];
}

/// The length of a typical parameter line per unit of parameter.
double st_MeanSpeed(const Surface& surface, Direction direction) {
  double length = 0.0;
  for (const double fraction : {0.1, 0.5, 0.9}) {
    length += ArcLength(IsoCurve(surface, Other(direction), surface.range(Other(direction)).At(fraction))) / 3.0;
  }
  Require(length > 0.0, "the surface has no area", kDegenerate);
  return length / surface.range(direction).length();
}

/// A place where a curve ends above or below another. Only a fold could meet both.
struct st_Step {
  Vec3 place;
  double height;

  /// How much farther a point near the step may lie from the surface, so that this gets a gentle ramp.
  double Allowance(const Vec3& point) const {
    constexpr double kRampPerHeight = 30.0, kShare = 0.7;
    return kShare * std::max(0.0, height - Distance(point, place) / kRampPerHeight);
  }
};

std::vector<st_Step> st_FindSteps(const Surface& surface, std::span<const Curve> curves, double tolerance) {
  constexpr double kHighestStep = 0.02;     // of the surface's extent
  constexpr double kShallowestStep = 0.25;  // the sine of its slope
  const double highest = kHighestStep * BoxOf(surface.controlPoints()).diagonal();
  std::vector<Box3> boxes;
  for (const Curve& curve : curves) boxes.push_back(BoxOf(curve.controlPoints()).Inflated(highest));

  // Two curves that cross at an angle span the plane in which they would meet; a step is a height above that. Where
  // they run alike, the surface's normal has to serve, which a steep slope may pass for a step.
  constexpr double kLeastCrossing = 0.2;  // the sine of the angle between the curves
  std::vector<st_Step> steps;
  for (size_t i = 0; i < curves.size(); ++i) {
    for (const bool atEnd : {false, true}) {
      const Vec3 end = atEnd ? curves[i].end() : curves[i].start();
      Vec3 nearest = atEnd ? curves[i].start() : curves[i].end();
      Vec3 crossing = {};
      for (size_t j = 0; j < curves.size(); ++j) {
        if (j == i || !boxes[j].Contains(end)) continue;
        const CurveFoot foot = Project(curves[j], end);
        if (foot.distance >= Distance(nearest, end)) continue;
        nearest = foot.point;
        crossing = Cross(EndTangent(curves[i], atEnd), Normalized(curves[j].Evaluate(foot.t, 1).first));
      }
      const double gap = Distance(nearest, end);
      if (gap <= tolerance || gap > highest) continue;
      const Vec3 up =
          Length(crossing) > kLeastCrossing ? Normalized(crossing) : surface.NormalAt(Project(surface, end).uv);
      const double height = std::abs(Dot(nearest - end, up));
      if (height > kShallowestStep * gap) steps.push_back({Midpoint(nearest, end), height});
    }
  }
  return steps;
}

class st_Deformation {
 public:
  st_Deformation(const Surface& surface, const FitTargets& targets, Elsewhere elsewhere)
      : m_targets(targets),
        m_elsewhere(elsewhere),
        m_input(Rebased(Rebased(surface, kU, surface.basis(kU).Raised(kCubic)), kV, surface.basis(kV).Raised(kCubic))),
        m_surface(m_input),
        m_speed{st_MeanSpeed(surface, kU), st_MeanSpeed(surface, kV)},
        m_pairsSlide(targets.points.empty()),
        m_steps(st_FindSteps(surface, targets.curves, targets.curveTolerance)),
        m_rows(targets.curves.size() + 1) {
    for (size_t i = 0; i < targets.curves.size(); ++i) {
      const Curve& curve = targets.curves[i];
      const int perSpan = curve.count() == curve.order() ? 2 * kSamplesPerSpan : kSamplesPerSpan;
      for (const double t : curve.basis().Samples(perSpan)) m_rows[i].push_back(CurveSample(curve, t, std::nullopt));
    }
    for (size_t i = 0; i < targets.points.size(); ++i) {
      const Vec3& point = targets.points[i];
      const SurfaceFoot foot =
          targets.pointGuesses.empty() ? Project(m_surface, point) : Project(m_surface, point, targets.pointGuesses[i]);
      points().push_back({point, targets.pointTolerance, 0.0, foot.uv, foot.distance});
      if (foot.clampedSide == kNoSide) continue;
      const double beyondBorder = Length(Rejected(point - foot.point, m_surface.NormalAt(foot.uv)));
      m_pairsSlide |= beyondBorder > kNoisePerTolerance * targets.pointTolerance;
    }
    SampleEverySpan();
    ForEachSample([&](const st_Sample& sample) { m_largestMiss = std::max(m_largestMiss, sample.distance); });
  }

  const Surface& surface() const { return m_surface; }

  /// The largest distance of a sample, in its own tolerances.
  double WorstMiss() const {
    double worst = 0.0;
    ForEachSample([&](const st_Sample& sample) { worst = std::max(worst, sample.distance / sample.tolerance); });
    return worst;
  }

  double LargestPointGap() const {
    double largest = 0.0;
    for (const st_Sample& sample : m_rows.back()) largest = std::max(largest, sample.distance);
    return largest;
  }

  /// The root mean square of the distances, in tolerances.
  double MeanMiss() const {
    double sum = 0.0, count = 0.0;
    ForEachSample([&](const st_Sample& sample) {
      sum += std::pow(sample.distance / sample.tolerance, 2);
      ++count;
    });
    return std::sqrt(sum / count);
  }

  /// The work of the solves so far, in units of kSolveWorkPerUnit.
  double work() const { return m_work; }

  /// Moves the surface. `smoothing` weighs bending against the pull of the samples in one span.
  void Solve(double smoothing) {
    std::vector<Vec3> moves = SolveMoves(smoothing);
    for (int stiffening = 0; stiffening < kMostStiffenings && IsLevered(moves); ++stiffening) {
      smoothing *= kStiffeningStep;
      moves = SolveMoves(smoothing);
    }
    std::vector<Weighted> controls = m_input.controlPoints();
    for (size_t i = 0; i < controls.size(); ++i)
      controls[i] = Weighted::From(controls[i].point() + moves[i], controls[i].w);
    m_surface = Surface(m_input.basis(kU), m_input.basis(kV), std::move(controls));

    for (std::vector<st_Sample>& row : m_rows) {
      for (st_Sample& sample : row) {
        const SurfaceFoot foot = Project(m_surface, sample.point, sample.uv);
        if (m_pairsSlide) sample.uv = foot.uv;
        sample.distance = foot.distance;
      }
    }
  }

  /// Halves the spans in which samples are missed, unless the net would grow beyond `mostControlPoints`.
  /// @return whether knots were added
  bool Refine(int mostControlPoints) {
    std::set<double> cuts[2];
    const auto cut = [&](const st_Sample& sample, Direction direction) {
      const Interval span = st_SpanAround(m_input.basis(direction), sample.uv[direction]);
      if (span.length() * m_speed[direction] > kShortestSpanPerMiss * sample.distance)
        cuts[direction].insert(span.middle());
    };

    // A curve needs knots only in the directions in which it runs.
    for (const std::vector<st_Sample>& row : std::span(m_rows).first(m_targets.curves.size())) {
      for (size_t i = 0; i < row.size(); ++i) {
        if (!row[i].missed()) continue;
        const Vec2 run = SpansBetween(row[i], row[i + 1 < row.size() ? i + 1 : i - 1]);
        const Vec2 size = SpanSize(row[i].uv);
        for (const Direction d : {kU, kV}) {
          const bool crossesTooFewSpans =
              run[d] < 0.25 * run[Other(d)] && run[d] * size[d] < 0.25 * run[Other(d)] * size[Other(d)];
          if (!crossesTooFewSpans) cut(row[i], d);
        }
      }
    }
    // A point alone in its span can be met without more knots.
    const std::vector<int> crowds = SamplesPerSpan();
    for (const st_Sample& sample : points()) {
      if (!sample.missed() || crowds[SpanIndex(sample.uv)] < 2) continue;
      const Vec2 size = SpanSize(sample.uv);
      for (const Direction d : {kU, kV}) {
        if (size[d] > 0.4 * size[Other(d)]) cut(sample, d);
      }
    }

    const auto refined = [&](Direction d) {
      return m_input.basis(d).WithKnots(std::vector(cuts[d].begin(), cuts[d].end()));
    };
    const Basis u = refined(kU), v = refined(kV);
    const long count = static_cast<long>(u.count()) * v.count();
    if (count > mostControlPoints || count == std::ssize(m_input.controlPoints())) return false;
    m_input = Rebased(Rebased(m_input, kU, u), kV, v);
    SampleEverySpan();
    return true;
  }

 private:
  std::vector<st_Sample>& points() { return m_rows.back(); }

  /// The displacements of the input's control points that bring the samples nearest at this smoothing.
  std::vector<Vec3> SolveMoves(double smoothing) {
    const double count = static_cast<double>(m_input.controlPoints().size());
    m_work += count * std::sqrt(count) / kSolveWorkPerUnit;
    NormalEquations equations(m_input.basis(kU), m_input.basis(kV));
    const double finest = FinestTolerance();
    ForEachSample(
        [&](const st_Sample& sample) { AddSample(sample, std::pow(finest / sample.tolerance, 2), equations); });
    AddStiffness(smoothing, equations);
    TieSeamsAndPoles(equations);
    return equations.Solve();
  }

  /// Whether the moves take a surface that is to stay near its input far beyond what its targets asked for.
  bool IsLevered(std::span<const Vec3> moves) const {
    if (m_elsewhere != Elsewhere::kStaysNearInput) return false;
    double largest = 0.0;
    for (const Vec3& move : moves) largest = std::max(largest, Length(move));
    return largest > kMostMovePerMiss * m_largestMiss;
  }

  template <class Visit>
  void ForEachSample(Visit visit) const {
    for (const std::vector<st_Sample>& row : m_rows) std::ranges::for_each(row, std::ref(visit));
  }

  double FinestTolerance() const {
    double finest = HUGE_VAL;
    ForEachSample([&](const st_Sample& sample) { finest = std::min(finest, sample.tolerance); });
    return finest;
  }

  st_Sample CurveSample(const Curve& curve, double t, const std::optional<Vec2>& seed) const {
    const Vec3 point = curve.PointAt(t);
    const Surface& paired = m_pairsSlide ? m_surface : m_input;
    const Vec2 uv = (seed ? Project(paired, point, *seed) : Project(paired, point)).uv;
    double allowance = 0.0;
    for (const st_Step& step : m_steps) allowance = std::max(allowance, step.Allowance(point));
    return {point, kSampledShare * m_targets.curveTolerance + allowance, t, uv, Project(m_surface, point, uv).distance};
  }

  size_t SpanIndex(const Vec2& uv) const {
    return static_cast<size_t>(m_input.basis(kU).FindSpan(uv.x)) * m_input.count(kV) + m_input.basis(kV).FindSpan(uv.y);
  }

  /// The lengths of the span around `uv` on the surface.
  Vec2 SpanSize(const Vec2& uv) const {
    return {st_SpanAround(m_input.basis(kU), uv.x).length() * m_speed.x,
            st_SpanAround(m_input.basis(kV), uv.y).length() * m_speed.y};
  }

  /// How far two samples lie apart in each direction, in the smaller of their spans.
  Vec2 SpansBetween(const st_Sample& a, const st_Sample& b) const {
    const Vec2 sizeA = SpanSize(a.uv), sizeB = SpanSize(b.uv);
    return {std::abs(a.uv.x - b.uv.x) * m_speed.x / std::min(sizeA.x, sizeB.x),
            std::abs(a.uv.y - b.uv.y) * m_speed.y / std::min(sizeA.y, sizeB.y)};
  }

  std::vector<int> SamplesPerSpan() const {
    std::vector<int> counts(m_input.controlPoints().size(), 0);
    ForEachSample([&](const st_Sample& sample) { ++counts[SpanIndex(sample.uv)]; });
    return counts;
  }

  /// Adds samples until every span that a curve crosses holds several, so that it cannot stray between them.
  void SampleEverySpan() {
    for (size_t i = 0; i < m_targets.curves.size(); ++i) {
      std::vector<st_Sample> dense = {m_rows[i].front()};
      std::vector<st_Sample> ahead(m_rows[i].rbegin(), m_rows[i].rend() - 1);
      while (!ahead.empty()) {
        const st_Sample &from = dense.back(), &to = ahead.back();
        const Vec2 run = SpansBetween(from, to);
        // Across a seam the parameters jump, however near the points are.
        if (std::max(run.x, run.y) * kSamplesPerSpan > 1.0 && Distance(from.point, to.point) > from.tolerance &&
            IsDivisible({from.t, to.t})) {
          ahead.push_back(CurveSample(m_targets.curves[i], std::midpoint(from.t, to.t), from.uv));
        } else {
          dense.push_back(to);
          ahead.pop_back();
        }
      }
      m_rows[i] = std::move(dense);
    }
  }

  void AddSample(const st_Sample& sample, double weight, NormalEquations& equations) const {
    BasisValues u, v;
    m_input.basis(kU).Evaluate(sample.uv.x, 0, u);
    m_input.basis(kV).Evaluate(sample.uv.y, 0, v);
    double factors[kMaxOrder * kMaxOrder];
    int count = 0;
    Weighted sum;
    for (int i = 0; i < m_input.order(kU); ++i) {
      for (int j = 0; j < m_input.order(kV); ++j) {
        const Weighted share = u.derivative[0][i] * v.derivative[0][j] * m_input.controlPoint(u.first + i, v.first + j);
        factors[count++] = share.w;
        sum += share;
      }
    }
    for (double& factor : std::span(factors, count)) factor /= sum.w;
    equations.Add(u.first, v.first, factors, sample.point - sum.point(), weight);
  }

  /// A thin plate under tension on a soft bed. The tension stops slopes from running on into empty regions, and the
  /// bed returns those to the input. All is sized by the spans that miss, since these have to give.
  void AddStiffness(double smoothing, NormalEquations& equations) const {
    const std::vector<int> crowds = SamplesPerSpan();
    std::vector<double> pullPerStiffness, spanSizes;
    ForEachSample([&](const st_Sample& sample) {
      if (!sample.missed()) return;
      const Vec2 size = SpanSize(sample.uv);
      pullPerStiffness.push_back(crowds[SpanIndex(sample.uv)] /
                                 (size.y / std::pow(size.x, 3) + size.x / std::pow(size.y, 3)));
      spanSizes.push_back(std::sqrt(size.x * size.y));
    });
    Require(!spanSizes.empty(), "nothing is missed", kUnexpected);

    const double extent = std::sqrt(m_speed.x * m_input.range(kU).length() * m_speed.y * m_input.range(kV).length());
    const bool anchored = m_elsewhere == Elsewhere::kStaysNearInput;
    const double bedLength = anchored ? 0.25 * extent : 100.0 * extent;
    const double tensionLength = anchored ? std::clamp(6.0 * st_Median(spanSizes), 0.5 * bedLength, bedLength) : extent;
    const double plate = smoothing * st_Median(pullPerStiffness), tension = plate / std::pow(tensionLength, 2);
    const auto add = [&](int derivativeU, int derivativeV, double weight) {
      // From lengths on the surface to parameters.
      const double scale = std::pow(m_speed.x, 1 - 2 * derivativeU) * std::pow(m_speed.y, 1 - 2 * derivativeV);
      equations.AddEnergy(derivativeU, derivativeV, weight * scale);
    };
    add(2, 0, plate);
    add(1, 1, 2.0 * plate);
    add(0, 2, plate);
    add(1, 0, tension);
    add(0, 1, tension);
    add(0, 0, tension / std::pow(bedLength, 2));
  }

  void TieSeamsAndPoles(NormalEquations& equations) const {
    const double coincidence = 1e-7 * BoxOf(m_input.controlPoints()).diagonal();
    for (const Direction across : {kU, kV}) {
      const int last = m_input.count(across) - 1;
      const auto index = [&](int row, int k) {
        return across == kU ? row * m_input.count(kV) + k : k * m_input.count(kV) + row;
      };
      const bool closed = IsClosed(m_input, across, coincidence);
      const bool poleAtStart = IsPole(m_input, SideOf(across, false), coincidence);
      const bool poleAtEnd = IsPole(m_input, SideOf(across, true), coincidence);
      for (int k = 0; k < m_input.count(Other(across)); ++k) {
        if (closed) equations.Tie(index(0, k), index(last, k));
        if (poleAtStart) equations.Tie(index(0, 0), index(0, k));
        if (poleAtEnd) equations.Tie(index(last, 0), index(last, k));
      }
    }
  }

  const FitTargets& m_targets;
  Elsewhere m_elsewhere;
  Surface m_input;    ///< the shape of the input, on the knots reached so far
  Surface m_surface;  ///< the latest result
  Vec2 m_speed;
  /// Whether targets pair with their feet on the latest result, not on the input. That lets the surface stretch to
  /// targets beyond its border, but a crowd of points would drag the border inwards.
  bool m_pairsSlide;
  std::vector<st_Step> m_steps;
  std::vector<std::vector<st_Sample>> m_rows;  ///< the samples of each curve in order, then the points
  double m_largestMiss = 0.0;                  ///< of a target from the input
  double m_work = 0.0;
};

double st_LargestCurveGap(const Surface& surface, std::span<const Curve> curves) {
  double largest = 0.0;
  for (const Curve& curve : curves) largest = std::max(largest, LargestGap(curve, surface).foot.distance);
  return largest;
}

}  // namespace

SurfaceFit Deform(const Surface& surface, const FitTargets& targets, const FitLimits& limits, Elsewhere elsewhere) {
  constexpr double kFirstSmoothing = 3e-3, kLeastSmoothing = 1e-5, kSmoothingDecay = 0.2;
  /// Where one place cannot be met, a later round is still better everywhere else.
  constexpr double kSetbackAllowed = 1.1;
  constexpr double kLeastGain = 0.95;
  if (!targets.curves.empty()) RequireTolerance(targets.curveTolerance);
  if (!targets.points.empty()) RequireTolerance(targets.pointTolerance);
  Require(targets.pointGuesses.empty() || targets.pointGuesses.size() == targets.points.size(),
          "each point needs a guess");

  st_Deformation deformation(surface, targets, elsewhere);
  const double firstMiss = deformation.WorstMiss();
  double leastMiss = firstMiss, pointGap = deformation.LargestPointGap();
  const double gapBefore = std::max(pointGap, st_LargestCurveGap(surface, targets.curves));
  Surface best = surface;

  double smoothing = kFirstSmoothing;
  for (int round = 0; round < limits.iterations && leastMiss > 1.0; ++round) {
    if (limits.stopWanted && limits.stopWanted()) throw Stopped();
    if (round > 0 && deformation.work() >= limits.work) break;
    if (round > 0 && !deformation.Refine(limits.controlPoints)) smoothing *= kSmoothingDecay;
    if (smoothing < kLeastSmoothing) break;
    const size_t pointsBefore = deformation.surface().controlPoints().size();
    const double meanBefore = deformation.MeanMiss();
    deformation.Solve(smoothing);
    // Knots that are added all over and gain nothing only follow the noise.
    const bool grewAllOver = deformation.surface().controlPoints().size() > 2 * pointsBefore;
    if (grewAllOver && meanBefore < kNoisePerTolerance && deformation.MeanMiss() > kLeastGain * meanBefore &&
        targets.curves.empty())
      break;

    const double miss = deformation.WorstMiss();
    if (miss >= std::min(firstMiss, kSetbackAllowed * leastMiss)) continue;
    best = deformation.surface();
    pointGap = deformation.LargestPointGap();
    leastMiss = std::min(leastMiss, miss);
  }

  const double curveGap = st_LargestCurveGap(best, targets.curves);
  const bool withinTolerance = curveGap <= targets.curveTolerance && pointGap <= targets.pointTolerance;
  return {std::move(best), gapBefore, std::max(curveGap, pointGap), withinTolerance};
}

SurfaceFit Deform(const Surface& surface, const FitTargets& targets, const FitLimits& limits) {
  return Deform(surface, targets, limits, Elsewhere::kStaysNearInput);
}

}  // namespace nurbs
