#pragma once

/// @file
/// Where the loops of a face lie in the parameter plane of its surface.

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "kernel/brep/Model.h"

namespace brep {

/// The parameter square of a surface with its seams and poles. Across a seam it repeats without end.
class Domain {
 public:
  explicit Domain(const _nf_surf& surface);

  const _nf_surf& surface() const { return m_surface; }
  /// The diagonal of a box round the surface.
  double size() const { return m_size; }
  bool closed(nurbs::Direction direction) const { return m_closed[direction]; }
  /// Whether a side of the surface collapses to a point.
  bool hasPole() const { return !m_poles.empty(); }
  /// Within this distance sides coincide, and an edge lies on one.
  double reach() const { return m_reach; }

  /// The same place inside the square.
  Vec2 Wrapped(Vec2 uv) const;
  Vec3 PointAt(const Vec2& uv) const { return m_surface.PointAt(Wrapped(uv)); }
  Vec3 NormalAt(const Vec2& uv) const { return m_surface.NormalAt(Wrapped(uv)); }

  /// At a pole, the direction whose parameter makes no difference there. Fitted edges miss the pole that they aim
  /// at, so it reaches over a fraction of the size of the surface.
  std::optional<nurbs::Direction> CollapsedAt(const Vec2& uv, double relativeReach = 0.01) const;
  /// Whether a uv curve keeps to the side: each of its samples lies within reach of the same place moved onto it.
  bool RunsAlong(const _nw_curv& uvCurve, nurbs::Side side, int samplesPerSpan) const;
  /// The side that a uv curve runs along, as a `YX_BOUNDARY_FLAG`.
  long SideAlong(const _nw_curv& uvCurve) const;

 private:
  const _nf_surf& m_surface;
  double m_size;
  double m_reach;  ///< Within this distance sides coincide, and an edge lies on one.
  std::array<bool, 2> m_closed;
  std::vector<std::pair<nurbs::Side, Vec3>> m_poles;
};

inline Vec2 UvOf(const Vec3& point) { return {point.x, point.y}; }

/// Where a traced use begins and ends, in the direction of its loop.
inline Vec2 StartUv(const Use& use) { return UvOf(use.reversed() ? use.uv->end() : use.uv->start()); }
inline Vec2 EndUv(const Use& use) { return UvOf(use.reversed() ? use.uv->start() : use.uv->end()); }

/// Thrown by the long steps of the kernel that are handed a way to ask whether to stop, once it says so, as by the
/// geometry below them.
using nurbs::Stopped;

/// What a trace does with an edge whose feet on the surface jump about, so that no path of them fits the tolerance.
enum class FeetThatJump {
  kFail,        ///< the trace fails
  kGoStraight,  ///< the path runs straight across where they jump (nurbs::ParameterCurveAcrossJumps)
};

/// Gives all uses of the face their uv curves, unless they have them already to this tolerance. The tolerance is taken
/// as no wider than a ten-thousandth of the surface's size and no closer than a billionth of it, which its feet
/// resolve.
/// @param stopWanted asked before each curve and each foot of it; none for a trace that runs to its end. A loop
///   stopped in its tracing keeps the curves that it had, and those traced before it their new ones.
/// @throws nurbs::Error; `Stopped` when asked to stop.
void Trace(const Face& face, double tolerance, const std::function<bool()>& stopWanted = {},
           FeetThatJump feetThatJump = FeetThatJump::kFail);
/// The same to the kernel's approximation tolerance.
void Trace(const Face& face, const std::function<bool()>& stopWanted = {});
/// How closely the writer of a file lays the uv curves of a face on this surface: to the point tolerance, or to a
/// millionth of the surface's size where that is wider, which the parameters of a file resolve on a large surface.
double FileTolerance(const Domain& domain);
/// Whether the checker finds the loop crossed at this threshold, as `YX_CHECK_CROSSED_LOOP` does: its face is traced
/// for it. A loop of no face, or of one that cannot be traced, does not cross.
bool Crosses(const Loop& loop, double threshold);

/// A traced loop as a polygon in the parameter plane.
using Outline = std::vector<Vec2>;
Outline OutlineOf(const Loop& loop);

/// Where side `first` of a closed polygon crosses side `second`, at `ratio` along `first`.
struct LoopCrossing {
  std::size_t first;
  std::size_t second;
  double ratio;
};

/// The crossings of sides of the polygon that are not neighbours, ordered by their first side, then by their second.
/// Sides that only touch do not cross. Side k runs from corner k to corner k + 1, and `cornerAt(k)` wraps round.
template <class CornerAt>
std::vector<LoopCrossing> Crossings(std::size_t count, const CornerAt& cornerAt) {
  std::vector<LoopCrossing> found;
  if (count < 4) return found;
  // A sweep along x: each side meets only those whose span in x it overlaps. The sides, with their corners and spans,
  // are laid out in the order of the sweep, which reads each of them many times over on a loop whose sides run across
  // x, as along a side of the parameter square.
  struct SweptSide {
    Vec2 from, to;
    double lowX, highX;
    std::size_t index;
  };
  std::vector<SweptSide> sides;
  sides.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const Vec2 from = cornerAt(k), to = cornerAt(k + 1);
    sides.push_back({from, to, std::min(from.x, to.x), std::max(from.x, to.x), k});
  }
  std::ranges::stable_sort(sides, {}, &SweptSide::lowX);

  for (std::size_t m = 0; m < count; ++m) {
    const SweptSide& a = sides[m];
    for (std::size_t n = m + 1; n < count && sides[n].lowX <= a.highX; ++n) {
      const SweptSide& b = sides[n];
      const bool aFirst = a.index < b.index;
      const SweptSide& first = aFirst ? a : b;
      const SweptSide& second = aFirst ? b : a;
      if (second.index == first.index + 1 || (first.index == 0 && second.index == count - 1)) continue;
      const Vec2 p = first.from, q = first.to, r = second.from, s = second.to;
      const double sideR = Cross(q - p, r - p), sideS = Cross(q - p, s - p);
      const double sideP = Cross(s - r, p - r), sideQ = Cross(s - r, q - r);
      if (sideR * sideS < 0 && sideP * sideQ < 0) found.push_back({first.index, second.index, sideP / (sideP - sideQ)});
    }
  }
  std::ranges::stable_sort(found, {},
                           [](const LoopCrossing& crossing) { return std::pair(crossing.first, crossing.second); });
  return found;
}

/// The first of the crossings.
template <class CornerAt>
std::optional<LoopCrossing> FirstCrossing(std::size_t count, const CornerAt& cornerAt) {
  const std::vector<LoopCrossing> found = Crossings(count, cornerAt);
  if (found.empty()) return std::nullopt;
  return found.front();
}

/// How many times a traced loop goes round the surface in u and in v. It is zero for a loop that encloses something.
Vec2 WindingOf(const Loop& loop, const Domain& domain);

/// -1 inside the polygon, 0 on it, 1 outside.
long SideOf(std::span<const Vec2> polygon, const Vec2& point);
/// The same for a polygon in the parameters of the surface, where the point also stands for its repetitions a period
/// away across a seam, as far as the polygon reaches beyond it.
long SideOnSurface(std::span<const Vec2> polygon, const Vec2& point, const _nf_surf& surface);
double DistanceToSegment(const Vec2& point, const Vec2& from, const Vec2& to);

}  // namespace brep
