#include "nurbs/Checks.h"
#include "nurbs/Project.h"

// Each search here measures a distance at dense samples along a curve and then refines the sampled extremes.
namespace nurbs {
namespace {

constexpr int kFewestSamples = 32;

/// Parameters dense enough for the shape of `curve` and for another shape with `otherSpans` spans next to it.
std::vector<double> st_Samples(const Curve& curve, int otherSpans) {
  const int spans = curve.count() - curve.order() + 1;
  const int wanted = std::max(kFewestSamples, 4 * otherSpans);
  return curve.basis().Samples(std::max(2 * curve.order() - 2, (wanted + spans - 1) / spans));
}

/// The minimum of `function` inside a bracket, by golden sections: distances have kinks, which rule out interpolation.
template <class Function>
double st_GoldenMinimum(Function function, Interval bracket, int sections) {
  constexpr double kSection = 0.3819660112501051;
  double left = bracket.At(kSection), right = bracket.At(1.0 - kSection);
  double atLeft = function(left), atRight = function(right);
  for (int i = 0; i < sections; ++i) {
    if (atLeft <= atRight) {
      bracket.last = std::exchange(right, left);
      left = bracket.At(kSection);
      atRight = std::exchange(atLeft, function(left));
    } else {
      bracket.first = std::exchange(left, right);
      right = bracket.At(1.0 - kSection);
      atLeft = std::exchange(atRight, function(right));
    }
  }
  return atLeft <= atRight ? left : right;
}

constexpr int kSectionsToKink = 50;  // a distance that reaches zero does so in a kink
constexpr int kSectionsToPeak = 16;  // a smooth peak gives its height early

Interval st_Around(std::span<const double> samples, size_t i) {
  return {samples[i > 0 ? i - 1 : 0], samples[std::min(i + 1, samples.size() - 1)]};
}

/// The indices of the samples that no neighbour undercuts; of equal neighbours, the first.
std::vector<size_t> st_Dips(std::span<const double> values) {
  std::vector<size_t> dips;
  for (size_t i = 0; i < values.size(); ++i) {
    if ((i == 0 || values[i] < values[i - 1]) && (i + 1 == values.size() || values[i] <= values[i + 1]))
      dips.push_back(i);
  }
  return dips;
}

/// The samples next to which the largest value may lie, highest first.
std::vector<size_t> st_HighestPeaks(std::vector<double> values) {
  constexpr size_t kMostPeaks = 12;
  constexpr double kLowestShare = 0.7;
  for (double& value : values) value = -value;
  std::vector<size_t> peaks = st_Dips(values);
  std::ranges::stable_sort(peaks, {}, [&](size_t i) { return values[i]; });
  peaks.resize(std::min(peaks.size(), kMostPeaks));
  const double lowest = kLowestShare * values[peaks.front()];
  std::erase_if(peaks, [&](size_t i) { return values[i] > lowest; });
  return peaks;
}

CurvePair st_PairAt(const Curve& a, const Curve& b, double s) {
  const CurveFoot foot = Project(b, a.PointAt(s));
  return {s, foot.t, foot.distance};
}

/// The distances from `a` to `b`, sampled along `a`, most densely where they might fall below the smallest so far or
/// below `ofInterest`.
class st_DistanceProfile {
 public:
  st_DistanceProfile(const Curve& a, const Curve& b, double ofInterest)
      : m_a(a), m_b(b), m_samples(st_Samples(a, b.count())) {
    constexpr int kHalvings = 4;
    for (const double s : m_samples) m_distances.push_back(st_PairAt(a, b, s).distance);
    for (int i = 0; i < kHalvings; ++i) HalveDoubtfulSteps(std::max(ofInterest, std::ranges::min(m_distances)));
  }

  const std::vector<double>& distances() const { return m_distances; }

  /// No point next to sample `i` is nearer than this, for a distance changes no faster than the point moves.
  double LowerBound(size_t i) const {
    const Interval around = st_Around(m_samples, i);
    const Vec3 point = m_a.PointAt(m_samples[i]);
    return m_distances[i] -
           1.5 * std::max(Distance(point, m_a.PointAt(around.first)), Distance(point, m_a.PointAt(around.last)));
  }

