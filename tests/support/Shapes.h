#pragma once

// Shapes to test with, and defects to plant in them. Closed shapes face outwards, flat ones face +z.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "vector/Vec3.h"

namespace mhtest {

/// A mesh as plain lists, independent of the code under test.
struct Shape {
  std::vector<Vec3> points;
  std::vector<std::array<int, 3>> triangles;

  std::array<Vec3, 3> corners(std::size_t triangle) const {
    const auto [a, b, c] = triangles[triangle];
    return {points[a], points[b], points[c]};
  }
};

/// The same numbers on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed = 1) : m_state(seed) {}
  double Uniform(double low = 0, double high = 1);
  /// From 0 to `count` - 1.
  std::size_t Index(std::size_t count) { return Next() % count; }
  double Normal(double deviation = 1);
  Vec3 InCube(double halfWidth = 1);
  Vec3 Direction();

 private:
  std::uint64_t Next();
  std::uint64_t m_state;
};

/// From the origin to `size`; every side is a grid of `divisions` squared cells.
Shape Box(const Vec3& size = {1, 1, 1}, int divisions = 1);
/// About the origin, with 20 * 4^`refinements` triangles.
Shape Sphere(double radius = 1, int refinements = 3);
/// About the z axis, with 2 * `around` * `across` triangles.
Shape Torus(double ringRadius = 3, double tubeRadius = 1, int around = 48, int across = 24);
/// Along the z axis from 0 to `height`; caps are fans.
Shape Cylinder(double radius = 1, double height = 2, int around = 32, int along = 8, bool capped = true);
/// `columns` by `rows` square cells from the origin; point (i, j) has the index j * (`columns` + 1) + i.
Shape Grid(int columns, int rows, double cellWidth = 1);

Shape Mapped(Shape shape, const std::function<Vec3(const Vec3&)>& map);
Shape Moved(Shape shape, const Vec3& shift);
/// Turned about an axis through the origin.
Shape Turned(Shape shape, const Vec3& axis, double radians);
/// Every coordinate is shifted by at most `amplitude`.
Shape Noisy(Shape shape, double amplitude, std::uint64_t seed = 1);
/// Both in one mesh, with no point shared.
Shape Joined(Shape first, const Shape& second);
/// Points at exactly the same place become one.
Shape Welded(const Shape& shape);

/// Chooses triangles by their centroid.
using Selection = std::function<bool(const Vec3& centroid)>;
Selection Near(const Vec3& centre, double radius);

/// Cuts holes. Points that lose all their triangles are dropped.
Shape Without(const Shape& shape, const Selection& selection);
/// Turns triangles over; all of them by default.
Shape Flipped(Shape shape, const Selection& selection = {});
Shape WithDuplicate(Shape shape, int triangle);
/// A third triangle on the first side of `triangle`, which makes that edge complex.
Shape WithFin(Shape shape, int triangle);
/// A tetrahedron that touches the shape only in `point`, which makes that vertex singular.
Shape WithPinchedTetrahedron(Shape shape, int point, const Vec3& outwards);

}  // namespace mhtest
