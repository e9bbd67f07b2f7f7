#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <numbers>
#include <numeric>
#include <string>

#include "nurbs/Checks.h"
#include "nurbs/Fit.h"
#include "nurbs/Project.h"

namespace nurbs {
namespace {

/// A foot that one end of a path must have, of the curve's start or of its end.
struct st_HeldEnd {
  bool atEnd;
  Vec2 foot;
};

/// The direction about which the lines along a pole turn round it: the normal at the pole where that is one direction,
/// as at the pole of a sphere or the tip of a flat wedge, else the mean of the ways in which the lines across leave
/// the pole, as at the apex of a cone.
Vec3 st_PoleAxis(const Surface& surface, Side side) {
  constexpr int kSamples = 8;
  constexpr double kOneNormal = 0.866;  // the cosine of the widest angle, 30 degrees, between normals taken as one
  const Direction across = Across(side), along = Other(across);
  Vec2 uv;
  uv[across] = IsAtEnd(side) ? surface.range(across).last : surface.range(across).first;
  std::vector<Vec3> normals;
  Vec3 leaving = {};
  for (int k = 0; k < kSamples; ++k) {
    uv[along] = surface.range(along).At((k + 0.5) / kSamples);
    normals.push_back(surface.NormalAt(uv));
    const SurfacePoint p = surface.Evaluate(uv, 1);
    const Vec3 way = across == kU ? p.du : p.dv;
    if (Length(way) > 0.0) leaving += (IsAtEnd(side) ? -1.0 : 1.0) / Length(way) * way;
  }
  const bool oneNormal =
      std::ranges::all_of(normals, [&](const Vec3& normal) { return Dot(normal, normals.front()) >= kOneNormal; });
  const Vec3 axis = oneNormal ? std::accumulate(normals.begin(), normals.end(), Vec3{}) : leaving;
  return Normalized(axis);
}

/// Whether the places `offset` and `fromOffset` from a pole lie a quarter of a turn or more apart round its `axis`.
bool st_TurnedRound(const Vec3& axis, const Vec3& offset, const Vec3& fromOffset) {
  return Dot(Rejected(offset, axis), Rejected(fromOffset, axis)) <= 0.0;
}

/// The foot points of a curve on a surface as a continuous path in the parameter plane, unrolled across seams.
class st_FootPath {
 public:
  /// Where `onSurface` is set, a point that lies on the surface within the tolerance gets a foot there, also where the
  /// search from the foot before stalls (FootNear). `stopWanted` is asked before each foot is sought.
  st_FootPath(const Curve& curve, const Surface& surface, double tolerance, const std::optional<Vec2>& hint,
              bool onSurface = false, std::function<bool()> stopWanted = {},
              const std::optional<st_HeldEnd>& held = std::nullopt)
      : m_curve(curve),
        m_surface(surface),
        m_tolerance(tolerance),
        m_onSurface(onSurface),
        m_stopWanted(std::move(stopWanted)) {
    const double coincidence = 1e-6 * BoxOf(surface.controlPoints()).diagonal();
    for (const Direction direction : {kU, kV}) {
      if (IsClosed(surface, direction, coincidence)) m_period[direction] = surface.range(direction).length();
      for (const bool atEnd : {false, true}) {
        const Side side = SideOf(direction, atEnd);
        if (IsPole(surface, side, coincidence)) m_poles.push_back({side, st_PoleAxis(surface, side)});
      }
    }
    PlaceStations();
    Trace(hint);
    if (held) Hold(*held);
    ShiftIntoDomain(hint);
    FindJumps();
  }

  /// How near a foot can be found at best: the rounding of points on the surface.
  double Rounding() const { return RoundingDistance(BoxOf(m_surface.controlPoints())); }

  /// Parameters of the curve between which the path is smooth enough for a cubic.
  const std::vector<double>& breaks() const { return m_breaks; }
  const std::vector<Vec2>& feet() const { return m_feet; }

