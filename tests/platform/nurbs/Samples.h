#pragma once

// Random and analytic NURBS for the tests and the benchmarks.

#include <algorithm>
#include <numbers>

#include "nurbs/Fit.h"
#include "nurbs/Project.h"
#include "support/Shapes.h"

namespace mhtest {

inline constexpr double kPi = std::numbers::pi;

/// Over [0, 1], with uneven inner knots of which some repeat.
inline nurbs::Basis RandomBasis(Random& random, int order, int count) {
  std::vector<double> knots(order, 0.0);
  int repeats = order;
  for (int i = order; i < count; ++i) {
    const bool repeat = repeats < order - 1 && random.Uniform() < 0.25;
    repeats = repeat ? repeats + 1 : 1;
    knots.push_back(repeat ? knots.back() : (i - order + random.Uniform(0.55, 1.45)) / (count - order + 1));
  }
  knots.insert(knots.end(), order, 1.0);
  return {order, knots};
}

inline nurbs::Curve RandomCurve(Random& random, int order, int count, bool rational = true) {
  std::vector<nurbs::Weighted> points;
  for (int i = 0; i < count; ++i)
    points.push_back(nurbs::Weighted::From(random.InCube(10), rational ? random.Uniform(0.5, 2) : 1));
  return {RandomBasis(random, order, count), points};
}

/// A net of spacing 1 whose points are moved by up to `roughness`: from 1 up, it folds.
inline nurbs::Surface RandomSurface(Random& random, int orderU, int orderV, int count, double roughness,
                                    bool rational = true) {
  std::vector<nurbs::Weighted> points;
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j) {
      points.push_back(nurbs::Weighted::From(Vec3{1.0 * i, 1.0 * j, 0} + random.InCube(roughness),
                                             rational ? random.Uniform(0.5, 2) : 1));
    }
  }
  const nurbs::Basis u = RandomBasis(random, orderU, count);
  return {u, RandomBasis(random, orderV, count), points};
}

/// A whole shape about the z axis.
inline nurbs::Surface Revolved(nurbs::SurfaceType type, double size, nurbs::Interval along, bool outward = true) {
  return nurbs::ToSurface({type, {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, size, {0, 2 * kPi}, along}, outward);
}

inline nurbs::Surface SphereSurface(double radius) { return Revolved(nurbs::kSphere, radius, {0, kPi}); }

inline nurbs::Curve Circle(double radius, double height = 0, nurbs::Interval angles = {0, 2 * kPi}) {
  return nurbs::Arc({0, 0, height}, {1, 0, 0}, {0, 1, 0}, radius, angles);
}

/// The largest of `function` over many places of [0, 1] that are no simple fractions.
template <class Function>
double Largest(Function function, int count = 997) {
  double largest = 0;
  for (int i = 0; i <= count; ++i) largest = std::max(largest, function(static_cast<double>(i) / count));
  return largest;
}

template <class Function>
double LargestOverSquare(Function function, int count = 61) {
  return Largest([&](double u) { return Largest([&](double v) { return function(Vec2{u, v}); }, count); }, count);
}

inline double Deviation(const nurbs::Curve& a, const nurbs::Curve& b) {
  return Largest([&](double t) { return Distance(a.PointAt(t), b.PointAt(t)); });
}

inline double Deviation(const nurbs::Surface& a, const nurbs::Surface& b) {
  return LargestOverSquare([&](Vec2 uv) { return Distance(a.PointAt(uv), b.PointAt(uv)); });
}

}  // namespace mhtest
