#include "nurbs/Checks.h"
#include "nurbs/PatchTree.h"
#include "nurbs/Project.h"

namespace nurbs {
namespace {

constexpr int kMaxSteps = 60;
constexpr int kMaxHalvings = 30;
/// A search ends when its step moves the foot by less than this part of the geometry's size.
constexpr double kStepResolution = 1e-11;
/// Two borders are one seam, or a border is a pole, within this part of the geometry's size.
constexpr double kSeamResolution = 1e-8;

/// True when the way from the foot to the point leads out along `outward` by more than measuring noise.
bool st_Overshoots(const Vec3& footToPoint, const Vec3& outward) {
  constexpr double kCoincidence = 1e-5, kAngle = 1e-6;
  return Dot(footToPoint, Normalized(outward)) > kCoincidence + kAngle * Length(footToPoint);
}

// Curves

/// Half the derivative of the squared distance to `point`.
double st_Slope(const CurvePoint& p, const Vec3& point) { return Dot(p.point - point, p.first); }

/// The least distance between two parameters where it falls at the first and rises at the last: Newton's method,
/// kept inside the shrinking bracket.
double st_MinimumInBracket(const Curve& curve, const Vec3& point, Interval bracket) {
  const double resolution = kStepResolution * bracket.length();
  double t = bracket.middle();
  for (int step = 0; step < kMaxSteps; ++step) {
    const CurvePoint p = curve.Evaluate(t, 2);
    const double slope = st_Slope(p, point), bend = SquaredLength(p.first) + Dot(p.point - point, p.second);
    (slope < 0.0 ? bracket.first : bracket.last) = t;
    double next = bend > 0.0 ? t - slope / bend : bracket.middle();
    if (next < bracket.first || next > bracket.last) next = bracket.middle();
    if (std::abs(next - std::exchange(t, next)) <= resolution) break;
  }
  return t;
}

/// The span with its end a hair inside, so that a corner there is seen from this side.
Interval st_InsideSpan(const Curve& curve, int span) {
  const std::vector<double>& knots = curve.basis().knots();
  return {knots[span], span + 1 == curve.count() ? knots[span + 1] : std::nextafter(knots[span + 1], knots[span])};
}

int st_StepsPerSpan(const Curve& curve) {
  return curve.order() == 2 ? 1 : (curve.IsRational() ? 4 : 2) * curve.order();
}

CurveFoot st_CurveFoot(const Curve& curve, const Vec3& point, double t) {
  const Vec3 foot = curve.PointAt(t);
  int clampedEnd = 0;
  if (t == curve.range().first && st_Overshoots(point - foot, -EndTangent(curve, false))) clampedEnd = 1;
  if (t == curve.range().last && st_Overshoots(point - foot, EndTangent(curve, true))) clampedEnd = 2;
  return {foot, t, Distance(foot, point), clampedEnd};
}

/// The search for the nearest point of a whole curve.
class st_CurveSearch {
 public:
  st_CurveSearch(const Curve& curve, const Vec3& point)
      : m_curve(curve),
        m_point(point),
        m_nearest(curve.range().first),
        m_squared(SquaredDistance(curve.start(), point)) {}

  double nearest() const { return m_nearest; }

  /// Searches the spans of one of the curve's boxes, the nearest first, as far as they can hold a nearer point.
  void VisitBox(int box) {
    if (m_curve.spanBoxes()[box].SquaredDistanceTo(m_point) > m_squared) return;
    const int order = m_curve.order(), first = box * Curve::kSpansPerBox;
    const int count = std::min(Curve::kSpansPerBox, m_curve.count() - order + 1 - first);
    std::pair<double, int> spans[Curve::kSpansPerBox];
    for (int i = 0; i < count; ++i) {
      const Box3 hull = BoxOf(std::span(m_curve.controlPoints()).subspan(first + i, order));
      spans[i] = {hull.SquaredDistanceTo(m_point), first + i + order - 1};
    }
    std::sort(spans, spans + count);
    for (int i = 0; i < count && spans[i].first <= m_squared; ++i) VisitSpan(spans[i].second);
  }