  Vec2 At(double t) const {
    const size_t next = std::upper_bound(m_stations.begin() + 1, m_stations.end() - 1, t) - m_stations.begin();
    if (t == m_stations[next - 1] || t == m_stations[next]) return m_feet[next - (t != m_stations[next])];
    const double fraction = (t - m_stations[next - 1]) / (m_stations[next] - m_stations[next - 1]);
    const Vec2 between = m_feet[next - 1] + fraction * (m_feet[next] - m_feet[next - 1]);
    if (m_jumpsBefore[next]) return between;
    // A fit that meets a jump is made again with the jump bridged (st_FitFootPath), and asks again for feet that are
    // as they were wherever the path was not bridged.
    if (const auto known = m_known.find(t); known != m_known.end()) return known->second;
    Poll();
    return m_known.emplace(t, FootNear(t, between)).first->second;
  }

  /// Bridges the steps between stations in which the given parameters lie, where a fit found the feet to jump
  /// although the stations did not show it: the curve passes there a fold of the nearest-point map, farther from the
  /// surface than its radius of curvature, and the feet followed downhill leap from one sheet to the other.
  /// @return whether a step was bridged that was not before.
  bool Bridge(std::span<const double> parameters) {
    bool bridged = false;
    for (const double t : parameters) {
      const size_t next = std::upper_bound(m_stations.begin() + 1, m_stations.end() - 1, t) - m_stations.begin();
      if (m_jumpsBefore[next]) continue;
      m_jumpsBefore[next] = true;
      bridged = true;
    }
    return bridged;
  }

  /// Bridges every step between stations: the path is then the polyline through the feet of the stations.
  void BridgeAll() { m_jumpsBefore.assign(m_jumpsBefore.size(), true); }

  /// The place inside the ranges of the surface.
  Vec2 Wrapped(Vec2 uv) const {
    for (const Direction direction : {kU, kV}) {
      if (m_period[direction] > 0.0) uv[direction] = m_surface.range(direction).Wrap(uv[direction]);
    }
    return uv;
  }

 private:
  static constexpr int kStationsPerBreak = 4;

  void Poll() const {
    if (m_stopWanted && m_stopWanted()) throw Stopped();
  }

  void PlaceStations() {
    constexpr int kFewestBreaks = 8;
    const int spans = static_cast<int>(m_curve.basis().Breaks().size()) - 1;
    const int wanted = std::max({kFewestBreaks, m_surface.count(kU) / 2, m_surface.count(kV) / 2});
    const int perSpan = std::max((wanted + spans - 1) / spans, (m_curve.order() + kCubic - 1) / kCubic);
    m_breaks = m_curve.basis().Samples(perSpan);
    m_stations = m_curve.basis().Samples(perSpan * kStationsPerBreak);
  }

  /// The direction whose parameter means nothing at `uv`, because a pole lies within the tolerance, or because the
  /// whole line of that parameter through `uv` lies within `reach` of its point. A curve farther from the surface than
  /// such a line is long has its nearest point at either end of it, as the side that it lies off decides, and the
  /// feet would leap across the parameter plane there. So do they where the pole lies within `reach` of `uv` but not
  /// of where the path came `from`, and `uv` lies a quarter of a turn or more round the pole from there: the curve
  /// passes the pole closer than it lies off the surface, and its foot has gone over to the side of the pole that the
  /// curve lies beyond. Where the path comes from within that reach, the foot keeps its place: the curve may turn at
  /// the pole there or pass round it, and a path held to the way that it came would go back along itself and leap
  /// across farther out.
  std::optional<Direction> UndeterminedDirection(const Vec2& uv, double reach = 0.0, const Vec2* from = nullptr) const {
    if (m_poles.empty()) return std::nullopt;
    const Vec2 wrapped = Wrapped(uv);
    const Vec3 point = m_surface.PointAt(wrapped);
    const double within = std::max(0.25 * m_tolerance, reach);
    for (const auto& [side, axis] : m_poles) {
      const Direction across = Across(side), along = Other(across);
      const Interval range = m_surface.range(across);
      if ((uv[across] > range.middle()) != IsAtEnd(side)) continue;
      Vec2 pole = wrapped;
      pole[across] = IsAtEnd(side) ? range.last : range.first;
      const Vec3 polePoint = m_surface.PointAt(pole);
      const double fromPole = Distance(polePoint, point);
      if (fromPole <= 0.25 * m_tolerance) return along;
      if (from && fromPole <= within) {
        const Vec3 fromPoint = m_surface.PointAt(Wrapped(*from));
        if (Distance(polePoint, fromPoint) > within && st_TurnedRound(axis, point - polePoint, fromPoint - polePoint))
          return along;
      }
      const Interval line = m_surface.range(along);
      // A place far along the line is the quick test; the line's control points bound all of it.
      Vec2 far = wrapped;
      far[along] = m_period[along] > 0.0 ? line.Wrap(far[along] + 0.5 * m_period[along])
                                         : (far[along] > line.middle() ? line.first : line.last);
      if (Distance(m_surface.PointAt(far), point) > within) continue;
      if (BoxOf(IsoCurve(m_surface, across, wrapped[across]).controlPoints()).diagonal() <= within) return along;
    }
    return std::nullopt;
  }

