#include <algorithm>
#include <array>
#include <fstream>
#include <span>

#include "mh_polygon/MhBestFit.h"
#include "mh_polygon/utility/RigidTransform.h"
#include "mh_util/MhText.h"

namespace mhns {
namespace {

constexpr double kShortestHorizontalSpan = 1e-12;
/// An anchor puts the whole misfit of a pair on one of its points, which doubles the distance there.
constexpr double kAnchoredErrorFactor = 4.0;

struct ReferencePoint {
  Vec3 point;
  size_t group;
  double tolerance;
};

struct MovingPoint {
  Vec3 point;
  size_t group;
  /// The reference point that it must match; beyond the last one when the caller names none that exists.
  std::optional<size_t> required;
};

/// Two points of one set.
struct Chord {
  auto operator<=>(const Chord&) const = default;

  double length;
  size_t first, second;
};

struct Match {
  size_t moving, reference;
};

template <class Point>
std::vector<Chord> st_ChordsByLength(const std::vector<Point>& points) {
  std::vector<Chord> chords;
  for (size_t i = 0; i < points.size(); ++i) {
    for (size_t j = i + 1; j < points.size(); ++j) chords.push_back({Distance(points[i].point, points[j].point), i, j});
  }
  std::sort(chords.begin(), chords.end());
  return chords;
}

BestFit st_Result(const WMatrix4& transform, const Vec3& pivot, size_t count, double squaredError) {
  return {transform, {WVector3(pivot), {static_cast<int>(count), squaredError}}};
}

/// Finds transforms from the triangles and chords of one set that are congruent to those of the other.
class CongruenceSearch {
 public:
  CongruenceSearch(std::vector<ReferencePoint> reference, std::vector<MovingPoint> moving, std::optional<Match> anchor)
      : m_reference(std::move(reference)),
        m_moving(std::move(moving)),
        m_movingChords(st_ChordsByLength(m_moving)),
        m_requiredCount(std::ranges::count_if(m_moving, [](const MovingPoint& p) { return p.required.has_value(); })) {
    if (anchor) m_anchor = PairOf(*anchor);
  }

  void ByTriangles(bool turnAboutZOnly, std::vector<BestFit>& results) const {
    for (size_t a = 0; a < m_reference.size(); ++a) {
      for (size_t b = a + 1; b < m_reference.size(); ++b) {
        for (size_t c = b + 1; c < m_reference.size(); ++c) {
          for (const std::vector<Match>& triangle : CongruentTriangles(a, b, c)) {
            if (const std::optional<BestFit> fit = FitFrom(triangle, turnAboutZOnly)) results.push_back(*fit);
          }
        }
      }
    }
  }

  void ByPairs(std::vector<BestFit>& results) const {
    for (const auto& [referenceLength, i, j] : st_ChordsByLength(m_reference)) {
      for (const auto& [movingLength, p, q] : Band(i, j)) {
        for (const std::array<Match, 2>& pair :
             {std::array{Match{p, i}, Match{q, j}}, std::array{Match{q, i}, Match{p, j}}}) {
          if (!MeetsRequirements(pair)) continue;
          if (const std::optional<BestFit> fit = FitAboutZ(pair)) results.push_back(*fit);
        }
      }
    }
  }

 private:
  PointPair PairOf(const Match& match) const {
    return {m_moving[match.moving].point, m_reference[match.reference].point};
  }

  std::vector<PointPair> PairsOf(const std::vector<Match>& matches) const {
    std::vector<PointPair> pairs;
    for (const Match& match : matches) pairs.push_back(PairOf(match));
    return pairs;
  }

  double ChordTolerance(size_t i, size_t j) const {
    return std::max(m_reference[i].tolerance, m_reference[j].tolerance);
  }
  double SquaredTolerance(const Match& match) const { return std::pow(m_reference[match.reference].tolerance, 2); }
  bool AreInOneGroup(const Match& match) const {
    return m_moving[match.moving].group == m_reference[match.reference].group;
  }

  double SquaredResidual(const Match& match, const WMatrix4& transform) const {
    const auto [source, target] = PairOf(match);
    return SquaredDistance(transform.TransformPoint(source), target);
  }