 private:
  void VisitSpan(int span) {
    if (m_curve.basis().knots()[span] == m_curve.basis().knots()[span + 1]) return;
    const Interval range = st_InsideSpan(m_curve, span);
    const int steps = st_StepsPerSpan(m_curve);
    double previousT = range.first, previousSlope = 0.0;
    for (int step = 0; step <= steps; ++step) {
      const double t = range.At(static_cast<double>(step) / steps);
      const CurvePoint p = m_curve.Evaluate(t, 1);
      const double slope = st_Slope(p, m_point);
      Consider(t, p.point);
      if (step > 0 && previousSlope <= 0.0 && slope >= 0.0) {
        const double foot = st_MinimumInBracket(m_curve, m_point, {previousT, t});
        Consider(foot, m_curve.PointAt(foot));
      }
      previousT = t;
      previousSlope = slope;
    }
  }

  void Consider(double t, const Vec3& candidate) {
    const double squared = SquaredDistance(candidate, m_point);
    if (squared >= m_squared) return;
    m_squared = squared;
    m_nearest = t;
  }

  const Curve& m_curve;
  Vec3 m_point;
  double m_nearest, m_squared;
};

/// Walks from `t` in the direction in which the distance falls, to the first place where it rises again.
double st_WalkDownhill(const Curve& curve, const Vec3& point, double t) {
  const Interval range = curve.range();
  const std::vector<double>& knots = curve.basis().knots();
  const double slope = st_Slope(curve.Evaluate(t, 1), point);
  const double sense = slope < 0.0 || (slope == 0.0 && t < range.last) ? 1.0 : -1.0;
  const double stop = sense > 0.0 ? range.last : range.first;
  while (t != stop) {
    const int span = curve.basis().FindSpan(std::nextafter(t, stop));
    const Interval within = {knots[span], knots[span + 1]};
    double next = within.Clamp(t + sense * within.length() / (st_StepsPerSpan(curve) + 1));
    if (next == t) next = std::nextafter(t, stop);
    if (sense * st_Slope(curve.Evaluate(next, 1), point) > 0.0) {
      return st_MinimumInBracket(curve, point, {std::min(t, next), std::max(t, next)});
    }
    t = next;
  }
  return t;
}

// Surfaces

/// A place on a surface during a search.
struct st_Probe {
  st_Probe(const Surface& surface, const Vec3& point, const Vec2& at)
      : uv(at), p(surface.Evaluate(at, 2)), toPoint(point - p.point), squared(SquaredLength(toPoint)) {}