  /// `uv` moved by whole periods to lie next to `reference`, and along a line near a pole (UndeterminedDirection) to
  /// where `reference` lies.
  Vec2 Unrolled(Vec2 uv, const Vec2& reference, double reach = 0.0) const {
    for (const Direction direction : {kU, kV}) {
      if (m_period[direction] > 0.0) {
        uv[direction] += m_period[direction] * std::round((reference[direction] - uv[direction]) / m_period[direction]);
      }
    }
    if (const std::optional<Direction> direction = UndeterminedDirection(uv, reach, &reference)) {
      uv[*direction] = reference[*direction];
    }
    return uv;
  }

  /// The foot found downhill from a guess. Where the surface folds over itself, as it does along a side that runs
  /// forth and back again, that search can stall at the fold, far from a point that lies on the surface: the nearest
  /// foot of all is then taken, if asked for, and `taken` set. A point farther from the surface than the tolerance
  /// keeps the foot found downhill, since the nearest of all may lie on another sheet, and the path would jump there.
  /// Near a pole, a foot on a line no longer than the point's distance from the surface, or one nearer the pole than
  /// that and a quarter of a turn round it from a guess that lies farther out, goes on along the guess.
  Vec2 FootNear(double t, const Vec2& guess, bool* taken = nullptr) const {
    const Vec3 point = m_curve.PointAt(t);
    const SurfaceFoot downhill = Project(m_surface, point, Wrapped(guess));
    const auto keepDownhill = [&] { return Unrolled(downhill.uv, guess, downhill.distance); };
    if (!m_onSurface || downhill.distance <= m_tolerance) return keepDownhill();
    // Most points that lie off the surface lie farther off than the tolerance everywhere, which is quickly known.
    if (!ComesWithin(m_surface, point, m_tolerance)) return keepDownhill();
    const SurfaceFoot nearest = Project(m_surface, point);
    if (nearest.distance > m_tolerance) return keepDownhill();
    if (taken) *taken = true;
    return Unrolled(nearest.uv, guess);
  }

  /// Follows the feet both ways from the middle, for the ends are where curves meet seams and poles.
  void Trace(const std::optional<Vec2>& hint) {
    const int count = static_cast<int>(m_stations.size());
    m_feet.resize(count);
    int anchor = count / 2;
    for (;; ++anchor) {
      Poll();
      const Vec3 point = m_curve.PointAt(m_stations[anchor]);
      m_feet[anchor] = Project(m_surface, point).uv;
      if (!UndeterminedDirection(m_feet[anchor])) break;
      if (anchor + 1 == count) {  // the curve stays at a pole
        if (hint) m_feet[anchor] = Unrolled(m_feet[anchor], *hint);
        break;
      }
    }
    for (const int step : {1, -1}) {
      for (int i = anchor + step; i >= 0 && i < count; i += step) {
        // Going on as before gives a pole the parameter with which the curve runs into it.
        const bool hasTrend = i - step != anchor || step < 0;
        const int trendFrom = hasTrend ? std::min(i - 2 * step, count - 1) : anchor;
        const Vec2 previous = m_feet[i - step];
        Poll();
        bool taken = false;
        m_feet[i] = FootNear(m_stations[i], previous, &taken);
        if (taken) m_nearestTaken.push_back(static_cast<size_t>(i));
        const std::optional<Direction> direction = UndeterminedDirection(m_feet[i]);
        if (direction && trendFrom != i - step && !UndeterminedDirection(previous)) {
          const double ratio = (m_stations[i] - m_stations[i - step]) / (m_stations[i - step] - m_stations[trendFrom]);
          double& parameter = m_feet[i][*direction];
          parameter += ratio * (previous[*direction] - m_feet[trendFrom][*direction]);
          if (m_period[*direction] == 0.0) parameter = m_surface.range(*direction).Clamp(parameter);
        }
      }
    }
  }

