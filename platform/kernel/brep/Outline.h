#pragma once

/// @file
/// Where the loops of a face lie in the parameter plane of its surface.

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

  /// The same place inside the square.
  Vec2 Wrapped(Vec2 uv) const;
  Vec3 PointAt(const Vec2& uv) const { return m_surface.PointAt(Wrapped(uv)); }
  Vec3 NormalAt(const Vec2& uv) const { return m_surface.NormalAt(Wrapped(uv)); }

  /// At a pole, the direction whose parameter makes no difference there. Fitted edges miss the pole that they aim
  /// at, so it reaches over a fraction of the size of the surface.
  std::optional<nurbs::Direction> CollapsedAt(const Vec2& uv, double relativeReach = 0.01) const;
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

/// Gives all uses of the face their uv curves, unless they have them already to this tolerance.
/// @throws nurbs::Error
void Trace(const Face& face, double tolerance);
/// The same to the kernel's approximation tolerance.
void Trace(const Face& face);

/// A traced loop as a polygon in the parameter plane.
using Outline = std::vector<Vec2>;
Outline OutlineOf(const Loop& loop);

/// How many times a traced loop goes round the surface in u and in v. It is zero for a loop that encloses something.
Vec2 WindingOf(const Loop& loop, const Domain& domain);

/// -1 inside the polygon, 0 on it, 1 outside.
long SideOf(std::span<const Vec2> polygon, const Vec2& point);
double DistanceToSegment(const Vec2& point, const Vec2& from, const Vec2& to);

}  // namespace brep
