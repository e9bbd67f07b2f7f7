#include "kernel/brep/Outline.h"

#include <utility>

#include "kernel/Tolerance.h"
#include "kernel/brep/Topology.h"
#include "nurbs/Fit.h"
#include "nurbs/Project.h"

namespace brep {
namespace {

using nurbs::Direction;
using nurbs::kU;
using nurbs::kV;

constexpr std::array kSides = {nurbs::kUMin, nurbs::kUMax, nurbs::kVMin, nurbs::kVMax};

// Tolerances are absolute, and meant for parts of some size. These fractions of a surface's size cap them.
constexpr double kMaxRelativeReach = 1e-3;
constexpr double kMaxRelativeTolerance = 1e-4;
// Nor is a path of feet fitted more closely than this share of the surface's size. The search for a foot ends once its
// step moves it by less than a hundred-billionth of the surface's parameter lines, and their speeds in the plane where
// the path is fitted can differ tenfold: a closer fit follows the noise of its feet, and splits into thousands of
// spans.
constexpr double kMinRelativeTolerance = 1e-9;

/// Parameters this near to a seam, or to a side, as a share of their range, are on it.
constexpr double kSeamWidth = 0.01;

void st_Shift(Use& use, Direction direction, double periods) {
  if (periods == 0) return;
  std::vector<nurbs::Weighted> points = use.uv->controlPoints();
  for (nurbs::Weighted& point : points) (direction == kU ? point.x : point.y) += periods * point.w;
  use.uv = _nw_curv(use.uv->basis(), std::move(points));
}

/// The range of one parameter over uses. Near a pole the least error makes it swing, so it is read away from them.
template <class Uses>
nurbs::Interval st_Extent(const Uses& uses, const Domain& domain, Direction direction) {
  constexpr int kSamplesPerSpan = 4;
  constexpr double kRelativeClearance = 0.1;
  std::vector<Vec2> all, clear;
  for (const Use* use : uses) {
    for (const double t : use->uv->basis().Samples(kSamplesPerSpan)) all.push_back(UvOf(use->uv->PointAt(t)));
  }
  std::ranges::copy_if(all, std::back_inserter(clear),
                       [&](const Vec2& uv) { return domain.CollapsedAt(uv, kRelativeClearance) != direction; });
  nurbs::Interval extent = {HUGE_VAL, -HUGE_VAL};
  for (const Vec2& uv : clear.empty() ? all : clear) {
    extent = {std::min(extent.first, uv[direction]), std::max(extent.last, uv[direction])};
  }
  return extent;
}

/// Cuts a cycle of uses where it passes a pole, at which the parameter of `direction` may jump.
std::vector<std::vector<Use*>> st_RunsBetweenPoles(std::vector<Use*> uses, const Domain& domain, Direction direction) {
  const auto startsAtPole = [&](const Use* use) { return domain.CollapsedAt(StartUv(*use)) == direction; };
  std::ranges::rotate(uses, std::ranges::find_if(uses, startsAtPole));
  std::vector<std::vector<Use*>> runs;
  for (Use* use : uses) {
    if (runs.empty() || startsAtPole(use)) runs.emplace_back();
    runs.back().push_back(use);
  }
  return runs;
}

/// Shifts a run of uses by whole periods, so that they join up and lie in the square as far as they can.
void st_PlaceRun(const std::vector<Use*>& run, const Domain& domain, Direction direction) {
  for (std::size_t i = 1; i < run.size(); ++i) {
    st_Shift(*run[i], direction, std::round((EndUv(*run[i - 1]) - StartUv(*run[i]))[direction]));
  }
  const nurbs::Interval extent = st_Extent(run, domain, direction);
  double periods = -std::floor(extent.middle());

  const double seam = std::round(extent.middle());
  const bool fromPole = domain.CollapsedAt(StartUv(*run.front())) == direction;
  if (fromPole && seam - extent.first < kSeamWidth && extent.last - seam < kSeamWidth) {
    // Nothing but the seam, from pole to pole: the face lies to the left of the way it is travelled.
    const double travel = (EndUv(*run.back()) - StartUv(*run.front()))[nurbs::Other(direction)];
    const bool farSide = (travel > 0) == (direction == kU);
    periods = (farSide ? 1 : 0) - seam;
  }
  for (Use* use : run) st_Shift(*use, direction, periods);
}

/// A degenerate edge has no place of its own: it leads from the use before it to the use after it.
void st_BridgeDegenerateUses(const Loop& loop, const std::vector<Use*>& proper, const Domain& domain) {
  std::size_t next = 0;
  for (Use* use : loop.uses) {
    if (!use->edge->degenerate()) {
      ++next;
      continue;
    }
    Vec2 from, to;
    if (proper.empty()) {
      from = to = nurbs::Project(domain.surface(), use->edge->geometry().start()).uv;
    } else {
      from = EndUv(*proper[(next + proper.size() - 1) % proper.size()]);
      to = StartUv(*proper[next % proper.size()]);
      if (!domain.CollapsedAt(from)) to = from;
    }
    if (use->reversed()) std::swap(from, to);
    use->uv = nurbs::Line({from.x, from.y, 0}, {to.x, to.y, 0});
  }
}

/// How far a uv curve strays from the curve of its edge, laid on the surface.
double st_CurveGap(const _nw_curv& curve, const _nw_curv& uv, const Domain& domain) {
  constexpr int kSamplesPerSpan = 8;
  double gap = 0;
  for (const _nw_curv* sampled : {&curve, &uv}) {
    for (const double t : sampled->basis().Samples(kSamplesPerSpan)) {
      gap = std::max(gap, Distance(curve.PointAt(t), domain.PointAt(UvOf(uv.PointAt(t)))));
    }
  }
  return gap;
}

double st_CurveGap(const Use& use, const Domain& domain) { return st_CurveGap(use.edge->geometry(), *use.uv, domain); }

/// How far the straight way from where use `k` of the loop ends to where the next begins, laid on the surface,
/// strays from the vertex between them; 0 where they meet, also a period apart across a seam, or at a pole, which
/// the writer of a file bridges with an edge of its own.
double st_JoinGap(const std::vector<Use*>& proper, std::size_t k, const Domain& domain) {
  constexpr int kSamples = 16;
  const Use& before = *proper[k];
  const Use& after = *proper[(k + 1) % proper.size()];
  const Vec2 end = EndUv(before), start = StartUv(after);
  if (end == start || domain.CollapsedAt(end) || domain.CollapsedAt(start)) return 0;
  for (const Direction direction : {kU, kV}) {
    if (domain.closed(direction) && std::round((start - end)[direction]) != 0) return 0;
  }
  const Vec3 vertex = before.reversed() ? before.edge->geometry().start() : before.edge->geometry().end();
  double gap = 0;
  for (int i = 0; i <= kSamples; ++i) {
    gap = std::max(gap, Distance(domain.PointAt(end + (static_cast<double>(i) / kSamples) * (start - end)), vertex));
  }
  return gap;
}

/// Traces use `k` of the loop again with the end that it reaches last (`atLoopEnd`) or first held at `foot`, lying as
/// its neighbour's end does across seams. It keeps the new curve only where that strays from the edge, and the join
/// at its other end from its vertex, by no more than the tolerance beyond the old one. @return whether it was kept.
bool st_TraceHeld(const std::vector<Use*>& proper, std::size_t k, bool atLoopEnd, const Vec2& foot,
                  const Domain& domain, double tolerance, const std::function<bool()>& stopWanted) {
  Use& use = *proper[k];
  const std::size_t otherJoin = atLoopEnd ? (k + proper.size() - 1) % proper.size() : k;
  const double curveGap = st_CurveGap(use, domain), otherGap = st_JoinGap(proper, otherJoin, domain);
  const bool atEnd = atLoopEnd != use.reversed();
  std::optional<_nw_curv> kept = std::move(use.uv);
  try {
    use.uv = nurbs::ParameterCurveHeld(use.edge->geometry(), domain.surface(), tolerance, atEnd, domain.Wrapped(foot),
                                       stopWanted);
  } catch (const nurbs::Error&) {
    use.uv = std::move(kept);
    return false;
  }
  const auto heldEnd = [&] { return UvOf(atEnd ? use.uv->end() : use.uv->start()); };
  for (const Direction direction : {kU, kV}) {
    if (domain.closed(direction)) st_Shift(use, direction, std::round((foot - heldEnd())[direction]));
  }
  // Ends that the shift by periods moved by a rounding error still meet.
  constexpr double kSamePlace = 1e-12;
  if (Distance(heldEnd(), foot) <= kSamePlace && st_CurveGap(use, domain) <= curveGap + tolerance &&
      st_JoinGap(proper, otherJoin, domain) <= otherGap + tolerance)
    return true;
  use.uv = std::move(kept);
  return false;
}

/// Where two curves of the loop end apart at the vertex between them, and the straight way from one to the other
/// leaves the vertex, one is traced again to end where the other does. A surface that folds, as one laid over four
/// sides of which two run on in one direction at a corner can, maps a sheet of its parameters onto another there, so
/// that a vertex has feet on both, and each curve may reach it on another; readers of the file join the two ends in
/// the middle and bend the curves off their edges. A curve that runs along a side of the surface is the last to be
/// traced again: the vertex lies on that side.
void st_MeetAtVertices(const std::vector<Use*>& proper, const Domain& domain, double tolerance,
                       const std::function<bool()>& stopWanted) {
  if (proper.size() < 2) return;
  for (std::size_t k = 0; k < proper.size(); ++k) {
    if (st_JoinGap(proper, k, domain) <= tolerance) continue;
    const std::size_t next = (k + 1) % proper.size();
    const Vec2 end = EndUv(*proper[k]), start = StartUv(*proper[next]);
    const bool beforeFirst =
        domain.SideAlong(*proper[next]->uv) != nurbs::kNoSide || domain.SideAlong(*proper[k]->uv) == nurbs::kNoSide;
    if (beforeFirst) {
      if (!st_TraceHeld(proper, k, true, start, domain, tolerance, stopWanted))
        st_TraceHeld(proper, next, false, end, domain, tolerance, stopWanted);
    } else if (!st_TraceHeld(proper, next, false, end, domain, tolerance, stopWanted)) {
      st_TraceHeld(proper, k, true, start, domain, tolerance, stopWanted);
    }
  }
}

/// The path along a side of the surface that an edge lying on that side within half the tolerance has, where its trace
/// leaves the side: a surface that folds at a corner whose sides run on in one direction lays a second sheet over the
/// side there, on which the points of the edge have feet too, and the trace can go over to that sheet and back, so
/// that the loop leaves the side and turns on itself. Each point of the edge gets its foot on the side's own curve
/// instead, which does not fold. None where the trace keeps to the side or the edge leaves every side, and none on a
/// surface that closes on itself, whose seam the loop places. Nor is there one where the feet on the side's curve
/// cannot be fitted, jump, as they would where that curve doubles back on itself, or lay a path that strays from the
/// edge by more than the tolerance: the trace then stands.
std::optional<_nw_curv> st_PathAlongSide(const _nw_curv& edgeCurve, const _nw_curv& traced, const Domain& domain,
                                         double tolerance) {
  constexpr int kSamplesPerSpan = 8;
  if (domain.closed(kU) || domain.closed(kV)) return std::nullopt;
  const _nf_surf& surface = domain.surface();
  const std::vector<double> samples = edgeCurve.basis().Samples(kSamplesPerSpan);
  for (const nurbs::Side side : kSides) {
    const _nw_curv border = nurbs::Boundary(surface, side);
    // The path is fitted in the parameter along the side to half the tolerance over the side's greatest speed at the
    // feet, so that on the surface it stays within the tolerance of the edge, which lies within the other half of the
    // side; a side that does not move, a pole, has the speed of one tolerance over its range.
    double speed = tolerance / border.range().length();
    const auto onSide = [&](double t) {
      const nurbs::CurveFoot foot = nurbs::Project(border, edgeCurve.PointAt(t));
      speed = std::max(speed, Length(border.Evaluate(foot.t, 1).first));
      return foot.distance <= 0.5 * tolerance;
    };
    if (!std::ranges::all_of(samples, onSide)) continue;
    const Direction fixed = nurbs::Across(side);
    const double at = nurbs::IsAtEnd(side) ? surface.range(fixed).last : surface.range(fixed).first;
    // The trace keeps to the side where it does so in space and in the plane as well, within a seam's width: where
    // the surface folds, or all but closes up, near the side, a hook over the other sheet or across the narrow end
    // stays within reach of the side in space.
    const auto nearSide = [&](double t) {
      return std::abs(traced.PointAt(t)[fixed] - at) <= kSeamWidth * surface.range(fixed).length();
    };
    if (domain.RunsAlong(traced, side, kSamplesPerSpan) &&
        std::ranges::all_of(traced.basis().Samples(kSamplesPerSpan), nearSide))
      return std::nullopt;
    const auto foot = [&](double t) {
      Vec3 uv{0, 0, 0};
      uv[fixed] = at;
      uv[nurbs::Other(fixed)] = nurbs::Project(border, edgeCurve.PointAt(t)).t;
      return uv;
    };
    try {
      std::vector<double> jumps;
      _nw_curv path = nurbs::Approximate(foot, edgeCurve.basis().Breaks(), 0.5 * tolerance / speed, {}, &jumps);
      if (jumps.empty() && st_CurveGap(edgeCurve, path, domain) <= tolerance) return path;
    } catch (const nurbs::Error&) {
      // A path that cannot be fitted leaves the trace as it is.
    }
    return std::nullopt;
  }
  return std::nullopt;
}

void st_TraceLoop(Loop& loop, const Domain& domain, double tolerance, const std::function<bool()>& stopWanted,
                  FeetThatJump feetThatJump) {
  const std::vector<Use*> proper = ProperUses(loop);
  // All curves are made before any is replaced, so that a loop that cannot be traced this closely, or whose tracing is
  // stopped, keeps those it had.
  std::vector<_nw_curv> traced;
  for (const Use* use : proper) {
    // An edge far from the surface, or whose path cannot be fitted so closely, can take a minute, as its path splits
    // into thousands of spans.
    if (stopWanted && stopWanted()) throw Stopped();
    const _nw_curv& edgeCurve = use->edge->geometry();
    traced.push_back(feetThatJump == FeetThatJump::kGoStraight
                         ? nurbs::ParameterCurveAcrossJumps(edgeCurve, domain.surface(), tolerance, {}, stopWanted)
                         : nurbs::ParameterCurve(edgeCurve, domain.surface(), tolerance, {}, stopWanted));
    if (std::optional<_nw_curv> along = st_PathAlongSide(edgeCurve, traced.back(), domain, tolerance))
      traced.back() = *std::move(along);
  }
  // Making the curves meet at the vertices traces some again, and a stop there gives the loop its old curves back.
  std::vector<std::optional<_nw_curv>> old;
  for (std::size_t k = 0; k < proper.size(); ++k) old.push_back(std::exchange(proper[k]->uv, std::move(traced[k])));
  const std::optional<double> oldTolerance = std::exchange(loop.tracedWithin, std::nullopt);
  for (const Direction direction : {kU, kV}) {
    if (!domain.closed(direction)) continue;
    for (const auto& run : st_RunsBetweenPoles(proper, domain, direction)) st_PlaceRun(run, domain, direction);
  }
  try {
    st_MeetAtVertices(proper, domain, tolerance, stopWanted);
  } catch (const Stopped&) {
    for (std::size_t k = 0; k < proper.size(); ++k) proper[k]->uv = std::move(old[k]);
    loop.tracedWithin = oldTolerance;
    throw;
  }
  st_BridgeDegenerateUses(loop, proper, domain);
  for (Use* use : loop.uses) use->boundaryFlag = domain.SideAlong(*use->uv);
  loop.tracedWithin = tolerance;
}

/// Where the widest loop reaches over a seam, takes the holes that lie in that part along with it.
void st_GatherHoles(const Face& face, const Domain& domain, Direction direction) {
  nurbs::Interval widest = {0, 0};
  for (const Loop* loop : face.loops) {
    const nurbs::Interval extent = st_Extent(loop->uses, domain, direction);
    if (extent.length() > widest.length()) widest = extent;
  }
  for (const Loop* loop : face.loops) {
    if (loop->uses.empty()) continue;
    const double middle = st_Extent(loop->uses, domain, direction).middle();
    const double periods = std::round(widest.middle() - middle);
    if (widest.Clamp(middle + periods) != middle + periods) continue;
    for (Use* use : loop->uses) st_Shift(*use, direction, periods);
  }
}

}  // namespace

Domain::Domain(const _nf_surf& surface) : m_surface(surface), m_size(nurbs::BoxOf(surface.controlPoints()).diagonal()) {
  m_reach = std::min(ModelTolerance(YX_MODEL_TOL_GAP), kMaxRelativeReach * m_size);
  m_closed = {nurbs::IsClosed(surface, kU, m_reach), nurbs::IsClosed(surface, kV, m_reach)};
  for (const nurbs::Side side : kSides) {
    if (nurbs::IsPole(surface, side, m_reach)) m_poles.emplace_back(side, nurbs::Boundary(surface, side).start());
  }
}

Vec2 Domain::Wrapped(Vec2 uv) const {
  for (const Direction direction : {kU, kV}) {
    if (m_closed[direction]) uv[direction] = m_surface.range(direction).Wrap(uv[direction]);
  }
  return uv;
}

std::optional<Direction> Domain::CollapsedAt(const Vec2& uv, double relativeReach) const {
  for (const auto& [side, pole] : m_poles) {
    if (Distance(PointAt(uv), pole) <= relativeReach * m_size) return nurbs::Other(nurbs::Across(side));
  }
  return std::nullopt;
}

bool Domain::RunsAlong(const _nw_curv& uvCurve, nurbs::Side side, int samplesPerSpan) const {
  const Direction across = nurbs::Across(side);
  const double at = nurbs::IsAtEnd(side) ? m_surface.range(across).last : m_surface.range(across).first;
  const auto onSide = [&](double t) {
    const Vec2 uv = UvOf(uvCurve.PointAt(t));
    Vec2 foot = uv;
    foot[across] = at;
    return Distance(PointAt(uv), PointAt(foot)) <= m_reach;
  };
  return std::ranges::all_of(uvCurve.basis().Samples(samplesPerSpan), onSide);
}

long Domain::SideAlong(const _nw_curv& uvCurve) const {
  constexpr int kSamplesPerSpan = 4;
  // The side that the curve runs along comes before one that it only touches, such as a pole.
  const Vec3 travel = uvCurve.end() - uvCurve.start();
  const Direction across = std::abs(travel.x) < std::abs(travel.y) ? kU : kV;
  const bool atEnd = uvCurve.PointAt(uvCurve.range().middle())[across] > m_surface.range(across).middle();
  const nurbs::Side side = nurbs::SideOf(across, atEnd);
  return RunsAlong(uvCurve, side, kSamplesPerSpan) ? side : nurbs::kNoSide;
}

void Trace(const Face& face, double tolerance, const std::function<bool()>& stopWanted, FeetThatJump feetThatJump) {
  const auto outdatedFor = [](double within) {
    return [within](const Loop* loop) { return !loop->tracedWithin || *loop->tracedWithin > within; };
  };
  if (std::ranges::none_of(face.loops, outdatedFor(tolerance))) return;

  const Domain domain(face.geometry());
  const double capped =
      std::max(std::clamp(kMaxRelativeTolerance * domain.size(), kKernelTolerances[YX_TOL_ZERO], tolerance),
               kMinRelativeTolerance * domain.size());
  const auto outdated = outdatedFor(capped);
  if (std::ranges::none_of(face.loops, outdated)) return;
  const auto gatherHoles = [&] {
    for (const Direction direction : {kU, kV}) {
      if (domain.closed(direction) && face.loops.size() > 1) st_GatherHoles(face, domain, direction);
    }
  };
  // The loops traced before one that failed or was stopped keep their new curves, which must still lie with the
  // others, where these have curves of an earlier trace.
  const auto gatherHolesOfAllCurves = [&] {
    const auto hasCurves = [](const Loop* loop) {
      return std::ranges::all_of(loop->uses, [](const Use* use) { return use->uv.has_value(); });
    };
    if (std::ranges::all_of(face.loops, hasCurves)) gatherHoles();
  };
  try {
    for (Loop* loop : face.loops) {
      if (outdated(loop)) st_TraceLoop(*loop, domain, capped, stopWanted, feetThatJump);
    }
  } catch (const nurbs::Error&) {
    gatherHolesOfAllCurves();
    throw;
  } catch (const Stopped&) {
    gatherHolesOfAllCurves();
    throw;
  }
  gatherHoles();
}

void Trace(const Face& face, const std::function<bool()>& stopWanted) {
  Trace(face, kKernelTolerances[YX_TOL_APPROXIMATION], stopWanted);
}

double FileTolerance(const Domain& domain) {
  constexpr double kRelativeFileTolerance = 1e-6;
  return std::max(kKernelTolerances[YX_TOL_POINT], kRelativeFileTolerance * domain.size());
}

Outline OutlineOf(const Loop& loop) {
  constexpr double kChordHeight = 1e-5;
  constexpr double kTurnRadians = 0.1;
  Outline outline;
  for (const Use* use : loop.uses) {
    std::vector<double> parameters = nurbs::Tessellate(*use->uv, kChordHeight, kTurnRadians);
    if (use->reversed()) std::ranges::reverse(parameters);
    for (const double t : parameters) {
      const Vec2 uv = UvOf(use->uv->PointAt(t));
      if (outline.empty() || outline.back() != uv) outline.push_back(uv);
    }
  }
  return outline;
}

Vec2 WindingOf(const Loop& loop, const Domain& domain) {
  const std::vector<Use*> proper = ProperUses(loop);
  Vec2 winding = {0, 0};
  if (proper.empty()) return winding;
  const Vec2 start = StartUv(*proper.front());
  for (const Direction direction : {kU, kV}) {
    if (!domain.closed(direction) || domain.CollapsedAt(start) == direction) continue;
    winding[direction] = std::round((EndUv(*proper.back()) - start)[direction]);
  }
  return winding;
}

double DistanceToSegment(const Vec2& point, const Vec2& from, const Vec2& to) {
  const Vec2 along = to - from;
  const double squared = SquaredLength(along);
  const double t = squared > 0 ? std::clamp(Dot(point - from, along) / squared, 0.0, 1.0) : 0.0;
  return Distance(point, from + t * along);
}

long SideOnSurface(std::span<const Vec2> polygon, const Vec2& point, const _nf_surf& surface) {
  long side = SideOf(polygon, point);
  for (const Direction direction : {kU, kV}) {
    for (const double periods : {-1.0, 1.0}) {
      Vec2 repeated = point;
      repeated[direction] += periods;
      const auto beyond = [&](const Vec2& corner) { return (corner - repeated)[direction] * periods > 0; };
      if (side <= 0 || std::ranges::none_of(polygon, beyond)) continue;
      if (Domain(surface).closed(direction)) side = SideOf(polygon, repeated);
    }
  }
  return side;
}

long SideOf(std::span<const Vec2> polygon, const Vec2& point) {
  constexpr double kOnOutline = 1e-9;
  bool inside = false;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Vec2& from = polygon[i];
    const Vec2& to = polygon[(i + 1) % polygon.size()];
    if (point.y < std::min(from.y, to.y) - kOnOutline || point.y > std::max(from.y, to.y) + kOnOutline) continue;
    if (DistanceToSegment(point, from, to) <= kOnOutline) return 0;
    if ((from.y > point.y) != (to.y > point.y) && (Cross(to - from, point - from) > 0) == (to.y > from.y))
      inside = !inside;
  }
  return inside ? -1 : 1;
}

}  // namespace brep