  /// Gives an end its held foot and follows the feet from there, until they come back to those traced from the middle
  /// or reach the other end: where the surface folds, the feet of the points near the end can lie on either sheet.
  void Hold(const st_HeldEnd& held) {
    // Feet that searches from two sides reach alike, as shares of the ranges.
    constexpr double kSameFoot = 1e-9;
    const int count = static_cast<int>(m_feet.size());
    const int step = held.atEnd ? -1 : 1;
    const int end = held.atEnd ? count - 1 : 0;
    m_feet[end] = Unrolled(held.foot, m_feet[end]);
    for (int i = end + step; i >= 0 && i < count; i += step) {
      Poll();
      // The feet go on as they came, for the search from the foot before may fall onto the other sheet.
      Vec2 guess = m_feet[i - step];
      if (i != end + step) guess += guess - m_feet[i - 2 * step];
      for (const Direction direction : {kU, kV}) {
        if (m_period[direction] == 0.0) guess[direction] = m_surface.range(direction).Clamp(guess[direction]);
      }
      bool taken = false;
      const Vec2 foot = FootNear(m_stations[i], guess, &taken);
      if (taken) m_nearestTaken.push_back(static_cast<size_t>(i));
      const Vec2 share = {(foot - m_feet[i]).x / m_surface.range(kU).length(),
                          (foot - m_feet[i]).y / m_surface.range(kV).length()};
      m_feet[i] = foot;
      if (Length(share) <= kSameFoot) break;
    }
  }

  /// Moves the path by whole periods so that its middle lies in the range, or along the seam next to the hint.
  void ShiftIntoDomain(const std::optional<Vec2>& hint) {
    constexpr double kOnSeam = 1e-4;  // of the period
    for (const Direction direction : {kU, kV}) {
      const double period = m_period[direction];
      if (period == 0.0) continue;
      const auto [low, high] = std::ranges::minmax(m_feet, {}, [&](const Vec2& uv) { return uv[direction]; });
      const double turns = (std::midpoint(low[direction], high[direction]) - m_surface.range(direction).first) / period;
      double shift = std::floor(turns + kOnSeam);
      const bool alongSeam = turns - shift <= kOnSeam && high[direction] - low[direction] < 0.5 * period;
      if (alongSeam && hint && (*hint)[direction] > m_surface.range(direction).middle()) shift -= 1.0;
      for (Vec2& uv : m_feet) uv[direction] -= shift * period;
    }
  }

