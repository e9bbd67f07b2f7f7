#include "support/Shapes.h"

#include <algorithm>
#include <map>
#include <numbers>
#include <utility>

namespace mhtest {
namespace {

constexpr double kFullTurn = 2 * std::numbers::pi;

int AddPoint(Shape& shape, const Vec3& point) {
  shape.points.push_back(point);
  return static_cast<int>(shape.points.size()) - 1;
}

void AddQuad(Shape& shape, int a, int b, int c, int d) {
  shape.triangles.push_back({a, b, c});
  shape.triangles.push_back({a, c, d});
}

/// A grid of cells over `place(i, j)`. A direction that is closed joins its last cell to the first.
Shape Patch(int columns, int rows, bool closedColumns, bool closedRows, const std::function<Vec3(int, int)>& place) {
  const int width = closedColumns ? columns : columns + 1;
  const int height = closedRows ? rows : rows + 1;
  const auto index = [&](int i, int j) { return j % height * width + i % width; };
  Shape patch;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) patch.points.push_back(place(i, j));
  }
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i)
      AddQuad(patch, index(i, j), index(i + 1, j), index(i + 1, j + 1), index(i, j + 1));
  }
  return patch;
}

Shape Icosahedron() {
  constexpr double g = std::numbers::phi;
  return {{{-1, g, 0},
           {1, g, 0},
           {-1, -g, 0},
           {1, -g, 0},
           {0, -1, g},
           {0, 1, g},  //
           {0, -1, -g},
           {0, 1, -g},
           {g, 0, -1},
           {g, 0, 1},
           {-g, 0, -1},
           {-g, 0, 1}},
          {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},  //
           {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},   //
           {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}}};
}

Shape Quartered(const Shape& shape) {
  Shape finer{shape.points, {}};
  std::map<std::pair<int, int>, int> midpoints;
  const auto midpoint = [&](int a, int b) {
    const auto [entry, isNew] = midpoints.try_emplace(std::minmax(a, b));
    if (isNew) entry->second = AddPoint(finer, Midpoint(shape.points[a], shape.points[b]));
    return entry->second;
  };
  for (const auto& [a, b, c] : shape.triangles) {
    const int ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
    finer.triangles.insert(finer.triangles.end(), {{a, ab, ca}, {b, bc, ab}, {c, ca, bc}, {ab, bc, ca}});
  }
  return finer;
}

Vec3 Centroid(const Shape& shape, std::size_t triangle) {
  const auto [a, b, c] = shape.corners(triangle);
  return (a + b + c) / 3;
}

}  // namespace

std::uint64_t Random::Next() {
  // SplitMix64.
  std::uint64_t bits = m_state += 0x9E3779B97F4A7C15;
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EB;
  return bits ^ (bits >> 31);
}

double Random::Uniform(double low, double high) {
  return low + (high - low) * static_cast<double>(Next() >> 11) * 0x1p-53;
}

double Random::Normal(double deviation) {
  const double radius = std::sqrt(-2 * std::log(1 - Uniform()));
  return deviation * radius * std::cos(Uniform(0, kFullTurn));
}

Vec3 Random::InCube(double halfWidth) { return halfWidth * Vec3{Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)}; }

Vec3 Random::Direction() { return Normalized({Normal(), Normal(), Normal()}); }

Shape Box(const Vec3& size, int divisions) {
  Shape box;
  for (int axis = 0; axis < 3; ++axis) {
    for (const bool far : {false, true}) {
      const Shape side = Patch(divisions, divisions, false, false, [&](int i, int j) {
        Vec3 point{};
        point[axis] = far ? divisions : 0;
        point[(axis + 1) % 3] = far ? i : j;
        point[(axis + 2) % 3] = far ? j : i;
        return point;
      });
      box = Joined(std::move(box), side);
    }
  }
  return Mapped(Welded(box), [&](const Vec3& p) { return Vec3{p.x * size.x, p.y * size.y, p.z * size.z} / divisions; });
}

Shape Sphere(double radius, int refinements) {
  const auto ontoSphere = [&](const Vec3& point) { return radius * Normalized(point); };
  Shape sphere = Mapped(Icosahedron(), ontoSphere);
  for (int i = 0; i < refinements; ++i) sphere = Mapped(Quartered(sphere), ontoSphere);
  return sphere;
}

Shape Torus(double ringRadius, double tubeRadius, int around, int across) {
  return Patch(around, across, true, true, [&](int i, int j) {
    const double u = kFullTurn * i / around, v = kFullTurn * j / across;
    const double radius = ringRadius + tubeRadius * std::cos(v);
    return Vec3{radius * std::cos(u), radius * std::sin(u), tubeRadius * std::sin(v)};
  });
}

