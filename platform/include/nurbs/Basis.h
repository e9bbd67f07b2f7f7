#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <stdexcept>
#include <vector>

#include "mh_export.h"
#include "vector/Vec3.h"

namespace nurbs {

/// What the C-style calls return. Every failure is positive and leaves the arguments as they were.
enum Status : long {
  kOk = 0,
  kNullArgument = 1,
  kBadArgument = 2,  ///< out of range, not finite, or inconsistent with another argument
  kDegenerate = 3,   ///< the geometry does not determine an answer
  kFileError = 4,
  kStopped = 5,  ///< the caller asked it to stop (`Stopped`)
  kUnexpected = 99,
};

/// Thrown by the C++ interface; the C-style calls turn it into their return value.
class MH_API Error : public std::runtime_error {
 public:
  Error(Status status, const char* reason) : std::runtime_error(reason), m_status(status) {}
  Status status() const { return m_status; }

 private:
  Status m_status;
};

/// Thrown by a long computation that is handed a way to ask whether to stop, once it says so. It is no `Error`, so that
/// a fallback for a failure does not start over.
struct Stopped {};

/// A closed range of parameters.
struct Interval {
  double first = 0.0;
  double last = 1.0;

  double length() const { return last - first; }
  double middle() const { return 0.5 * (first + last); }
  /// The parameter at a fraction of the range; exact at 0 and 1.
  double At(double fraction) const { return fraction == 1.0 ? last : first + fraction * (last - first); }
  double Clamp(double t) const { return t < first ? first : (t > last ? last : t); }
  /// `t` moved into the range by whole lengths.
  double Wrap(double t) const { return Clamp(t) == t ? t : t - length() * std::floor((t - first) / length()); }
  bool operator==(const Interval&) const = default;
};

/// A control point in homogeneous form: x, y and z are multiplied by the weight.
struct Weighted {
  double x = 0.0, y = 0.0, z = 0.0, w = 0.0;

  static Weighted From(const Vec3& p, double weight = 1.0) {
    return {p.x * weight, p.y * weight, p.z * weight, weight};
  }
  Vec3 point() const { return {x / w, y / w, z / w}; }
  Vec3 xyz() const { return {x, y, z}; }

  Weighted& operator+=(const Weighted& b) { return *this = *this + b; }
  friend Weighted operator+(const Weighted& a, const Weighted& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
  }
  friend Weighted operator-(const Weighted& a, const Weighted& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
  }
  friend Weighted operator*(double s, const Weighted& a) { return {s * a.x, s * a.y, s * a.z, s * a.w}; }
  bool operator==(const Weighted&) const = default;
};

/// An affine map for column vectors, row by row: the translation stands in the last column.
using Matrix4 = std::array<std::array<double, 4>, 4>;

constexpr int kCubic = 4;  ///< the order of a cubic: order = degree + 1
constexpr int kMaxOrder = 26;
/// Knots closer than this fraction of the range count as one.
constexpr double kKnotResolution = 1e-12;

/// The basis functions that are not zero at one parameter.
struct BasisValues {
  int first;                        ///< index of the first of them; `order` follow
  double derivative[3][kMaxOrder];  ///< values, first and second derivatives
};

/// A distinct knot and how often it occurs.
struct Knot {
  double value;
  int multiplicity;
};

/// The B-spline basis of one parameter direction: an order and a clamped knot vector.
class MH_API Basis {
 public:
  /// The linear basis over [0, 1].
  Basis() = default;
  /// @throws Error unless the knots are finite, never fall, and each end occurs exactly `order` times.
  Basis(int order, std::vector<double> knots);
  /// The basis with a simple knot at each of the rising `breaks`, the first and last being its ends.
  static Basis FromBreaks(int order, std::span<const double> breaks);

  int order() const { return m_order; }
  /// The number of control points.
  int count() const { return static_cast<int>(m_knots.size()) - m_order; }
  const std::vector<double>& knots() const { return m_knots; }
  Interval range() const { return {m_knots.front(), m_knots.back()}; }

  /// The distinct knots, ends included; knots within `tolerance` of each other count as one.
  std::vector<Knot> DistinctKnots(double tolerance = 0.0) const;
  /// The values of the distinct knots.
  std::vector<double> Breaks(double tolerance = 0.0) const;
  /// Rising parameters that divide every span into `perSpan` equal steps, both ends included.
  std::vector<double> Samples(int perSpan) const;
  /// The knot within the knot resolution of `t`, or `t` itself.
  double Snap(double t) const;
  int Multiplicity(double t) const;
  /// The parameter that belongs to a control point: the mean of its inner knots.
  double Greville(int index) const;

  /// The index i of the non-empty span with knot i <= t < knot i + 1; the first or last span outside the range.
  int FindSpan(double t) const;
  /// Fills values and derivatives up to the given order (at most 2). Outside the range the end spans continue.
  void Evaluate(double t, int derivatives, BasisValues& values) const;

  /// The same basis moved linearly onto another range.
  Basis Rescaled(Interval target) const;
  /// The basis of the opposite direction over the same range.
  Basis Reversed() const;
  /// With each of `knots` added once, as far as the curve stays continuous; those not inside the range are ignored.
  Basis WithKnots(std::span<const double> knots) const;
  /// The basis of a higher order that holds every spline of this one.
  Basis Raised(int order) const;
  /// The part over a sub-range. @throws Error when it is empty or reaches outside.
  Basis Trimmed(Interval part) const;

  bool operator==(const Basis&) const = default;

 private:
  int m_order = 2;
  std::vector<double> m_knots = {0.0, 0.0, 1.0, 1.0};
};

/// The smallest basis that holds the splines of both, which must have the same range.
MH_API Basis CommonBasis(const Basis& a, const Basis& b);

/// The box of control points, which holds their curve or surface.
MH_API Box3 BoxOf(std::span<const Weighted> points);

}  // namespace nurbs