  /// A jump shows as a step of the feet that is far longer than those of the curve and of the feet next to it. A step
  /// with jumps on either side, or at an end of the path beside one, has no feet next to it that show how they go, and
  /// the curve's step alone measures it: so it is where a foot held to the way that the path came lies between two
  /// leaps.
  void FindJumps() {
    constexpr double kJumpRatio = 3.0;
    const size_t count = m_feet.size();
    std::vector<double> footSteps(count, 0.0), curveSteps(count, 0.0);
    for (size_t i = 1; i < count; ++i) {
      footSteps[i] = Distance(m_surface.PointAt(Wrapped(m_feet[i - 1])), m_surface.PointAt(Wrapped(m_feet[i])));
      curveSteps[i] = Distance(m_curve.PointAt(m_stations[i - 1]), m_curve.PointAt(m_stations[i]));
    }
    const auto jumps = [&](size_t i, double nearbyStep) {
      return footSteps[i] > kJumpRatio * std::max({curveSteps[i], nearbyStep, m_tolerance});
    };
    m_jumpsBefore.assign(count, false);
    for (size_t i = 1; i < count; ++i) {
      m_jumpsBefore[i] =
          jumps(i, std::min(i > 1 ? footSteps[i - 1] : HUGE_VAL, i + 1 < count ? footSteps[i + 1] : HUGE_VAL));
    }
    const std::vector<bool> beside = m_jumpsBefore;
    for (size_t i = 1; i < count; ++i) {
      const bool before = i > 1, after = i + 1 < count;
      if (!beside[i] && (before || after) && (!before || beside[i - 1]) && (!after || beside[i + 1]))
        m_jumpsBefore[i] = jumps(i, 0.0);
    }
    // The path may pass to another sheet of a fold on either side of a foot that was not found downhill: straight
    // across, which stays near the fold.
    for (const size_t i : m_nearestTaken) {
      m_jumpsBefore[i] = true;
      if (i + 1 < m_feet.size()) m_jumpsBefore[i + 1] = true;
    }
  }

  const Curve& m_curve;
  const Surface& m_surface;
  double m_tolerance;
  bool m_onSurface;
  Vec2 m_period = {};                          ///< 0 in an open direction
  std::vector<std::pair<Side, Vec3>> m_poles;  ///< with the axis of each (st_PoleAxis)
  std::vector<double> m_breaks, m_stations;
  std::vector<Vec2> m_feet;
  std::vector<size_t> m_nearestTaken;  ///< stations whose feet were not found downhill
  std::vector<bool> m_jumpsBefore;
  mutable std::map<double, Vec2> m_known;  ///< the feet found between stations, by parameter
  std::function<bool()> m_stopWanted;
};

/// The parameters of the foot of a point on a flat parallelogram, which are an affine function of the point. Its
/// curves in the parameter plane are then exact: their control points are the parameters of those in space.
class st_FlatChart {
 public:
  static std::optional<st_FlatChart> Of(const Surface& surface) {
    if (surface.order(kU) != 2 || surface.order(kV) != 2 || surface.count(kU) != 2 || surface.count(kV) != 2 ||
        surface.IsRational()) {
      return std::nullopt;
    }
    const Vec3 origin = surface.controlPoint(0, 0).point();
    const Vec3 alongU = surface.controlPoint(1, 0).point() - origin,
               alongV = surface.controlPoint(0, 1).point() - origin;
    const Vec3 twist = surface.controlPoint(1, 1).point() - origin - alongU - alongV;
    const double area = Length(Cross(alongU, alongV));
    const double size = BoxOf(surface.controlPoints()).diagonal();
    if (!(area > 1e-12 * size * size) || Length(twist) > RoundingDistance(BoxOf(surface.controlPoints()))) {
      return std::nullopt;
    }
    return st_FlatChart(surface, origin, alongU, alongV);
  }

  /// The curve whose image is the foot path of `curve`, unless that leaves the surface.
  std::optional<Curve> Map(const Curve& curve) const {
    std::vector<Weighted> points;
    for (const Weighted& point : curve.controlPoints()) {
      const Vec2 uv = ParametersOf(point.point());
      if (m_surface.range(kU).Clamp(uv.x) != uv.x || m_surface.range(kV).Clamp(uv.y) != uv.y) return std::nullopt;
      points.push_back(Weighted::From({uv.x, uv.y, 0.0}, point.w));
    }
    return Curve(curve.basis(), std::move(points));
  }

 private:
  st_FlatChart(const Surface& surface, const Vec3& origin, const Vec3& alongU, const Vec3& alongV)
      : m_surface(surface), m_origin(origin), m_alongU(alongU), m_alongV(alongV) {}

  Vec2 ParametersOf(const Vec3& point) const {
    // The normal equations of point - origin = s alongU + t alongV.
    const Vec3 offset = point - m_origin;
    const double uu = Dot(m_alongU, m_alongU), uv = Dot(m_alongU, m_alongV), vv = Dot(m_alongV, m_alongV);
    const double determinant = uu * vv - uv * uv;
    const double s = (vv * Dot(m_alongU, offset) - uv * Dot(m_alongV, offset)) / determinant;
    const double t = (uu * Dot(m_alongV, offset) - uv * Dot(m_alongU, offset)) / determinant;
    return {m_surface.range(kU).At(s), m_surface.range(kV).At(t)};
  }

