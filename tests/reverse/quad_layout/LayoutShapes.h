#pragma once

// Flat regions for the quad layout, facing +z, about 100 across with edges of about 2.

#include <cmath>
#include <map>
#include <numbers>

#include "support/Shapes.h"

namespace quadtest {

/// A regular polygon round the origin: each sector from the centre is a grid of triangles, `divisions` to a side.
inline mhtest::Shape RegularPolygon(int corners, double radius, int divisions) {
  mhtest::Shape shape;
  std::map<std::pair<long long, long long>, int> byPosition;  // Welds the points that neighbouring sectors share.
  const auto pointAt = [&](const Vec3& p) {
    const std::pair key(std::llround(p.x * 1e6), std::llround(p.y * 1e6));
    const auto [found, added] = byPosition.emplace(key, static_cast<int>(shape.points.size()));
    if (added) shape.points.push_back(p);
    return found->second;
  };
  for (int sector = 0; sector < corners; ++sector) {
    const double a0 = 2 * std::numbers::pi * sector / corners, a1 = 2 * std::numbers::pi * (sector + 1) / corners;
    const Vec3 first{radius * std::cos(a0), radius * std::sin(a0), 0},
        second{radius * std::cos(a1), radius * std::sin(a1), 0};
    const auto at = [&](int i, int j) { return pointAt((first * i + second * j) * (1.0 / divisions)); };
    for (int i = 0; i < divisions; ++i) {
      for (int j = 0; i + j < divisions; ++j) {
        shape.triangles.push_back({at(i, j), at(i + 1, j), at(i, j + 1)});
        if (i + j + 1 < divisions) shape.triangles.push_back({at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
      }
    }
  }
  return shape;
}

/// A disc of rings of points, 6 k points on ring k, joined ring to ring.
inline mhtest::Shape Disc(double radius, int rings) {
  mhtest::Shape shape;
  shape.points.push_back({0, 0, 0});
  std::vector<int> inner{0};
  for (int ring = 1; ring <= rings; ++ring) {
    const int count = 6 * ring;
    std::vector<int> outer;
    for (int k = 0; k < count; ++k) {
      const double angle = 2 * std::numbers::pi * k / count;
      outer.push_back(static_cast<int>(shape.points.size()));
      shape.points.push_back({radius * ring / rings * std::cos(angle), radius * ring / rings * std::sin(angle), 0});
    }
    const auto innerCount = static_cast<int>(inner.size());
    if (innerCount == 1) {
      for (int j = 0; j < count; ++j) shape.triangles.push_back({inner[0], outer[j], outer[(j + 1) % count]});
    }
    for (int i = 0, j = 0; innerCount > 1 && (i < innerCount || j < count);) {
      // Advance on the ring whose next point comes first round the circle.
      if (j < count && (i >= innerCount || (j + 1) * innerCount <= (i + 1) * count)) {
        shape.triangles.push_back({inner[i % innerCount], outer[j], outer[(j + 1) % count]});
        ++j;
      } else {
        shape.triangles.push_back({inner[i], outer[j % count], inner[(i + 1) % innerCount]});
        ++i;
      }
    }
    inner = std::move(outer);
  }
  return shape;
}

/// A square of 100 with its upper right quarter taken away; the points of that quarter stay unused.
inline mhtest::Shape LShape() {
  return mhtest::Without(mhtest::Grid(50, 50, 2.0), [](const Vec3& centre) { return centre.x > 50 && centre.y > 50; });
}

}  // namespace quadtest