  double WorstSquaredResidual(const std::vector<Match>& matches, const WMatrix4& transform) const {
    double worst = 0.0;
    for (const Match& match : matches) worst = std::max(worst, SquaredResidual(match, transform));
    return worst;
  }

  /// The moving chords that are as long as the one between two reference points.
  std::span<const Chord> Band(size_t i, size_t j) const {
    const double length = Distance(m_reference[i].point, m_reference[j].point);
    const auto first = std::ranges::upper_bound(m_movingChords, length - ChordTolerance(i, j), {}, &Chord::length);
    return {first,
            std::ranges::upper_bound(first, m_movingChords.end(), length + ChordTolerance(i, j), {}, &Chord::length)};
  }

  /// Whether the matches agree with the required ones, and hold as many of them as they can.
  bool MeetsRequirements(std::span<const Match> matches) const {
    size_t met = 0;
    for (const Match& match : matches) {
      const std::optional<size_t>& required = m_moving[match.moving].required;
      if (required && *required != match.reference) return false;
      met += required.has_value();
    }
    return met >= std::min(m_requiredCount, matches.size());
  }

  std::vector<std::vector<Match>> CongruentTriangles(size_t a, size_t b, size_t c) const {
    std::vector<std::vector<Match>> triangles;
    const std::span<const Chord> likeAB = Band(a, b), likeAC = Band(a, c);
    if (likeAB.empty()) return triangles;
    for (const Chord& bc : Band(b, c)) {
      for (const Chord& ac : likeAC) {
        const auto isOnBC = [&](size_t point) { return point == bc.first || point == bc.second; };
        if (isOnBC(ac.first) == isOnBC(ac.second)) continue;
        const size_t atC = isOnBC(ac.first) ? ac.first : ac.second;
        const size_t atA = ac.first + ac.second - atC;
        const size_t atB = bc.first + bc.second - atC;
        const double length = Distance(m_moving[atA].point, m_moving[atB].point);
        if (length < likeAB.front().length || length > likeAB.back().length) continue;

        std::vector<Match> triangle{{atA, a}, {atB, b}, {atC, c}};
        if (std::ranges::all_of(triangle, [&](const Match& match) { return AreInOneGroup(match); }) &&
            MeetsRequirements(triangle)) {
          triangles.push_back(std::move(triangle));
        }
      }
    }
    return triangles;
  }

  /// Matches each further moving point to the nearest free reference point that has it within its tolerance.
  void Extend(const WMatrix4& transform, std::vector<Match>& matches) const {
    std::vector<bool> isMatched(m_moving.size()), isTaken(m_reference.size());
    for (const Match& match : matches) isMatched[match.moving] = isTaken[match.reference] = true;
    for (size_t moving = 0; moving < m_moving.size(); ++moving) {
      if (isMatched[moving]) continue;
      const Vec3 placed = transform.TransformPoint(m_moving[moving].point);
      std::optional<Match> best;
      double least = std::numeric_limits<double>::infinity();
      for (size_t reference = 0; reference < m_reference.size(); ++reference) {
        const Match match{moving, reference};
        const double residual = SquaredDistance(placed, m_reference[reference].point);
        if (isTaken[reference] || !AreInOneGroup(match) || !(residual < std::min(least, SquaredTolerance(match))))
          continue;
        best = match;
        least = residual;
      }
      if (!best) continue;
      matches.push_back(*best);
      isTaken[best->reference] = true;
    }
  }

  /// The fit of all the matches, if it keeps each within its tolerance.
  std::optional<WMatrix4> Refit(const std::vector<Match>& matches, bool turnAboutZOnly) const {
    std::vector<PointPair> pairs = PairsOf(matches);
    if (m_anchor) {
      // With their mirror images the points have the anchor as their centroid, which a fit maps exactly.
      for (const auto& [source, target] : PairsOf(matches)) {
        pairs.push_back({2.0 * m_anchor->source - source, 2.0 * m_anchor->target - target});
      }
    }
    const std::optional<WMatrix4> transform = st_CalcRigidTransformBySVD(pairs, turnAboutZOnly);
    const auto isMet = [&](const Match& match) { return SquaredResidual(match, *transform) < SquaredTolerance(match); };
    return transform && std::ranges::all_of(matches, isMet) ? transform : std::nullopt;
  }