  const Surface& m_surface;
  Vec3 m_origin, m_alongU, m_alongV;
};

/// The fit of a foot path, again with the path bridged where the first fit found it to jump: a fit that meets a jump
/// splits its spans down to the shortest, all round it, and a curve of thousands of spans makes every later search
/// along it slow.
Curve st_FitFootPath(st_FootPath& path, const std::function<Vec3(double)>& function, double tolerance) {
  // Feet on a surface far from the origin are no closer than its rounding, and a fit asked for less splits its spans
  // down to the shortest on that noise alone.
  tolerance = std::max(tolerance, path.Rounding());
  std::vector<double> unmet;
  const Curve fitted = Approximate(function, path.breaks(), tolerance, {}, &unmet);
  if (unmet.empty() || !path.Bridge(unmet)) return fitted;
  return Approximate(function, path.breaks(), tolerance);
}

/// How the path goes from the foot of one station to the next.
enum class st_Steps {
  kFeet,      ///< through the feet between them, unless it jumps there
  kStraight,  ///< straight across the parameter plane
};

/// The path in the parameter plane, fitted in a plane stretched by the greatest speeds of the surface, so that its
/// errors are lengths.
Curve st_ParameterPath(const Curve& curve, const Surface& surface, double tolerance, const std::optional<Vec2>& hint,
                       bool onSurface, const std::function<bool()>& stopWanted, st_Steps steps = st_Steps::kFeet,
                       const std::optional<st_HeldEnd>& held = std::nullopt) {
  st_FootPath path(curve, surface, tolerance, hint, onSurface, stopWanted, held);
  if (steps == st_Steps::kStraight) path.BridgeAll();
  Vec2 speed = {tolerance / surface.range(kU).length(), tolerance / surface.range(kV).length()};
  for (const Vec2& uv : path.feet()) {
    const SurfacePoint p = surface.Evaluate(path.Wrapped(uv), 1);
    speed = {std::max(speed.x, Length(p.du)), std::max(speed.y, Length(p.dv))};
  }
  const auto stretched = [&](double t) {
    const Vec2 uv = path.At(t);
    return Vec3{uv.x * speed.x, uv.y * speed.y, 0.0};
  };
  // The parameter lines need not be at right angles, so the two errors may add up.
  const Curve fitted = st_FitFootPath(path, stretched, tolerance / std::numbers::sqrt2);

  std::vector<Weighted> points = fitted.controlPoints();
  for (Weighted& point : points) point = {point.x / speed.x, point.y / speed.y, 0.0, 1.0};
  points.front() = {path.feet().front().x, path.feet().front().y, 0.0, 1.0};
  points.back() = {path.feet().back().x, path.feet().back().y, 0.0, 1.0};
  return {fitted.basis(), std::move(points)};
}

/// The last paths that could not be fitted, with the failure of each. The uv curves of a body and the writer of its
/// file may ask for one path to one tolerance both, and a fit that cannot be met can take a minute to give up, as it
/// would again: the path depends on nothing but what is asked for.
class st_Unfittable {
 public:
  std::optional<Error> Find(const Curve& curve, const Surface& surface, double tolerance,
                            const std::optional<Vec2>& hint) {
    const std::lock_guard lock(m_lock);
    for (const Entry& entry : m_entries) {
      if (entry.Holds(curve, surface, tolerance, hint)) return Error(entry.status, entry.reason.c_str());
    }
    return std::nullopt;
  }

  void Keep(const Curve& curve, const Surface& surface, double tolerance, const std::optional<Vec2>& hint,
            const Error& failure) {
    const std::lock_guard lock(m_lock);
    if (m_entries.size() == kKept) m_entries.pop_front();
    m_entries.push_back({curve, surface, tolerance, hint, failure.status(), failure.what()});
  }

 private:
  static constexpr size_t kKept = 8;

