#pragma once

#include <atomic>
#include <span>
#include <utility>
#include <vector>

#include "nurbs/Basis.h"

namespace nurbs {

/// What a curve is known to be. Any edit of its shape makes it free-form.
enum CurveType : int { kFreeCurve = 0, kLineCurve = 1, kArcCurve = 3 };

/// A point of a curve with its derivatives.
struct CurvePoint {
  Vec3 point, first, second;
};

/// A measure of a value that never changes, worked out when it is first asked for and copied with the value. Threads
/// that ask at once may each work it out, and store the same number.
class KeptMeasure {
 public:
  KeptMeasure() = default;
  KeptMeasure(const KeptMeasure& other) noexcept : m_value(other.m_value.load(std::memory_order_relaxed)) {}
  KeptMeasure& operator=(const KeptMeasure& other) noexcept {
    m_value.store(other.m_value.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }

  /// The measure, from `work` unless it is known. `work` never gives a negative number.
  template <class Work>
  double Get(const Work& work) const {
    double value = m_value.load(std::memory_order_relaxed);
    if (value < 0) {
      value = work();
      m_value.store(value, std::memory_order_relaxed);
    }
    return value;
  }

 private:
  static constexpr double kUnknown = -1;
  mutable std::atomic<double> m_value = kUnknown;
};

}  // namespace nurbs

/// A NURBS curve: a value that is always well formed. Const members are safe from several threads.
/// A curve in the parameter plane of a surface holds (u, v, 0).
struct MH_API _nw_curv {
 public:
  /// @throws nurbs::Error when the count does not fit the basis, a value is not finite or a weight not positive.
  _nw_curv(nurbs::Basis basis, std::vector<nurbs::Weighted> points, int type = nurbs::kFreeCurve);

  const nurbs::Basis& basis() const { return m_basis; }
  const std::vector<nurbs::Weighted>& controlPoints() const { return m_points; }
  int order() const { return m_basis.order(); }
  int count() const { return m_basis.count(); }
  nurbs::Interval range() const { return m_basis.range(); }
  /// True when the weights differ.
  bool IsRational() const { return m_rational; }
  int type() const { return m_type; }
  void SetType(int type) { m_type = type; }

  Vec3 start() const { return m_points.front().point(); }
  Vec3 end() const { return m_points.back().point(); }
  Vec3 PointAt(double t) const { return Evaluate(t, 0).point; }
  /// The length over the whole range, kept once it is known: the layout of a body asks for the lengths of its edges
  /// again and again.
  double Length() const;
  /// The point and its derivatives up to the given order (at most 2); `t` is clamped to the range.
  nurbs::CurvePoint Evaluate(double t, int derivatives) const;

  /// The boxes of the spans, `kSpansPerBox` at a time, by which searches skip most of a long curve.
  const std::vector<Box3>& spanBoxes() const { return m_spanBoxes; }
  static constexpr int kSpansPerBox = 16;

 private:
  nurbs::Basis m_basis;
  std::vector<nurbs::Weighted> m_points;
  std::vector<Box3> m_spanBoxes;
  nurbs::KeptMeasure m_length;
  int m_type;
  bool m_rational;
};

/// The functions of this namespace throw nurbs::Error for arguments that they cannot serve.
namespace nurbs {

using Curve = _nw_curv;

// Making

/// The segment between two points, which may coincide, over [0, 1].
MH_API Curve Line(const Vec3& from, const Vec3& to);
/// The arc centre + radius (x cos a + y sin a) for a in `angles`, over [0, 1]; x and y are orthonormal.
MH_API Curve Arc(const Vec3& centre, const Vec3& x, const Vec3& y, double radius, Interval angles);

// Measuring

MH_API double ArcLength(const Curve& curve, Interval range);
inline double ArcLength(const Curve& curve) { return curve.Length(); }
/// True when the ends lie within `tolerance` of each other and the curve is more than a point.
MH_API bool IsClosed(const Curve& curve, double tolerance);
/// The unit tangent at the start or the end, also where the derivative vanishes; zero for a point.
MH_API Vec3 EndTangent(const Curve& curve, bool atEnd);
/// Rising parameters, ends included, whose polyline stays within `chordHeight` of the curve and along each of whose
/// segments the curve turns by at most `angle` (radians).
MH_API std::vector<double> Tessellate(const Curve& curve, double chordHeight, double angle);

// The same shape in another form

/// The opposite direction over the same range.
MH_API Curve Reversed(const Curve& curve);
/// The range moved linearly, by default to [0, 1].
MH_API Curve Rescaled(const Curve& curve, Interval range = {});
/// The part over `range`; it keeps the parameters of the whole.
MH_API Curve Trimmed(const Curve& curve, Interval range);
/// The parts before and after `t`, each over [0, 1].
MH_API std::pair<Curve, Curve> Split(const Curve& curve, double t);
/// The curve on a basis made from its own by WithKnots, Raised, Trimmed or CommonBasis.
MH_API Curve Rebased(const Curve& curve, const Basis& basis);
/// Copies over [0, 1] with one order and one knot vector.
MH_API std::vector<Curve> MadeCompatible(std::span<const Curve> curves);
/// `a` followed by `b` over [0, 1], with a knot of full multiplicity at the joint, where `a` gets the part `share` of
/// the range; by default that is its part of the length. Across a gap both ends move to its middle.
MH_API Curve Joined(const Curve& a, const Curve& b, double share = -1.0);

// Changing the shape

MH_API Curve Transformed(const Curve& curve, const Matrix4& matrix);
/// Without one occurrence of an inner knot, however far that moves the curve. The ends stay.
MH_API Curve WithoutKnot(const Curve& curve, double knot);
/// Without as many knots as can go while the curve moves by at most `tolerance`.
MH_API Curve WithFewerKnots(const Curve& curve, double tolerance);
/// Bent to run between two points; the move of each end fades out evenly towards the other.
MH_API Curve WithEnds(const Curve& curve, const Vec3& start, const Vec3& end);

/// What one end of a curve is to meet.
struct Terminal {
  int level;  ///< 0: the point; 1: the tangent too; 2: also the curvature towards `normal`
  Vec3 point;
  Vec3 tangent;  ///< only its line counts: the curve keeps its own sense and speed
  Vec3 normal;
  double curvature;
};
/// With `level + 1` control points at one end moved to meet `terminal`.
MH_API Curve WithTerminal(const Curve& curve, bool atEnd, const Terminal& terminal);

}  // namespace nurbs
