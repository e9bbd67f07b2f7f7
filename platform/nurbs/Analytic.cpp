#include "nurbs/Analytic.h"

#include <array>
#include <cmath>
#include <numbers>

#include "nurbs/Checks.h"
#include "nurbs/Surface.h"
#include "vector/vm.h"

namespace nurbs {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kAngleSlack = 1e-9;

Interval st_Rising(Interval range) { return {std::min(range.first, range.last), std::max(range.first, range.last)}; }

/// The meridian as (distance from the axis, 0, height), running towards the greater height.
Curve st_Meridian(const Analytic& shape) {
  const Interval along = st_Rising(shape.along);
  if (shape.type == kCylinder) return Line({shape.size, 0.0, along.first}, {shape.size, 0.0, along.last});
  if (shape.type == kCone) {
    const auto at = [&](double height) { return Vec3{std::abs(height) * std::tan(shape.size), 0.0, height}; };
    return Line(at(along.first), at(along.last));
  }
  const Curve arc = Arc({}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, shape.size, {along.last, along.first});
  std::vector<Weighted> points = arc.controlPoints();
  // A pole must be one point exactly, and sin(pi) is not 0.
  if (along.last >= kPi - kAngleSlack) points.front().x = 0.0;
  if (along.first <= kAngleSlack) points.back().x = 0.0;
  return {arc.basis(), std::move(points)};
}

Surface st_Rectangle(Analytic plane) {
  if (Dot(Cross(plane.x, plane.y), plane.axis) < 0.0) {
    plane.y = -plane.y;
    plane.along = {-plane.along.last, -plane.along.first};
  }
  plane.along = st_Rising(plane.along);
  std::vector<Weighted> corners;
  for (const double a : {plane.around.first, plane.around.last}) {
    for (const double b : {plane.along.first, plane.along.last}) {
      corners.push_back(Weighted::From(plane.origin + plane.x * a + plane.y * b));
    }
  }
  return {Basis(), Basis(), std::move(corners), AnalyticForm{plane}};
}

}  // namespace

void Validate(const Analytic& shape) {
  constexpr double kFrameTolerance = 1e-6;
  Require(shape.type >= kPlane && shape.type <= kSphere, "the shape is not analytic");
  RequireFinite(shape.origin);
  RequireFinite(shape.size + shape.around.length() + shape.along.length());
  const Vec3 normal = Cross(shape.x, shape.y);
  const double defect = std::abs(Length(shape.x) - 1.0) + std::abs(Length(shape.y) - 1.0) +
                        std::abs(Dot(shape.x, shape.y)) +
                        std::min(Length(normal - shape.axis), Length(normal + shape.axis));
  Require(defect <= kFrameTolerance, "the frame is not orthonormal");
  Require(shape.around.length() >= 0.0, "the range falls");
  if (shape.type == kPlane) return;

  const Interval along = st_Rising(shape.along);
  Require(shape.size > 0.0, "the size must be positive");
  Require(shape.around.length() <= 2.0 * kPi + kAngleSlack, "the angle exceeds a full turn");
  if (shape.type == kCone)
    Require(shape.size < kPi / 2.0 && along.first * along.last >= 0.0, "the cone is not one nappe");
  if (shape.type == kSphere)
    Require(along.first >= 0.0 && along.last <= kPi + kAngleSlack, "a polar angle is out of range");
}