  struct Entry {
    Curve curve;
    Surface surface;
    double tolerance;
    std::optional<Vec2> hint;
    Status status;
    std::string reason;

    bool Holds(const Curve& c, const Surface& s, double t, const std::optional<Vec2>& h) const {
      return t == tolerance && h == hint && c.basis() == curve.basis() && c.controlPoints() == curve.controlPoints() &&
             s.basis(kU) == surface.basis(kU) && s.basis(kV) == surface.basis(kV) &&
             s.controlPoints() == surface.controlPoints();
    }
  };

  std::mutex m_lock;
  std::deque<Entry> m_entries;
};

st_Unfittable st_unfittable;

}  // namespace

Curve ProjectCurve(const Curve& curve, const Surface& surface, double tolerance) {
  RequireTolerance(tolerance);
  st_FootPath path(curve, surface, tolerance, std::nullopt);
  const auto foot = [&](double t) { return surface.PointAt(path.Wrapped(path.At(t))); };
  return st_FitFootPath(path, foot, tolerance);
}

Curve ParameterCurve(const Curve& curve, const Surface& surface, double tolerance, const std::optional<Vec2>& hint,
                     const std::function<bool()>& stopWanted) {
  RequireTolerance(tolerance);
  if (const std::optional<st_FlatChart> flat = st_FlatChart::Of(surface)) {
    if (std::optional<Curve> exact = flat->Map(curve)) return *std::move(exact);
  }
  if (const std::optional<Error> known = st_unfittable.Find(curve, surface, tolerance, hint)) throw *known;
  // Feet taken on another sheet of a fold can leave steps in the path that no curve within the tolerance follows; the
  // path is then traced with every foot found downhill from the one before.
  try {
    return st_ParameterPath(curve, surface, tolerance, hint, true, stopWanted);
  } catch (const Error&) {
    try {
      return st_ParameterPath(curve, surface, tolerance, hint, false, stopWanted);
    } catch (const Error& failure) {
      st_unfittable.Keep(curve, surface, tolerance, hint, failure);
      throw;
    }
  }
}

Curve ParameterCurveAcrossJumps(const Curve& curve, const Surface& surface, double tolerance,
                                const std::optional<Vec2>& hint, const std::function<bool()>& stopWanted) {
  try {
    return ParameterCurve(curve, surface, tolerance, hint, stopWanted);
  } catch (const Error&) {
    // Each foot is found downhill from the one before, as in the last try above.
    return st_ParameterPath(curve, surface, tolerance, hint, false, stopWanted, st_Steps::kStraight);
  }
}

Curve ParameterCurveHeld(const Curve& curve, const Surface& surface, double tolerance, bool atEnd, const Vec2& foot,
                         const std::function<bool()>& stopWanted) {
  RequireTolerance(tolerance);
  const st_HeldEnd held = {atEnd, foot};
  try {
    return st_ParameterPath(curve, surface, tolerance, std::nullopt, true, stopWanted, st_Steps::kFeet, held);
  } catch (const Error&) {
    return st_ParameterPath(curve, surface, tolerance, std::nullopt, false, stopWanted, st_Steps::kFeet, held);
  }
}

Curve SpaceCurve(const Curve& parameterCurve, const Surface& surface, double tolerance) {
  const double coincidence = 1e-6 * BoxOf(surface.controlPoints()).diagonal();
  const bool closed[] = {IsClosed(surface, kU, coincidence), IsClosed(surface, kV, coincidence)};
  const auto trace = [&](double t) {
    const Vec3 place = parameterCurve.PointAt(t);
    Vec2 uv = {place.x, place.y};
    for (const Direction direction : {kU, kV}) {
      if (closed[direction]) uv[direction] = surface.range(direction).Wrap(uv[direction]);
    }
    return surface.PointAt(uv);
  };
  const int spans = static_cast<int>(parameterCurve.basis().Breaks().size()) - 1;
  const int wanted = surface.count(kU) + surface.count(kV);
  return Approximate(trace, parameterCurve.basis().Samples(std::max(2, wanted / spans)), tolerance);
}

}  // namespace nurbs