Shape Cylinder(double radius, double height, int around, int along, bool capped) {
  Shape cylinder = Patch(around, along, true, false, [&](int i, int j) {
    const double angle = kFullTurn * i / around;
    return Vec3{radius * std::cos(angle), radius * std::sin(angle), height * j / along};
  });
  if (!capped) return cylinder;

  const int bottom = AddPoint(cylinder, {0, 0, 0}), top = AddPoint(cylinder, {0, 0, height});
  for (int i = 0; i < around; ++i) {
    const int next = (i + 1) % around;
    cylinder.triangles.push_back({bottom, next, i});
    cylinder.triangles.push_back({top, along * around + i, along * around + next});
  }
  return cylinder;
}

Shape Grid(int columns, int rows, double cellWidth) {
  return Patch(columns, rows, false, false, [&](int i, int j) { return Vec3{i * cellWidth, j * cellWidth, 0}; });
}

Shape Mapped(Shape shape, const std::function<Vec3(const Vec3&)>& map) {
  for (Vec3& point : shape.points) point = map(point);
  return shape;
}

Shape Moved(Shape shape, const Vec3& shift) {
  return Mapped(std::move(shape), [&](const Vec3& point) { return point + shift; });
}

Shape Turned(Shape shape, const Vec3& axis, double radians) {
  const Vec3 unit = Normalized(axis);
  return Mapped(std::move(shape), [&](const Vec3& point) {
    return point + (std::cos(radians) - 1) * Rejected(point, unit) + std::sin(radians) * Cross(unit, point);
  });
}

Shape Noisy(Shape shape, double amplitude, std::uint64_t seed) {
  Random random(seed);
  return Mapped(std::move(shape), [&](const Vec3& point) { return point + random.InCube(amplitude); });
}

Shape Joined(Shape first, const Shape& second) {
  const int offset = static_cast<int>(first.points.size());
  first.points.insert(first.points.end(), second.points.begin(), second.points.end());
  for (const auto& [a, b, c] : second.triangles) first.triangles.push_back({a + offset, b + offset, c + offset});
  return first;
}

Shape Welded(const Shape& shape) {
  Shape welded{{}, shape.triangles};
  std::map<std::array<double, 3>, int> indexAt;
  for (auto& triangle : welded.triangles) {
    for (int& corner : triangle) {
      const Vec3& point = shape.points[corner];
      const auto [entry, isNew] = indexAt.try_emplace({point.x, point.y, point.z});
      if (isNew) entry->second = AddPoint(welded, point);
      corner = entry->second;
    }
  }
  return welded;
}

Selection Near(const Vec3& centre, double radius) {
  return [=](const Vec3& centroid) { return Distance(centroid, centre) < radius; };
}

Shape Without(const Shape& shape, const Selection& selection) {
  Shape rest;
  std::vector<int> newIndex(shape.points.size(), -1);
  for (std::size_t t = 0; t < shape.triangles.size(); ++t) {
    if (selection(Centroid(shape, t))) continue;
    for (int& corner : rest.triangles.emplace_back(shape.triangles[t])) {
      if (newIndex[corner] < 0) newIndex[corner] = AddPoint(rest, shape.points[corner]);
      corner = newIndex[corner];
    }
  }
  return rest;
}

Shape Flipped(Shape shape, const Selection& selection) {
  for (std::size_t t = 0; t < shape.triangles.size(); ++t) {
    if (!selection || selection(Centroid(shape, t))) std::swap(shape.triangles[t][1], shape.triangles[t][2]);
  }
  return shape;
}

Shape WithDuplicate(Shape shape, int triangle) {
  shape.triangles.push_back(shape.triangles[triangle]);
  return shape;
}

Shape WithFin(Shape shape, int triangle) {
  const auto [a, b, c] = shape.corners(triangle);
  const int tip = AddPoint(shape, Midpoint(a, b) + Distance(a, b) * Normalized(Cross(b - a, c - a)));
  shape.triangles.push_back({shape.triangles[triangle][0], shape.triangles[triangle][1], tip});
  return shape;
}

Shape WithPinchedTetrahedron(Shape shape, int point, const Vec3& outwards) {
  const Vec3 base = shape.points[point] + outwards;
  const Vec3 oblique = std::abs(outwards.x) < std::abs(outwards.y) ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  const Vec3 u = 0.4 * Length(outwards) * Normalized(Cross(outwards, oblique));
  const Vec3 v = Cross(Normalized(outwards), u);
  const int a = AddPoint(shape, base + u), b = AddPoint(shape, base + v), c = AddPoint(shape, base - u - v);
  shape.triangles.insert(shape.triangles.end(), {{a, b, c}, {point, b, a}, {point, c, b}, {point, a, c}});
  return shape;
}

}  // namespace mhtest