  CurvePair ClosestNear(size_t i) const {
    const auto distance = [&](double s) { return st_PairAt(m_a, m_b, s).distance; };
    const CurvePair refined = st_PairAt(m_a, m_b, st_GoldenMinimum(distance, st_Around(m_samples, i), kSectionsToKink));
    return refined.distance < m_distances[i] ? refined : st_PairAt(m_a, m_b, m_samples[i]);
  }

 private:
  /// Steps along which the curves run side by side are left alone: there may be any number of them.
  void HalveDoubtfulSteps(double threshold) {
    constexpr double kLevelSlope = 0.02;
    std::vector<double> samples = {m_samples.front()}, distances = {m_distances.front()};
    for (size_t i = 1; i < m_samples.size(); ++i) {
      const double chord = Distance(m_a.PointAt(m_samples[i - 1]), m_a.PointAt(m_samples[i]));
      const auto [low, high] =
          std::minmax({m_distances[i - 1], m_distances[i], m_distances[std::min(i + 1, m_samples.size() - 1)]});
      if (m_distances[i - 1] + m_distances[i] - 1.2 * chord < 2.0 * threshold && high - low > kLevelSlope * chord) {
        samples.push_back(Interval{m_samples[i - 1], m_samples[i]}.middle());
        distances.push_back(st_PairAt(m_a, m_b, samples.back()).distance);
      }
      samples.push_back(m_samples[i]);
      distances.push_back(m_distances[i]);
    }
    m_samples = std::move(samples);
    m_distances = std::move(distances);
  }

