#pragma once

// Shapes with a passage about as narrow as their triangles.

#include "support/Shapes.h"

namespace mhtest {

/// Joins two rings of four points by a tube.
inline void AddTube(Shape& shape, const std::array<int, 4>& from, const std::array<int, 4>& to) {
  for (int k = 0; k < 4; ++k) {
    const int next = (k + 1) % 4;
    shape.triangles.push_back({from[k], from[next], to[next]});
    shape.triangles.push_back({from[k], to[next], to[k]});
  }
}

/// The corners of the unit square at `corner`, counter-clockwise from above.
inline std::array<int, 4> CellCorners(const Shape& shape, const Vec3& corner) {
  const auto at = [&](double dx, double dy) {
    int nearest = 0;
    while (Distance(shape.points.at(nearest), corner + Vec3{dx, dy, 0}) > 1e-9) ++nearest;
    return nearest;
  };
  return {at(0, 0), at(1, 0), at(1, 1), at(0, 1)};
}

/// A closed plate of 15 x 15 x 1 unit cells, with the middle one drilled out.
inline Shape PiercedPlate() {
  constexpr int kWidth = 15;
  const Shape sheet = Without(Grid(kWidth, kWidth), Near({7.5, 7.5, 0}, 0.5));
  Shape plate = Joined(Flipped(sheet), Moved(sheet, {0, 0, 1}));
  AddTube(plate, CellCorners(plate, {7, 7, 1}), CellCorners(plate, {7, 7, 0}));
  Shape wall = Turned(Grid(kWidth, 1), {1, 0, 0}, std::acos(0.0));
  for (int side = 0; side < 4; ++side) {
    plate = Joined(plate, wall);
    wall = Mapped(wall, [](const Vec3& p) { return Vec3{kWidth - p.y, p.x, p.z}; });
  }
  return Welded(Mapped(plate, [](const Vec3& p) { return Vec3{std::round(p.x), std::round(p.y), std::round(p.z)}; }));
}

/// A sheet with a small arched tube on it, which has a triangle missing.
inline Shape SheetWithHandle() {
  Shape sheet = Without(Without(Grid(16, 15), Near({6.5, 7.5, 0}, 0.5)), Near({8.5, 7.5, 0}, 0.5));
  const int crown = static_cast<int>(sheet.points.size());
  sheet.points.insert(sheet.points.end(), {{7.5, 7, 1.5}, {7.5, 7, 0.5}, {7.5, 8, 0.5}, {7.5, 8, 1.5}});
  const auto [a, b, c, d] = CellCorners(sheet, {8, 7, 0});
  AddTube(sheet, CellCorners(sheet, {6, 7, 0}), {crown, crown + 1, crown + 2, crown + 3});
  AddTube(sheet, {crown, crown + 1, crown + 2, crown + 3}, {b, a, d, c});
  sheet.triangles.pop_back();
  return sheet;
}

}  // namespace mhtest