  Vec2 uv;
  SurfacePoint p;
  Vec3 toPoint;
  double squared;
};

/// Newton's step towards the foot, or that of Gauss where the distance is not convex. A parameter that stands on a
/// bound and pulls outward stays.
Vec2 st_Step(const st_Probe& probe, const Rectangle& bounds) {
  const SurfacePoint& p = probe.p;
  const Vec2 pull = {Dot(probe.toPoint, p.du), Dot(probe.toPoint, p.dv)};
  const double e = Dot(p.du, p.du), f = Dot(p.du, p.dv), g = Dot(p.dv, p.dv);
  const auto blocked = [](double t, double towards, Interval range) {
    return (t <= range.first && towards < 0.0) || (t >= range.last && towards > 0.0);
  };
  const auto alone = [](double pulling, double metric, double bend) {
    return metric > 0.0 ? pulling / std::max(metric - bend, 1e-3 * metric) : 0.0;
  };
  const double bendU = Dot(probe.toPoint, p.duu), bendV = Dot(probe.toPoint, p.dvv);
  const bool freeU = !blocked(probe.uv.x, pull.x, bounds.u), freeV = !blocked(probe.uv.y, pull.y, bounds.v);
  const Vec2 alongU = {freeU ? alone(pull.x, e, bendU) : 0.0, 0.0},
             alongV = {0.0, freeV ? alone(pull.y, g, bendV) : 0.0};
  if (!freeU || !freeV) return alongU + alongV;

  // Where the distance is not convex, the curvature terms are scaled down until it is.
  for (const double trust : {1.0, 0.9, 0.5, 0.0}) {
    const double a = e - trust * bendU, b = f - trust * Dot(probe.toPoint, p.duv), c = g - trust * bendV;
    const double determinant = a * c - b * b;
    if (a <= 0.0 || determinant <= 1e-12 * e * g) continue;
    const Vec2 step = Vec2{c * pull.x - b * pull.y, a * pull.y - b * pull.x} / determinant;
    if (blocked(probe.uv.x, step.x, bounds.u)) return alongV;
    return blocked(probe.uv.y, step.y, bounds.v) ? alongU : step;
  }
  return pull.x * alongU.x >= pull.y * alongV.y ? alongU : alongV;
}

/// The step cut off where it leaves the rectangle, so that it keeps its direction.
Vec2 st_StepWithin(const Vec2& from, const Vec2& step, const Rectangle& bounds) {
  const Vec2 full = from + step, clamped = bounds.Clamp(full);
  if (clamped == full) return full;
  const double shareU = clamped.x == full.x ? 1.0 : (clamped.x - from.x) / step.x;
  const double shareV = clamped.y == full.y ? 1.0 : (clamped.y - from.y) / step.y;
  return bounds.Clamp(shareU < shareV ? Vec2{clamped.x, from.y + shareU * step.y}
                                      : Vec2{from.x + shareV * step.x, clamped.y});
}

/// Descends to a local minimum of the distance inside `bounds`.
st_Probe st_Descend(const Surface& surface, const Vec3& point, const Vec2& start, const Rectangle& bounds) {
  st_Probe probe(surface, point, bounds.Clamp(start));
  for (int iteration = 0; iteration < kMaxSteps; ++iteration) {
    const Vec2 step = st_Step(probe, bounds);
    const double reachU = SquaredLength(probe.p.du * bounds.u.length()),
                 reachV = SquaredLength(probe.p.dv * bounds.v.length());
    const double negligible = kStepResolution * kStepResolution * (reachU + reachV) + 1e-30 * SquaredLength(point);
    const double moveSquared = SquaredLength(probe.p.du * step.x + probe.p.dv * step.y);
    if (!(moveSquared > negligible)) break;

    // Close to the foot the distance changes by less than its own rounding, which must not stop the last steps.
    const double rounding = 1e-14 * (probe.squared + std::sqrt(probe.squared * SquaredLength(point)));
    st_Probe next(surface, point, st_StepWithin(probe.uv, step, bounds));
    int halvings = 0;
    for (; next.squared > probe.squared + rounding && halvings < kMaxHalvings; ++halvings) {
      next = st_Probe(surface, point, (probe.uv + next.uv) * 0.5);
    }
    if (halvings == kMaxHalvings || next.uv == probe.uv) break;
    const bool stalled = halvings > 0 && next.squared >= probe.squared - rounding;
    probe = next;
    if (stalled) break;
  }
  return probe;
}

Rectangle st_Domain(const Surface& surface) { return {surface.range(kU), surface.range(kV)}; }

bool st_StandsOn(const Surface& surface, const Vec2& uv, Side side) {
  const Interval range = surface.range(Across(side));
  return uv[Across(side)] == (IsAtEnd(side) ? range.last : range.first);
}

/// The lengths of the parameter lines through a probe, going by its derivatives.
Vec2 st_Reach(const Surface& surface, const st_Probe& probe) {
  return {Length(probe.p.du) * surface.range(kU).length(), Length(probe.p.dv) * surface.range(kV).length()};
}

bool st_IsAtPole(const Surface& surface, const st_Probe& probe) {
  const Vec2 reach = st_Reach(surface, probe);
  return std::min(reach.x, reach.y) <= kSeamResolution * std::max(reach.x, reach.y);
}

/// The place on the opposite border, if `side` is a seam there.
std::optional<Vec2> st_AcrossSeam(const Surface& surface, const st_Probe& probe, Side side) {
  const Direction direction = Across(side);
  Vec2 opposite = probe.uv;
  opposite[direction] = IsAtEnd(side) ? surface.range(direction).first : surface.range(direction).last;
  const double gap = Distance(surface.PointAt(opposite), probe.p.point);
  if (gap > kSeamResolution * st_Reach(surface, probe)[direction]) return std::nullopt;
  return opposite;
}

/// The direction that leaves the surface at right angles to a side.
Vec3 st_Outward(const st_Probe& probe, Side side) {
  const auto [across, along] =
      Across(side) == kU ? std::pair(probe.p.du, probe.p.dv) : std::pair(probe.p.dv, probe.p.du);
  return Rejected(IsAtEnd(side) ? across : -across, Normalized(along));
}

constexpr Side kSides[] = {kUMin, kUMax, kVMin, kVMax};

SurfaceFoot st_SurfaceFoot(const Surface& surface, const st_Probe& probe) {
  SurfaceFoot foot = {probe.p.point, probe.uv, std::sqrt(probe.squared), kNoSide};
  for (const Side side : kSides) {
    if (!st_StandsOn(surface, probe.uv, side) || !st_Overshoots(probe.toPoint, st_Outward(probe, side))) continue;
    if (st_AcrossSeam(surface, probe, side)) continue;
    foot.clampedSide = side;
    break;
  }
  return foot;
}

/// True where the distance is stationary but falls along a parameter line.
bool st_IsOnRidge(const st_Probe& probe) {
  constexpr double kMargin = 1.0 + 1e-6;
  const auto falls = [&](const Vec3& first, const Vec3& second) {
    return Dot(probe.toPoint, second) > kMargin * SquaredLength(first) && !st_Overshoots(probe.toPoint, first) &&
           !st_Overshoots(probe.toPoint, -first);
  };
  return falls(probe.p.du, probe.p.duu) || falls(probe.p.dv, probe.p.dvv);
}

/// False where a flat cell may still hold a second foot: at a pole, which swallows every search that runs into it;
/// where the parameter lines are so skew that the cell may fold; and where it curves about the point.
bool st_IsOnlyFootOfCell(const Surface& surface, const st_Probe& probe) {
  const SurfacePoint& p = probe.p;
  const double area = Length(Cross(p.du, p.dv));
  return !st_IsAtPole(surface, probe) && area > 0.5 * Length(p.du) * Length(p.dv) &&
         Dot(probe.toPoint, p.duu) < 0.5 * SquaredLength(p.du) &&
         Dot(probe.toPoint, p.dvv) < 0.5 * SquaredLength(p.dv) && std::abs(Dot(probe.toPoint, p.duv)) < 0.5 * area;
}

/// Searches one cell of the patch tree for feet: downhill from its middle, and where that may not be the only foot
/// of the cell (st_IsOnlyFootOfCell), from its corners too. `consider` gets each foot found, and may stop the search
/// of the cell by returning false.
template <class Consider>
void st_SearchCell(const Surface& surface, const Vec3& point, Rectangle cell, Consider consider) {
  const Rectangle domain = st_Domain(surface);
  if (cell.u.last < domain.u.last) cell.u.last = std::nextafter(cell.u.last, cell.u.first);
  if (cell.v.last < domain.v.last) cell.v.last = std::nextafter(cell.v.last, cell.v.first);
  const st_Probe middle = st_Descend(surface, point, cell.centre(), cell);
  if (!consider(middle) || st_IsOnlyFootOfCell(surface, middle)) return;
  for (const double u : {cell.u.first, cell.u.last}) {
    for (const double v : {cell.v.first, cell.v.last}) {
      if (!consider(st_Descend(surface, point, {u, v}, cell))) return;
    }
  }
}

st_Probe st_NearestOfAll(const Surface& surface, const Vec3& point, st_Probe best) {
  // Without the margin, a point equally far from everything (the centre of a sphere) would improve on rounding alone.
  constexpr double kImprovement = 1.0 - 1e-12;
  double bound = best.squared * kImprovement;
  surface.Patches().VisitNear(point, bound, [&](const Rectangle& cell) {
    st_SearchCell(surface, point, cell, [&](const st_Probe& probe) {
      if (probe.squared < bound) {
        best = probe;
        bound = best.squared * kImprovement;
      }
      return true;
    });
  });
  return best;
}

}  // namespace

CurveFoot Project(const Curve& curve, const Vec3& point) {
  RequireFinite(point);
  const std::vector<Box3>& boxes = curve.spanBoxes();
  const auto nearestBox =
      std::ranges::min_element(boxes, {}, [&](const Box3& box) { return box.SquaredDistanceTo(point); });
  st_CurveSearch search(curve, point);
  search.VisitBox(static_cast<int>(nearestBox - boxes.begin()));
  for (auto box = boxes.begin(); box != boxes.end(); ++box) {
    if (box != nearestBox) search.VisitBox(static_cast<int>(box - boxes.begin()));
  }
  return st_CurveFoot(curve, point, search.nearest());
}

CurveFoot Project(const Curve& curve, const Vec3& point, double seed) {
  RequireFinite(point);
  RequireFinite(seed);
  const Interval range = curve.range();
  const CurveFoot foot = st_CurveFoot(curve, point, st_WalkDownhill(curve, point, range.Clamp(seed)));
  if (foot.clampedEnd == 0 || !IsClosed(curve, kSeamResolution * BoxOf(curve.controlPoints()).diagonal())) return foot;
  const double otherEnd = foot.clampedEnd == 1 ? range.last : range.first;
  const CurveFoot beyond = st_CurveFoot(curve, point, st_WalkDownhill(curve, point, otherEnd));
  return beyond.distance < foot.distance ? beyond : foot;
}

SurfaceFoot Project(const Surface& surface, const Vec3& point) {
  RequireFinite(point);
  return st_SurfaceFoot(surface,
                        st_NearestOfAll(surface, point, st_Probe(surface, point, st_Domain(surface).centre())));
}

bool ComesWithin(const Surface& surface, const Vec3& point, double distance) {
  RequireFinite(point);
  if (!(distance >= 0.0)) return false;
  // The search of the whole surface finds its foot in a cell whose box lies no farther off than the foot, the rounding
  // of both aside; so it is enough to search those cells that lie that near. The rounding of a box goes by the size of
  // its coordinates, which may be far larger than those of a point near the origin.
  Box3 around = surface.Patches().box();
  around.Add(point);
  const double reach = distance * (1.0 + 1e-9) + RoundingDistance(around);
  const double reachSquared = reach * reach;
  bool within = st_Probe(surface, point, st_Domain(surface).centre()).squared <= reachSquared;
  double bound = within ? 0.0 : reachSquared;
  surface.Patches().VisitNear(point, bound, [&](const Rectangle& cell) {
    st_SearchCell(surface, point, cell, [&](const st_Probe& probe) {
      within = probe.squared <= reachSquared;
      if (within) bound = 0.0;  // no other cell is searched
      return !within;
    });
  });
  return within;
}

SurfaceFoot Project(const Surface& surface, const Vec3& point, const Vec2& seed) {
  RequireFinite(point);
  RequireFinite(seed);
  const Rectangle domain = st_Domain(surface);
  st_Probe probe = st_Descend(surface, point, seed, domain);
  for (const Side side : kSides) {
    if (!st_StandsOn(surface, probe.uv, side)) continue;
    // A point on the seam itself stays on the side of its seed.
    const double overshoot = Dot(probe.toPoint, Normalized(st_Outward(probe, side)));
    if (overshoot <= kSeamResolution * st_Reach(surface, probe)[Across(side)]) continue;
    if (const std::optional<Vec2> opposite = st_AcrossSeam(surface, probe, side)) {
      const st_Probe beyond = st_Descend(surface, point, *opposite, domain);
      if (beyond.squared < probe.squared) probe = beyond;
    }
  }
  if (st_IsAtPole(surface, probe) || st_IsOnRidge(probe)) probe = st_NearestOfAll(surface, point, probe);
  return st_SurfaceFoot(surface, probe);
}

}  // namespace nurbs
