#pragma once

#include <atomic>
#include <optional>
#include <span>
#include <vector>

#include "nurbs/Analytic.h"
#include "nurbs/Curve.h"

namespace nurbs {

enum Direction : int { kU = 0, kV = 1 };
inline Direction Other(Direction direction) { return direction == kU ? kV : kU; }

/// A border of the parameter rectangle.
enum Side : int { kNoSide = 0, kUMin = 1, kUMax = 2, kVMin = 3, kVMax = 4 };
/// The side on which the parameter of `direction` is at its start or its end.
inline Side SideOf(Direction direction, bool atEnd) { return static_cast<Side>(kUMin + 2 * direction + atEnd); }
/// The direction whose parameter is constant on a side.
inline Direction Across(Side side) { return side <= kUMax ? kU : kV; }
inline bool IsAtEnd(Side side) { return side == kUMax || side == kVMax; }

/// A point of a surface with its partial derivatives.
struct SurfacePoint {
  Vec3 point, du, dv, duu, duv, dvv;
};

/// The exact shape on which a surface lies, and how the surface's parameters lie on it.
struct AnalyticForm {
  Analytic shape;          ///< its ranges are those it was made with; trimming does not narrow them
  Direction angular = kU;  ///< the parameter that runs about the axis
  bool outward = true;     ///< du x dv points away from the axis or centre; on a plane it always follows `shape.axis`
};

class PatchTree;
struct SurfaceCache;

}  // namespace nurbs

/// A NURBS surface: a value that is always well formed. Const members are safe from several threads.
/// Control point (i, j), with i along u, stands at i * count(kV) + j.
struct MH_API _nf_surf {
 public:
  /// @throws nurbs::Error when the count does not fit the bases, a value is not finite or a weight not positive.
  _nf_surf(nurbs::Basis u, nurbs::Basis v, std::vector<nurbs::Weighted> points,
           std::optional<nurbs::AnalyticForm> form = std::nullopt);
  _nf_surf(const _nf_surf& other);
  _nf_surf(_nf_surf&& other) noexcept;
  _nf_surf& operator=(_nf_surf other) noexcept;
  ~_nf_surf();

  const nurbs::Basis& basis(nurbs::Direction direction) const { return m_bases[direction]; }
  int order(nurbs::Direction direction) const { return m_bases[direction].order(); }
  int count(nurbs::Direction direction) const { return m_bases[direction].count(); }
  nurbs::Interval range(nurbs::Direction direction) const { return m_bases[direction].range(); }
  const std::vector<nurbs::Weighted>& controlPoints() const { return m_points; }
  const nurbs::Weighted& controlPoint(int i, int j) const { return m_points[i * m_bases[nurbs::kV].count() + j]; }
  /// Makes the surface free-form unless the point stays as it is. @throws nurbs::Error for a bad index or point.
  void SetControlPoint(int i, int j, const nurbs::Weighted& point);

  /// True when the weights vary along `direction`.
  bool IsRational(nurbs::Direction direction) const;
  bool IsRational() const { return IsRational(nurbs::kU) || IsRational(nurbs::kV); }
  const std::optional<nurbs::AnalyticForm>& form() const { return m_form; }
  nurbs::SurfaceType type() const { return m_form ? m_form->shape.type : nurbs::kFreeForm; }

  Vec3 PointAt(const Vec2& uv) const;
  /// The point and its derivatives up to the given order (at most 2); `uv` is clamped to the ranges.
  nurbs::SurfacePoint Evaluate(const Vec2& uv, int derivatives) const;
  /// The unit vector along du x dv; at a pole, its limit. Zero where the surface has no area.
  Vec3 NormalAt(const Vec2& uv) const;

  /// A boundary curve that lives as long as this object and shows its state at the latest call.
  const _nw_curv& LentBoundary(nurbs::Side side) const;
  /// The search tree of global projection, built on first use.
  const nurbs::PatchTree& Patches() const;

 private:
  nurbs::SurfaceCache& Cache() const;

  nurbs::Basis m_bases[2];
  std::vector<nurbs::Weighted> m_points;
  std::optional<nurbs::AnalyticForm> m_form;
  mutable std::atomic<nurbs::SurfaceCache*> m_cache = nullptr;
};

namespace nurbs {

using Surface = _nf_surf;

// Reading

/// The curve on which the parameter of `fixed` equals `t`; it has the basis of the other direction.
MH_API Curve IsoCurve(const Surface& surface, Direction fixed, double t);
MH_API Curve Boundary(const Surface& surface, Side side);
/// True when the two sides across `direction` coincide within `tolerance` and are not both poles.
MH_API bool IsClosed(const Surface& surface, Direction direction, double tolerance);
/// True when a side is a single point within `tolerance`.
MH_API bool IsPole(const Surface& surface, Side side, double tolerance);

/// Curvatures are positive where the surface bends towards its normal.
struct Curvature {
  Vec3 normal;
  double largest;   ///< the principal curvature of the larger magnitude
  double smallest;  ///< the other one
  double along;     ///< the normal curvature in the direction asked for; `largest` without one
};
MH_API Curvature CurvatureAt(const Surface& surface, const Vec2& uv, const Vec3& direction = {});

/// True when the control net folds over itself, which a self-intersecting surface's does. Legs shorter than
/// `tolerance` are ignored.
MH_API bool HasFoldedNet(const Surface& surface, double tolerance);

// The same shape in another form. All of these keep the analytic form.

/// u and v exchanged, which turns the normal.
MH_API Surface Transposed(const Surface& surface);
/// One direction reversed, which turns the normal.
MH_API Surface Reversed(const Surface& surface, Direction direction);
/// The surface continued across one side along its tangents there, over the same parameter range. Each point of the
/// side goes on by one parameter step times the speed across the side there; the step takes the slowest point on by
/// `length`, the others farther, but no point by more than `longest` when that is positive. The result is free-form.
/// @throws Error for a negative or non-finite length, or (kDegenerate) when the side has no extent across, or has
/// none at a point and `longest` is not positive.
MH_API Surface Extended(const Surface& surface, Side side, double length, double longest = 0.0);
/// Both ranges moved linearly, by default to [0, 1].
MH_API Surface Rescaled(const Surface& surface, Interval u = {}, Interval v = {});
/// The part over `range` in one direction; it keeps the parameters of the whole.
MH_API Surface Trimmed(const Surface& surface, Direction direction, Interval range);
/// The surface over [seam, seam + period] along `direction`, in which it closes on itself: the part beyond the seam
/// first, then the part before it moved on by the period, joined where the surface closed. It is free-form. None where
/// the weights of the two sides that meet there differ by more than a millionth, so that the joined surface would not
/// be the same.
MH_API std::optional<Surface> WithSeamAt(const Surface& surface, Direction direction, double seam);
/// The surface on a basis made from its own by WithKnots, Raised, Trimmed or CommonBasis.
MH_API Surface Rebased(const Surface& surface, Direction direction, const Basis& basis);

// Changing the shape

/// Keeps the analytic form under a rigid motion.
MH_API Surface Transformed(const Surface& surface, const Matrix4& matrix);
/// Without as many knots of one direction as can go while the surface moves by at most `tolerance`.
MH_API Surface WithFewerKnots(const Surface& surface, Direction direction, double tolerance);

}  // namespace nurbs