Surface ToSurface(const Analytic& shape, bool outward) {
  Validate(shape);
  Require(shape.around.length() > 0.0 && shape.along.length() != 0.0, "the shape has no area", kDegenerate);
  if (shape.type == kPlane) return st_Rectangle(shape);

  // Counter-clockwise about the axis, then up along it, the normal points outward.
  const bool counterClockwise = Dot(Cross(shape.x, shape.y), shape.axis) > 0.0;
  const Curve meridian = counterClockwise == outward ? st_Meridian(shape) : Reversed(st_Meridian(shape));
  const Curve circle = Arc({}, shape.x, shape.y, 1.0, shape.around);
  std::vector<Weighted> points;
  for (const Weighted& radial : circle.controlPoints()) {
    for (const Weighted& profile : meridian.controlPoints()) {
      const Vec3 local = profile.point();
      points.push_back(
          Weighted::From(shape.origin + radial.point() * local.x + shape.axis * local.z, radial.w * profile.w));
    }
  }
  return {circle.basis(), meridian.basis(), std::move(points), AnalyticForm{shape, kU, outward}};
}

Surface SphereCap(const Vec3& centre, double radius, const Vec3& pole, const Vec3& x, double angle, bool outward) {
  RequireFinite(centre);
  RequireFinite(pole);
  RequireFinite(x);
  Require(radius > 0.0 && std::isfinite(radius), "the size must be positive");
  // Beyond three quarters of a half turn the projection grows fast towards the opposite point.
  Require(angle > 0.0 && angle <= 0.75 * kPi, "the cap's angle is out of range");
  Require(Length(pole) > 0.0, "the pole has no direction", kDegenerate);
  const Vec3 up = Normalized(pole);
  const Vec3 across = x - Dot(x, up) * up;
  Require(Length(across) > kAngleSlack * Length(x), "the direction across runs along the pole", kDegenerate);
  const Vec3 first = Normalized(across);
  const Vec3 second = outward ? Cross(up, first) : -Cross(up, first);

  // The point of parameters (s, t) in the plane through the centre square to the pole is, with r2 = s^2 + t^2,
  //   centre + radius (2 s first + 2 t second + (1 - r2) up) / (1 + r2),
  // a quotient of polynomials of degree 2 in each of s and t. Over the knots -h, -h, -h, 0, h, h, h a quadratic's
  // coefficient of basis function k is its blossom at the two inner knots of that function, which keeps every
  // weight at 1 or more: a knot at 0 splits the span in which s^2 would get a negative coefficient.
  const double half = std::tan(angle / 2.0);
  const std::array<std::pair<double, double>, 4> knotPairs = {
      {{-half, -half}, {-half, 0.0}, {0.0, half}, {half, half}}};
  std::vector<Weighted> points;
  for (const auto& [sa, sb] : knotPairs) {
    for (const auto& [ta, tb] : knotPairs) {
      const double s = 0.5 * (sa + sb), t = 0.5 * (ta + tb), s2 = sa * sb, t2 = ta * tb;
      const double weight = 1.0 + s2 + t2;
      const Vec3 numerator = radius * (2.0 * s * first + 2.0 * t * second + (1.0 - s2 - t2) * up) + weight * centre;
      points.push_back({numerator.x, numerator.y, numerator.z, weight});
    }
  }
  const Basis basis(3, {0.0, 0.0, 0.0, 0.5, 1.0, 1.0, 1.0});
  return {basis, basis, std::move(points)};
}

Analytic FitPlane(std::span<const Vec3> points) {
  Require(!points.empty(), "there are no points", kDegenerate);
  RequireFinite(points);
  Analytic plane;
  plane.type = kPlane;
  plane.origin = {};
  for (const Vec3& point : points) plane.origin += point;
  plane.origin = plane.origin / static_cast<double>(points.size());

  _fw_obb principal;
  Require(vmOBBPnt(nullptr, 0.0, std::ssize(points), points.data(), &principal) == 0, "the points have no axes");
  plane.x = principal.axis[0];
  plane.y = principal.axis[1];
  plane.axis = principal.axis[2];
  Box3 extent;
  for (const Vec3& point : points)
    extent.Add({Dot(point - plane.origin, plane.x), Dot(point - plane.origin, plane.y), 0.0});
  plane.around = {extent.min.x, extent.max.x};
  plane.along = {extent.min.y, extent.max.y};
  return plane;
}

}  // namespace nurbs