  std::optional<BestFit> FitFrom(const std::vector<Match>& triangle, bool turnAboutZOnly) const {
    std::optional<WMatrix4> transform = st_CalcRigidTransformBySVD(PairsOf(triangle), turnAboutZOnly);
    const auto isMissed = [&](const Match& match) {
      return SquaredResidual(match, *transform) > SquaredTolerance(match);
    };
    if (!transform || std::ranges::any_of(triangle, isMissed)) return std::nullopt;

    std::vector<Match> matches = triangle;
    Extend(*transform, matches);
    if (matches.size() > triangle.size() || m_anchor) transform = Refit(matches, turnAboutZOnly).value_or(*transform);
    return st_Result(*transform, {}, matches.size(), WorstSquaredResidual(matches, *transform));
  }

  /// Lays the middle of a moving chord on that of a reference chord, and turns it about z into line.
  std::optional<BestFit> FitAboutZ(const std::array<Match, 2>& matches) const {
    const PointPair first = PairOf(matches[0]), second = PairOf(matches[1]);
    const Vec3 source = second.source - first.source, target = second.target - first.target;
    const Vec2 from{source.x, source.y}, to{target.x, target.y};
    if (std::min(Length(from), Length(to)) < kShortestHorizontalSpan) return std::nullopt;
    double squaredError = 0.25 * SquaredLength(Vec2{Length(from) - Length(to), source.z - target.z});
    if (squaredError > std::pow(ChordTolerance(matches[0].reference, matches[1].reference), 2)) return std::nullopt;

    const Vec3 pivot = Midpoint(first.target, second.target);
    WMatrix4 transform;
    transform.Translate(-Midpoint(first.source, second.source));
    transform.RotateZ(std::atan2(Cross(from, to), Dot(from, to))).Translate(pivot);
    if (m_anchor) {
      transform.Translate(m_anchor->target - transform.TransformPoint(m_anchor->source));
      squaredError *= kAnchoredErrorFactor;
    }
    return st_Result(transform, pivot, matches.size(), squaredError);
  }

