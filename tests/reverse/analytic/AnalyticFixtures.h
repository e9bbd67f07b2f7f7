#pragma once

// Oriented points on planes, cylinders, cones and spheres in general position, with noise along the normal.

#include <cmath>
#include <functional>
#include <numbers>
#include <utility>
#include <vector>

#include "support/Shapes.h"
#include "vector/Vec3.h"

namespace mhtest {

using PointNormals = std::vector<std::pair<Vec3, Vec3>>;

/// A right-handed frame in general position: the shapes' own z is `axis`.
struct Frame {
  Vec3 origin{3.0, -7.0, 11.0};
  Vec3 x, y, axis;

  Frame() {
    const double tilt = 0.5, turn = 0.9;
    axis = {std::sin(tilt) * std::cos(turn), std::sin(tilt) * std::sin(turn), std::cos(tilt)};
    x = Normalized(Cross({0.0, 0.0, 1.0}, axis));
    y = Cross(axis, x);
  }
  Vec3 At(double a, double b, double c) const { return origin + a * x + b * y + c * axis; }
  Vec3 Along(double a, double b, double c) const { return a * x + b * y + c * axis; }
};

/// A point and its outward normal for parameters (s, t) in [0, 1] x [0, 1].
using Parametric = std::function<std::pair<Vec3, Vec3>(double s, double t)>;

/// `count` random samples, each moved along its normal by a uniform amount within `noise`.
inline PointNormals Sampled(const Parametric& shape, int count, double noise, std::uint64_t seed = 7) {
  Random random(seed);
  PointNormals points;
  for (int i = 0; i < count; ++i) {
    const double s = random.Uniform(), t = random.Uniform();
    auto [point, normal] = shape(s, t);
    points.emplace_back(point + random.Uniform(-noise, noise) * normal, normal);
  }
  return points;
}

inline PointNormals Reversed(PointNormals points) {
  for (auto& [point, normal] : points) normal = -normal;
  return points;
}

inline Parametric TiltedPlane(const Frame& frame, double width = 100.0, double height = 60.0) {
  return [=](double s, double t) {
    return std::pair{frame.At(width * (s - 0.5), height * (t - 0.5), 0.0), frame.axis};
  };
}

/// Half a turn of a cylinder about the frame's axis.
inline Parametric HalfCylinder(const Frame& frame, double radius = 20.0, double length = 60.0) {
  return [=](double s, double t) {
    const double angle = std::numbers::pi * s;
    const Vec3 radial = frame.Along(std::cos(angle), std::sin(angle), 0.0);
    return std::pair{frame.At(0, 0, length * (t - 0.5)) + radius * radial, radial};
  };
}

/// A cone with its apex at the frame's origin that opens along -axis, between two distances from the apex.
inline Parametric ConeBand(const Frame& frame, double halfAngle, double near = 10.0, double far = 40.0,
                           double sweep = 1.5 * std::numbers::pi) {
  return [=](double s, double t) {
    const double angle = sweep * s, along = near + (far - near) * t;
    const Vec3 radial = frame.Along(std::cos(angle), std::sin(angle), 0.0);
    const Vec3 point = frame.origin + along * (std::sin(halfAngle) * radial - std::cos(halfAngle) * frame.axis);
    return std::pair{point, std::cos(halfAngle) * radial + std::sin(halfAngle) * frame.axis};
  };
}

/// The cap of a sphere about the frame's axis, out to a polar angle.
inline Parametric SphereCap(const Frame& frame, double radius = 25.0, double polar = std::numbers::pi / 3.0) {
  return [=](double s, double t) {
    // Even in area: the cosine of the polar angle is uniform.
    const double angle = 2.0 * std::numbers::pi * s, cosine = 1.0 - t * (1.0 - std::cos(polar));
    const double sine = std::sqrt(1.0 - cosine * cosine);
    const Vec3 normal = frame.Along(sine * std::cos(angle), sine * std::sin(angle), cosine);
    return std::pair{frame.origin + radius * normal, normal};
  };
}

}  // namespace mhtest