  const Curve& m_a;
  const Curve& m_b;
  std::vector<double> m_samples;
  std::vector<double> m_distances;
};

double st_Coincidence(const Curve& a, const Curve& b) {
  return 1e3 * std::max(RoundingDistance(BoxOf(a.controlPoints())), RoundingDistance(BoxOf(b.controlPoints())));
}

/// The root of `height` between two parameters at which its signs differ.
template <class Function>
double st_Bisect(Function height, Interval bracket) {
  constexpr int kBisections = 52;
  const bool startsBelow = height(bracket.first) < 0.0;
  for (int i = 0; i < kBisections; ++i) {
    const double middle = bracket.middle();
    ((height(middle) < 0.0) == startsBelow ? bracket.first : bracket.last) = middle;
  }
  return bracket.middle();
}

}  // namespace

CurvePair ClosestPair(const Curve& a, const Curve& b) {
  const st_DistanceProfile profile(a, b, 0.0);
  std::vector<size_t> dips = st_Dips(profile.distances());
  std::ranges::stable_sort(dips, {}, [&](size_t i) { return profile.distances()[i]; });
  const double coincidence = st_Coincidence(a, b);
  CurvePair best = profile.ClosestNear(dips.front());
  for (const size_t dip : std::span(dips).subspan(1)) {
    if (best.distance <= coincidence) break;
    if (profile.LowerBound(dip) >= best.distance) continue;
    const CurvePair pair = profile.ClosestNear(dip);
    if (pair.distance < best.distance) best = pair;
  }
  return best;
}

CurvePair FarthestPair(const Curve& a, const Curve& b, double limit) {
  const std::vector<double> samples = st_Samples(a, b.count());
  std::vector<double> distances;
  CurvePair best = {0.0, 0.0, -1.0};
  for (const double s : samples) {
    const CurvePair pair = st_PairAt(a, b, s);
    if (pair.distance > limit) return pair;
    if (pair.distance > best.distance) best = pair;
    distances.push_back(pair.distance);
  }
  const auto depth = [&](double s) { return -st_PairAt(a, b, s).distance; };
  for (const size_t peak : st_HighestPeaks(distances)) {
    const CurvePair pair = st_PairAt(a, b, st_GoldenMinimum(depth, st_Around(samples, peak), kSectionsToPeak));
    if (pair.distance > best.distance) best = pair;
  }
  return best;
}

std::vector<CurvePair> NearCrossings(const Curve& a, const Curve& b, double maxDistance) {
  Require(maxDistance >= 0.0, "the distance is negative");
  const st_DistanceProfile profile(a, b, maxDistance);
  const std::vector<double>& distances = profile.distances();
  const double noise = std::max(st_Coincidence(a, b), 1e-3 * maxDistance);

  std::vector<CurvePair> crossings;
  size_t previousDip = 0;
  for (const size_t dip : st_Dips(distances)) {
    if (profile.LowerBound(dip) > maxDistance) continue;
    const CurvePair pair = profile.ClosestNear(dip);
    if (pair.distance > maxDistance + st_Coincidence(a, b)) continue;
    // Two dips are one approach unless the curves part between them.
    const double between = *std::max_element(distances.begin() + previousDip, distances.begin() + dip + 1);
    if (crossings.empty() || between > std::max(pair.distance, crossings.back().distance) + noise) {
      crossings.push_back(pair);
    } else if (pair.distance < crossings.back().distance) {
      crossings.back() = pair;
    }
    previousDip = dip;
  }
  return crossings;
}

std::vector<double> PlaneCrossings(const Curve& curve, const Vec3& origin, const Vec3& unitNormal, double tolerance) {
  RequireFinite(origin + unitNormal);
  const auto height = [&](double t) { return Dot(curve.PointAt(t) - origin, unitNormal); };
  const auto climb = [&](double t) { return Dot(curve.Evaluate(t, 1).first, unitNormal); };

  // With its extremes among the stations, the height is monotone from each to the next.
  const std::vector<double> samples = st_Samples(curve, 0);
  std::vector<double> stations = {samples.front()};
  for (size_t i = 1; i < samples.size(); ++i) {
    if (climb(samples[i - 1]) * climb(samples[i]) < 0.0)
      stations.push_back(st_Bisect(climb, {samples[i - 1], samples[i]}));
    stations.push_back(samples[i]);
  }
  std::vector<double> heights;
  for (const double t : stations) heights.push_back(height(t));

  std::vector<double> crossings;
  for (size_t i = 0; i < stations.size(); ++i) {
    if (std::abs(heights[i]) > tolerance) {
      const bool crosses = i > 0 && std::abs(heights[i - 1]) > tolerance && heights[i - 1] * heights[i] < 0.0;
      if (crosses) crossings.push_back(st_Bisect(height, {stations[i - 1], stations[i]}));
      continue;
    }
    const size_t first = i;
    size_t nearest = i;
    while (i + 1 < stations.size() && std::abs(heights[i + 1]) <= tolerance) {
      if (std::abs(heights[++i]) < std::abs(heights[nearest])) nearest = i;
    }
    const bool liesInPlane = i - first >= static_cast<size_t>(curve.order()) &&
                             Distance(curve.PointAt(stations[first]), curve.PointAt(stations[i])) > tolerance;
    const size_t before = first > 0 ? first - 1 : 0, after = std::min(i + 1, stations.size() - 1);
    if (liesInPlane) {
      crossings.insert(crossings.end(), {stations[first], stations[i]});
    } else if (heights[before] * heights[after] < 0.0) {
      crossings.push_back(st_Bisect(height, {stations[before], stations[after]}));
    } else {
      crossings.push_back(stations[nearest]);
    }
  }
  return crossings;
}

Gap LargestGap(const Curve& curve, const Surface& surface) {
  const std::vector<double> samples = st_Samples(curve, surface.count(kU) + surface.count(kV));
  std::vector<SurfaceFoot> feet;
  std::vector<double> distances;
  for (const double t : samples) {
    const Vec3 point = curve.PointAt(t);
    feet.push_back(feet.empty() ? Project(surface, point) : Project(surface, point, feet.back().uv));
    // Following the previous foot can only overstate a gap, so only a sudden rise calls for the full search.
    if (!distances.empty() && feet.back().distance > 2.0 * distances.back()) {
      const SurfaceFoot global = Project(surface, point);
      if (global.distance < feet.back().distance) feet.back() = global;
    }
    distances.push_back(feet.back().distance);
  }

  Gap largest = {0.0, {{}, {}, -1.0, kNoSide}};
  for (const size_t peak : st_HighestPeaks(distances)) {
    const auto depth = [&](double t) { return -Project(surface, curve.PointAt(t), feet[peak].uv).distance; };
    for (const double t : {samples[peak], st_GoldenMinimum(depth, st_Around(samples, peak), kSectionsToPeak)}) {
      const SurfaceFoot foot = Project(surface, curve.PointAt(t));
      if (foot.distance > largest.foot.distance) largest = {t, foot};
    }
  }
  return largest;
}

}  // namespace nurbs