  std::vector<ReferencePoint> m_reference;
  std::vector<MovingPoint> m_moving;
  std::vector<Chord> m_movingChords;
  size_t m_requiredCount;
  std::optional<PointPair> m_anchor;
};

/// None when the lists do not fit each other, a point is not finite, or a set has fewer than two.
std::optional<CongruenceSearch> st_PrepareSearch(const PointGroups& referenceGroups, const PointGroups& movingGroups,
                                                 const std::vector<std::vector<long>>& matches,
                                                 const std::vector<std::vector<double>>& tolerances, bool useAnchor) {
  const size_t groupCount = referenceGroups.size();
  if (movingGroups.size() != groupCount || tolerances.size() != groupCount) return std::nullopt;
  if (!matches.empty() && matches.size() != groupCount) return std::nullopt;

  std::vector<ReferencePoint> reference;
  std::vector<MovingPoint> moving;
  std::optional<Match> anchor;
  for (size_t group = 0; group < groupCount; ++group) {
    const std::vector<WCoord3>& targets = referenceGroups[group];
    const std::vector<WCoord3>& sources = movingGroups[group];
    if (tolerances[group].size() != targets.size()) return std::nullopt;
    if (!std::ranges::all_of(targets, IsFinite) || !std::ranges::all_of(sources, IsFinite)) return std::nullopt;
    for (size_t i = 0; i < sources.size(); ++i) {
      MovingPoint& point = moving.emplace_back(MovingPoint{sources[i], group, std::nullopt});
      const long named = !matches.empty() && i < matches[group].size() ? matches[group][i] : -1;
      if (named < 0) continue;
      const bool exists = named < std::ssize(targets);
      point.required = exists ? reference.size() + named : std::numeric_limits<size_t>::max();
      if (exists && useAnchor && !anchor) anchor = Match{moving.size() - 1, *point.required};
    }
    for (size_t i = 0; i < targets.size(); ++i) reference.push_back({targets[i], group, tolerances[group][i]});
  }
  if (reference.size() < 2 || moving.size() < 2) return std::nullopt;
  return CongruenceSearch(std::move(reference), std::move(moving), anchor);
}

void st_SortBestFirst(std::vector<BestFit>& results) {
  std::ranges::stable_sort(results, {}, [](const BestFit& fit) {
    const auto [count, squaredError] = fit.second.second;
    return std::pair(-count, squaredError);
  });
}

std::string st_Summary(const char* heading, const std::vector<BestFit>& results) {
  std::string text = results.empty() ? "" : heading;
  for (const BestFit& fit : results) {
    const auto [count, squaredError] = fit.second.second;
    text += Format("%d points,  dist = %g\n", count, std::sqrt(squaredError));
  }
  return text;
}

void st_AppendToLog(const std::string& path, const std::string& text) {
  if (!path.empty()) std::ofstream(path, std::ios::app) << text;
}

}  // namespace

void g_CalcBestFitTransMat(const PointGroups& reference, const PointGroups& moving,
                           const std::vector<std::vector<long>>& matches, bool isZFixed, bool rotateFreely,
                           const std::vector<std::vector<double>>& tolerances, const std::string& logPath,
                           std::vector<BestFit>& byTriangles, std::vector<BestFit>& byPairs, bool anchor) {
  st_AppendToLog(logPath, isZFixed ? "Z fixed\n" : "");
  byTriangles.clear();
  byPairs.clear();
  const std::optional<CongruenceSearch> search = st_PrepareSearch(reference, moving, matches, tolerances, anchor);
  if (!search) return;

  search->ByTriangles(isZFixed && !rotateFreely, byTriangles);
  if (isZFixed) search->ByPairs(byPairs);
  st_SortBestFirst(byTriangles);
  st_SortBestFirst(byPairs);

  if (logPath.empty()) return;
  const std::string summary =
      st_Summary("[By 3 points or more]\n", byTriangles) + st_Summary("[By 2 points (Z fixed)]\n", byPairs);
  st_AppendToLog(logPath, summary.empty() ? "Could not find correspondence\n" : summary);
}

void g_CalcBestFitTransMat(const PointGroups& reference, const PointGroups& moving,
                           const std::vector<std::vector<long>>& matches, bool isZFixed, bool rotateFreely,
                           double tolerance, const std::string& logPath, std::vector<BestFit>& byTriangles,
                           std::vector<BestFit>& byPairs, bool anchor) {
  st_AppendToLog(logPath, Format("tolerance = %g\n", tolerance));
  std::vector<std::vector<double>> tolerances;
  for (const std::vector<WCoord3>& group : reference) tolerances.emplace_back(group.size(), tolerance);
  g_CalcBestFitTransMat(reference, moving, matches, isZFixed, rotateFreely, tolerances, logPath, byTriangles, byPairs,
                        anchor);
}

void g_CalcBestFitTransMat(const PointGroups& reference, const PointGroups& moving, bool isZFixed, bool rotateFreely,
                           double tolerance, const std::string& logPath, std::vector<BestFit>& byTriangles,
                           std::vector<BestFit>& byPairs) {
  g_CalcBestFitTransMat(reference, moving, {}, isZFixed, rotateFreely, tolerance, logPath, byTriangles, byPairs, false);
}

bool g_CalcBestFitTransMatAll(int shotCount, const ShotPoints& points, int baseShot,
                              std::vector<WMatrix4>& transforms) {
  constexpr double kTolerances[] = {0.01, 1e-12, 0.01};
  constexpr int kIterationLimit = 100;
  constexpr double kSettledMove = 1e-4;
  if (shotCount < 2) return false;
  transforms.resize(shotCount);

  std::vector<WMatrix4> found;
  if (MhCalcMatrixForBestfitAllPolygons::CalcTranslateMatrixRefPoint(kTolerances, shotCount, points, found,
                                                                     kIterationLimit, kSettledMove, false, true) != 0) {
    return false;
  }
  const int base = baseShot >= 0 && baseShot < shotCount ? baseShot : 0;
  WMatrix4 intoBase;
  if (!found[base].Inverse(intoBase)) return false;
  for (WMatrix4& transform : found) transform *= intoBase;
  found[base] = WMatrix4();
  transforms = std::move(found);
  return true;
}

}  // namespace mhns
